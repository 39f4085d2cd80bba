#pragma once
// The "C/L" page: two upright lattices (chroma across, lightness up) on
// planes turned together about the neutral axis, their buttons, the axis
// angle and the page's pop-up menu. First what the page computes without a
// widget: its grid sizes, the neutral column, and the commands of its
// buttons and pop-up menu on the two lattices (pinning the neutral axis,
// smoothing, resets, relaxing stretched links, resizing), each with the
// undo caption it records. The plane geometry itself is TCLPlaneGeometry.
// Then the page widget, which applies these to its grid boxes, records its
// steps on the document, shares the state the window hands it and asks the
// window for the rest by its signals.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/pages/ABGridLogic.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/pages/GridPageState.h"
#include "app/pages/Page.h"

class QAction;
class QMenu;
class T2DEnvelopeDots;
class TCLGridAdjustments;
class TGlyphScrollBarWithCaption;
class TGlyphSwitch;
class TQelComboBoxController;
class TQelImage;
struct TChartPatchLine;
struct TImage32;

// ---- grid size ----

// The C/L size selector's items (no 20, unlike the A/B selector).
inline constexpr int32_t CLGridSizes[7] = {4, 6, 8, 12, 16, 24, 32};
inline constexpr const char* CLGridSizeItems = "4;6;8;12;16;24;32";
// The division of item Index; 8 (the 9 x 9 start) when none is selected.
int32_t CLGridSizeOfItem(int32_t index);
// A division of N gives N + 1 columns and rows, the displacement kept, and
// the "Pin All" state applied again.
void ResizeCLLattice(T2DEnvelopeDots& lattice, int32_t division, bool pinAll);

// The middle column, the neutral axis of both planes.
constexpr int32_t CLNeutralColumn(int32_t cols) { return (cols - 1) / 2; }

// ---- commands ----

// "Pin Neutral": every row's dot of grid 1's middle column pinned, and the
// same column and row of grid 2 (the column taken from grid 1's count).
void PinCLNeutrals(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2);

// "Reset Luma" on one lattice: Y := round(k start Y + (1 - k) Y) with k = 1,
// or 0.1 while Shift is held.
void ResetCLLuma(T2DEnvelopeDots& lattice, bool shift);

// "Smooth" and "Smooth Luma" act on the selected dots of the active grid
// box (any page's) when it has two or more selected, else on both C/L
// lattices whole; no active box counts as no selection. Returns whether
// the selection was smoothed, which names the undo step.
// Smooth: X, Y and Z (only Z with Shift); Ctrl keeps the neutral column.
bool SmoothCLGrids(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2, T2DEnvelopeDots* active, bool shift, bool ctrl);
// Smooth Luma: Y only.
bool SmoothCLLuma(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2, T2DEnvelopeDots* active, bool ctrl);
// "Smooth Grid 1/2": X and Z of that lattice, only its selected dots when
// it has more than one selected; Ctrl keeps the neutral column.
void SmoothCLGridChroma(T2DEnvelopeDots& lattice, bool ctrl);
// "Smooth tensions": links longer than 4/5 of the largest neighbour
// distance relaxed.
void RelaxCLTensions(T2DEnvelopeDots& lattice);

// The undo captions of the two smoothing buttons.
std::string SmoothCLCaption(bool selection);
std::string SmoothCLLumaCaption(bool selection);

// The reset button: Alt moves X, Y and Z a tenth of the way back to the
// start; Shift clears the depth changes (Z); otherwise the lattices are
// rebuilt (by the caller, which owns the boxes). The undo caption of each.
enum class TCLResetKind { Restore, ClearDepth, Rebuild };
TCLResetKind CLResetKind(bool alt, bool shift);
std::string CLResetCaption(TCLResetKind kind);
// Restore and ClearDepth on one lattice (Rebuild does nothing here).
void ApplyCLReset(T2DEnvelopeDots& lattice, TCLResetKind kind);

