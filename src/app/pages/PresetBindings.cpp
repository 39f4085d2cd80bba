/*
 * Ties the controls the pages have made to the parameters of a preset, unit by unit, and gives
 * those controls the numbers by which stored presets know them. A unit routine takes a struct of
 * control pointers and one unit, and hands matching pairs to the small helpers at the top, which
 * skip a control that was never made. BindPresetControls runs the whole set in a fixed order. A
 * missing unit leaves its controls with their last binding, apart from the volume grid box, which
 * is let go. RegisterPresetControls looks at no preset, so its result depends on the controls
 * alone.
 */
#include "app/pages/PresetBindings.h"

#include <utility>

#include "controls/ColorWheelController.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/MultiRangeScrollBar.h"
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
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"

namespace {

// A value control takes the parameter's value without firing its own events.
void Bind(TController* control, TControlledParameter* parameter) {
  // A null control means its page has not been made, so the pair is skipped. The parameter is
  // handed on as it is, null included.
  if (control) control->ConnectToParameter(parameter, true);
}

// The null test is on the box alone: a null grid is passed on, and that is how BindVolumeControls
// makes its box let go of the lattice.
void BindGrid(TDisplacementGridBox* box, TControlledParameterGrid* grid) {
  if (box) box->ConnectGridParameter(grid);
}

// One box shows several curves, so the envelope index says which of them the parameter takes. A
// box with four curves needs four calls.
void BindCurve(TEnvelopeGraphBox* box, int32_t envelope, TControlledParameterCurve* curve) {
  if (box) box->LinkParameterCurve(envelope, curve);
}

// The switch sits inside the group's button, so it is looked up at each binding and not kept in
// the control structs. Either the group or the item's inner switch may be absent; both cases are
// skipped.
void BindItemSwitch(TQelRadioGroup* group, int32_t item, TControlledParameter* parameter) {
  if (!group) return;
  if (TGlyphSwitch* inner = group->GetSwitchControl(item)) inner->ConnectToParameter(parameter, true);
}

// A wheel is a controller too, as its place in the number table below shows, but its value is a
// parameter of its own kind and goes in through SetParameter.
void BindWheel(TColorWheelController* wheel, TControlledParameterColorWheel* parameter) {
  if (wheel) wheel->SetParameter(parameter);
}

}  // namespace

// The control names do not all follow the parameter names: the mode box stands for
// CameraCalibration and the clip mask switch for NegativeMasking. Go by the pairs here when you
// look for what a control edits.
void BindChannelMixerControls(const TPresetControls& c, TChannelMixerAdjustments* u) {
  if (!u) return;
  BindGrid(c.ChannelMixerDisplacementGridBox, u->ChannelMixerGrid);
  Bind(c.ChannelMixerLightenGlyphScrollBar, u->Lighten);
  Bind(c.ChannelMixerDarkenGlyphScrollBar, u->Darken);
  Bind(c.ChannelMixerGammaGlyphScrollBar, u->ChannelMixerGamma);
  Bind(c.ChannelMixerSaturationLimitGlyphScrollBar, u->SaturationLimit);
  Bind(c.ChannelMixerRedOffsetLabelBox, u->OffsetR);
  Bind(c.ChannelMixerGreenOffsetLabelBox, u->OffsetG);
  Bind(c.ChannelMixerBlueOffsetLabelBox, u->OffsetB);
  Bind(c.ChannelMixerAutoGammaGlyphSwitch, u->AutoGamma);
  Bind(c.ChannelMixerLumaModeComboBox, u->LumaMode);
  Bind(c.ChannelMixerModeComboBox, u->CameraCalibration);
  Bind(c.ChannelMixerClipProtectGlyphSwitch, u->ClipProtect);
  Bind(c.ChannelMixerClipMaskGlyphSwitch, u->NegativeMasking);
}

