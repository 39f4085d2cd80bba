#pragma once
// The stage LUTs the editors read and the stand-alone LUT of the current
// preset: which unit the shown editor edits, the calculator's stage its
// distributions map the image through, and a LUT compiled at any size
// beside the calculator (its cached stages stay as they are). Reaches the
// document only.

#include <cstdint>
#include <memory>

#include "pipeline/VantorelPresetCalculator.h"

class T3DLut;
class T3DLUTWithStatistics;
class TLUTProcessingUnit;
class TVantorelDocument;

class TEffectStages {
public:
  explicit TEffectStages(TVantorelDocument& doc) : Doc(doc) {}

  // The editor page shown; the page part sets it. GetCurrentEffect and
  // GetEffectStageLut go by it outside the block-diagram mode.
  enum TEditorPage { epOther, epChannelMixer, epVolume, epABGrid, epCLGrid, epCurves, epCurves2D, epTools };
  TEditorPage ActiveEditorPage = epABGrid;

  // Output through the given LUTs with the document's settings and the
  // current preset (GUI thread; CompileLut and the colour match dialog).
  void CalcLutTransform(const TVantorelPresetCalculator::TStageLuts& luts, int32_t size);
  void UpdateMaskKeyLut(T3DLut& lut);
  // A new LUT of the current preset at Size levels (MaskOnly: the mask
  // stage alone) carrying the preset's snapshot; nullptr when the size
  // cannot be made.
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size, bool withExtLutSettings, bool maskOnly);
  TLUTProcessingUnit* GetCurrentEffect() const;
  // Nullptr effect: the current one.
  const T3DLut* GetEffectStageLut(const TLUTProcessingUnit* effect) const;

private:
  TVantorelDocument& Doc;
};
