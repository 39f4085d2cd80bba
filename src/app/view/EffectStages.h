#pragma once
// The stage LUTs the editors read: which unit the shown editor edits and
// the calculator's stage its distributions map the image through. Reaches
// the document only.

#include <cstdint>

class T3DLut;
class TLUTProcessingUnit;
class TVantorelDocument;

class TEffectStages {
public:
  explicit TEffectStages(TVantorelDocument& doc) : Doc(doc) {}

  // The editor page shown; the page part sets it. GetCurrentEffect and
  // GetEffectStageLut go by it outside the block-diagram mode.
  enum TEditorPage { epOther, epChannelMixer, epVolume, epABGrid, epCLGrid, epCurves, epCurves2D, epTools };
  TEditorPage ActiveEditorPage = epABGrid;

  TLUTProcessingUnit* GetCurrentEffect() const;
  // Nullptr effect: the current one.
  const T3DLut* GetEffectStageLut(const TLUTProcessingUnit* effect) const;

private:
  TVantorelDocument& Doc;
};
