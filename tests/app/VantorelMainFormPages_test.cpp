/*
 * Checks how the main window moves between its pages and answers keys, menu items and mouse
 * clicks. The first group of tests calls free functions with plain values and needs no window,
 * while the others run on a fixture that supplies the window as form, its page handling as pages
 * and the A/B page as page. Keys enter by two roads: a direct call of FormKeyDown or IsShortCut
 * tests the handler alone, and QTest::keyClick sends the key through Qt, which also depends on
 * focus. Results are read back from the controls, the document, the undo list and the recorded
 * messages.
 */
#include "app/commands/MainFormPages.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "app/dialogs/VantorelLutSaveDialogs.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/PagesTestSupport.h"
#include "app/pages/MaskPage.h"
#include "base/Images64.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelRadioGroup.h"
#include "controls/QelTips.h"

using namespace vantorel::test;

namespace {

using MainFormPagesTest = PagesTest;

// An item counts as empty when nothing follows its bracketed tag, so "[x15]" is passed over just
// like "". Going forward from 0 therefore lands on 2, and from 3 on 5, while both ends wrap: 6
// leads to 0, and 0 going back leads to 6. When no item has a caption the start index comes back
// unchanged, so the search has to end after one round.
TEST(MainFormPagesLogic, NextPageSkipsEmptyItemsAndWraps) {
  const std::vector<std::string> items = {"[x21]Channels", "[x15]", "[x54]A/B", "C/L", "", "2D", "[x37]Mask"};
  EXPECT_EQ(NextPageItem(items, 6, 1), 0);
  EXPECT_EQ(NextPageItem(items, 0, 1), 2);
  EXPECT_EQ(NextPageItem(items, 3, 1), 5);
  EXPECT_EQ(NextPageItem(items, 0, -1), 6);
  EXPECT_EQ(NextPageItem(items, 2, -1), 0);
  EXPECT_EQ(NextPageItem({"", ""}, 1, 1), 1);
}

// The seven items run from black to white, and an index of -1 falls back to black. Caption colour
// flips between 0x666666, which gets white text, and 0x808080, which already gets black, so mid
// grey belongs to the light side.
TEST(MainFormPagesLogic, BackgroundsAndTheirCaptionColour) {
  const uint32_t expected[7] = {0, 0x333333, 0x666666, 0x808080, 0x999999, 0xCCCCCC, 0xFFFFFF};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(BackgroundColorOfItem(i), expected[i]);
  EXPECT_EQ(BackgroundColorOfItem(-1), 0u);
  EXPECT_EQ(CaptionColorOnBackground(0xFFFFFF), 0u);
  EXPECT_EQ(CaptionColorOnBackground(0x808080), 0u);
  EXPECT_EQ(CaptionColorOnBackground(0x666666), 0xFFFFFFu);
}

// The tags are not a plain count: 0, 2 and 11 all give mode 0, tag 1 gives 1, and tags 3 to 10
// give the tag less one, so 3 becomes 2 and 10 becomes 9. Adding a mode in the middle shifts this
// table.
TEST(MainFormPagesLogic, ChannelModesByTag) {
  const uint8_t expected[12] = {0, 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  for (int tag = 0; tag < 12; ++tag) EXPECT_EQ(ChannelModeOfTag(tag), expected[tag]) << tag;
  // Keypad plus is treated as the "=" key, so one menu shortcut serves both; a key without such a
  // twin passes through as it is.
  EXPECT_EQ(KeypadShortcutKey(Qt::Key_Plus), Qt::Key_Equal);
  EXPECT_EQ(KeypadShortcutKey(Qt::Key_2), Qt::Key_2);
}

TEST(MainFormPagesLogic, ChartMeasurementLines) {
  std::vector<TChartMeasurement> p(2);
  p[0] = {0.19, "R0.5 G0.5", "L50.1", 0.214};
  p[1] = {0.9, "R1", "L96", 0.8};
  // The third argument moves the formulas down the sheet: with 3, the block starts on row 4 and
  // both rows refer to C4. The factor 0.0125 stands in the third column of the first row only,
  // which is that very cell. The $G$ row counts from 1 inside the block instead. Decimal points
  // become commas even inside the two text fields, so "R0.5 G0.5" turns into "R0,5 G0,5".
  const std::string text = ChartMeasurementText(p, 0.0125, 3);
  EXPECT_EQ(text,
            "0,19000\t=C4*$G$1\t0,0125\tR0,5 G0,5\tL50,1\t0,21400\n"
            "0,90000\t=C4*$G$2\t\tR1\tL96\t0,80000\n");
}

TEST(MainFormPagesLogic, GreyLevelsThroughLab) {
  const std::string text = DiagnosticsGreyLevels();
  std::istringstream in(text);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The ASSERT ends the test at the first bad line and prints it.
    ASSERT_EQ(line.rfind("RGB: ", 0), 0u) << line;
  }
  EXPECT_EQ(count, 31);
  EXPECT_NE(text.find("RGB: 0 -> L: 0.00 -> RGB: 0.00"), std::string::npos) << text;
}

// The selected index, the visible widget and the active grid box are three separate records of the
// current page and have to agree from the start.
TEST_F(MainFormPagesTest, PagesStartOnTheABPage) {
  EXPECT_EQ(pages->PageIndex(), piTransform);
  EXPECT_EQ(pages->PageControl1->currentWidget(), page);
  EXPECT_EQ(Parts(*form).ActiveGridBox(), page->DisplacementGridBox1);
  EXPECT_EQ(pages->PagesRadioGroup->Items()[piCurves], "[x65]Curves");
}

// One Ctrl+Shift+Q only counts; the second one switches the mode on, marks the title, allows block
// editing and puts the counter back to 0.
TEST_F(MainFormPagesTest, HiddenKeysUnlockExperimentalMode) {
  EXPECT_FALSE(ExperimentalMode);
  pages->FormKeyDown({Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier});
  EXPECT_FALSE(ExperimentalMode);
  EXPECT_FALSE(form->windowTitle().endsWith("(Exp)"));
  pages->FormKeyDown({Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier});
  EXPECT_TRUE(ExperimentalMode);
  EXPECT_TRUE(form->windowTitle().endsWith("(Exp)"));
  EXPECT_EQ(Parts(*form).Navigation()->HiddenKeyCounter, 0);
  EXPECT_TRUE(Parts(*form).SignalPathPanel()->BlockEditingEnabled);
}

// Ctrl+Shift+W also counts as the first of the two hidden keys, so the pair need not be the same
// key twice.
TEST_F(MainFormPagesTest, HiddenKeysWThenQ) {
  pages->FormKeyDown({Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier});
  EXPECT_FALSE(ExperimentalMode);
  pages->FormKeyDown({Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier});
  EXPECT_TRUE(ExperimentalMode);
  EXPECT_TRUE(form->windowTitle().endsWith("(Exp)"));
  // Typed through the window as well: the title keeps one mark.
  Parts(*form).PresetSession()->UpdateCaption();
  EXPECT_EQ(form->windowTitle().count("(Exp)"), 1);
}

TEST_F(MainFormPagesTest, DigitsAndToolLettersInAnEditBoxChangeNothing) {
  TQelRadioGroup* tools = Parts(*form).EditorTools().ToolQelRadioGroup;
  ASSERT_NE(tools, nullptr);
  // Item 3 is a start value that neither Q (item 0) nor E (item 2) selects, so a letter that
  // leaked out of the edit box would show as a change.
  tools->SetItemIndex(3);
  auto* edit = new QLineEdit(Parts(*form).ImagePanel());
  edit->show();
  form->activateWindow();
  // Qt reports a focus widget only while one of the application's windows is active, so the focus
  // check below would fail without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  QTest::keyClick(edit, Qt::Key_1);
  QTest::keyClick(edit, Qt::Key_Q);
  QTest::keyClick(edit, Qt::Key_C);
  EXPECT_EQ(edit->text(), "1qc");
  EXPECT_EQ(pages->PageIndex(), piTransform);
  EXPECT_EQ(tools->ItemIndex(), 3);
  EXPECT_FALSE(pages->Compare1->isChecked());
  // Outside the edit box the same keys act.
  form->setFocus();
  edit->clearFocus();
  // The direct calls below stand for keys typed outside an edit box, so the focus must really have
  // left it first.
  ASSERT_FALSE(TMainFormPages::EditBoxFocused());
  pages->FormKeyDown({Qt::Key_1, Qt::NoModifier});
  EXPECT_EQ(pages->PageIndex(), piChannels);
  pages->FormKeyDown({Qt::Key_Q, Qt::NoModifier});
  EXPECT_EQ(tools->ItemIndex(), 0);
  pages->FormKeyDown({Qt::Key_E, Qt::NoModifier});
  EXPECT_EQ(tools->ItemIndex(), 2);
  // Pull and Push share item 2, so ItemIndex cannot tell them apart; the index that includes
  // sub-tools is kept for comparison.
  const int32_t pull = tools->ItemIndexWithSubtools();
  // Shift+E steps on to the other sub-tool of the item (Push).
  pages->FormKeyDown({Qt::Key_E, Qt::ShiftModifier});
  EXPECT_EQ(tools->ItemIndex(), 2);
  EXPECT_NE(tools->ItemIndexWithSubtools(), pull);
  // C is answered by IsShortCut, as a menu shortcut, and not by FormKeyDown like the digits and
  // tool letters above.
  EXPECT_TRUE(pages->IsShortCut({Qt::Key_C, Qt::NoModifier}));
  EXPECT_TRUE(pages->Compare1->isChecked());
}

TEST_F(MainFormPagesTest, TypedKeysReachTheWindowOnce) {
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // With no widget focused, the keys go to the window itself.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
  ASSERT_FALSE(TMainFormPages::EditBoxFocused());
  QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(ExperimentalMode);
  // A counter of exactly 1 proves single delivery: had the key been handled both by the focused
  // widget's route and by the window, one press would already have unlocked the mode.
  EXPECT_EQ(Parts(*form).Navigation()->HiddenKeyCounter, 1);
  QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(ExperimentalMode);
  EXPECT_TRUE(form->windowTitle().endsWith("(Exp)"));
  // A menu shortcut typed: "Next tab".
  QTest::keyClick(target, Qt::Key_PageDown, Qt::ControlModifier);
  // The start page is A/B, so one step forward gives the C/L grid page.
  EXPECT_EQ(pages->PageIndex(), piCLGrid);
}

TEST_F(MainFormPagesTest, SlashSpaceAndModifierKeys) {
  // "/" is consumed by the mask preview and nothing else runs.
  const bool preview = Parts(*form).MaskEditor()->ShowMaskPreview1->isChecked();
  // The answer matters as much as the toggle, since Consumed tells the caller to do nothing more
  // with the key.
  EXPECT_EQ(pages->FormKeyDown({Qt::Key_Slash, Qt::NoModifier}), TMainFormPages::TKeyAnswer::Consumed);
  EXPECT_NE(Parts(*form).MaskEditor()->ShowMaskPreview1->isChecked(), preview);
  pages->FormKeyDown({Qt::Key_Space, Qt::NoModifier});
  // SpaceHeld is a state, not an event: it stays set from the key press until the matching
  // FormKeyUp.
  EXPECT_TRUE(SpaceHeld);
  pages->FormKeyUp(Qt::Key_Space);
  EXPECT_FALSE(SpaceHeld);
  pages->FormKeyDown({Qt::Key_Shift, Qt::ShiftModifier});
  pages->FormKeyDown({Qt::Key_Alt, Qt::AltModifier});
  // The experimental-only keys do nothing before the mode is on.
  pages->FormKeyDown({Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier});
  EXPECT_TRUE(Shown("").empty());
}

// The same key is sent twice, before and after the mode is turned on, and the document's recorded
// image size shows whether it acted.
TEST_F(MainFormPagesTest, RetouchKeyWorksOnlyInExperimentalMode) {
  TImageVBPP::Dispose(&form->Doc.SourceImage);
  TImage32::Alloc(form->Doc.SourceImage.Image32, 16, 16);
  for (int64_t i = 0; i < 256; ++i) form->Doc.SourceImage.Image32.Data[i] = 0xFF808080u;
  pages->FormKeyDown({Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier});
  // Writing into the buffer does not update SourceImageSize, so it still differs from 16. That is
  // what lets the later value of 16 prove that the key ran the full image update.
  EXPECT_NE(form->Doc.SourceImageSize[0], 16) << "the window did not take the image up";
  // The flag is set directly, without the two hidden keys, as only its effect on the retouch key
  // is tested here.
  ExperimentalMode = true;
  pages->FormKeyDown({Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier});
  // Retouched, the image went the whole road of a changed work image.
  EXPECT_EQ(form->Doc.SourceImageSize[0], 16);
  EXPECT_EQ(form->Doc.SourceImageSize[1], 16);
  EXPECT_FALSE(form->Doc.SourceImage.Is16());
  EXPECT_EQ(form->Doc.SourceImage.Image32.Width, 16);
  EXPECT_TRUE(Shown("").empty());
}

// Shift+3 can arrive as the "#" character or as the digit with Shift, and both must reach the A/B
// switch. Each press adds its own undo entry, and the page shown does not change, unlike a digit
// pressed without Shift.
TEST_F(MainFormPagesTest, ShiftDigitTogglesThePageSwitch) {
  pages->SetPageSwitch(piTransform, false);
  const int32_t before = UndoCount();
  pages->FormKeyDown({Qt::Key_NumberSign, Qt::ShiftModifier});  // Shift+3 as typed
  EXPECT_TRUE(pages->PageSwitch(piTransform));
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_EQ(LastUndo(), "Turn on A/B tab");
  pages->FormKeyDown({Qt::Key_3, Qt::ShiftModifier});
  EXPECT_FALSE(pages->PageSwitch(piTransform));
  EXPECT_EQ(LastUndo(), "Turn off A/B tab");
  EXPECT_EQ(pages->PageIndex(), piTransform);
}

TEST_F(MainFormPagesTest, NextTabWrapsOnTheLastPage) {
  pages->SelectPage(piMask);
  pages->MenuWindowNextPage->trigger();
  EXPECT_EQ(pages->PageIndex(), piChannels);
  // The page control is checked beside PageIndex, because a wrap that moved only one of them would
  // leave the wrong page on screen.
  EXPECT_EQ(pages->PageControl1->currentIndex(), piChannels);
  pages->MenuWindowPrevPage->trigger();
  EXPECT_EQ(pages->PageIndex(), piMask);
  EXPECT_TRUE(pages->IsShortCut({Qt::Key_PageDown, Qt::ControlModifier}));
  EXPECT_EQ(pages->PageIndex(), piChannels);
}

TEST_F(MainFormPagesTest, TurningWithShowReferenceTurnsTheReference) {
  // Neither image is square, so a quarter turn can be read from its size alone: the 3 by 1
  // reference becomes 1 by 3, while the 2 by 1 work image must keep its width of 2.
  TImage64::Alloc(pages->ImageWithZoom1->ReferenceImage, 3, 1);
  TImage64::Clear(pages->ImageWithZoom1->ReferenceImage);
  TImage64::Alloc(form->Doc.SourceImage.Image64, 2, 1);
  TImage64::Clear(form->Doc.SourceImage.Image64);
  pages->ShowReference1->trigger();
  ASSERT_TRUE(pages->ShowReference1->isChecked());
  EXPECT_TRUE(pages->Zoomreferencein1->isEnabled());
  pages->TurnCW1->trigger();
  EXPECT_EQ(pages->ImageWithZoom1->ReferenceImage.Width, 1);
  EXPECT_EQ(pages->ImageWithZoom1->ReferenceImage.Height, 3);
  EXPECT_EQ(form->Doc.SourceImage.Image64.Width, 2);
  // With Compare on the work image turns.
  pages->CompareCheckBox->SetStateSilent(true);
  pages->Compare1->setChecked(true);
  pages->MenuImageTurnCCW->trigger();
  EXPECT_EQ(form->Doc.SourceImage.Image64.Width, 1);
  EXPECT_EQ(form->Doc.SourceImage.Image64.Height, 2);
  // Still 1: a reference turned along with the work image would have gone back to a width of 3.
  EXPECT_EQ(pages->ImageWithZoom1->ReferenceImage.Width, 1);
}

// Result, Before and Reference exclude one another, so choosing one clears the mark of the last.
// Choosing Reference a second time does not leave the view without a mode but returns it to
// Result.
TEST_F(MainFormPagesTest, ShowModes) {
  EXPECT_TRUE(pages->ShowResult1->isChecked());
  EXPECT_FALSE(pages->Zoomreferencein1->isEnabled());
  pages->MenuViewShowBefore1->trigger();
  EXPECT_TRUE(pages->ImageWithZoom1->ShowBefore());
  EXPECT_FALSE(pages->ShowResult1->isChecked());
  pages->ShowReference1->trigger();
  EXPECT_FALSE(pages->MenuViewShowBefore1->isChecked());
  EXPECT_TRUE(pages->ImageWithZoom1->ShowReference());
  pages->ShowReference1->trigger();
  EXPECT_TRUE(pages->ShowResult1->isChecked());
  // Compare turned off with Show Reference on goes back to the result.
  pages->ShowReference1->trigger();
  pages->CompareCheckBox->Click();
  EXPECT_TRUE(pages->Compare1->isChecked());
  EXPECT_TRUE(pages->ImageWithZoom1->Compare);
  pages->CompareCheckBox->Click();
  EXPECT_FALSE(pages->ShowReference1->isChecked());
  EXPECT_TRUE(pages->ShowResult1->isChecked());
}

TEST_F(MainFormPagesTest, WhiteBackgroundMakesCaptionsBlack) {
  pages->BackgroundItems[6]->trigger();
  EXPECT_EQ(pages->ImageWithZoom1->BackgroundColor(), 0xFFFFFFu);
  EXPECT_EQ(pages->ImageWithZoom1->TextColor, 0u);
  // The choice is also stored as an item index in the preferences, under the combo box's name.
  EXPECT_EQ(VantorelPreferences().ItemIndex("BackgroundColorComboBox"), 6);
  pages->BackgroundItems[1]->trigger();
  EXPECT_EQ(pages->ImageWithZoom1->BackgroundColor(), 0x333333u);
  EXPECT_EQ(pages->ImageWithZoom1->TextColor, 0xFFFFFFu);
}

// The two mouse buttons change independent settings: the right one flips the split direction while
// Compare stays off, and the left one turns Compare on and keeps the direction just chosen.
TEST_F(MainFormPagesTest, RightClickOnCompareTogglesOnlyTheVerticalSplit) {
  pages->CompareCheckBox->show();
  const bool vertical = Parts(*form).Navigation()->CompareVertical;
  QTest::mouseClick(pages->CompareCheckBox, Qt::RightButton);
  EXPECT_EQ(Parts(*form).Navigation()->CompareVertical, !vertical);
  EXPECT_EQ(pages->Comparevertical1->isChecked(), !vertical);
  EXPECT_FALSE(pages->CompareCheckBox->State());
  EXPECT_FALSE(pages->Compare1->isChecked());
  EXPECT_EQ(pages->ImageWithZoom1->CompareVertical, !vertical);
  QTest::mouseClick(pages->CompareCheckBox, Qt::LeftButton);
  EXPECT_TRUE(pages->Compare1->isChecked());
  EXPECT_EQ(Parts(*form).Navigation()->CompareVertical, !vertical);
}

TEST_F(MainFormPagesTest, ShortcutsOfTheNumericPadAndThePageMenu) {
  EXPECT_TRUE(pages->IsShortCut({Qt::Key_Plus, Qt::KeypadModifier}));
  EXPECT_TRUE(pages->ShowReference1->isChecked());
  // Ctrl+F is the A/B page menu's "Pin All".
  EXPECT_TRUE(pages->IsShortCut({Qt::Key_F, Qt::ControlModifier}));
  EXPECT_TRUE(page->PinAllButton->State());
  EXPECT_EQ(LastUndo(), "Turn Pin All On");
  pages->SelectPage(piCurves);
  // The same shortcut is refused once another page is current, so page menu shortcuts are looked
  // up for the selected page only. False tells the caller that nothing took the key.
  EXPECT_FALSE(pages->IsShortCut({Qt::Key_F, Qt::ControlModifier}));
  EXPECT_FALSE(pages->IsShortCut({Qt::Key_F9, Qt::ShiftModifier | Qt::AltModifier}));
}

TEST_F(MainFormPagesTest, CtrlClickOnThePageSwitchResetsThePage) {
  pages->SetPageSwitch(piTransform, true);
  // Moving one lattice point by hand gives the reset something to undo; an untouched lattice would
  // pass the later check for nothing.
  page->HighlightsLattice()->Dots[1][1].X += 50;
  TGlyphSwitch* sw = pages->PagesRadioGroup->GetSwitchControl(piTransform);
  ASSERT_NE(sw, nullptr);
  pages->PagesRadioGroupSwitchClick(sw);
  EXPECT_FALSE(page->HighlightsLattice()->IsAtStart());
  // Control stays down for the Curves click at the end too, which therefore also resets instead of
  // merely switching.
  keysDown = {VK_CONTROL};
  pages->PagesRadioGroupSwitchClick(sw);
  EXPECT_TRUE(page->HighlightsLattice()->IsAtStart());
  EXPECT_FALSE(pages->PageSwitch(piTransform));
  // The Curves page resets its own way.
  pages->PagesRadioGroupSwitchClick(pages->PagesRadioGroup->GetSwitchControl(piCurves));
  EXPECT_EQ(LastUndo(), "Curves Reset");
}

// The preference is read at each notification, so a change takes effect with the next one.
TEST_F(MainFormPagesTest, NotificationsFollowThePreference) {
  VantorelPreferences().SetChecked("DisablePopupNotifiersCheckBox", true);
  pages->ShowNotification("Smooth A/B grid");
  EXPECT_EQ(Parts(*form).Navigation()->Notifier().TipWindow(), nullptr);
  VantorelPreferences().SetChecked("DisablePopupNotifiersCheckBox", false);
  pages->ShowNotification("Smooth A/B grid");
  EXPECT_NE(Parts(*form).Navigation()->Notifier().TipWindow(), nullptr);
}

TEST_F(MainFormPagesTest, ChartExportAppendsToTheDataFolderAndNamesTheFile) {
  // A std::string must not be built from a null pointer, hence the test of getenv first. An unset
  // variable is kept as an empty string, and the end of the test unsets it again in that case. The
  // checks between are EXPECTs, which do not leave the function, so a failed one still gets to the
  // restore.
  const std::string old = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  pages->SetChart(nullptr);
  EXPECT_TRUE(pages->ChartMeasurementExport().empty());  // no chart to measure
  const std::vector<TChartMeasurement> patches = {{0.5, "s", "r", 0.25}};
  const std::filesystem::path file = pages->AppendChartMeasurements(patches, 1);
  EXPECT_EQ(file, dir / "data" / "Vantorel" / "CheckerMeasurements.txt");
  // The second call adds to the file. Its formula names C2, because one line already stands above
  // it, while $G$1 stays, as the patch is again the first of its block.
  pages->AppendChartMeasurements(patches, 1);
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(),
            "0,50000\t=C1*$G$1\t1,0000\ts\tr\t0,25000\n"
            "0,50000\t=C2*$G$1\t1,0000\ts\tr\t0,25000\n");
  EXPECT_EQ(Shown(file.string()).size(), 2u);
  if (old.empty())
    unsetenv("XDG_DATA_HOME");
  else
    setenv("XDG_DATA_HOME", old.c_str(), 1);
}

TEST_F(MainFormPagesTest, AboutTextAndCounters) {
  form->Doc.CalcTimeTotal = 300;
  form->Doc.CalcTimeCount = 4;
  const std::string text = pages->AboutText();
  EXPECT_NE(text.find("Vantorel Pro 1.54"), std::string::npos);
  // 300 ms over 4 calculations gives the 75.00 ms looked for.
  EXPECT_NE(text.find("Average 3DLUT calc time: 75.00 ms ["), std::string::npos) << text;
  EXPECT_NE(text.find("History size: 1 steps"), std::string::npos) << text;
  QDialog* shown = nullptr;
  // The runner replaces the dialog's modal loop, so nothing waits for a user. The dialog's address
  // is kept only to be compared with null afterwards, not to be used.
  const TModalRunner previous = SetModalRunner([&](QDialog& d) {
    shown = &d;
    return int(QDialog::Rejected);
  });
  pages->About1Click();
  SetModalRunner(previous);
  EXPECT_NE(shown, nullptr);
  // The text was taken before the click because the counters are back at zero after it, and the
  // average would start anew.
  EXPECT_EQ(form->Doc.CalcTimeTotal, 0);
  EXPECT_EQ(form->Doc.CalcTimeCount, 0);
}

}  // namespace
