/*
 * Drives the analyzer part without its window and checks what it reports by signals and through
 * its own state. The fixture builds the document, the editor state and a menu bar, then lets the
 * view put its items into a command table on that bar. One group sends raw button and key codes in
 * through the host interface and reads the Qt values off the emitted signals. The other triggers
 * View items and compares page flags, pass options and signal counts.
 */
#include "app/view/AnalyzerView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

#include "app/LutViewStandIn.h"
#include "app/commands/CommandTable.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/EditorPattern.h"
#include "support/QtApplicationForTests.h"

namespace {

// The analyzer part made the way the window makes it, over a document
// without a window: it must work from what it is handed alone.
class AnalyzerViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Program flags are global to the process, so they are reset here and again in TearDown to
    // keep one test's flags from reaching the next.
    ResetProgramFlags();
    vantorel::test::EnsureApplication<QApplication>();
    owner = std::make_unique<QWidget>();
    bar = std::make_unique<QMenuBar>();
    commands = std::make_unique<TCommandTable>(*bar);
    view.CreateMenuItems(*commands, nullptr, owner.get());
  }
  void TearDown() override { ResetProgramFlags(); }

  vantorel::test::TLutViewStandIn standIn;
  TVantorelDocument doc{standIn, vantorel::test::NoPreviewedLattice};
  TEditorPatternState editor;
  bool closing = false;
  // Held by pointer because gtest constructs the fixture before SetUp runs, and a QWidget may not
  // be created until the QApplication exists.
  std::unique_ptr<QWidget> owner;
  std::unique_ptr<QMenuBar> bar;
  std::unique_ptr<TCommandTable> commands;
  TAnalyzerView view{doc, editor, closing};
};

// One row of codes going in and the Qt button and modifiers that must come out; the same modifiers
// are expected from press, move and release.
struct TPressCase {
  int Button, Shift;
  bool Reference;
  Qt::MouseButton ExpectedButton;
  Qt::KeyboardModifiers ExpectedKeys;
};

class AnalyzerViewPress : public AnalyzerViewTest, public ::testing::WithParamInterface<TPressCase> {};

// The analyzer window's codes (2 the right button; 1 Shift, 2 Alt, 4 Ctrl)
// reach the window's tools as Qt's buttons and keys.
TEST_P(AnalyzerViewPress, ColourPicksReachTheToolsWithTheirButtonAndKeys) {
  const TPressCase& c = GetParam();
  // The spies must be connected before the calls below, since a spy records nothing emitted
  // earlier.
  QSignalSpy pressed(&view, &TAnalyzerView::ColorSourcePressed);
  QSignalSpy moved(&view, &TAnalyzerView::ColorSourceMoved);
  QSignalSpy released(&view, &TAnalyzerView::ColorSourceReleased);
  TAnalyzerHost& host = view;
  host.ColorSourceMouseDown(0xFF204060u, c.Button, c.Shift, 7, 9, c.Reference);
  host.ColorSourceMouseMove(0xFF204061u, c.Shift, 8, 10);
  host.ColorSourceMouseUp(0xFF204062u, c.Shift);
  ASSERT_EQ(pressed.count(), 1);
  const QList<QVariant> p = pressed.takeFirst();
  EXPECT_EQ(p[0].value<uint32_t>(), 0xFF204060u);
  EXPECT_EQ(p[1].value<Qt::MouseButton>(), c.ExpectedButton);
  EXPECT_EQ(p[2].value<Qt::KeyboardModifiers>(), c.ExpectedKeys);
  EXPECT_EQ(p[3].toBool(), c.Reference);
  // The signal carries the reference flag ahead of the coordinates, although the call takes it
  // last, so x and y are at 4 and 5.
  EXPECT_EQ(p[4].toInt(), 7);
  EXPECT_EQ(p[5].toInt(), 9);
  ASSERT_EQ(moved.count(), 1);
  const QList<QVariant> m = moved.takeFirst();
  EXPECT_EQ(m[1].value<Qt::KeyboardModifiers>(), c.ExpectedKeys);
  EXPECT_FALSE(m[2].toBool()) << "a drag over the pictures is never a target";
  ASSERT_EQ(released.count(), 1);
  EXPECT_EQ(released.takeFirst()[1].value<Qt::KeyboardModifiers>(), c.ExpectedKeys);
}

// Shift codes add up bit by bit: 5 is 1 + 4, giving Shift and Ctrl without Alt, and 7 gives all
// three.
INSTANTIATE_TEST_SUITE_P(Codes, AnalyzerViewPress,
                         ::testing::Values(TPressCase{1, 0, false, Qt::LeftButton, Qt::NoModifier},
                                           TPressCase{2, 1, true, Qt::RightButton, Qt::ShiftModifier},
                                           TPressCase{1, 2, false, Qt::LeftButton, Qt::AltModifier},
                                           TPressCase{2, 5, false, Qt::RightButton,
                                                      Qt::ShiftModifier | Qt::ControlModifier},
                                           TPressCase{1, 7, true, Qt::LeftButton,
                                                      Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier}));

// Without an analyzer window: the View items keep the pages' state, the
// passes stay inactive, and what the window must redo it hears by signals.
TEST_F(AnalyzerViewTest, WithoutItsWindowItKeepsStateAndTellsTheWindow) {
  QSignalSpy cleared(&view, &TAnalyzerView::SwatchesCleared);
  QSignalSpy marks(&view, &TAnalyzerView::SwatchMarksChanged);
  QSignalSpy recent(&view, &TAnalyzerView::RecentSwatchFileAdded);
  ASSERT_NE(view.MenuViewAnalyzerPages[size_t(TAnalyzerPanel::Waveform)], nullptr);
  EXPECT_TRUE(view.ViewPanel(TAnalyzerPanel::Averages)) << "the averages show from the start";
  view.MenuViewAnalyzerPages[size_t(TAnalyzerPanel::Waveform)]->trigger();
  EXPECT_TRUE(view.ViewPanel(TAnalyzerPanel::Waveform));
  EXPECT_TRUE(view.ViewAnalyzerWindow()) << "a page item asks for the window";
  EXPECT_TRUE(view.ViewAnalyzerwindow->isChecked());
  // The page's flag and the pass's activity are separate: Waveform is on in the options while
  // Active stays false.
  EXPECT_FALSE(view.Pass.Options()->Active) << "no window, no analysis";
  EXPECT_TRUE(view.Pass.Options()->Page(TAnalyzerPanel::Waveform));
  view.ShowAnalyzerSwatch(0x204080, false);
  view.Clearcolorwatches1Click();
  EXPECT_EQ(cleared.count(), 1);
  view.MenuViewSwatchesOnVectorscope->trigger();
  EXPECT_EQ(marks.count(), 1);
  TAnalyzerHost& host = view;
  host.AddRecentSwatchFile("/tmp/palette.aco");
  ASSERT_EQ(recent.count(), 1);
  EXPECT_EQ(recent.takeFirst()[0].value<std::string>(), "/tmp/palette.aco");
}

}  // namespace
