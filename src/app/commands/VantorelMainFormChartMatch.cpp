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

#include "app/pages/ChartPanel.h"
#include "app/view/DisplayColor.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/ABGridLogic.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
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


constexpr const char* kExtLutUsedWarning =
    "Warning! Ext. LUT is already used. It will be reset, and your final result can be incorrect. Do you want to "
    "continue?";
constexpr const char* kClippedWarning =
    "Warning! Source image has clipped patches. It would be better to lower the exposure before creating the "
    "matching 3DLUT. You can use exposure slider if using LOG mode, or reshoot the image with the lower exposure. "
    "Do you still want to continue?";

// A preset without a log decoder counts as having the curve off, so callers need not test the
// pointer. A nonzero InputLog position means a curve is selected.
bool LogCurveOn(const TVantorelPreset& p) { return p.LogDecoder && p.LogDecoder->InputLog->Value != 0; }

// The match's view of the document: the preset's units and the window's
// pages, with the calculator's stages as copies.
class TWindowChartMatchDocument : public TChartMatchDocument {
public:
  // The two flags travel separately: rawCurves is negated and passed to LinearizeColorPairs, while
  // shift goes on to MakeMatchingLUT, where it clears the Smooth setting. The callers below give
  // both the state of the Shift key.
  TWindowChartMatchDocument(TVantorelMainForm& form, bool rawCurves, bool shift)
      : F(form), FRawCurves(rawCurves), FShift(shift) {}

