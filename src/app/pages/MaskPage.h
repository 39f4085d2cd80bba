#pragma once
// The mask controls of the "Tools" tab sheet: the channel, method and
// destination selectors, the three shaping curves, the reference colour with
// its nudges, the 3D HSL mask commands and picture, the random mask, and the
// gradient strips drawn behind the curves.
//
// The rules that need no widget are plain functions; TMaskPage applies them
// (MaskPageHandlers.cpp).

#include "app/pages/Page.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Images.h"

class QAction;
class QMenu;
class T3DLut;
class TBitmap;
class TController;
class TEnvelopeDots;
class TEnvelopeGraphBox;
class TGlyphSwitch;
class TMaskAdjustments;
class TQelColorPlate;
class TQelComboBoxController;
class TQelImageDraggable;
class TImageWithZoom;

using TUniformSource = std::function<double()>;

// Mask channels and destinations the page treats apart.
inline constexpr int32_t MaskChannelHue = 9;
inline constexpr int32_t MaskDestinationToImageInput = 7;
inline constexpr int32_t MaskDestinationToImageOutput = 8;

// What the page shows for a channel and a destination.
struct TMaskPageLayout {
  bool MethodVisible = true;
  bool Curve1Visible = true;
  bool Curve1Cyclic = false;
  int32_t Curve1Height = 230;
  bool Curves23Visible = false;  // curves 2 and 3 and the three enable switches
  bool ReferenceVisible = false;  // the plate, its picker and the H/S nudges
  bool Panel3DVisible = false;    // the 3D mask commands and the HSL picture
};
TMaskPageLayout MaskPageLayout(int32_t channel, int32_t destination);

// The reference colour (0x00BBGGRR) nudged in HSP: hue by -/+0.005 (wrapped),
// saturation by -/+0.01 (clamped).
enum class TReferenceNudge { HueMinus, HuePlus, SatMinus, SatPlus };
uint32_t NudgeMaskReferenceColor(uint32_t color, TReferenceNudge nudge);

// The 3D mask commands, on the mask LUT in place.
enum class TMask3DCommand { Invert, Smooth, Sharpen, Clear, Fill, Expand, Contract };
void ApplyMask3DCommand(T3DLut& lut, TMask3DCommand command);
// The undo caption of a command ("Invert 3D Mask", ...).
std::string Mask3DCommandCaption(TMask3DCommand command);

// The random mask curve: two points, a rising or falling step whose X lie
// inside the occupied bins Lo..Hi (0..255) of the histogram.
void RandomizeMaskCurve(TEnvelopeDots& curve, int32_t lo, int32_t hi, const TUniformSource& uniform);

// Fills Image (allocated by the caller) with the strip of Kind: each pixel
// the strip colour at its column and row fraction, as the stored 0xAARRGGBB
// pixel (half intensity over dark grey). Reference is a 0x00BBGGRR colour.
void GenerateMaskScaleImage(TImage32& image, int32_t kind, uint32_t reference);
// The strip at the bitmap's size, copied into it; failures are reported.
void GenerateMaskScale(TBitmap& bitmap, int32_t kind, uint32_t reference);

class TMaskPage : public TPage {
  Q_OBJECT

public:
  TMaskPage(const TPageContext& context, QWidget* parent);
  ~TMaskPage() override;

  const TBindingTable& Bindings() const override { return Table; }
  // The page shown for a block of the free graph: its controls edit that
  // mask unit (null: the rows keep what they hold).
  void BindUnit(TMaskAdjustments* unit);
  // The page's own controls end here; the grand master group follows.
  static constexpr int32_t ContentHeight = 340;

  TQelComboBoxController* Mask1ChannelComboBoxController = nullptr;
  TQelComboBoxController* MaskMethodComboBox = nullptr;
  QWidget* MaskMethodLabel = nullptr;
  TQelComboBoxController* MaskDestinationComboBox = nullptr;
  TGlyphSwitch* MaskPreviewGlyphSwitch = nullptr;
  TGlyphSwitch* MaskInvertGlyphSwitch = nullptr;
  TGlyphSwitch* MaskRandomizeGlyphSwitch = nullptr;
  TGlyphSwitch* MaskCurveResetGlyphSwitch = nullptr;
  TQelColorPlate* ToolsMask1ColorShape = nullptr;
  TGlyphSwitch* ToolsMask1ColorPickerButton = nullptr;
  TGlyphSwitch* MaskHueMinusGlyphSwitch = nullptr;
  TGlyphSwitch* MaskHuePlusGlyphSwitch = nullptr;
  TGlyphSwitch* MaskSatMinusGlyphSwitch = nullptr;
  TGlyphSwitch* MaskSatPlusGlyphSwitch = nullptr;
  std::array<TEnvelopeGraphBox*, 3> MaskCurveEnvelopeGraphBoxes{};
  std::array<TGlyphSwitch*, 3> MaskEnableCurveGlyphSwitches{};
  QWidget* Mask3DPanel = nullptr;
  std::array<TGlyphSwitch*, 7> Mask3DSwitches{};  // in TMask3DCommand order
  TQelImageDraggable* LutHSLMaskImage = nullptr;
  TGlyphSwitch* ToolsMaskEnableGlyphSwitch = nullptr;
  QAction* ShowMaskPreview1 = nullptr;
  QAction* ResetTab1 = nullptr;
  TGlyphSwitch* MasksPopupMenuGlyphSwitch = nullptr;
  QAction* Create3DHSLMaskfromAlphaSelection1 = nullptr;
  QAction* MenuMaskSavePagePresetToFile = nullptr;
  QMenu* MaskMenu = nullptr;

