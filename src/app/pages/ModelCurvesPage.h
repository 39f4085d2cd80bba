#pragma once
// The saturation/luminance half of the Curves page: the box with the four
// model curves (Luminance, Sat/Luma, Luma/Sat, Sat/Sat), the selector that
// picks the curve under edit and switches each one, the reset button, the
// box's menu (equalise, swap with the master curve, shelf removal, the A/B
// grid transfers), the Alt preview of the box, the "Make Luminance curve"
// command and the film-curve selector's change. The layout of the whole
// page (both halves, the wheels and the rings) is a plain function of the
// page's size.
//
// The rules that need no widget are plain functions. The page works on the
// document it is made with; what the window does in answer (the page
// selector's switches, the tool selectors, the histograms, the curve files)
// it asks by its signals.

#include "app/pages/CurvesPageShared.h"
#include "app/pages/Page.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class TEnvelopeDots;
class TEnvelopeGraphBox;
class TQelRadioGroup;
class TGlyphSwitch;
class TController;
class TModelCurvesAdjustments;
class TRGBCurvesAdjustments;
class TRGBCurvesPage;
class T2DEnvelopeDots;
class T1DLut;
struct TImage32;
struct TImage64;

// ---- layout ----
struct TLayoutRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TLayoutRect&) const = default;
};

// Where the controls of the Curves page go, in the page's coordinates.
struct TCurvesPageLayout {
  bool ModelShown = false;
  bool RGBShown = false;
  bool Stacked = false;
  // Model half.
  TLayoutRect ModelBox;  // CurvesSaturationLuminanceGraphBox
  int32_t ModelResetLeft = 0, ModelSelectorLeft = 0, ModelMenuLeft = 0, ModelTop = 0;
  // RGB half: its area and its controls.
  TLayoutRect RGBArea;
  int32_t RGBResetLeft = 0, RGBSelectorLeft = 0, RGBMenuLeft = 0, RGBTop = 0;
  TLayoutRect RGBBox;        // CurvesMRGBGraphBox
  TLayoutRect ModeSwitch;    // CurvesMasterModeGlyphSwitch
  TLayoutRect BeforeAfter;   // CurvesMasterBeforeAfterGlyphSwitch (its size kept)
  std::array<TLayoutRect, 3> Wheels{};
  TLayoutRect Rings;
  int32_t DepthTop = 0;      // CurvesRGBDepthGlyphScrollBar (left: the RGB selector's right)
};


// Under the RGB box: the extraction method's row, then the target tools'.
inline constexpr int32_t CurvesMethodRowOffset = 4;
inline constexpr int32_t CurvesToolsRowOffset = 30;
// The target tools' companions beside them: "P", the colour, "L-", "L+".
inline constexpr int32_t CurvesToolCompanions = 4;
inline constexpr int32_t CurvesToolCompanionPitch = 28;

// The page of Width x Height with the halves shown. CommandRows: rows for
// command buttons added under the RGB box, taken from the boxes' height.
TCurvesPageLayout CurvesPageLayout(int32_t width, int32_t height, bool modelShown, bool rgbShown,
                                   int32_t commandRows = 0);

// Where the RGB half's command buttons may stand, in the page's coordinates:
// what the method's row leaves right of MethodRowUsed pixels from the box's
// left (the method and its switch), what the target tools' row leaves right
// of the tools and their companions, then whole rows as wide as the box down
// to the page's Height.
std::vector<QRect> CurvesCommandShelves(const TCurvesPageLayout& l, int32_t methodRowUsed, int32_t height);

// ---- plain rules ----
// Envelope i (0 Luminance, 1 Sat/Luma, 2 Luma/Sat, 3 Sat/Sat) at its reset state.
void ResetModelCurve(TEnvelopeDots& curve, int32_t envelope);
inline constexpr int32_t ModelCurveFlatY = 16387;
// The curve's name as a selector item shows it ("[x12]Sat/Luma" -> "Sat/Luma").
std::string ModelCurveNameOfItem(const std::string& itemText);
// Every dot of the lattice at the radius the Sat/Sat curve gives its chroma,
// and pinned. Returns false at the first failure with Chroma the value in work.
bool ApplySaturationCurveToGrid(const TEnvelopeDots& satSat, T2DEnvelopeDots& grid, double& chroma);
// The Sat/Sat curve measured from the lattices (16 points, the largest
// radius over 32 directions and the grids given), then the lattices
// re-expressed so that curve and grids together keep their result. Measure
// lists the lattices measured, Rewrite those rewritten. Index: the point in
// work on failure.
bool ExtractSaturationCurveFromGrids(const std::vector<const T2DEnvelopeDots*>& measure,
                                     const std::vector<T2DEnvelopeDots*>& rewrite, TEnvelopeDots& satSat,
                                     int32_t& index);
// The Luminance curve that undoes the average lightness change between
// Before (the unprocessed pixels) and After (the same pixels through the
// stages before the curves); pixels with alpha 0 in Before are left out.
// Both images are 16-bit (8-bit images widen first).
void MakeLuminanceCurveFromImages(const TImage64& before, const TImage64& after, TEnvelopeDots& curve);