void BindVolumeControls(const TPresetControls& c, TVolumeAdjustments* u) {
  if (!u) {
    // The other volume controls keep their last binding; the grid box must
    // not keep editing a lattice that may be freed with its unit.
    BindGrid(c.VolumeDisplacementGridBox, nullptr);
    return;
  }
  BindGrid(c.VolumeDisplacementGridBox, u->VolumeGrid);
  Bind(c.VolumeLightenGlyphScrollBar, u->Lighten);
  Bind(c.VolumeDarkenGlyphScrollBar, u->Darken);
  Bind(c.VolumeGammaGlyphScrollBar, u->Gamma);
  Bind(c.VolumeChangeLimitGlyphScrollBar, u->Limit);
  Bind(c.VolumeLumaModeComboBox, u->LumaMode);
  Bind(c.VolumeModeComboBox, u->Mode);
}

// The two lattices are told apart only by the number of their box: box 1 edits the highlights, box
// 2 the shadows.
void BindABGridControls(const TTransformPageControls& c, TABGridAdjustments* u) {
  if (!u) return;
  BindGrid(c.DisplacementGridBox1, u->Highlights);
  BindGrid(c.DisplacementGridBox2, u->Shadows);
  Bind(c.TransformBrightnessKnob, u->Brightness);
  Bind(c.ShadowsHighlightsBalanceScrollBar, u->HSThreshold);
  Bind(c.AffectHighlightsCheckBox, u->AffectHighlights);
  Bind(c.AffectShadowsCheckBox, u->AffectShadows);
  Bind(c.DoubleCheckBox, u->Double);
  Bind(c.ABLumaModeComboBox, u->LumaMode);
}

void BindCLGridControls(const TPresetControls& c, TCLGridAdjustments* u) {
  if (!u) return;
  BindGrid(c.DisplacementGridBoxLA, u->AL);
  BindGrid(c.DisplacementGridBoxLB, u->BL);
  Bind(c.CLGridRotationGlyphScrollBar, u->GridRotation);
}

// Envelope number and selector item run in step: 0 luminance, 1 SatLuma, 2 LumaSat, 3 saturation.
// Item 2's switch thus enables the curve in envelope 2, and a change of order has to be made in
// both lists.
void BindSatLumCurvesControls(const TPresetControls& c, TModelCurvesAdjustments* u) {
  if (!u) return;
  BindCurve(c.CurvesSaturationLuminanceGraphBox, 0, u->Luminance);
  BindCurve(c.CurvesSaturationLuminanceGraphBox, 1, u->SatLuma);
  BindCurve(c.CurvesSaturationLuminanceGraphBox, 2, u->LumaSat);
  BindCurve(c.CurvesSaturationLuminanceGraphBox, 3, u->Saturation);
  BindItemSwitch(c.SatLumRadioGroup, 0, u->LuminanceCurveEnabled);
  BindItemSwitch(c.SatLumRadioGroup, 1, u->SatLumaCurveEnabled);
  BindItemSwitch(c.SatLumRadioGroup, 2, u->LumaSatCurveEnabled);
  BindItemSwitch(c.SatLumRadioGroup, 3, u->SaturationCurveEnabled);
}

// Four envelopes share two switches here: item 0 enables the master curve, item 1 the red, green
// and blue curves together.
void BindMRGBCurvesControls(const TRGBCurvesControls& c, TRGBCurvesAdjustments* u,
                            const std::function<void()>& recolour) {
  if (!u) return;
  BindCurve(c.CurvesMRGBGraphBox, 0, u->Master);
  BindCurve(c.CurvesMRGBGraphBox, 1, u->Red);
  BindCurve(c.CurvesMRGBGraphBox, 2, u->Green);
  BindCurve(c.CurvesMRGBGraphBox, 3, u->Blue);
  Bind(c.CurvesMasterModeGlyphSwitch, u->CurveMode);
  Bind(c.CurvesMasterBeforeAfterGlyphSwitch, u->MasterBefore);
  BindItemSwitch(c.CurvesMRGBRadioGroup, 0, u->MasterEnabled);
  BindItemSwitch(c.CurvesMRGBRadioGroup, 1, u->RGBEnabled);
  Bind(c.CurvesRGBDepthGlyphScrollBar, u->RGBDepth);
  Bind(c.RGBCurvesHueGlyphScrollBar, u->HueRotation);
  Bind(c.RGBCurvesGamutExtensionScrollBar, u->RGBGamutExtension);
  // The callback comes after the hue slider has taken HueRotation, because the line colours are
  // worked out from the slider's position; called earlier it would paint with the hue of the
  // preset before. An empty std::function throws when called, hence the test.
  if (recolour) recolour();
  BindWheel(c.ColorWheelOffset, u->Offset);
  BindWheel(c.ColorWheelGamma, u->Gamma);
  BindWheel(c.ColorWheelGain, u->Gain);
  if (c.RingsMultiRangeScrollBar) c.RingsMultiRangeScrollBar->SetParameter(u->Ranges);
}

