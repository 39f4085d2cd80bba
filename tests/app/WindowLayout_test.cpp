// The main window's layout as the program starts it: at the sizes of the
// screens people work on, on every page, no two visible controls overlap,
// none is cut off by its panel, and the image panel takes what the tools
// leave. The layout's own sums are checked without widgets too.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QDockWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>
#include <QWindow>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/WindowLayoutChecks.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/TransformPage.h"
#include "app/pages/WindowLayout.h"
#include "controls/ControlWidget.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/GraphBox.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "controls/QelImage.h"
#include "controls/StyleGui.h"

using namespace vantorel::test;

namespace {

// ---- the layout's sums ----

TEST(WindowLayoutRules, ToolsPanelRowsStackWithoutGaps) {
  for (const QSize panel : {QSize(560, 560), QSize(576, 749), QSize(800, 2141)}) {
    const TToolsPanelLayout l = ToolsPanelLayout(panel, 26, 32);
    EXPECT_EQ(l.PageControl.top(), 26);
    EXPECT_LT(l.PageSelector.bottom(), l.PageControl.top());
    EXPECT_LT(l.PageControl.bottom(), l.SignalPath.top());
    EXPECT_LT(l.SignalPath.bottom(), l.ImageButtons.top());
    EXPECT_LT(l.ImageButtons.bottom(), l.Picker.top());
    EXPECT_EQ(l.ImageButtons.width(), l.SignalPath.width());
    EXPECT_LT(l.Picker.bottom(), l.Compare.top());
    EXPECT_LE(l.Tools.bottom(), panel.height());
    EXPECT_FALSE(l.Brush.intersects(l.Picker));
    EXPECT_FALSE(l.Compare.intersects(l.Tools));
    EXPECT_LE(l.Picker.right(), panel.width());
    EXPECT_TRUE(l.TopTools.isEmpty());
    EXPECT_TRUE(l.AddEffect.isEmpty());
  }
}

TEST(WindowLayoutRules, BlockDiagramLayoutPutsTheLowerToolsOnTopAndTheAddButtonBesideThePath) {
  const TToolsPanelLayout l = ToolsPanelLayout(QSize(576, 900), 170, 120);
  EXPECT_EQ(l.TopTools, QRect(0, 26, 576, 144));
  EXPECT_EQ(l.PageControl.top(), 170);
  EXPECT_EQ(l.SignalPath.height(), TWindowMetrics::BlockSignalPathHeight);
  EXPECT_FALSE(l.AddEffect.intersects(l.SignalPath));
  EXPECT_LT(l.AddEffect.right(), l.SignalPath.left());
  // The image buttons keep their row under the taller path.
  EXPECT_LT(l.SignalPath.bottom(), l.ImageButtons.top());
  EXPECT_LT(l.ImageButtons.bottom(), l.Picker.top());
}

TEST(WindowLayoutRules, CommandButtonsFlowOntoTheShelvesInOrder) {
  const int32_t gap = TWindowMetrics::CommandButtonGap;
  // A stretch of 100 beside something, then a whole row of 200.
  const std::vector<QRect> shelves = {QRect(300, 10, 100, 20), QRect(0, 34, 200, 20)};
  struct Case {
    const char* What;
    std::vector<int32_t> Widths;
    std::vector<QRect> Placed;
  };
  const Case cases[] = {
      {"two fit the first shelf", {48, 48}, {QRect(300, 10, 48, 20), QRect(348 + gap, 10, 48, 20)}},
      {"the one that does not fit starts the next shelf, and the rest follow it",
       {60, 60, 30},
       {QRect(300, 10, 60, 20), QRect(0, 34, 60, 20), QRect(60 + gap, 34, 30, 20)}},
      {"one exactly as wide as a shelf", {100}, {QRect(300, 10, 100, 20)}},
      {"one wider than the first shelf", {150}, {QRect(0, 34, 150, 20)}},
      {"what no shelf holds has no place", {100, 200, 10}, {QRect(300, 10, 100, 20), QRect(0, 34, 200, 20), QRect()}},
      {"one wider than every shelf", {250, 10}, {QRect(), QRect()}},
  };
  for (const Case& c : cases) EXPECT_EQ(FlowOnShelves(shelves, c.Widths), c.Placed) << c.What;
  EXPECT_EQ(FlowOnShelves({}, {10}), std::vector<QRect>{QRect()});
  EXPECT_EQ(CommandButtonWidth(10), TWindowMetrics::CommandButtonMinWidth);
  EXPECT_EQ(CommandButtonWidth(100), 100 + TWindowMetrics::CommandButtonPadding);
}

TEST(WindowLayoutRules, SquareGridKeepsTheToolsUnderItAndTheSameSideOnBothPages) {
  struct Case {
    QSize Page;
    int32_t Side;
  };
  // The side is the smaller of the width less 22 and what the taller tools
  // panel leaves of the height less 51.
  const int32_t tallest = std::max(TWindowMetrics::ChannelMixerToolsHeight, TWindowMetrics::VolumeToolsHeight);
  for (const Case c : {Case{QSize(560, 565), 565 - tallest - 51}, Case{QSize(560, 1200), 538},
                       Case{QSize(800, 600), 600 - tallest - 51}}) {
    const TSquareGridPageLayout mixer = SquareGridPageLayout(c.Page, TWindowMetrics::ChannelMixerToolsHeight);
    const TSquareGridPageLayout volume = SquareGridPageLayout(c.Page, TWindowMetrics::VolumeToolsHeight);
    EXPECT_EQ(mixer.Side, c.Side) << c.Page.width() << "x" << c.Page.height();
    EXPECT_EQ(volume.Box, mixer.Box);
    EXPECT_EQ(mixer.Box.width(), mixer.Box.height());
    EXPECT_LT(mixer.Box.bottom(), mixer.Tools.top());
    EXPECT_LE(mixer.Tools.bottom(), c.Page.height());
    EXPECT_EQ(mixer.Panel.height(), c.Side + TWindowMetrics::ChannelMixerToolsHeight + 41);
  }
}

TEST(WindowLayoutRules, CLBoxesStackOnATallPanelAndStandSideBySideOnAWideOne) {
  const TCLPageLayout tall = CLPageLayout(QSize(560, 900));
  EXPECT_EQ(tall.BoxLA, QRect(5, 28, (769 - 57) / 2, (769 - 57) / 2));
  EXPECT_EQ(tall.BoxLB.top(), 28 + (769 - 57) / 2 + 24);
  EXPECT_EQ(tall.Tools, QRect(0, 772, 552, 128));
  const TCLPageLayout wide = CLPageLayout(QSize(560, 565));
  EXPECT_EQ(wide.BoxLA, QRect(5, 28, 268, 268));
  EXPECT_EQ(wide.BoxLB, QRect(278, 28, 268, 268));
  // A very tall page: the panel's width bounds the squares.
  const TCLPageLayout towering = CLPageLayout(QSize(560, 3000));
  EXPECT_EQ(towering.BoxLA, QRect(5, 28, 541, 541));
  for (const TCLPageLayout& l : {tall, wide, towering}) {
    EXPECT_EQ(l.BoxLA.width(), l.BoxLA.height());
    EXPECT_EQ(l.BoxLB.size(), l.BoxLA.size());
    EXPECT_FALSE(l.BoxLA.intersects(l.BoxLB));
    EXPECT_LE(l.BoxLB.bottom(), l.Panel.bottom());
    EXPECT_LT(l.Panel.bottom(), l.Tools.top());
  }
}

TEST(WindowLayoutRules, ABPanelLeavesTheMarginForTheLowerTools) {
  const TABPageLayout l = ABPageLayout(QSize(560, 700), 144);
  EXPECT_EQ(l.ABPanel, QRect(0, 0, 552, 556));
  EXPECT_EQ(l.LowerTools, QRect(0, 556, 560, 144));
  // The block-diagram layout keeps only a thin margin: the tools are elsewhere.
  EXPECT_TRUE(ABPageLayout(QSize(560, 700), 10).LowerTools.isEmpty());
}

// A window narrower than it asks to be (a tiling desktop's tile) takes the
// picture's width first, then the pages'; the band of tool windows under
// the picture holds the picture's column open.
TEST(WindowLayoutRules, ThePictureGivesWayBeforeThePages) {
  const int32_t pages = TWindowMetrics::ToolsMinWidth, picture = TWindowMetrics::ImageMinWidth;
  struct Case {
    const char* What;
    int32_t Width, BandLeast;
    TColumnLeasts Least;
    int32_t Column;  // the column's width when 700 is wanted
  };
  // 200 beside: the right column and the separators.
  const Case cases[] = {
      {"room for all", 200 + pages + picture + 300, 0, {pages, picture}, 700},
      {"the window's least", 200 + pages + picture, 0, {pages, picture}, pages},
      {"the picture gives part of its least", 200 + pages + 50, 0, {pages, 50}, pages},
      {"the picture gone, the pages give", 200 + pages - 60, 0, {pages - 60, 0}, pages - 60},
      {"a band under the picture holds its column", 200 + pages + 100, 300, {pages - 200, 100}, pages - 200},
      {"the band's least beside the pages' least", 200 + pages + 300, 300, {pages, picture}, pages},
  };
  for (const Case& c : cases) {
    const TWindowColumns columns{pages, 200, c.BandLeast};
    const TColumnLeasts least = ColumnLeastsAt(c.Width, columns);
    EXPECT_EQ(least.Pages, c.Least.Pages) << c.What;
    EXPECT_EQ(least.Picture, c.Least.Picture) << c.What;
    EXPECT_EQ(PagesColumnWidth(700, c.Width, columns), c.Column) << c.What;
  }
  EXPECT_EQ(MainWindowLeastWidth({pages, 200, 0}), 200 + pages + picture);
  EXPECT_EQ(MainWindowLeastWidth({pages, 200, 300}), 200 + pages + 300);
}

// ---- the started window ----

class WindowLayoutTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    InstallProgramSkin();
    form = StartedForm();
  }
  void TearDown() override {
    CloseAndWait(*form);
    form.reset();
    UninstallProgramSkin();
    MainFormTest::TearDown();
  }
  void ResizeTo(QSize size) {
    form->resize(size);
    QApplication::processEvents();
    SettleThreads(*form);
  }
  void ShowPage(int32_t page) {
    Parts(*form).Navigation()->SelectPage(page);
    QApplication::processEvents();
  }
  // On every page, no two visible controls overlap and none is cut off by
  // its panel. At names the size in the messages.
  void ExpectEveryPageWhole(const std::string& at) {
    for (int32_t page = 0; page < PageItemCount; ++page) {
      ShowPage(page);
      std::vector<TPlaced> placed;
      Collect(form.get(), form.get(), placed);
      ASSERT_GT(placed.size(), 20u);
      for (size_t i = 0; i < placed.size(); ++i) {
        const TPlaced& a = placed[i];
        // Inside its panel: a control its panel cuts off is not all there.
        const QWidget* parent = a.Widget->parentWidget();
        const QRect panel(parent->mapTo(form.get(), QPoint(0, 0)), parent->size());
        EXPECT_TRUE(panel.contains(a.InWindow))
            << at << " page " << page << ": " << Describe(a) << " outside " << parent->objectName().toStdString();
        for (size_t j = i + 1; j < placed.size(); ++j)
          EXPECT_FALSE(a.InWindow.intersects(placed[j].InWindow))
              << at << " page " << page << ": " << Describe(a) << " overlaps " << Describe(placed[j]);
      }
      // The layout hides a command button it has no place for: none may be.
      std::vector<TGlyphSwitch*> buttons = Parts(*form).MainButtons();
      if (page == piCurves)
        buttons.insert(buttons.end(), Parts(*form).CurvesCommandButtons().begin(),
                       Parts(*form).CurvesCommandButtons().end());
      ASSERT_FALSE(buttons.empty());
      for (const TGlyphSwitch* b : buttons)
        EXPECT_TRUE(b->isVisible()) << at << " page " << page << ": " << b->objectName().toStdString() << " left out";
    }
  }
  std::unique_ptr<TVantorelMainForm> form;
};

