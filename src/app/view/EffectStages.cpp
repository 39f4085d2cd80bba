/*
 * Works out, for the editor in front, which processing unit it edits and which LUT its
 * distribution maps the image through. The unit comes from the preset's chain when its Mode is 2,
 * otherwise from the shown page. The LUT comes from the document in the block-diagram mode,
 * otherwise from one of the calculator's stage LUTs. Both methods only read shared state and may
 * answer null, so a caller has to check.
 */
#include "app/view/EffectStages.h"

#include <array>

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
  // K counts from 1: 1 gives StepLuts[0] and 6 gives StepLuts[5]. Anything else, or no calculator
  // yet, gives null instead of an index outside the array.
  if (!calc || k < 1 || k > 6) return nullptr;
  return &calc->StepLuts[static_cast<size_t>(k - 1)];
}

}  // namespace

// ---- the editors' view of the stages ----

TLUTProcessingUnit* TEffectStages::GetCurrentEffect() const {
  if (!Doc.Preset) return nullptr;
  // In this mode the chain decides and ActiveEditorPage isn't looked at.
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
    // The 2D curves page ends here too, so outside Mode 2 its stage is found only when the caller
    // passes the unit itself.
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
  // The page gives a default that stands when the unit matches none below. With the A/B page shown
  // and RGBCurves passed in, the default of stage 2 is replaced by stage 4.
  const T3DLut* lut = ActiveEditorPage == epABGrid   ? Stage(calc, 2)
                      : ActiveEditorPage == epCLGrid ? Stage(calc, 3)
                                                     : nullptr;
  // The null test matters: without it, a null effect would match a unit the preset doesn't have.
  const auto is = [&](const TLUTProcessingUnit* unit) { return unit != nullptr && effect == unit; };
  if (is(Doc.Preset->ABGrid)) lut = Stage(calc, 2);
  if (is(Doc.Preset->ModelCurves)) lut = Stage(calc, 4);
  if (is(Doc.Preset->RGBCurves)) lut = Stage(calc, 4);
  if (is(Doc.Preset->ChannelMixer)) lut = Stage(calc, 2);
  if (is(Doc.Preset->Curves2D)) lut = Stage(calc, 5);
  if (is(Doc.Preset->Mask)) return Stage(calc, 1);
  return lut;
}
