// The chart panel's "Match" on the main window, the profile LUT it installs
// as the external LUT, and the Curves page's commands that take curves from
// images ("Import curves from file...", "Grade").
//
// The calculator stays paused through the whole match; every stage LUT the
// match reads is a copy taken while the window owns the calculator, and the
// profile LUT is built into a LUT of its own, so the LUT the renderer reads
// is never written here.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <sstream>

#include "app/document/Texts.h"
#include "app/pages/ChartPanel.h"
#include "app/view/DisplayColor.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/ABGridLogic.h"
#include "app/commands/ChartMatchCommands.h"
#include "app/commands/CommandTexts.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/Page.h"
#include "base/DebugLog.h"
#include "base/ImageHolder.h"
#include "colour/LibColorModels.h"
#include "lut/LUTColorOperations.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelComboBox.h"
#include "controls/Knob.h"
#include "controls/QelFileDialogs.h"
#include "matching/ChartMatchModes.h"
#include "matching/ChartSampling.h"
#include "matching/CurveExtraction.h"
#include "matching/CurveGrading.h"
#include "matching/LutDecomposition.h"
#include "matching/ProfileLUT.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"

namespace {

// ConfirmProfileLutMatch asks this only when the external LUT sits at the input, the log curve is
// on and the LUT is active; an inactive LUT is moved to the output without a question.
constexpr const char* kExtLutUsedWarning =
    "Warning! Ext. LUT is already used. It will be reset, and your final result can be incorrect. Do you want to "
    "continue?";
// Asked when the sources, once mapped through the stage LUT, hold more clipped pixels than the
// targets do.
constexpr const char* kClippedWarning =
    "Warning! Source image has clipped patches. It would be better to lower the exposure before creating the "
    "matching 3DLUT. You can use exposure slider if using LOG mode, or reshoot the image with the lower exposure. "
    "Do you still want to continue?";

// A preset without a log decoder counts as having the log curve off, just like InputLog value 0.
bool LogCurveOn(const TVantorelPreset& p) { return p.LogDecoder && p.LogDecoder->InputLog->Value != 0; }

}  // namespace

// The match's view of the document: the preset's units and the pages, with
// the calculator's stages as copies.
class TDocumentChartMatch : public TChartMatchDocument {
public:
  // Both flags come from Shift at the present call sites. FRawCurves only affects the curve fit
  // inside MakeMatchingLut, while FShift is handed on to the profile LUT build.
  TDocumentChartMatch(TChartMatchCommands& commands, bool rawCurves, bool shift)
      : C(commands), D(commands.FDoc), FRawCurves(rawCurves), FShift(shift) {}

