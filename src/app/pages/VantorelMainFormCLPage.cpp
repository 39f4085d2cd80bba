// The "C/L" page of the main window: its controls, the axis state, the
// grid boxes' events and overlay, the buttons and the pop-up menu. The
// lattice commands themselves are CLGridPage's; every plane placement goes
// through TCLPlaneGeometry.


#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>

#include <cmath>
#include <exception>

#include "app/pages/CLGridPage.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/WindowLayout.h"
#include "app/document/PreferencesModel.h"
#include "app/pages/PresetBindings.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/TransformPage.h"
#include "app/VantorelMainForm.h"
#include "app/pages/VantorelMainFormPages.h"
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
#include "app/pages/VolumePage.h"

namespace {

// Looks the unit up afresh on each call, so no helper here holds a pointer across a change of
// preset. The result is null without a preset, and the callers test it before use.
TCLGridAdjustments* CLUnit(const TVantorelMainForm& f) { return f.Doc.Preset ? f.Doc.Preset->CLGrid : nullptr; }

// Both boxes are null until CreateCLGridPage has stored them, which is why the handlers below test
// them before they touch a lattice.
TDisplacementGridBox* BoxLA(const TVantorelMainForm& f) { return f.PresetControls.DisplacementGridBoxLA; }
TDisplacementGridBox* BoxLB(const TVantorelMainForm& f) { return f.PresetControls.DisplacementGridBoxLB; }

// Dots written here bypass the grid parameters' own notification.
void CLUnitChanged(TVantorelMainForm& f) {
  // The edits go straight into the dots, so the chain has to be told to drop the unit's cached
  // result; without that the next calculation could go on with the result from before the edit.
  if (f.Doc.Preset && f.Doc.Preset->Chain && CLUnit(f)) f.Doc.Preset->Chain->ResetCache(CLUnit(f));
}

// update() just queues a paint event, so a handler may call this and then update a box again: Qt
// merges the requests into one paint.
void RepaintCLBoxes(TVantorelMainForm& f) {
  for (TDisplacementGridBox* b : {BoxLA(f), BoxLB(f)})
    if (b) b->update();
}

// Recomputes from the stages the C/L lattices feed.
void CLRecompute(TVantorelMainForm& f) { f.EditorChange(StageMaskKey); }

// Marks the model curves, the RGB curves and the 2D curves stale after a drag step. It sets flags
// and draws nothing itself; without a calculator there is nothing to mark.
void RaiseAfterCLChange(TVantorelMainForm& f) {
  if (!f.Doc.DistributionCalculator) return;
  for (auto flag : {TVantorelDistributionCalculator::dfModelCurves, TVantorelDistributionCalculator::dfRGBCurves,
                    TVantorelDistributionCalculator::dfCurves2D})
    f.Doc.DistributionCalculator->Set(flag, true);
}

// A lattice edit of the page's commands, done while the calculator waits.
template <class Fn>
void EditCLLattices(TVantorelMainForm& f, Fn&& edit) {
  // The pause is a named local, so it lasts until the function returns and covers both the edit
  // and the cache reset. The edit runs before the return, so callers' lambdas may capture locals
  // by reference and hand results back through them. Undo steps and recomputation belong after
  // this call, when the calculator is free again.
  const TVantorelDocument::TCalculatorPause pause = f.Doc.PauseCalculator();
  edit();
  CLUnitChanged(f);
}

// The mouse on the C/L boxes.
class TCLBoxMouse : public QObject {
public:
  // The watcher belongs to its parent, the sheet, and keeps a bare reference to the form, so the
  // form has to outlive the sheet's events.
  TCLBoxMouse(TVantorelMainForm& form, QObject* parent) : QObject(parent), F(form) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<TDisplacementGridBox*>(watched);
    if (box) {
      // A filter sees the event before the box does, so CLGridBoxMouseDown has already set the
      // active box and applied a tool by the time the box handles the same press. Positions are
      // fractional and are cut to whole pixels: 12.7 becomes 12.
      if (event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        F.CLGridBoxMouseDown(box, m->button(), m->modifiers(), int(m->position().x()), int(m->position().y()));
      } else if (event->type() == QEvent::MouseButtonRelease) {
        F.CLGridBoxMouseUp(box);
      } else if (event->type() == QEvent::MouseMove) {
        auto* m = static_cast<QMouseEvent*>(event);
        F.CLGridBoxMouseMove(box, int(m->position().x()), int(m->position().y()));
      }
    }
    // The base class answers false, so the event goes on to the box. Returning true here would
    // stop the box from dragging and selecting dots.
    return QObject::eventFilter(watched, event);
  }

private:
  TVantorelMainForm& F;
};

}  // namespace

// ---- controls ----

