#pragma once
// The master/RGB half of the Curves page: one curve box with the master and
// the three channel curves, the selector that picks the curve under edit and
// switches the master and the RGB curves, the curve modes, the order of the
// master curve, the opacity and hue sliders, the colour wheels and rings of
// the two wheel modes, and the curve commands (invert, smooth, M->RGB, Auto
// Black/White, randomize, resets, shelf and monotony clean-ups).
//
// The curve rules that need no widget (identity, the master fold, the mode
// names and colours, the Auto Black/White levels, the step names) are plain
// functions. The page works on the document it is made with; what the window
// does in answer (the page selector, the model curves' half, the curve
// files) it asks by its signals.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/CurveTargetTools.h"
#include "app/pages/CurvesPageShared.h"
#include "app/pages/Page.h"
#include "base/ImageHolder.h"
#include "base/Images.h"

class TEnvelopeDots;
class TEnvelopeGraphBox;
class TQelRadioGroup;
class TQelComboBoxController;
class TGlyphScrollBar;
class TGlyphSwitch;
class TColorWheelController;
class TMultiRangeScrollBar;
class TController;
class TRGBCurvesAdjustments;
class TUndoRedoList;
class TModelCurvesAdjustments;
class T3DLut;
class TImageWithZoom;
struct TImage32;

// ---- plain rules ----
// Exactly the two points (0, 0) and (16384, 32767).
bool IsIdentityCurve(const TEnvelopeDots& curve);
// Folds the master into a channel curve: C(M(x)) when the master comes
// before the channel curves, M(C(x)) after.
void FoldMasterIntoChannel(const TEnvelopeDots& master, TEnvelopeDots& channel, bool masterBefore);
// Selector items of a curve mode (0..8), each ending in one blank.
std::array<std::string, 4> RGBCurvesItemsForMode(int32_t mode);
// Curve names of the undo steps (not translated).
std::array<std::string, 4> RGBCurveNamesForMode(int32_t mode);
// Curve colours 0x00BBGGRR: master, red, green, blue.
std::array<int32_t, 4> RGBCurveColors(int32_t mode, double hueDegrees, bool masterSelected);
// X of a byte on the curve axis.
constexpr int32_t ByteToCurveX(int32_t b) { return b * 16384 / 255; }
// The black and white colours of an image (0x00BBGGRR) for Auto Black/White:
// the image halved, through the LUT (when given), filtered (isolated dark or
// bright pixels removed) and scanned in 2 x 2 blocks.
void AutoBlackWhiteLevels(const TImage32& view, const T3DLut* lut, bool white, bool perChannel, uint32_t& black,
                          uint32_t& whiteColor);
// Moves the first (black) or last (white) point of a channel curve to X and
// refits the others from the snapshot.
void MoveCurveEnd(TEnvelopeDots& curve, const TEnvelopeDots& snapshot, bool white, int32_t x);


class TRGBCurvesPage : public TPage {
  Q_OBJECT

public:
  explicit TRGBCurvesPage(const TPageContext& context, QWidget* parent = nullptr);
  ~TRGBCurvesPage() override;

  // The curves, their modes and sliders, the wheels and the rings.
  const TBindingTable& Bindings() const override { return FBindings; }
  // The curves' names and colours follow the bound mode and hue at once.
  void Bind(TVantorelPreset& preset) override;
  // Shows a block's own RGB curves unit, recoloured as Bind does.
  void BindUnit(TRGBCurvesAdjustments& unit);

  TEnvelopeGraphBox* CurvesMRGBGraphBox = nullptr;
  TQelRadioGroup* CurvesMRGBRadioGroup = nullptr;
  TQelComboBoxController* CurvesMasterModeGlyphSwitch = nullptr;
  TQelComboBoxController* CurvesMasterBeforeAfterGlyphSwitch = nullptr;
  TGlyphScrollBar* CurvesRGBDepthGlyphScrollBar = nullptr;
  TGlyphScrollBar* RGBCurvesHueGlyphScrollBar = nullptr;
  TGlyphScrollBar* RGBCurvesGamutExtensionScrollBar = nullptr;
  TColorWheelController* ColorWheelOffset = nullptr;
  TColorWheelController* ColorWheelGamma = nullptr;
  TColorWheelController* ColorWheelGain = nullptr;
  TMultiRangeScrollBar* RingsMultiRangeScrollBar = nullptr;
  TGlyphSwitch* CurvesMRGBResetGlyphSwitch = nullptr;
  TQelComboBoxController* CurvesExtractorMethodComboBox = nullptr;
  TGlyphSwitch* DegradeMaskedSwitch = nullptr;