  TChannelMixerAdjustments& ChannelMixer() override { return *D.Preset->ChannelMixer; }
  bool LogCurveSelected() override { return LogCurveOn(*D.Preset); }
  // The result points into FInput, so it lives as long as this object and the next call overwrites
  // it. Null means there is no Basic unit or the stage could not be made.
  const T3DLut* InputStageWithoutWhiteBalance() override {
    if (!D.Preset->Basic || !MakeInputStageLut(D.Preset->LogDecoder, *D.Preset->Basic, &D.ColorSpaceContext, FInput))
      return nullptr;
    return &FInput;
  }
  // Hands out the preset's own LUT, not a copy, so the pointer shows new contents once the
  // external LUT is replaced. The blend is set to 1 even when the answer is null.
  const T3DLut* InputExternalLut(float& blend) override {
    TExternalLUT* ext = D.Preset->ExternalLUT;
    blend = 1;
    if (!ext || D.Preset->ExternalLUTPosition->Value != ExtLutPosition::Input || !ext->IsActive() ||
        T3DLut::IsEmpty(&ext->Lut))
      return nullptr;
    // Only the knob's range from 0.5 to 0.75 has an effect: position 0.5 gives 0, 0.6 gives 0.4,
    // 0.75 gives 1, and the clamp holds everything outside at 0 or 1.
    blend = std::clamp(4 * ext->Blend->Value - 2, 0.0f, 1.0f);
    return &ext->Lut;
  }
  bool ChannelMixerAutoGamma() override { return D.Preset->ChannelMixer->AutoGamma->GetBoolean(); }
  // Maps the stored position to a gamma: 0 gives 0.5, 0.5 gives 2.25 and 1 gives 4.
  float ChannelMixerGamma() override { return 3.5f * D.Preset->ChannelMixer->ChannelMixerGamma->Value + 0.5f; }
  // Needs the chart panel, which is used here without a test; Match returns early when there is
  // none, before it creates this object.
  float WorkingToLinear(float v) override {
    return C.FPages.Chart->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile).Decode(v);
  }
  void MatchingProgress(int32_t percent) override { emit C.MatchingProgress(percent); }
  // Sets the preset and the knobs separately, because the knobs are moved by their silent setter.
  // Unlike SetWhiteBalanceFromColor it invalidates no stage.
  void ResetWhiteBalanceSilently() override {
    TBasicAdjustments& b = *D.Preset->Basic;
    b.Temperature->Value = 0.5f;
    b.Tint->Value = 0.5f;
    if (TTransformPage* page = C.FPages.Transform) {
      page->TransformWhiteBalanceKnob->SetValueSSilent(0.5f);
      page->TransformTintKnob->SetValueSSilent(0.5f);
    }
  }
  // When the Transform page exists it does the whole job; otherwise the same inputs are turned
  // into knob positions here and written straight to the preset. Exposure is touched only if the
  // computed setting says so. Both ways end by invalidating from stage 0.
  void SetWhiteBalanceFromColor(bool invert, bool setExposure, float r, float g, float b, float exposure) override {
    if (TTransformPage* page = C.FPages.Transform) {
      page->SetWhiteBalanceFromColor(invert, setExposure, r, g, b, exposure);
    } else {
      TBasicAdjustments& basic = *D.Preset->Basic;
      const TWhiteBalanceSetting s =
          WhiteBalanceFromColor(invert, setExposure, r, g, b, exposure, basic.Exposure->Value);
      if (s.TintFailed) PlainMessageBox("Failed to set tint!");
      basic.Temperature->SetValue(float(s.TemperaturePosition));
      basic.Tint->SetValue(float(s.TintPosition));
      if (s.SetsExposure) basic.Exposure->SetValue(float(s.ExposurePosition));
    }
    D.InvalidateLutStages(0);
  }
  void AddUndoStep(const std::string& caption) override { D.AddUndoStep(caption, false); }
  void ChannelMixerMatched() override {
    emit C.ChannelMixerChanged();
    emit C.PageSwitchedOn(piChannels);
    D.InvalidateLutStages(0);
  }
  // Stages are counted from 1 here, so StageLut(1) is StepLuts[0] and StageLut(6) is StepLuts[5].
  // The first request copies all six and later ones reuse them, so code that changes the preset
  // must clear FStagesCopied before the next read.
  const T3DLut* StageLut(int32_t k) override {
    if (k < 1 || k > 6) return nullptr;
    if (!FStagesCopied) {
      // The stages as the current preset makes them, computed here while
      // the calculator waits, and copied while the window owns them.
      D.PostCalculationInput();
      D.CalcLut();
      // Taken after CalcLut has finished and held only for the copying; callers then work on the
      // copies without the lock.
      const std::unique_lock lock = D.OwnCalculator();
      for (size_t i = 0; i < FStages.size(); ++i) FStages[i].CopyFrom(&D.PresetCalculator->StepLuts[i]);
      FStagesCopied = true;
    }
    return &FStages[size_t(k - 1)];
  }
  const TColorModelPreferences* ColorModelContext() override { return &D.ColorSpaceContext; }
  // Channel 1 is red, 2 is green, and any other number gives blue. The reference leads into the
  // preset, so writing through it edits the curves directly.
  TEnvelopeDots& RGBCurve(int32_t channel) override {
    TRGBCurvesAdjustments& c = *D.Preset->RGBCurves;
    return channel == 1 ? *c.Red->Dots : channel == 2 ? *c.Green->Dots : *c.Blue->Dots;
  }
  void CurvesMatched() override {
    D.Preset->RGBCurves->Enabled->SetBoolean(true);
    emit C.PageSwitchedOn(piCurves);
    emit C.RGBCurvesExtracted();
    D.InvalidateLutStages(0);
  }
  T2DEnvelopeDots* PrepareCircularABGrids() override {
    // Without the A/B page: both lattices circular at the largest size.
    TVantorelPreset& p = *D.Preset;
    // The clamp keeps an out-of-range model number from indexing past the ends of ColorModels.
    const int32_t model = std::clamp(p.WorkingColorModel->Value, 0, ColorModelCount - 1);
    // Half the side of the square lattice area, centred on zero. A ChromaScale of 0.5, for
    // example, gives 585 and bounds from -585 to 585.
    const int32_t c = static_cast<int32_t>(std::lround(1170.0 * ColorModels[model].ChromaScale));
    for (TControlledParameterGrid* grid : {p.ABGrid->Highlights, p.ABGrid->Shadows}) {
      T2DEnvelopeDots& dots = *grid->Lattice;
      dots.SetBounds(-c, -c, c, c);
      dots.SetSize(32, 12);
      dots.InitializeCircular(true);
    }
    // Both lattices were prepared alike, but only the highlights' one is returned. It stays owned
    // by the preset.
    return p.ABGrid->Highlights->Lattice.get();
  }
  TColorModelConverter WorkingModelForward() override { return ColorModelForward(); }
  void ABGridMatched() override {
    emit C.PageSwitchedOn(piTransform);
    D.InvalidateLutStages(0);
  }
  // Runs the given fit on a default preset, compiles the outcome into a LUT, brings the user's
  // preset back and installs that LUT at its input. The order is strict: the LUT must be compiled
  // before the restore discards the fitted state, and installed after it.
  TChartMatchResult LinearizeIntoInputLut(const std::function<TChartMatchResult()>& linearize) override {
    TVantorelPreset& p = *D.Preset;
    // Switched off before the snapshot is taken, so the log curve is still off when the kept
    // preset comes back.
    p.LogDecoder->InputLog->SetValue(0);
    const std::string kept = D.PresetSnapshot(true);
    // The kept preset comes back under its own name, not a working one.
    const std::string keptName = D.PresetName;
    ++D.UpdateLockCount;
    // The fit below relies on the reset having already happened, so the connected slot must run
    // inside the emit. With a queued connection the old preset would be linearized. The same holds
    // for the restore signal further down.
    emit C.PresetResetWanted();
    --D.UpdateLockCount;
    // Copies made before the reset describe the user's preset; without this the fit would read
    // those stages instead of the default ones.
    FStagesCopied = false;
    const TChartMatchResult curves = linearize();
    std::unique_ptr<T3DLUTWithStatistics> compiled;
    // A document LUT size of 0 or less falls back to 33. If the fit changed nothing, no LUT is
    // compiled and the external LUT is left as the restore brings it.
    if (curves.Changed) compiled = C.CompileLut(D.LutSize > 0 ? D.LutSize : 33);
    emit C.PresetRestoreWanted(kept, keptName);
    FStagesCopied = false;
    if (compiled) {
      // Looked up only now, so that the LUT lands in the restored preset and not in the temporary
      // default one.
      TExternalLUT& ext = *D.Preset->ExternalLUT;
      ext.Lut.CopyFrom(compiled.get());
      ext.Lut.Name = "Color chart linearization LUT";
      D.Preset->ExternalLUTPosition->SetValue(ExtLutPosition::Input);
      ext.ExtLUTSwitch->SetBoolean(true);
      D.Preset->Rebuild();
    }
    D.InvalidateLutStages(0);
    return curves;
  }
  // With curvesFirst the curves are fitted first and the profile LUT is then built on top of them.
  // Otherwise only the profile LUT is built.
  TChartMatchResult MakeMatchingLut(TColorPairs& pairs, bool curvesFirst) override {
    bool curvesChanged = false;
    if (curvesFirst) {
      TVantorelPreset& p = *D.Preset;
      // The external LUT goes to the output before the fit because MakeMatchingLUT picks its stage
      // by this position: at the output it reads StepLuts[4] instead of StepLuts[0].
      p.ExternalLUTPosition->SetValue(ExtLutPosition::Output);
      p.ExternalLUT->ExtLUTSwitch->SetBoolean(true);
      p.Rebuild();
      // The position and switch have just changed, so the fit must not see stages copied earlier.
      FStagesCopied = false;
      const TChartMatchResult curves =
          LinearizeColorPairs(pairs.Source.I, pairs.Target.I, true, !FRawCurves, pairs.Neutral, *this);
      curvesChanged = curves.Changed;
      p.RGBCurves->RGBDepth->SetValue(0.5f);
      D.InvalidateLutStages(0);
    }
    const bool installed = C.MakeMatchingLUT(pairs.Source.I, pairs.Target.I, pairs.Neutral, FShift);
    // Either part counts as a change. If the curves were fitted but no LUT was installed, Match
    // still adds its undo step.
    return {installed || curvesChanged, {}};
  }

