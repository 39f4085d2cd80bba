#pragma once
// What every adjustment page shares: the stage codes its handlers pass to
// InvalidateLutStages, the preview steps of an Alt-press, the on-image tool
// codes and the parking of tool selectors, the cursor table, and the marquee
// on the image view (grid-dot selection, zoom window, alpha marquee). The
// rules that need no widget are plain functions here; the window's handlers
// (EditorPattern.cpp) apply them to the controls.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/Images64.h"
#include "base/ImagesVariableBits.h"

class QWidget;
class TGlyphSwitch;
class TQelRadioGroup;
class TImageWithZoom;
class TDisplacementGridBox;
class TController;
class T2DEnvelopeDots;
class T3DLut;
class TLogDecoderAdjustments;
class TBasicAdjustments;
struct TColorModelPreferences;

// ---- stage codes ----
// The first stage a handler marks stale: 0 everything from the mask key on,
// 1..6 the stage LUTs from that one on, 999 none (the control's own parameter
// notification reaches the effect chain).
inline constexpr int32_t StageMaskKey = 0;
inline constexpr int32_t StageInput = 1;
inline constexpr int32_t StageVolume = 2;
inline constexpr int32_t StageTransform = 3;
inline constexpr int32_t StageNone = 999;

// ---- preview steps: the stage shown alone while an Alt-press holds ----
enum : uint8_t {
  psNone = 0,
  psVolumeGrid = 1,
  psABGrid = 2,
  psCLGridLA = 3,
  psCLGridLB = 4,
  psTransformImage = 5,
  psCLImageLA = 6,
  psCLImageLB = 7,
  psCurvesRBGrid = 8,
  psCurves2DImage = 9,
  psCurvesRGGrid = 10,
  psCurvesGBGrid = 12,
  psThresholdSlider = 14,
  psModelCurves = 15
};

// ---- on-image tools: item index + 32 x sub-tool index ----
enum : int32_t {
  toolMoveOne = 0,
  toolMoveFour = 1,
  toolPullIn = 2,
  toolPushOut = 34,
  toolMarquee = 3,
  toolAddSwatch = 4,
  toolZoomIn = 5,
  toolZoomOut = 37,
  toolZoomWindow = 69,
  toolAlphaMarquee = 6
};

// The mask channel position of "3D HSL" and of the channels whose drag
// widens the mask.
inline constexpr int32_t MaskChannel3DHSL = 22;
inline constexpr int32_t MaskChannelHSP = 20;
inline constexpr int32_t MaskChannelLCH = 21;
// Mask types whose edits keep the second mask LUT.
inline constexpr int32_t MaskTypeDifference = 18;
inline constexpr int32_t MaskTypeColorDifference = 19;

// A parked selector holds the complement of its last item (no item selected).
constexpr int32_t ParkedItem(int32_t index) { return index >= 0 ? ~index : index; }
// The parked item back (-1, nothing remembered, gives the first item).
constexpr int32_t RestoredItem(int32_t index) { return index >= 0 ? index : ~index; }

// ---- cursors ----
// Program cursor numbers (1..29) and the two standard ones.
inline constexpr int32_t CursorDefault = 0;
inline constexpr int32_t CursorArrow = -2;

struct TCursorInputs {
  int32_t Tool = toolMoveOne;
  int32_t Page = 2;  // PagesRadioGroup item
  bool Alt = false;
  bool Shift = false;
  bool SpaceHeld = false;
  // The Transform page's replace tool (0 Exact, 1 Color, 2 Hue, 3 Luminance), -1 none.
  int32_t ReplaceTool = -1;
  // The Curves page's target tool (0..5), -1 none, and whether its drag runs.
  int32_t CurveTargetTool = -1;
  bool CurveToolDrag = false;
  bool CurvesColorPickerOn = false;
  bool WhiteBalancePickerOn = false;
  bool CLAxisPickerOn = false;
  int32_t MaskChannel = MaskChannel3DHSL;
  bool ShowReference = false;
};

struct TToolCursors {
  int32_t Base = CursorArrow;   // c
  int32_t Tool = CursorArrow;   // v
  int32_t Image = CursorArrow;  // w
  int32_t ImageWithZoom1 = CursorArrow;
  int32_t BeforeImage = CursorDefault;
  int32_t SwatchPlates = CursorArrow;
  int32_t CheckerPlate1 = 5;
  int32_t CheckerPlate2 = CursorArrow;
  int32_t GridBoxes = CursorDefault;
  bool GridDotsDraggable = true;
};

TToolCursors ChooseToolCursors(const TCursorInputs& in);

// Whether the seven grid boxes let the mouse drag their dots under Tool.
constexpr bool GridDotsDraggable(int32_t tool) { return tool != toolPullIn && tool != toolPushOut; }
// Whether the image view draws a marquee under Tool on Page.
bool ImageMarqueeMode(int32_t tool, int32_t page);
// The preview step of a press on the image view (0 when the press shows no
// stage alone). ActiveIsLB: the C/L page's active grid box is LB.
uint8_t ImagePressPreviewStep(int32_t page, int32_t tool, bool alt, bool shift, bool activeIsLB);

// ---- marquee ----
// A zoom-window marquee this small resets the zoom instead.
constexpr bool ZoomMarqueeResets(int32_t width, int32_t height) { return width + height <= 14; }

// An inclusive pixel rectangle.
struct TPixelRect {
  int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;
  bool Empty() const { return Right < Left || Bottom < Top; }
};
// Rect put in order and clamped to 0..width-1, 0..height-1.
TPixelRect ClampMarquee(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height);

// The alpha marquee on a 16-bit image: a marquee of at most 4 pixels (width
// plus height) takes the whole image; without Shift or Alt the whole alpha
// is cleared first; inside, alpha 0 with Alt, else 65535.
void ApplyAlphaMarquee(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool shift, bool alt);

