// Where the started program opens its tool windows (the analyzer, the
// history, the look manager) and the separate image window: the picture
// keeps its room. Each tool window alone leaves the photo uncovered and at
// least half the area it shows with none; all three together at least a
// quarter, none over another; closed, they give the picture its room back.
// Where the screen has room they stand beside the main window; where the
// user put one, it stays, in the next run too. ctest runs these on screens
// of 1366x768, 1920x1080 and 3840x2160 (VANTOREL_TEST_SCREEN) as well as on
// the stand-in screen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/commands/ChartCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/UndoCommands.h"
#include "app/dialogs/VantorelColorMatchDlg.h"
#include "app/dialogs/VantorelHistoryForm.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/dialogs/VantorelSmoothDlg.h"
#include "app/pages/ChartPanel.h"
#include "base/ImageHolder.h"
#include "controls/AnalyzerForm.h"
#include "controls/DisplacementGridBox.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "controls/QelRadioGroup.h"
#include "controls/StyleGui.h"
#include "controls/ToolWindowPlacement.h"
#include "controls/ViewZoom.h"
#include "controls/WindowRecord.h"
#include "io/Images_FreeImage.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "windows/LutManagerForm.h"

using namespace vantorel::test;

namespace {

QRect OnScreen(const QWidget& w) { return {w.mapToGlobal(QPoint(0, 0)), w.size()}; }

std::string Text(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

int64_t Area(const QRect& r) { return r.isEmpty() ? 0 : int64_t(r.width()) * r.height(); }

// The user moves a window: the window system moves it and says so.
void UserMoves(QWidget& window, QPoint to) {
  window.windowHandle()->setPosition(to);
  HandleGuiEventsFor(50);
}

// The order in which the program's windows went onto the screen: their
// native windows as they are shown.
class ShownOnScreen : public QObject {
public:
  ShownOnScreen() { qApp->installEventFilter(this); }
  ~ShownOnScreen() override { qApp->removeEventFilter(this); }
  // The place of Widget's window in the order; -1 when it never showed.
  int Place(const QWidget& widget) const {
    for (size_t i = 0; i < FOrder.size(); ++i)
      if (FOrder[i] == &widget) return int(i);
    return -1;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* window = qobject_cast<QWindow*>(watched))
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->windowHandle() == window && Place(*w) < 0) FOrder.push_back(w);
    return false;
  }

private:
  std::vector<const QWidget*> FOrder;
};

// The warnings Qt gives while this watches, those of its own category too
// (the tests run with them silenced), but for the headless platform's notes
// of window requests it cannot carry out.
class TQtWarnings {
public:
  TQtWarnings() {
    Self = this;
    FPrevious = qInstallMessageHandler(&Take);
    FPreviousFilter = QLoggingCategory::installFilter(&Heard);
  }
  ~TQtWarnings() {
    qInstallMessageHandler(FPrevious);
    QLoggingCategory::installFilter(FPreviousFilter);
    Self = nullptr;
  }
  TQtWarnings(const TQtWarnings&) = delete;
  TQtWarnings& operator=(const TQtWarnings&) = delete;
  std::string Seen() const {
    std::string all;
    for (const std::string& w : FSeen) all += "\n  " + w;
    return all;
  }
  bool None() const { return FSeen.empty(); }

private:
  static void Take(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (Self && type == QtWarningMsg && !text.startsWith(QLatin1String("This plugin does not support")))
      Self->FSeen.push_back(text.toStdString());
  }
  static void Heard(QLoggingCategory* category) {
    if (FPreviousFilter) FPreviousFilter(category);
    if (qstrcmp(category->categoryName(), "default") == 0) category->setEnabled(QtWarningMsg, true);
  }
  static inline TQtWarnings* Self = nullptr;
  static inline QLoggingCategory::CategoryFilter FPreviousFilter = nullptr;
  QtMessageHandler FPrevious = nullptr;
  std::vector<std::string> FSeen;
};

// A photo's shape: its pixels, small, as only its proportions count.
struct TPhotoShape {
  const char* Name;
  int Width, Height;
};
constexpr TPhotoShape PhotoShapes[] = {{"16:9", 160, 90}, {"3:2", 150, 100}, {"2:3", 100, 150}, {"1:1", 100, 100}};

class ToolWindowPlacementTest : public MainFormTest {
protected:
  // As the program starts: every window skinned as it shows.
  void SetUp() override {
    MainFormTest::SetUp();
    InstallProgramSkin();
  }
  void TearDown() override {
    if (form) {
      form->Doc.DocumentUnchanged = true;
      CloseAndWait(*form);
      form.reset();
    }
    UninstallProgramSkin();
    MainFormTest::TearDown();
  }