private:
  TChartMatchCommands& C;
  TVantorelDocument& D;
  bool FRawCurves = false, FShift = false;
  // Backing store for the pointer that InputStageWithoutWhiteBalance returns.
  T3DLut FInput;
  std::array<T3DLut, 6> FStages;
  // True while FStages matches the preset; cleared around each preset change made by
  // LinearizeIntoInputLut and MakeMatchingLut.
  bool FStagesCopied = false;
};

// The document's side of the curve commands.
class TDocumentCurveGrading : public TCurveGradingHost {
public:
  // Made afresh for each command, so the stages are calculated at most once per command and never
  // carried over to the next.
  explicit TDocumentCurveGrading(TChartMatchCommands& commands) : C(commands), D(commands.FDoc) {}
  void ShowMessage(const std::string& text) override { PlainMessageBox(Tr(text)); }
  // The signal has to go out before CopyStages, since the copying is what starts the calculation.
  void ComputeMaskStage(bool invalidateFirst) override {
    if (invalidateFirst) emit C.MaskStageStale();
    CopyStages();
  }
  const T3DLut* MaskLut() override {
    CopyStages();
    return T3DLut::IsEmpty(&FMask) ? nullptr : &FMask;
  }
  const T3DLut* CurvesInputLut() override {
    CopyStages();
    return T3DLut::IsEmpty(&FStage4) ? nullptr : &FStage4;
  }
  // Invalidates from stage 4 rather than 0, as only the curves changed, and updates the image
  // itself; in a chart match, Match does that update at the end.
  void RGBCurvesExtracted() override {
    D.Preset->RGBCurves->Enabled->SetBoolean(true);
    emit C.PageSwitchedOn(piCurves);
    emit C.RGBCurvesExtracted();
    D.InvalidateLutStages(4);
    D.UpdateImage(true, false);
  }
  void RefreshCaption() override { emit C.CaptionChanged(); }
  void AddUndoStep(const std::string& caption) override { D.AddUndoStep(Tr(caption), false); }
  std::optional<std::filesystem::path> ChooseImageFile(const std::filesystem::path& folder,
                                                       const std::string& filter) override {
    const std::string name = NewOpenFileDialog(C.FWindow, filter, folder.string());
    // An empty name from the dialog means no file was chosen, which the host reports as no value.
    if (name.empty()) return std::nullopt;
    return std::filesystem::path(name);
  }

private:
  // The mask and the curves' input as the current preset makes them.
  void CopyStages() {
    if (FCopied) return;
    // Lasts until the function returns, so the calculator stays paused through both the
    // calculation and the two copies.
    const TVantorelDocument::TCalculatorPause pause = D.PauseCalculator();
    D.PostCalculationInput();
    D.CalcLut();
    const std::unique_lock lock = D.OwnCalculator();
    FMask.CopyFrom(&D.PresetCalculator->MaskStepLut);
    // StepLuts[3] is the fourth stage counted from 1, the one CurvesInputLut hands out.
    FStage4.CopyFrom(&D.PresetCalculator->StepLuts[3]);
    FCopied = true;
  }
  TChartMatchCommands& C;
  TVantorelDocument& D;
  T3DLut FMask, FStage4;
  bool FCopied = false;
};