namespace {

// The two upright lattices, with the mouse watcher and the shared grid box
// handlers of the A/B page.
void CreateCLGridBoxes(TVantorelMainForm& f, QWidget* sheet) {
  // One watcher serves both boxes and tells them apart by the watched object. The sheet owns it,
  // so no pointer to it is kept.
  auto* mouse = new TCLBoxMouse(f, sheet);
  TDisplacementGridBox* boxes[2] = {nullptr, nullptr};
  const char* boxNames[2] = {"DisplacementGridBoxLA", "DisplacementGridBoxLB"};
  for (int k = 0; k < 2; ++k) {
    auto* b = editorpage::ShapedGridBox(sheet, boxNames[k], {-1000, 1000, 0, 1000, 2000, 1000, false, true, 9});
    b->installEventFilter(mouse);
    // The two boxes share these handlers; the sender passed along lets the end of a drag name the
    // right grid in its undo step.
    b->OnChangeStart = [&f](TController* s) { f.CLGridBoxChangeStart(s); };
    b->OnChange = [&f](TController* s) { f.CLGridBoxChange(s); };
    b->OnChangeEnd = [&f](TController* s) { f.CLGridBoxChangeEnd(s); };
    boxes[k] = b;
  }
  f.PresetControls.DisplacementGridBoxLA = boxes[0];
  f.PresetControls.DisplacementGridBoxLB = boxes[1];
  // Painting needs a handler for each box, because the same colour lies at a different place on
  // each plane: the first box paints through the Grid1 mapping, the second through Grid2.
  boxes[0]->OnPaint = [&f](TController*) { f.DisplacementGridBoxLAPaint(); };
  boxes[1]->OnPaint = [&f](TController*) { f.DisplacementGridBoxLBPaint(); };
}

// A button or switch of the page, translated, Width wide.
TGlyphSwitch* CLSwitch(QWidget* sheet, const char* name, TSwitchKind kind, const char* caption, const char* hint,
                       int32_t width) {
  auto* s = editorpage::NamedSwitch(sheet, name, kind, Tr(caption), Tr(hint), Tr(hint));
  // The width matters beyond the first showing: CLGridTabSheetResize steps along the top strip by
  // the widths the buttons have, while the tools panel states the sizes of its own buttons again.
  s->resize(width, 22);
  return s;
}

// The page's buttons: reset, pins, grid size, the menu, and the smoothing
// and resets of both grids, of the luma and of each grid.
void CreateCLGridButtons(TVantorelMainForm& f, QWidget* sheet) {
  f.TransformLCResetGlyphSwitch =
      CLSwitch(sheet, "TransformLCResetGlyphSwitch", skButton, "", "Reset C/L grid settings", 24);
  f.GridCLPinNeutralsButton = CLSwitch(sheet, "GridCLPinNeutralsButton", skButton, "Pin Neutral",
                                       "Pin points on central (neutral) vertical axis.", 80);
  f.GridCLPinAllButton = CLSwitch(
      sheet, "GridCLPinAllButton", skTumbler, "Pin All",
      "Pin all points on the grids. When all points are pinned, they don't follow their neighbors, and each point "
      "can be moved individually",
      64);
  f.GridCLSizeComboBox = editorpage::Named(new TQelComboBoxController(sheet), "GridCLSizeComboBox");
  f.GridCLSizeComboBox->SetCaption(CLGridSizeItems);
  f.GridCLSizeComboBox->Hint = Tr("C/L grid division");
  {
    // The starting entry is set-up and no choice of the user's, so it is selected under the change
    // lock. Each raise needs its matching drop, or the selector would stay locked.
    ++f.GridCLSizeComboBox->ChangeLock;
    f.GridCLSizeComboBox->SetSelectorPosition(2);
    --f.GridCLSizeComboBox->ChangeLock;
  }
  f.GridCLSizeComboBox->resize(40, 22);
  f.CLGridPopupMenuGlyphSwitch = CLSwitch(sheet, "CLGridPopupMenuGlyphSwitch", skButton, "", "", 24);
  f.TransformLCSmoothGlyphSwitch = CLSwitch(sheet, "TransformLCSmoothGlyphSwitch", skButton, "Smooth",
                                            "Smooth selected or all points on both grids", 60);
  f.TransformLCResetLGlyphSwitch =
      CLSwitch(sheet, "TransformLCResetLGlyphSwitch", skButton, "Reset Luma",
               "Reset luminance (vertical adjustments) of both grids. Color (horizontal movement) is not changed.", 80);
  f.TransformLCSmoothLGlyphSwitch = CLSwitch(
      sheet, "TransformLCSmoothLGlyphSwitch", skButton, "Smooth Luma",
      "Smooth luminance (vertical adjustments) of both grids. Color (horizontal movement) is not changed.", 90);
  f.TransformLCResetAGlyphSwitch =
      CLSwitch(sheet, "TransformLCResetAGlyphSwitch", skButton, "Reset Grid 1",
               "Reset horizontal movements of grid 1. Luminance (vertical position) is not changed.", 90);
  f.TransformLCSmoothAGlyphSwitch = CLSwitch(
      sheet, "TransformLCSmoothAGlyphSwitch", skButton, "Smooth Grid 1",
      "Smooth horizontal movements of grid 1. Luminance (vertical position) is not changed. Ctrl-click to prevent "
      "neutral axis from smoothing.",
      90);
  f.TransformLCResetBGlyphSwitch =
      CLSwitch(sheet, "TransformLCResetBGlyphSwitch", skButton, "Reset Grid 2",
               "Reset horizontal movements of grid 2. Luminance (vertical position) is not changed.", 90);
  f.TransformLCSmoothBGlyphSwitch = CLSwitch(
      sheet, "TransformLCSmoothBGlyphSwitch", skButton, "Smooth Grid 2",
      "Smooth horizontal movements of grid 2. Luminance (vertical position) is not changed. Ctrl-click to prevent "
      "neutral axis from smoothing.",
      90);
}

// The axis: its picker, the angle slider and the picture of the planes'
// directions.
void CreateCLAxisControls(TVantorelMainForm& f, QWidget* sheet) {
  f.CLGridRotationPickerGSwitch =
      CLSwitch(sheet, "CLGridRotationPickerGSwitch", skTumbler, "P",
               "Pick a color to rotate grid planes so Grid 1 will go through the picked color.", 22);
  // Both members point at the one switch, which the sheet owns. Whoever replaces it has to set
  // both, or the page and the editor tools would look at different switches.
  f.EditorTools.CLGridRotationPickerGSwitch = f.CLGridRotationPickerGSwitch;
  auto* slider = editorpage::Named(new TGlyphScrollBarWithCaption(sheet), "CLGridRotationGlyphScrollBar");
  slider->SetCaption(Tr("Axis angle"));
  slider->SetMin(-90);
  slider->SetMax(90);
  slider->SetDefaultValue(0);
  slider->SetValueSilent(0);
  slider->SetUnitsStr("\xC2\xB0");
  slider->Tag = 1;
  slider->Hint = Tr(
      "Axis rotation allow rotation of grid planes in color space. Planes always have neutrals in the center and "
      "orthogonal to each other.");
  // The handlers are attached after the range and the value are set, so building the slider starts
  // no recalculation. While the slider moves, the change handler refreshes the axis and the image;
  // the undo step waits for the end of the move.
  slider->OnChange = [&f](TController*) { f.CLGridRotationGlyphScrollBarChange(); };
  slider->OnChangeEnd = [&f, slider](TController*) {
    // A change that ends while updates are locked records no undo step and starts no calculation;
    // whoever holds the lock is responsible for both.
    if (f.Doc.UpdateLockCount > 0) return;
    // The caption is put together from the slider's own caption and its value text, so each step
    // in the history names the angle that was reached.
    f.AddUndoStep(Tr("Change ") + slider->Caption() + Tr(" to ") + slider->ValueText(slider->Value()), false);
    f.Doc.UpdateImage(true, false);
    f.DrawCLDistribution(true);
    f.DrawCLAxisPosition();
  };
  f.PresetControls.CLGridRotationGlyphScrollBar = slider;
  f.CLAxisPositionImage = new TQelImage(sheet);
  f.CLAxisPositionImage->setObjectName("CLAxisPositionImage");
}

// Uses the buttons without testing them, so CreateCLGridButtons must have run first.
void ConnectCLGridButtons(TVantorelMainForm& f) {
  f.TransformLCResetGlyphSwitch->OnClick = [&f](TController*) { f.TransformLCResetGlyphSwitchClick(); };
  f.GridCLPinNeutralsButton->OnClick = [&f](TController*) { f.GridCLPinNeutralsButtonClick(); };
  // Pin All has two handlers on purpose: the change writes the pins to both lattices, the click
  // records the undo step. A new handler that edits the pins belongs with the first, one that
  // touches the history with the second.
  f.GridCLPinAllButton->OnChange = [&f](TController*) { f.GridCLPinAllButtonChange(); };
  f.GridCLPinAllButton->OnClick = [&f](TController*) { f.GridCLPinAllButtonClick(); };
  f.GridCLSizeComboBox->OnClick = [&f](TController*) { f.GridCLSizeComboBoxClick(); };
  f.CLGridPopupMenuGlyphSwitch->OnClick = [&f](TController*) { f.CLGridPopupMenuGlyphSwitchClick(); };
  f.TransformLCSmoothGlyphSwitch->OnClick = [&f](TController*) { f.TransformLCSmoothGlyphSwitchClick(); };
  f.TransformLCResetLGlyphSwitch->OnClick = [&f](TController*) { f.TransformLCResetLGlyphSwitchClick(); };
  f.TransformLCSmoothLGlyphSwitch->OnClick = [&f](TController*) { f.TransformLCSmoothLGlyphSwitchClick(); };
  f.TransformLCResetAGlyphSwitch->OnClick = [&f](TController*) { f.TransformLCResetAGlyphSwitchClick(); };
  f.TransformLCResetBGlyphSwitch->OnClick = [&f](TController*) { f.TransformLCResetBGlyphSwitchClick(); };
  f.TransformLCSmoothAGlyphSwitch->OnClick = [&f](TController*) { f.TransformLCSmoothAGlyphSwitchClick(); };
  f.TransformLCSmoothBGlyphSwitch->OnClick = [&f](TController*) { f.TransformLCSmoothBGlyphSwitchClick(); };
}

// The page's pop-up menu: the resets, the A/B page's pin and selection
// commands, the lattice repairs and the page preset.
void CreateCLPopupMenu(TVantorelMainForm& f, QWidget* sheet) {
  f.CLPopupMenu = new QMenu(sheet);
  // Adds one entry and wires it to the given function. The form is the connection's context
  // object, so the connection ends with the form and the function cannot run after it is gone.
  const auto item = [&f](const char* caption, const QKeySequence& keys, std::function<void()> fn) {
    QAction* a = f.CLPopupMenu->addAction(QString::fromUtf8(Tr(caption).c_str()));
    if (!keys.isEmpty()) a->setShortcut(keys);
    QObject::connect(a, &QAction::triggered, &f, std::move(fn));
    return a;
  };
  // The index ties three things together: the slot that keeps the action, the table entry that
  // gives the caption, and the command run on a click. It is captured by value because the loop
  // variable is gone by the time the menu is used. A new entry needs the bound, the array and the
  // table changed together.
  for (int32_t i = 0; i < 9; ++i)
    f.CLPopupResetItems[size_t(i)] =
        item(CLMenuResetItem(i).Caption, {}, [&f, i] { f.MenuCLResetAllMenuItemClick(i); });
  f.CLPopupResetLuma = item("Reset Luma changes", {}, [&f] { f.TransformLCResetLGlyphSwitchClick(); });
  f.CLPopupMenu->addSeparator();
  // The selection commands and "Pin All" are the A/B page's.
  const auto ab = [&f]() -> TTransformPage* { return f.Pages ? f.Pages->Transform : nullptr; };
  // The A/B page is looked up when the entry is chosen and not when the menu is built, so the menu
  // may be made before the pages exist; without the page the entry does nothing. The lookup is
  // captured by value since it is a local of this function.
  f.CLPopupPinAll = item("Pin All", QKeySequence(Qt::CTRL | Qt::Key_F), [ab] {
    if (TTransformPage* t = ab()) t->PinAll1Click();
  });
  f.CLPopupSelectPinned = item("Select all pinned dots", {}, [ab] {
    if (TTransformPage* t = ab()) t->Selectallpinneddots1Click();
  });
  f.CLPopupSelectMoved = item("Select all moved dots", {}, [ab] {
    if (TTransformPage* t = ab()) t->Selectallmoveddots1Click();
  });
  f.CLPopupExpandSelection = item("Expand selection", {}, [ab] {
    if (TTransformPage* t = ab()) t->Expandselection1Click();
  });
  f.CLPopupMenu->addSeparator();
  f.CLPopupSmoothTensions = item("Smooth tensions", {}, [&f] { f.MenuCLGridSmoothTensionsClick(); });
  f.CLPopupRemoveOverlappings = item("Remove overlappings", {}, [&f] { f.MenuCLGridRemoveOverlappingsClick(); });
  f.CLPopupMenu->addSeparator();
  f.CLPopupSavePreset =
      item("Save C/L grid preset to file...", {}, [&f] { SavePagePresetToFile(f, TPagePresetKind::CLGrid); });
}

}  // namespace

