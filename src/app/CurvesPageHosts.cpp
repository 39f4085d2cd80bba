// The hosts through which the Curves page's halves and the 2D curves page
// reach the document and the rest of the window.

#include "app/EditorPageHost.h"
#include "app/CurvesPageHosts.h"

#include <QGuiApplication>

#include <cstring>

#include "app/VantorelMainForm.h"
#include "app/commands/CurveFileCommands.h"
#include "app/document/PreferencesModel.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/TransformPage.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/VolumePage.h"
#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images64.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "controls/QelRadioGroup.h"
#include "lut/LUTInProfile.h"
#include "lut/Lib3DLUT.h"
#include "matching/CurveExtraction.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

namespace {

// The stage LUTs are the calculator's while it runs: it pauses meanwhile.
void InvalidatePaused(TVantorelMainForm& f, int32_t stage) {
  // The pause has a name so that it lasts to the end of the function. An unnamed temporary would
  // be destroyed at the end of its own statement, before the stages are invalidated.
  const TVantorelDocument::TCalculatorPause pause = f.Doc.PauseCalculator();
  f.Doc.InvalidateLutStages(stage);
}

// Stage LUT k (1..6) of the calculator as the last calculation left it (the
// stages after the first two carry no Computed mark of their own).
const T3DLut* StageLut(TVantorelMainForm& f, int32_t k) {
  // Stages count from 1 and the array from 0, so k = 4 reads StepLuts[3]. A number outside 1 to 6
  // gives null instead of reading past the array.
  if (!f.Doc.PresetCalculator || k < 1 || k > 6) return nullptr;
  const T3DLut& lut = f.Doc.PresetCalculator->StepLuts[static_cast<size_t>(k - 1)];
  // A stage that was never filled has no levels or planes and counts as missing. The pointer leads
  // into the calculator's own storage, so callers hold a pause while they use it.
  return lut.NumLevels > 1 && lut.HasPlanes() ? &lut : nullptr;
}

// A 16-bit copy of the processing image (8-bit pixels widen exactly).
bool ProcessingImage64(TVantorelMainForm& f, TImage64& out) {
  const TImageVBPP& p = f.Doc.ProcessingImage();
  if (p.Is16()) {
    // False means there is no picture or no memory for the copy, and the caller must then not use
    // out.
    if (!p.Image64.Data || p.Image64.Size <= 0 || !TImage64::Alloc(out, p.Image64.Width, p.Image64.Height))
      return false;
    // Size counts pixels, so it is multiplied by the pixel size to get bytes.
    std::memcpy(out.Data, p.Image64.Data, static_cast<size_t>(p.Image64.Size) * sizeof(TRGBAPixel64));
    return true;
  }
  const TImage32& s = p.Image32;
  if (!s.Data || s.Size <= 0 || !TImage64::Alloc(out, s.Width, s.Height)) return false;
  for (int64_t i = 0; i < s.Size; ++i) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit value: 0x80 becomes 0x8080
    // (128 * 257 = 32896) and 255 becomes 65535, so black and full scale stay exact. The members
    // are filled from bits 16-23, 8-15, 0-7 and last 24-31.
    const uint32_t c = s.Data[i];
    out.Data[i] = {static_cast<uint16_t>(((c >> 16) & 0xFFu) * 257), static_cast<uint16_t>(((c >> 8) & 0xFFu) * 257),
                   static_cast<uint16_t>((c & 0xFFu) * 257), static_cast<uint16_t>(((c >> 24) & 0xFFu) * 257)};
  }
  return true;
}