namespace {

// Collects the options at the moment of the command. Any page or control that is missing leaves
// the setting at its default.
TCurveGradingSettings CurveSettings(const TChartMatchCommands::TPages& pages) {
  TCurveGradingSettings s;
  s.Levels = DegradeLevelsOfItem(VantorelPreferences().ItemIndex("CurvesDegradeComboBox"));
  // Reads the keyboard directly, so Shift must still be held when the command runs; Match receives
  // its keys as arguments instead.
  s.Unsmoothed = KeyStateDown(VK_SHIFT);
  if (pages.RGBCurves && pages.RGBCurves->DegradeMaskedSwitch) s.Masked = pages.RGBCurves->DegradeMaskedSwitch->State();
  // A negative item index, as with nothing selected, is raised to method 0.
  if (pages.RGBCurves && pages.RGBCurves->CurvesExtractorMethodComboBox)
    s.Method = std::max(0, pages.RGBCurves->CurvesExtractorMethodComboBox->ItemIndex());
  if (pages.ImportInverted) s.InvertedImport = pages.ImportInverted->State();
  return s;
}

}  // namespace

// ---- Match ----

namespace {

// What the Match command carries from step to step.
struct TChartMatchRun {
  TChartMatchMode Mode{};
  bool Shift = false;
  // Shift, Alt and Ctrl together skip the matrix fit.
  bool SkipMatrix = false;
  // Belongs to the caller of Match and is only borrowed for the run.
  TColorPairs* Pairs = nullptr;
  // Keeps its default value if the match throws, so the last step then works from that default.
  TChartMatchResult Result;
};

// Step 2: swatch pairs are told when they are too few.
bool EnoughSwatchPairs(const TColorPairs& pairs) {
  // An image without data counts as zero swatches whatever its Size says.
  const int64_t sources = pairs.Source.I.Data ? pairs.Source.I.Size : 0;
  const int64_t targets = pairs.Target.I.Data ? pairs.Target.I.Size : 0;
  // At least two colours are needed on each side. The case where both are short is tested first so
  // that it gets one message; five sources with one target fall through to the reference message.
  if (sources <= 1 && targets <= 1) {
    PlainMessageBox(
        Tr("Not enough color pairs in the swatches panel. Please add more source and reference color pairs."));
    return false;
  }
  if (targets <= 1) {
    PlainMessageBox(Tr("Not enough reference color in the swatches panel. Please add more reference colors."));
    return false;
  }
  if (sources <= 1) {
    PlainMessageBox(Tr("Not enough source colors in the swatches panel. Please add more source colors."));
    return false;
  }
  return true;
}

}  // namespace