  TChannelMixerAdjustments& ChannelMixer() override { return *F.Doc.Preset->ChannelMixer; }
  bool LogCurveSelected() override { return LogCurveOn(*F.Doc.Preset); }
  // Builds the stage into FInput on each call and returns a pointer to that member, so a second
  // call overwrites what the first returned. Null means the preset has no basic unit or the stage
  // could not be made.
  const T3DLut* InputStageWithoutWhiteBalance() override {
    if (!F.Doc.Preset->Basic ||
        !MakeInputStageLut(F.Doc.Preset->LogDecoder, *F.Doc.Preset->Basic, &F.Doc.ColorSpaceContext, FInput))
      return nullptr;
    return &FInput;
  }
  const T3DLut* InputExternalLut(float& blend) override {
    TExternalLUT* ext = F.Doc.Preset->ExternalLUT;
    // Set before the tests, so the caller has a defined blend even when the method returns null.
    blend = 1;
    if (!ext || F.Doc.Preset->ExternalLUTPosition->Value != ExtLutPosition::Input || !ext->IsActive() ||
        T3DLut::IsEmpty(&ext->Lut))
      return nullptr;
    // The slider's stretch from 0.5 to 0.75 is mapped to a blend of 0 to 1: 0.5 gives 0, 0.625
    // gives 0.5 and 0.75 gives 1. Positions outside that stretch are clamped to the nearer end.
    blend = std::clamp(4 * ext->Blend->Value - 2, 0.0f, 1.0f);
    // This points at the preset's own LUT, not a copy, so it must not be kept across a change of
    // the external LUT.
    return &ext->Lut;
  }
  bool ChannelMixerAutoGamma() override { return F.Doc.Preset->ChannelMixer->AutoGamma->GetBoolean(); }
  // Maps the slider's 0 to 1 onto a gamma of 0.5 to 4; the middle position 0.5 gives 2.25.
  float ChannelMixerGamma() override { return 3.5f * F.Doc.Preset->ChannelMixer->ChannelMixerGamma->Value + 0.5f; }
  float WorkingToLinear(float v) override {
    return F.ChartPanel->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile).Decode(v);
  }
  void MatchingProgress(int32_t percent) override { F.ShowMatchingProgress(percent); }
  // Writes the parameter values directly and moves the knobs through their silent setter, so
  // preset and page agree without a change being announced. No stage is invalidated here; that is
  // left to the steps that follow, such as RunMatchMode after a changed result.
  void ResetWhiteBalanceSilently() override {
    TBasicAdjustments& b = *F.Doc.Preset->Basic;
    b.Temperature->Value = 0.5f;
    b.Tint->Value = 0.5f;
    if (F.Pages && F.Pages->Transform) {
      F.Pages->Transform->TransformWhiteBalanceKnob->SetValueSSilent(0.5f);
      F.Pages->Transform->TransformTintKnob->SetValueSSilent(0.5f);
    }
  }
  // With a Transform page the page does the work. Without one the same setting is computed here
  // and written to the preset. Both ways end by invalidating from stage 0, since white balance
  // belongs to the input side of the chain.
  void SetWhiteBalanceFromColor(bool invert, bool setExposure, float r, float g, float b, float exposure) override {
    if (F.Pages && F.Pages->Transform) {
      F.Pages->Transform->SetWhiteBalanceFromColor(invert, setExposure, r, g, b, exposure);
    } else {
      TBasicAdjustments& basic = *F.Doc.Preset->Basic;
      const TWhiteBalanceSetting s =
          WhiteBalanceFromColor(invert, setExposure, r, g, b, exposure, basic.Exposure->Value);
      // A failed tint is reported, but the positions that were computed are still written below.
      if (s.TintFailed) PlainMessageBox("Failed to set tint!");
      basic.Temperature->SetValue(float(s.TemperaturePosition));
      basic.Tint->SetValue(float(s.TintPosition));
      if (s.SetsExposure) basic.Exposure->SetValue(float(s.ExposurePosition));
    }
    F.Doc.InvalidateLutStages(0);
  }
  void AddUndoStep(const std::string& caption) override { F.AddUndoStep(caption, false); }
  void ChannelMixerMatched() override {
    F.ChannelMixerGridChanged();
    F.SetPageSwitch(piChannels, true);
    F.Doc.InvalidateLutStages(0);
  }
  // Counts stages from 1, so k = 1 is StepLuts[0] and k = 6 is StepLuts[5]; other values give
  // null. The first request computes the chain once and copies the six stages together. Later
  // requests answer from those copies, even if the preset has changed meanwhile, until
  // FStagesCopied is cleared. Code that alters the preset and then needs fresh stages must clear
  // the flag itself, as LinearizeIntoInputLut and MakeMatchingLut do.
  const T3DLut* StageLut(int32_t k) override {
    if (k < 1 || k > 6) return nullptr;
    if (!FStagesCopied) {
      // The stages as the current preset makes them, computed here while
      // the calculator waits, and copied while the window owns them.
      F.Doc.PostCalculationInput();
      F.Doc.CalcLut();
      const std::unique_lock lock = F.Doc.OwnCalculator();
      for (size_t i = 0; i < FStages.size(); ++i) FStages[i].CopyFrom(&F.Doc.PresetCalculator->StepLuts[i]);
      FStagesCopied = true;
    }
    return &FStages[size_t(k - 1)];
  }
  const TColorModelPreferences* ColorModelContext() override { return &F.Doc.ColorSpaceContext; }
  // Channel 1 is red, 2 is green and other numbers give blue. The result refers to the preset's
  // own dots, so what the match writes takes effect in the preset directly; CurvesMatched then
  // switches the unit on and refreshes the page.
  TEnvelopeDots& RGBCurve(int32_t channel) override {
    TRGBCurvesAdjustments& c = *F.Doc.Preset->RGBCurves;
    return channel == 1 ? *c.Red->Dots : channel == 2 ? *c.Green->Dots : *c.Blue->Dots;
  }
  void CurvesMatched() override {
    F.Doc.Preset->RGBCurves->Enabled->SetBoolean(true);
    F.SetPageSwitch(piCurves, true);
    F.ShowExtractedRGBCurves();
    F.Doc.InvalidateLutStages(0);
  }
  T2DEnvelopeDots* PrepareCircularABGrids() override {
    // Without the A/B page: both lattices circular at the largest size.
    TVantorelPreset& p = *F.Doc.Preset;
    // The stored value is used as an array index, so it is first forced into the table's range.
    const int32_t model = std::clamp(p.WorkingColorModel->Value, 0, ColorModelCount - 1);
    // The half-width of the square lattice bounds follows the model's chroma scale: a scale of 0.1
    // would give 117, hence bounds from -117 to 117 on both axes.
    const int32_t c = static_cast<int32_t>(std::lround(1170.0 * ColorModels[model].ChromaScale));
    for (TControlledParameterGrid* grid : {p.ABGrid->Highlights, p.ABGrid->Shadows}) {
      T2DEnvelopeDots& dots = *grid->Lattice;
      dots.SetBounds(-c, -c, c, c);
      dots.SetSize(32, 12);
      dots.InitializeCircular(true);
    }
    // Both lattices were prepared alike, but the caller is handed the highlights lattice alone.
    return p.ABGrid->Highlights->Lattice.get();
  }
  TColorModelConverter WorkingModelForward() override { return ColorModelForward(); }
  void ABGridMatched() override {
    F.SetPageSwitch(piTransform, true);
    F.Doc.InvalidateLutStages(0);
  }
  // Runs the linearization on a reset preset, compiles what it produced into a LUT, brings the
  // user's preset back and installs the compiled LUT at the input. The user's tools thus survive
  // while the linearization sits in front of them.
  TChartMatchResult LinearizeIntoInputLut(const std::function<TChartMatchResult()>& linearize) override {
    TVantorelPreset& p = *F.Doc.Preset;
    // Switched off before the snapshot is taken, so the preset that comes back also has the log
    // curve off and the linearization LUT is not stacked on top of it.
    p.LogDecoder->InputLog->SetValue(0);
    const std::string kept = F.Doc.PresetSnapshot(true);
    // The kept preset comes back under its own name, not a working one.
    const std::string keptName = F.Doc.PresetName;
    // The raised count makes handlers that test it return early while the preset is being reset.
    ++F.Doc.UpdateLockCount;
    F.ResetPreset(false);
    --F.Doc.UpdateLockCount;
    // Forces linearize to read the stages of the reset preset instead of copies taken from the
    // user's one. The same is done after the snapshot is loaded, for the opposite reason.
    FStagesCopied = false;
    const TChartMatchResult curves = linearize();
    std::unique_ptr<T3DLUTWithStatistics> compiled;
    // Must happen before the snapshot is loaded: the fitted curves exist only in the working
    // preset, which the load replaces. The LUT size falls back to 33 when the document has none
    // set.
    if (curves.Changed) compiled = F.CompileLut(F.Doc.LutSize > 0 ? F.Doc.LutSize : 33);
    F.LoadPresetSnapshot(kept, "TmpPreset");
    F.SetPresetName(keptName);
    FStagesCopied = false;
    if (compiled) {
      // The unit is looked up through the document again, because the snapshot has been loaded
      // since the start of the method.
      TExternalLUT& ext = *F.Doc.Preset->ExternalLUT;
      ext.Lut.CopyFrom(compiled.get());
      ext.Lut.Name = "Color chart linearization LUT";
      F.Doc.Preset->ExternalLUTPosition->SetValue(ExtLutPosition::Input);
      ext.ExtLUTSwitch->SetBoolean(true);
      F.Doc.Preset->Rebuild();
    }
    F.Doc.InvalidateLutStages(0);
    return curves;
  }
  // Fits the profile LUT, optionally after fitting curves. The result counts as changed if either
  // part did something, so fitted curves are kept and recorded even when no LUT gets installed.
  TChartMatchResult MakeMatchingLut(TColorPairs& pairs, bool curvesFirst) override {
    bool curvesChanged = false;
    if (curvesFirst) {
      TVantorelPreset& p = *F.Doc.Preset;
      // With the LUT at the output, MakeMatchingLUT samples the fifth stage instead of the first,
      // so the LUT is built on colours the new curves have already treated and has only the
      // remainder to correct.
      p.ExternalLUTPosition->SetValue(ExtLutPosition::Output);
      p.ExternalLUT->ExtLUTSwitch->SetBoolean(true);
      p.Rebuild();
      // The chain has just been rebuilt with the LUT elsewhere, so copies from before would
      // describe the wrong order.
      FStagesCopied = false;
      const TChartMatchResult curves =
          LinearizeColorPairs(pairs.Source.I, pairs.Target.I, true, !FRawCurves, pairs.Neutral, *this);
      curvesChanged = curves.Changed;
      p.RGBCurves->RGBDepth->SetValue(0.5f);
      F.Doc.InvalidateLutStages(0);
    }
    // MakeMatchingLUT recalculates and copies the stage it needs, so the copies held here do not
    // have to be renewed after the curves changed.
    const bool installed = F.MakeMatchingLUT(pairs.Source.I, pairs.Target.I, pairs.Neutral, FShift);
    return {installed || curvesChanged, {}};
  }