  std::filesystem::path Photo(const TPhotoShape& shape) {
    const std::filesystem::path photo = dir / (std::to_string(shape.Width) + "x" + std::to_string(shape.Height) + ".png");
    TImage64Holder image(shape.Width, shape.Height);
    for (int y = 0; y < shape.Height; ++y)
      for (int x = 0; x < shape.Width; ++x)
        image->Data[y * shape.Width + x] = {uint16_t(9000 + x * 300), uint16_t(20000 + y * 300), 30000, 65535};
    EXPECT_TRUE(SaveImage64ToFile(image.I, photo, TICCProfileBlob{}));
    return photo;
  }
  // The program started as a user starts it, its window as it opens.
  void Start() {
    form = StartedForm();
    Settle();
  }
  void Open(const TPhotoShape& shape) {
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(Photo(shape).string(), true, true, false));
    Settle();
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      SettleThreads(*form);
      HandleGuiEventsFor(20);
    }
    SettleThreads(*form);
  }
  // The main window filling its screen's free area (or, on the stand-in
  // screen, as large as a 1366x768 desktop's).
  void FillTheScreen() {
    const QScreen* s = form->screen();
    const QRect screen = s ? s->availableGeometry() : QRect();
    form->setGeometry(screen.contains(form->frameGeometry()) ? screen : QRect(0, 0, 1366, 738));
    Settle();
  }
  bool ScreenHoldsTheWindow() const {
    const QScreen* s = form->screen();
    return s && s->availableGeometry().contains(form->frameGeometry());
  }
  QRect Screen() const {
    const QScreen* s = form->screen();
    QRect screen = s ? s->availableGeometry() : QRect();
    // The stand-in screen is smaller than the window: the window's place counts.
    return screen.contains(form->frameGeometry()) ? screen : screen.united(form->frameGeometry());
  }
  // The photo as it shows, in screen coordinates.
  QRect Picture() const {
    const TImageWithZoom* view = Parts(*form).Navigation()->ImageWithZoom1;
    if (!view || !view->isVisible()) return {};
    return view->PictureShownRect().translated(view->mapToGlobal(QPoint(0, 0)));
  }

  QDockWidget* DockOf(const QWidget* tool) const {
    return tool ? qobject_cast<QDockWidget*>(tool->parentWidget()) : nullptr;
  }
  // Where a tool window stands: its dock in the window, or its own frame.
  static QRect PlaceOf(const QDockWidget& dock) { return dock.isFloating() ? dock.frameGeometry() : OnScreen(dock); }

  struct TTool {
    const char* Name;
    std::function<QAction*()> Item;
    std::function<QWidget*()> Window;
  };
  std::vector<TTool> Tools() {
    return {{"analyzer", [this] { return Parts(*form).AnalyzerHost().ViewAnalyzerwindow; },
             [this]() -> QWidget* { return Parts(*form).AnalyzerForm(); }},
            {"history", [this] { return Parts(*form).UndoHistory()->MenuWindowHistory; },
             [this]() -> QWidget* { return Parts(*form).UndoHistory()->HistoryForm; }},
            {"look manager", [this] { return Parts(*form).Navigation()->MenuLookmanager; },
             [this]() -> QWidget* { return &Parts(*form).LookManager(); }}};
  }
  // Opens or closes a tool window from its menu item, as its key does.
  void Toggle(const TTool& tool) {
    tool.Item()->trigger();
    Settle();
  }
  // A key pressed as the user presses it, to the main window's focus control.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    form->activateWindow();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, Qt::Key(key), modifiers);
    Settle();
  }
  // Saved as the program saves on closing, closed, and started again.
  void Restart() {
    form->SaveSettingsToRegistry();
    form->Doc.DocumentUnchanged = true;
    CloseAndWait(*form);
    form.reset();
    Start();
  }
  // The user takes the tool window out of the main window: a double-click
  // on its title where it is docked; where the program floated it beside
  // the window, a move of it to Where.
  void UserTakesOut(QDockWidget& dock, QPoint where) {
    // Once the program's placing of it has been answered, as a hand reaches it.
    Settle();
    if (!dock.isFloating()) {
      const QWidget* content = dock.widget();
      ASSERT_NE(content, nullptr);
      // Its title stands over its content.
      const QPoint title(content->x() + 24, std::max(content->y() / 2, 1));
      QTest::mouseDClick(&dock, Qt::LeftButton, Qt::NoModifier, title);
      HandleGuiEventsFor(50);
      ASSERT_TRUE(dock.isFloating()) << "a double-click on its title did not take it out";
    } else {
      UserMoves(dock, where);
    }
    Settle();
  }
  // Whether Dock shows in front where it stands: the current tab where it
  // shares its place with others.
  bool InFront(const QDockWidget& dock) const {
    if (!dock.isVisible()) return false;
    if (dock.isFloating() || form->tabifiedDockWidgets(const_cast<QDockWidget*>(&dock)).isEmpty()) return true;
    for (const QTabBar* bar : form->findChildren<QTabBar*>())
      if (bar->isVisible() && bar->parentWidget() == form.get())
        for (int i = 0; i < bar->count(); ++i)
          if (bar->tabText(i) == dock.windowTitle()) return bar->currentIndex() == i;
    return false;
  }

  // The photo uncovered by every tool window that shows, and the tool
  // windows not over one another (but those that share a place as tabs).
  void ExpectPictureUncoveredAndNoOverlap(const std::string& what) {
    const QRect picture = Picture();
    ASSERT_FALSE(picture.isEmpty()) << what;
    std::vector<std::pair<std::string, QDockWidget*>> shown;
    // (A dock behind another's tab is laid out of sight.)
    for (const TTool& t : Tools())
      if (QDockWidget* dock = DockOf(t.Window());
          dock && dock->isVisible() && (dock->isFloating() || form->rect().intersects(dock->geometry())))
        shown.push_back({t.Name, dock});
    for (size_t i = 0; i < shown.size(); ++i) {
      const QRect place = PlaceOf(*shown[i].second);
      EXPECT_FALSE(place.intersects(picture))
          << what << ": the " << shown[i].first << " " << Text(place) << " lies over the picture " << Text(picture);
      EXPECT_FALSE(place.intersects(OnScreen(*form->menuBar()))) << what << ": the " << shown[i].first;
      EXPECT_TRUE(Screen().contains(place)) << what << ": the " << shown[i].first << " leaves the screen" << Layout();
      for (size_t j = i + 1; j < shown.size(); ++j) {
        if (form->tabifiedDockWidgets(shown[i].second).contains(shown[j].second)) continue;
        EXPECT_FALSE(place.intersects(PlaceOf(*shown[j].second)))
            << what << ": the " << shown[i].first << " " << Text(place) << " and the " << shown[j].first << " "
            << Text(PlaceOf(*shown[j].second));
      }
    }
  }

  std::string Layout() const {
    std::string out = " window " + Text(form->frameGeometry()) + " screen " + Text(Screen());
    for (QDockWidget* d : form->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (d->isVisible())
        out += " " + d->objectName().toStdString() + (d->isFloating() ? " floating " : " ") + Text(PlaceOf(*d));
    return out + " picture " + Text(Picture());
  }

  std::unique_ptr<TVantorelMainForm> form;
};

// A flat, a classic, a tall and a square photo, the window as it opens and
// filling the screen: each tool window alone keeps the photo uncovered and
// at least half its area, the three together a quarter; closing them gives
// the picture back its room.
TEST_F(ToolWindowPlacementTest, TheToolWindowsLeaveThePictureUncoveredAndMostOfIt) {
  Start();
  for (const bool fill : {false, true}) {
    if (fill) FillTheScreen();
    for (const TPhotoShape& shape : PhotoShapes) {
      const std::string window = std::string(fill ? "filling the screen" : "as opened") + ", " + shape.Name;
      Open(shape);
      const QRect alone = Picture();
      ASSERT_FALSE(alone.isEmpty()) << window;
      for (const TTool& tool : Tools()) {
        const std::string what = window + ", the " + tool.Name;
        Toggle(tool);
        ASSERT_TRUE(tool.Window() && tool.Window()->isVisible()) << what;
        ExpectPictureUncoveredAndNoOverlap(what);
        EXPECT_GE(2 * Area(Picture()), Area(alone) * 99 / 100)
            << what << ": " << Text(Picture()) << " of " << Text(alone) << Layout();
        Toggle(tool);
        ASSERT_FALSE(tool.Window()->isVisible()) << what;
        EXPECT_EQ(Picture().size(), alone.size()) << what << " closed" << Layout();
      }
      for (const TTool& tool : Tools()) Toggle(tool);
      const std::string all = window + ", all three";
      ExpectPictureUncoveredAndNoOverlap(all);
      EXPECT_GE(4 * Area(Picture()), Area(alone) * 99 / 100)
          << all << ": " << Text(Picture()) << " of " << Text(alone) << Layout();
      for (const TTool& tool : Tools()) Toggle(tool);
      EXPECT_EQ(Picture().size(), alone.size()) << all << " closed";
    }
  }
}