// The document, table, reference and file name are kept as references, so they must outlive this
// object. The window is also its QObject parent and deletes it.
TChartMatchCommands::TChartMatchCommands(TVantorelDocument& doc, const TTessellonTable& chartTable,
                                         const TImage64Holder& reference, const std::string& workFileName,
                                         QWidget* window)
    : QObject(window),
      FDoc(doc),
      FChartTable(chartTable),
      FReference(reference),
      FWorkFileName(workFileName),
      FWindow(window) {}

// Gives null when no compiler has been set.
std::unique_ptr<T3DLUTWithStatistics> TChartMatchCommands::CompileLut(int32_t size) {
  return FCompile ? FCompile(size) : nullptr;
}

void TChartMatchCommands::SamplingFailed() {
  DebugLog("CCMGSC.Exception 1");
  PlainMessageBox("Exception in Matching 1");
}

// Step 4, the profile LUT modes: the questions about a used external LUT
// and clipped patches come before any change, so that a Cancel leaves the
// preset exactly as it was; then the external LUT moves to the output
// when it has to. False when the user cancelled.
static bool ConfirmProfileLutMatch(TChartMatchCommands& commands, TVantorelDocument& doc, const TChartMatchRun& run) {
  TVantorelPreset& p = *doc.Preset;
  // Only noted here and carried out after the last question, which is what keeps a Cancel free of
  // side effects.
  bool moveToOutput = false;
  if (p.ExternalLUTPosition->Value == ExtLutPosition::Input && LogCurveOn(p)) {
    if (p.ExternalLUT->IsActive() && !AskConfirmation("Warning", Tr(kExtLutUsedWarning), TYesDoes::GoOnAsAsked))
      return false;
    moveToOutput = true;
  }
  // The position the LUT will have after the move, which is not yet in the preset.
  const bool atOutput = moveToOutput || p.ExternalLUTPosition->Value == ExtLutPosition::Output;
  // A throwaway view of the document. Its stage copies predate the move, so Match creates another
  // one for the real fit.
  TDocumentChartMatch probe(commands, run.Shift, run.Shift);
  // Stage 5 is used only for the Lut3D mode with the LUT at the output; CurvesLut3D and a LUT at
  // the input are judged by stage 1.
  const T3DLut* stage = probe.StageLut(run.Mode == TChartMatchMode::Lut3D && atOutput ? 5 : 1);
  const TImage128& sources = run.Pairs->Source.I;
  TImage128Holder mapped;
  // The mapping below writes in place, so it works on a copy and the caller's pairs stay as
  // sampled.
  if (sources.Data) {
    TImage128::Alloc(mapped.I, sources.Width, sources.Height);
    TImage128::Copy(mapped.I, sources);
  }
  // In profile RGB, as the profile LUT's build maps them.
  if (stage && !T3DLut::IsEmpty(stage) && mapped.I.Data)
    LUTProcessImage128InGammaProfile(*stage, mapped.I, mapped.I, 1.0f);
  // The comparison is relative: three clipped sources against three clipped targets pass silently,
  // four against three raise the question.
  if (TImage128::CountClippedPixels(mapped.I) > TImage128::CountClippedPixels(run.Pairs->Target.I) &&
      !AskConfirmation("Warning", Tr(kClippedWarning), TYesDoes::GoOnAsAsked))
    return false;
  if (moveToOutput) {
    p.ExternalLUTPosition->SetValue(ExtLutPosition::Output);
    p.Rebuild();
  }
  return true;
}

