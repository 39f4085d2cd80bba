#include "app/pages/PresetBindings.h"

#include <utility>

#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/Controllers.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Clipping.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_LogEncoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/LUTProcessing_Volume.h"

namespace {

// A value control takes the parameter's value without firing its own events.
void Bind(TController* control, TControlledParameter* parameter) {
  if (control) control->ConnectToParameter(parameter, true);
}

void BindCurve(TEnvelopeGraphBox* box, int32_t envelope, TControlledParameterCurve* curve) {
  if (box) box->LinkParameterCurve(envelope, curve);
}

void BindItemSwitch(TQelRadioGroup* group, int32_t item, TControlledParameter* parameter) {
  if (!group) return;
  if (TGlyphSwitch* inner = group->GetSwitchControl(item)) inner->ConnectToParameter(parameter, true);
}

}  // namespace

void BindMaskControls(const TPresetControls& c, TMaskAdjustments* u) {
  if (!u) return;
  const std::array<TControlledParameterCurve*, 3> curves{u->Curve1, u->Curve2, u->Curve3};
  const std::array<TControlledParameter*, 3> enables{u->Curve1Enable, u->Curve2Enable, u->Curve3Enable};
  for (size_t i = 0; i < 3; ++i) {
    BindCurve(c.MaskCurveEnvelopeGraphBoxes[i], 0, curves[i]);
    Bind(c.MaskEnableCurveGlyphSwitches[i], enables[i]);
  }
  Bind(c.Mask1ChannelComboBoxController, u->MaskType);
  Bind(c.MaskPreviewGlyphSwitch, u->Preview);
  Bind(c.MaskInvertGlyphSwitch, u->Invert);
  Bind(c.ToolsMask1ColorShape, u->ReferenceColor);
  Bind(c.MaskMethodComboBox, u->MaskMethod);
}

void BindExtLutControls(const TPresetControls& c, TExternalLUT* u) {
  if (!u) return;
  Bind(c.ExternalLUTGlyphSwitch, u->ExtLUTSwitch);
  Bind(c.ExtLutBlendScrollBar, u->Blend);
}

void BindMasterControls(const TPresetControls& c, TMasterAdjustments* u) {
  if (!u) return;
  Bind(c.MasterGlyphSwitch, u->MasterSwitch);
  Bind(c.LutModeComboBox, u->BlendingMode);
  Bind(c.MasterColorModelComboBox, u->MixModel);
  Bind(c.GrandMasterOpacityScrollBar, u->Blend);
  Bind(c.MasterLuminanceScrollBar, u->Luminance);
  Bind(c.MasterHueScrollBar, u->Hue);
  Bind(c.MasterSaturationScrollBar, u->Saturation);
  Bind(c.MasterSmoothGlyphSwitch, u->Smooth);
}

void BindLogEncoderControls(const TPresetControls& c, TLogEncoderAdjustments* u) {
  if (!u) return;
  Bind(c.OutputLogComboBox, u->OutputLog);
}

void BindLogDecoderControls(const TPresetControls& c, TLogDecoderAdjustments* u) {
  if (!u) return;
  Bind(c.InputLogComboBox, u->InputLog);
  Bind(c.LogMaximumColorShape, u->MaxColor);
}

void BindClippingControls(const TPresetControls& c, TClippingAdjustments* u) {
  if (!u) return;
  Bind(c.LogRecoveryGlyphScrollBar, u->HighlightRecovery);
  Bind(c.ColorRecoveryGlyphScrollBar, u->ColorRecovery);
}

void BindFilmCurveControls(const TPresetControls& c, TFilmCurveAdjustments* u) {
  if (!u) return;
  Bind(c.FilmCurveComboBoxController, u->FilmCurve);
}

void BindTransformAndCurvesControls(const TPresetControls& c, TVantorelPreset& p) {
  BindLogDecoderControls(c, p.LogDecoder);
  BindClippingControls(c, p.Clipping);
  BindLogEncoderControls(c, p.LogEncoder);
  BindFilmCurveControls(c, p.FilmCurve);
}

void RegisterPresetControls(const TPresetControls& c, TControllersArray& array) {
  // Numbers below 200 are the ones older preset files use; the others are
  // ours, four apart so that no control's slots run into the next one.
  const std::pair<TController*, int32_t> numbered[] = {
      {c.InputLogComboBox, 25},
      {c.Mask1ChannelComboBoxController, 36},
      {c.UtilityLUTModeComboBox, 41},
      {c.MaskMethodComboBox, 42},
      {c.GrandMasterOpacityScrollBar, 46},
      {c.MasterGlyphSwitch, 47},
      {c.MaskPreviewGlyphSwitch, 48},
      {c.MasterLuminanceScrollBar, 49},
      {c.MasterHueScrollBar, 50},
      {c.MasterSaturationScrollBar, 51},
      {c.FilmCurveComboBoxController, 105},
      {c.MaskEnableCurveGlyphSwitches[0], 288},
      {c.MaskEnableCurveGlyphSwitches[1], 292},
      {c.MaskEnableCurveGlyphSwitches[2], 296},
      {c.MaskInvertGlyphSwitch, 300},
      {c.ToolsMask1ColorShape, 304},
      {c.ExternalLUTGlyphSwitch, 308},
      {c.ExtLutBlendScrollBar, 312},
      {c.LutModeComboBox, 316},
      {c.MasterColorModelComboBox, 320},
      {c.MasterSmoothGlyphSwitch, 324},
      {c.OutputLogComboBox, 348},
      {c.LogMaximumColorShape, 352},
      {c.LogRecoveryGlyphScrollBar, 368},
      {c.ColorRecoveryGlyphScrollBar, 372},
      {c.MaskDestinationComboBox, 384},
  };
  for (const auto& [control, number] : numbered) {
    if (!control || control->ControllersArray) continue;
    if (control->ControllerNumber == 0) control->SetControllerNumber(number);
    control->SetControllersArray(&array);
  }
}

void BindPresetControls(const TPresetControls& c, TVantorelPreset& p) {
  // A switch whose unit is missing stays as it was.
  if (p.CurvesEnabled) BindItemSwitch(c.PagesRadioGroup, piCurves, p.CurvesEnabled);
  if (p.Curves2D) BindItemSwitch(c.PagesRadioGroup, piCurves2D, p.Curves2D->Enabled);
  if (p.Mask) BindItemSwitch(c.PagesRadioGroup, piMask, p.Mask->Enabled);
  if (p.ChannelMixer) BindItemSwitch(c.PagesRadioGroup, piChannels, p.ChannelMixer->Enabled);
  if (p.Volume) BindItemSwitch(c.PagesRadioGroup, piVolume, p.Volume->Enabled);
  if (p.ABGrid) BindItemSwitch(c.PagesRadioGroup, piTransform, p.ABGrid->Enabled);
  if (p.CLGrid) BindItemSwitch(c.PagesRadioGroup, piCLGrid, p.CLGrid->Enabled);

  BindTransformAndCurvesControls(c, p);
  BindMaskControls(c, p.Mask);
  BindExtLutControls(c, p.ExternalLUT);
  Bind(c.UtilityLUTModeComboBox, p.ExternalLUTPosition);
  BindMasterControls(c, p.Master);
  Bind(c.MaskDestinationComboBox, p.MaskDestination);
}