// "+" on the chart panel adds the chart's colours to the swatches and opens
// the analyzer as F7 does: its figures are the photo's; one F7 closes it;
// the picture and the chart's markers are then as a fresh fit shows them.
TEST_F(ToolWindowPlacementTest, TheChartPanelsPlusOpensTheAnalyzerAndLeavesThePictureWhole) {
  Start();
  Open(PhotoShapes[0]);
  QAction* f7 = Parts(*form).AnalyzerHost().ViewAnalyzerwindow;
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(ChartToolItem);
  Settle();
  TChartPanel* chart = Parts(*form).ChartBar();
  ASSERT_TRUE(chart && chart->isVisible());
  const TImageWithZoom& view = *Parts(*form).Navigation()->ImageWithZoom1;
  const QRect fresh = Picture();
  ASSERT_FALSE(Parts(*form).AnalyzerForm()->isVisible());
  chart->ColorCheckerGridEditAddWatchGlyphSwitch->click();
  Settle();
  TVantorelAnalyzerForm& analyzer = *Parts(*form).AnalyzerForm();
  ASSERT_TRUE(analyzer.isVisible());
  EXPECT_TRUE(f7->isChecked());
  EXPECT_GT(analyzer.Swatches().SwatchCount(), 0);
  // The figures of the photo, not of a picture not yet drawn.
  EXPECT_NE(analyzer.ColorWatch(1)->Color1(), 0u) << "the Average watch";
  EXPECT_NE(analyzer.ColorWatch(2)->Color1(), 0u) << "the Brightest watch";
  ExpectPictureUncoveredAndNoOverlap("after +");
  // The picture was fitted into the room left, and drawn.
  const QRect shrunk = Picture();
  EXPECT_TRUE(OnScreen(view).contains(shrunk)) << Text(shrunk) << " in " << Text(OnScreen(view));
  // The chart's markers cover the view, mapped onto the picture it shows.
  TDisplacementGridBox* overlay = chart->ColorCheckerDisplacementGridBox;
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->geometry(), view.geometry());
  EXPECT_EQ(overlay->MinX(), view.MainView.Left);
  EXPECT_EQ(overlay->MaxX(), view.MainView.Right);
  // One F7 closes it.
  f7->trigger();
  Settle();
  EXPECT_FALSE(analyzer.isVisible());
  EXPECT_FALSE(f7->isChecked());
  // The view as a fresh fit shows it, drawn, the markers over it.
  EXPECT_EQ(Picture(), fresh);
  TImageWithZoom& zoom = *Parts(*form).Navigation()->ImageWithZoom1;
  const TViewZoom before = zoom.MainView;
  zoom.Changed();
  Settle();
  EXPECT_EQ(zoom.MainView.Left, before.Left);
  EXPECT_EQ(zoom.MainView.Right, before.Right);
  EXPECT_EQ(zoom.MainView.Top, before.Top);
  EXPECT_EQ(zoom.MainView.Bottom, before.Bottom);
  TBitmap shown = zoom.MainFrameCopy();
  ASSERT_EQ(shown.Width(), zoom.VisiblePart.Width);
  const QRect inView = zoom.PictureShownRect();
  // The photo's right part is drawn (its pixels are never black).
  TImage32Holder pixels(shown.Width(), shown.Height());
  TImage32::CopyFrom(*pixels, shown);
  const int y = inView.center().y() * shown.Height() / std::max(zoom.height(), 1);
  const int x = (inView.right() - 3) * shown.Width() / std::max(zoom.width(), 1);
  EXPECT_NE(pixels->Data[int64_t(y) * pixels->Width + x] & 0xFFFFFF, 0u) << "the picture's right part is black";
  TDisplacementGridBox* markers = chart->ColorCheckerDisplacementGridBox;
  ASSERT_TRUE(markers->isVisible());
  EXPECT_EQ(markers->geometry(), zoom.geometry());
}

// The analyzer's room follows what it shows: a page switched on makes it
// higher and the picture is fitted into what is left at once; off again,
// the picture takes its room back.
TEST_F(ToolWindowPlacementTest, TheRoomFollowsTheAnalyzer) {
  Start();
  // Filling the screen, the window leaves no room beside it: the analyzer
  // docks in it.
  FillTheScreen();
  Open(PhotoShapes[0]);
  const TTool analyzer = Tools()[0];
  Toggle(analyzer);
  QDockWidget* dock = DockOf(analyzer.Window());
  ASSERT_TRUE(dock && dock->isVisible());
  ASSERT_FALSE(dock->isFloating()) << "the analyzer floated beside a window filling the screen" << Layout();
  const int low = dock->height();
  const QRect before = Picture();
  QAction* histogram = Parts(*form).AnalyzerHost().MenuViewAnalyzerPages[size_t(TAnalyzerPanel::Histogram)];
  histogram->trigger();
  Settle();
  EXPECT_GT(dock->height(), low);
  ExpectPictureUncoveredAndNoOverlap("with the histogram");
  histogram->trigger();
  Settle();
  EXPECT_EQ(dock->height(), low);
  EXPECT_EQ(Picture(), before);
}

// The history is as high as its steps: a fresh one is a short list, each
// step makes it higher, up to a screenful, and the picture keeps its half.
TEST_F(ToolWindowPlacementTest, TheHistoryIsAsHighAsItsSteps) {
  Start();
  Open(PhotoShapes[0]);
  const QRect alone = Picture();
  const TTool history = Tools()[1];
  Toggle(history);
  TVantorelHistoryForm& list = *Parts(*form).UndoHistory()->HistoryForm;
  ASSERT_TRUE(list.isVisible());
  const int fresh = list.height();
  const int row = list.HistoryListBox->sizeHintForRow(0);
  ASSERT_GT(row, 0);
  EXPECT_LE(fresh, std::max(list.minimumHeight(), 4 * row)) << "a list of one step" << Layout();
  int last = fresh;
  for (int step = 1; step <= 30; ++step) {
    form->Doc.AddUndoStep("Step " + std::to_string(step), false);
    Settle();
    EXPECT_GE(list.height(), last) << "step " << step;
    last = list.height();
  }
  ASSERT_EQ(list.HistoryListBox->count(), 31);
  EXPECT_GE(list.height(), fresh + 4 * row) << "thirty steps" << Layout();
  EXPECT_LE(list.height(), 400) << "more steps than a screenful scroll";
  ExpectPictureUncoveredAndNoOverlap("thirty steps");
  EXPECT_GE(2 * Area(Picture()), Area(alone) * 99 / 100) << Text(Picture()) << " of " << Text(alone) << Layout();
}

// The cases that need a screen larger than the main window, beside which a
// tool window finds room: ctest runs them on the screens of 1366x768,
// 1920x1080 and 3840x2160 only, never on the stand-in screen, which is
// smaller than the window.
class ToolWindowBesideTest : public ToolWindowPlacementTest {
protected:
  // The window as narrow as a user makes it to keep room beside it (a
  // fifth of the screen at least), its corner at the screen's.
  void LeaveRoomBeside(int height) {
    ASSERT_TRUE(ScreenHoldsTheWindow()) << "the screen is smaller than the window" << Layout();
    const QRect screen = Screen();
    form->setGeometry(screen.left(), screen.top(),
                      std::max(std::min(screen.width() * 3 / 5, screen.width() * 4 / 5 - 1), form->minimumWidth()),
                      height);
    Settle();
    ASSERT_GE(screen.right() - form->frameGeometry().right(), screen.width() / 5)
        << "the screen leaves no room beside the window" << Layout();
  }
};