// The three lattices RG, RB and GB each have their own box and their own enable switch, while
// depth and the proportional switch are shared.
void Bind2DCurvesControls(const TPresetControls& c, T2DCurvesAdjustments* u) {
  if (!u) return;
  Bind(c.Curves2DDepthScrollBar, u->Blend);
  Bind(c.Curves2DRGGlyphSwitch, u->RGEnabled);
  Bind(c.Curves2DRBGlyphSwitch, u->RBEnabled);
  Bind(c.Curves2DGBGlyphSwitch, u->GBEnabled);
  Bind(c.Curves2DProportionalGlyphSwitch, u->Proportional);
  BindGrid(c.CurvesRGDisplacementGridBox, u->RG);
  BindGrid(c.CurvesRBDisplacementGridBox, u->RB);
  BindGrid(c.CurvesGBDisplacementGridBox, u->GB);
  // Each box is set to its rotated display again at every binding, once the grids are in place.
  // Boxes that were not made are skipped.
  for (TDisplacementGridBox* box : {c.CurvesRGDisplacementGridBox, c.CurvesRBDisplacementGridBox,
                                    c.CurvesGBDisplacementGridBox})
    if (box) box->SetRotated(true);
}

// The knobs of the basic panel are spread over three units: this one, model saturation and RGB
// contrast. Any of them can be absent by itself, so each has its own routine and its own null
// test.
void BindBasicControls(const TTransformPageControls& c, TBasicAdjustments* u) {
  if (!u) return;
  Bind(c.TransformWhiteBalanceKnob, u->Temperature);
  Bind(c.TransformTintKnob, u->Tint);
  Bind(c.TransformExposureKnob, u->Exposure);
  Bind(c.BlacksGlyphScrollBar, u->Blacks);
  Bind(c.DynamicRangeScrollBar, u->DynamicRange);
}

void BindModelSaturationControls(const TTransformPageControls& c, TModelSaturationAdjustments* u) {
  if (!u) return;
  Bind(c.TransformSaturationKnob, u->Saturation);
}

void BindRGBContrastControls(const TTransformPageControls& c, TRGBContrastAdjustments* u) {
  if (!u) return;
  Bind(c.TransformContrastKnob, u->Contrast);
  Bind(c.TransformPivotKnob, u->Pivot);
}

void BindTransformAndCurvesControls(const TPresetControls& c, TVantorelPreset& p,
                                    const std::function<void()>& recolourRGBCurves) {
  BindBasicControls(c.Transform, p.Basic);
  BindModelSaturationControls(c.Transform, p.ModelSaturation);
  BindRGBContrastControls(c.Transform, p.RGBContrast);
  BindABGridControls(c.Transform, p.ABGrid);
  BindCLGridControls(c, p.CLGrid);
  BindSatLumCurvesControls(c, p.ModelCurves);
  BindMRGBCurvesControls(c.RGBCurves, p.RGBCurves, recolourRGBCurves);
  // These last two parameters belong to the preset itself and not to a unit, so they are bound
  // even when all the units above are missing.
  Bind(c.Transform.ColorModelComboBox, p.WorkingColorModel);
  Bind(c.Transform.TransformHueTwistKnob, p.HueTwist);
}