const QSize ScreenSizes[] = {QSize(1366, 768), QSize(1920, 1080), QSize(3840, 2160)};

TEST_F(WindowLayoutTest, NoTwoControlsOverlapAndNoneIsCutOffOnAnyPageAtAnyScreenSize) {
  for (const QSize size : ScreenSizes) {
    ResizeTo(size);
    ExpectEveryPageWhole(std::to_string(size.width()) + "x" + std::to_string(size.height()));
  }
}

TEST_F(WindowLayoutTest, NoTwoControlsOverlapWithTheToolsPanelAtItsNarrowestAndWidest) {
  // The smallest window with the narrowest tools; a short and a tall window
  // with the widest, where the Curves page puts its halves side by side.
  struct Case {
    QSize Window;
    int32_t Tools;
  };
  const QSize smallest = form->minimumSize();
  for (const Case c : {Case{smallest, TWindowMetrics::ToolsMinWidth}, Case{QSize(1920, 800), TWindowMetrics::ToolsMaxWidth},
                       Case{QSize(1920, 2160), TWindowMetrics::ToolsMaxWidth}}) {
    ResizeTo(c.Window);
    form->SetToolsWidth(c.Tools);
    QApplication::processEvents();
    SettleThreads(*form);
    ASSERT_EQ(form->ToolsWidth(), c.Tools);
    ExpectEveryPageWhole(std::to_string(c.Window.width()) + "x" + std::to_string(c.Window.height()) + ", tools " +
                         std::to_string(c.Tools));
  }
}