void TVantorelMainForm::CreateCLGridPage(QWidget* sheet) {
  // The stored first box marks the page as built, so a second call does nothing. The order below
  // matters: the tools panel takes in switches, slider and picture made by the steps before it,
  // and connecting needs the buttons to exist.
  if (!sheet || PresetControls.DisplacementGridBoxLA) return;
  CreateCLGridBoxes(*this, sheet);
  CreateCLGridButtons(*this, sheet);
  CreateCLAxisControls(*this, sheet);
  CreateCLToolsPanel(sheet);
  ConnectCLGridButtons(*this);
  CreateCLPopupMenu(*this, sheet);
}

void TVantorelMainForm::CreateCLToolsPanel(QWidget* sheet) {
  namespace ep = editorpage;
  TransformCLToolsPanel = new QWidget(sheet);
  TransformCLToolsPanel->setObjectName("TransformCLToolsPanel");
  auto* sides = new QHBoxLayout(TransformCLToolsPanel);
  sides->setContentsMargins(0, 0, 4, 0);
  auto* column = new QVBoxLayout();
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(4);
  // The stretch factor gives the column of rows the spare width, so the axis picture keeps its 96
  // by 96 pixels in the top right corner.
  sides->addLayout(column, 1);
  ep::AddRow(column, {ep::Sized(TransformLCSmoothGlyphSwitch, 60, 22), ep::Sized(TransformLCResetLGlyphSwitch, 80, 22),
                      ep::Sized(TransformLCSmoothLGlyphSwitch, 90, 22)});
  ep::AddRow(column, {ep::Sized(TransformLCResetAGlyphSwitch, 90, 22), ep::Sized(TransformLCSmoothAGlyphSwitch, 90, 22),
                      ep::Sized(TransformLCResetBGlyphSwitch, 90, 22), ep::Sized(TransformLCSmoothBGlyphSwitch, 90, 22)});
  ep::AddRow(column, {ep::Sized(CLGridRotationPickerGSwitch, 22, 22),
                      ep::Sized(dynamic_cast<QWidget*>(PresetControls.CLGridRotationGlyphScrollBar), 250, 22)});
  // The stretch takes up the spare height, so the rows stay together at the top when the panel is
  // taller than they need.
  column->addStretch(1);
  sides->addWidget(ep::Sized(CLAxisPositionImage, 96, 96), 0, Qt::AlignTop | Qt::AlignRight);
}