TEST_F(ToolWindowBesideTest, WhereTheScreenHasRoomAToolWindowOpensBesideTheMainWindow) {
  Start();
  Open(PhotoShapes[0]);
  const QRect screen = Screen();
  LeaveRoomBeside(screen.height());
  const QRect picture = Picture();
  const TTool history = Tools()[1];
  Toggle(history);
  QDockWidget* dock = DockOf(history.Window());
  ASSERT_TRUE(dock && dock->isVisible());
  EXPECT_TRUE(dock->isFloating());
  EXPECT_GT(dock->frameGeometry().left(), form->frameGeometry().right());
  EXPECT_TRUE(screen.contains(dock->frameGeometry()));
  // Nothing of the window gave way.
  EXPECT_EQ(Picture(), picture);
}

// The user takes the analyzer out of the window (a double-click on its
// title where it is docked, a move where the program floated it) and drags
// it over the picture: it stays there, closed and opened again, and in the
// next runs comes back at the same frame, shown over the main window (onto
// the screen only after it: restored first, it went under it, at another
// size), the main window where it was. A place in the window the user
// chose is kept too.
TEST_F(ToolWindowBesideTest, AToolWindowTheUserPlacedStaysThereAndTheSettingsKeepIt) {
  Start();
  ASSERT_TRUE(ScreenHoldsTheWindow()) << "the screen is smaller than the window" << Layout();
  Open(PhotoShapes[0]);
  const TTool analyzer = Tools()[0];
  Toggle(analyzer);
  QDockWidget* dock = DockOf(analyzer.Window());
  ASSERT_TRUE(dock && dock->isVisible());
  EXPECT_FALSE(ToolWindowPlacedByUser(*analyzer.Window()));
  UserTakesOut(*dock, Screen().topLeft() + QPoint(20, 40));
  ASSERT_TRUE(dock->isFloating());
  const QPoint chosen = Picture().topLeft() + QPoint(10, 10);
  UserMoves(*dock, chosen);
  Settle();
  EXPECT_TRUE(ToolWindowPlacedByUser(*analyzer.Window()));
  EXPECT_TRUE(dock->isFloating());
  // (The headless platform's frame may shift a corner by its width.)
  EXPECT_LE((dock->pos() - chosen).manhattanLength(), 4);
  const QRect frame = dock->frameGeometry();
  // Closed and opened again, it comes back where the user put it...
  Toggle(analyzer);
  Toggle(analyzer);
  EXPECT_TRUE(dock->isFloating());
  EXPECT_EQ(dock->frameGeometry(), frame);
  // ...and so in the next runs.
  const QRect window = form->geometry();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    form->SaveSettingsToRegistry();
    form->Doc.DocumentUnchanged = true;
    CloseAndWait(*form);
    form.reset();
    const ShownOnScreen shown;
    Start();
    QWidget* again = Parts(*form).AnalyzerForm();
    ASSERT_TRUE(again->isVisible());
    EXPECT_TRUE(ToolWindowPlacedByUser(*again));
    ASSERT_NE(DockOf(again), nullptr);
    EXPECT_TRUE(DockOf(again)->isFloating());
    EXPECT_EQ(DockOf(again)->frameGeometry(), frame) << Layout();
    EXPECT_GE(shown.Place(*form), 0);
    EXPECT_GT(shown.Place(*DockOf(again)), shown.Place(*form)) << "the analyzer went onto the screen first";
    EXPECT_EQ(form->geometry(), window);
  }
  // One F7 closes it, as it shows; another opens it again.
  Press(Qt::Key_F7);
  EXPECT_FALSE(Parts(*form).AnalyzerForm()->isVisible());
  Press(Qt::Key_F7);
  // A place in the window the user chose is kept too: the right column.
  QDockWidget* again = DockOf(Parts(*form).AnalyzerForm());
  again->setFloating(false);
  form->addDockWidget(Qt::RightDockWidgetArea, again);
  Settle();
  EXPECT_EQ(form->dockWidgetArea(again), Qt::RightDockWidgetArea);
  Restart();
  ASSERT_TRUE(Parts(*form).AnalyzerForm()->isVisible());
  QDockWidget* kept = DockOf(Parts(*form).AnalyzerForm());
  EXPECT_FALSE(kept->isFloating());
  EXPECT_EQ(form->dockWidgetArea(kept), Qt::RightDockWidgetArea);
}

// A tool window the program floats (beside a window that leaves the screen
// room) is placed once: nothing moves it while the program is idle, and a
// move of the user's, even the moment after the program placed it, is
// kept when the main window moves (the program placed a floating window
// again and again, so that a drag snapped back).
TEST_F(ToolWindowBesideTest, AFloatingToolWindowIsPlacedOnceAndStaysWhereTheUserMovesIt) {
  Start();
  Open(PhotoShapes[0]);
  LeaveRoomBeside(Screen().height() * 3 / 4);
  const TTool analyzer = Tools()[0];
  Toggle(analyzer);
  QDockWidget* dock = DockOf(analyzer.Window());
  ASSERT_TRUE(dock && dock->isVisible());
  ASSERT_TRUE(dock->isFloating()) << "the analyzer did not open beside the window" << Layout();
  EXPECT_FALSE(ToolWindowPlacedByUser(*analyzer.Window()));
  // The user moves it at once, by more than a window system shifts a frame.
  const QPoint chosen = dock->pos() + QPoint(-40, 60);
  UserMoves(*dock, chosen);
  EXPECT_TRUE(ToolWindowPlacedByUser(*analyzer.Window()));
  const QRect kept = dock->geometry();
  EXPECT_LE((kept.topLeft() - chosen).manhattanLength(), 4);
  // Idle, nothing places it again.
  struct TCount : QObject {
    int Moves = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      Moves += e->type() == QEvent::Move || e->type() == QEvent::Resize;
      return false;
    }
  } count;
  dock->installEventFilter(&count);
  HandleGuiEventsFor(1000);
  dock->removeEventFilter(&count);
  EXPECT_EQ(count.Moves, 0);
  // The main window moves: the window the user placed stays.
  form->move(form->pos() + QPoint(30, 20));
  Settle();
  EXPECT_TRUE(dock->isFloating());
  EXPECT_EQ(dock->geometry(), kept) << Layout();
}

// Opened by its key, each tool window shows in front, also where it shares
// a place with others as a tab (the look manager opened after the analyzer
// and the history once stayed behind the history's tab); opened again by
// its menu item after it closed, likewise.
TEST_F(ToolWindowPlacementTest, AToolWindowOpenedShowsInFrontAlsoAsATab) {
  Start();
  for (const bool fill : {false, true}) {
    if (fill) FillTheScreen();
    const std::string window = fill ? "filling the screen" : "as opened";
    Open(PhotoShapes[0]);
    const struct {
      TTool Tool;
      int Key;
      Qt::KeyboardModifiers Modifiers;
    } keys[] = {{Tools()[0], Qt::Key_F7, Qt::NoModifier},
                {Tools()[1], Qt::Key_H, Qt::ControlModifier},
                {Tools()[2], Qt::Key_F3, Qt::NoModifier}};
    for (const auto& k : keys) {
      Press(k.Key, k.Modifiers);
      QDockWidget* dock = DockOf(k.Tool.Window());
      ASSERT_NE(dock, nullptr) << window << ", the " << k.Tool.Name;
      EXPECT_TRUE(InFront(*dock)) << window << ", the " << k.Tool.Name << Layout();
    }
    // The history closed and opened again from its menu item.
    Toggle(Tools()[1]);
    Toggle(Tools()[1]);
    EXPECT_TRUE(InFront(*DockOf(Tools()[1].Window()))) << window << ", the history again" << Layout();
    for (const TTool& tool : Tools()) Toggle(tool);
    for (const TTool& tool : Tools()) ASSERT_FALSE(tool.Window()->isVisible()) << window << ", the " << tool.Name;
  }
}