TEST_F(WindowLayoutTest, TheImagePanelTakesWhatTheToolsLeave) {
  auto* tools = form->findChild<QDockWidget*>("ToolsDock");
  auto* extLut = form->findChild<QDockWidget*>("ExternalLutDock");
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(extLut, nullptr);
  // The window as it starts, untouched, then at the sizes of common screens.
  std::vector<QSize> sizes{form->size()};
  sizes.insert(sizes.end(), std::begin(ScreenSizes), std::end(ScreenSizes));
  for (const QSize size : sizes) {
    ResizeTo(size);
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
    const QRect image(Parts(*form).ImagePanel()->mapTo(form.get(), QPoint(0, 0)), Parts(*form).ImagePanel()->size());
    // Between the two docks, from the menu down to the bottom.
    EXPECT_GT(image.left(), tools->geometry().right()) << at;
    EXPECT_LT(image.right(), extLut->geometry().left()) << at;
    EXPECT_LE(extLut->geometry().left() - image.right(), 12) << at;
    EXPECT_LE(image.left() - tools->geometry().right(), 12) << at;
    EXPECT_EQ(image.top(), form->menuBar()->height()) << at;
    EXPECT_EQ(image.bottom(), form->height() - 1) << at;
    // The tools grow with the window's height as far as the image keeps the
    // larger part.
    EXPECT_GE(tools->width(), TWindowMetrics::ToolsMinWidth) << at;
    EXPECT_GE(image.width(), tools->width() - 24) << at;
    // The view fills its panel.
    EXPECT_EQ(Parts(*form).Navigation()->ImageWithZoom1->geometry(), Parts(*form).ImagePanel()->rect()) << at;
  }
}