void TVantorelMainForm::CLGridTabSheetResize() {
  // Resize events can come before the pages or the tools panel exist; there is nothing to place
  // then.
  QWidget* sheet = Pages ? Pages->TabSheets[piCLGrid] : nullptr;
  if (!sheet || !TransformCLToolsPanel) return;
  // The sheet takes the page control's size after it was told its own.
  const QSize page = Pages->PageControl1->size();
  const TCLPageLayout l = CLPageLayout(page);
  if (PresetControls.DisplacementGridBoxLA) PresetControls.DisplacementGridBoxLA->setGeometry(l.BoxLA);
  if (PresetControls.DisplacementGridBoxLB) PresetControls.DisplacementGridBoxLB->setGeometry(l.BoxLB);
  // The panel's top strip: the grid commands, the menu at the right edge.
  int32_t x = 5;
  for (QWidget* w : std::initializer_list<QWidget*>{TransformLCResetGlyphSwitch, GridCLPinNeutralsButton,
                                                    GridCLPinAllButton, GridCLSizeComboBox}) {
    // Each control is put 4 pixels after the one before. With the widths set at creation (24, 80,
    // 64, 40) they stand at 5, 33, 117 and 185, and x ends at 229.
    w->move(x, 3);
    x += w->width() + 4;
  }
  // The menu button keeps to the right edge unless that would cover the strip. On a page 500 wide
  // it goes to 473, which leaves 3 pixels beside its 24; on one 240 wide, 213 would overlap, so it
  // goes to 229.
  CLGridPopupMenuGlyphSwitch->move(std::max(x, page.width() - 27), 3);
  TransformCLToolsPanel->setGeometry(l.Tools);
  // The boxes may have a new size, so their distribution has to be drawn again to fit.
  DrawCLDistribution(true);
}

void TVantorelMainForm::BindCLGridPage() {
  // Needs the boxes as well as a preset with a unit; call it again after either is replaced, as
  // the controls are bound to this one unit.
  if (!PresetControls.DisplacementGridBoxLA || !CLUnit(*this)) return;
  BindCLGridControls(PresetControls, CLUnit(*this));
  // The newly bound unit brings its own rotation, so the axis state is worked out again at once;
  // otherwise the planes would go on using the angle of the unit bound before.
  CLGridRotationGlyphScrollBarChange();
}

