/*
 * Runs the editor page for two displacement lattices that move colours on two upright planes of
 * chroma against lightness, both turned about the neutral axis by an angle slider. The free
 * functions at the top edit lattices or look up sizes, kinds and captions without touching a
 * widget. Handlers that alter the transform call them inside EditLattices and then give
 * LatticesChanged a caption, which records the undo step and recomputes the image. Dot drags
 * instead arrive through the boxes' start, change and end callbacks. FAxis, derived from slider
 * position and colour model, converts points for the read-out and the box overlays, so
 * UpdateAxisState must run before those use it.
 */
#include "app/document/Texts.h"
#include "app/pages/CLGridPage.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QImage>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "app/commands/CommandTable.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/WindowLayout.h"
#include "base/ImageHolder.h"
#include "base/ImagesDrawing.h"
#include "colour/LibColorModels.h"
#include "controls/DisplacementGridBox.h"
#include "controls/DistributionPlots.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelComboBox.h"
#include "controls/QelImage.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "platform/PlatformKeys.h"
#include "platform/TBitmap.h"

// An index outside the table, such as the -1 of an empty selector, gives 8, so the caller always
// has a usable division.
int32_t CLGridSizeOfItem(int32_t index) {
  if (index < 0 || index >= int32_t(std::size(CLGridSizes))) return 8;
  return CLGridSizes[index];
}

// A division counts the cells along a side, so the lattice gets one dot more each way: division 8
// makes 9 x 9 dots. The clamp keeps at least two dots per side and at most what the dot array can
// hold. Pins are then set or cleared for the whole lattice, so pins placed on single dots do not
// survive a change of size.
void ResizeCLLattice(T2DEnvelopeDots& lattice, int32_t division, bool pinAll) {
  const int32_t n = std::clamp(division + 1, 2, T2DEnvelopeDots::kMaxSide);
  // Bound 0 keeps the plane's own range (chroma both ways, lightness up).
  lattice.Resize(n, n, false, 0);
  if (pinAll)
    lattice.PinAll();
  else
    lattice.UnPinAll();
}

// Adds pins along the neutral column and leaves the other dots' pins as they are. The column is
// worked out from the first lattice and used for both, with the first lattice's rows as the loop
// range; the bounds tests keep a smaller second lattice from being indexed past its end. A
// negative column means there is none to pin, and nothing is changed. Dots are indexed column
// first, then row.
void PinCLNeutrals(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2) {
  const int32_t col = CLNeutralColumn(grid1.Cols);
  if (col < 0) return;
  for (int32_t row = 0; row < grid1.Rows; ++row) {
    if (col < grid1.Cols) grid1.Dots[col][row].Pinned = 1;
    if (col < grid2.Cols && row < grid2.Rows) grid2.Dots[col][row].Pinned = 1;
  }
}

// The full weight 1.0 is the one the menu's luma resets pass as well, so button and menu give the
// same result. With Shift only a tenth is passed, which lets repeated clicks approach the start
// position in small steps.
void ResetCLLuma(T2DEnvelopeDots& lattice, bool shift) { lattice.BlendYTowardStart(shift ? 0.1f : 1.0f); }

namespace {

// The active box's selection decides; fewer than two selected dots (or no
// active box) mean both lattices whole.
bool UsesSelection(const T2DEnvelopeDots* active) { return active && active->SelectedCount() >= 2; }

}  // namespace

// The first two flags given to Smooth are the horizontal and vertical directions; Shift turns both
// off and leaves just the third, which stays on either way. The last flag confines the work to
// selected dots and is set only on the selection path. The result tells the caller which path ran,
// because the undo caption depends on it: true for the active lattice's selection, false for both
// lattices whole.
bool SmoothCLGrids(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2, T2DEnvelopeDots* active, bool shift, bool ctrl) {
  const bool xy = !shift;
  if (UsesSelection(active)) {
    active->Smooth(xy, xy, true, ctrl, false, true);
    return true;
  }
  for (T2DEnvelopeDots* g : {&grid1, &grid2}) g->Smooth(xy, xy, true, ctrl, false, false);
  return false;
}

// Only the vertical flag is on, so chroma stays where it is. Selection and return value follow the
// same rule as SmoothCLGrids.
bool SmoothCLLuma(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2, T2DEnvelopeDots* active, bool ctrl) {
  if (UsesSelection(active)) {
    active->Smooth(false, true, false, ctrl, false, true);
    return true;
  }
  for (T2DEnvelopeDots* g : {&grid1, &grid2}) g->Smooth(false, true, false, ctrl, false, false);
  return false;
}

// Unlike the two functions above, this looks at the selection of the lattice it is given and not
// at the active box, since each grid has its own button. The threshold is the same: two or more
// selected dots limit the smoothing to them, while none or one smooths the whole lattice.
void SmoothCLGridChroma(T2DEnvelopeDots& lattice, bool ctrl) {
  lattice.Smooth(true, false, true, ctrl, false, lattice.SelectedCount() > 1);
}

// The limit is four fifths of the longest distance between neighbours, measured afresh on each
// call, so every run works from the stretch the last one left. The multiplication comes before the
// integer division: a distance of 101 gives 404 / 5 = 80, whereas 4 / 5 taken first would be 0.
void RelaxCLTensions(T2DEnvelopeDots& lattice) {
  const int32_t d = lattice.MaxNeighbourDistance();
  lattice.RelaxStretched(d * 4 / 5);
}

std::string SmoothCLCaption(bool selection) {
  return selection ? "Smooth selected C/L transform grid points" : "Smooth C/L transform grid";
}

std::string SmoothCLLumaCaption(bool selection) {
  return selection ? "Smooth selected C/L transform grid points luminance" : "Smooth C/L transform grid luminance";
}

// Alt is tested before Shift, so holding both restores gradually and does not clear the depth.
TCLResetKind CLResetKind(bool alt, bool shift) {
  if (alt) return TCLResetKind::Restore;
  if (shift) return TCLResetKind::ClearDepth;
  return TCLResetKind::Rebuild;
}

// These strings are the untranslated keys of the undo captions; LatticesChanged translates them.
std::string CLResetCaption(TCLResetKind kind) {
  switch (kind) {
    case TCLResetKind::Restore:
      return "Restore C/L grid";
    case TCLResetKind::ClearDepth:
      return "Reset C/L shifts";
    default:
      return "Reset C/L grid";
  }
}

