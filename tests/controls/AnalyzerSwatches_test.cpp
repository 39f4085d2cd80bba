/*
 * Drives a list of colour swatches through real Qt widgets and checks layout, dragging, sorting,
 * deleting, read-out modes, local or global status, and saving. The fixture places the list in a
 * box and gives it a fake host that supplies the answers to prompts and logs the calls it
 * receives. Tests fill the list, act on it by mouse event or direct call, then compare what the
 * list or the host holds. Make numbers its colours in ascending order, so they double as
 * identities and show which swatch went where after a reordering.
 */
#include "controls/AnalyzerSwatches.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "ControlsTestSupport.h"
#include "FakeAnalyzerHost.h"
#include "base/ImageHolder.h"
#include "controls/LabelBox.h"
#include "io/LibACO.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

using namespace vantorel::test;

namespace {

class SwatchList : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Box.resize(600, 400);
    Host.Swatches = &List;
    // The callback writes to the same log as the host's own calls, so a test can compare both
    // kinds in one ordered list.
    List.RequestUpdateUI = [this] { Host.Calls.push_back("RequestUpdateUI"); };
  }
  void TearDown() override {
    ClearKeyStates();
    // Swatches that left by their delete box are freed from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Swatches of the given statuses with colours 1, 2, 3, ...
  void Make(const std::string& statuses) {
    uint32_t color = 1;
    for (char s : statuses) List.AddColorSwatch(std::string(1, s), color++);
  }
  std::vector<uint32_t> Colors() const {
    std::vector<uint32_t> c;
    for (TAnalyzerSwatch* s : List.Swatches()) c.push_back(s->Color1());
    return c;
  }
  std::string Statuses() const {
    std::string out;
    for (TAnalyzerSwatch* s : List.Swatches()) out += s->Status();
    return out;
  }
  // Declaration order matters: List is built last from the addresses of Box and Host, and so is
  // destroyed before either of them.
  QWidget Box;
  FakeAnalyzerHost Host;
  TAnalyzerSwatches List{&Box, &Host};
};

TEST_F(SwatchList, WideBoxesShowTwoListsNarrowOnesOne) {
  Make("LGL");
  struct TCase {
    int Width;
    std::vector<QPoint> At;
    int Added;
  };
  // One pixel of width decides the layout. At 493 the second column starts at 493 / 2 = 246 and
  // three swatches need two rows, 2 * 34 = 68; at 492 they stack in one column, 3 * 34 = 102.
  for (const TCase& c : {TCase{493, {{0, 0}, {246, 0}, {0, 34}}, 68}, TCase{492, {{0, 0}, {0, 34}, {0, 68}}, 102}}) {
    EXPECT_EQ(List.Arrange(c.Width, 0), c.Added) << c.Width;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(List.GetSwatch(int(i))->pos(), c.At[i]) << c.Width << " #" << i;
  }
  // The second argument shifts the rows up: the third swatch moves from 68 to 68 - 20 = 48.
  List.Arrange(492, 20);  // scrolled
  EXPECT_EQ(List.GetSwatch(2)->pos(), QPoint(0, 48));
  EXPECT_EQ(List.GetSwatch(3), nullptr);
  EXPECT_EQ(List.GetSwatch(1)->ReadoutMode(), 3) << "the preferences' picker mode";
}

TEST_F(SwatchList, DraggingTheFirstOfThreeToTheThirdRotatesTheColours) {
  Make("LLL");
  List.Arrange(400, 0);
  TAnalyzerSwatch* first = List.GetSwatch(0);
  // The left margin beside the plate is the swatch's own body.
  ASSERT_EQ(first->childAt(2, 17), nullptr);
  Press(first, {2, 17});
  // Mouse positions are local to the first swatch, whose top is at 0, so y = 73 falls in the third
  // row, 68 to 101.
  Move(first, {2, 2 * 34 + 5});
  Release(first, {2, 2 * 34 + 5});
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(List.DraggedSwatch, -1);
}

TEST_F(SwatchList, ALocalSwatchDraggedOntoAGlobalOneStopsAtTheNearestLocal) {
  Make("LGLG");
  List.Arrange(400, 0);
  List.ColorSwatchMouseDown(*List.GetSwatch(0));
  // y = 107 lies in the fourth row, which is global. The drag settles on index 2, the nearest
  // local row, and the global swatch at index 1 keeps its place while colours 1 and 3 change
  // places around it.
  List.ColorSwatchMouseMove(*List.GetSwatch(0), 3 * 34 + 5);
  EXPECT_EQ(List.DraggedSwatch, 2);
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{3, 2, 1, 4}));
  EXPECT_EQ(Statuses(), "LGLG");
  // Back up again, from below the list.
  List.ColorSwatchMouseMove(*List.GetSwatch(2), -200);
  EXPECT_EQ(List.DraggedSwatch, 0);
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(SwatchList, SortingByBrightnessKeepsEqualColoursInOrder) {
  List.AddColorSwatch("L", 50 * 0x010101u);
  List.AddColorSwatch("G", 10 * 0x010101u);
  List.AddColorSwatch("L", 30 * 0x010101u);
  List.AddColorSwatch("L", 30 * 0x010101u | 0x01000000u);  // same brightness, told apart by the top byte
  // Status travels with its colour, so the darkest swatch brings its G to the front. The two greys
  // of 30 must keep their insertion order.
  List.SortByLuminance();
  EXPECT_EQ(Colors(),
            (std::vector<uint32_t>{10 * 0x010101u, 30 * 0x010101u, 30 * 0x010101u | 0x01000000u, 50 * 0x010101u}));
  EXPECT_EQ(Statuses(), "GLLL");
  EXPECT_EQ(Host.Calls, std::vector<std::string>{"UpdateAnalyzerWindow"});
}