// Returns false when there is no chart panel or preset, when swatch pairs are too few, or when the
// user cancels. Once the fit has been started it returns true, even if nothing changed or an
// exception was reported.
bool TChartMatchCommands::Match(TColorPairs& pairs, bool chartSampled, bool shift, bool alt, bool ctrl) {
  if (!FPages.Chart || !FDoc.Preset) return false;
  TChartPanel& panel = *FPages.Chart;
  TChartMatchRun run;
  run.Mode = panel.MatchingMode();
  run.Shift = shift;
  run.SkipMatrix = shift && alt && ctrl;
  run.Pairs = &pairs;
  // Pairs sampled from the chart skip this count.
  if (!chartSampled && !EnoughSwatchPairs(pairs)) return false;
  DebugLog("CCMGSC.Step 1");
  {
    // Paused through the whole command, resumed on every way out.
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    const bool lutMode = run.Mode == TChartMatchMode::Lut3D || run.Mode == TChartMatchMode::CurvesLut3D;
    // Leaving here needs no cleanup: the pause ends by itself and the Match switch has not been
    // disabled yet.
    if (lutMode && !ConfirmProfileLutMatch(*this, FDoc, run)) return false;
    // Stays disabled until the end of the function, so the switch cannot start a second match
    // during this one. Each path from here must reach the line that enables it again.
    panel.ColorCheckerMatchGlyphSwitch->setEnabled(false);
    DebugLog("CCMGSC.Step 2");
    // Step 5: the selected mode fits its tools.
    try {
      // Created after the external LUT may have moved, so its stages are copied from the preset as
      // it now stands.
      TDocumentChartMatch document(*this, run.Shift, run.Shift);
      TChartMatchOptions options;
      options.SkipMatrix = run.SkipMatrix;
      options.RawCurves = run.Shift;
      // Points into the panel, so the details of the fit remain there after this function returns.
      options.Details = &panel.LastMatch;
      panel.ProgressThrottle.Reset();
      run.Result = RunChartMatch(run.Mode, pairs, document, options);
      if (run.Result.Changed) FDoc.InvalidateLutStages(0);
    } catch (const std::exception&) {
      PlainMessageBox("Exception in Matching 3");
    }
    DebugLog("CCMGSC.Step 3");
  }
  // Step 6, after the calculator resumed: the image recomputed, the page
  // redrawn, and the undo step of the mode (or why nothing changed).
  try {
    // The pause ended with the block above, so this update runs with the calculator resumed.
    FDoc.UpdateImage(true, false);
    emit PagesChanged();
    if (run.Result.Changed)
      FDoc.AddUndoStep(ChartMatchUndoCaption(run.Mode), false);
    else if (!run.Result.Message.empty())
      PlainMessageBox(Tr(run.Result.Message));
  } catch (const std::exception&) {
    PlainMessageBox("Exception in Matching");
  }
  panel.ColorCheckerMatchGlyphSwitch->setEnabled(true);
  return true;
}