// A damaged arrangement in the settings never stops the program: it starts,
// the damaged part is ignored (the docks are laid out as on a first start,
// each tool window goes where its own record, sound, puts it), and the next
// save writes over the value. Damaged here as a disk or an editor damages a
// value: the window's own state of its docks changed behind a sound header
// (the window restores a state it is handed without checking it, and
// crashed or spun on some), cut short, random bytes, another kind of
// record, no text of the settings' kind, too long a text; and a tool
// window's record with values out of every bound or of the wrong kind.
TEST_F(ToolWindowPlacementTest, ADamagedArrangementInTheSettingsNeverStopsTheProgram) {
  // A real arrangement: the user took the analyzer out of the window.
  Start();
  const TTool analyzer = Tools()[0];
  Toggle(analyzer);
  ASSERT_NE(DockOf(analyzer.Window()), nullptr);
  UserTakesOut(*DockOf(analyzer.Window()), Screen().topLeft() + QPoint(20, 40));
  form->SaveSettingsToRegistry();
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
  form.reset();
  std::string text;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
    text = reg.ReadString("ToolWindowLayout");
  }
  const QByteArray saved = QByteArray::fromBase64(QByteArray::fromStdString(text));
  // The window's own state in it begins with the window's mark and version.
  const qsizetype state = saved.indexOf(QByteArray::fromHex("000000ff00000001"));
  ASSERT_GT(state, 0) << "no window state in the arrangement";
  // Its changes stay clear of the last bytes, where a record may keep a
  // checksum of its own.
  const qsizetype stateEnd = saved.size() - 8;
  ASSERT_GT(stateEnd, state + 24);
  const auto changed = [&](qsizetype at, const QByteArray& bytes) {
    QByteArray damaged = saved;
    damaged.replace(at, bytes.size(), bytes);
    return damaged.toBase64();
  };
  struct TCase {
    std::string What;
    QByteArray Text;
  };
  std::vector<TCase> cases = {
      // After the mark and version: the areas' marker, their count, the
      // first area's number (which the window takes for an index).
      {"the first dock area's number", changed(state + 13, QByteArray::fromHex("00000100"))},
      {"the count of dock areas", changed(state + 9, QByteArray::fromHex("7fffffff"))},
      {"cut in half", saved.left(saved.size() / 2).toBase64()},
      {"another kind of record", changed(0, "VTWL1")},
      {"not base64 at all", QByteArray("not base64 at all!")},
      {"too long a text", QByteArray(200000, 'A')}};
  std::mt19937 random(87);
  for (int i = 0; i < 6; ++i) {
    QByteArray damaged = saved;
    const int changes = std::uniform_int_distribution<int>(1, 6)(random);
    for (int k = 0; k < changes; ++k) {
      const qsizetype at = std::uniform_int_distribution<qsizetype>(state + 8, stateEnd - 1)(random);
      damaged[at] = char(damaged[at] ^ std::uniform_int_distribution<int>(1, 255)(random));
    }
    cases.push_back({"bytes of the window's state changed, " + std::to_string(i), damaged.toBase64()});
  }
  QByteArray noise(saved.size(), '\0');
  for (char& b : noise) b = char(random());
  cases.push_back({"random bytes", noise.toBase64()});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
      reg.WriteString("ToolWindowLayout", c.Text.toStdString());
      reg.WriteBool("AnalyzerWindowVisible", true);
      ASSERT_TRUE(reg.CloseKey());
    }
    Start();
    ASSERT_TRUE(form->isVisible());
    QWidget* shown = Parts(*form).AnalyzerForm();
    ASSERT_TRUE(shown->isVisible());
    // Its record is sound: out of the window where the user took it.
    EXPECT_TRUE(ToolWindowPlacedByUser(*shown));
    ASSERT_NE(DockOf(shown), nullptr);
    EXPECT_TRUE(DockOf(shown)->isFloating());
    EXPECT_TRUE(Screen().contains(DockOf(shown)->frameGeometry())) << Layout();
    form->SaveSettingsToRegistry();
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
      EXPECT_NE(reg.ReadString("ToolWindowLayout"), c.Text.toStdString()) << "the damaged value was kept";
    }
    form->Doc.DocumentUnchanged = true;
    CloseAndWait(*form);
    form.reset();
  }
}

