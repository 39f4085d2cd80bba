#pragma once
// The binding of the whole preset to the page controls. Every page of the
// main window fills in its own part of TPresetControls with the controls it
// has made; a binding routine binds the controls that exist and skips a null
// pointer, so pages can come and go without the routines knowing. Binding
// takes the parameters' values silently: it neither recomputes nor records
// an undo step, and a control leaves its old parameter before it takes the
// new one, so no control keeps a freed parameter.

#include <array>
#include <functional>

class TController;
class TQelRadioGroup;
class TDisplacementGridBox;
class TEnvelopeGraphBox;
class TColorWheelController;
class TMultiRangeScrollBar;
class TVantorelPreset;
class TChannelMixerAdjustments;
class TVolumeAdjustments;
class TABGridAdjustments;
class TCLGridAdjustments;
class TModelCurvesAdjustments;
class TRGBCurvesAdjustments;
class T2DCurvesAdjustments;
class TBasicAdjustments;
class TModelSaturationAdjustments;
class TRGBContrastAdjustments;

// The controls of the Transform (A/B grid) page and its basic panel, filled
// in by that page when it is made.
class TControllersArray;

struct TTransformPageControls {
  TDisplacementGridBox* DisplacementGridBox1 = nullptr;  // highlights
  TDisplacementGridBox* DisplacementGridBox2 = nullptr;  // shadows
  TController* TransformBrightnessKnob = nullptr;
  TController* ShadowsHighlightsBalanceScrollBar = nullptr;
  TController* AffectHighlightsCheckBox = nullptr;
  TController* AffectShadowsCheckBox = nullptr;
  TController* DoubleCheckBox = nullptr;
  TController* ABLumaModeComboBox = nullptr;
  // The basic panel.
  TController* TransformWhiteBalanceKnob = nullptr;
  TController* TransformTintKnob = nullptr;
  TController* TransformExposureKnob = nullptr;
  TController* BlacksGlyphScrollBar = nullptr;
  TController* DynamicRangeScrollBar = nullptr;
  TController* TransformSaturationKnob = nullptr;
  TController* TransformContrastKnob = nullptr;
  TController* TransformPivotKnob = nullptr;
  TController* TransformHueTwistKnob = nullptr;
  TController* ColorModelComboBox = nullptr;
};

// The controls of the Curves page's master/RGB half (RGBCurvesPage fills
// them in).
struct TRGBCurvesControls {
  TEnvelopeGraphBox* CurvesMRGBGraphBox = nullptr;
  TQelRadioGroup* CurvesMRGBRadioGroup = nullptr;
  TController* CurvesMasterModeGlyphSwitch = nullptr;
  TController* CurvesMasterBeforeAfterGlyphSwitch = nullptr;
  TController* CurvesRGBDepthGlyphScrollBar = nullptr;
  TController* RGBCurvesHueGlyphScrollBar = nullptr;
  TController* RGBCurvesGamutExtensionScrollBar = nullptr;
  TColorWheelController* ColorWheelOffset = nullptr;
  TColorWheelController* ColorWheelGamma = nullptr;
  TColorWheelController* ColorWheelGain = nullptr;
  TMultiRangeScrollBar* RingsMultiRangeScrollBar = nullptr;
};

struct TPresetControls {
  // Channel mixer.
  TDisplacementGridBox* ChannelMixerDisplacementGridBox = nullptr;
  TController* ChannelMixerLightenGlyphScrollBar = nullptr;
  TController* ChannelMixerDarkenGlyphScrollBar = nullptr;
  TController* ChannelMixerGammaGlyphScrollBar = nullptr;
  TController* ChannelMixerSaturationLimitGlyphScrollBar = nullptr;
  TController* ChannelMixerRedOffsetLabelBox = nullptr;
  TController* ChannelMixerGreenOffsetLabelBox = nullptr;
  TController* ChannelMixerBlueOffsetLabelBox = nullptr;
  TController* ChannelMixerAutoGammaGlyphSwitch = nullptr;
  TController* ChannelMixerLumaModeComboBox = nullptr;
  TController* ChannelMixerModeComboBox = nullptr;
  TController* ChannelMixerClipProtectGlyphSwitch = nullptr;
  TController* ChannelMixerClipMaskGlyphSwitch = nullptr;