// The distinct colours 0x00RRGGBB of the rectangle's pixels, each averaged
// over Radius as TImageVBPP::GetPixel32 reads them, in ascending order.
// Rows go to Threads workers (0: the hardware's count).
std::vector<uint32_t> CollectMarqueeColors(const TImageVBPP& image, const TPixelRect& rect, int32_t radius,
                                           int32_t threads = 0);

// Which A/B lattice a lightness (0..100) belongs to: with Double on, the
// shadows lattice up to (threshold + 100) div 2, threshold as shown (-100..100).
bool ColorInShadowsGrid(bool doubleOn, int32_t threshold, double lightness);

// The grid side of the marquee selection, without widgets.
struct TMarqueeSelection {
  bool ToolsPage = false;  // mark the 3D HSL mask instead of dots
  bool TransformPage = false;
  bool Remove = false;  // Tools page: take the colours out of the mask
  // Transform page.
  T2DEnvelopeDots* Highlights = nullptr;
  T2DEnvelopeDots* Shadows = nullptr;
  bool DoubleOn = false;
  int32_t Threshold = 0;
  // C/L page: the axis angle t and the chroma scale s.
  T2DEnvelopeDots* LA = nullptr;
  T2DEnvelopeDots* LB = nullptr;
  double AxisAngle = 0;
  double ChromaScale = 1;
  // The "Channel Mixer" stage LUT the colours go through; none: unmapped.
  const T3DLut* StageLut = nullptr;
  // The mask LUT of the Tools page.
  T3DLut* MaskLut = nullptr;
  // Out (Transform page): the lightness of the last pixel scanned, which
  // picks the A/B box that becomes active.
  double LastLightness = 0;
};
// Selects (adds to the selection) the dots the rectangle's colours land on,
// or marks their mask region. Colours are converted with the selected
// colour model. Returns the number of distinct colours.
int64_t SelectGridDotsInMarqueeCore(const TImageVBPP& image, const TPixelRect& rect, int32_t radius,
                                    TMarqueeSelection& selection, int32_t threads = 0);

// ---- Auto offset ----
// How many of the darkest pixels make the black level.
constexpr int32_t AutoOffsetSampleCount(int64_t pixelCount) { return pixelCount <= 2000000 ? 20 : 5250; }
// The black level of the working image, 0..1 per channel: 0 for an 8-bit image.
void MeasureAutoOffset(const TImageVBPP& image, double (&rgb)[3]);
// The offset box position of a linear black level v.
constexpr double AutoOffsetPosition(double v) { return 0.5 - 0.5 * v; }

// A black level in the image's encoding to linear light through copies of
// the LOG decoder and the basic unit (offsets 0, white balance and exposure
// neutral) on a LUT of Levels levels, so the preset's own units stay as they are.
// Adjust may change the basic unit's copy further before it runs.
void LineariseThroughInputStages(TLogDecoderAdjustments* decoder, TBasicAdjustments* basic,
                                 const TColorModelPreferences& prefs, double (&rgb)[3], int32_t levels = 33,
                                 const std::function<void(TBasicAdjustments&)>& adjust = {});

// ---- controls the tool rules act on (any may be null) ----
struct TEditorToolControls {
  TQelRadioGroup* ToolQelRadioGroup = nullptr;
  TQelRadioGroup* ABGridTATTypeRadioGroup = nullptr;
  TQelRadioGroup* CurvesTATTypeRadioGroup = nullptr;
  TQelRadioGroup* ModelCurvesTATTypeRadioGroup = nullptr;
  TGlyphSwitch* CurvesColorPickerGlyphSwitch = nullptr;
  TGlyphSwitch* ToolsMask1ColorPickerButton = nullptr;
  TGlyphSwitch* CLGridRotationPickerGSwitch = nullptr;
  TGlyphSwitch* WhiteBalancePickerGlyphSwitch = nullptr;
  TImageWithZoom* ImageWithZoom1 = nullptr;
  TImageWithZoom* BeforeImage = nullptr;
  // The channel mixer's rule selectors and their total read-outs.
  TQelRadioGroup* CMRuleRadioGroups[3] = {nullptr, nullptr, nullptr};
  QWidget* ChannelMixerTotalLabelBoxes[3] = {nullptr, nullptr, nullptr};
  // Plates that follow the image cursor (analyzer swatches, the chart's
  // selected colour, plates 1 and 2).
  std::vector<QWidget*> SwatchPlates;
  QWidget* CheckerPlate1 = nullptr;
  QWidget* CheckerPlate2 = nullptr;
  // Colour watches that forward a colour drag (SetColorDropTarget).
  std::vector<QWidget*> ColorDragSources;
};

// The state the image handlers keep between press, move and release.
struct TEditorPatternState {
  // The signal path's diagram may be changed by the user (the experimental
  // keys switch it on); the Curves page's wheels follow it.
  bool BlockEditingEnabled = false;
  bool MousePressedOnImage = false;
  bool CurvePointPicked = false;
  bool CurveToolDrag = false;
  bool ShowReference = false;
  bool UseAlphaChannel = true;
  int32_t PressX = 0, PressY = 0;
  int32_t MoveX = 0, MoveY = 0;
  uint32_t PickerSourceColor = 0;
  uint32_t PickerResultColor = 0;
  bool PickerLive = false;
  bool ExperimentalMode = false;
  QWidget* ColorDropTarget = nullptr;
  // The working-model coordinates of the picker marker (lightness, A, B).
  double PickerL = 0, PickerA = 0, PickerB = 0;
  // The cursors last applied.
  TToolCursors Cursors;
};