// The page column grows with the window's height until the A/B plane fills
// the page's height, square: on a 4K screen drawn at scale 1 no band is left
// under the plane; the image keeps the larger part.
TEST_F(WindowLayoutTest, TheABPlaneFillsThePagesHeightSquareAtEveryScreenSize) {
  TTransformPage* ab = Parts(*form).Navigation()->Transform;
  ShowPage(piTransform);
  for (const QSize size : ScreenSizes) {
    ResizeTo(size);
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
    const QWidget* plane = ab->DisplacementGridBox1;
    EXPECT_LE(std::abs(plane->width() - plane->height()), 1) << at;
    // Under the plane only the strip of the dot's read-outs.
    const int band = ab->ABPanel->height() - plane->geometry().bottom() - 1;
    EXPECT_LE(band, 60) << at << ": " << band << " px under the plane";
    EXPECT_LT(form->ToolsWidth(), size.width() / 2) << at;
  }
  // A 4K screen at scale 1 widens the column past the widest a user could
  // drag it to before.
  EXPECT_GT(form->ToolsWidth(), TWindowMetrics::ToolsMaxWidth);
}

// The user's drag of the column's edge is kept, also when the window
// changes size, and by the settings; until then the column follows the
// window.
TEST_F(WindowLayoutTest, TheColumnFollowsTheWindowUntilTheUserDragsItsEdge) {
  ResizeTo(QSize(1920, 1080));
  const int fitted = form->ToolsWidth();
  EXPECT_FALSE(form->ToolsWidthChosen());
  ResizeTo(QSize(1920, 1400));
  EXPECT_GT(form->ToolsWidth(), fitted);
  ResizeTo(QSize(1920, 1080));
  EXPECT_EQ(form->ToolsWidth(), fitted);
  // The edge between the column and the picture, dragged 40 px narrower.
  auto* tools = form->findChild<QDockWidget*>("ToolsDock");
  const QPoint edge(tools->geometry().right() + 3, tools->geometry().center().y());
  const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, at, form->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &e);
    // The window moves the edge on its next turn.
    QTest::qWait(20);
  };
  mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, edge - QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, edge - QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, edge - QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
  const int dragged = form->ToolsWidth();
  ASSERT_LT(dragged, fitted) << "the drag did not move the edge";
  EXPECT_TRUE(form->ToolsWidthChosen());
  ResizeTo(QSize(1920, 1400));
  EXPECT_EQ(form->ToolsWidth(), dragged);
  form->SaveSettingsToRegistry();
  CloseAndWait(*form);
  form = StartedForm();
  ResizeTo(QSize(1920, 1080));
  EXPECT_TRUE(form->ToolsWidthChosen());
  EXPECT_EQ(form->ToolsWidth(), dragged);
}