// Serves the model curves half of the Curves page. Units are looked up in the document's preset at
// each call, so a replaced preset is picked up without rebinding the host, and a missing one gives
// null. Work that reads stage LUTs pauses the calculator for as long as the LUT is in use.
class TMainFormModelCurvesHost : public TModelCurvesHost {
public:
  explicit TMainFormModelCurvesHost(TVantorelMainForm& form) : F(form) {}
  TModelCurvesAdjustments* ModelCurvesUnit() override { return F.Doc.Preset ? F.Doc.Preset->ModelCurves : nullptr; }
  TRGBCurvesAdjustments* RGBCurvesUnit() override { return F.Doc.Preset ? F.Doc.Preset->RGBCurves : nullptr; }
  // Returned by reference, so the page raises and lowers the document's own counter and not a
  // copy.
  std::atomic<int32_t>& UpdateLockCount() override { return F.Doc.UpdateLockCount; }
  void AddUndoStep(const std::string& caption) override { F.AddUndoStep(caption, false); }
  void UpdateImage() override { F.Doc.UpdateImage(true, false); }
  void InvalidateLutStages(int32_t stage) override { InvalidatePaused(F, stage); }
  void SetCurvesPageSwitch(bool on) override { F.SetPageSwitch(piCurves, on); }
  void SetABPageSwitch(bool on) override { F.SetPageSwitch(piTransform, on); }
  void RaiseABCLFlags() override {
    Raise(TVantorelDistributionCalculator::dfABPage);
    Raise(TVantorelDistributionCalculator::dfCLPage);
  }
  void RaiseToolsFlag() override { Raise(TVantorelDistributionCalculator::dfToolsPage); }
  void RepaintHistograms() override { F.UpdateModelCurvesHistograms(); }
  void SetPreview(uint8_t step, int32_t position) override {
    F.Doc.PreviewStep = step;
    F.Doc.PreviewPosition = position;
  }
  uint8_t PreviewStep() override { return F.Doc.PreviewStep; }
  // Index 0 is the highlights grid and any other index the shadows grid. The lattice stays owned
  // by its parameter; null means there is no preset, unit or grid.
  T2DEnvelopeDots* ABGrid(int32_t index) override {
    if (!F.Doc.Preset || !F.Doc.Preset->ABGrid) return nullptr;
    TControlledParameterGrid* g = index == 0 ? F.Doc.Preset->ABGrid->Highlights : F.Doc.Preset->ABGrid->Shadows;
    return g ? g->Lattice.get() : nullptr;
  }
  bool ABDoubleOn() override {
    return F.Doc.Preset && F.Doc.Preset->ABGrid && F.Doc.Preset->ABGrid->Double->GetBoolean();
  }
  void ABGridsChanged() override {
    for (TDisplacementGridBox* box : {F.ABGridBox(0), F.ABGridBox(1)})
      if (box) box->update();
  }
  // Fills image with a copy of the source picture and runs it in place through the LUT of stage 2.
  // If that stage has no LUT, the plain copy stands and the result is still true; false means only
  // that there was no source or no memory.
  bool EqualizeSource(TImage32& image) override {
    const TImage32& view = F.Doc.SourceImage.Image32;
    if (!view.Data || view.Size <= 0 || !TImage32::Alloc(image, view.Width, view.Height)) return false;
    TImage32::Copy(image, view);
    // Taken before StageLut is asked and held until the image is processed, so the calculator
    // cannot rewrite the LUT in between.
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    if (const T3DLut* lut = StageLut(F, 2)) ProcessImageInProfile(*lut, image, image, false);
    return true;
  }
  int32_t DegradeLevels() override { return CurvesDegradeLevels(); }
  void CalcLutNow() override { F.Doc.UpdateImage(false, true); }
  // Gives the processing image at 16 bits as before, and as after the same image through the LUT
  // of stage 4. With no such LUT after becomes an equal copy, so the caller can compare the two in
  // either case. When the result is false, before may already have been filled.
  bool LuminanceSource(TImage64& before, TImage64& after) override {
    if (!ProcessingImage64(F, before) || !TImage64::Alloc(after, before.Width, before.Height)) return false;
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    if (const T3DLut* lut = StageLut(F, 4))
      lut->ProcessImage64(before, after, false);
    else
      std::memcpy(after.Data, before.Data, static_cast<size_t>(before.Size) * sizeof(TRGBAPixel64));
    return true;
  }
  void SelectToolForPage() override { F.SelectToolForPage(); }
  void UpdateToolCursors() override { F.UpdateToolCursors(); }
  void ParkForModelTool() override {
    TEditorToolControls& t = F.EditorTools;
    // ParkedItem works out the new index from the current one, so the group's present choice
    // decides where it is parked.
    if (t.ToolQelRadioGroup) t.ToolQelRadioGroup->SetItemIndex(ParkedItem(t.ToolQelRadioGroup->ItemIndex()));
    if (t.CurvesTATTypeRadioGroup) t.CurvesTATTypeRadioGroup->SetItemIndex(-1);
  }
  // Shows or hides the picker's companion controls, passing over those not yet made.
  void ShowPickerCompanions(bool visible) override {
    if (F.CurvesPickerColorShape) F.CurvesPickerColorShape->setVisible(visible);
    if (F.CurvesColorLMinusGlyphSwitch) F.CurvesColorLMinusGlyphSwitch->setVisible(visible);
    if (F.CurvesColorLPlusGlyphSwitch) F.CurvesColorLPlusGlyphSwitch->setVisible(visible);
    if (TGlyphSwitch* p = F.EditorTools.CurvesColorPickerGlyphSwitch) {
      p->setVisible(visible);
      // The switch is turned off both when shown and when hidden, so it does not come back still
      // pressed from an earlier use.
      p->SetState(false);
    }
  }
  void PageControl1Change() override { F.PageControl1Change(); }
  void DrawSignalPath() override { F.DrawSignalPath(); }
  void SetActiveCurveBox(TEnvelopeGraphBox* box) override { F.ActiveCurveBox = box; }
  // CurveFiles is used without a test here, so the window must have made it before the page can
  // ask for this.
  void Loadsinglecurve1Click() override { F.CurveFiles->Loadsinglecurve1Click(); }
  void Savesinglecurve1Click() override { F.CurveFiles->Savesinglecurve1Click(); }

private:
  // Flags are dropped while there is no distribution calculator, so the page may raise them at any
  // time.
  void Raise(TVantorelDistributionCalculator::TFlag flag) {
    if (F.Doc.DistributionCalculator) F.Doc.DistributionCalculator->Set(flag, true);
  }
  TVantorelMainForm& F;
};

