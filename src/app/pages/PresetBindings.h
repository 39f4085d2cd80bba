#pragma once
// The binding of the whole preset to the page controls. Every page of the
// main window fills in its own part of TPresetControls with the controls it
// has made; a binding routine binds the controls that exist and skips a null
// pointer, so pages can come and go without the routines knowing. Binding
// takes the parameters' values silently: it neither recomputes nor records
// an undo step, and a control leaves its old parameter before it takes the
// new one, so no control keeps a freed parameter.

#include <array>

class TController;
class TQelRadioGroup;
class TDisplacementGridBox;
class TEnvelopeGraphBox;
class TVantorelPreset;
class TABGridAdjustments;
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

class TControllersArray;

struct TPresetControls {
  // Seven items, each with an inner on/off switch.
  TQelRadioGroup* PagesRadioGroup = nullptr;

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

void BindMaskControls(const TPresetControls& c, TMaskAdjustments* unit);
void BindExtLutControls(const TPresetControls& c, TExternalLUT* unit);
void BindMasterControls(const TPresetControls& c, TMasterAdjustments* unit);
void BindLogEncoderControls(const TPresetControls& c, TLogEncoderAdjustments* unit);
void BindLogDecoderControls(const TPresetControls& c, TLogDecoderAdjustments* unit);
void BindClippingControls(const TPresetControls& c, TClippingAdjustments* unit);
void BindFilmCurveControls(const TPresetControls& c, TFilmCurveAdjustments* unit);

// In this order: LOG decoder, clipping, LOG encoder, film curve, C/L grid.
void BindTransformAndCurvesControls(const TPresetControls& c, TVantorelPreset& preset);
// The page switches (items 4, 5, 6, 0, 1, 2, 3), then every unit and the
// preset-level selectors.
// Version-1 snapshots and preset files keep every value control's position
// by its controller number: each control bound to the preset gets its
// number and joins Array (a control already in an array stays there).
void RegisterPresetControls(const TPresetControls& c, TControllersArray& array);

void BindPresetControls(const TPresetControls& c, TVantorelPreset& preset);
