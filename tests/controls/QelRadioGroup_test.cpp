/*
 * Tests the radio group from the text of its items to its buttons, nested groups, selection,
 * layout and skin. Setting the items parses each text into a caption, a hint, an inner switch or a
 * nested group of subtools, and builds the buttons from that. Clicks, menu choices and controller
 * values then move the selection, and a shared event log checks which callbacks ran and in what
 * order. The nested groups are radio groups themselves, so parent and child each hold an index,
 * and one combined number stands for both.
 */
#include "controls/QelRadioGroup.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QtTest/QTest>

#include "ControlsTestSupport.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelPopupMenu.h"
#include "controls/StyleGui.h"
#include "pipeline/Controllers.h"
#include "platform/PlatformMessages.h"

using namespace vantorel::test;

namespace {

// Gives each test a form with one group on it. The form is the group's parent and deletes it, so
// the plain pointer needs no delete. The odd width of 201 makes the rounding in two-column layouts
// visible.
class RadioGroupTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Form.resize(400, 300);
    Group = new TQelRadioGroup(&Form);
    Group->SetName("Tools");
    Group->SetBounds(10, 10, 201, 60);
  }
  void TearDown() override {
    // Closes subtool menus a test left open, while the groups they belong to still exist. SubGroup
    // gives null for an item without subtools.
    for (int i = 0; i < Group->ButtonCount(); ++i)
      if (TQelRadioGroup* sub = Group->SubGroup(i)) sub->SubtoolMenu()->hide();
  }

  // Called after the starting state is set, so that the log holds just the events of the action
  // under test.
  void Listen() {
    Group->OnChange = Log.Record("Change");
    Group->OnClick = Log.Record("Click");
  }

  // The log outlives the form: widgets going away may still report.
  EventLog Log;
  QWidget Form;
  TQelRadioGroup* Group = nullptr;
};

TEST_F(RadioGroupTest, InnerSwitchItemsGetTheirControllerNumbersAndIndentedCaptions) {
  // The number in the brackets becomes the inner switch's controller number, and the caption is
  // indented by three spaces.
  Group->SetItems({"[x21]Channels", "[x15]Volume", "Plain"});
  ASSERT_EQ(Group->ButtonCount(), 3);
  EXPECT_EQ(Group->SwitchButton(0)->Caption(), "   Channels");
  EXPECT_EQ(Group->SwitchButton(1)->Caption(), "   Volume");
  EXPECT_EQ(Group->SwitchButton(0)->SwitchControllerNumber(), 21);
  EXPECT_EQ(Group->SwitchButton(1)->SwitchControllerNumber(), 15);
  EXPECT_FALSE(Group->SwitchButton(2)->HasSwitch());
  // The inner switches are controllers of their own, found by the array.
  TControllersArray array;
  array.AttachControls(*Group);
  EXPECT_EQ(array.Slot(21), Group->GetSwitchControl(0));
  EXPECT_EQ(array.Slot(15), Group->GetSwitchControl(1));
  Group->SetButtonState(1, true);
  EXPECT_TRUE(Group->GetButtonState(1));
  EXPECT_FALSE(Group->GetButtonState(0));
  // Indexes outside the buttons are ignored.
  Group->SetButtonState(7, true);
  EXPECT_FALSE(Group->GetButtonState(7));
  EXPECT_FALSE(Group->GetButtonState(-1));
  // The inner switches report to the group's owner, also those made later.
  Group->SetOnSwitchClick(Log.Record("SwitchClick"));
  Group->SetOnSwitchChange(Log.Record("SwitchChange"));
  // Clicking the inner switch is separate from choosing the item: it reports a change and then a
  // click, and the group's index stays at -1.
  QTest::mouseClick(Group->GetSwitchControl(0), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"SwitchChange", "SwitchClick"}));
  EXPECT_EQ(Log.Senders.front(), Group->GetSwitchControl(0));
  EXPECT_EQ(Group->ItemIndex(), -1);
  Group->SetItems({"[x21]Channels", "[x15]Volume", "[x9]Mask"});
  Log.Clear();
  // The third switch was created after the handlers were set, yet it reports to them. Setting the
  // state from code gives the change without a click.
  Group->SetButtonState(2, true);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"SwitchChange"});
  // A new list without the brackets takes the inner switches away.
  Group->SetItems({"Channels", "Volume"});
  EXPECT_FALSE(Group->SwitchButton(0)->HasSwitch());
  EXPECT_EQ(Group->SwitchButton(0)->Caption(), "Channels");
}