// Serves the RGB half of the Curves page. Besides forwarding, it prepares pictures for the page:
// ViewImage crops and converts what the view shows, and ApplyDegradeMask brings the mask stage up
// to date and applies it. It keeps one buffer, FShown, between calls.
class TMainFormRGBCurvesHost : public TRGBCurvesHost {
public:
  explicit TMainFormRGBCurvesHost(TVantorelMainForm& form) : F(form) {}
  TRGBCurvesAdjustments* RGBCurvesUnit() override { return F.Doc.Preset ? F.Doc.Preset->RGBCurves : nullptr; }
  TModelCurvesAdjustments* ModelCurvesUnit() override { return F.Doc.Preset ? F.Doc.Preset->ModelCurves : nullptr; }
  std::atomic<int32_t>& UpdateLockCount() override { return F.Doc.UpdateLockCount; }
  void AddUndoStep(const std::string& caption) override { F.AddUndoStep(caption, false); }
  void UpdateImage() override { F.Doc.UpdateImage(true, false); }
  void InvalidateLutStages(int32_t stage) override { InvalidatePaused(F, stage); }
  void InvalidateActiveBlock() override {
    if (F.Doc.Preset && F.Doc.Preset->Chain) F.Doc.Preset->Chain->InvalidateActiveBlock();
  }
  void ImageChanged() override { F.ImageChanged(); }
  void SetCurvesPageSwitch(bool on) override { F.SetPageSwitch(piCurves, on); }
  void ActivateActiveEffect() override {
    if (F.Doc.Preset && F.Doc.Preset->Chain) F.Doc.Preset->Chain->ActivateActiveEffect();
  }
  void PageControl1Change() override { F.PageControl1Change(); }
  // The Curves page to the front, as choosing its item does.
  void ShowCurvesPage() override {
    // With the page already in front there is nothing to do, and the change handler is not run a
    // second time.
    if (!F.Pages || F.Pages->PageIndex() == piCurves) return;
    F.Pages->SelectPage(piCurves);
    F.Pages->PagesRadioGroupChange(F.Pages->PagesRadioGroup);
  }
  void RaiseRGBHistogramFlag() override { Raise(TVantorelDistributionCalculator::dfRGBCurves); }
  void Raise2DFlag() override { Raise(TVantorelDistributionCalculator::dfCurves2D); }
  void RaiseToolsFlag() override { Raise(TVantorelDistributionCalculator::dfToolsPage); }
  void RaiseABCLFlags() override {
    Raise(TVantorelDistributionCalculator::dfABPage);
    Raise(TVantorelDistributionCalculator::dfCLPage);
  }
  // The picture as the view shows it, at 8 bits (a loaded photo is held at
  // 16 bits only): the processing image without the margins around the
  // picture, whose background colour is no colour of the photo.
  const TImage32* ViewImage() override {
    const TImageVBPP& shown = F.Doc.ProcessingImage();
    const TImageWithZoom* view = F.ImageView();
    // Null covers a missing view, an empty picture and one held at 8 bits.
    if (!view || !shown.Is16() || shown.IsEmpty()) return nullptr;
    TImage64Holder picture;
    // The crop goes to a temporary 16-bit image, freed on return; only its 8-bit version is kept.
    TImage64::Crop(shown.Image64, picture.I, ViewZoomImageRect(view->MainView));
    if (TImage64::IsEmpty(picture.I)) return nullptr;
    // The buffer takes the size of the cropped picture, which may differ from call to call as the
    // view or image changes.
    TImage32::Realloc(FShown.I, picture.I.Width, picture.I.Height);
    TImage64::CopyToImage32(picture.I, FShown.I);
    return &FShown.I;
  }
  // This is the LUT StageLut counts as stage 4. Only the calculator is tested here, not levels or
  // planes, so a pointer that is not null does not prove that the LUT holds data.
  const T3DLut* RGBCurvesInputLut() override {
    return F.Doc.PresetCalculator ? &F.Doc.PresetCalculator->StepLuts[3] : nullptr;
  }
  bool AutoBWPerChannel() override { return VantorelPreferences().ItemIndex("CurvesAutoBWComboBox") == 1; }
  const T3DLut* InputStageLut() override {
    return F.Doc.PresetCalculator ? &F.Doc.PresetCalculator->StepLuts[0] : nullptr;
  }
  // Brings the mask stage up to date and applies its LUT to image in place. Without a calculator,
  // or when the mask LUT comes out without levels or planes, image stays as it was.
  void ApplyDegradeMask(TImage32& image) override {
    if (!F.Doc.PresetCalculator) return;
    // The calculator's copy of the preset follows the last calculation: one
    // now makes it hold today's mask settings.
    F.Doc.UpdateImage(false, true);
    // The mask LUTs are the calculator's: it stays paused while the mask
    // stage is brought up to date and read.
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    TVantorelPresetCalculator& c = *F.Doc.PresetCalculator;
    // A local copy, so the mask step works on its own context and the document's stays unchanged.
    TColorModelPreferences context = F.Doc.ColorSpaceContext;
    c.ProcessMaskStep(c.MaskSourceLut, c.MaskWorkLut, c.MaskStepLut, nullptr, nullptr, context);
    // The same test as in StageLut: more than one level and planes present. The image is passed
    // for all three arguments, so the result replaces the input.
    if (c.MaskStepLut.NumLevels > 1 && c.MaskStepLut.HasPlanes())
      c.MaskStepLut.ProcessMaskAlphaInverted(image, image, image);
  }
  int32_t DegradeLevels() override { return CurvesDegradeLevels(); }
  // False only when a preset exists, its Mode is not 1 and block editing is on. Mode 1 allows the
  // wheels either way; Mode 0 allows them only while block editing is off.
  bool WheelsAllowed() override { return !F.Doc.Preset || F.Doc.Preset->Mode == 1 || !F.BlockEditingEnabled; }
  void ResetModelCurves() override {
    if (F.ModelCurvesPage) F.ModelCurvesPage->ResetModelCurves();
  }
  void EditLuminanceCurve() override {
    if (F.ModelCurvesPage) F.ModelCurvesPage->EditLuminanceCurve();
  }
  // As in the model curves host, the window's CurveFiles must exist by the time this is called.
  void LoadRGBCurvesMenuItemClick() override { F.CurveFiles->LoadRGBCurvesMenuItemClick(); }
  void SaveRGBCurvesMenuItemClick() override { F.CurveFiles->SaveRGBCurvesMenuItemClick(); }
  // The body calls the free function of the same name through the leading ::. Without it the name
  // would find this member, which would call itself without end.
  void ExtractMasterCurveFromRGB(TEnvelopeDots& r, TEnvelopeDots& g, TEnvelopeDots& b, bool masterFirst,
                                 TEnvelopeDots& master) override {
    ::ExtractMasterCurveFromRGB(r, g, b, masterFirst, master);
  }

private:
  void Raise(TVantorelDistributionCalculator::TFlag flag) {
    if (F.Doc.DistributionCalculator) F.Doc.DistributionCalculator->Set(flag, true);
  }
  TVantorelMainForm& F;
  // Holds the picture ViewImage returns a pointer to. It is a member so that the pointer stays
  // good after the call; the next successful call overwrites it, so a caller who needs both
  // pictures must copy the first.
  TImage32Holder FShown;
};