private:
  TVantorelMainForm& F;
  bool FRawCurves = false, FShift = false;
  // Storage behind the pointer that InputStageWithoutWhiteBalance returns.
  T3DLut FInput;
  // Index 0 holds stage 1. The pointers StageLut returns lead into this array, so they live no
  // longer than this object.
  std::array<T3DLut, 6> FStages;
  bool FStagesCopied = false;
};

// The window's side of the curve commands.
class TWindowCurveGradingHost : public TCurveGradingHost {
public:
  explicit TWindowCurveGradingHost(TVantorelMainForm& form) : F(form) {}
  void ShowMessage(const std::string& text) override { PlainMessageBox(Tr(text)); }
  // Invalidating matters only before the first copy: once FCopied is set, CopyStages returns at
  // once and the host keeps the stages it has. A new host is made for each command, which gives
  // each command fresh ones.
  void ComputeMaskStage(bool invalidateFirst) override {
    if (invalidateFirst) F.InvalidateMaskStage();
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
  void RGBCurvesExtracted() override {
    F.Doc.Preset->RGBCurves->Enabled->SetBoolean(true);
    F.SetPageSwitch(piCurves, true);
    F.ShowExtractedRGBCurves();
    // Starts at 4 where the chart match starts at 0, because what feeds the curves does not depend
    // on the curves.
    F.Doc.InvalidateLutStages(4);
    F.Doc.UpdateImage(true, false);
  }
  void RefreshCaption() override { F.UpdateCaption(); }
  void AddUndoStep(const std::string& caption) override { F.AddUndoStep(Tr(caption), false); }
  std::optional<std::filesystem::path> ChooseImageFile(const std::filesystem::path& folder,
                                                       const std::string& filter) override {
    const std::string name = NewOpenFileDialog(&F, filter, folder.string());
    // An empty name means that no file was chosen, which the caller sees as nullopt.
    if (name.empty()) return std::nullopt;
    return std::filesystem::path(name);
  }

private:
  // The mask and the curves' input as the current preset makes them.
  void CopyStages() {
    if (FCopied) return;
    // The pause is declared before the lock, so on leaving the function the lock is released first
    // and the calculator resumes after the copies are complete.
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    F.Doc.PostCalculationInput();
    F.Doc.CalcLut();
    const std::unique_lock lock = F.Doc.OwnCalculator();
    FMask.CopyFrom(&F.Doc.PresetCalculator->MaskStepLut);
    FStage4.CopyFrom(&F.Doc.PresetCalculator->StepLuts[3]);
    FCopied = true;
  }
  TVantorelMainForm& F;
  T3DLut FMask, FStage4;
  bool FCopied = false;
};

// Collects the options from the preferences, the keyboard and the page. Controls that do not exist
// leave the defaults of TCurveGradingSettings in place, so the commands also work without the
// Curves page.
TCurveGradingSettings CurveSettings(TVantorelMainForm& form) {
  TCurveGradingSettings s;
  s.Levels = DegradeLevelsOfItem(VantorelPreferences().ItemIndex("CurvesDegradeComboBox"));
  // The key is read at the moment of this call, so callers should gather the settings before
  // opening a dialog.
  s.Unsmoothed = KeyStateDown(VK_SHIFT);
  if (form.RGBCurvesPage && form.RGBCurvesPage->DegradeMaskedSwitch)
    s.Masked = form.RGBCurvesPage->DegradeMaskedSwitch->State();
  if (form.RGBCurvesPage && form.RGBCurvesPage->CurvesExtractorMethodComboBox)
    s.Method = std::max(0, form.RGBCurvesPage->CurvesExtractorMethodComboBox->ItemIndex());
  if (form.CurvesImportInvertedGlyphSwitch) s.InvertedImport = form.CurvesImportInvertedGlyphSwitch->State();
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
  TColorPairs Pairs;
  TChartMatchResult Result;
};

// Step 2: the colour pairs of the chart or of the swatches; false when the
// swatches hold too few (told) or sampling failed.
bool SampleMatchPairs(TVantorelMainForm& form, TChartMatchRun& run) {
  try {
    // A false result is not yet a failure: the counts below decide whether the match can go on.
    if (form.SampleChartPairs(run.Pairs)) return true;
    // A side without data counts as zero whatever its size field holds.
    const int64_t sources = run.Pairs.Source.I.Data ? run.Pairs.Source.I.Size : 0;
    const int64_t targets = run.Pairs.Target.I.Data ? run.Pairs.Target.I.Size : 0;
    // Each side needs at least two colours. The case where both are short is tested first so that
    // it gets its own message; one source with five references falls through to the last message
    // instead.
    if (sources <= 1 && targets <= 1) {
      PlainMessageBox(Tr("Not enough color pairs in the swatches panel. Please add more source and reference color pairs."));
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
  } catch (const std::exception&) {
    DebugLog("CCMGSC.Exception 1");
    PlainMessageBox("Exception in Matching 1");
    return false;
  }
}

// Step 4, the profile LUT modes: the questions about a used external LUT
// and clipped patches come before any change, so that a Cancel leaves the
// preset exactly as it was; then the external LUT moves to the output
// when it has to. False when the user cancelled.
bool ConfirmProfileLutMatch(TVantorelMainForm& form, const TChartMatchRun& run) {
  TVantorelPreset& p = *form.Doc.Preset;
  bool moveToOutput = false;
  // This combination alone makes the LUT move. An inactive LUT moves without a question, since
  // nothing visible is lost.
  if (p.ExternalLUTPosition->Value == ExtLutPosition::Input && LogCurveOn(p)) {
    if (p.ExternalLUT->IsActive() && !AskConfirmation("Warning", Tr(kExtLutUsedWarning))) return false;
    moveToOutput = true;
  }
  // Uses the position the LUT will have, because the preset itself must stay untouched until both
  // questions are answered.
  const bool atOutput = moveToOutput || p.ExternalLUTPosition->Value == ExtLutPosition::Output;
  TWindowChartMatchDocument probe(form, run.Shift, run.Shift);
  // Lut3D with the LUT at the output is judged on stage 5, the same step MakeMatchingLUT samples
  // there as StepLuts[4]. The curves and LUT mode is judged on stage 1.
  const T3DLut* stage = probe.StageLut(run.Mode == TChartMatchMode::Lut3D && atOutput ? 5 : 1);
  const TImage128& sources = run.Pairs.Source.I;
  TImage128Holder mapped;
  // The mapping below works in place, so it gets a copy; the match itself still needs the sampled
  // pairs unmapped.
  if (sources.Data) {
    TImage128::Alloc(mapped.I, sources.Width, sources.Height);
    TImage128::Copy(mapped.I, sources);
  }
  // In profile RGB, as the profile LUT's build maps them.
  if (stage && !T3DLut::IsEmpty(stage) && mapped.I.Data)
    LUTProcessImage128InGammaProfile(*stage, mapped.I, mapped.I, 1.0f);
  // Asks only when the mapped sources have more clipped patches than the targets: 4 against 3
  // asks, 3 against 3 does not, since a clipped target can legitimately be matched by a clipped
  // source.
  if (TImage128::CountClippedPixels(mapped.I) > TImage128::CountClippedPixels(run.Pairs.Target.I) &&
      !AskConfirmation("Warning", Tr(kClippedWarning)))
    return false;
  if (moveToOutput) {
    p.ExternalLUTPosition->SetValue(ExtLutPosition::Output);
    p.Rebuild();
  }
  return true;
}

// Step 5: the selected mode fits its tools.
void RunMatchMode(TVantorelMainForm& form, TChartPanel& panel, TChartMatchRun& run) {
  try {
    // A new document object, so its stage copies are taken after ConfirmProfileLutMatch may have
    // moved the external LUT.
    TWindowChartMatchDocument document(form, run.Shift, run.Shift);
    TChartMatchOptions options;
    options.SkipMatrix = run.SkipMatrix;
    options.RawCurves = run.Shift;
    // The details are written straight into the panel, where they outlast this run.
    options.Details = &panel.LastMatch;
    panel.ProgressThrottle.Reset();
    run.Result = RunChartMatch(run.Mode, run.Pairs, document, options);
    if (run.Result.Changed) form.Doc.InvalidateLutStages(0);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in Matching 3");
  }
}

// Step 6, after the calculator resumed: the image recomputed, the page
// redrawn, and the undo step of the mode (or why nothing changed).
void FinishChartMatch(TVantorelMainForm& form, const TChartMatchRun& run) {
  try {
    form.Doc.UpdateImage(true, false);
    form.PageControl1Change();
    if (run.Result.Changed)
      form.AddUndoStep(ChartMatchUndoCaption(run.Mode), false);
    else if (!run.Result.Message.empty())
      PlainMessageBox(Tr(run.Result.Message));
  } catch (const std::exception&) {
    PlainMessageBox("Exception in Matching");
  }
}

}  // namespace

// Runs the steps in a fixed order: sample the pairs, pause the calculator, ask the questions of
// the LUT modes, fit, resume, then redraw and record the undo step. TChartMatchRun carries the
// results between them.
void TVantorelMainForm::ColorCheckerMatchGlyphSwitchClick(bool shift, bool alt, bool ctrl) {
  if (!ChartPanel || !Doc.Preset) return;
  TChartPanel& panel = *ChartPanel;
  TChartMatchRun run;
  run.Mode = panel.MatchingMode();
  run.Shift = shift;
  // Shift is part of the combination, so skipping the matrix also brings the raw curves that Shift
  // alone selects.
  run.SkipMatrix = shift && alt && ctrl;
  if (!SampleMatchPairs(*this, run)) return;
  DebugLog("CCMGSC.Step 1");
  {
    // Paused through the whole command, resumed on every way out.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    const bool lutMode = run.Mode == TChartMatchMode::Lut3D || run.Mode == TChartMatchMode::CurvesLut3D;
    // A refusal returns before the button is disabled, so there is nothing to put back.
    if (lutMode && !ConfirmProfileLutMatch(*this, run)) return;
    panel.ColorCheckerMatchGlyphSwitch->setEnabled(false);
    DebugLog("CCMGSC.Step 2");
    RunMatchMode(*this, panel, run);
    DebugLog("CCMGSC.Step 3");
  }
  // Called after the block has ended the pause, because UpdateImage needs the calculator running
  // again.
  FinishChartMatch(*this, run);
  panel.ColorCheckerMatchGlyphSwitch->setEnabled(true);
  CalculateColorCheckerDeltaE();
}

// Samples the chain in front of the external LUT, builds a profile LUT from the pairs on top of it
// and copies the result into the preset. It returns true only after the LUT is in place. The chart
// match calls it while holding a pause of its own, so pauses have to nest.
bool TVantorelMainForm::MakeMatchingLUT(TImage128& src, TImage128& dst, const std::vector<bool>& neutral, bool shift) {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return false;
  DebugLog("MakeMatchingLUT start", 1);
  bool installed = false;
  // Remembered so that a window that was already disabled stays so at the end.
  const bool wasEnabled = isEnabled();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TVantorelPreset& p = *Doc.Preset;
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    if (p.ExternalLUTPosition->Value == ExtLutPosition::Input) {
      // An old LUT at the input would otherwise be part of the stage sampled below, and the new
      // one would be fitted on top of its effect.
      p.ExternalLUT->ExtLUTSwitch->SetBoolean(false);
      Doc.InvalidateLutStages(0);
    }
    Doc.PostCalculationInput();
    Doc.CalcLut();
    const bool atOutput = p.ExternalLUTPosition->Value == ExtLutPosition::Output;
    T3DLut stage;
    {
      // Held just for the copy, so the lock is free again during the long build.
      const std::unique_lock lock = Doc.OwnCalculator();
      stage.CopyFrom(&Doc.PresetCalculator->StepLuts[atOutput ? 4 : 0]);
    }
    TMatchingLUTRequest request;
    request.Levels = Doc.LutSize > 0 ? Doc.LutSize : 33;
    // The request keeps a pointer to the local copy, which therefore has to outlive the call to
    // BuildMatchingLUT. An empty stage is passed as null.
    request.Stage = T3DLut::IsEmpty(&stage) ? nullptr : &stage;
    request.Table = &ChartTable;
    request.Swatches = ChartPanel && ChartPanel->Swatches();
    request.AskConflict = [](const std::string& text) { return AskConfirmation("Warning", text); };
    TProfileLUTSettings& s = request.Settings;
    s.Smooth = !shift;
    s.Order = ChartPanel ? ChartPanel->MatchingSortOrder : 0;
    s.SaturationFactor = VantorelPreferences().Checked("ChartIgnoreLowSaturatedPatchesCheckBox") ? 0.15f : 0.0f;
    s.Limit = ProfileLUTExtrapolationLimit(VantorelPreferences().Position("LUTExtrapolationLimitTrackBar"));
    s.Report = s.View = ExperimentalModeG.load();
    s.Progress = [this](int32_t percent) { ShowMatchingProgress(percent); };
    if (ChartPanel) ChartPanel->ProgressThrottle.Reset();
    setEnabled(false);
    DebugLog("Starting CreateProfileLUT");
    // Times the build alone, without the stage calculation before it. Failed builds add nothing to
    // the totals, so total divided by count is the mean of the successful ones.
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<T3DLut> lut = BuildMatchingLUT(src, dst, neutral, request);
    if (lut) {
      LastProfilingResult =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      MatchingTimeTotal += LastProfilingResult;
      ++MatchingTimeCount;
      TExternalLUT& ext = *p.ExternalLUT;
      ext.Lut.CopyFrom(lut.get());
      ext.Lut.Name = lut->Name;
      ++Doc.UpdateLockCount;
      // An active LUT keeps its position and just receives new nodes. An inactive one is moved to
      // the output and switched on.
      if (!ext.IsActive()) {
        p.ExternalLUTPosition->SetValue(ExtLutPosition::Output);
        ext.ExtLUTSwitch->SetBoolean(true);
      }
      p.Rebuild();
      Doc.InvalidateLutStages(0);
      --Doc.UpdateLockCount;
      installed = true;
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in MakeMatchingLUT");
  }
  // From here on the lines also run after a caught exception, so the cursor and the enabled state
  // are put back on failure as well.
  UpdateExtLutInfo();
  DrawSignalPath();
  QApplication::restoreOverrideCursor();
  if (wasEnabled) setEnabled(true);
  DebugLog("MakeMatchingLUT finish", -1);
  return installed;
}

// ---- curves from images ----

void TVantorelMainForm::MenuEditImportcurvesfromfileClick() {
  if (!Doc.Preset || !Doc.Preset->RGBCurves) return;
  try {
    TWindowCurveGradingHost host(*this);
    // Read before the file dialog opens, so Shift counts as it was when the command was started.
    const TCurveGradingSettings settings = CurveSettings(*this);
    // Starts as the work file, and the local is not written back to WorkFileName here.
    std::filesystem::path loaded = WorkFileName;
    ImportCurvesFromFile(host, settings, loaded, Doc.SourceImage, RGBCurvesOf(*Doc.Preset->RGBCurves));
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: Exception in ImportCurvesFromFile");
  }
}

bool TVantorelMainForm::ExtractCurves(const std::filesystem::path& fileName) {
  if (!Doc.Preset || !Doc.Preset->RGBCurves) return false;
  try {
    TWindowCurveGradingHost host(*this);
    // The leading colons select the free function; without them the name would resolve to this
    // member.
    return ::ExtractCurves(host, CurveSettings(*this), fileName, Doc.SourceImage, RGBCurvesOf(*Doc.Preset->RGBCurves));
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: Exception in ExtractCurves from " + fileName.string());
    return false;
  }
}

// Works on an image already in memory. Unlike the variant taking a file name, it has no handler of
// its own, so exceptions reach the caller.
bool TVantorelMainForm::ExtractCurvesImg(TImage32& image) {
  if (!Doc.Preset || !Doc.Preset->RGBCurves) return false;
  TWindowCurveGradingHost host(*this);
  return ::ExtractCurvesImg(host, CurveSettings(*this), image, Doc.SourceImage, RGBCurvesOf(*Doc.Preset->RGBCurves));
}

void TVantorelMainForm::CurvesGradeGlyphSwitchClick() {
  if (!Doc.Preset || !Doc.Preset->RGBCurves) return;
  TWindowCurveGradingHost host(*this);
  GradeCurvesToReference(host, CurveSettings(*this), ReferenceImage.I, Doc.SourceImage,
                         RGBCurvesOf(*Doc.Preset->RGBCurves));
}