// Null pointers may stand in the table, since the loop passes over them. The routine can therefore
// run again after more pages have been made, and only the newcomers join.
void RegisterPresetControls(const TPresetControls& c, TControllersArray& array) {
  const TTransformPageControls& t = c.Transform;
  const TRGBCurvesControls& r = c.RGBCurves;
  // Numbers below 200 are the ones older preset files use; the others are
  // ours, four apart so that no control's slots run into the next one.
  const std::pair<TController*, int32_t> numbered[] = {
      {t.AffectShadowsCheckBox, 7},
      {t.AffectHighlightsCheckBox, 8},
      {t.DoubleCheckBox, 9},
      {c.Curves2DProportionalGlyphSwitch, 17},
      {c.VolumeLightenGlyphScrollBar, 18},
      {c.VolumeDarkenGlyphScrollBar, 19},
      {r.CurvesRGBDepthGlyphScrollBar, 29},
      {c.Curves2DDepthScrollBar, 30},
      {t.ABLumaModeComboBox, 33},
      {r.CurvesMasterModeGlyphSwitch, 39},
      {r.CurvesMasterBeforeAfterGlyphSwitch, 43},
      {r.RGBCurvesHueGlyphScrollBar, 59},
      {r.RGBCurvesGamutExtensionScrollBar, 90},
      {r.ColorWheelOffset, 92},
      {r.ColorWheelGamma, 95},
      {r.ColorWheelGain, 98},
      {r.RingsMultiRangeScrollBar, 101},
      {c.ChannelMixerLightenGlyphScrollBar, 200},
      {c.ChannelMixerDarkenGlyphScrollBar, 204},
      {c.ChannelMixerGammaGlyphScrollBar, 208},
      {c.ChannelMixerSaturationLimitGlyphScrollBar, 212},
      {c.ChannelMixerRedOffsetLabelBox, 216},
      {c.ChannelMixerGreenOffsetLabelBox, 220},
      {c.ChannelMixerBlueOffsetLabelBox, 224},
      {c.ChannelMixerAutoGammaGlyphSwitch, 228},
      {c.ChannelMixerLumaModeComboBox, 232},
      {c.ChannelMixerModeComboBox, 236},
      {c.ChannelMixerClipProtectGlyphSwitch, 240},
      {c.ChannelMixerClipMaskGlyphSwitch, 244},
      {c.VolumeGammaGlyphScrollBar, 248},
      {c.VolumeChangeLimitGlyphScrollBar, 252},
      {c.VolumeLumaModeComboBox, 256},
      {c.VolumeModeComboBox, 260},
      {t.TransformBrightnessKnob, 264},
      {t.ShadowsHighlightsBalanceScrollBar, 268},
      {c.CLGridRotationGlyphScrollBar, 272},
      {c.Curves2DRGGlyphSwitch, 276},
      {c.Curves2DRBGlyphSwitch, 280},
      {c.Curves2DGBGlyphSwitch, 284},
      {t.TransformWhiteBalanceKnob, 328},
      {t.TransformTintKnob, 332},
      {t.TransformExposureKnob, 336},
      {t.BlacksGlyphScrollBar, 340},
      {t.DynamicRangeScrollBar, 344},
      {t.TransformSaturationKnob, 356},
      {t.TransformContrastKnob, 360},
      {t.TransformPivotKnob, 364},
      {t.ColorModelComboBox, 376},
      {t.TransformHueTwistKnob, 380},
  };
  for (const auto& [control, number] : numbered) {
    // A control that already belongs to an array stays there and keeps its number, whichever array
    // that is.
    if (!control || control->ControllersArray) continue;
    // Zero means not numbered yet. A page may number its control when it makes it, as the RGB
    // curves page does with 39 for the mode selector, and that number stands. It is settled before
    // the control joins the array.
    if (control->ControllerNumber == 0) control->SetControllerNumber(number);
    control->SetControllersArray(&array);
  }
}

// The callback travels down to BindMRGBCurvesControls alone, so for a preset without the RGB
// curves unit it is not called at all.
void BindPresetControls(const TPresetControls& c, TVantorelPreset& p,
                        const std::function<void()>& recolourRGBCurves) {
  BindChannelMixerControls(c, p.ChannelMixer);
  BindVolumeControls(c, p.Volume);
  BindTransformAndCurvesControls(c, p, recolourRGBCurves);
  Bind2DCurvesControls(c, p.Curves2D);
}
