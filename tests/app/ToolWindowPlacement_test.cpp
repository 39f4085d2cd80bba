// Where the started program opens its tool windows (the analyzer, the
// history, the look manager) and the separate image window: where they
// hide nothing the user works on (the menu bar, the pages, the Ext. LUT
// panel, the picture and the chart panel over it), beside the main window
// when the screen has room, in room the main window makes beside its
// picture when not; and where the user put one, it stays. ctest runs these
// on screens of 1366x768, 1920x1080 and 3840x2160 (VANTOREL_TEST_SCREEN) as
// well as on the stand-in screen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <string>
#include <utility>
#include <vector>

#include "app/MainFormTestSupport.h"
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
#include "controls/ImageWithZoom.h"
#include "controls/QelRadioGroup.h"
#include "controls/StyleGui.h"
#include "controls/ToolWindowPlacement.h"
#include "controls/ViewZoom.h"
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

// The user moves a window: the window system moves it and says so.
void UserMoves(QWidget& window, QPoint to) {
  window.windowHandle()->setPosition(to);
  HandleGuiEventsFor(50);
}

class ToolWindowPlacementTest : public MainFormTest {
protected:
  // As the program starts: every window skinned, and placed, as it shows.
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

  // The program started on a wide photo, its window as large as the screen
  // (or, without a screen that holds it, as on a full-HD desktop).
  void Start() {
    const std::filesystem::path photo = dir / "wide.png";
    constexpr int w = 120, h = 60;
    TImage64Holder image(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image->Data[y * w + x] = {uint16_t(9000 + x * 400), uint16_t(20000 + y * 500), 30000, 65535};
    ASSERT_TRUE(SaveImage64ToFile(image.I, photo, TICCProfileBlob{}));
    form = StartedForm();
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), true, true, false));
    Settle();
  }
  void Settle() {
    SettleThreads(*form);
    HandleGuiEventsFor(50);
    SettleThreads(*form);
  }
  // The stand-in screen (smaller than the window) has no room beside the
  // window nor room for a place the user chose beyond it.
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
  // The picture as it shows, in screen coordinates.
  QRect Photo() const {
    const TImageWithZoom* view = Parts(*form).Navigation()->ImageWithZoom1;
    if (!view || !view->isVisible() || !view->Pane1Visible) return {};
    return view->PictureShownRect().translated(view->mapToGlobal(QPoint(0, 0)));
  }
  // What a window must not lie over, by name.
  std::vector<std::pair<std::string, QRect>> Kept() const {
    std::vector<std::pair<std::string, QRect>> kept{{"menu bar", OnScreen(*form->menuBar())}};
    for (const char* dock : {"ToolsDock", "ExternalLutDock"})
      if (auto* d = form->findChild<QDockWidget*>(dock)) kept.push_back({dock, OnScreen(*d)});
    kept.push_back({"picture", Photo()});
    if (const QWidget* chart = Parts(*form).ChartBar(); chart && chart->isVisible())
      kept.push_back({"chart panel", OnScreen(*chart)});
    return kept;
  }
  void ExpectHidesNothing(const QWidget& window, const std::string& name) {
    ASSERT_TRUE(window.isVisible()) << name;
    const QRect frame = window.frameGeometry();
    for (const auto& [what, r] : Kept())
      EXPECT_FALSE(frame.intersects(r)) << name << " " << Text(frame) << " lies over the " << what << " " << Text(r);
    EXPECT_TRUE(Screen().contains(frame)) << name << " leaves the screen";
    EXPECT_GE(window.width(), window.minimumWidth()) << name;
  }
  // A dialog that shows its effect on the picture hides of it no more than
  // the widest side of the screen beside the picture leaves it to hide.
  void ExpectHidesTheLeastOfThePicture(const QWidget& dialog, const std::string& name) {
    ASSERT_TRUE(dialog.isVisible()) << name;
    const QRect photo = Photo();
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
  }
  void OpenAnalyzer() {
    Parts(*form).AnalyzerHost().ViewAnalyzerwindow->trigger();
    Settle();
  }
  void OpenHistory() {
    Parts(*form).UndoHistory()->MenuWindowHistory->trigger();
    Settle();
  }
  void OpenLookManager() {
    Parts(*form).Navigation()->MenuLookmanager->trigger();
    Settle();
  }

  std::unique_ptr<TVantorelMainForm> form;
};

