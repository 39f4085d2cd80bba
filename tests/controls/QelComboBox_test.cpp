/*
 * Drives the combo box, its popup menu and the check box with simulated mouse and key input. The
 * combo's caption is a list of items parted by semicolons; a click builds and opens the menu, and
 * a choice comes back as a new selector position with Change and then Click. Arrow keys on the
 * closed combo step the position and report only Change. The check box joins a switch and a label
 * that toggle one state and report as the box itself.
 */
#include "controls/QelComboBox.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <map>

#include "ControlsTestSupport.h"
#include "controls/LabelBox.h"
#include "controls/QelPopupMenu.h"
#include "controls/StyleGui.h"

using namespace vantorel::test;

namespace {

// NumberedItems(3) gives "Curve 0;Curve 1;Curve 2", with no separator at the end.
std::string NumberedItems(int count) {
  std::string caption;
  for (int i = 0; i < count; ++i) caption += (i ? ";" : "") + std::string("Curve ") + std::to_string(i);
  return caption;
}

class ComboTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Form.resize(300, 200);
    Combo = new TQelComboBoxController(&Form);
    Combo->setGeometry(10, 10, 120, 20);
    Combo->SetCaption(NumberedItems(27));
    Combo->OnChange = Log.Record("Change");
    Combo->OnClick = Log.Record("Click");
  }
  // Some tests end with the menu open; hiding it keeps the popup from taking the next test's
  // input.
  void TearDown() override { Combo->Popup()->hide(); }

  void Key(Qt::Key key) { QTest::keyClick(Combo, key); }

  EventLog Log;
  QWidget Form;
  TQelComboBoxController* Combo = nullptr;
};