  // Volume.
  TDisplacementGridBox* VolumeDisplacementGridBox = nullptr;
  TController* VolumeLightenGlyphScrollBar = nullptr;
  TController* VolumeDarkenGlyphScrollBar = nullptr;
  TController* VolumeGammaGlyphScrollBar = nullptr;
  TController* VolumeChangeLimitGlyphScrollBar = nullptr;
  TController* VolumeLumaModeComboBox = nullptr;
  TController* VolumeModeComboBox = nullptr;

  // A/B grid and the basic panel.
  TTransformPageControls Transform;

  // C/L grid.
  TDisplacementGridBox* DisplacementGridBoxLA = nullptr;
  TDisplacementGridBox* DisplacementGridBoxLB = nullptr;
  TController* CLGridRotationGlyphScrollBar = nullptr;

  // Model curves (the Curves page's upper half).
  TEnvelopeGraphBox* CurvesSaturationLuminanceGraphBox = nullptr;
  TQelRadioGroup* SatLumRadioGroup = nullptr;

  // Master and RGB curves.
  TRGBCurvesControls RGBCurves;

  // 2D curves.
  TController* Curves2DDepthScrollBar = nullptr;
  TController* Curves2DRGGlyphSwitch = nullptr;
  TController* Curves2DRBGlyphSwitch = nullptr;
  TController* Curves2DGBGlyphSwitch = nullptr;
  TController* Curves2DProportionalGlyphSwitch = nullptr;
  TDisplacementGridBox* CurvesRGDisplacementGridBox = nullptr;
  TDisplacementGridBox* CurvesRBDisplacementGridBox = nullptr;
  TDisplacementGridBox* CurvesGBDisplacementGridBox = nullptr;
};

// Page items of PagesRadioGroup.
enum TPageItem : int {
  piChannels = 0,
  piVolume = 1,
  piTransform = 2,
  piCLGrid = 3,
  piCurves = 4,
  piCurves2D = 5,
  piMask = 6,
  PageItemCount = 7
};

// The per-unit routines; each does nothing for a missing unit, except that
// BindVolumeControls then unbinds the volume grid box.
void BindChannelMixerControls(const TPresetControls& c, TChannelMixerAdjustments* unit);
void BindVolumeControls(const TPresetControls& c, TVolumeAdjustments* unit);
void BindABGridControls(const TTransformPageControls& c, TABGridAdjustments* unit);
void BindCLGridControls(const TPresetControls& c, TCLGridAdjustments* unit);
void BindSatLumCurvesControls(const TPresetControls& c, TModelCurvesAdjustments* unit);
// Recolour (the hue slider's change without recomputation) runs once after
// the sliders are bound, when given.
void BindMRGBCurvesControls(const TRGBCurvesControls& c, TRGBCurvesAdjustments* unit,
                            const std::function<void()>& recolour = {});
void Bind2DCurvesControls(const TPresetControls& c, T2DCurvesAdjustments* unit);
void BindBasicControls(const TTransformPageControls& c, TBasicAdjustments* unit);
void BindModelSaturationControls(const TTransformPageControls& c, TModelSaturationAdjustments* unit);
void BindRGBContrastControls(const TTransformPageControls& c, TRGBContrastAdjustments* unit);

// In this order: basic, model saturation, RGB contrast, A/B grid, C/L grid, model curves, RGB
// curves, then the colour model selector and the hue twist knob.
void BindTransformAndCurvesControls(const TPresetControls& c, TVantorelPreset& preset,
                                    const std::function<void()>& recolourRGBCurves = {});
// Every unit the pages without a table of their own show.
// Version-1 snapshots and preset files keep every value control's position
// by its controller number: each control bound to the preset gets its
// number and joins Array (a control already in an array stays there).
void RegisterPresetControls(const TPresetControls& c, TControllersArray& array);

void BindPresetControls(const TPresetControls& c, TVantorelPreset& preset,
                        const std::function<void()>& recolourRGBCurves = {});
