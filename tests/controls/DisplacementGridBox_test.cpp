/*
 * Drives a dot lattice widget through its mapping functions, synthetic mouse and key events and
 * direct calls, then checks dot positions, pins, brightness, selection, painted pixels and the
 * order of callbacks. The fixture places a 3 x 3 lattice on a small box inside a parent form, and
 * the callbacks append their names to one log that tests compare and clear between gestures. A
 * drag consists of a press, a first move that takes the press up again, further moves and a
 * release, so several tests send a tiny move before the real one. Dots are read through the box's
 * current lattice, which changes when a parameter is bound.
 */
#include "controls/DisplacementGridBox.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QKeyEvent>
#include <QtTest/QTest>

#include "ControlsTestSupport.h"
#include "pipeline/ControlledParameterGrid.h"
#include "platform/PlatformMessages.h"

using namespace vantorel::test;

namespace {

// Counts the key presses other than modifiers that reach a widget, its
// children's ignored keys included.
class KeyCatcher : public QObject {
public:
  int Keys = 0;
  // Returning false lets the event go on, so counting does not change who handles the key. A key
  // press the box ignores travels up to its parent, which is how a refused key comes to be
  // counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // QTest sends a press for the modifier itself before the key it modifies, so Ctrl+Left would
    // otherwise count as two keys.
    if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt) ++Keys;
    return false;
  }
};

// A 200 x 200 box without margin over -100..100: plane (x, y) lies at pixel
// (x + 100, 99 - y), and pixel (px, py) maps back to (px - 99, 99 - py).
class GridBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Form.resize(400, 400);
    Box = new TDisplacementGridBox(&Form);
    Box->setGeometry(10, 10, 200, 200);
    // Three dots each way stand at -100, 0 and 100 on both axes. After CreateGrid the corners are
    // pinned and dot (1, 1) in the middle is free.
    Box->SetDotsCount(3, 3);
    Box->CreateGrid();
    Form.show();
    // The callbacks are set after the grid is built and the form shown, so whatever the set-up
    // fires stays out of the log and a test starts with no events.
    Box->OnChangeStart = Log.Record("Start");
    Box->OnChange = Log.Record("Change");
    Box->OnChangeStep = Log.Record("Step");
    Box->OnChangeEnd = Log.Record("End");
    Box->OnSelectDots = Log.Record("Select");
    Box->OnMouseDown = Log.Record("Down");
    Box->OnMouseUp = Log.Record("Up");
    Box->OnMouseMove = Log.Record("Move");
  }

  // Holds for the default bounds with Y running upwards; the test that flips the bounds asks
  // CalibrateDot instead.
  static QPoint Pixel(int x, int y) { return QPoint(x + 100, 99 - y); }
  // i is the column from the left and j the row from the bottom, so Dot(0, 2) starts at (-100,
  // 100). The lattice is looked up on each call and thus follows a change of binding.
  TDotPoint& Dot(int i, int j) { return Box->Lattice()->Dots[i][j]; }

  // Declared before Form so that it outlives the widgets: members are destroyed in reverse order,
  // and the box's callbacks write into this log.
  EventLog Log;
  QWidget Form;
  // Owned by Form through Qt's parent link, so nothing here deletes it.
  TDisplacementGridBox* Box = nullptr;
};

TEST(GridBoxGeometry, MapsThePlaneOntoTheDrawingAreaAndBack) {
  EnsureWidgetApplication();
  TDisplacementGridBox box;
  box.resize(209, 209);
  // 209 pixels less a margin of 8 on both sides leave 193, so -100 lands on pixel 8 and 100 on 8 +
  // 192 = 200.
  box.SetMargin(8);
  EXPECT_EQ(box.Calibrate(-100, 0, true).x(), 8);
  EXPECT_EQ(box.Calibrate(100, 0, true).x(), 200);
  // The inverse adds one unit on x, none on y.
  EXPECT_EQ(box.Calibrate(104, 104, false), QPoint(1, 0));
  box.SetMinX(0);
  box.SetMargin(3);
  EXPECT_EQ(box.Calibrate(0, 0, true).x(), 0);
  EXPECT_EQ(box.Calibrate(100, 0, true).x(), 209 - 6);
}

// With a zoom of zero there is no scale to map with, so both directions must answer (0, 0). A
// width of zero is tried for the forward mapping.
TEST(GridBoxGeometry, AZeroZoomOrSizeMapsEverythingToTheOrigin) {
  EnsureWidgetApplication();
  TDisplacementGridBox box;
  box.resize(209, 209);
  box.ZoomX = 0;
  for (const QPoint p : {QPoint(-100, 50), QPoint(70, -20)}) {
    EXPECT_EQ(box.Calibrate(p.x(), p.y(), true), QPoint());
    EXPECT_EQ(box.Calibrate(p.x(), p.y(), false), QPoint());
  }
  // 200 is the span of -100..100, put back so that the zero width alone decides the last check.
  box.ZoomX = 200;
  box.resize(0, 209);
  EXPECT_EQ(box.Calibrate(50, 50, true), QPoint());
}