// A window's record damaged value by value, as an editor or a disk damages
// a settings file: every value of the wrong kind or out of every bound is
// ignored, the program starts, and every window stands on the screen.
TEST_F(ToolWindowPlacementTest, ADamagedWindowRecordNeverStopsTheProgram) {
  struct TCase {
    std::string What;
    std::function<void(TRegistry&)> Damage;
  };
  const auto integer = [](const char* name, int32_t v) {
    return [=](TRegistry& reg) { reg.WriteInteger(name, v); };
  };
  const auto text = [](const char* name, std::string v) {
    return [=](TRegistry& reg) { reg.WriteString(name, v); };
  };
  const std::vector<TCase> cases = {
      {"the main window's corner far off", [](TRegistry& reg) {
         reg.WriteInteger("WindowLeft", INT32_MIN);
         reg.WriteInteger("WindowTop", INT32_MAX);
       }},
      {"the main window's size far off", [](TRegistry& reg) {
         reg.WriteInteger("WindowWidth", INT32_MAX);
         reg.WriteInteger("WindowHeight", -5);
       }},
      {"the main window's corner a word", text("WindowLeft", "left")},
      {"borders out of bounds", [](TRegistry& reg) {
         for (const char* n : {"WindowBorderLeft", "WindowBorderTop", "WindowBorderRight", "WindowBorderBottom"})
           reg.WriteInteger(n, 100000);
       }},
      {"a scale of no screen", integer("WindowBorderScale", -300)},
      {"the analyzer in a dock place there is not", integer("AnalyzerWindowDock", 77)},
      {"the analyzer tabbed with what is no tool window", text("AnalyzerWindowTabbedWith", std::string(5000, '#'))},
      {"the analyzer's frame far off", [](TRegistry& reg) {
         reg.WriteInteger("AnalyzerWindowLeft", 30000);
         reg.WriteInteger("AnalyzerWindowWidth", 1);
       }},
      {"the analyzer shown a word", text("AnalyzerWindowVisible", "yes")},
      {"the image window over the picture's place, shown, its frame far off", [](TRegistry& reg) {
         reg.WriteBool("SeparateImageWindow", true);
         reg.WriteBool("ImageWindowVisible", true);
         reg.WriteInteger("ImageWindowDock", 5);
         reg.WriteInteger("ImageWindowLeft", -30000);
         reg.WriteInteger("ImageWindowTop", -30000);
         reg.WriteInteger("ImageWindowWidth", 100);
         reg.WriteInteger("ImageWindowHeight", 100);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A run that left the analyzer open and the image window's record.
    Start();
    Toggle(Tools()[0]);
    Parts(*form).Navigation()->MenuViewSeparateimageWindow->trigger();
    Settle();
    form->SaveSettingsToRegistry();
    form->Doc.DocumentUnchanged = true;
    CloseAndWait(*form);
    form.reset();
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
      c.Damage(reg);
      ASSERT_TRUE(reg.CloseKey());
    }
    Start();
    ASSERT_TRUE(form->isVisible());
    const QRect screen = Screen();
    EXPECT_TRUE(screen.contains(form->frameGeometry())) << Text(form->frameGeometry());
    QWidget* image = Parts(*form).ImagePanel()->window();
    EXPECT_TRUE(image == form.get() || !image->isVisible() || screen.contains(image->frameGeometry()))
        << "the image window " << Text(image->frameGeometry());
    for (const TTool& t : Tools()) {
      const QDockWidget* dock = DockOf(t.Window());
      EXPECT_TRUE(!dock || !dock->isVisible() || !dock->isFloating() || screen.contains(dock->frameGeometry()))
          << "the " << t.Name << " " << Text(dock->frameGeometry());
    }
    form->Doc.DocumentUnchanged = true;
    CloseAndWait(*form);
    form.reset();
    // The next case starts from settings of its own.
    std::filesystem::remove(dir / "registry.json");
  }
}

// The history's dock place stored as no value the program writes (an
// editor's "x", bare or as a word where a number belongs): the history is
// never put where what is left of its record would make it (floating over
// the picture, at the frame of its place in the window). It starts as on a
// first start, and its key opens it where a first start does.
TEST_F(ToolWindowPlacementTest, AToolWindowsDockPlaceOfNoKindLeavesItAsOnAFirstStart) {
  const TTool history = Tools()[1];
  // A run that left the history open where the program put it.
  Start();
  Open(PhotoShapes[0]);
  Toggle(history);
  QDockWidget* dock = DockOf(history.Window());
  ASSERT_TRUE(dock && dock->isVisible());
  const bool floating = dock->isFloating();
  const Qt::DockWidgetArea area = form->dockWidgetArea(dock);
  form->SaveSettingsToRegistry();
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
  form.reset();
  const std::string left = ReadFileBytes(dir / "registry.json");
  const std::pair<const char*, std::string> damages[] = {{"bare", R"("x")"}, {"a word", R"({"t":"s","v":"x"})"}};
  for (const auto& [what, json] : damages) {
    SCOPED_TRACE(what);
    WriteFileBytes(dir / "registry.json", left);
    QJsonObject keys = QJsonDocument::fromJson(QByteArray::fromStdString(left)).object();
    QJsonObject values = keys.value("Software\\Vantorel").toObject();
    ASSERT_TRUE(values.contains("HistoryWindowDock"));
    values.insert("HistoryWindowDock",
                  QJsonDocument::fromJson(QByteArray::fromStdString(R"({"x":)" + json + "}")).object().value("x"));
    keys.insert("Software\\Vantorel", values);
    WriteFileBytes(dir / "registry.json", QJsonDocument(keys).toJson().toStdString());
    Start();
    Open(PhotoShapes[0]);
    // (Not made yet, it never showed.)
    if (const QWidget* shown = history.Window(); shown && shown->isVisible()) {
      dock = DockOf(shown);
      ADD_FAILURE() << "the history shows, " << (dock && dock->isFloating() ? "floating at " : "at ")
                    << (dock ? Text(PlaceOf(*dock)) : std::string());
    }
    ExpectPictureUncoveredAndNoOverlap("started");
    Press(Qt::Key_H, Qt::ControlModifier);
    dock = DockOf(history.Window());
    ASSERT_TRUE(dock && dock->isVisible()) << "Ctrl+H did not open the history";
    EXPECT_EQ(dock->isFloating(), floating) << Text(PlaceOf(*dock));
    EXPECT_EQ(form->dockWidgetArea(dock), area);
    ExpectPictureUncoveredAndNoOverlap("Ctrl+H");
    form->Doc.DocumentUnchanged = true;
    CloseAndWait(*form);
    form.reset();
  }
}

TEST_F(ToolWindowPlacementTest, TheSeparateImageWindowStandsClearOfTheToolWindows) {
  Start();
  Open(PhotoShapes[0]);
  const QRect place = OnScreen(*Parts(*form).ImagePanel());
  const int tools = form->ToolsWidth();
  for (const TTool& tool : Tools()) Toggle(tool);
  QAction* separate = Parts(*form).Navigation()->MenuViewSeparateimageWindow;
  separate->trigger();
  Settle();
  QWidget* window = Parts(*form).ImagePanel()->window();
  ASSERT_NE(window, form.get());
  ASSERT_TRUE(window->isVisible());
  const QRect screen = Screen();
  EXPECT_TRUE(screen.contains(window->frameGeometry()));
  for (const TTool& tool : Tools()) {
    QDockWidget* dock = DockOf(tool.Window());
    ASSERT_TRUE(dock && dock->isVisible()) << tool.Name;
    EXPECT_FALSE(window->frameGeometry().intersects(PlaceOf(*dock)))
        << "the image window " << Text(window->frameGeometry()) << " over the " << tool.Name << " "
        << Text(PlaceOf(*dock));
  }
  for (const char* dock : {"ToolsDock", "ExternalLutDock"})
    EXPECT_FALSE(window->frameGeometry().intersects(OnScreen(*form->findChild<QDockWidget*>(dock)))) << dock;
  for (const TTool& tool : Tools()) Toggle(tool);
  separate->trigger();
  Settle();
  EXPECT_EQ(Parts(*form).ImagePanel()->window(), form.get());
  EXPECT_EQ(OnScreen(*Parts(*form).ImagePanel()), place);
  EXPECT_EQ(form->ToolsWidth(), tools);
}

// The separate image window (F4) belongs to the main window as the tool
// windows do: the window system keeps it above the main window while the
// user works there (as a window of its own it went behind it, and the whole
// picture with it); it can still be maximised, and closed. Moved and
// sized, or maximised, by the user it stays so and comes back so in the
// next run.
TEST_F(ToolWindowPlacementTest, TheSeparateImageWindowStaysAboveTheMainWindowAndComesBackAsTheUserLeftIt) {
  Start();
  Open(PhotoShapes[0]);
  Press(Qt::Key_F4);
  QWidget* window = Parts(*form).ImagePanel()->window();
  ASSERT_NE(window, form.get());
  ASSERT_TRUE(window->isVisible());
  ASSERT_NE(window->windowHandle(), nullptr);
  EXPECT_EQ(window->windowHandle()->transientParent(), form->windowHandle());
  // The window system keeps a dialog or a tool window of a window above it;
  // a plain window it stacks as any other.
  EXPECT_TRUE(window->windowType() == Qt::Dialog || window->windowType() == Qt::Tool)
      << "a window of its own to the window system, type " << int(window->windowType());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  // Its close button and Alt+F4 close it (a window system that honours the
  // buttons a window asks for gave it none).
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  // The user moves it and makes it smaller, through the window system.
  const QRect screen = Screen();
  const QRect chosen(screen.left() + 30, screen.top() + 40, std::max(window->width() * 3 / 4, 400),
                     std::max(window->height() * 3 / 4, 300));
  window->windowHandle()->setGeometry(chosen);
  HandleGuiEventsFor(50);
  EXPECT_TRUE(ToolWindowPlacedByUser(*window));
  form->move(form->pos() + QPoint(10, 10));
  Settle();
  EXPECT_EQ(window->geometry(), chosen) << "the main window's move took it back";
  Restart();
  window = Parts(*form).ImagePanel()->window();
  ASSERT_NE(window, form.get());
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), chosen);
  // Maximised by the user, it comes back maximised.
  window->windowHandle()->showMaximized();
  HandleGuiEventsFor(50);
  Restart();
  window = Parts(*form).ImagePanel()->window();
  ASSERT_NE(window, form.get());
  ASSERT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isMaximized());
  // F4 takes the picture back into the main window.
  Press(Qt::Key_F4);
  EXPECT_EQ(Parts(*form).ImagePanel()->window(), form.get());
}