// Rebuild matches neither test and leaves the lattice alone. A rebuild goes through the grid box's
// CreateGrid, which a bare lattice cannot reach, so the caller handles that kind with
// ResetWholeLattices. Restore passes the weight 0.1, a partial step toward the start that can be
// repeated.
void ApplyCLReset(T2DEnvelopeDots& lattice, TCLResetKind kind) {
  if (kind == TCLResetKind::Restore) lattice.BlendTowardStart(true, false, 0.1f);
  if (kind == TCLResetKind::ClearDepth) lattice.ClearBrightness(false);
}

// The position in the table is the menu position and also the index the menu handler gets back, so
// entries cannot be reordered on their own. Entry 0 has grid number 0, meaning both grids; entries
// 1 to 4 belong to grid 1 and 5 to 8 to grid 2. The fifth text becomes part of the command's name.
TCLMenuResetItem CLMenuResetItem(int32_t index) {
  static const TCLMenuResetItem items[9] = {
      {TCLMenuReset::All, 0, "Reset all", "Reset C/L grids", "Resetall"},
      {TCLMenuReset::Grid, 1, "Reset Grid 1", "Reset C/L grid 1", "ResetGrid1"},
      {TCLMenuReset::Chroma, 1, "Reset Grid 1 Chroma", "Reset C/L grid 1 chroma", "ResetGrid1Chroma"},
      {TCLMenuReset::Luma, 1, "Reset Grid 1 Luma", "Reset C/L grid 1 luma", "ResetGrid1Luma"},
      {TCLMenuReset::Depth, 1, "Reset Grid 1 Depth changes", "Reset C/L grid 1 depth changes",
       "ResetGrid1Depthchanges"},
      {TCLMenuReset::Grid, 2, "Reset Grid 2", "Reset C/L grid 2", "ResetGrid2"},
      {TCLMenuReset::Chroma, 2, "Reset Grid 2 Chroma", "Reset C/L grid 2 chroma", "ResetGrid2Chroma"},
      {TCLMenuReset::Luma, 2, "Reset Grid 2 Luma", "Reset C/L grid 2 luma", "ResetGrid2Luma"},
      {TCLMenuReset::Depth, 2, "Reset Grid 2 Depth changes", "Reset C/L grid 2 depth changes",
       "ResetGrid2Depthchanges"}};
  // An index outside the table is pulled to the nearest end: -1 yields entry 0, which resets
  // everything, and 12 yields entry 8.
  return items[std::clamp(index, 0, 8)];
}