// Builds the profile LUT against a copy of the right stage and copies it into the preset's
// external LUT. It reports problems itself and returns true only when a LUT was installed.
bool TChartMatchCommands::MakeMatchingLUT(TImage128& src, TImage128& dst, const std::vector<bool>& neutral,
                                          bool shift) {
  if (!FDoc.Preset || !FDoc.Preset->ExternalLUT) return false;
  DebugLog("MakeMatchingLUT start", 1);
  bool installed = false;
  // Remembered so that a window which was already disabled stays so. It is also false without a
  // window, which guards the call at the end.
  const bool wasEnabled = FWindow && FWindow->isEnabled();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TVantorelPreset& p = *FDoc.Preset;
    // Match already holds a pause when it gets here, but this function is public and takes its own
    // as well.
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    // A LUT at the input is switched off before the calculation, so that the stage read below does
    // not include the LUT about to be replaced.
    if (p.ExternalLUTPosition->Value == ExtLutPosition::Input) {
      p.ExternalLUT->ExtLUTSwitch->SetBoolean(false);
      FDoc.InvalidateLutStages(0);
    }
    FDoc.PostCalculationInput();
    FDoc.CalcLut();
    const bool atOutput = p.ExternalLUTPosition->Value == ExtLutPosition::Output;
    T3DLut stage;
    {
      const std::unique_lock lock = FDoc.OwnCalculator();
      // These indexes count from 0: 4 and 0 are the stages 5 and 1 of StageLut. The lock covers
      // just this copy, not the long build.
      stage.CopyFrom(&FDoc.PresetCalculator->StepLuts[atOutput ? 4 : 0]);
    }
    TMatchingLUTRequest request;
    request.Levels = FDoc.LutSize > 0 ? FDoc.LutSize : 33;
    // Points at the local copy, which lives until the build is over. An empty stage is passed as
    // null.
    request.Stage = T3DLut::IsEmpty(&stage) ? nullptr : &stage;
    request.Table = &FChartTable;
    request.Swatches = FPages.Chart && FPages.Chart->Swatches();
    request.AskConflict = [](const std::string& t) { return AskConfirmation("Warning", t, TYesDoes::GoOnAsAsked); };
    TProfileLUTSettings& s = request.Settings;
    // Shift asks for an unsmoothed LUT.
    s.Smooth = !shift;
    s.Order = FPages.Chart ? FPages.Chart->MatchingSortOrder : 0;
    // The preference sets the factor to 0.15; unchecked, it is 0.
    s.SaturationFactor = VantorelPreferences().Checked("ChartIgnoreLowSaturatedPatchesCheckBox") ? 0.15f : 0.0f;
    s.Limit = ProfileLUTExtrapolationLimit(VantorelPreferences().Position("LUTExtrapolationLimitTrackBar"));
    s.Report = s.View = ExperimentalModeG.load();
    s.Progress = [this](int32_t percent) { emit MatchingProgress(percent); };
    if (FPages.Chart) FPages.Chart->ProgressThrottle.Reset();
    if (FWindow) FWindow->setEnabled(false);
    DebugLog("Starting CreateProfileLUT");
    // Started after the stage calculation, so the reported time covers only the build.
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<T3DLut> lut = BuildMatchingLUT(src, dst, neutral, request);
    if (lut) {
      emit ProfileLutBuilt(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
      TExternalLUT& ext = *p.ExternalLUT;
      ext.Lut.CopyFrom(lut.get());
      ext.Lut.Name = lut->Name;
      ++FDoc.UpdateLockCount;
      // An active external LUT keeps its position and just gets new contents; an inactive one is
      // switched on at the output.
      if (!ext.IsActive()) {
        p.ExternalLUTPosition->SetValue(ExtLutPosition::Output);
        ext.ExtLUTSwitch->SetBoolean(true);
      }
      p.Rebuild();
      FDoc.InvalidateLutStages(0);
      // Lowered only after the rebuild and the invalidation, so the whole installation happens
      // under the raised count.
      --FDoc.UpdateLockCount;
      installed = true;
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in MakeMatchingLUT");
  }
  // Sent after success, a null result and a caught exception alike, as the switch may have been
  // changed even when no LUT was installed.
  emit ExternalLutChanged();
  // Qt stacks override cursors, so this must match the one set above exactly once.
  QApplication::restoreOverrideCursor();
  if (wasEnabled) FWindow->setEnabled(true);
  DebugLog("MakeMatchingLUT finish", -1);
  return installed;
}

// ---- curves from images ----

void TChartMatchCommands::MenuEditImportcurvesfromfileClick() {
  if (!FDoc.Preset || !FDoc.Preset->RGBCurves) return;
  try {
    TDocumentCurveGrading host(*this);
    const TCurveGradingSettings settings = CurveSettings(FPages);
    // A local copy, because the window's file name is held here as a constant reference.
    std::filesystem::path loaded = FWorkFileName;
    ::ImportCurvesFromFile(host, settings, loaded, FDoc.SourceImage, RGBCurvesOf(*FDoc.Preset->RGBCurves));
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: Exception in ImportCurvesFromFile");
  }
}

// Exceptions end here as a message and a false result, so the caller needs no handler of its own.
bool TChartMatchCommands::ExtractCurves(const std::filesystem::path& fileName) {
  if (!FDoc.Preset || !FDoc.Preset->RGBCurves) return false;
  try {
    TDocumentCurveGrading host(*this);
    return ::ExtractCurves(host, CurveSettings(FPages), fileName, FDoc.SourceImage,
                           RGBCurvesOf(*FDoc.Preset->RGBCurves));
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: Exception in ExtractCurves from " + fileName.string());
    return false;
  }
}

// Exceptions are passed on to the caller, unlike in ExtractCurves.
bool TChartMatchCommands::ExtractCurvesImg(TImage32& image) {
  if (!FDoc.Preset || !FDoc.Preset->RGBCurves) return false;
  TDocumentCurveGrading host(*this);
  return ExtractCurvesFromPicture(host, CurveSettings(FPages), image, FDoc.SourceImage,
                                  RGBCurvesOf(*FDoc.Preset->RGBCurves));
}

void TChartMatchCommands::CurvesGradeGlyphSwitchClick() {
  if (!FDoc.Preset || !FDoc.Preset->RGBCurves) return;
  TDocumentCurveGrading host(*this);
  // The reference image is read through the stored reference at the click, so the window's current
  // picture is used.
  GradeCurvesToReference(host, CurveSettings(FPages), FReference.I, FDoc.SourceImage,
                         RGBCurvesOf(*FDoc.Preset->RGBCurves));
}
