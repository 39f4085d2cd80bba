// The 2D curves page in the main window: its host on the document, its
// place on the 2D curves tab sheet, and the window's calls into it.

#include <QVBoxLayout>

#include "app/pages/Curves2DPage.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/PresetBindings.h"
#include "app/pages/TransformPage.h"
#include "app/VantorelMainForm.h"
#include "app/pages/VantorelMainFormPages.h"
#include "base/MiscPortableGUI.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "platform/PlatformKeys.h"
#include "app/pages/VolumePage.h"
#include <QGuiApplication>

namespace {

class TMainFormCurves2DHost : public TCurves2DHost {
public:
  explicit TMainFormCurves2DHost(TVantorelMainForm& form) : F(form) {}
  T2DCurvesAdjustments* Unit() override { return F.Doc.Preset ? F.Doc.Preset->Curves2D : nullptr; }
  std::atomic<int32_t>& UpdateLockCount() override { return F.Doc.UpdateLockCount; }
  void AddUndoStep(const std::string& caption, bool notify) override { F.AddUndoStep(caption, notify); }
  void UpdateImage() override { F.Doc.UpdateImage(true, false); }
  void InvalidateLutStages(int32_t stage) override {
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    F.Doc.InvalidateLutStages(stage);
  }
  void ImageChanged() override { F.ImageChanged(); }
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
  int32_t CurrentTool() override {
    TQelRadioGroup* g = F.EditorTools.ToolQelRadioGroup;
    return g ? g->ItemIndexWithSubtools() : toolMoveOne;
  }
  uint32_t PointerColor() override { return F.EditorState.PickerSourceColor & 0xFFFFFFu; }
  void ColorSourceMouseDown(uint32_t color) override {
    F.ColorSourceMouseDown(color | 0xFF000000u, Qt::LeftButton, QGuiApplication::queryKeyboardModifiers(), false, -1,
                           -1);
  }
  void SetPickerColors(uint32_t source, uint32_t result) override {
    F.EditorState.PickerSourceColor = source;
    F.EditorState.PickerResultColor = result;
  }
  void UpdatePicker() override { F.UpdatePicker(); }
  void ClearABPickerMark() override {
    if (F.Pages && F.Pages->Transform) F.Pages->Transform->Picker.Live = false;
    F.EditorState.PickerLive = false;
  }
  const T3DLut* StageLut() override { return Unit() ? F.GetEffectStageLut(Unit()) : nullptr; }
  bool StageColor(uint32_t color, uint32_t& entering) override {
    // The stage LUTs are the calculator's while it runs.
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    return TCurves2DHost::StageColor(color, entering);
  }
  void Draw2DCurvesDistribution(bool recompute) override { F.Draw2DCurvesDistribution(recompute); }
  void Raise2DFlag() override { Raise(TVantorelDistributionCalculator::dfCurves2D); }
  void RaiseToolsFlag() override { Raise(TVantorelDistributionCalculator::dfToolsPage); }
  void TabSheetShown() override { F.Curves2DTabSheetShow(); }
  void SavePagePreset() override {
    SavePagePresetToFile(F, TPagePresetKind::Curves2D);
  }

private:
  void Raise(TVantorelDistributionCalculator::TFlag flag) {
    if (F.Doc.DistributionCalculator) F.Doc.DistributionCalculator->Set(flag, true);
  }
  TVantorelMainForm& F;
};



}  // namespace

std::unique_ptr<TCurves2DHost> MakeMainFormCurves2DHost(TVantorelMainForm& form) {
  return std::make_unique<TMainFormCurves2DHost>(form);
}

void TVantorelMainForm::CreateCurves2DPage() {
  QWidget* sheet = Pages->TabSheets[piCurves2D];
  Curves2DHost = MakeMainFormCurves2DHost(*this);
  auto* page = new TCurves2DPage(*Curves2DHost, sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  Curves2DPage = page;
  TPresetControls& c = PresetControls;
  c.Curves2DDepthScrollBar = page->Curves2DDepthScrollBar;
  c.Curves2DRGGlyphSwitch = page->Curves2DRGGlyphSwitch;
  c.Curves2DRBGlyphSwitch = page->Curves2DRBGlyphSwitch;
  c.Curves2DGBGlyphSwitch = page->Curves2DGBGlyphSwitch;
  c.Curves2DProportionalGlyphSwitch = page->Curves2DProportionalGlyphSwitch;
  c.CurvesRGDisplacementGridBox = page->CurvesRGDisplacementGridBox;
  c.CurvesRBDisplacementGridBox = page->CurvesRBDisplacementGridBox;
  c.CurvesGBDisplacementGridBox = page->CurvesGBDisplacementGridBox;
}

void TVantorelMainForm::BindCurves2DPage() {
  if (Doc.Preset) Bind2DCurvesControls(PresetControls, Doc.Preset->Curves2D);
}

void TVantorelMainForm::ResetCurves2DPage() { Curves2DPage->Curves2DResetGlyphSwitchClick(IsShiftDown()); }

void TVantorelMainForm::RandomizeCurves2DPage() {
  Curves2DPage->Curves2DRandomizeGlyphSwitchClick(IsShiftDown(), IsAltDown());
}
