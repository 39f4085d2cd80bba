#include "app/view/EffectStages.h"

#include <array>
#include <chrono>
#include <exception>
#include <sstream>

#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessingUnit.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "platform/PlatformMessages.h"

namespace {

// The stage LUT (1..6) an editor's distribution maps the image through.
const T3DLut* Stage(const TVantorelPresetCalculator* calc, int32_t k) {
  if (!calc || k < 1 || k > 6) return nullptr;
  return &calc->StepLuts[static_cast<size_t>(k - 1)];
}

}  // namespace

// ---- calculation entry points ----

void TEffectStages::CalcLutTransform(const TVantorelPresetCalculator::TStageLuts& luts, int32_t size) {
  if (!AppReady || !Doc.Preset) return;
  const auto start = std::chrono::steady_clock::now();
  // The preset with a calculator of its own: the document's calculator and
  // its cached stages belong to the calculator thread.
  TVantorelPresetCalculator calc;
  calc.Preset = Doc.Preset.get();
  calc.BlockDiagram = BlockDiagramMode;
  const TVantorelDocument::TCalculationSettings settings = Doc.CurrentCalculationSettings();
  Doc.HandUnitSettings(*Doc.Preset, settings);
  TColorModelPreferences context = settings.Context;
  calc.CalcLutTransform(luts, size, context, settings.PreviewStep, settings.Lattice.get());
  Doc.CalcTimeTotal += static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  ++Doc.CalcTimeCount;
}

void TEffectStages::UpdateMaskKeyLut(T3DLut& lut) {
  if (BlockDiagramMode || !Doc.Preset) return;
  TVantorelPresetCalculator calc;
  calc.Preset = Doc.Preset.get();
  TColorModelPreferences context = Doc.ColorSpaceContext;
  calc.CalcLutMaskKey(lut, context);
}

std::unique_ptr<T3DLUTWithStatistics> TEffectStages::CompileLut(int32_t size, bool withExtLutSettings, bool maskOnly) {
  if (!Doc.Preset) return nullptr;
  try {
    auto result = std::make_unique<T3DLUTWithStatistics>();
    std::array<T3DLut, 4> work;
    if (!result->SetSize(size)) return nullptr;
    for (T3DLut& w : work)
      if (!w.SetSize(size)) return nullptr;
    T3DLut& maskResult = work[0];
    T3DLut& maskKey = work[1];
    T3DLut& maskWork = work[2];
    UpdateMaskKeyLut(maskKey);
    if (!BlockDiagramMode) {
      TVantorelPresetCalculator calc;
      calc.Preset = Doc.Preset.get();
      TColorModelPreferences context = Doc.ColorSpaceContext;
      calc.ProcessMaskStep(maskKey, maskWork, maskResult, nullptr, nullptr, context);
    }
    if (maskOnly) {
      result->CopyFrom(&maskResult);
    } else {
      // Stages of its own, so the whole transform at this size leaves the
      // calculator's cache alone.
      std::array<T3DLut, 6> stages;
      TVantorelPresetCalculator::TStageLuts luts{result.get(), {}, &maskKey, &maskWork, &maskResult};
      for (size_t k = 0; k < stages.size(); ++k) {
        if (!stages[k].SetSize(size)) return nullptr;
        luts.Steps[k] = &stages[k];
      }
      CalcLutTransform(luts, size);
    }
    auto settings = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    Doc.SavePresetToStream(*settings, withExtLutSettings);
    settings->seekg(0);
    result->Settings = std::move(settings);
    return result;
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CompileLut");
    return nullptr;
  }
}

// ---- the editors' view of the stages ----

TLUTProcessingUnit* TEffectStages::GetCurrentEffect() const {
  if (!Doc.Preset) return nullptr;
  if (Doc.Preset->Mode == 2) return Doc.Preset->Chain->GetActiveEffect();
  switch (ActiveEditorPage) {
    case epChannelMixer:
      return Doc.Preset->ChannelMixer;
    case epVolume:
      return Doc.Preset->Volume;
    case epABGrid:
      return Doc.Preset->ABGrid;
    case epCLGrid:
      return Doc.Preset->CLGrid;
    case epCurves:
      return Doc.Preset->ModelCurves;
    case epTools:
      return Doc.Preset->Mask;
    default:
      return nullptr;
  }
}

const T3DLut* TEffectStages::GetEffectStageLut(const TLUTProcessingUnit* effect) const {
  if (!Doc.Preset) return nullptr;
  if (!effect) effect = GetCurrentEffect();
  const TVantorelPresetCalculator* calc = Doc.PresetCalculator.get();
  // In the graph: the input of the active block as the last calculation
  // handed it over (the calculator's own caches are its alone).
  if (BlockDiagramMode) return Doc.GraphStage();
  const T3DLut* lut = ActiveEditorPage == epABGrid   ? Stage(calc, 2)
                      : ActiveEditorPage == epCLGrid ? Stage(calc, 3)
                                                     : nullptr;
  const auto is = [&](const TLUTProcessingUnit* unit) { return unit != nullptr && effect == unit; };
  if (is(Doc.Preset->ABGrid)) lut = Stage(calc, 2);
  if (is(Doc.Preset->ModelCurves)) lut = Stage(calc, 4);
  if (is(Doc.Preset->RGBCurves)) lut = Stage(calc, 4);
  if (is(Doc.Preset->ChannelMixer)) lut = Stage(calc, 2);
  if (is(Doc.Preset->Curves2D)) lut = Stage(calc, 5);
  if (is(Doc.Preset->Mask)) return Stage(calc, 1);
  return lut;
}