// The image window over the picture's place, moved by the user (the main
// window then gives the picture's place to the tools), maximised or
// minimised, and then closed by the window system or taken back with F4:
// the picture's place is as large as before, and after a start too (on the
// stand-in screen, smaller than the main window can be, the start once
// squeezed the window to its least and the picture's place to a strip).
// So too with the analyzer and the history docked beside the picture and
// the program quit and started before the image window closes (the place
// was a strip: the docks kept only their sizes without the picture).
TEST_F(ToolWindowPlacementTest, ThePicturesPlaceComesBackWholeWhenTheImageWindowCloses) {
  const auto move = [](QWidget& w) { w.windowHandle()->setPosition(w.windowHandle()->position() + QPoint(-60, 40)); };
  const struct {
    const char* What;
    std::function<void(QWidget&)> Leave;
    // The analyzer and the history docked beside the picture first.
    bool Docks;
    // The program quits and starts before the image window closes.
    bool Restart;
  } ways[] = {
      {"moved", move, false, false},
      {"maximised", [](QWidget& w) { w.windowHandle()->showMaximized(); }, false, false},
      {"minimised", [](QWidget& w) { w.windowHandle()->showMinimized(); }, false, false},
      {"moved away from the docks beside the picture, the program quit and started", move, true, true},
  };
  const std::pair<const char*, std::function<void(QWidget&)>> closings[] = {
      {"closed by the window system", [](QWidget& w) { w.close(); }},
      {"taken back with F4", [this](QWidget&) { Press(Qt::Key_F4); }},
  };
  for (const auto& way : ways)
    for (const auto& [closing, close] : closings) {
      SCOPED_TRACE(std::string(way.What) + ", " + closing);
      std::filesystem::remove(dir / "registry.json");
      Start();
      Open(PhotoShapes[0]);
      if (way.Docks) {
        Press(Qt::Key_F7);
        Press(Qt::Key_H, Qt::ControlModifier);
        for (const TTool& tool : {Tools()[0], Tools()[1]}) {
          const QDockWidget* dock = DockOf(tool.Window());
          ASSERT_TRUE(dock && dock->isVisible()) << tool.Name;
          ASSERT_FALSE(dock->isFloating()) << "the " << tool.Name << " did not dock beside the picture" << Layout();
        }
      }
      const QRect place = OnScreen(*Parts(*form).ImagePanel());
      Press(Qt::Key_F4);
      QWidget* window = Parts(*form).ImagePanel()->window();
      ASSERT_NE(window, form.get());
      ASSERT_NE(form->findChild<QWidget*>("ImagePlace"), nullptr) << "the image window opened beside the main window";
      way.Leave(*window);
      Settle();
      if (way.Restart) {
        Restart();
        window = Parts(*form).ImagePanel()->window();
        ASSERT_NE(window, form.get()) << "the image window did not come back";
      }
      close(*window);
      Settle();
      ASSERT_EQ(Parts(*form).ImagePanel()->window(), form.get());
      EXPECT_EQ(Text(OnScreen(*Parts(*form).ImagePanel())), Text(place)) << Layout();
      Restart();
      EXPECT_EQ(Text(OnScreen(*Parts(*form).ImagePanel())), Text(place)) << "after a start" << Layout();
      form->Doc.DocumentUnchanged = true;
      CloseAndWait(*form);
      form.reset();
    }
}