TEST_F(RadioGroupTest, HintsAndPlainTextMarksComeFromTheItemText) {
  // A backquote separates the caption from the hint, and a leading ^ selects the kind without a
  // button. The bracket number is read up to the first character that is not a digit, so x7junk
  // gives 7.
  Group->SetItems({"Exact`Exact color replace tool", "^Flat", "[x7junk]Lenient"});
  EXPECT_EQ(Group->SwitchButton(0)->Caption(), "Exact");
  EXPECT_EQ(Group->SwitchButton(0)->Hint, "Exact color replace tool");
  EXPECT_EQ(Group->SwitchButton(1)->Kind(), skTumblerWithoutButton);
  EXPECT_EQ(Group->SwitchButton(1)->Caption(), "Flat");
  EXPECT_EQ(Group->SwitchButton(0)->Kind(), skTumbler);
  EXPECT_EQ(Group->SwitchButton(2)->SwitchControllerNumber(), 7);
  EXPECT_EQ(Group->SwitchButton(2)->Caption(), "   Lenient");
}

struct MenuTextCase {
  std::string Item, Caption, Hint;
};

// One field is the caption alone. With two fields the menu shows the hint as its caption. With
// three, the first holds the icon, the second the caption and the third the hint; an empty second
// field stays empty and does not fall back to the hint.
TEST(RadioGroupMenuText, OneTwoAndThreeFieldItems) {
  const MenuTextCase cases[] = {
      {"Exact", "Exact", ""},
      {"Exact`Exact color replace tool", "Exact color replace tool", "Exact color replace tool"},
      {">###0000`Exact`Exact color replace tool", "Exact", "Exact color replace tool"},
      {"#0000``Empty name", "", "Empty name"},
  };
  for (const MenuTextCase& c : cases) {
    EXPECT_EQ(TQelRadioGroup::MenuCaptionOf(c.Item), c.Caption) << c.Item;
    EXPECT_EQ(TQelRadioGroup::MenuHintOf(c.Item), c.Hint) << c.Item;
  }
}

TEST_F(RadioGroupTest, SubtoolMenuShowsNamesAndOnlySmallIconsAsBitmaps) {
  const std::string smallIcon = "#0123456789ABCDEF0123456789ABCDEF";
  // An item that begins with a bar becomes a nested group, and the remaining bars separate its
  // entries. The joined literals here make two items of the outer group, the second with four
  // entries.
  Group->SetItems({"Move", "|" + smallIcon + "`Pull`Pull points|>###" + smallIcon + "`Exact`Exact color replace tool|"
                   "Push`Push points away|Exact`Exact color replace tool"});
  TQelRadioGroup* sub = Group->SubGroup(1);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->Stacked());
  ASSERT_EQ(sub->Items().size(), 4u);
  sub->ShowSubtoolMenu();
  TQelPopupMenu* menu = sub->SubtoolMenu();
  EXPECT_TRUE(menu->isVisible());
  ASSERT_EQ(menu->Count(), 4);
  EXPECT_EQ(menu->Item(0).Caption, "Pull");
  EXPECT_GT(menu->Item(0).Bitmap.Width(), 0);
  EXPECT_EQ(menu->Item(1).Caption, "Exact");
  EXPECT_EQ(menu->Item(1).Hint, "Exact color replace tool");
  // The same icon digits behind the >### mark give no bitmap, so the entry is shown by name alone.
  EXPECT_EQ(menu->Item(1).Bitmap.Width(), 0);
  EXPECT_EQ(menu->Item(2).Caption, "Push points away");
  // A two-field item shows its hint in the menu and its caption on the button.
  EXPECT_EQ(menu->Item(3).Caption, "Exact color replace tool");
  EXPECT_EQ(sub->SwitchButton(3)->Caption(), "Exact");
  // The menu opens at the group's top-right corner.
  EXPECT_EQ(menu->pos(), sub->mapToGlobal(QPoint(sub->width(), 0)));
}

