#include "app/document/DocumentLut.h"

#include <array>
#include <chrono>
#include <exception>
#include <sstream>

#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "platform/PlatformMessages.h"
#include "lut/Lib3DLUTStatistics.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"

bool CalcDocumentTransform(TVantorelDocument& doc, const TVantorelPresetCalculator::TStageLuts& luts, int32_t size) {
  if (!AppReady || !doc.Preset) return false;
  const auto start = std::chrono::steady_clock::now();
  TVantorelPresetCalculator calc;
  calc.Preset = doc.Preset.get();
  calc.BlockDiagram = BlockDiagramMode;
  const TVantorelDocument::TCalculationSettings settings = doc.CurrentCalculationSettings();
  TVantorelDocument::HandUnitSettings(*doc.Preset, settings);
  TColorModelPreferences context = settings.Context;
  calc.CalcLutTransform(luts, size, context, settings.PreviewStep, settings.Lattice.get());
  doc.CalcTimeTotal += static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  ++doc.CalcTimeCount;
  return true;
}

void CalcDocumentMaskKey(TVantorelDocument& doc, T3DLut& lut) {
  if (BlockDiagramMode || !doc.Preset) return;
  TVantorelPresetCalculator calc;
  calc.Preset = doc.Preset.get();
  TColorModelPreferences context = doc.ColorSpaceContext;
  calc.CalcLutMaskKey(lut, context);
}

int32_t ExportLutSize(const TVantorelDocument& doc) {
  const TPreferencesModel& p = VantorelPreferences();
  return p.Checked("AlwaysSave64CheckBox") ? p.ExportLutSize : doc.LutSize;
}

std::unique_ptr<T3DLUTWithStatistics> CompileDocumentLut(TVantorelDocument& doc, int32_t size, bool withExtLutSettings,
                                                         bool maskOnly) {
  if (!doc.Preset) return nullptr;
  try {
    auto result = std::make_unique<T3DLUTWithStatistics>();
    std::array<T3DLut, 4> work;
    if (!result->SetSize(size)) return nullptr;
    for (T3DLut& w : work)
      if (!w.SetSize(size)) return nullptr;
    T3DLut& maskResult = work[0];
    T3DLut& maskKey = work[1];
    T3DLut& maskWork = work[2];
    if (!BlockDiagramMode) {
      CalcDocumentMaskKey(doc, maskKey);
      TVantorelPresetCalculator calc;
      calc.Preset = doc.Preset.get();
      TColorModelPreferences context = doc.ColorSpaceContext;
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
      // A document not ready (its window closed) computes nothing: its
      // LUT would be all black, not the grade.
      if (!CalcDocumentTransform(doc, luts, size)) return nullptr;
    }
    auto settings = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    doc.SavePresetToStream(*settings, withExtLutSettings);
    settings->seekg(0);
    result->Settings = std::move(settings);
    return result;
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CompileLut");
    return nullptr;
  }
}

std::unique_ptr<T3DLUTWithStatistics> CompileDocumentMaskLut(TVantorelDocument& doc, int32_t size) {
  if (!doc.Preset || !doc.PresetCalculator) return nullptr;
  try {
    auto mask = std::make_unique<T3DLUTWithStatistics>();
    T3DLut result, source, work;
    std::array<T3DLut, 6> stages;
    if (!mask->SetSize(size) || !result.SetSize(size) || !source.SetSize(size) || !work.SetSize(size)) return nullptr;
    for (T3DLut& st : stages)
      if (!st.SetSize(size)) return nullptr;
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    TColorModelPreferences context = doc.ColorSpaceContext;
    TVantorelPresetCalculator::TStageLuts luts{&result, {}, &source, &work, mask.get()};
    for (size_t k = 0; k < stages.size(); ++k) luts.Steps[k] = &stages[k];
    doc.PresetCalculator->CalcLutTransform(luts, size, context, 0, nullptr);
    return mask;
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CompileLut");
    return nullptr;
  }
}