// All and Grid reach the default branch and change nothing here. They need the boxes to rebuild
// their lattices, so MenuCLResetAllMenuItemClick deals with them before it would call this.
void ApplyCLMenuReset(T2DEnvelopeDots& lattice, TCLMenuReset kind) {
  switch (kind) {
    case TCLMenuReset::Chroma:
      lattice.RestoreStartX();
      break;
    case TCLMenuReset::Luma:
      lattice.BlendYTowardStart(1.0f);
      break;
    case TCLMenuReset::Depth:
      lattice.ClearBrightness(false);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- the page

namespace {

// The mouse on the C/L boxes.
class TCLBoxMouse : public QObject {
public:
  TCLBoxMouse(TCLGridPage& page, QObject* parent) : QObject(parent), P(page) {}

protected:
  // Qt runs an event filter before the watched widget gets the event, so the page has already set
  // the active box, and perhaps a preview, when the box itself handles the press. The downcasts to
  // QMouseEvent rely on the event type tested just before. Positions are cut to whole widget
  // pixels.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<TDisplacementGridBox*>(watched);
    if (box) {
      if (event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        P.CLGridBoxMouseDown(box, m->button(), m->modifiers(), int(m->position().x()), int(m->position().y()));
      } else if (event->type() == QEvent::MouseButtonRelease) {
        P.CLGridBoxMouseUp(box);
      } else if (event->type() == QEvent::MouseMove) {
        auto* m = static_cast<QMouseEvent*>(event);
        P.CLGridBoxMouseMove(box, int(m->position().x()), int(m->position().y()));
      }
    }
    // The base implementation returns false, so the event travels on to the box; returning true
    // here would stop its dots from being dragged.
    return QObject::eventFilter(watched, event);
  }

private:
  // The filter is created as a child of this page and is destroyed with it, so the reference does
  // not outlive its target during normal use.
  TCLGridPage& P;
};

// A button or switch of the page, translated, Width wide.
TGlyphSwitch* CLSwitch(QWidget* page, const char* name, TSwitchKind kind, const char* caption, const char* hint,
                       int32_t width) {
  auto* s = editorpage::NamedSwitch(page, name, kind, Tr(caption), Tr(hint), Tr(hint));
  s->resize(width, 22);
  return s;
}

}  // namespace

// The order of the steps matters. CreateToolsPanel lays out, and ConnectButtons wires, controls
// that CreateButtons and CreateAxisControls have made, and the binding table at the end copies the
// pointers of the boxes and the slider, so it has to be filled after they exist.
TCLGridPage::TCLGridPage(const TPageContext& context, const TGridPageState& state, QWidget* parent)
    : TPage(context, parent), FState(state) {
  setObjectName("CLGridPage");
  CreateGridBoxes();
  CreateButtons();
  CreateAxisControls();
  CreateToolsPanel();
  ConnectButtons();
  CreatePopupMenu();
  // The lattices' edits recompute from the mask key on, as every lattice
  // command of the page does; the angle notifies its unit itself.
  FTable = {
      {DisplacementGridBoxLA, "AL", StageMaskKey, &UnitParameter<&TVantorelPreset::CLGrid, &TCLGridAdjustments::AL>, 0,
       true},
      {DisplacementGridBoxLB, "BL", StageMaskKey, &UnitParameter<&TVantorelPreset::CLGrid, &TCLGridAdjustments::BL>, 0,
       true},
      {CLGridRotationGlyphScrollBar, "GridRotation", StageNone,
       &UnitParameter<&TVantorelPreset::CLGrid, &TCLGridAdjustments::GridRotation>, 272},
  };
}

// ---- controls ----

// The two upright lattices, with the mouse watcher and the shared grid box
// handlers.
void TCLGridPage::CreateGridBoxes() {
  auto* mouse = new TCLBoxMouse(*this, this);
  TDisplacementGridBox* boxes[2] = {nullptr, nullptr};
  const char* boxNames[2] = {"DisplacementGridBoxLA", "DisplacementGridBoxLB"};
  // Both boxes share the same three change handlers; the controller passed in tells them apart
  // where that matters, as in CLGridBoxChangeEnd. Only the paint handlers are set per box, because
  // each plane converts colours in its own way.
  for (int k = 0; k < 2; ++k) {
    auto* b = editorpage::ShapedGridBox(this, boxNames[k], {-1000, 1000, 0, 1000, 2000, 1000, false, true, 9});
    b->installEventFilter(mouse);
    b->OnChangeStart = [this](TController* s) { CLGridBoxChangeStart(s); };
    b->OnChange = [this](TController* s) { CLGridBoxChange(s); };
    b->OnChangeEnd = [this](TController* s) { CLGridBoxChangeEnd(s); };
    boxes[k] = b;
  }
  DisplacementGridBoxLA = boxes[0];
  DisplacementGridBoxLB = boxes[1];
  DisplacementGridBoxLA->OnPaint = [this](TController*) { DisplacementGridBoxLAPaint(); };
  DisplacementGridBoxLB->OnPaint = [this](TController*) { DisplacementGridBoxLBPaint(); };
}

// The page's buttons: reset, pins, grid size, the menu, and the smoothing
// and resets of both grids, of the luma and of each grid.
void TCLGridPage::CreateButtons() {
  TransformLCResetGlyphSwitch =
      CLSwitch(this, "TransformLCResetGlyphSwitch", skButton, "", "Reset C/L grid settings", 24);
  GridCLPinNeutralsButton = CLSwitch(this, "GridCLPinNeutralsButton", skButton, "Pin Neutral",
                                     "Pin points on central (neutral) vertical axis.", 80);
  GridCLPinAllButton = CLSwitch(
      this, "GridCLPinAllButton", skTumbler, "Pin All",
      "Pin all points on the grids. When all points are pinned, they don't follow their neighbors, and each point "
      "can be moved individually",
      64);
  GridCLSizeComboBox = editorpage::Named(new TQelComboBoxController(this), "GridCLSizeComboBox");
  GridCLSizeComboBox->SetCaption(CLGridSizeItems);
  GridCLSizeComboBox->Hint = Tr("C/L grid division");
  {
    // The starting item is chosen with the combo box's change lock raised. The increment and the
    // decrement have to stay paired, or the lock would remain raised after construction.
    ++GridCLSizeComboBox->ChangeLock;
    GridCLSizeComboBox->SetSelectorPosition(2);
    --GridCLSizeComboBox->ChangeLock;
  }
  GridCLSizeComboBox->resize(40, 22);
  CLGridPopupMenuGlyphSwitch = CLSwitch(this, "CLGridPopupMenuGlyphSwitch", skButton, "", "", 24);
  TransformLCSmoothGlyphSwitch = CLSwitch(this, "TransformLCSmoothGlyphSwitch", skButton, "Smooth",
                                          "Smooth selected or all points on both grids", 60);
  TransformLCResetLGlyphSwitch =
      CLSwitch(this, "TransformLCResetLGlyphSwitch", skButton, "Reset Luma",
               "Reset luminance (vertical adjustments) of both grids. Color (horizontal movement) is not changed.", 80);
  TransformLCSmoothLGlyphSwitch = CLSwitch(
      this, "TransformLCSmoothLGlyphSwitch", skButton, "Smooth Luma",
      "Smooth luminance (vertical adjustments) of both grids. Color (horizontal movement) is not changed.", 90);
  TransformLCResetAGlyphSwitch =
      CLSwitch(this, "TransformLCResetAGlyphSwitch", skButton, "Reset Grid 1",
               "Reset horizontal movements of grid 1. Luminance (vertical position) is not changed.", 90);
  TransformLCSmoothAGlyphSwitch = CLSwitch(
      this, "TransformLCSmoothAGlyphSwitch", skButton, "Smooth Grid 1",
      "Smooth horizontal movements of grid 1. Luminance (vertical position) is not changed. Ctrl-click to prevent "
      "neutral axis from smoothing.",
      90);
  TransformLCResetBGlyphSwitch =
      CLSwitch(this, "TransformLCResetBGlyphSwitch", skButton, "Reset Grid 2",
               "Reset horizontal movements of grid 2. Luminance (vertical position) is not changed.", 90);
  TransformLCSmoothBGlyphSwitch = CLSwitch(
      this, "TransformLCSmoothBGlyphSwitch", skButton, "Smooth Grid 2",
      "Smooth horizontal movements of grid 2. Luminance (vertical position) is not changed. Ctrl-click to prevent "
      "neutral axis from smoothing.",
      90);
}

// The axis: its picker, the angle slider and the picture of the planes'
// directions.
void TCLGridPage::CreateAxisControls() {
  CLGridRotationPickerGSwitch =
      CLSwitch(this, "CLGridRotationPickerGSwitch", skTumbler, "P",
               "Pick a color to rotate grid planes so Grid 1 will go through the picked color.", 22);
  auto* slider = editorpage::Named(new TGlyphScrollBarWithCaption(this), "CLGridRotationGlyphScrollBar");
  slider->SetCaption(Tr("Axis angle"));
  slider->SetMin(-90);
  slider->SetMax(90);
  slider->SetDefaultValue(0);
  slider->SetValueSilent(0);
  slider->SetUnitsStr("\xC2\xB0");
  slider->Tag = 1;
  slider->Hint =
      Tr("Axis rotation allow rotation of grid planes in color space. Planes always have neutrals in the center and "
         "orthogonal to each other.");
  slider->OnChange = [this](TController*) { CLGridRotationGlyphScrollBarChange(); };
  // Moving the slider recomputes the image through OnChange but records nothing; the undo step is
  // added here, so one drag gives one step however many values it passed. The caption joins the
  // slider's caption and its value text at the moment of release. A raised update lock skips all
  // of it, undo step included.
  slider->OnChangeEnd = [this, slider](TController*) {
    if (Context.Doc.UpdateLockCount > 0) return;
    Context.Doc.AddUndoStep(Tr("Change ") + slider->Caption() + Tr(" to ") + slider->ValueText(slider->Value()), false);
    Context.Doc.UpdateImage(true, false);
    emit DistributionRedrawWanted(true);
    DrawCLAxisPosition();
  };
  CLGridRotationGlyphScrollBar = slider;
  CLAxisPositionImage = new TQelImage(this);
  CLAxisPositionImage->setObjectName("CLAxisPositionImage");
}

void TCLGridPage::CreateToolsPanel() {
  namespace ep = editorpage;
  TransformCLToolsPanel = new QWidget(this);
  TransformCLToolsPanel->setObjectName("TransformCLToolsPanel");
  auto* sides = new QHBoxLayout(TransformCLToolsPanel);
  sides->setContentsMargins(0, 0, 4, 0);
  auto* column = new QVBoxLayout();
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(4);
  // The stretch factor gives the column of button rows all the spare width, so the axis picture,
  // added last without one, keeps to the right edge.
  sides->addLayout(column, 1);
  ep::AddRow(column, {ep::Sized(TransformLCSmoothGlyphSwitch, 60, 22), ep::Sized(TransformLCResetLGlyphSwitch, 80, 22),
                      ep::Sized(TransformLCSmoothLGlyphSwitch, 90, 22)});
  ep::AddRow(column,
             {ep::Sized(TransformLCResetAGlyphSwitch, 90, 22), ep::Sized(TransformLCSmoothAGlyphSwitch, 90, 22),
              ep::Sized(TransformLCResetBGlyphSwitch, 90, 22), ep::Sized(TransformLCSmoothBGlyphSwitch, 90, 22)});
  ep::AddRow(column,
             {ep::Sized(CLGridRotationPickerGSwitch, 22, 22), ep::Sized(CLGridRotationGlyphScrollBar, 250, 22)});
  // The stretch takes the leftover height, which keeps the three rows together at the top when the
  // panel is taller than they need.
  column->addStretch(1);
  sides->addWidget(ep::Sized(CLAxisPositionImage, 96, 96), 0, Qt::AlignTop | Qt::AlignRight);
}

void TCLGridPage::ConnectButtons() {
  // Adapts a member function without parameters to the click callback, which passes a controller
  // the handlers have no use for.
  const auto click = [this](TGlyphSwitch* s, void (TCLGridPage::*handler)()) {
    s->OnClick = [this, handler](TController*) { (this->*handler)(); };
  };
  click(TransformLCResetGlyphSwitch, &TCLGridPage::TransformLCResetGlyphSwitchClick);
  click(GridCLPinNeutralsButton, &TCLGridPage::GridCLPinNeutralsButtonClick);
  // This switch has two handlers with separate jobs: the change handler writes the pins whenever
  // the state changes, and the click handler only records the undo step. A change of state that
  // does not come from a click therefore adds no step by way of this page.
  GridCLPinAllButton->OnChange = [this](TController*) { GridCLPinAllButtonChange(); };
  click(GridCLPinAllButton, &TCLGridPage::GridCLPinAllButtonClick);
  click(GridCLSizeComboBox, &TCLGridPage::GridCLSizeComboBoxClick);
  click(CLGridPopupMenuGlyphSwitch, &TCLGridPage::CLGridPopupMenuGlyphSwitchClick);
  click(TransformLCSmoothGlyphSwitch, &TCLGridPage::TransformLCSmoothGlyphSwitchClick);
  click(TransformLCResetLGlyphSwitch, &TCLGridPage::TransformLCResetLGlyphSwitchClick);
  click(TransformLCSmoothLGlyphSwitch, &TCLGridPage::TransformLCSmoothLGlyphSwitchClick);
  click(TransformLCResetAGlyphSwitch, &TCLGridPage::TransformLCResetAGlyphSwitchClick);
  click(TransformLCResetBGlyphSwitch, &TCLGridPage::TransformLCResetBGlyphSwitchClick);
  click(TransformLCSmoothAGlyphSwitch, &TCLGridPage::TransformLCSmoothAGlyphSwitchClick);
  click(TransformLCSmoothBGlyphSwitch, &TCLGridPage::TransformLCSmoothBGlyphSwitchClick);
}

// The page's pop-up menu: the resets, the A/B page's pin and selection
// commands, the lattice repairs and the page preset.
void TCLGridPage::CreatePopupMenu() {
  CLPopupMenu = new QMenu(this);
  CLPopupMenu->setObjectName("CLPopupMenu");
  // Keys reach the menu through the window's shortcut filter only.
  const auto item = [this](const std::string& name, const char* caption, const QKeySequence& keys,
                           std::function<void()> fn) {
    TCommand row{"CLPopupMenu." + name, caption, {}, false, false, {}, std::move(fn)};
    if (!keys.isEmpty()) row.Keys = {keys};
    return Context.Commands.Add(CLPopupMenu, std::move(row));
  };
  const auto ab = [this](TABGridCommand command) { return [this, command] { emit ABGridCommandWanted(command); }; };
  // The index is captured by value, since the callbacks run long after the loop has ended. It
  // addresses the same entry of CLMenuResetItem here and in the handler.
  for (int32_t i = 0; i < 9; ++i)
    CLPopupResetItems[size_t(i)] =
        item(CLMenuResetItem(i).Name, CLMenuResetItem(i).Caption, {}, [this, i] { MenuCLResetAllMenuItemClick(i); });
  // This entry runs the button's own handler, which reads the Shift key itself, so holding Shift
  // while choosing it gives the same small step as a Shift-click on the button.
  CLPopupResetLuma =
      item("ResetLumachanges", "Reset Luma changes", {}, [this] { TransformLCResetLGlyphSwitchClick(); });
  CLPopupMenu->addSeparator();
  // The selection commands and "Pin All" are the A/B page's.
  CLPopupPinAll = item("PinAll", "Pin All", QKeySequence(Qt::CTRL | Qt::Key_F), ab(TABGridCommand::PinAll));
  CLPopupSelectPinned = item("Selectallpinneddots", "Select all pinned dots", {}, ab(TABGridCommand::SelectPinned));
  CLPopupSelectMoved = item("Selectallmoveddots", "Select all moved dots", {}, ab(TABGridCommand::SelectMoved));
  CLPopupExpandSelection = item("Expandselection", "Expand selection", {}, ab(TABGridCommand::ExpandSelection));
  CLPopupMenu->addSeparator();
  CLPopupSmoothTensions = item("Smoothtensions", "Smooth tensions", {}, [this] { MenuCLGridSmoothTensionsClick(); });
  CLPopupRemoveOverlappings =
      item("Removeoverlappings", "Remove overlappings", {}, [this] { MenuCLGridRemoveOverlappingsClick(); });
  CLPopupMenu->addSeparator();
  CLPopupSavePreset =
      item("SaveCLgridpresettofile", "Save C/L grid preset to file...", {}, [this] { emit PresetSaveWanted(); });
}

// The second box stays active if it already was; with no active box, or any other one, the first
// takes over. Keyboard focus follows the same preference and is moved only when the second box
// does not hold it.
void TCLGridPage::PageShown() {
  if (FState.ActiveGridBox != DisplacementGridBoxLB) SetActiveGridBox(DisplacementGridBoxLA);
  if (!DisplacementGridBoxLB->ManualFocus()) DisplacementGridBoxLA->SetManualFocus(true);
}

void TCLGridPage::PlaceControls(QSize pageControl) {
  const TCLPageLayout l = CLPageLayout(pageControl);
  DisplacementGridBoxLA->setGeometry(l.BoxLA);
  DisplacementGridBoxLB->setGeometry(l.BoxLB);
  // The top strip: the grid commands, the menu at the right edge.
  int32_t x = 5;
  // Each control starts 4 pixels after the one before. With the widths from CreateButtons, 24, 80,
  // 64 and 40, they stand at 5, 33, 117 and 185, and x ends at 229.
  for (QWidget* w : std::initializer_list<QWidget*>{TransformLCResetGlyphSwitch, GridCLPinNeutralsButton,
                                                    GridCLPinAllButton, GridCLSizeComboBox}) {
    w->move(x, 3);
    x += w->width() + 4;
  }
  // In a page 500 wide the menu button stands at 473, which leaves 3 pixels to the right of its
  // 24. In a page 200 wide the right-aligned place would be 173, on top of the pin button, so x
  // wins and the button goes to 229 even though that is past the edge.
  CLGridPopupMenuGlyphSwitch->move(std::max(x, pageControl.width() - 27), 3);
  TransformCLToolsPanel->setGeometry(l.Tools);
  emit DistributionRedrawWanted(true);
}

// ---- binding ----

TCLGridAdjustments* TCLGridPage::Unit() const { return Context.Doc.Preset ? Context.Doc.Preset->CLGrid : nullptr; }

void TCLGridPage::Bind(TVantorelPreset& preset) {
  TPage::Bind(preset);
  // Silently, as every binding: the angle's state only, no redraw and no
  // recomputation.
  UpdateAxisState();
}

void TCLGridPage::BindUnit(TCLGridAdjustments* unit) { BindTableToUnit(Bindings(), Context.Doc.Preset.get(), unit); }

// ---- axis ----

void TCLGridPage::UpdateAxisState() {
  const TCLGridAdjustments* unit = Unit();
  // Without a unit the slider's middle position is assumed; the range from -90 to 90 is symmetric,
  // so that stands for an unrotated axis.
  const double position = unit ? unit->GridRotation->Value : 0.5;
  // The geometry depends on the selected colour model as well as on the angle, so it is out of
  // date after a change of either until this has run again.
  FAxis = TCLPlaneGeometry::FromSlider(position, SelectedColorModel().Id);
  // The calculation takes the scale as a setting of its own.
  Context.Doc.CLAxisScale = float(FAxis.Scale);
}

// The axis state is refreshed even before the application is ready, so later conversions find it
// current; drawing and recomputing wait for readiness. The undo step belongs to the slider's
// OnChangeEnd.
void TCLGridPage::CLGridRotationGlyphScrollBarChange() {
  UpdateAxisState();
  if (!AppReady) return;
  DrawCLAxisPosition();
  if (Context.Doc.UpdateLockCount <= 0) Context.Doc.UpdateImage(true, false);
}

void TCLGridPage::DrawCLAxisPosition() {
  // A widget that has not been laid out can have no extent, so each side is taken as at least one
  // pixel.
  const int32_t w = std::max(CLAxisPositionImage->width(), 1), h = std::max(CLAxisPositionImage->height(), 1);
  TImage32Holder plane(w, h);
  // If the picture has no pixel memory, the image shown so far is kept.
  if (!plane->Data) return;
  DrawABPlaneBackground(plane.I, VantorelPreferences().Checked("BorderColorPlanesCheckBox"), 40);
  DrawAxisOverlay(plane.I);
  TBitmap bitmap(w, h, pf32bit);
  TImage32::CopyTo(plane.I, bitmap);
  CLAxisPositionImage->SetBackground(bitmap);
  CLAxisPositionImage->update();
}

void TCLGridPage::DrawAxisOverlay(TImage32& picture) const {
  if (!picture.Data || picture.Width <= 0 || picture.Height <= 0) return;
  const int32_t w = picture.Width, h = picture.Height;
  // Painted in place: the picture's pixels are 32-bit B, G, R, A in memory.
  QImage image(reinterpret_cast<uchar*>(picture.Data), w, h, w * 4, QImage::Format_RGB32);
  QPainter painter(&image);
  const TCLGridAdjustments* unit = Unit();
  const double position = unit ? unit->GridRotation->Value : 0.5;
  const TCLAxisOverlay o =
      CLAxisOverlayGeometry(w, h, CLAxisAngleOf(position), FState.Editor.PickerA, FState.Editor.PickerB);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(Qt::black);
  painter.drawLine(o.Line1[0], o.Line1[1], o.Line1[2], o.Line1[3]);
  painter.drawLine(o.Line2[0], o.Line2[1], o.Line2[2], o.Line2[3]);
  // Each label where its axis points, kept whole inside the picture and
  // ringed in white, so that it reads on the plane's dark colours too.
  painter.setFont(AxisLabelFont());
  // The label of axis 1 is drawn second, so it stays on top when the two overlap.
  for (const auto& [text, at] : {std::pair{QStringLiteral("2+"), o.Label2}, std::pair{QStringLiteral("1+"), o.Label1}})
    DrawTextWithHalo(painter, AxisLabelBox(text, at[0], at[1], w, h), text, Qt::black, Qt::white);
  painter.setPen(QColor(0, 0, 255));
  painter.drawLine(o.Cross[0] - 3, o.Cross[1] - 3, o.Cross[0] + 3, o.Cross[1] + 3);
  painter.drawLine(o.Cross[0] - 3, o.Cross[1] + 3, o.Cross[0] + 3, o.Cross[1] - 3);
}

QFont TCLGridPage::AxisLabelFont() const { return CLAxisPositionImage->font(); }

// Measures with the same font that DrawAxisOverlay paints with; with different fonts the box would
// not fit the text. The bounds leave one pixel free on every side: in a 96 x 96 picture they span
// pixels 1 to 94.
QRect TCLGridPage::AxisLabelBox(const QString& text, int32_t x, int32_t y, int32_t width, int32_t height) const {
  return TextBoxInside(QFontMetrics(AxisLabelFont()), text, x, y, QRect(1, 1, width - 2, height - 2));
}

// ---- grid boxes ----

void TCLGridPage::CLGridBoxChangeStart(TController*) {
  // Both boxes take a snapshot whichever one is being dragged, so the two snapshots date from the
  // same moment.
  for (TDisplacementGridBox* b : {DisplacementGridBoxLA, DisplacementGridBoxLB}) b->SnapshotDots();
  emit GridDragStarted();
}

// Only raises flags for the distributions that an edit of the lattices makes stale; nothing is
// computed here, and without a calculator there is nothing to mark.
void TCLGridPage::RaiseDistributionsAfterChange() {
  TVantorelDocument& doc = Context.Doc;
  if (!doc.DistributionCalculator) return;
  for (auto flag : {TVantorelDistributionCalculator::dfModelCurves, TVantorelDistributionCalculator::dfRGBCurves,
                    TVantorelDistributionCalculator::dfCurves2D})
    doc.DistributionCalculator->Set(flag, true);
}

void TCLGridPage::CLGridBoxChange(TController*) {
  TVantorelDocument& doc = Context.Doc;
  // With the update lock held, the page switch, the activation of the effect and the recomputation
  // are all skipped, while the distributions are still marked afterwards. The effect is activated
  // before the image update, so that the update already sees it as active.
  if (doc.UpdateLockCount == 0) {
    emit PageSwitchWanted(piCLGrid, true);
    if (doc.Preset && doc.Preset->Chain) doc.Preset->Chain->ActivateActiveEffect();
    doc.UpdateImage(true, false);
  }
  RaiseDistributionsAfterChange();
}

// Runs once when a drag ends and records the single undo step for it. The image is already up to
// date from the change handler, so nothing is recomputed.
void TCLGridPage::CLGridBoxChangeEnd(TController* sender) {
  Context.Doc.AddUndoStep(Tr(sender == DisplacementGridBoxLB ? "Transform BL Grid Move" : "Transform AL Grid Move"),
                          false);
}

void TCLGridPage::CLGridBoxMouseDown(TDisplacementGridBox* box, Qt::MouseButton button, Qt::KeyboardModifiers keys,
                                     int x, int y) {
  if (!box) return;
  // Done before any test of key or tool, so a press that does nothing else still makes its box the
  // active one.
  SetActiveGridBox(box);
  // Alt without Shift wins over the current tool: with the pull-in tool chosen, an Alt press
  // previews and edits nothing. The preview step stays set until CLGridBoxMouseUp clears it. With
  // Shift held as well, the press goes on to the tool code below.
  if (keys.testFlag(Qt::AltModifier) && !keys.testFlag(Qt::ShiftModifier)) {
    // The stage of this box alone while the press holds.
    Context.Doc.PreviewStep = box == DisplacementGridBoxLB ? psCLGridLB : psCLGridLA;
    Recompute();
    return;
  }
  const int32_t tool = CurrentTool();
  if (button != Qt::LeftButton || (tool != toolPullIn && tool != toolPushOut)) return;
  // False converts widget pixels to plane units; the overlay passes true for the opposite
  // direction. The tool works in plane units.
  const QPoint plane = box->Calibrate(x, y, false);
  const bool shift = keys.testFlag(Qt::ShiftModifier);
  // The lattice is taken from the pressed box, so the two that EditLattices hands over are
  // ignored; the call is still needed for its calculator pause, cache reset and repaint. Both
  // tools share one operation, and the sign of the strength separates them: 0.2 pulls in, -0.2
  // pushes out.
  EditLattices([&](T2DEnvelopeDots&, T2DEnvelopeDots&) {
    T2DEnvelopeDots& l = *box->Lattice();
    l.PullInPushOut(false, l.SelectedCount() <= 2, float(plane.x()), float(plane.y()),
                    tool == toolPullIn ? 0.2f : -0.2f, true, true, shift);
  });
  box->update();
  emit PageSwitchWanted(piCLGrid, true);
  LatticesChanged(tool == toolPullIn ? "CL Grid Pull In" : "CL Grid Push Out");
}

void TCLGridPage::CLGridBoxMouseMove(TDisplacementGridBox* box, int x, int y) {
  if (!box || !Context.Doc.CurrentLut()) return;
  const T2DEnvelopeDots& l = *box->Lattice();
  QPoint point;
  // During a drag the read-out follows the edited dot itself, which need not be exactly under the
  // pointer. The edit indices are checked at both ends before they are used, and when they are out
  // of range the pointer's position is taken instead.
  if (box->Dragging() && l.EditCol >= 0 && l.EditRow >= 0 && l.EditCol < l.Cols && l.EditRow < l.Rows) {
    point = QPoint(l.Dots[l.EditCol][l.EditRow].X, l.Dots[l.EditCol][l.EditRow].Y);
    SetActiveGridBox(box);
  } else {
    point = box->Calibrate(x, y, false);
  }
  // The read-out shows the colour of the plane point.
  double L = 0, A = 0, B = 0;
  if (box == DisplacementGridBoxLB)
    FAxis.FromGrid2(point.x(), point.y(), L, A, B);
  else
    FAxis.FromGrid1(point.x(), point.y(), L, A, B);
  PickPlanePoint(FState, Context.Tools, Context.Doc, L, A, B);
  // The axis picture carries a cross at the picker's colour, so it is redrawn along with each new
  // pick.
  DrawCLAxisPosition();
}

void TCLGridPage::CLGridBoxMouseUp(TDisplacementGridBox*) {
  // Step 0 means that no preview is running. Without this test every ordinary release on a box
  // would invalidate the stage and recompute the image.
  if (Context.Doc.PreviewStep == 0) return;
  Context.Doc.PreviewStep = 0;
  Recompute();
}

// The chart patches' lines; the picker's colour on a C/L box: a line from
// where the lattice takes it to where it is, a cross at the source and an
// arrowhead at the result; while the picker is live, the nearest dot framed.
void TCLGridPage::PaintOverlay(TDisplacementGridBox* box, bool grid2) {
  const TEditorPatternState& s = FState.Editor;
  const auto onPlane = [&](double l, double a, double b) {
    int32_t gx = 0, gy = 0;
    if (grid2)
      FAxis.ToGrid2(l, a, b, gx, gy);
    else
      FAxis.ToGrid1(l, a, b, gx, gy);
    return QPoint(gx, gy);
  };
  const QPoint picked = onPlane(s.PickerL, s.PickerA, s.PickerB);
  // Interpolation works in place: the plane point goes in through rx and ry and comes back
  // displaced. The third value is required by the call but not drawn.
  float rx = float(picked.x()), ry = float(picked.y()), rz = 0;
  box->Lattice()->Interpolation(rx, ry, rz);
  const QPoint source = box->Calibrate(picked.x(), picked.y(), true);
  const QPoint result = box->Calibrate(int32_t(std::lround(rx)), int32_t(std::lround(ry)), true);
  QPainter p(box);
  p.setPen(Qt::white);
  for (const TChartPatchLine& line : PatchLinesOn(FState, false)) {
    const QPoint ref = onPlane(line.RefL, line.RefA, line.RefB),
                 sample = onPlane(line.SampleL, line.SampleA, line.SampleB);
    p.drawLine(box->Calibrate(ref.x(), ref.y(), true), box->Calibrate(sample.x(), sample.y(), true));
  }
  p.setPen(QPen(QColor(0, 0, 255)));
  p.drawLine(result, source);
  p.setPen(Qt::black);
  p.drawLine(source + QPoint(-5, -5), source + QPoint(5, 5));
  p.drawLine(source + QPoint(-5, 5), source + QPoint(5, -5));
  // The white cross is the black one moved a pixel to the right, so the mark stands out on light
  // and dark backgrounds alike.
  p.setPen(Qt::white);
  p.drawLine(source + QPoint(-4, -5), source + QPoint(6, 5));
  p.drawLine(source + QPoint(-4, 5), source + QPoint(6, -5));
  const double dx = source.x() - result.x(), dy = source.y() - result.y();
  const double d = std::hypot(dx, dy);
  // The vector from result to source is scaled to length 1, turned by 0.3 radians to either side
  // and drawn 10 pixels long from the result. With the source 100 pixels to the right, the barbs
  // end at (10, 3) and (10, -3) from the result. Below one pixel there is no useful direction, and
  // at zero the division would fail, so no head is drawn.
  if (d >= 1) {
    p.setPen(QPen(QColor(0, 0, 255)));
    for (double turn : {0.3, -0.3}) {
      const double ux = (dx * std::cos(turn) - dy * std::sin(turn)) / d;
      const double uy = (dx * std::sin(turn) + dy * std::cos(turn)) / d;
      p.drawLine(result, result + QPoint(int(std::lround(ux * 10)), int(std::lround(uy * 10))));
    }
  }
  if (s.PickerLive) {
    int32_t c = -1, r = -1;
    box->Lattice()->NearestIndexAt(picked.x(), picked.y(), c, r);
    // The indices start at -1, so a search that sets neither leaves the dots unread and no frame
    // is drawn.
    if (c >= 0 && r >= 0) {
      const QPoint at = box->CalibrateDot(box->Lattice()->Dots[c][r], true);
      p.setPen(QColor(208, 208, 208));
      p.drawRect(at.x() - 7, at.y() - 7, 14, 14);
    }
  }
}

void TCLGridPage::DisplacementGridBoxLAPaint() { PaintOverlay(DisplacementGridBoxLA, false); }
void TCLGridPage::DisplacementGridBoxLBPaint() { PaintOverlay(DisplacementGridBoxLB, true); }

// ---- buttons and menu ----

template <class Fn>
void TCLGridPage::EditLattices(Fn&& edit) {
  {
    // The calculator is paused while the dots are written and the cache is dropped, and resumes at
    // the end of this inner block, before the repaint. Neither an undo step nor a recomputation
    // happens here, so a caller that alters the transform has to follow with LatticesChanged.
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    edit(*DisplacementGridBoxLA->Lattice(), *DisplacementGridBoxLB->Lattice());
    // Dots written here bypass the grid parameters' own notification.
    TVantorelPreset* preset = Context.Doc.Preset.get();
    if (preset && preset->Chain && Unit()) preset->Chain->ResetCache(Unit());
  }
  RepaintBoxes();
}

// The stage is invalidated even when the update lock is held; only the image update is skipped, so
// the next update that does run still finds the stage marked.
void TCLGridPage::Recompute() {
  editorpage::Invalidate(Context.Doc, LatticeStage());
  if (Context.Doc.UpdateLockCount == 0) Context.Doc.UpdateImage(true, false);
}

int32_t TCLGridPage::CurrentTool() const {
  const TQelRadioGroup* tools = FState.Tools.ToolQelRadioGroup;
  return tools ? tools->ItemIndexWithSubtools() : 0;
}

void TCLGridPage::RepaintBoxes() {
  DisplacementGridBoxLA->update();
  DisplacementGridBoxLB->update();
}

// Takes the untranslated caption, since it is translated here. It is called after EditLattices has
// returned, so the undo step is added once the edit is complete and the calculator's pause is
// over.
void TCLGridPage::LatticesChanged(const std::string& undoCaption) {
  Context.Doc.AddUndoStep(Tr(undoCaption), false);
  Recompute();
}

bool TCLGridPage::PinAllOn() const { return GridCLPinAllButton->State(); }

// The pins are set again after CreateGrid, so a rebuilt lattice agrees with the Pin All switch,
// and the lattice is fetched from the box anew at that point. It neither pauses the calculator nor
// drops the cache, which is why its callers run it inside EditLattices.
void TCLGridPage::ResetWholeLattices(bool grid1, bool grid2) {
  const bool pinAll = PinAllOn();
  for (TDisplacementGridBox* b : {grid1 ? DisplacementGridBoxLA : nullptr, grid2 ? DisplacementGridBoxLB : nullptr}) {
    if (!b) continue;
    b->CreateGrid();
    if (pinAll) b->Lattice()->PinAll();
  }
}

void TCLGridPage::TransformLCResetGlyphSwitchClick() {
  // The keys are read once, before the edit, so the work done and the undo caption cannot disagree
  // if a key is released in between.
  const TCLResetKind kind = CLResetKind(KeyStateDown(VK_MENU), KeyStateDown(VK_SHIFT));
  EditLattices([&](T2DEnvelopeDots& la, T2DEnvelopeDots& lb) {
    if (kind == TCLResetKind::Rebuild) {
      ResetWholeLattices(true, true);
    } else {
      ApplyCLReset(la, kind);
      ApplyCLReset(lb, kind);
    }
  });
  LatticesChanged(CLResetCaption(kind));
}

void TCLGridPage::TransformLCSmoothGlyphSwitchClick() {
  TDisplacementGridBox* active = FState.ActiveGridBox;
  bool selection = false;
  EditLattices([&](T2DEnvelopeDots& la, T2DEnvelopeDots& lb) {
    selection =
        SmoothCLGrids(la, lb, active ? active->Lattice() : nullptr, KeyStateDown(VK_SHIFT), KeyStateDown(VK_CONTROL));
  });
  // EditLattices has already repainted this page's two boxes; the active box comes from state
  // handed to the page and is repainted in its own right.
  if (active) active->update();
  LatticesChanged(SmoothCLCaption(selection));
}

void TCLGridPage::TransformLCSmoothLGlyphSwitchClick() {
  TDisplacementGridBox* active = FState.ActiveGridBox;
  bool selection = false;
  EditLattices([&](T2DEnvelopeDots& la, T2DEnvelopeDots& lb) {
    selection = SmoothCLLuma(la, lb, active ? active->Lattice() : nullptr, KeyStateDown(VK_CONTROL));
  });
  if (active) active->update();
  LatticesChanged(SmoothCLLumaCaption(selection));
}

void TCLGridPage::TransformLCSmoothAGlyphSwitchClick() {
  EditLattices([&](T2DEnvelopeDots& la, T2DEnvelopeDots&) { SmoothCLGridChroma(la, KeyStateDown(VK_CONTROL)); });
  LatticesChanged("Smooth C/L transform A");
}

void TCLGridPage::TransformLCSmoothBGlyphSwitchClick() {
  EditLattices([&](T2DEnvelopeDots&, T2DEnvelopeDots& lb) { SmoothCLGridChroma(lb, KeyStateDown(VK_CONTROL)); });
  LatticesChanged("Smooth C/L transform B");
}

void TCLGridPage::TransformLCResetAGlyphSwitchClick() {
  EditLattices([](T2DEnvelopeDots& la, T2DEnvelopeDots&) { la.RestoreStartX(); });
  LatticesChanged("Reset C/L A");
}

void TCLGridPage::TransformLCResetBGlyphSwitchClick() {
  EditLattices([](T2DEnvelopeDots&, T2DEnvelopeDots& lb) { lb.RestoreStartX(); });
  LatticesChanged("Reset C/L B");
}

void TCLGridPage::TransformLCResetLGlyphSwitchClick() {
  const bool shift = KeyStateDown(VK_SHIFT);
  EditLattices([&](T2DEnvelopeDots& la, T2DEnvelopeDots& lb) {
    ResetCLLuma(la, shift);
    ResetCLLuma(lb, shift);
  });
  LatticesChanged("Reset C/L luminance");
}

void TCLGridPage::GridCLPinNeutralsButtonClick() {
  // Pins do not change the transform: no recomputation.
  PinCLNeutrals(*DisplacementGridBoxLA->Lattice(), *DisplacementGridBoxLB->Lattice());
  RepaintBoxes();
  Context.Doc.AddUndoStep(Tr("C/L Pin Neutrals"), false);
}

// Overwrites the pins of both lattices completely: switching off also clears those set with Pin
// Neutral or one by one.
void TCLGridPage::GridCLPinAllButtonChange() {
  for (TDisplacementGridBox* b : {DisplacementGridBoxLA, DisplacementGridBoxLB}) {
    if (PinAllOn())
      b->Lattice()->PinAll();
    else
      b->Lattice()->UnPinAll();
  }
  RepaintBoxes();
}

void TCLGridPage::GridCLPinAllButtonClick() { Context.Doc.AddUndoStep(Tr("Set C/L Pin All"), false); }

void TCLGridPage::GridCLSizeComboBoxClick() {
  const int32_t n = CLGridSizeOfItem(GridCLSizeComboBox->SelectorPosition());
  const bool pinAll = PinAllOn();
  // The lock is held while the boxes take their new bounds, so a change handler called in between
  // does not recompute with one lattice resized and the other not.
  ++Context.Doc.UpdateLockCount;
  EditLattices([&](T2DEnvelopeDots&, T2DEnvelopeDots&) {
    for (TDisplacementGridBox* b : {DisplacementGridBoxLA, DisplacementGridBoxLB}) {
      ResizeCLLattice(*b->Lattice(), n, pinAll);
      b->LatticeBoundsChanged();
    }
  });
  // Has to be lowered before LatticesChanged, because Recompute leaves the image alone while the
  // lock is held.
  --Context.Doc.UpdateLockCount;
  LatticesChanged("Switch C/L grid size");
}

void TCLGridPage::CLGridPopupMenuGlyphSwitchClick() {
  // popup returns at once and the chosen entry runs later through its command; the menu's corner
  // is placed on the button's top left corner.
  CLPopupMenu->popup(CLGridPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
}

void TCLGridPage::MenuCLResetAllMenuItemClick(int32_t index) {
  const TCLMenuResetItem item = CLMenuResetItem(index);
  EditLattices([&](T2DEnvelopeDots& la, T2DEnvelopeDots& lb) {
    // Testing for the other grid's number lets 0 stand for both. Entry 0 gives true and true, so
    // both lattices are rebuilt; entry 5, with grid 2, gives false and true. The same tests below
    // choose the lattices for partial resets: entry 3, the luma of grid 1, reaches only the first.
    if (item.Kind == TCLMenuReset::All || item.Kind == TCLMenuReset::Grid) {
      ResetWholeLattices(item.Grid != 2, item.Grid != 1);
      return;
    }
    if (item.Grid != 2) ApplyCLMenuReset(la, item.Kind);
    if (item.Grid != 1) ApplyCLMenuReset(lb, item.Kind);
  });
  LatticesChanged(item.UndoCaption);
}

void TCLGridPage::MenuCLGridSmoothTensionsClick() {
  // Each lattice is relaxed against its own longest distance, so a strongly stretched grid does
  // not set the limit for the other.
  EditLattices([](T2DEnvelopeDots& la, T2DEnvelopeDots& lb) {
    RelaxCLTensions(la);
    RelaxCLTensions(lb);
  });
  LatticesChanged("C/L grid smooth tensions");
}

// The A/B lattices, as the A/B page's own command does.
void TCLGridPage::MenuCLGridRemoveOverlappingsClick() { emit ABGridCommandWanted(TABGridCommand::RemoveOverlappings); }