// Equal bounds span nothing, so there is no zero line to place and the offset is 0. The vertical
// scale is then the full height of 120, or two pixels less when the plane is turned.
TEST(GridBoxGeometry, EqualVerticalBoundsGiveOffsetZeroRotatedOrNot) {
  EnsureWidgetApplication();
  for (const bool rotated : {false, true}) {
    TDisplacementGridBox box;
    box.resize(150, 120);
    box.SetRotated(rotated);
    box.SetMinY(50);
    box.SetMaxY(50);
    box.CalcZero();
    EXPECT_EQ(box.Calibration().OffsetY, 0) << "rotated " << rotated;
    EXPECT_EQ(box.Calibration().ScaleY, rotated ? 118 : 120);
  }
}

TEST(GridBoxGeometry, RotationIsUndoneByTheInverseMapping) {
  EnsureWidgetApplication();
  TDisplacementGridBox box;
  box.resize(202, 202);
  box.SetRotated(true);
  box.CalcZero();
  // The plane's corners become the diamond's tips.
  const QPoint top = box.Calibrate(100, 100, true), bottom = box.Calibrate(-100, -100, true);
  EXPECT_NEAR(top.x(), bottom.x(), 2);
  EXPECT_LT(top.y(), bottom.y());
  for (const QPoint p : {QPoint(40, -30), QPoint(-70, 10)}) {
    const QPoint back = box.Calibrate(box.Calibrate(p.x(), p.y(), true).x(), box.Calibrate(p.x(), p.y(), true).y(), false);
    // Both directions answer whole numbers, so a trip there and back may shift a point slightly;
    // three units are allowed, the inverse's extra one on x included.
    EXPECT_NEAR(back.x(), p.x(), 3);
    EXPECT_NEAR(back.y(), p.y(), 3);
  }
}

// Walks the pick rule around its limit of 10 pixels: a pinned dot at 10 beats a free one at 3, a
// free dot at 10 is picked when the pinned one is far off, and 11 is too far for either kind.
TEST_F(GridBoxTest, PinnedDotsWinThePickAndNothingFartherThanTenIsPicked) {
  struct Case {
    QPoint FreeAt, PinnedAt;  // pixel offsets from the press
    QPoint Expected;
  };
  const QPoint press(100, 99);
  // Dot (1, 1) is free, corner (0, 0) pinned; the others stay far away.
  for (const Case& c : {Case{{0, 3}, {10, 0}, {0, 0}}, Case{{0, 60}, {0, 11}, {-1, -1}},
                        Case{{10, 0}, {0, 60}, {1, 1}}, Case{{0, 11}, {60, 0}, {-1, -1}}}) {
    const QPoint free = press + c.FreeAt, pinned = press + c.PinnedAt;
    // This undoes Pixel exactly. The box's own inverse would put the dot one unit further right
    // and spoil distances chosen to be just 10 or 11.
    Dot(1, 1).X = free.x() - 100;
    Dot(1, 1).Y = 99 - free.y();
    Dot(0, 0).X = pinned.x() - 100;
    Dot(0, 0).Y = 99 - pinned.y();
    // The expected winners rest on the corner being pinned and the centre free after CreateGrid.
    ASSERT_TRUE(Dot(0, 0).Pinned && !Dot(1, 1).Pinned);
    EXPECT_EQ(Box->DotAtPixel(press.x(), press.y()), c.Expected) << c.FreeAt.y() << " " << c.PinnedAt.y();
  }
}

TEST_F(GridBoxTest, StopMoveangleTurnsAPressNearACornerIntoASelectionRectangle) {
  // Four pixels right of the corner and four above it is about 5.7 away, well within the pick
  // distance.
  const QPoint corner = Pixel(-100, -100) + QPoint(4, -4);
  EXPECT_EQ(Box->DotAtPixel(corner.x(), corner.y()), QPoint(0, 0));
  // With the flag set the corner is no longer picked, so the press counts as one on empty space: a
  // selection rectangle starts and no dot becomes current.
  Box->StopMoveangle = true;
  EXPECT_EQ(Box->DotAtPixel(corner.x(), corner.y()), QPoint(-1, -1));
  Press(Box, corner);
  EXPECT_TRUE(Box->SelectionActive());
  EXPECT_FALSE(Box->Dragging());
  EXPECT_EQ(Box->Lattice()->EditCol, -1);
}