TEST_F(ToolWindowPlacementTest, EveryToolWindowOpensWhereItHidesNothingOfTheWindow) {
  Start();
  const int pictureAlone = Parts(*form).ImagePanel()->width();
  OpenAnalyzer();
  ExpectHidesNothing(*Parts(*form).AnalyzerForm(), "analyzer");
  OpenHistory();
  ExpectHidesNothing(*Parts(*form).UndoHistory()->HistoryForm, "history");
  OpenLookManager();
  ExpectHidesNothing(Parts(*form).LookManager(), "look manager");
  // All three at once: none over another either.
  const std::vector<std::pair<std::string, QWidget*>> tools{{"analyzer", Parts(*form).AnalyzerForm()},
                                                           {"history", Parts(*form).UndoHistory()->HistoryForm},
                                                           {"look manager", &Parts(*form).LookManager()}};
  for (size_t i = 0; i < tools.size(); ++i) {
    ExpectHidesNothing(*tools[i].second, tools[i].first);
    for (size_t j = i + 1; j < tools.size(); ++j)
      EXPECT_FALSE(tools[i].second->frameGeometry().intersects(tools[j].second->frameGeometry()))
          << tools[i].first << " " << Text(tools[i].second->frameGeometry()) << " and " << tools[j].first << " "
          << Text(tools[j].second->frameGeometry());
  }
  // The picture gave way to them, and takes its room back as they close.
  EXPECT_LT(Parts(*form).ImagePanel()->width(), pictureAlone);
  for (const auto& [name, tool] : tools) tool->close();
  Settle();
  EXPECT_EQ(Parts(*form).ImagePanel()->width(), pictureAlone);
}

TEST_F(ToolWindowPlacementTest, TheChartPanelsPlusOpensTheAnalyzerBesideTheChartPanel) {
  Start();
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(ChartToolItem);
  Settle();
  TChartPanel* chart = Parts(*form).ChartBar();
  ASSERT_TRUE(chart && chart->isVisible());
  ASSERT_FALSE(Parts(*form).AnalyzerForm()->isVisible());
  chart->ColorCheckerGridEditAddWatchGlyphSwitch->click();
  Settle();
  ASSERT_TRUE(Parts(*form).AnalyzerForm()->isVisible());
  ExpectHidesNothing(*Parts(*form).AnalyzerForm(), "analyzer");
  EXPECT_FALSE(Parts(*form).AnalyzerForm()->frameGeometry().intersects(OnScreen(*chart)));
}

TEST_F(ToolWindowPlacementTest, WhereTheScreenHasRoomAToolWindowOpensBesideTheMainWindow) {
  Start();
  if (!ScreenHoldsTheWindow()) GTEST_SKIP() << "the stand-in screen is smaller than the window";
  const QRect screen = Screen();
  form->setGeometry(screen.left(), screen.top(), std::max(screen.width() * 3 / 5, form->minimumWidth()), screen.height());
  Settle();
  if (screen.right() - form->frameGeometry().right() < 300) GTEST_SKIP() << "the screen leaves no room beside the window";
  OpenHistory();
  const QWidget& history = *Parts(*form).UndoHistory()->HistoryForm;
  EXPECT_GT(history.frameGeometry().left(), form->frameGeometry().right());
  EXPECT_TRUE(screen.contains(history.frameGeometry()));
  // No room was made: the picture keeps its width.
  EXPECT_FALSE(form->findChild<QDockWidget*>("ToolWindowRoomDock")->isVisible());
}