// ---- axis ----

void TVantorelMainForm::UpdateCLAxisState() {
  // Derives the axis from two inputs, the unit's rotation and the selected colour model, so it has
  // to run again when either changes. Without a unit it takes position 0.5, so the overlays still
  // have an axis to map with.
  const TCLGridAdjustments* unit = CLUnit(*this);
  const double position = unit ? unit->GridRotation->Value : 0.5;
  CLAxis = TCLPlaneGeometry::FromSlider(position, SelectedColorModel().Id);
  // The calculation takes the scale as a setting of its own.
  Doc.CLAxisScale = float(CLAxis.Scale);
}

void TVantorelMainForm::CLGridRotationGlyphScrollBarChange() {
  // The axis state is brought up to date even before the application is ready, since mapping and
  // calculation read it; just the drawing and the recalculation wait. It comes first so that
  // UpdateImage finds the new scale in the document.
  UpdateCLAxisState();
  if (!AppReady) return;
  DrawCLAxisPosition();
  if (Doc.UpdateLockCount <= 0) Doc.UpdateImage(true, false);
}

void TVantorelMainForm::DrawCLAxisPosition() {
  if (!CLAxisPositionImage) return;
  // A widget that has not been laid out may have no width or height; at least one pixel each way
  // keeps the image and the bitmap valid.
  const int32_t w = std::max(CLAxisPositionImage->width(), 1), h = std::max(CLAxisPositionImage->height(), 1);
  TImage32Holder plane(w, h);
  if (!plane->Data) return;
  // The background fills the plane and the axis goes on top, so the two calls cannot change
  // places.
  DrawABPlaneBackground(plane.I, VantorelPreferences().Checked("BorderColorPlanesCheckBox"), 40);
  DrawCLAxisOverlay(plane.I);
  TBitmap bitmap(w, h, pf32bit);
  TImage32::CopyTo(plane.I, bitmap);
  CLAxisPositionImage->SetBackground(bitmap);
  CLAxisPositionImage->update();
}

// ---- grid boxes ----

void TVantorelMainForm::CLGridBoxChangeStart(TController*) {
  // Both lattices are kept, whichever box is dragged, and then the other pages' boxes. The
  // snapshot has to be taken before the first dot moves, as it is what the drag is measured from.
  for (TDisplacementGridBox* b : {BoxLA(*this), BoxLB(*this)})
    if (b) b->SnapshotDots();
  if (Pages) Pages->SnapshotOtherGridBoxes();
}

void TVantorelMainForm::CLGridBoxChange(TController*) {
  // Runs at each step of a drag. While updates are locked, as during a change of grid size, no
  // page switch is turned and nothing is calculated; the distributions are still marked stale. The
  // undo step is left to CLGridBoxChangeEnd, so a whole drag gives one step.
  if (Doc.UpdateLockCount == 0) {
    SetPageSwitch(piCLGrid, true);
    if (Doc.Preset && Doc.Preset->Chain) Doc.Preset->Chain->ActivateActiveEffect();
    Doc.UpdateImage(true, false);
  }
  RaiseAfterCLChange(*this);
}

void TVantorelMainForm::CLGridBoxChangeEnd(TController* sender) {
  AddUndoStep(Tr(sender == BoxLB(*this) ? "Transform BL Grid Move" : "Transform AL Grid Move"), false);
}

void TVantorelMainForm::CLGridBoxMouseDown(TDisplacementGridBox* box, Qt::MouseButton button,
                                           Qt::KeyboardModifiers keys, int x, int y) {
  if (!box) return;
  // Set for any button and before any early return, because the smoothing commands take the active
  // box's lattice to find the selection they work on.
  ActiveGridBox = box;
  // Alt alone shows the stage of this one box until the button is released and edits nothing. With
  // Shift held as well the press goes on to the tools below.
  if (keys.testFlag(Qt::AltModifier) && !keys.testFlag(Qt::ShiftModifier)) {
    // The stage of this box alone while the press holds.
    Doc.PreviewStep = box == BoxLB(*this) ? psCLGridLB : psCLGridLA;
    EditorChange(StageMaskKey);
    return;
  }
  const int32_t tool = EditorTools.ToolQelRadioGroup ? EditorTools.ToolQelRadioGroup->ItemIndexWithSubtools() : 0;
  // Pull In and Push Out are the tools that act here, and just for the left button. Any other
  // press leaves at this point, and the box deals with it as a normal click or drag.
  if (button != Qt::LeftButton || (tool != toolPullIn && tool != toolPushOut)) return;
  // With false, Calibrate turns widget pixels into plane coordinates, the units the dots are
  // stored in; with true it goes the other way, as the overlay does.
  const QPoint plane = box->Calibrate(x, y, false);
  EditCLLattices(*this, [&] {
    T2DEnvelopeDots& l = *box->Lattice();
    // The two tools are one operation with opposite signs, 0.2 to pull in and -0.2 to push out.
    // The second argument depends on the selection: with 0, 1 or 2 dots selected it is true, from
    // 3 on it is false.
    l.PullInPushOut(false, l.SelectedCount() <= 2, float(plane.x()), float(plane.y()),
                    tool == toolPullIn ? 0.2f : -0.2f, true, true, keys.testFlag(Qt::ShiftModifier));
  });
  box->update();
  // The edit was not made by dragging, so the drag handlers' work is done here: the page is
  // switched on, one undo step is recorded for the click, and the stages are calculated again.
  SetPageSwitch(piCLGrid, true);
  AddUndoStep(Tr(tool == toolPullIn ? "CL Grid Pull In" : "CL Grid Push Out"), false);
  CLRecompute(*this);
}