TEST_F(GridBoxTest, ABrightnessDragStopsAt128) {
  const QPoint at = Pixel(0, 0);
  // Shift at the press makes this a brightness drag: vertical travel changes Z while the dot keeps
  // its place.
  Press(Box, at, Qt::ShiftModifier);
  EXPECT_TRUE(Box->BrightnessDrag());
  // The first move takes the press up again and sets the reference.
  Move(Box, at + QPoint(0, -1), Qt::ShiftModifier);
  EXPECT_EQ(Dot(1, 1).Z, 0);
  // The pointer is 51 above the press but 50 above the reference, so Z becomes 50. The next move
  // is 200 above the reference and is held at 128.
  Move(Box, at + QPoint(0, -51), Qt::ShiftModifier);
  EXPECT_EQ(Dot(1, 1).Z, 50);
  Move(Box, at + QPoint(0, -201), Qt::ShiftModifier);
  Release(Box, at + QPoint(0, -201), Qt::ShiftModifier);
  EXPECT_EQ(Dot(1, 1).Z, 128);
  EXPECT_EQ(Dot(1, 1).X, 0);
  // The record of the last drag's kind outlives the release, while the flag of a running drag is
  // cleared.
  EXPECT_TRUE(Box->LastDragWasBrightness());
  EXPECT_FALSE(Box->BrightnessDrag());
}

// The pointer leaves the box on both axes. With Y inverted the top of the box is plane -100, so
// the same pixels lead to the opposite vertical edge.
TEST_F(GridBoxTest, ADraggedDotStaysOnThePlaneEdgeWhicheverWayYRuns) {
  struct Case {
    bool Inverted;
    QPoint To;
    QPoint Expected;
  };
  for (const Case& c : {Case{false, {-50, -50}, {-100, 100}}, Case{false, {350, 330}, {100, -100}},
                        Case{true, {-50, -50}, {-100, -100}}, Case{true, {350, 330}, {100, 100}}}) {
    Box->SetMinY(c.Inverted ? 100 : -100);
    Box->SetMaxY(c.Inverted ? -100 : 100);
    Box->CreateGrid();
    // Taken from the box's mapping, since Pixel does not hold once Y is inverted.
    const QPoint start = Box->CalibrateDot(Dot(1, 1), true);
    Press(Box, start);
    Move(Box, start + QPoint(1, 0));
    Move(Box, c.To);
    Release(Box, c.To);
    EXPECT_EQ(QPoint(Dot(1, 1).X, Dot(1, 1).Y), c.Expected) << "inverted " << c.Inverted;
    EXPECT_TRUE(Dot(1, 1).Pinned);
  }
}

// The dots of row 0, one per column, share the centre, so dragging one has to carry all six. The
// last pixel (120, 79) maps back to (120 - 99, 99 - 79) = (21, 20), hence the 21.
TEST_F(GridBoxTest, MovingOneCentreDotOfACircularLatticeMovesThemAll) {
  Box->SetDotsCount(6, 3);
  Box->Lattice()->Circular = true;
  Box->CreateGrid();
  Press(Box, Pixel(0, 0));
  Move(Box, Pixel(1, 0));
  Move(Box, Pixel(20, 20));
  Release(Box, Pixel(20, 20));
  for (int c = 0; c < 6; ++c) EXPECT_EQ(QPoint(Dot(c, 0).X, Dot(c, 0).Y), QPoint(21, 20)) << "column " << c;
}