TEST_F(SwatchList, CtrlWithTheDeleteBoxFreesEverySwatchAfterIt) {
  Make("LLGLL");
  SetKeyDown(VK_CONTROL, true);
  TAnalyzerSwatch* second = List.GetSwatch(1);
  // Ctrl is supplied both as a key state and as the event's modifier. The clicked swatch goes as
  // well as those after it, global ones included, and the whole batch asks for a single UI update.
  Release(second->DeleteBox(), {1, 1}, Qt::ControlModifier);
  EXPECT_EQ(Colors(), std::vector<uint32_t>{1});
  EXPECT_EQ(Host.Calls, std::vector<std::string>{"RequestUpdateUI"});
}

TEST_F(SwatchList, WithoutCtrlTheDeleteBoxTakesOnlyItsOwnSwatch) {
  Make("LLG");
  Release(List.GetSwatch(1)->DeleteBox(), {1, 1});
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{1, 3}));
}

TEST_F(SwatchList, ShiftSpreadsOneSwatchsReadoutToAll) {
  Make("LGL");
  // A click on the read-out texts steps the mode.
  Press(List.GetSwatch(0)->ValuesBox(), {2, 2});
  EXPECT_EQ(List.GetSwatch(0)->ReadoutMode(), 4);
  EXPECT_EQ(List.GetSwatch(1)->ReadoutMode(), 3);
  SetKeyDown(VK_SHIFT, true);
  // The clicked swatch steps from 4 to 5 and the others take that 5 directly, although they were
  // still at 3.
  Press(List.GetSwatch(0)->ValuesBox(), {2, 2}, Qt::ShiftModifier);
  for (TAnalyzerSwatch* s : List.Swatches()) EXPECT_EQ(s->ReadoutMode(), 5);
}

TEST_F(SwatchList, StatusLetterAndSwapToggleLocalAndGlobal) {
  Make("LGG");
  Release(List.GetSwatch(0)->StatusBox(), {1, 1});
  EXPECT_EQ(Statuses(), "GGG");
  int arranged = 0;
  // Installed after the click on the status letter, so the count covers the swap alone;
  // Host.Calls, by contrast, gathers the calls of both steps.
  List.ArrangePanels = [&] { ++arranged; };
  List.SwapLocalAndGlobal();
  EXPECT_EQ(Statuses(), "LLL");
  EXPECT_EQ(arranged, 1);
  EXPECT_EQ(Host.Calls,
            (std::vector<std::string>{"SwatchStatusChanged", "UpdateGradientAnalyzer", "UpdateAnalyzerWindow"}));
}

TEST_F(SwatchList, ColourListCarriesStatusInAlpha) {
  List.AddColorSwatch("L", 0x302010);
  List.AddColorSwatch("G", 0x0000FF);
  TImage32Holder all, global;
  // Red and blue trade places on the way out: 0x302010 becomes 0x102030, with alpha FF for a local
  // swatch and 00 for a global one. Passing false as the second argument leaves the local swatches
  // out.
  ASSERT_TRUE(List.SwatchesToColorList(all.I, true, true));
  ASSERT_EQ(all.I.Size, 2);
  EXPECT_EQ(all.I.Data[0], 0xFF102030u);
  EXPECT_EQ(all.I.Data[1], 0x00FF0000u);
  ASSERT_TRUE(List.SwatchesToColorList(global.I, false, true));
  ASSERT_EQ(global.I.Size, 1);
  EXPECT_EQ(global.I.Data[0], 0x00FF0000u);
}

TEST_F(SwatchList, SavedSwatchesLoadBackWithTheirStatuses) {
  TempDir dir;
  Make("LGL");
  Host.SaveName = (dir / "s.aco").string();
  List.SaveFromMenu(false);
  EXPECT_EQ(Host.RecentFiles, std::vector<std::string>{Host.SaveName});
  // Loading over existing swatches asks first; Cancel keeps everything.
  Host.Answer = 0;
  List.LoadColorSwatches(Host.SaveName);
  EXPECT_EQ(List.SwatchCount(), 3);
  Host.Answer = 1;  // Yes: clear, then load
  List.LoadColorSwatches(Host.SaveName);
  EXPECT_EQ(Statuses(), "LGL");
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{1, 2, 3}));
  Host.Answer = 2;  // No: append
  List.LoadColorSwatches(Host.SaveName);
  EXPECT_EQ(Statuses(), "LGLLGL");
}

TEST_F(SwatchList, SavingReferenceSwatchesWhenThereAreNoneIsRefused) {
  TempDir dir;
  Make("LL");
  Host.SaveName = (dir / "r.aco").string();
  ScopedRecordingSink sink;
  // With true only global swatches qualify, and both here are local. The refusal must come before
  // anything is written: no file appears and the recent list stays empty.
  List.SaveFromMenu(true);
  EXPECT_EQ(sink->Texts(),
            (std::vector<std::string>{"No colors to save!", "Failed to save color swatches to " + Host.SaveName}));
  EXPECT_TRUE(Host.RecentFiles.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "r.aco"));
}

}  // namespace