void TVantorelMainForm::CLGridBoxMouseMove(TDisplacementGridBox* box, int x, int y) {
  if (!box || !Doc.CurrentLut()) return;
  const T2DEnvelopeDots& l = *box->Lattice();
  QPoint point;
  // During a drag the read-out follows the edited dot and not the pointer, as the two need not
  // coincide. The indices are checked at both ends, since they may be negative when no dot is
  // edited or lie outside the lattice. Dots are addressed by column first, then row.
  if (box->Dragging() && l.EditCol >= 0 && l.EditRow >= 0 && l.EditCol < l.Cols && l.EditRow < l.Rows) {
    point = QPoint(l.Dots[l.EditCol][l.EditRow].X, l.Dots[l.EditCol][l.EditRow].Y);
    ActiveGridBox = box;
  } else {
    point = box->Calibrate(x, y, false);
  }
  // The read-out shows the colour of the plane point.
  double L = 0, A = 0, B = 0;
  // Each box has its own plane, so the same point stands for different colours in the two; the
  // wrong mapping would show a colour from the other plane.
  if (box == BoxLB(*this))
    CLAxis.FromGrid2(point.x(), point.y(), L, A, B);
  else
    CLAxis.FromGrid1(point.x(), point.y(), L, A, B);
  EditorState.PickerL = L;
  EditorState.PickerA = A;
  EditorState.PickerB = B;
  // This colour comes from the grid and not from the live picker, so the overlay must not frame a
  // nearest dot for it. Cleared before UpdatePicker, which shows the state.
  EditorState.PickerLive = false;
  UpdatePicker();
}

void TVantorelMainForm::CLGridBoxMouseUp(TDisplacementGridBox*) {
  // Zero means that no preview is held, so an ordinary release costs no calculation. The keys are
  // not looked at: letting go of Alt before the button still ends the preview.
  if (Doc.PreviewStep == 0) return;
  Doc.PreviewStep = 0;
  EditorChange(StageMaskKey);
}

namespace {

// The chart patches' lines; the picker's colour on a C/L box: a line from
// where the lattice takes it to where it is, a cross at the source and an
// arrowhead at the result; while the picker is live, the nearest dot framed.
void PaintCLOverlay(TVantorelMainForm& f, TDisplacementGridBox* box, bool grid2) {
  if (!box) return;
  const TEditorPatternState& s = f.EditorState;
  int32_t px = 0, py = 0;
  if (grid2)
    f.CLAxis.ToGrid2(s.PickerL, s.PickerA, s.PickerB, px, py);
  else
    f.CLAxis.ToGrid1(s.PickerL, s.PickerA, s.PickerB, px, py);
  float rx = float(px), ry = float(py), rz = 0;
  // Interpolation works in place: rx and ry go in as the picker's plane point and come out as the
  // point the lattice moves it to. The integers px and py keep the source.
  box->Lattice()->Interpolation(rx, ry, rz);
  const QPoint source = box->Calibrate(px, py, true);
  const QPoint result = box->Calibrate(int32_t(std::lround(rx)), int32_t(std::lround(ry)), true);
  QPainter p(box);
  // The patch lines are drawn first, so the picker's marks lie over them. Each runs from the
  // reference colour to the sample's, mapped to the same plane as the picker.
  if (f.ChartPanel && !f.ChartPanel->LinesCL.empty()) {
    const auto at = [&](float l, float a, float b) {
      int32_t gx = 0, gy = 0;
      if (grid2)
        f.CLAxis.ToGrid2(l, a, b, gx, gy);
      else
        f.CLAxis.ToGrid1(l, a, b, gx, gy);
      return box->Calibrate(gx, gy, true);
    };
    p.setPen(Qt::white);
    for (const TChartPatchLine& line : f.ChartPanel->LinesCL)
      p.drawLine(at(line.RefL, line.RefA, line.RefB), at(line.SampleL, line.SampleA, line.SampleB));
  }
  p.setPen(QPen(QColor(0, 0, 255)));
  p.drawLine(result, source);
  p.setPen(Qt::black);
  p.drawLine(source + QPoint(-5, -5), source + QPoint(5, 5));
  p.drawLine(source + QPoint(-5, 5), source + QPoint(5, -5));
  // The white cross is the black one moved a pixel to the right, so the source can be seen on
  // light and on dark parts of the plane.
  p.setPen(Qt::white);
  p.drawLine(source + QPoint(-4, -5), source + QPoint(6, 5));
  p.drawLine(source + QPoint(-4, 5), source + QPoint(6, -5));
  const double dx = source.x() - result.x(), dy = source.y() - result.y();
  const double d = std::hypot(dx, dy);
  // Below one pixel there is no direction worth showing, and the test also keeps the division by d
  // away from zero.
  if (d >= 1) {
    p.setPen(QPen(QColor(0, 0, 255)));
    // Each stroke is the unit vector from the result back to the source, turned by 0.3 radians to
    // one side and 10 pixels long. With the source at (100, 50) and the result at (70, 50), dx is
    // 30 and d is 30, so the strokes end at (80, 53) and (80, 47).
    for (double turn : {0.3, -0.3}) {
      const double ux = (dx * std::cos(turn) - dy * std::sin(turn)) / d;
      const double uy = (dx * std::sin(turn) + dy * std::cos(turn)) / d;
      p.drawLine(result, result + QPoint(int(std::lround(ux * 10)), int(std::lround(uy * 10))));
    }
  }
  if (s.PickerLive) {
    // The indices start at -1, so if the search sets none, no frame is drawn and Dots is not read.
    // The nearest dot is sought from the source point, not from the result.
    int32_t c = -1, r = -1;
    box->Lattice()->NearestIndexAt(px, py, c, r);
    if (c >= 0 && r >= 0) {
      const QPoint at = box->CalibrateDot(box->Lattice()->Dots[c][r], true);
      p.setPen(QColor(208, 208, 208));
      p.drawRect(at.x() - 7, at.y() - 7, 14, 14);
    }
  }
}

}  // namespace