  // The generator of "Randomize" (the program's by default).
  TUniformSource Uniform;
  // The HSL picture's rotation (degrees, the picture's accumulated drag).
  int32_t HSLMaskRotation = 0;

  TMaskAdjustments* Unit() const;

  // The view whose 16-bit picture (with its alpha selection) makes the 3D
  // HSL mask; without one, or without a 16-bit picture there, the source.
  void SetSelectionView(TImageWithZoom* view) { SelectionView = view; }
  // The occupied bins of the mask histogram, handed in when the histogram
  // is made again (HistogramWanted).
  void SetHistogramRange(int32_t lo, int32_t hi);

  // ---- handlers ----
  void Mask1ChannelComboBoxControllerChange(TController* sender);
  void MaskCurveChangeEnd();
  void MaskEnableCurveGlyphSwitchClick(TController* sender);
  void MaskCurveResetGlyphSwitchClick();
  void MaskPreviewGlyphSwitchChange();
  void MaskPreviewGlyphSwitchClick();
  void ShowMaskPreview1Click();
  // The "/" key: the "Show mask preview" item flips and acts.
  void ToggleShowMaskPreview();
  void Showmaskpreview1Click() { ShowMaskPreview1Click(); }
  void MasksPopupMenuGlyphSwitchClick();
  void MaskInvertGlyphSwitchClick();
  void ToolsMaskEnableGlyphSwitchClick();
  void ToolsMask1ColorShapeChange();
  void MaskHueMinusGlyphSwitchChange(TController* sender);
  void ToolsMask1ColorPickerButtonChange();
  void Mask3DExpandGlyphSwitchClick(TMask3DCommand command);
  void MaskRandomizeGlyphSwitchClick();
  void Create3DHSLMaskfromAlphaSelection1Click();
  void LutHSLMaskImageDragged();
  void DrawHSLMaskImage();
  // Shows and hides the controls for the current channel and destination.
  void ApplyLayout();

protected:
  // Curve 1's resize redraws the mask histogram behind it.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void CreateControls();
  void CreateSelectors();
  void CreateSwitchRows();
  void CreateCurveBoxes();
  void CreateHSLControls();
  void CreateMenu();
  void Connect();
  void MarkMaskLutStale();
  void UnitChanged();
  void Invalidate(int32_t stage);
  void UpdateImage();
  void MakeTable();
  // The 16-bit picture the 3D HSL mask is made from; null when none.
  const TImage64* SelectionSource() const;
  // The mask histogram made again; its occupied bins.
  void HistogramRange(int32_t& lo, int32_t& hi);

  TImageWithZoom* SelectionView = nullptr;
  int32_t HistogramLo = 0, HistogramHi = 255;
  TBindingTable Table;

signals:
  // The mask's step LUT and every stage after the input went stale; the
  // Mask switch goes on outside the update lock.
  void MaskStageStale();
  // The signal path shows a switch that changed.
  void SignalPathChanged();
  // The page's menu item "Reset Mask", and the page's curve reset button
  // (the same reset, recorded as "Reset Mask curve").
  void ResetRequested();
  void CurveResetRequested();
  // The page selector's switch of the mask page goes on or off.
  void PageSwitchWanted(bool on);
  // The mask's channel changed: the pages show what the mask does.
  void ChannelChanged();
  // The preview went on or off: the image state label follows.
  void PreviewSwitched();
  // The "Show mask preview" item changed: the show-mode items follow; the
  // view goes back to the result when the preview goes off.
  void ShowModeChanged();
  void ResultViewWanted();
  // The mask histogram is wanted again (SetHistogramRange answers).
  void HistogramWanted();
  // The reference picker went on (the other tool selectors step aside) or
  // off (the page's tool comes back).
  void ReferencePickerSwitched(bool on);
  // "Save Tab preset to file..." from the page's menu.
  void SavePresetRequested();
};