TEST_F(ToolWindowPlacementTest, AToolWindowTheUserPlacedStaysThereAndTheSettingsKeepIt) {
  Start();
  if (!ScreenHoldsTheWindow()) GTEST_SKIP() << "the stand-in screen is smaller than the window";
  const int pictureAlone = Parts(*form).ImagePanel()->width();
  OpenAnalyzer();
  QWidget& analyzer = *Parts(*form).AnalyzerForm();
  EXPECT_FALSE(ToolWindowPlacedByUser(analyzer));
  // After the window system's answer to the program's placement, the user
  // drags it over the picture: a place the user may choose.
  HandleGuiEventsFor(700);
  UserMoves(analyzer, Photo().topLeft() + QPoint(10, 10));
  const QPoint chosen = analyzer.pos();
  EXPECT_TRUE(Photo().contains(chosen));
  Settle();
  EXPECT_TRUE(ToolWindowPlacedByUser(analyzer));
  EXPECT_EQ(analyzer.pos(), chosen);
  // The room it had goes back to the picture.
  EXPECT_EQ(Parts(*form).ImagePanel()->width(), pictureAlone);
  // Closed and opened again, it comes back where the user put it...
  Parts(*form).AnalyzerHost().ViewAnalyzerwindow->trigger();
  Settle();
  OpenAnalyzer();
  EXPECT_EQ(analyzer.pos(), chosen);
  // ...and so in the next run.
  form->SaveSettingsToRegistry();
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
  form.reset();
  form = StartedForm();
  Settle();
  ASSERT_TRUE(Parts(*form).AnalyzerForm()->isVisible());
  EXPECT_TRUE(ToolWindowPlacedByUser(*Parts(*form).AnalyzerForm()));
  // (The headless platform's frame may shift a stored corner by its width.)
  EXPECT_LE((Parts(*form).AnalyzerForm()->pos() - chosen).manhattanLength(), 4);
}

TEST_F(ToolWindowPlacementTest, TheSeparateImageWindowTakesThePicturesPlaceWhereTheScreenHasNoRoomBeside) {
  Start();
  const QRect place = OnScreen(*Parts(*form).ImagePanel());
  const int tools = form->ToolsWidth();
  QAction* separate = Parts(*form).Navigation()->MenuViewSeparateimageWindow;
  separate->trigger();
  Settle();
  QWidget* window = Parts(*form).ImagePanel()->window();
  ASSERT_NE(window, form.get());
  ASSERT_TRUE(window->isVisible());
  const QRect screen = Screen();
  if (screen.right() - form->frameGeometry().right() >= 400 || form->frameGeometry().left() - screen.left() >= 400) {
    // Beside the main window, which the tools then fill.
    EXPECT_FALSE(window->frameGeometry().intersects(form->frameGeometry()));
  } else {
    // Over the picture's place, which stays empty for it; the pages keep
    // their column.
    EXPECT_EQ(window->frameGeometry(), place);
    EXPECT_EQ(form->ToolsWidth(), tools);
    for (const char* dock : {"ToolsDock", "ExternalLutDock"})
      EXPECT_FALSE(window->frameGeometry().intersects(OnScreen(*form->findChild<QDockWidget*>(dock)))) << dock;
  }
  EXPECT_TRUE(screen.contains(window->frameGeometry()));
  separate->trigger();
  Settle();
  EXPECT_EQ(Parts(*form).ImagePanel()->window(), form.get());
  EXPECT_EQ(OnScreen(*Parts(*form).ImagePanel()), place);
  EXPECT_EQ(form->ToolsWidth(), tools);
}

TEST_F(ToolWindowPlacementTest, DialogsThatShowTheirEffectOpenBesideThePicture) {
  Start();
  const std::filesystem::path reference = dir / "reference.png";
  {
    TImage64Holder image(90, 60);
    for (int64_t i = 0; i < image->Size; ++i) image->Data[i] = {uint16_t(30000 + i * 3), 26000, 21000, 65535};
    ASSERT_TRUE(SaveImage64ToFile(image.I, reference, TICCProfileBlob{}));
  }
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadReferencePicture(reference.string()));
  Settle();
  // Each dialog is looked at as it shows, then cancelled.
  std::vector<std::string> shown;
  const auto lookAt = [&](QDialog& dlg, const std::string& name) {
    dlg.show();
    HandleGuiEventsFor(50);
    shown.push_back(name);
    ExpectHidesTheLeastOfThePicture(dlg, name);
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