class TModelCurvesPage : public TPage {
  Q_OBJECT

public:
  explicit TModelCurvesPage(const TPageContext& context, QWidget* parent = nullptr);
  ~TModelCurvesPage() override;

  // The four curves and their switches.
  const TBindingTable& Bindings() const override { return FBindings; }

  TEnvelopeGraphBox* CurvesSaturationLuminanceGraphBox = nullptr;
  TQelRadioGroup* SatLumRadioGroup = nullptr;
  TGlyphSwitch* CurvesSaturationLuminocityResetButton = nullptr;
  TGlyphSwitch* CurvesPopupMenuGlyphSwitch = nullptr;
  TQelRadioGroup* ModelCurvesTATTypeRadioGroup = nullptr;
  QMenu* CurvesPopupMenu = nullptr;

  // The unit's curve of envelope I (nullptr without a unit).
  TEnvelopeDots* Curve(int32_t i) const;

  // ---- handlers ----
  void SatLumRadioGroupChange();
  void SatLumRadioGroupClick();
  void SatLumRadioGroupSwitchChange();
  void SatLumRadioGroupSwitchClick(TController* sender);
  void CurvesSaturationLuminanceGraphBoxClick();
  // The box's edits: the curve's switch and the page switch on, then a
  // recomputation; the end of a gesture records its step.
  void CurvesSaturationLuminanceGraphBoxChange();
  void CurvesSaturationLuminanceGraphBoxChangeEnd();
  // A drag in the box came to nothing (CurveDragUndone).
  void CurvesSaturationLuminanceGraphBoxChangeUndone();
  // The Alt preview: Alt and Shift as held at the event.
  void GraphBoxMouseDown(bool alt, bool shift);
  void GraphBoxMouseMove(bool alt, bool shift);
  void GraphBoxKeyChange(bool alt, bool shift);
  void GraphBoxMouseUp();
  void ModelCurvesTATTypeRadioGroupChange();
  void CurvesSaturationLuminocityResetButtonClick();
  void ResetLabCurvesMenuItemClick();
  void EqualizeLuminancecurve1Click();
  void SwapLuminanceMasterCurves1Click();
  void RemoveLuminanceShelves1Click();
  void CurvesMenuApplySaturationcurvetoABgridClick();
  void ExtractSaturationcurvefromABgrid1Click();
  void MakeLightnessCurveGlyphSwitchClick();
  // The film-curve selector on the RAW tools panel (its Tag: the stage).
  void FilmCurveComboBoxControllerChange(int32_t tag);
  // The four curves at their reset states and switched off, without a step
  // (the Curves page switch's Ctrl+click resets them with the RGB curves).
  void ResetModelCurves();
  // Edit > Curves > Luminance: the box takes the focus with that curve.
  void EditLuminanceCurve();

signals:
  // The Curves and the A/B items' switches of the page selector.
  void CurvesPageSwitchSet(bool on);
  // A drag in the box came to nothing (it took the point it added off the
  // curve again): the document is to be as before the drag, with no step,
  // its changed mark Unchanged as it was then.
  void CurveDragUndone(bool unchanged);
  void ABPageSwitchSet(bool on);
  // The histograms behind the curve boxes are to be drawn again.
  void HistogramsStale();
  // The A/B page's lattices changed under its boxes.
  void ABGridsChanged();
  // This page's box became the one the on-image tools work on.
  void CurveBoxActivated(TEnvelopeGraphBox* box);
  // The target tools' selector moved to Item (-1: none): the window shows
  // the picker's companions for items above 0, parks or restores the other
  // tool selectors and sets the cursors.
  void TargetToolChanged(int item);
  // The film curve switched: the pages and the signal path follow it.
  void FilmCurveSwitched();
  void SignalPathStale();
  // The single-curve file commands of the box's menu.
  void LoadSingleCurveRequested();
  void SaveSingleCurveRequested();

private:
  // The page's groups of controls, in their order on the page.
  void CreateSelector();
  void CreateCurveBox();
  void CreateCurvesMenu();
  void SetSwitch(int32_t item, bool on);
  bool DraggingBox() const;
  void SetPreviewFromSelection();
  void SetPreview(uint8_t step, int32_t position);
  TModelCurvesAdjustments* ModelUnit() const;
  TRGBCurvesAdjustments* RGBUnit() const;
  // The A/B page's lattice Index (0 highlights, 1 shadows) and its "Double" switch.
  T2DEnvelopeDots* ABGrid(int32_t index) const;
  bool ABDoubleOn() const;
  // "Equalize Luminance curve": the view image after stage LUT 2; false
  // when there is none.
  bool EqualizeSource(TImage32& image);
  // "Make Luminance curve": the processing image before and after the
  // stages that feed the curves; false when there is no image.
  bool LuminanceSource(TImage64& before, TImage64& after);

  TBindingTable FBindings;
  // The document's changed mark as the drag in the box began.
  std::optional<bool> FUnchangedBeforeDrag;
};