// The pop-up's nine resets, told apart by their place in the menu: 0 "Reset
// all", then for grid 1 (1..4) and grid 2 (5..8) the whole grid, chroma,
// luma and depth changes.
enum class TCLMenuReset { All, Grid, Chroma, Luma, Depth };
struct TCLMenuResetItem {
  TCLMenuReset Kind = TCLMenuReset::All;
  int32_t Grid = 0;  // 1 or 2; 0 both
  const char* Caption = "";
  const char* UndoCaption = "";
  const char* Name = "";  // its row in the command table, after the menu's name
};
TCLMenuResetItem CLMenuResetItem(int32_t index);
// Chroma, Luma and Depth on one lattice (All and Grid are rebuilt by the
// caller).
void ApplyCLMenuReset(T2DEnvelopeDots& lattice, TCLMenuReset kind);

// ---- the page ----

class TCLGridPage : public TPage {
  Q_OBJECT

public:
  TCLGridPage(const TPageContext& context, const TGridPageState& state, QWidget* parent);

  const TBindingTable& Bindings() const override { return FTable; }
  // Binding a preset also takes its axis angle into the axis state.
  void Bind(TVantorelPreset& preset) override;
  // The controls show Unit, a C/L block of the effect chain (the same rows
  // as the table; a null unit leaves them as they are).
  void BindUnit(TCLGridAdjustments* unit);

  // The axis state: from the "Axis angle" slider and the working model,
  // recomputed when either changes.
  const TCLPlaneGeometry& Axis() const { return FAxis; }
  void UpdateAxisState();

  // The boxes follow the page control's size; the commands stay above and
  // the tools panel under them.
  void PlaceControls(QSize pageControl);
  // The page shows: the on-image tools act on the first plane unless the
  // second is the one in use, which keeps the focus it has.
  void PageShown();

  TDisplacementGridBox* DisplacementGridBoxLA = nullptr;
  TDisplacementGridBox* DisplacementGridBoxLB = nullptr;
  TGlyphScrollBarWithCaption* CLGridRotationGlyphScrollBar = nullptr;
  TGlyphSwitch* TransformLCResetGlyphSwitch = nullptr;
  TGlyphSwitch* GridCLPinNeutralsButton = nullptr;
  TGlyphSwitch* GridCLPinAllButton = nullptr;
  TQelComboBoxController* GridCLSizeComboBox = nullptr;
  TGlyphSwitch* CLGridPopupMenuGlyphSwitch = nullptr;
  TQelImage* CLAxisPositionImage = nullptr;
  // Under the two boxes: the smoothing and reset commands, the axis angle
  // and its picture.
  QWidget* TransformCLToolsPanel = nullptr;
  TGlyphSwitch* TransformLCSmoothGlyphSwitch = nullptr;
  TGlyphSwitch* TransformLCResetLGlyphSwitch = nullptr;
  TGlyphSwitch* TransformLCSmoothLGlyphSwitch = nullptr;
  TGlyphSwitch* TransformLCResetAGlyphSwitch = nullptr;
  TGlyphSwitch* TransformLCResetBGlyphSwitch = nullptr;
  TGlyphSwitch* TransformLCSmoothAGlyphSwitch = nullptr;
  TGlyphSwitch* TransformLCSmoothBGlyphSwitch = nullptr;
  TGlyphSwitch* CLGridRotationPickerGSwitch = nullptr;
  QMenu* CLPopupMenu = nullptr;
  // "Reset all" .. "Reset Grid 2 Depth changes", in the menu's order.
  std::array<QAction*, 9> CLPopupResetItems{};
  QAction *CLPopupResetLuma = nullptr, *CLPopupPinAll = nullptr, *CLPopupSelectPinned = nullptr,
          *CLPopupSelectMoved = nullptr, *CLPopupExpandSelection = nullptr, *CLPopupSmoothTensions = nullptr,
          *CLPopupRemoveOverlappings = nullptr, *CLPopupSavePreset = nullptr;