TEST_F(RadioGroupTest, HeldPressOpensTheSubtoolMenuAndTheChoiceIsReportedAsOneNumber) {
  Group->SetItems({"Move", "Four", "|A`Pull points|B`Push points", "Marquee"});
  // Selecting Move first gives the later menu choice a button that it has to switch off.
  Group->SetItemIndex(0);
  Listen();
  TQelRadioGroup* sub = Group->SubGroup(2);
  ASSERT_NE(sub, nullptr);
  TGlyphSwitch* shown = sub->SwitchButton(0);
  ASSERT_FALSE(shown->isHidden());
  // Press without release: the hold timer runs between the two, and its tick opens the menu.
  QTest::mousePress(shown, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_TRUE(sub->HoldTimer()->isActive());
  EXPECT_EQ(sub->HoldTimer()->interval(), 150);
  // The test plays the timer: its tick is what 150 ms of holding brings.
  sub->HoldTimerTick();
  EXPECT_FALSE(sub->HoldTimer()->isActive());
  TQelPopupMenu* menu = sub->SubtoolMenu();
  ASSERT_TRUE(menu->isVisible());
  ASSERT_EQ(menu->Count(), 2);
  EXPECT_EQ(menu->Item(1).Caption, "Push points");
  // Nothing chosen yet: the remembered first item carries the mark.
  EXPECT_TRUE(menu->Item(0).Checked);
  EXPECT_FALSE(menu->Item(1).Checked);
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->ItemRect(1).center());
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(sub->ItemIndex(), 1);
  EXPECT_EQ(Group->ItemIndex(), 2);
  // The combined number is the outer index plus 32 times the inner one: 2 + 32 * 1 = 34.
  EXPECT_EQ(Group->ItemIndexWithSubtools(), 34);
  EXPECT_FALSE(Group->SwitchButton(0)->State());
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Change", "Click"}));
  // Steps to the next subtool and wraps after the last: with two entries, inner index 1 goes to 0
  // (combined 2) and then back to 1 (combined 34).
  Group->NextSubtool();
  EXPECT_EQ(Group->ItemIndexWithSubtools(), 2);
  Group->NextSubtool();
  EXPECT_EQ(Group->ItemIndexWithSubtools(), 34);
  // A release before the interval stops the timer: no menu.
  menu->hide();
  // Button 1 is pressed because the steps above ended on inner item 1.
  QTest::mousePress(sub->SwitchButton(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(sub->SwitchButton(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_FALSE(sub->HoldTimer()->isActive());
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(RadioGroupTest, StackedGroupRemembersItsItemWhileSwitchedOff) {
  Group->SetItems({"Move", "|A|B|C"});
  TQelRadioGroup* sub = Group->SubGroup(1);
  ASSERT_NE(sub, nullptr);
  Group->SetItemIndex(1);
  sub->SetItemIndex(2);
  ASSERT_TRUE(sub->SwitchButton(2)->State());
  // The parent choosing another item switches the nested group off.
  Group->SetItemIndex(0);
  // While switched off, the nested group answers -3, which is -1 - 2 for its remembered item 2.
  // Check the sign before using the index as a button number.
  EXPECT_EQ(sub->ItemIndex(), -3);
  EXPECT_FALSE(sub->State());
  // The remembered entry's button stays visible, though off, and the others stay hidden, so the
  // parent still shows the last subtool used.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sub->Button(i)->isHidden(), i != 2) << i;
  EXPECT_FALSE(sub->SwitchButton(2)->State());
  Group->SetItemIndex(1);
  // Choosing the nested group again brings back item 2 without a new choice among the subtools.
  EXPECT_EQ(sub->ItemIndex(), 2);
  EXPECT_TRUE(sub->SwitchButton(2)->State());
  EXPECT_EQ(Group->ItemIndexWithSubtools(), 1 + 64);
}

TEST_F(RadioGroupTest, ClicksSelectOrReconfirm) {
  Group->SetItems({"A", "B", "C"});
  Group->SetItemIndex(1);
  Listen();
  QTest::mouseClick(Group->SwitchButton(2), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(Group->ItemIndex(), 2);
  EXPECT_FALSE(Group->SwitchButton(1)->State());
  EXPECT_TRUE(Group->SwitchButton(2)->State());
  // The change is reported before the click, so a click handler already sees the new index.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"Change", "Click"}));
  // The selected button clicked again stays on and reports one change.
  Log.Clear();
  QTest::mouseClick(Group->SwitchButton(2), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(Group->ItemIndex(), 2);
  EXPECT_TRUE(Group->SwitchButton(2)->State());
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
}

TEST_F(RadioGroupTest, AllowAllOffLetsAHeldButtonLeaveNoneSelected) {
  Group->SetItems({"A", "B"});
  Group->AllowAllOff = true;
  Group->SetItemIndex(0);
  // A plain switch turns itself off on a click and is turned on again.
  Listen();
  QTest::mouseClick(Group->SwitchButton(0), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(Group->ItemIndex(), 0);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
  // A switch that holds its state reports itself still on: the group lets go.
  Log.Clear();
  Group->SwitchButton(0)->Hold = true;
  QTest::mouseClick(Group->SwitchButton(0), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(Group->ItemIndex(), -1);
  // Letting go of the selection this way is silent: the index falls to -1 and neither callback
  // runs.
  EXPECT_TRUE(Log.Events.empty());
}

struct ValueCase {
  int Items;
  float X;
  int Expected;
};

TEST_F(RadioGroupTest, NormalisedValueSelectsTheNearestItem) {
  // The value is multiplied by the item count less one and rounded to the nearest index. With five
  // items 0.62 * 4 = 2.48 gives 2 and 0.63 * 4 = 2.52 gives 3; with two items 0.5 goes up to 1. A
  // single item leaves no range to divide, so the index stays at -1.
  for (const ValueCase& c : {ValueCase{3, 0.5f, 1}, ValueCase{2, 0.5f, 1}, ValueCase{1, 0.5f, -1},
                             ValueCase{5, 0.62f, 2}, ValueCase{5, 0.63f, 3}, ValueCase{5, 1.0f, 4}}) {
    // Clears the selection first, since replacing the items may keep the index from the case
    // before.
    Group->SetItemIndex(-1);
    Group->SetItems(std::vector<std::string>(static_cast<size_t>(c.Items), "Item"));
    Group->SetControllerValueS(c.X);
    EXPECT_EQ(Group->ItemIndex(), c.Expected) << c.Items << " items at " << c.X;
  }
  Group->SetItems({"A", "B", "C"});
  Group->SetItemIndex(2);
  // Reading back is the inverse: index 2 of three items is 2 / (3 - 1) = 1.0.
  EXPECT_FLOAT_EQ(Group->GetControllerValueS(), 1.0f);
  Listen();
  Group->SetControllerValueSSilent(0.0f);
  EXPECT_EQ(Group->ItemIndex(), 0);
  EXPECT_TRUE(Log.Events.empty());
  // The silent call must leave the handler in place; the next, ordinary call relies on it.
  ASSERT_TRUE(Group->OnChange);
  Group->SetControllerValueS(0.5f);
  EXPECT_EQ(Log.Events, std::vector<std::string>{"Change"});
}

TEST_F(RadioGroupTest, ColumnsAreClamped) {
  Group->SetColumns(0);
  EXPECT_EQ(Group->Columns(), 1);
  Group->SetColumns(40);
  EXPECT_EQ(Group->Columns(), 16);
}

TEST_F(RadioGroupTest, ButtonsFillColumnsTopToBottomAndTheLastReachesTheRightEdge) {
  Group->SetItems({"A", "B", "C", "D", "E"});
  Group->SetColumns(2);
  // Five items in two columns need three rows of 60 / 3 = 20 pixels. A column is 201 / 2 = 100
  // wide, and the last button takes the spare pixel so that it ends at 201.
  const QRect expected[] = {QRect(0, 0, 100, 20), QRect(0, 20, 100, 20), QRect(0, 40, 100, 20),
                            QRect(100, 0, 100, 20), QRect(100, 20, 101, 20)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Group->Button(i)->geometry(), expected[i]) << i;
  // An empty item takes no place.
  Group->SetItems({"A", "", "C"});
  Group->SetColumns(1);
  EXPECT_TRUE(Group->Button(1)->isHidden());
  EXPECT_EQ(Group->Button(0)->geometry(), QRect(0, 0, 201, 30));
  EXPECT_EQ(Group->Button(2)->geometry(), QRect(0, 30, 201, 30));
  EXPECT_EQ(Group->LastVisibleCount(), 2);
  // Short rows keep the buttons 15 pixels high.
  Group->SetBounds(10, 10, 201, 20);
  // Two rows in 20 pixels would come to 10 each; the lower limit of 15 wins, and the second button
  // then reaches past the group's bottom edge.
  EXPECT_EQ(Group->Button(2)->height(), 15);
}

TEST_F(RadioGroupTest, AGroupOfEmptyItemsLaysOutNothing) {
  ScopedRecordingSink sink;
  Group->SetItems({"", ""});
  // Hidden buttons still count, so button numbers keep matching the item list even when no item is
  // visible. The recording sink confirms that the layout reports no message.
  EXPECT_EQ(Group->ButtonCount(), 2);
  EXPECT_TRUE(Group->Button(0)->isHidden());
  EXPECT_TRUE(Group->Button(1)->isHidden());
  EXPECT_EQ(Group->VisibleItemCount(), 0);
  EXPECT_EQ(sink->Count(), 0u);
}

TEST_F(RadioGroupTest, FewerItemsPullTheSelectionIn) {
  Group->SetItems({"A", "B", "C", "D", "E", "F"});
  Group->SetItemIndex(5);
  Group->SetItems({"A", "B", "C"});
  // Index 5 no longer exists in a list of three, so the selection moves to the last item instead
  // of being cleared.
  EXPECT_EQ(Group->ItemIndex(), 2);
  EXPECT_EQ(Group->ButtonCount(), 3);
  EXPECT_TRUE(Group->SwitchButton(2)->State());
  // Values past the last item stop there.
  Group->SetItemIndex(9);
  EXPECT_EQ(Group->ItemIndex(), 2);
}

TEST_F(RadioGroupTest, WhileLoadingTheIndexIsOnlyStoredAndLoadedBuildsTheButtons) {
  auto* group = new TQelRadioGroup(&Form);
  // Loading has to be set before the bounds, items and index, and Loaded called after them,
  // because that call turns the stored values into buttons.
  group->Loading = true;
  group->SetBounds(0, 100, 100, 40);
  group->SetItems({"A", "B"});
  group->SetItemIndex(1);
  EXPECT_EQ(group->ItemIndex(), 1);
  group->Loaded();
  ASSERT_EQ(group->ButtonCount(), 2);
  EXPECT_TRUE(group->SwitchButton(1)->State());
  EXPECT_FALSE(group->SwitchButton(0)->State());
  EXPECT_EQ(group->Button(1)->geometry(), QRect(0, 20, 100, 20));
}

TEST_F(RadioGroupTest, CaptionBoxShowsTheCaption) {
  Group->SetCaption("Mode");
  EXPECT_EQ(Group->CaptionBox()->Caption(), "Mode");
  // Without buttons the caption covers the whole group.
  EXPECT_EQ(Group->CaptionBox()->geometry(), QRect(0, 0, 201, 60));
  // With buttons it takes a line of its height above them.
  Group->SetItems({"A"});
  EXPECT_GE(Group->CaptionBox()->height(), QFontMetrics(Group->CaptionBox()->font()).height());
  EXPECT_EQ(Group->Button(0)->y(), Group->CaptionBox()->height());
  // QRect counts its bottom edge as the last row inside, so height - 1 means that the button fills
  // the group exactly.
  EXPECT_EQ(Group->Button(0)->geometry().bottom(), Group->height() - 1);
  // Without a caption the buttons take the whole group.
  Group->SetCaption("");
  EXPECT_EQ(Group->CaptionBox()->height(), 0);
  EXPECT_EQ(Group->Button(0)->y(), 0);
}

TEST_F(RadioGroupTest, TheSkinRebuildsTheButtonsAndDrawsTheirGlyphsAtTheirSize) {
  Group->SetItems({"A", "B"});
  Group->SetColumns(2);
  auto* skin = new TStyleGui(&Form);
  skin->SetStyleType(stBlack);
  skin->UpdateGui(&Form, false, skin->BackgroundColor);
  for (int i = 0; i < 2; ++i) {
    // The two buttons are 100 and 101 pixels wide, so each glyph is compared with its own button
    // and not with one common width.
    EXPECT_EQ(Group->SwitchButton(i)->OffGlyph().Width(), Group->SwitchButton(i)->width()) << i;
    EXPECT_EQ(Group->SwitchButton(i)->OnGlyph().Width(), Group->SwitchButton(i)->width()) << i;
  }
  // The mask drops the skin colour's top byte, leaving the three colour bytes that the controls
  // return.
  EXPECT_EQ(Group->GetColor(), skin->BackgroundColor & 0xFFFFFF);
  EXPECT_EQ(Group->CaptionBox()->GetColor(), skin->BackgroundColor & 0xFFFFFF);
  // A new size empties the glyphs, so the next skinning draws them anew.
  Group->SetBounds(10, 10, 301, 60);
  EXPECT_EQ(Group->SwitchButton(0)->OffGlyph().Width(), 0);
  skin->UpdateGui(&Form, true, skin->BackgroundColor);
  // The first of two columns in the new width: 301 / 2 = 150.
  EXPECT_EQ(Group->SwitchButton(0)->OffGlyph().Width(), 150);
}

}  // namespace