TEST_F(WindowLayoutTest, TheStartedWindowGivesTheImageTheLargerPart) {
  // Without a window system the window starts as on a full-HD desktop (the
  // stand-in screen is smaller than the window's minimum); the image view,
  // not the tools, takes most of it, with no resize by anyone.
  const QSize view = Parts(*form).Navigation()->ImageWithZoom1->size();
  EXPECT_GE(form->width(), 1366);
  EXPECT_GE(form->height(), TWindowMetrics::MinClientHeight);
  EXPECT_GT(view.width(), form->width() / 2);
  EXPECT_GT(view.height(), form->height() * 9 / 10);
}

TEST_F(WindowLayoutTest, TheWindowCannotBeMadeSmallerThanItsToolsNeed) {
  const QSize minimum = form->minimumSize();
  EXPECT_GE(minimum.width(), TWindowMetrics::ToolsMinWidth + TWindowMetrics::ImageMinWidth);
  EXPECT_GE(minimum.height(), TWindowMetrics::MinClientHeight);
  ResizeTo(QSize(300, 200));
  EXPECT_GE(form->width(), minimum.width());
  EXPECT_GE(form->height(), minimum.height());
}

// ---- at every size a desktop gives the window ----

struct TDesktopSize {
  QSize Size;
  // Smaller than the program allows: a tiling desktop's tile.
  bool Tile = false;
  // Every page looked at, not only the one in front.
  bool EveryPage = false;
};