  // ---- handlers ----
  void CLGridRotationGlyphScrollBarChange();
  void DrawCLAxisPosition();
  // The axis picture's "1+" and "2+": their font, and the box of a label
  // whose baseline the axis puts at (X, Y) in a picture Width x Height,
  // moved inside it.
  QFont AxisLabelFont() const;
  QRect AxisLabelBox(const QString& text, int32_t x, int32_t y, int32_t width, int32_t height) const;
  void DisplacementGridBoxLAPaint();
  void DisplacementGridBoxLBPaint();
  void CLGridBoxChangeStart(TController* sender);
  void CLGridBoxChange(TController* sender);
  void CLGridBoxChangeEnd(TController* sender);
  void CLGridBoxMouseDown(TDisplacementGridBox* box, Qt::MouseButton button, Qt::KeyboardModifiers keys, int x, int y);
  void CLGridBoxMouseMove(TDisplacementGridBox* box, int x, int y);
  void CLGridBoxMouseUp(TDisplacementGridBox* box);
  // The buttons read the modifier keys through the key state.
  void TransformLCResetGlyphSwitchClick();
  void TransformLCSmoothGlyphSwitchClick();
  void TransformLCSmoothLGlyphSwitchClick();
  void TransformLCSmoothAGlyphSwitchClick();
  void TransformLCSmoothBGlyphSwitchClick();
  void TransformLCResetAGlyphSwitchClick();
  void TransformLCResetBGlyphSwitchClick();
  void TransformLCResetLGlyphSwitchClick();
  void GridCLPinNeutralsButtonClick();
  void GridCLPinAllButtonChange();
  void GridCLPinAllButtonClick();
  void GridCLSizeComboBoxClick();
  void CLGridPopupMenuGlyphSwitchClick();
  void MenuCLResetAllMenuItemClick(int32_t index);
  void MenuCLGridSmoothTensionsClick();
  void MenuCLGridRemoveOverlappingsClick();

signals:
  // An edit of the lattices turns the page's switch on.
  void PageSwitchWanted(int32_t item, bool on);
  // A drag starts: the other pages' grid boxes keep their dots.
  void GridDragStarted();
  // The C/L distribution is to be drawn again (Recompute: from the image).
  void DistributionRedrawWanted(bool recompute);
  // A command of the A/B page the pop-up menu offers as well.
  void ABGridCommandWanted(TABGridCommand command);
  // "Save C/L grid preset to file...".
  void PresetSaveWanted();

private:
  void CreateGridBoxes();
  void CreateButtons();
  void CreateAxisControls();
  void CreateToolsPanel();
  void ConnectButtons();
  void CreatePopupMenu();
  TCLGridAdjustments* Unit() const;
  // A lattice edit of the page's commands, done while the calculator waits;
  // Edit is called with the two lattices.
  template <class Fn>
  void EditLattices(Fn&& edit);
  void RepaintBoxes();
  void RaiseDistributionsAfterChange();
  // The stage the lattices' rows name: every lattice edit recomputes from it.
  int32_t LatticeStage() const { return FTable[0].Stage; }
  // Records the step and recomputes from the lattices' stage.
  void LatticesChanged(const std::string& undoCaption);
  void ResetWholeLattices(bool grid1, bool grid2);
  bool PinAllOn() const;
  void PaintOverlay(TDisplacementGridBox* box, bool grid2);
  // Marks the stage LUTs from the lattices' stage on stale and recomputes
  // unless the update lock is held.
  void Recompute();
  void SetActiveGridBox(TDisplacementGridBox* box) { FState.ActiveGridBox = box; }
  // The on-image tool selected, sub-tools counted (0 without a selector).
  int32_t CurrentTool() const;
  // The planes' directions and the picker's mark over Picture.
  void DrawAxisOverlay(TImage32& picture) const;

  const TGridPageState FState;
  TCLPlaneGeometry FAxis;
  TBindingTable FTable;
};