void TVantorelMainForm::DisplacementGridBoxLAPaint() { PaintCLOverlay(*this, BoxLA(*this), false); }
void TVantorelMainForm::DisplacementGridBoxLBPaint() { PaintCLOverlay(*this, BoxLB(*this), true); }

// ---- buttons ----

void TVantorelMainForm::TransformLCResetGlyphSwitchClick() {
  TDisplacementGridBox *la = BoxLA(*this), *lb = BoxLB(*this);
  if (!la || !lb) return;
  // The keys are read once, before the edit, so both grids get the same kind of reset and the undo
  // caption names the one that was done. VK_MENU is the Alt key.
  const TCLResetKind kind = CLResetKind(KeyStateDown(VK_MENU), KeyStateDown(VK_SHIFT));
  EditCLLattices(*this, [&] {
    if (kind == TCLResetKind::Rebuild) {
      const bool pinAll = GridCLPinAllButton && GridCLPinAllButton->State();
      for (TDisplacementGridBox* b : {la, lb}) {
        // CreateGrid builds the lattice anew, so the pins are set again when Pin All is on;
        // otherwise the button would show a state the dots do not have.
        b->CreateGrid();
        if (pinAll) b->Lattice()->PinAll();
      }
    } else {
      ApplyCLReset(*la->Lattice(), kind);
      ApplyCLReset(*lb->Lattice(), kind);
    }
  });
  // These follow the edit, when the pause is over: the boxes show the new dots, the step is
  // recorded with the lattices in their final state, and then the calculation is asked for.
  RepaintCLBoxes(*this);
  AddUndoStep(Tr(CLResetCaption(kind)), false);
  CLRecompute(*this);
}

void TVantorelMainForm::TransformLCSmoothGlyphSwitchClick() {
  TDisplacementGridBox *la = BoxLA(*this), *lb = BoxLB(*this);
  if (!la || !lb) return;
  bool selection = false;
  EditCLLattices(*this, [&] {
    // SmoothCLGrids is given the active box's lattice, or null when no box is active, and reports
    // whether it worked on a selection. The answer is written to the local outside the lambda, as
    // the undo caption depends on it.
    selection = SmoothCLGrids(*la->Lattice(), *lb->Lattice(), ActiveGridBox ? ActiveGridBox->Lattice() : nullptr,
                              KeyStateDown(VK_SHIFT), KeyStateDown(VK_CONTROL));
  });
  RepaintCLBoxes(*this);
  // The active box need not be one of the two just repainted, so it is updated on its own; if it
  // is one of them, Qt merges the requests.
  if (ActiveGridBox) ActiveGridBox->update();
  AddUndoStep(Tr(SmoothCLCaption(selection)), false);
  CLRecompute(*this);
}

void TVantorelMainForm::TransformLCSmoothLGlyphSwitchClick() {
  TDisplacementGridBox *la = BoxLA(*this), *lb = BoxLB(*this);
  if (!la || !lb) return;
  bool selection = false;
  EditCLLattices(*this, [&] {
    selection = SmoothCLLuma(*la->Lattice(), *lb->Lattice(), ActiveGridBox ? ActiveGridBox->Lattice() : nullptr,
                             KeyStateDown(VK_CONTROL));
  });
  RepaintCLBoxes(*this);
  if (ActiveGridBox) ActiveGridBox->update();
  AddUndoStep(Tr(SmoothCLLumaCaption(selection)), false);
  CLRecompute(*this);
}

void TVantorelMainForm::TransformLCSmoothAGlyphSwitchClick() {
  TDisplacementGridBox* box = BoxLA(*this);
  if (!box) return;
  // Ctrl is passed on to leave the neutral axis out of the smoothing, as the button's hint
  // promises. Unlike the smoothing of both grids, this takes no account of the active box.
  EditCLLattices(*this, [&] { SmoothCLGridChroma(*box->Lattice(), KeyStateDown(VK_CONTROL)); });
  box->update();
  AddUndoStep(Tr("Smooth C/L transform A"), false);
  CLRecompute(*this);
}

void TVantorelMainForm::TransformLCSmoothBGlyphSwitchClick() {
  TDisplacementGridBox* box = BoxLB(*this);
  if (!box) return;
  EditCLLattices(*this, [&] { SmoothCLGridChroma(*box->Lattice(), KeyStateDown(VK_CONTROL)); });
  box->update();
  AddUndoStep(Tr("Smooth C/L transform B"), false);
  CLRecompute(*this);
}

void TVantorelMainForm::TransformLCResetAGlyphSwitchClick() {
  TDisplacementGridBox* box = BoxLA(*this);
  if (!box) return;
  // Puts back just the horizontal start positions, so luminance changes made on this grid survive;
  // the other grid is not touched.
  EditCLLattices(*this, [&] { box->Lattice()->RestoreStartX(); });
  box->update();
  AddUndoStep(Tr("Reset C/L A"), false);
  CLRecompute(*this);
}

void TVantorelMainForm::TransformLCResetBGlyphSwitchClick() {
  TDisplacementGridBox* box = BoxLB(*this);
  if (!box) return;
  EditCLLattices(*this, [&] { box->Lattice()->RestoreStartX(); });
  box->update();
  AddUndoStep(Tr("Reset C/L B"), false);
  CLRecompute(*this);
}