class WindowAtEverySizeTest : public WindowLayoutTest {
protected:
  // The window given Size as the window system gives it: a tile may be
  // smaller than the least the window asks for, which a floating desktop
  // keeps to.
  void GiveSize(const TDesktopSize& d) {
    if (d.Tile)
      form->windowHandle()->resize(d.Size);
    else
      form->resize(d.Size);
    QApplication::processEvents();
    SettleThreads(*form);
    ASSERT_EQ(form->size(), d.Tile ? d.Size : d.Size.expandedTo(form->minimumSize()));
  }
  void OpenAnalyzerAndHistory() {
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_F7), QKeyCombination(Qt::CTRL | Qt::Key_H)}) {
      PressOnWindow(*form, key);
      QApplication::processEvents();
      SettleThreads(*form);
    }
    for (const char* name : {"AnalyzerDock", "HistoryDock"}) {
      const auto* dock = form->findChild<QDockWidget*>(name);
      ASSERT_NE(dock, nullptr) << name;
      ASSERT_TRUE(dock->isVisible() && !dock->isFloating()) << name << " is not docked";
    }
  }
  void Sweep(const std::vector<TDesktopSize>& sizes, const std::string& docks) {
    for (const TDesktopSize& d : sizes) {
      const std::string at = std::to_string(d.Size.width()) + "x" + std::to_string(d.Size.height()) + docks;
      GiveSize(d);
      for (int32_t page = 0; page < PageItemCount; ++page) {
        if (!d.EveryPage && page != piTransform) continue;
        ShowPage(page);
        ExpectNothingCutOffOrCovered(*form, at + ", page " + std::to_string(page));
      }
      ShowPage(piTransform);
      ExpectThePictureKeepsTheRoomLeft(*form, at);
    }
  }
};

// Half a screen as desktops give it, the tiles of a split workspace, the
// program's least size and a range of sizes up to a 4K screen: with the
// analyzer and History docked and without, no control lies over another,
// none is cut off, and the picture takes what is left.
TEST_F(WindowAtEverySizeTest, NoControlLiesOverAnotherAtAnySizeADesktopGives) {
  // Half a 1920x1080 screen as a floating desktop gives it and as an i3
  // split does; half a 1366x768 screen in an i3 split; the least width at
  // 1366x768 at two heights; a larger window; a workspace split one over
  // the other.
  std::vector<TDesktopSize> sizes = {{QSize(956, 1020), false, true}, {QSize(956, 1060), true, true},
                                     {QSize(679, 748), true, true},   {QSize(910, 740), false, true},
                                     {QSize(910, 700), false, true},  {QSize(1100, 1020), false, true},
                                     {QSize(1366, 370), true, true},  {QSize(1920, 520), true, true}};
  for (const int width : {1024, 1280, 1366, 1600, 1920, 2560, 3840})
    for (const int height : {700, 900, 1080, 1440, 2160}) sizes.push_back({QSize(width, height)});
  ResizeTo(QSize(1728, 972));
  Sweep(sizes, "");
  ResizeTo(QSize(1728, 972));
  OpenAnalyzerAndHistory();
  // The least the window now asks for, and the tiles smaller than it. The
  // docks under the picture narrow before the pages would: half a
  // 1920x1080 screen, as a floating desktop gives it, still holds it.
  const QSize least = form->minimumSize();
  EXPECT_LE(least.width(), 956) << "half a full-HD screen is refused with the analyzer and History docked";
  sizes.push_back({least, false, true});
  sizes.push_back({QSize(least.width() - 100, least.height()), true, true});
  Sweep(sizes, " with the analyzer and History docked");
}

}  // namespace

namespace {

int DistinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

// What a control says about itself: its read-out name, tooltip and hint.
std::string SaysText(QWidget* control) {
  std::string said = control->accessibleName().toStdString() + control->toolTip().toStdString();
  if (auto* c = dynamic_cast<TControlWidget*>(control)) said += c->Hint;
  return said;
}

TEST_F(WindowLayoutTest, EverySkinnedControlOfEveryPagePaintsItsFaceAndSaysWhatItIs) {
  ResizeTo(QSize(1920, 1080));
  for (int32_t page = 0; page < PageItemCount; ++page) {
    ShowPage(page);
    std::vector<TPlaced> placed;
    Collect(form.get(), form.get(), placed);
    for (const TPlaced& p : placed) {
      auto* control = dynamic_cast<TControlWidget*>(p.Widget);
      if (!control) continue;
      const QImage face = p.Widget->grab().toImage();
      EXPECT_GT(DistinctColours(face), 1) << "page " << page << ": " << Describe(p) << " is one flat colour";
      EXPECT_FALSE(SaysText(p.Widget).empty()) << "page " << page << ": " << Describe(p) << " says nothing";
    }
  }
}

}  // namespace