TEST_F(GridBoxTest, KeysMoveTheSelectionAndLeaveOtherKeysToTheParent) {
  KeyCatcher parent;
  Form.installEventFilter(&parent);
  QTest::keyClick(Box, Qt::Key_Left);
  EXPECT_EQ(parent.Keys, 1);  // no selection: the key is not the box's
  EXPECT_TRUE(Log.Events.empty());
  Dot(1, 1).Selected = 1;
  // Ctrl with the keypad plus changes nothing and logs nothing, yet the parent's count is still 1
  // at the end: the box takes the key all the same.
  QTest::keyClick(Box, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(Dot(1, 1).Z, 0);
  EXPECT_TRUE(Log.Events.empty());
  QTest::keyClick(Box, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(Dot(1, 1).Z, 10);
  // Ctrl narrows a step from 10 units to 1, so Left with it and Up without it lead to (-1, 10).
  QTest::keyClick(Box, Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(Box, Qt::Key_Up);
  EXPECT_EQ(QPoint(Dot(1, 1).X, Dot(1, 1).Y), QPoint(-1, 10));
  EXPECT_TRUE(Dot(1, 1).Pinned);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Step", "Change", "Step", "Change", "Step", "Change"}));
  EXPECT_EQ(parent.Keys, 1);
}

TEST_F(GridBoxTest, ShiftArrowsWalkTheCurrentDot) {
  // With no current dot the walk counts from (0, 0), so the first Right reaches column 1. A key
  // held back at the edge still reports Select, which is why four keys give four events.
  QTest::keyClick(Box, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(QPoint(Box->Lattice()->EditCol, Box->Lattice()->EditRow), QPoint(1, 0));
  QTest::keyClick(Box, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(Box, Qt::Key_Right, Qt::ShiftModifier);  // stays at the last column
  QTest::keyClick(Box, Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(QPoint(Box->Lattice()->EditCol, Box->Lattice()->EditRow), QPoint(2, 1));
  EXPECT_EQ(Box->Lattice()->SelectedCount(), 2);  // Ctrl keeps (2, 0)
  EXPECT_EQ(Log.Count("Select"), 4);
}

TEST_F(GridBoxTest, EventsComeInTheOrderOfEachGesture) {
  using Events = std::vector<std::string>;
  const QPoint centre = Pixel(0, 0);
  // A click without a move still edits: the dot ends up pinned, and Change and End come before Up.
  Press(Box, centre);
  Release(Box, centre);
  EXPECT_EQ(Log.Events, (Events{"Start", "Select", "Down", "Change", "End", "Up"}));
  EXPECT_TRUE(Dot(1, 1).Pinned && Dot(1, 1).Selected);

  Log.Clear();
  Box->Lattice()->DeselectAll();
  Press(Box, centre);
  // The second Start in the list below comes from this first move, which takes the press up again.
  Move(Box, centre + QPoint(3, 0));
  Move(Box, centre + QPoint(6, 0));
  Release(Box, centre + QPoint(6, 0));
  EXPECT_EQ(Log.Events, (Events{"Start", "Select", "Down", "Start", "Move", "Change", "Move", "Change", "Change",
                                "End", "Up"}));
  // The pointer ends on pixel 106, which maps back to 106 - 99 = 7.
  EXPECT_EQ(Dot(1, 1).X, 7);

  Log.Clear();
  // The dot has left the centre, so the press is aimed through CalibrateDot. The right click
  // returns the dot to its even place and sends Change and End ahead of Select.
  SendMouse(Box, QEvent::MouseButtonPress, Box->CalibrateDot(Dot(1, 1), true), Qt::NoModifier, Qt::RightButton);
  SendMouse(Box, QEvent::MouseButtonRelease, Box->CalibrateDot(Dot(1, 1), true), Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(Log.Events, (Events{"Change", "End", "Select", "Up"}));
  EXPECT_EQ(QPoint(Dot(1, 1).X, Dot(1, 1).Y), QPoint(0, 0));

  Log.Clear();
  Dot(1, 1).Z = 40;
  // The first six events repeat the single click above. The second press resets the dot,
  // brightness included, and its release adds just Up.
  DoubleClick(Box, centre);
  EXPECT_EQ(Log.Events, (Events{"Start", "Select", "Down", "Change", "End", "Up", "Start", "Change", "Select", "Down",
                                "Up"}));
  EXPECT_EQ(Dot(1, 1).Z, 0);

  Log.Clear();
  Box->Lattice()->DeselectAll();
  // The rectangle from (-60, 60) to (10, -10) encloses the centre dot and no other. Finishing it
  // reports Select where a plain release reports Up.
  Press(Box, Pixel(-60, 60));
  Move(Box, Pixel(10, -10));
  Release(Box, Pixel(10, -10));
  EXPECT_EQ(Log.Events, (Events{"Down", "Move", "Select"}));
  EXPECT_EQ(Box->Lattice()->SelectedCount(), 1);
  EXPECT_TRUE(Dot(1, 1).Selected);

  Log.Clear();
  // Delete takes the pin off the selected dot, so this step depends on the rectangle having
  // selected it.
  QTest::keyClick(Box, Qt::Key_Delete);
  EXPECT_EQ(Log.Events, (Events{"Change", "End"}));
  EXPECT_FALSE(Dot(1, 1).Pinned);
}

TEST_F(GridBoxTest, APressOnEmptySpaceWithoutAMoveKeepsTheSelection) {
  Dot(2, 2).Selected = 1;
  // This point lies some 70 pixels from the nearest dots, so the press hits none. As no rectangle
  // is drawn, the earlier selection survives and the release reports Up.
  Press(Box, Pixel(-50, 50));
  Release(Box, Pixel(-50, 50));
  EXPECT_EQ(Box->Lattice()->SelectedCount(), 1);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Down", "Up"}));
}

TEST_F(GridBoxTest, AGroupDragMovesTheSelectedDotsTogether) {
  Dot(0, 1).Selected = 1;
  Dot(1, 1).Selected = 1;
  Dot(0, 1).Pinned = 1;
  const QPoint start = Pixel(0, 0);
  // Pressing a dot that is already selected drags the whole selection. The pointer ends on pixel
  // (110, 79), plane (11, 20), and both dots shift by that amount.
  Press(Box, start);
  Move(Box, start + QPoint(0, -1));
  Move(Box, start + QPoint(10, -20));
  Release(Box, start + QPoint(10, -20));
  // The flag still tells after the release what kind of drag it was.
  EXPECT_TRUE(Box->GroupDrag());
  EXPECT_EQ(QPoint(Dot(1, 1).X, Dot(1, 1).Y), QPoint(11, 20));
  EXPECT_EQ(QPoint(Dot(0, 1).X, Dot(0, 1).Y), QPoint(-100 + 11, 20));
  EXPECT_TRUE(Dot(0, 1).Pinned);
}

TEST_F(GridBoxTest, ABoundParameterRepaintsAndTellsItsOwner) {
  TSectionPreset section(nullptr, nullptr, "Unit");
  // The owner's callback writes to the same log, so its place among the box's own events can be
  // checked.
  section.OnOwnerChange = [this](TControlledParameter*) { Log.Events.push_back("Owner"); };
  auto* grid = section.CreateParameter<TControlledParameterGrid>("Grid", 4, 2, -100, 100, -100, 100);
  Box->ConnectGridParameter(grid);
  EXPECT_EQ(Box->Lattice(), grid->Lattice.get());
  EXPECT_EQ(grid->Controller, Box);
  EXPECT_EQ(Box->NumberOfDotsCol(), 4);
  // A change notified by the lattice reaches the box's callback first and the owner second. In the
  // DoChange call below the owner hears first.
  grid->Lattice->NotifyChange();
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Owner"}));
  Log.Clear();
  Box->DoChange(true);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Owner", "Change", "End"}));
  // Bounds changed in the lattice recalibrate the box.
  grid->Lattice->SetMaxX(300);
  // The new span is 300 - (-100) = 400.
  EXPECT_EQ(Box->ZoomX, 400);
  // Unbinding clears the links on both sides and puts the box back on its own lattice of three
  // columns.
  Box->DisconnectGridParameter();
  EXPECT_EQ(grid->Controller, nullptr);
  EXPECT_EQ(grid->Lattice->Box, nullptr);
  EXPECT_EQ(Box->NumberOfDotsCol(), 3);
}

TEST_F(GridBoxTest, AParameterFreedWhileBoundLeavesTheBoxOnItsOwnLattice) {
  {
    // The closing brace destroys this grid while the box is still bound to it. Afterwards both of
    // the box's pointers to it have to be null.
    TControlledParameterGrid grid(nullptr, nullptr, "Grid", 5, 5, -100, 100, -100, 100);
    Box->ConnectGridParameter(&grid);
    EXPECT_EQ(Box->NumberOfDotsCol(), 5);
  }
  EXPECT_EQ(Box->GridParameter(), nullptr);
  EXPECT_EQ(Box->Parameter, nullptr);
  EXPECT_EQ(Box->NumberOfDotsCol(), 3);
}

TEST_F(GridBoxTest, SelectCellAtTheRightEdgeSelectsOnlyTheLastColumn) {
  // Cells are 100 units wide, so x = 100 falls in column (100 + 100) / 100 = 2. No column lies to
  // its right, which leaves that cell two dots, (2, 1) and (2, 2).
  EXPECT_EQ(Box->CellOfPoint(100, 0), QPoint(2, 1));
  EXPECT_EQ(Box->CellOfPoint(-100, -100), QPoint(0, 0));
  Box->SelectCellAt(100, 0, Box->mapToGlobal(QPoint(5, 5)));
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Start"}));
  EXPECT_TRUE(Box->Dragging() && Box->GroupDrag());
  EXPECT_EQ(Box->Lattice()->SelectedCount(), 2);
  EXPECT_TRUE(Dot(2, 1).Selected && Dot(2, 2).Selected);
  EXPECT_TRUE(Dot(2, 1).Pinned);
}

TEST_F(GridBoxTest, CellOfPointOfEqualBoundsIsCellZero) {
  // The bounds are written straight into the lattice to leave a span of zero, which cannot serve
  // as a divisor.
  Box->Lattice()->MaxX = Box->Lattice()->MinX;
  Box->Lattice()->MaxY = Box->Lattice()->MinY;
  EXPECT_EQ(Box->CellOfPoint(50, 50), QPoint(0, 0));
}

TEST_F(GridBoxTest, MoveCellToTargetMovesTheFourDotsOfAWholeCellOnly) {
  // Dot (i, j) is stored at index i * 3 + j, so before[8] further down is dot (2, 2).
  const auto positions = [this] {
    std::vector<QPoint> out;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out.emplace_back(Dot(i, j).X, Dot(i, j).Y);
    return out;
  };
  const std::vector<QPoint> before = positions();
  // A source x of 100 lies on the last column, where a cell lacks its right-hand dots, so nothing
  // may move.
  Box->MoveCellToTarget(50, 100, 0, 50, 60, 20, true, true, false);
  EXPECT_EQ(positions(), before);
  // From (-50, -50) to (-40, -45) is a shift of (10, 5), applied to the four dots around the
  // source.
  Box->MoveCellToTarget(50, -50, -50, 50, -40, -45, true, true, false);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      EXPECT_EQ(QPoint(Dot(i, j).X, Dot(i, j).Y), before[i * 3 + j] + QPoint(10, 5)) << i << "," << j;
  EXPECT_EQ(QPoint(Dot(2, 2).X, Dot(2, 2).Y), before[8]);
  // Lightness 50 to 60 rises by 10 of the 37.5 the bend leaves above 50:
  // the dots' brightness is 127 x 10 / 37.5 = 34, and the way down to 40 is
  // as long. 50 to 100 lies past the bend's reach: the dots hold their most.
  for (const auto& [target, z] : {std::pair{60.0f, 34}, std::pair{40.0f, -34}, std::pair{100.0f, 128}}) {
    // Each pass meets the brightness left by the one before. Going from 34 to -34 shows that Z is
    // set from the target; adding up would give 0.
    Box->MoveCellToTarget(50, -50, -50, target, -50, -50, false, false, true);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) EXPECT_EQ(Dot(i, j).Z, z) << target << ": " << i << "," << j;
    EXPECT_EQ(Dot(2, 2).Z, 0);
  }
}

TEST_F(GridBoxTest, LoadSelectionRefusesASavedSelectionOfAnotherSize) {
  Dot(1, 2).Selected = 1;
  Box->SaveSelection();
  Box->Lattice()->DeselectAll();
  Box->LoadSelection();
  EXPECT_TRUE(Dot(1, 2).Selected);
  Box->Lattice()->Resize(4, 3, false, 100);
  // Selected after the resize, so that a refused load can be told from one that clears the current
  // selection.
  Box->Lattice()->Dots[0][0].Selected = 1;
  ScopedRecordingSink boxes;
  Box->LoadSelection();
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Can not restore selection: size is different"});
  EXPECT_TRUE(Box->Lattice()->Dots[0][0].Selected);
}

TEST_F(GridBoxTest, SelectionOperationsPickMovedAndPinnedDots) {
  Dot(1, 1).Pinned = 1;
  Dot(1, 1).Z = 5;
  Dot(1, 2).Pinned = 1;
  Dot(1, 2).X += 1;  // within one unit: not moved
  // Brightness counts as a move: (1, 1) keeps its place but has Z = 5 and is taken, while (1, 2)
  // is just one unit off and is not.
  Box->SelectMovedDots();
  EXPECT_EQ(Box->Lattice()->SelectedCount(), 1);
  EXPECT_TRUE(Dot(1, 1).Selected);
  Box->SelectPinnedDots();
  // Four corners and the two dots pinned above make six.
  EXPECT_EQ(Box->Lattice()->SelectedCount(), 6);
  Box->Lattice()->DeselectAll();
  Dot(0, 0).Selected = 1;
  Box->ExpandSelection();
  EXPECT_TRUE(Dot(1, 0).Selected && Dot(0, 1).Selected);
  EXPECT_FALSE(Dot(1, 1).Selected);
}

// The drag moves the dot by as much as the pointer moved from where it went
// down, wherever the pointer is by the time the press is handled (a quick
// hand's moves already queued behind its press).
TEST_F(GridBoxTest, EditPointDragsTheNearestDotFromWhereThePointerWentDown) {
  const QPoint pressedAt(7, 9);
  // The cursor is parked away from pressedAt on purpose: a drag measured from the cursor would
  // give a different distance below.
  QCursor::setPos(Box->mapToGlobal(QPoint(70, 40)));
  // The dot nearest to (-90, 95) is (0, 2) at (-100, 100), and the call returns that dot's own
  // pixel as a screen position.
  const QPoint screen = Box->EditPoint(-90, 95, Box->mapToGlobal(pressedAt));
  EXPECT_EQ(QPoint(Box->Lattice()->EditCol, Box->Lattice()->EditRow), QPoint(0, 2));
  EXPECT_EQ(screen, Box->mapToGlobal(Pixel(-100, 100)));
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Select"});
  // 10 pixels right of the press moves it 10 units.
  Move(Box, pressedAt + QPoint(10, 0));
  // The dot's pixel (0, -1) moved by 10 is (10, -1), which maps back to (10 - 99, 99 + 1): ten
  // units plus the inverse's extra one on x.
  EXPECT_EQ(QPoint(Dot(0, 2).X, Dot(0, 2).Y), QPoint(-89, 100));
}

TEST_F(GridBoxTest, PaintingDrawsTheDotsWhereTheMappingPutsThem) {
  // The centre mark of the ruler is turned off because the pixel tested is the centre one.
  Box->SetRulerShowCenter(false);
  Box->PaintGraph();
  const QImage& face = Box->GraphBoxBitmap();
  const QPoint centre = Pixel(0, 0);
  // The free centre dot is filled with its brightness as grey, the face around it is pale.
  EXPECT_EQ(Bgr(face.pixel(centre)), 0x808080u);
  EXPECT_EQ(Bgr(face.pixel(centre + QPoint(20, 20))), 0xFFF0E8u);
  // An empty lattice paints nothing at all.
  Box->Lattice()->SetSize(0, 0);
  // A deep copy, so that painting into the box's image cannot alter it too.
  QImage before = Box->GraphBoxBitmap().copy();
  Box->PaintGraph();
  EXPECT_EQ(Box->GraphBoxBitmap(), before);
}

}  // namespace

namespace {

TEST_F(GridBoxTest, TheValueHintShowsTheDraggedYUnderTheLeftEdge) {
  Box->ShowValues = true;
  const QPoint centre = Pixel(0, 0);
  Press(Box, centre);
  EXPECT_FALSE(Box->ValueHintShown());
  // This is pixel (100, 0) on the top row, which maps back to y = 99.
  Move(Box, Pixel(0, 99));
  ASSERT_TRUE(Box->ValueHintShown());
  const TPressHintWindow* hint = Box->ValueHint();
  EXPECT_EQ(hint->text().toStdString(), "0.3");  // 99 / 327.67
  EXPECT_LE(hint->width(), 300 + 10);
  // The hint is centred on the box's left edge and hangs from its bottom edge.
  EXPECT_EQ(hint->x() + hint->width() / 2, Box->mapToGlobal(QPoint(0, 0)).x());
  EXPECT_EQ(hint->y(), Box->mapToGlobal(QPoint(0, Box->height())).y());
  Release(Box, Pixel(0, 99));
  EXPECT_FALSE(Box->ValueHintShown());
}

TEST_F(GridBoxTest, ModifiedPressesToggleSelectPinAndReset) {
  const QPoint centre = Pixel(0, 0);
  // Ctrl alone toggles the selection, so the dot is not pinned and neither Start nor Change is
  // sent.
  Press(Box, centre, Qt::ControlModifier);
  Release(Box, centre, Qt::ControlModifier);
  EXPECT_TRUE(Dot(1, 1).Selected);
  EXPECT_FALSE(Dot(1, 1).Pinned);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Down", "Up"}));
  Log.Clear();
  // With all three modifiers the press pins the dot and is complete by itself: it sends Change and
  // End but no Down.
  Press(Box, centre, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(Dot(1, 1).Pinned);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "End"}));
  Release(Box, centre);
  // A right click with Shift resets the brightness of the selection but keeps the place.
  Dot(1, 1).X = 30;
  Dot(1, 1).Z = 70;
  SendMouse(Box, QEvent::MouseButtonPress, Pixel(30, 0), Qt::ShiftModifier, Qt::RightButton);
  EXPECT_EQ(QPoint(Dot(1, 1).X, Dot(1, 1).Z), QPoint(30, 0));
  // In this mode a plain right click still clears place and brightness, but the dot stays pinned.
  Box->Lattice()->PinAllMode = true;
  Dot(1, 1).Z = 70;
  SendMouse(Box, QEvent::MouseButtonPress, Pixel(30, 0), Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(QPoint(Dot(1, 1).X, Dot(1, 1).Z), QPoint(0, 0));
  EXPECT_TRUE(Dot(1, 1).Pinned);
}

TEST_F(GridBoxTest, CtrlAtTheFirstMoveResetsWhenRightClicksDoNot) {
  Box->Lattice()->RestoreOnReset = false;
  Dot(1, 1).X = 20;
  Dot(1, 1).Z = 40;
  const QPoint at = Pixel(20, 0);
  Press(Box, at);
  Log.Clear();
  // Ctrl held at the first move, though not at the press, turns the drag into a reset even with
  // RestoreOnReset off. Dragging ends at once.
  Move(Box, at + QPoint(5, 0), Qt::ControlModifier);
  EXPECT_EQ(QPoint(Dot(1, 1).X, Dot(1, 1).Z), QPoint(0, 0));
  EXPECT_FALSE(Box->Dragging());
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Start", "Change", "End", "Move"}));
}

}  // namespace

namespace {

TEST_F(GridBoxTest, OnACircularLatticeASourceAtTheCentreMovesTheCentreDotOnly) {
  Box->SetDotsCount(6, 3);
  Box->Lattice()->Circular = true;
  Box->CreateGrid();
  const TDotPoint outer = Dot(2, 2);
  // The source (1, 1) is near enough to count as the centre. The six dots of row 0 land on the
  // target (30, 40) itself instead of moving by the difference (29, 39).
  Box->MoveCellToTarget(50, 1, 1, 50, 30, 40, false, true, false);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(QPoint(Dot(c, 0).X, Dot(c, 0).Y), QPoint(30, 40)) << "column " << c;
  EXPECT_EQ(QPoint(Dot(2, 2).X, Dot(2, 2).Y), QPoint(outer.X, outer.Y));
}

}  // namespace

namespace {

TEST_F(GridBoxTest, PageKeysBackspaceAndATurnedPlane) {
  Dot(1, 1).Selected = 1;
  QTest::keyClick(Box, Qt::Key_PageUp);
  QTest::keyClick(Box, Qt::Key_PageDown, Qt::ControlModifier);
  // Page Up adds 10 and Page Down with Ctrl takes 1 away.
  EXPECT_EQ(Dot(1, 1).Z, 9);
  // Backspace marks the dot without a Step or a Change, so the log holds just the events of the
  // two page keys.
  QTest::keyClick(Box, Qt::Key_Backspace);
  EXPECT_TRUE(Dot(1, 1).Mark);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Step", "Change", "Step", "Change"}));
  // On a turned plane Right moves along the diagonal.
  Box->SetRotated(true);
  QTest::keyClick(Box, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(QPoint(Dot(1, 1).X, Dot(1, 1).Y), QPoint(1, -1));
}

TEST_F(GridBoxTest, ShiftArrowsWrapAroundACircularLattice) {
  Box->SetDotsCount(6, 3);
  Box->Lattice()->Circular = true;
  Box->CreateGrid();
  // Without a current dot the walk starts at column 0, and one step left wraps to column 5.
  QTest::keyClick(Box, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(QPoint(Box->Lattice()->EditCol, Box->Lattice()->EditRow), QPoint(5, 0));
  // Alt walks as Shift does. Right wraps from column 5 to 0, while Down is held at row 0 because
  // rows do not wrap.
  QTest::keyClick(Box, Qt::Key_Right, Qt::AltModifier);
  QTest::keyClick(Box, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(QPoint(Box->Lattice()->EditCol, Box->Lattice()->EditRow), QPoint(0, 0));
  EXPECT_EQ(Box->Lattice()->SelectedCount(), 1);
}

}  // namespace

namespace {

TEST_F(GridBoxTest, SelectedMarkedAndFramedDotsAreDrawnAtTheirDistances) {
  // Forces the focused look, so the frame does not depend on the window system giving the box the
  // focus.
  Box->SetManualFocus(true);
  Box->AllowDisabling = true;
  Dot(1, 1).Pinned = 1;  // half size 5
  Dot(1, 1).Selected = 1;
  Dot(1, 1).Mark = 1;
  Dot(1, 1).MarkColor = 0x00FF00;
  Dot(1, 1).Z = 100;
  Box->PaintGraph();
  const QImage& face = Box->GraphBoxBitmap();
  const QPoint p = Pixel(0, 0);
  EXPECT_EQ(Bgr(face.pixel(p + QPoint(2, 0))), 0xE4E4E4u);      // grey of Z + 128
  EXPECT_EQ(Bgr(face.pixel(p + QPoint(-9, 0))), 0xFFFFFFu);     // the selection frame
  EXPECT_EQ(Bgr(face.pixel(p + QPoint(-10, 0))), 0x00FF00u);    // the frame colour
  EXPECT_EQ(Bgr(face.pixel(p + QPoint(7, 7))), 0x0000FFu);      // the red cross
  // Disallowing takes the cross away, and losing the focus turns the frame at 9 pixels from white
  // to grey.
  Box->AllowDisabling = false;
  Box->SetManualFocus(false);
  Box->clearFocus();
  Box->PaintGraph();
  EXPECT_NE(Bgr(Box->GraphBoxBitmap().pixel(p + QPoint(7, 7))), 0x0000FFu);
  EXPECT_EQ(Bgr(Box->GraphBoxBitmap().pixel(p + QPoint(-9, 0))), 0x808080u);
}

}  // namespace