void TVantorelMainForm::TransformLCResetLGlyphSwitchClick() {
  TDisplacementGridBox *la = BoxLA(*this), *lb = BoxLB(*this);
  if (!la || !lb) return;
  // Read once before the edit, so that both grids are reset in the same way even if the key is let
  // go in between.
  const bool shift = KeyStateDown(VK_SHIFT);
  EditCLLattices(*this, [&] {
    ResetCLLuma(*la->Lattice(), shift);
    ResetCLLuma(*lb->Lattice(), shift);
  });
  RepaintCLBoxes(*this);
  AddUndoStep(Tr("Reset C/L luminance"), false);
  CLRecompute(*this);
}

void TVantorelMainForm::GridCLPinNeutralsButtonClick() {
  TDisplacementGridBox *la = BoxLA(*this), *lb = BoxLB(*this);
  if (!la || !lb) return;
  // Pins do not change the transform: no recomputation.
  PinCLNeutrals(*la->Lattice(), *lb->Lattice());
  // The lattice edit helper is left out as well: with the transform unchanged, the cached result
  // stays valid and the calculator need not wait.
  RepaintCLBoxes(*this);
  AddUndoStep(Tr("C/L Pin Neutrals"), false);
}

void TVantorelMainForm::GridCLPinAllButtonChange() {
  TDisplacementGridBox *la = BoxLA(*this), *lb = BoxLB(*this);
  if (!la || !lb || !GridCLPinAllButton) return;
  for (TDisplacementGridBox* b : {la, lb}) {
    // The pins follow the button's state, not a toggle of their own, so running this twice with
    // the same state changes nothing more. No undo step is added here; that is the click handler's
    // part.
    if (GridCLPinAllButton->State())
      b->Lattice()->PinAll();
    else
      b->Lattice()->UnPinAll();
  }
  RepaintCLBoxes(*this);
}

void TVantorelMainForm::GridCLPinAllButtonClick() { AddUndoStep(Tr("Set C/L Pin All"), false); }

void TVantorelMainForm::GridCLSizeComboBoxClick() {
  TDisplacementGridBox *la = BoxLA(*this), *lb = BoxLB(*this);
  if (!la || !lb || !GridCLSizeComboBox) return;
  const int32_t n = CLGridSizeOfItem(GridCLSizeComboBox->SelectorPosition());
  const bool pinAll = GridCLPinAllButton && GridCLPinAllButton->State();
  // The grids are resized one after the other. With the lock raised, a change event from either
  // box makes CLGridBoxChange skip its calculation, so none starts with one grid at the new size
  // and the other at the old. It is lowered again before the single recomputation at the end.
  ++Doc.UpdateLockCount;
  EditCLLattices(*this, [&] {
    for (TDisplacementGridBox* b : {la, lb}) {
      ResizeCLLattice(*b->Lattice(), n, pinAll);
      // The box has to be told after its lattice was resized from outside, since the resize went
      // to the lattice directly.
      b->LatticeBoundsChanged();
    }
  });
  --Doc.UpdateLockCount;
  RepaintCLBoxes(*this);
  AddUndoStep(Tr("Switch C/L grid size"), false);
  CLRecompute(*this);
}

void TVantorelMainForm::CLGridPopupMenuGlyphSwitchClick() {
  // popup() returns at once and does not wait for a choice; the menu opens at the button's top
  // left corner, in screen coordinates.
  if (CLPopupMenu && CLGridPopupMenuGlyphSwitch)
    CLPopupMenu->popup(CLGridPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
}

void TVantorelMainForm::MenuCLResetAllMenuItemClick(int32_t index) {
  TDisplacementGridBox *la = BoxLA(*this), *lb = BoxLB(*this);
  if (!la || !lb) return;
  const TCLMenuResetItem item = CLMenuResetItem(index);
  const bool pinAll = GridCLPinAllButton && GridCLPinAllButton->State();
  EditCLLattices(*this, [&] {
    for (TDisplacementGridBox* b : {la, lb}) {
      const int32_t grid = b == la ? 1 : 2;
      // Grid 0 stands for both grids, 1 for the first box and 2 for the second. An entry with Grid
      // 2 skips the first box, whose number is 1, and resets the second alone.
      if (item.Grid != 0 && item.Grid != grid) continue;
      // These two kinds rebuild the lattice, and the pins then have to be set again if Pin All is
      // on; the other kinds edit the dots that are there.
      if (item.Kind == TCLMenuReset::All || item.Kind == TCLMenuReset::Grid) {
        b->CreateGrid();
        if (pinAll) b->Lattice()->PinAll();
      } else {
        ApplyCLMenuReset(*b->Lattice(), item.Kind);
      }
    }
  });
  RepaintCLBoxes(*this);
  AddUndoStep(Tr(item.UndoCaption), false);
  CLRecompute(*this);
}

void TVantorelMainForm::MenuCLGridSmoothTensionsClick() {
  TDisplacementGridBox *la = BoxLA(*this), *lb = BoxLB(*this);
  if (!la || !lb) return;
  // Works on both lattices in one edit, so the cache is reset once and the command gives a single
  // undo step. The selection and the active box play no part.
  EditCLLattices(*this, [&] {
    RelaxCLTensions(*la->Lattice());
    RelaxCLTensions(*lb->Lattice());
  });
  RepaintCLBoxes(*this);
  AddUndoStep(Tr("C/L grid smooth tensions"), false);
  CLRecompute(*this);
}

void TVantorelMainForm::MenuCLGridRemoveOverlappingsClick() {
  // The A/B lattices, as the A/B page's own command does.
  if (Pages && Pages->Transform) Pages->Transform->Removeoverlappings1Click();
}