// Connects the 2D curves page with its unit, the effect chain and the window's picker. Page state
// is asked of Pages, and a missing Pages counts as switched off and not active.
class TMainFormCurves2DHost : public TCurves2DHost {
public:
  explicit TMainFormCurves2DHost(TVantorelMainForm& form) : F(form) {}
  T2DCurvesAdjustments* Unit() override { return F.Doc.Preset ? F.Doc.Preset->Curves2D : nullptr; }
  std::atomic<int32_t>& UpdateLockCount() override { return F.Doc.UpdateLockCount; }
  // Here the page decides about notify itself; the two hosts above pass false.
  void AddUndoStep(const std::string& caption, bool notify) override { F.AddUndoStep(caption, notify); }
  void UpdateImage() override { F.Doc.UpdateImage(true, false); }
  void InvalidateLutStages(int32_t stage) override { InvalidatePaused(F, stage); }
  void ImageChanged() override { F.ImageChanged(); }
  // Drops only this unit's cached result in the chain, not that of the whole chain.
  void UnitChanged() override {
    if (F.Doc.Preset && F.Doc.Preset->Chain && Unit()) F.Doc.Preset->Chain->ResetCache(Unit());
  }
  void SetPageSwitch(bool on) override {
    if (F.Pages) F.Pages->SetPageSwitch(piCurves2D, on);
  }
  bool PageSwitch() override { return F.Pages && F.Pages->PageSwitch(piCurves2D); }
  bool PageActive() override { return F.Pages && F.Pages->PageIndex() == piCurves2D; }
  void SetPreviewStep(uint8_t step) override { F.Doc.PreviewStep = step; }
  void SetActiveGridBox(TDisplacementGridBox* box) override { F.ActiveGridBox = box; }
  // Without a tool group the page is told toolMoveOne.
  int32_t CurrentTool() override {
    TQelRadioGroup* g = F.EditorTools.ToolQelRadioGroup;
    return g ? g->ItemIndexWithSubtools() : toolMoveOne;
  }
  // The top byte is masked off, so 0xFF336699 is returned as 0x336699. ColorSourceMouseDown below
  // puts a full top byte back on before it passes a colour to the window.
  uint32_t PointerColor() override { return F.EditorState.PickerSourceColor & 0xFFFFFFu; }
  // Passed on as a left click with the modifier keys held at this moment. The colour does not come
  // from a place in the picture, so both coordinates are -1.
  void ColorSourceMouseDown(uint32_t color) override {
    F.ColorSourceMouseDown(color | 0xFF000000u, Qt::LeftButton, QGuiApplication::queryKeyboardModifiers(), false, -1,
                           -1);
  }
  // Only stores the two colours; the page calls UpdatePicker to have them shown.
  void SetPickerColors(uint32_t source, uint32_t result) override {
    F.EditorState.PickerSourceColor = source;
    F.EditorState.PickerResultColor = result;
  }
  void UpdatePicker() override { F.UpdatePicker(); }
  // The live mark is kept in two places, the Transform page's picker and the window's editor
  // state, and both are cleared so that they agree.
  void ClearABPickerMark() override {
    if (F.Pages && F.Pages->Transform) F.Pages->Transform->Picker.Live = false;
    F.EditorState.PickerLive = false;
  }
  // This member hides the free StageLut above inside the class. It looks the LUT up by unit and
  // not by stage number, and gives null while there is no unit.
  const T3DLut* StageLut() override { return Unit() ? F.GetEffectStageLut(Unit()) : nullptr; }
  bool StageColor(uint32_t color, uint32_t& entering) override {
    // The stage LUTs are the calculator's while it runs.
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    return Curves2DStageColor(StageLut(), color, entering);
  }
  void Draw2DCurvesDistribution(bool recompute) override { F.Draw2DCurvesDistribution(recompute); }
  void Raise2DFlag() override { Raise(TVantorelDistributionCalculator::dfCurves2D); }
  void RaiseToolsFlag() override { Raise(TVantorelDistributionCalculator::dfToolsPage); }
  void TabSheetShown() override { F.Curves2DTabSheetShow(); }
  void SavePagePreset() override { SavePagePresetToFile(F, TPagePresetKind::Curves2D); }

private:
  void Raise(TVantorelDistributionCalculator::TFlag flag) {
    if (F.Doc.DistributionCalculator) F.Doc.DistributionCalculator->Set(flag, true);
  }
  TVantorelMainForm& F;
};

}  // namespace

// The host classes are local to this source file, so these three functions are the way to get one,
// and callers see only the interface. The caller owns the host, which keeps a reference to form
// and so must not be used after the window is gone.
std::unique_ptr<TModelCurvesHost> MakeMainFormModelCurvesHost(TVantorelMainForm& form) {
  return std::make_unique<TMainFormModelCurvesHost>(form);
}

std::unique_ptr<TRGBCurvesHost> MakeMainFormRGBCurvesHost(TVantorelMainForm& form) {
  return std::make_unique<TMainFormRGBCurvesHost>(form);
}

std::unique_ptr<TCurves2DHost> MakeMainFormCurves2DHost(TVantorelMainForm& form) {
  return std::make_unique<TMainFormCurves2DHost>(form);
}
