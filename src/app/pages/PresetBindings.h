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
class TModelCurvesAdjustments;
class TRGBCurvesAdjustments;
class T2DCurvesAdjustments;
class TMaskAdjustments;
class TExternalLUT;
class TMasterAdjustments;
class TBasicAdjustments;
class TLogEncoderAdjustments;
class TLogDecoderAdjustments;
class TModelSaturationAdjustments;
class TRGBContrastAdjustments;
class TClippingAdjustments;
class TFilmCurveAdjustments;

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
  // Seven items, each with an inner on/off switch.
  TQelRadioGroup* PagesRadioGroup = nullptr;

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

  // Mask.
  std::array<TEnvelopeGraphBox*, 3> MaskCurveEnvelopeGraphBoxes{};
  std::array<TController*, 3> MaskEnableCurveGlyphSwitches{};
  TController* Mask1ChannelComboBoxController = nullptr;
  TController* MaskPreviewGlyphSwitch = nullptr;
  TController* MaskInvertGlyphSwitch = nullptr;
  TController* ToolsMask1ColorShape = nullptr;
  TController* MaskMethodComboBox = nullptr;

  // External LUT.
  TController* ExternalLUTGlyphSwitch = nullptr;
  TController* ExtLutBlendScrollBar = nullptr;

  // Grand master.
  TController* MasterGlyphSwitch = nullptr;
  TController* LutModeComboBox = nullptr;
  TController* MasterColorModelComboBox = nullptr;
  TController* GrandMasterOpacityScrollBar = nullptr;
  TController* MasterLuminanceScrollBar = nullptr;
  TController* MasterHueScrollBar = nullptr;
  TController* MasterSaturationScrollBar = nullptr;
  TController* MasterSmoothGlyphSwitch = nullptr;

  // LOG, clipping and film curve.
  TController* InputLogComboBox = nullptr;
  TController* LogMaximumColorShape = nullptr;
  TController* OutputLogComboBox = nullptr;
  TController* LogRecoveryGlyphScrollBar = nullptr;
  TController* ColorRecoveryGlyphScrollBar = nullptr;
  TController* FilmCurveComboBoxController = nullptr;

  // Preset level.
  TController* UtilityLUTModeComboBox = nullptr;
  TController* MaskDestinationComboBox = nullptr;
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
void BindSatLumCurvesControls(const TPresetControls& c, TModelCurvesAdjustments* unit);
// Recolour (the hue slider's change without recomputation) runs once after
// the sliders are bound, when given.
void BindMRGBCurvesControls(const TRGBCurvesControls& c, TRGBCurvesAdjustments* unit,
                            const std::function<void()>& recolour = {});
void Bind2DCurvesControls(const TPresetControls& c, T2DCurvesAdjustments* unit);
void BindMaskControls(const TPresetControls& c, TMaskAdjustments* unit);
void BindExtLutControls(const TPresetControls& c, TExternalLUT* unit);
void BindMasterControls(const TPresetControls& c, TMasterAdjustments* unit);
void BindBasicControls(const TTransformPageControls& c, TBasicAdjustments* unit);
void BindLogEncoderControls(const TPresetControls& c, TLogEncoderAdjustments* unit);
void BindLogDecoderControls(const TPresetControls& c, TLogDecoderAdjustments* unit);
void BindModelSaturationControls(const TTransformPageControls& c, TModelSaturationAdjustments* unit);
void BindRGBContrastControls(const TTransformPageControls& c, TRGBContrastAdjustments* unit);
void BindClippingControls(const TPresetControls& c, TClippingAdjustments* unit);
void BindFilmCurveControls(const TPresetControls& c, TFilmCurveAdjustments* unit);

// In this order: LOG decoder, clipping, LOG encoder, film curve, basic,
// model saturation, RGB contrast, A/B grid, C/L grid, model curves, RGB
// curves, then the colour model selector and the hue twist knob.
void BindTransformAndCurvesControls(const TPresetControls& c, TVantorelPreset& preset,
                                    const std::function<void()>& recolourRGBCurves = {});
// The page switches (items 4, 5, 6, 0, 1, 2, 3), then every unit and the
// preset-level selectors.
// Version-1 snapshots and preset files keep every value control's position
// by its controller number: each control bound to the preset gets its
// number and joins Array (a control already in an array stays there).
void RegisterPresetControls(const TPresetControls& c, TControllersArray& array);

void BindPresetControls(const TPresetControls& c, TVantorelPreset& preset,
                        const std::function<void()>& recolourRGBCurves = {});