  // ---- handlers ----
  void CurvesMRGBRadioGroupChange();
  void CurvesMRGBRadioGroupSwitchClick(TController* sender);
  void CurvesGraphBoxChange();
  void CurvesGraphBoxChangeEnd();
  // A drag in the box came to nothing: the document goes back to what it
  // was before it (CurveDragUndone).
  void CurvesGraphBoxChangeUndone();
  void UpdateRGBCurvesNamesAndColors();
  // Recolours; recomputes only with a sender.
  void RGBCurvesHueGlyphScrollBarChange(TController* sender);
  void CurvesMasterModeGlyphSwitchChange();
  void CurvesMasterModeGlyphSwitchClick();
  void CurvesMasterBeforeAfterGlyphSwitchClick();
  void CurvesRGBDepthGlyphScrollBarChange();
  // False when there were no curves to work on (having said why).
  bool CurvesMasterToRGBGlyphSwitchClick();
  void CurvesAutoBlackButtonClick(bool white);
  // Auto Black/White on View, the picture the image view shows.
  void AutoBlackWhite(const TImage32& view, bool white);
  void CurvesTransposeGlyphSwitchClick();
  // "De-grade": RGB curves that take the view image's grading off.
  void CurvesRGBInvertGlyphSwitchClick();
  // "De-grade" on View, the picture the image view shows.
  void DegradeCurves(const TImage32& view);
  void CurvesSmoothGlyphSwitchClick();
  void Randomizecurves1Click();
  void CurvesMRGBResetGlyphSwitchClick();
  // "Reset all Master && RGB curves"; FromPageSwitch: the Ctrl+click on the
  // Curves page switch, which also resets the model curves.
  void CurvesRGBResetGlyphSwitchClick(bool fromPageSwitch);
  void RemoveMasterShelves();
  void RemoveRGBShelves();
  void RemoveRGBNonMonotonic();
  void MakeRGBMonotonous();
  // The Edit > Curves items by Tag: 1 the Luminance curve, 2..5 Master,
  // Red, Green, Blue; the Curves page comes to the front first.
  void Editmastercurve1Click(int32_t tag);

  // ---- wheels and rings ----
  // In the wheel modes with RGB selected, and when Allowed, the wheels and
  // the rings stand instead of the box; their first showing draws them.
  void UpdateWheelsVisibility(bool allowed);
  void ColorWheelOffsetChange();
  void ColorWheelOffsetChangeEnd(TController* sender);
  void RingsMultiRangeScrollBarChange();
  void RingsMultiRangeScrollBarChangeEnd();
  // The rings' rail: a grey ramp through what the wheels do.
  void RingsMultiRangeScrollBarResize();

  int32_t Mode() const;
  bool MasterBefore() const;

  // ---- the target tools on the image ----
  // A target-tool press: the RGB curves (and the master in modes 3..6) and
  // the page switch on.
  void SwitchOnForTargetTool();
  // The curves set so that Source maps onto the colour Tool makes of
  // Target: a press (First) adds points at State's picked colour, a drag
  // moves them; State keeps the corrected source.
  void SetTargetPoint(int32_t tool, TCurveTargetToolState& state, const TCurveToolColor& source,
                      const TCurveToolColor& target, bool first);
  // Shift+Ctrl press: a point on each channel curve at the colour
  // (0x00RRGGBB), where the curve is.
  void AddChannelPointsAt(uint32_t color);
  // New RGB curves from a match or an extraction: Red shown instead of
  // Master, Red and the page with their in-use marks.
  void ShowExtractedCurves();
  // After an undo, a redo or a jump in the history: a step that moved the
  // selector off the Master curve by itself (Randomize, De-grade, curves
  // from a match) takes that move back when it is undone, and makes it
  // again when it is redone, so the user finds the curve they had.
  void FollowUndoHistory();
  // Set while the box's change comes from a command of the page.
  bool WheelsVisible() const { return FWheelsVisible; }