// The docks' state a run kept goes with the picture's window as that run
// left it, while the image window's record may say otherwise: another copy
// of the program running beside it closed or opened the image window (each
// copy writes only what it changed), or the record was damaged and is
// ignored. With the analyzer and History docked beside the picture, the
// picture's place is as large as before F4 once the picture is in the main
// window, at the start or when the image window closes, the right column
// as wide as the user made it. (A state kept without the picture, laid out
// with it, left it no place at all.)
TEST_F(ToolWindowPlacementTest, ThePicturesPlaceComesBackWhereverAnotherRunLeftThePicture) {
  // The windows of those records closed, as another copy closes them.
  const auto closed = [](std::vector<std::string> prefixes) {
    return [prefixes](TRegistry& reg) {
      for (const std::string& prefix : prefixes) {
        TWindowRecord r;
        ASSERT_TRUE(ReadWindowRecord(reg, prefix, r)) << prefix;
        r.Visible = false;
        WriteWindowRecord(reg, prefix, r);
      }
    };
  };
  // The image window opened over the picture's place.
  const auto opened = [](TRegistry& reg) {
    TWindowRecord r;
    r.Inside = QSize(600, 400);
    r.Visible = true;
    r.Dock = TWindowDock::PicturePlace;
    WriteWindowRecord(reg, "Image", r);
  };
  const struct {
    const char* What;
    // The picture in a window of its own, moved away from the docks, as
    // the run quits.
    bool Elsewhere;
    std::function<void(TRegistry&)> Then;
    // A tool window docked beside the picture was closed too: a place it
    // shared as a tab is the other's, which has no tabs under it now.
    bool Closed = false;
  } ways[] = {
      {"kept with the picture in a window of its own, which another copy closed", true, closed({"Image"})},
      {"kept with the picture in a window of its own, which another copy closed, and History", true,
       closed({"Image", "History"}), true},
      {"kept with the picture in a window of its own, whose record was damaged", true,
       [](TRegistry& reg) { reg.WriteString("ImageWindowLeft", "x"); }},
      {"kept with the picture in the main window, and another copy opened the image window over its place", false,
       opened},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.What);
    std::filesystem::remove(dir / "registry.json");
    Start();
    Open(PhotoShapes[0]);
    Press(Qt::Key_F7);
    Press(Qt::Key_H, Qt::ControlModifier);
    for (const TTool& tool : {Tools()[0], Tools()[1]}) {
      const QDockWidget* dock = DockOf(tool.Window());
      ASSERT_TRUE(dock && dock->isVisible() && !dock->isFloating())
          << "the " << tool.Name << " did not dock beside the picture" << Layout();
    }
    // The user widens the right column: a drag on its edge beside the
    // picture.
    const QDockWidget* column = form->findChild<QDockWidget*>("ExternalLutDock");
    ASSERT_NE(column, nullptr);
    const int width = column->width();
    const QPoint edge(column->x() - 2, column->y() + column->height() / 2);
    QTest::mousePress(form.get(), Qt::LeftButton, Qt::NoModifier, edge);
    // (The window follows the hand between its moves.)
    for (int step = 1; step <= 4; ++step) {
      QTest::mouseMove(form.get(), edge - QPoint(20 * step, 0));
      HandleGuiEventsFor(20);
    }
    QTest::mouseRelease(form.get(), Qt::LeftButton, Qt::NoModifier, edge - QPoint(80, 0));
    Settle();
    ASSERT_EQ(column->width(), width + 80) << "a drag on the column's edge did not widen it" << Layout();
    const QRect place = OnScreen(*Parts(*form).ImagePanel());
    if (way.Elsewhere) {
      Press(Qt::Key_F4);
      QWidget* window = Parts(*form).ImagePanel()->window();
      ASSERT_NE(window, form.get());
      UserMoves(*window, window->pos() + QPoint(-60, 40));
      Settle();
      ASSERT_EQ(form->findChild<QWidget*>("ImagePlace"), nullptr) << "the moved image window kept the picture's place";
    }
    form->SaveSettingsToRegistry();
    form->Doc.DocumentUnchanged = true;
    CloseAndWait(*form);
    form.reset();
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
      way.Then(reg);
      ASSERT_TRUE(reg.CloseKey());
    }
    Start();
    if (Parts(*form).ImagePanel()->window() != form.get()) Press(Qt::Key_F4);
    ASSERT_EQ(Parts(*form).ImagePanel()->window(), form.get());
    const QRect back = OnScreen(*Parts(*form).ImagePanel());
    if (way.Closed) {
      EXPECT_EQ(Text(QRect(back.topLeft(), QSize(back.width(), place.height()))), Text(place)) << Layout();
      EXPECT_GE(back.height(), place.height()) << Layout();
    } else {
      EXPECT_EQ(Text(back), Text(place)) << Layout();
    }
    form->Doc.DocumentUnchanged = true;
    CloseAndWait(*form);
    form.reset();
  }
}

// The program quits with its tool windows open, one taken out of the
// window and one docked: the window is asked for no place of no size (each
// such quit printed Qt's "all sizes need to be larger than 0", a tool
// window closing after the main window had narrowed the right column to
// the width of a panel no longer shown).
TEST_F(ToolWindowPlacementTest, QuittingWithToolWindowsOpenAsksForNoPlaceOfNoSize) {
  Start();
  Open(PhotoShapes[0]);
  const TTool analyzer = Tools()[0], history = Tools()[1];
  Toggle(analyzer);
  QDockWidget* taken = DockOf(analyzer.Window());
  ASSERT_TRUE(taken && taken->isVisible());
  UserTakesOut(*taken, Screen().topLeft() + QPoint(20, 40));
  ASSERT_TRUE(taken->isFloating());
  Toggle(history);
  const QDockWidget* docked = DockOf(history.Window());
  ASSERT_TRUE(docked && docked->isVisible() && !docked->isFloating()) << Layout();
  const TQtWarnings warnings;
  // Closed as by Alt+F4, and the program quits: Qt closes its other
  // windows.
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
  QApplication::closeAllWindows();
  RunPendingGuiCalls();
  EXPECT_TRUE(warnings.None()) << warnings.Seen();
  form.reset();
}

TEST_F(ToolWindowPlacementTest, DialogsThatShowTheirEffectOpenBesideThePicture) {
  Start();
  Open(PhotoShapes[0]);
  const std::filesystem::path reference = dir / "reference.png";
  {
    TImage64Holder image(90, 60);
    for (int64_t i = 0; i < image->Size; ++i) image->Data[i] = {uint16_t(30000 + i * 3), 26000, 21000, 65535};
    ASSERT_TRUE(SaveImage64ToFile(image.I, reference, TICCProfileBlob{}));
  }
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadReferencePicture(reference.string()));
  Settle();
  // A dialog that shows its effect on the picture hides of it no more than
  // the widest side of the screen beside the picture leaves it to hide.
  const auto hidesTheLeast = [this](const QWidget& dialog, const std::string& name) {
    ASSERT_TRUE(dialog.isVisible()) << name;
    const QRect photo = Picture();
    ASSERT_FALSE(photo.isEmpty()) << name;
    const QRect screen = Screen();
    const QRect frame = dialog.frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << name << " " << Text(frame) << " leaves the screen";
    const int room = std::max(photo.left() - screen.left(), screen.right() - photo.right());
    // The frame's estimated border before the window system draws it.
    constexpr int kBorder = 8;
    const QRect hidden = frame.intersected(photo);
    EXPECT_LE(hidden.isEmpty() ? 0 : hidden.width(), std::max(0, frame.width() - room) + kBorder)
        << name << " " << Text(frame) << " over the picture " << Text(photo);
  };
  // Each dialog is looked at as it shows, then cancelled.
  std::vector<std::string> shown;
  const auto lookAt = [&](QDialog& dlg, const std::string& name) {
    dlg.show();
    HandleGuiEventsFor(50);
    shown.push_back(name);
    hidesTheLeast(dlg, name);
    dlg.hide();
    return int(QDialog::Rejected);
  };
  // The colour match, from its menu item.
  const TColorMatchDialogRunner previousMatch =
      SetColorMatchDialogRunner([&](TVantorelColorMatchDlg& dlg) { return lookAt(dlg, "colour match"); });
  QAction* match = MenuItem(*form, "Edit", "Match colors to reference");
  ASSERT_NE(match, nullptr);
  match->trigger();
  SetColorMatchDialogRunner(previousMatch);
  Settle();
  // The smoothing of an external LUT (from the Ext. LUT panel's menu),
  // which has no owner window.
  {
    auto pause = form->Doc.PauseCalculator();
    T3DLut& lut = form->Doc.Preset->ExternalLUT->Lut;
    lut.SetSize(5);
    for (int32_t i = 0; i < lut.NodeCount; ++i)
      lut.R[i] = float(i % 5) / 4, lut.G[i] = float((i / 5) % 5) / 4, lut.B[i] = float(i / 25) / 4, lut.W[i] = 0;
    form->Doc.Preset->ExternalLUT->SetActive(true);
    form->Doc.InvalidateLutStages(0);
  }
  Settle();
  const TModalRunner previous = SetModalRunner([&](QDialog& dlg) { return lookAt(dlg, "smoothing"); });
  Parts(*form).ExternalLut()->SmoothExtLUT1Click();
  SetModalRunner(previous);
  FreeSmoothDlg();
  EXPECT_EQ(shown, (std::vector<std::string>{"colour match", "smoothing"}));
}

}  // namespace