TEST_F(ComboTest, TheMenuStartsAColumnEveryTwelveItemsAndChecksTheSelection) {
  Combo->SetSelectorPosition(13);
  // Drops whatever the setter reported, so the log at the end shows the click alone.
  Log.Clear();
  QTest::mouseClick(Combo, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  TQelPopupMenu* menu = Combo->Popup();
  ASSERT_TRUE(menu->isVisible());
  ASSERT_EQ(menu->Count(), 27);
  EXPECT_EQ(menu->ColumnCount(), 3);
  // Items are grouped by their left edge. The map sorts by that edge, so the counts come out
  // column by column from the left: 27 items give 12, 12 and 3.
  std::map<int, int> perColumn;
  for (int i = 0; i < 27; ++i) {
    ++perColumn[menu->ItemRect(i).left()];
    EXPECT_EQ(menu->Item(i).Checked, i == 13) << i;
    EXPECT_EQ(menu->Item(i).Caption, "Curve " + std::to_string(i));
  }
  std::vector<int> counts;
  for (const auto& [left, count] : perColumn) counts.push_back(count);
  EXPECT_EQ(counts, (std::vector<int>{12, 12, 3}));
  // Item 12 heads the second column, level with item 0.
  EXPECT_EQ(menu->ItemRect(12).top(), menu->ItemRect(0).top());
  EXPECT_GT(menu->ItemRect(12).left(), menu->ItemRect(11).left());
  // The menu hangs from the combo's bottom-left corner, with no hint over it.
  EXPECT_EQ(menu->pos(), Combo->mapToGlobal(QPoint(0, Combo->height())));
  EXPECT_FALSE(Combo->ShowHint);
  // The click opened the menu instead of stepping.
  EXPECT_EQ(Combo->SelectorPosition(), 13);
  EXPECT_TRUE(Log.Events.empty());
}

TEST_F(ComboTest, ChoosingAnItemSelectsItAndReports) {
  QTest::mouseClick(Combo, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  TQelPopupMenu* menu = Combo->Popup();
  // Item 25 is the second entry of the third column, so this also shows that clicks beyond the
  // first column find the right item.
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->ItemRect(25).center());
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(Combo->SelectorPosition(), 25);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click"}));
  EXPECT_EQ(Log.Senders.back(), Combo);
  EXPECT_TRUE(Combo->ShowHint);
}

TEST_F(ComboTest, TheMenuCanBeWorkedWithKeysAndClosedWithoutAChoice) {
  QTest::mouseClick(Combo, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  TQelPopupMenu* menu = Combo->Popup();
  // Nothing is highlighted when the menu opens: the first Down goes to item 0 and the second to
  // item 1. The two Ups then go to 0 and wrap round to 26, the last item.
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(menu->Highlighted(), 1);
  QTest::keyClick(menu, Qt::Key_Up);
  QTest::keyClick(menu, Qt::Key_Up);
  EXPECT_EQ(menu->Highlighted(), 26);
  QTest::keyClick(menu, Qt::Key_Return);
  EXPECT_EQ(Combo->SelectorPosition(), 26);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click"}));
  // Escape closes without a choice; the hint stays off until a choice is made.
  Log.Clear();
  QTest::mouseClick(Combo, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_TRUE(menu->isVisible());
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(Combo->SelectorPosition(), 26);
  EXPECT_TRUE(Log.Events.empty());
  EXPECT_FALSE(Combo->ShowHint);
}

TEST_F(ComboTest, ArrowKeysStopAtTheEndsWithoutClicks) {
  // The combo starts at position 0, so Up has nowhere to go. Unlike the open menu, the closed
  // combo does not wrap, and a key that moves nothing reports nothing.
  Key(Qt::Key_Up);
  EXPECT_EQ(Combo->SelectorPosition(), 0);
  EXPECT_TRUE(Log.Events.empty());
  Key(Qt::Key_Down);
  EXPECT_EQ(Combo->SelectorPosition(), 1);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  Combo->SetSelectorPosition(26);
  // Clears any event from the jump to 26, so the next check sees only what the key at the last
  // item does.
  Log.Clear();
  Key(Qt::Key_Down);
  EXPECT_EQ(Combo->SelectorPosition(), 26);
  EXPECT_TRUE(Log.Events.empty());
  Key(Qt::Key_Up);
  EXPECT_EQ(Combo->SelectorPosition(), 25);
  EXPECT_EQ(Log.Count("Click"), 0);
}

TEST_F(ComboTest, ArrowKeysAreClaimedBeforeShortcuts) {
  for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) {
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
    // Qt creates events already accepted, so without this the check would pass even if the combo
    // never looked at the key. Accepting a ShortcutOverride makes Qt deliver the key to the widget
    // instead of firing a shortcut.
    override.ignore();
    QApplication::sendEvent(Combo, &override);
    EXPECT_TRUE(override.isAccepted()) << key;
  }
  QKeyEvent plus(QEvent::ShortcutOverride, Qt::Key_Plus, Qt::KeypadModifier);
  plus.ignore();
  QApplication::sendEvent(Combo, &plus);
  EXPECT_TRUE(plus.isAccepted());
  QKeyEvent letter(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier);
  letter.ignore();
  QApplication::sendEvent(Combo, &letter);
  // A letter is left alone, so shortcuts on it keep working while the combo has the focus.
  EXPECT_FALSE(letter.isAccepted());
}

TEST_F(ComboTest, ANewCaptionRebuildsTheMenuAtTheNextClick) {
  QTest::mouseClick(Combo, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  Combo->Popup()->hide();
  ASSERT_EQ(Combo->Popup()->Count(), 27);
  // The same text again leaves the built menu as it is.
  Combo->SetCaption(NumberedItems(27));
  EXPECT_EQ(Combo->Popup()->Count(), 27);
  Combo->SetCaption("Linear;Log;Rec709");
  // A different caption empties the menu at once, while the item count and texts already follow
  // the new caption; the menu is filled again by the next click.
  EXPECT_EQ(Combo->Popup()->Count(), 0);
  EXPECT_EQ(Combo->ItemsCount(), 3);
  EXPECT_EQ(Combo->GetItemText(2), "Rec709");
  QTest::mouseClick(Combo, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_EQ(Combo->Popup()->Count(), 3);
  EXPECT_EQ(Combo->Popup()->ColumnCount(), 1);
  EXPECT_EQ(Combo->Popup()->Item(1).Caption, "Log");
}

TEST_F(ComboTest, TheSkinDrawsOneFramePerItem) {
  auto* skin = new TStyleGui(&Form);
  skin->SetStyleType(stBlack);
  skin->UpdateGui(&Form, false, skin->BackgroundColor);
  EXPECT_EQ(Combo->OffGlyph().Width(), 120);
  // The frames are stacked in one image, each the size of the combo: 120 wide and 27 times 20, or
  // 540, high.
  EXPECT_EQ(Combo->OffGlyph().Height(), 27 * 20);
}

TEST(ComboItems, AnEmptyCaptionHoldsOneEmptyItem) {
  EnsureWidgetApplication();
  TQelComboBoxController combo;
  EXPECT_EQ(combo.Kind(), skSelector);
  // No caption has been set, and the count is still one rather than zero, so item 0 can be read.
  EXPECT_EQ(combo.ItemsCount(), 1);
  EXPECT_EQ(combo.GetItemText(0), "");
}

class CheckBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Box = new TQelCheckBox(&Form);
    Box->SetBounds(5, 5, 115, 17);
    Box->SetCaption("Show effect");
    Box->OnChange = Log.Record("Change");
    Box->OnClick = Log.Record("Click");
  }

  EventLog Log;
  QWidget Form;
  TQelCheckBox* Box = nullptr;
};

TEST_F(CheckBoxTest, TheSwitchIsASquareAtTheLeftAndTheLabelTakesTheRest) {
  // The switch is as wide as the box is high, 17, and the label gets the remaining 115 - 17 = 98.
  EXPECT_EQ(Box->Switch()->geometry(), QRect(0, 0, 17, 17));
  EXPECT_EQ(Box->ALabel()->geometry(), QRect(17, 0, 98, 17));
  EXPECT_EQ(Box->Caption(), "Show effect");
  EXPECT_EQ(Box->ALabel()->Caption(), "Show effect");
  Box->SetBounds(5, 5, 10, 17);
  // A width of 10 would leave the label 10 - 17 = -7, so it is held at 1; the switch's width still
  // sets where it starts.
  EXPECT_EQ(Box->ALabel()->geometry(), QRect(17, 0, 1, 17));
}

TEST_F(CheckBoxTest, ClicksOnTheLabelAndOnTheSwitchToggleAndReport) {
  QTest::mouseClick(Box->ALabel(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 8));
  EXPECT_TRUE(Box->Checked());
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click"}));
  // The mouse hit the label, but both events name the box as their sender, so a handler never has
  // to deal with the inner parts.
  EXPECT_EQ(Log.Senders, (std::vector<TController*>{Box, Box}));
  Log.Clear();
  QTest::mouseClick(Box->Switch(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
  EXPECT_FALSE(Box->Checked());
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click"}));
  // The unchecked state reads as -1 here, not as 0.
  EXPECT_EQ(Box->GetControllerValue(), -1);
}

TEST_F(CheckBoxTest, SettingCheckedReportsOnlyAChange) {
  Box->SetChecked(true);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  Box->SetChecked(true);
  // Setting the state it already has adds no second event, so the count reaches 2 only with the
  // real change below.
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  Box->SetChecked(false);
  EXPECT_FALSE(Box->Checked());
  EXPECT_EQ(Log.Count("Change"), 2);
  EXPECT_EQ(Log.Count("Click"), 0);
}

}  // namespace