  // The image view whose picture Auto Black/White and "De-grade" read
  // (null: none).
  void SetImageView(const TImageWithZoom* view) { FImageView = view; }
  // With block editing on, the wheels show outside the fixed pipeline only
  // with an RGB-curves block selected.
  void SetBlockEditing(bool enabled) { FBlockEditing = enabled; }

signals:
  // The Curves item's switch of the page selector.
  void CurvesPageSwitchSet(bool on);
  // A drag in a curve box came to nothing (it took the point it added off
  // the curve again): the document is to be as before the drag, with no
  // step, its changed mark Unchanged as it was then.
  void CurveDragUndone(bool unchanged);
  // The Curves page to the front, as choosing its item does.
  void ShowPageRequested();
  // The curve mode changed: the pages follow it.
  void ModeChanged();
  // The page switch's Ctrl+click also resets the model curves.
  void ResetModelCurvesRequested();
  // Edit > Curves > Luminance: the saturation/luminance box with that curve.
  void EditLuminanceCurveRequested();
  // The curve files of the half's menu ("Load curves...", "Save curves...").
  void LoadCurvesRequested();
  void SaveCurvesRequested();

protected:
  // The wheels' picture and the rings' rail follow their size.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The page's groups of controls, in their order on the page.
  void CreateCurveBox();
  void CreateModeControls();
  void CreateWheels();
  // The hue ring behind the three wheels, drawn at the Offset wheel's size.
  void DrawWheelPictures();
  void CreateDegradeControls();
  void CreateCurvesMenu();
  TEnvelopeDots* Curve(int32_t i) const;
  std::array<TEnvelopeDots*, 3> Channels() const;
  // The snapshots the target tools and Auto Black/White keep.
  TEnvelopeDots& Snapshot(int32_t i) { return *FSnapshots[static_cast<size_t>(i)]; }
  void ChannelsChanged(bool rgbSwitchOn);
  void SetItemSwitch(int32_t item, bool on);
  void UpdateWheelsVisibility();
  // Wheels show in modes 7 and 8 only in the fixed pipeline or with an
  // RGB-curves block selected.
  bool WheelsAllowed() const;
  TRGBCurvesAdjustments* RGBUnit() const;
  TModelCurvesAdjustments* ModelUnit() const;
  // The picture as the view shows it, at 8 bits; null when there is none.
  const TImage32* ViewImage();
  // "Masked" De-grade: the mask stage computed and written into the
  // image's alpha inverted, so that only pixels inside the mask count.
  void ApplyDegradeMask(TImage32& image);
  // What the curve clean-ups share: Op on Curves, then the step.
  template <class Op>
  void OnCurves(const std::vector<TEnvelopeDots*>& curves, Op op, const char* step);
  // The selector leaves the Master curve for Red, remembered for the step
  // the edit records next.
  void LeaveMasterForChannels();
  void UndoStepAdded();
  // The selector set by the page, not by the user.
  void SetTabOnItsOwn(int32_t item);
  bool FMovingTab = false;
  // The move off the Master curve the last step made, in the history it
  // was recorded in: that step's index and the index the page shows its
  // tab for.
  struct TTabMove {
    bool Pending = false;
    const TUndoRedoList* List = nullptr;
    int32_t Step = -1;
    int32_t Shown = -1;
  };
  TTabMove FTabMove;

  TBindingTable FBindings;
  const TImageWithZoom* FImageView = nullptr;
  bool FBlockEditing = false;
  TImage32Holder FShown;
  std::array<std::unique_ptr<TEnvelopeDots>, 4> FSnapshots;
  // The document's changed mark as the drag in the box began.
  std::optional<bool> FUnchangedBeforeDrag;
  bool FWheelsVisible = false;
};
