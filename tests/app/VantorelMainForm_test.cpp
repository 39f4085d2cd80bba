/*
 * Exercises the main window over its whole life: creation, start-up, document and preset handling,
 * settings, the update check, closing and destruction. StartedForm takes a window through
 * start-up, while tests that need creation alone construct TVantorelMainForm directly. Messages
 * are collected in the sink, confirmations in questions with the reply taken from answer, and
 * update traffic in requests and replies, so the tests see what the window tells the user and the
 * service. Preferences and AppReady are shared by the process and not held by one window. A test
 * that edits the document sets DocumentUnchanged back to true before CloseAndWait, because a
 * changed document makes closing ask.
 */
#include "app/VantorelMainForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/view/DisplayColor.h"
#include "app/MainFormTestSupport.h"
#include "app/document/PreferencesModel.h"
#include "app/VantorelMainFormHosts.h"
#include "io/HTTPThread.h"
#include "lut/DcpTestBuilder.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/LutFormats.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformPaths.h"

using namespace vantorel::test;

namespace {

// Goes through the state the other tests take for granted after StartedForm, then closes and
// checks that the calculator and renderer are gone although the form object still exists.
TEST_F(MainFormTest, StartUpGivesTheEmptyDefaultDocument) {
  auto form = StartedForm();
  EXPECT_TRUE(AppReady);
  EXPECT_EQ(ProgramVersionText, "1.54");
  EXPECT_EQ(form->Doc.PresetName, "Empty preset");
  EXPECT_TRUE(form->Doc.DocumentUnchanged);
  EXPECT_EQ(form->Doc.LutSize, 25);
  EXPECT_EQ(form->Doc.PresetCalculator->StepLuts[0].NumLevels, 25);
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);
  EXPECT_FALSE(Parts(*form).Closing());
  EXPECT_EQ(Parts(*form).SignalPathMargin(), 144);
  EXPECT_EQ(Parts(*form).SignalPathPanel()->HoverId, -1);
  ASSERT_FALSE(form->Doc.DefaultPresetStream.empty());
  // A snapshot opens with this four-character tag. The tests of damaged snapshots further down
  // rely on it.
  EXPECT_EQ(form->Doc.DefaultPresetStream.substr(0, 4), "VRPS");
  // The lists start with one entry that holds the default snapshot itself, so undoing back to the
  // beginning gives exactly the default preset.
  for (const auto& list : form->Doc.UndoLists) {
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Caption(0), "Default preset");
    EXPECT_EQ(list->Data(0), form->Doc.DefaultPresetStream);
  }
  EXPECT_EQ(form->Doc.ActiveUndoList, form->Doc.UndoLists[0].get());
  ASSERT_NE(form->Doc.LutCalculator, nullptr);
  ASSERT_NE(form->Doc.LutRenderer, nullptr);
  // An empty text matches any message, so this demands a silent start-up. The front() after it is
  // evaluated just when the check fails, and then the list has an entry.
  EXPECT_TRUE(Shown("").empty()) << sink->Texts().front();
  CloseAndWait(*form);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(AppReady);
  EXPECT_EQ(form->Doc.LutCalculator, nullptr);
  EXPECT_EQ(form->Doc.LutRenderer, nullptr);
}

// Construction builds the images, samples, chart and calculator, but calculates nothing and makes
// no renderer; that is left to start-up.
TEST_F(MainFormTest, CreationAloneStartsNoThreadAndLocksNothing) {
  TVantorelMainForm form;
  ASSERT_NE(form.Doc.LutCalculator, nullptr);
  EXPECT_EQ(form.Doc.LutCalculator->Calculations(), 0u);
  EXPECT_EQ(form.Doc.LutRenderer, nullptr);
  EXPECT_EQ(form.Doc.UpdateLockCount, 0);
  // Two different values: the chosen size is still 0, while the tables already report a size of 2
  // before a size has been set.
  EXPECT_EQ(form.Doc.LutSize, 0);
  EXPECT_EQ(form.Doc.CurrentLutSize(), 2);
  EXPECT_EQ(form.Doc.Images32.size(), 10u);
  EXPECT_EQ(form.Doc.Images32[2]->Width, 512);
  EXPECT_EQ(form.Doc.Samples[9]->Count, 256);
  EXPECT_EQ(Parts(form).ChartTable().Columns * Parts(form).ChartTable().Rows, 24);
  // The colour wheel and its copy.
  EXPECT_NE(form.Doc.Images32[6]->Data[128 * 256 + 200], 0u);
  EXPECT_TRUE(TImage32::SameAs(*form.Doc.Images32[6], *form.Doc.Images32[7]));
  EXPECT_FALSE(AppReady);
}

TEST_F(MainFormTest, AnUnusableLutSizeIsReportedAndFiveUsed) {
  VantorelPreferences().SetItemIndex("LUTSizeComboBox", -1);
  auto form = StartedForm();
  EXPECT_EQ(Shown("Error in Set 3DLUT Size").size(), 1u);
  // The shorter text above matches this same message. Both counts being 1 shows that the failure
  // is reported once, with the refused size in it.
  EXPECT_EQ(Shown("Error in Set 3DLUT Size: Size 3 is unusable").size(), 1u);
  EXPECT_EQ(form->Doc.LutSize, 5);
  EXPECT_EQ(form->Doc.CurrentLutSize(), 5);
  CloseAndWait(*form);
}

TEST_F(MainFormTest, ALutSizeThatCannotBeAllocatedKeepsThePreviousOne) {
  auto form = StartedForm();
  // Drops the messages of start-up, so that the count below covers this call alone.
  sink->Clear();
  // A side of 1000 means 1,000,000,000 nodes. The call has to return false and report the failure
  // instead of letting the exception out.
  EXPECT_FALSE(form->Doc.SetLUTSize(1000));
  EXPECT_EQ(Shown("Error in Set 3DLUT Size").size(), 1u);
  EXPECT_EQ(form->Doc.LutSize, 25);
  EXPECT_EQ(form->Doc.CurrentLutSize(), 25);
  // The stage tables are checked as well as the document's size: a failure halfway must not leave
  // some tables at the new size and others at the old.
  EXPECT_EQ(form->Doc.PresetCalculator->StepLuts[3].NumLevels, 25);
  EXPECT_TRUE(form->Doc.SetLUTSize(17));
  EXPECT_EQ(form->Doc.CurrentLutSize(), 17);
  EXPECT_EQ(form->Doc.PresetCalculator->StepLuts[3].NumLevels, 17);
  CloseAndWait(*form);
}

// One row of the table below: the two preferences that go in and the grid shapes that must come
// out. Range bounds both axes of the A/B grid, from -Range to Range.
struct TGridCase {
  const char* Grid;       // item text of "Default grid size"; "" no selection
  int ColorModel;         // item of "Default color model"
  int32_t ABSide;         // A/B columns and rings (or rows)
  bool Circular;
  int32_t Range;
  int32_t CLSide;
};

class ResetPresetGrids : public MainFormTest, public ::testing::WithParamInterface<TGridCase> {};

TEST_P(ResetPresetGrids, FollowTheDefaultGridSizeAndColourModel) {
  const TGridCase& c = GetParam();
  TPreferencesModel& prefs = VantorelPreferences();
  const auto items = prefs.Items("DefaultGridSizeComboBox");
  // The item is looked up by its text, so the cases do not depend on the order of the list. A text
  // that is not found selects -1, no item.
  const auto it = std::find(items.begin(), items.end(), std::string(c.Grid));
  prefs.SetItemIndex("DefaultGridSizeComboBox", it == items.end() ? -1 : static_cast<int32_t>(it - items.begin()));
  prefs.SetItemIndex("DefaultColorModelComboBox", c.ColorModel);
  TVantorelMainForm form;
  // Works on a window that was constructed but not started, so the reset cannot depend on anything
  // start-up creates.
  Parts(form).PresetSession()->ResetPreset(false);
  // Highlights and shadows must get the same shape; the loop further down asks the same of AL and
  // BL. The C/L grids stay rectangular even when the A/B grid is circular.
  for (TControlledParameterGrid* grid : {form.Doc.Preset->ABGrid->Highlights, form.Doc.Preset->ABGrid->Shadows}) {
    const T2DEnvelopeDots& dots = *grid->Lattice;
    EXPECT_EQ(dots.Cols, c.ABSide);
    EXPECT_EQ(dots.Rows, c.ABSide);
    EXPECT_EQ(dots.Circular, c.Circular);
    EXPECT_EQ(dots.MinX, -c.Range);
    EXPECT_EQ(dots.MaxX, c.Range);
    EXPECT_EQ(dots.MinY, -c.Range);
    EXPECT_EQ(dots.MaxY, c.Range);
  }
  for (TControlledParameterGrid* grid : {form.Doc.Preset->CLGrid->AL, form.Doc.Preset->CLGrid->BL}) {
    EXPECT_EQ(grid->Lattice->Cols, c.CLSide);
    EXPECT_EQ(grid->Lattice->Rows, c.CLSide);
    EXPECT_FALSE(grid->Lattice->Circular);
  }
  EXPECT_EQ(form.Doc.Preset->WorkingColorModel->Value, c.ColorModel);
}

// A plain number gives one more node than its name on each side: 12 gives 13. With a C the A/B
// grid has exactly that many columns and rings and the C/L grid one more: 8C gives 8 and 9. No
// selection gives 7. The range of a circular grid depends on the colour model, 1170 for item 10
// and 1451 for item 0, while the square cases use 1000.
INSTANTIATE_TEST_SUITE_P(Cases, ResetPresetGrids,
                         ::testing::Values(TGridCase{"8C", 10, 8, true, 1170, 9},
                                           TGridCase{"12", 10, 13, false, 1000, 13},
                                           TGridCase{"8C", 0, 8, true, 1451, 9},
                                           TGridCase{"4", 10, 5, false, 1000, 5},
                                           TGridCase{"32C", 14, 32, true, 1076, 33},
                                           TGridCase{"", 10, 7, false, 1000, 7}));

TEST_F(MainFormTest, NewPresetAsksAndResetsOnlyWhenConfirmed) {
  auto form = StartedForm();
  // This reference is read again after the preset was reset, so the reset has to refill the
  // existing lattice and not put another object in its place.
  T2DEnvelopeDots& dots = *form->Doc.Preset->ABGrid->Highlights->Lattice;
  {
    // Holds the calculator still while a dot is moved, so that it does not read the lattice in the
    // middle of the change. The block ends the pause.
    const auto pause = form->Doc.PauseCalculator();
    dots.Dots[1][1].X += 77;
  }
  const int32_t moved = dots.Dots[1][1].X;
  form->Doc.PresetName = "Mine";

  // The refusal comes first: the question is asked, but the moved dot, the name, the undo list and
  // the unchanged mark must stay as they were.
  answer = false;
  Parts(*form).PresetSession()->NewPreset();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Start new LUT?");
  EXPECT_EQ(dots.Dots[1][1].X, moved);
  EXPECT_EQ(form->Doc.PresetName, "Mine");
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), 1);
  EXPECT_TRUE(form->Doc.DocumentUnchanged);

  answer = true;
  Parts(*form).PresetSession()->NewPreset();
  EXPECT_NE(dots.Dots[1][1].X, moved);
  EXPECT_EQ(form->Doc.PresetName, "Empty preset");
  // Starting anew is itself an undo step added after the default one, so the user can go back to
  // the work that was dropped.
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), 2);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(1), "Start new preset");
  EXPECT_EQ(form->Doc.ActiveUndoList->Data(1), form->Doc.DefaultPresetStream) << "the new preset is the default one";
  EXPECT_FALSE(form->Doc.DocumentUnchanged);
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

TEST_F(MainFormTest, ClosingAsksOnlyAfterAnEditAndWhenConfirmationIsOn) {
  // The log goes below the temporary folder, so both TEMP and DebugMode have to be set before the
  // window is created, or its first entries would be missed.
  ScopedEnv temp("TEMP", dir.Path().string());
  DebugMode = true;
  {
    // The window lives in this block so that its destructor has run, and written its last entry,
    // before the log is read.
    auto form = StartedForm();
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_TRUE(questions.empty()) << "nothing changed since start-up";

    form->Doc.DocumentUnchanged = false;
    // Refusing must leave the program fully usable: the window stays visible and AppReady stays
    // true.
    answer = false;
    form->close();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.back(), "Are you sure you want to close Vantorel Pro?");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(AppReady);

    // The document is still marked as changed here. With the confirmation off the window closes
    // all the same, and the number of questions stays at 1.
    VantorelPreferences().SetChecked("ConfirmExitCheckBox", false);
    form->close();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(form->isVisible());
  }
  // The log is in the user's private folder of the temporary folder.
  const std::string log = ReadFileBytes(PrivateTempFolder() / "Vantorel_debug.log");
  // The refused close is logged as 0 and the permitted one as -1.
  EXPECT_NE(log.find("VRMF.CanClose finish CanClose=0"), std::string::npos);
  EXPECT_NE(log.find("VRMF.CanClose finish CanClose=-1"), std::string::npos);
  const size_t created = log.find("VRMF.FormCreate End");
  const size_t closed = log.find("VRMF.FormClose end");
  const size_t destroyed = log.find("VRMF.FormDestroy finish");
  ASSERT_NE(created, std::string::npos);
  ASSERT_NE(closed, std::string::npos);
  ASSERT_NE(destroyed, std::string::npos);
  EXPECT_LT(created, closed);
  EXPECT_LT(closed, destroyed);
}

TEST_F(MainFormTest, ResetPresetReadsTheDefaultSnapshotBack) {
  auto form = StartedForm();
  {
    const auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[2][3].Y += 40;
  }
  form->Doc.PresetName = "Mine";
  // Compared through the full snapshot below, so a parameter that the reset failed to bring back
  // would show, not just the dot moved here.
  Parts(*form).PresetSession()->ResetPreset(false);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), form->Doc.DefaultPresetStream);
  EXPECT_EQ(form->Doc.PresetName, "Empty preset");
  CloseAndWait(*form);
}

TEST_F(MainFormTest, ASnapshotThatCannotBeReadLeavesTheDocument) {
  auto form = StartedForm();
  {
    const auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[2][2].X += 50;
  }
  // Taken after the edit and different from the default, so a failed load that fell back to the
  // default preset would be noticed.
  const std::string before = form->Doc.PresetSnapshot(true);
  sink->Clear();
  // This text fails at once, as it lacks the opening tag. The next one keeps the tag but ends
  // after 40 bytes, so reading gets under way before it fails and whatever was read has to be
  // taken back.
  EXPECT_FALSE(Parts(*form).PresetSession()->LoadPresetSnapshot("JUNK and more", "bad"));
  EXPECT_EQ(Shown("Failed to load preset from stream, data corrupt").size(), 1u);
  // A snapshot cut short after its header.
  EXPECT_FALSE(Parts(*form).PresetSession()->LoadPresetSnapshot(form->Doc.DefaultPresetStream.substr(0, 40), "short"));
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
  EXPECT_EQ(form->Doc.PresetName, "Empty preset");
  // A failed load must release the update lock it took. A count left above 0 would keep later
  // updates of the image held back.
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);

  // A good snapshot after two bad ones shows that the failures left nothing behind that blocks
  // loading.
  EXPECT_TRUE(Parts(*form).PresetSession()->LoadPresetSnapshot(form->Doc.DefaultPresetStream, "Loaded"));
  EXPECT_EQ(form->Doc.PresetSnapshot(true), form->Doc.DefaultPresetStream);
  EXPECT_EQ(form->Doc.PresetName, "Loaded");
  CloseAndWait(*form);
}

// The LUT browser reads a camera profile as the preferences say: with "Apply
// Hue/Sat tables when loading DCP profiles" off, the profile's hue and
// saturation map is left out, as the External LUT leaves it out.
TEST_F(MainFormTest, TheLutBrowserReadsCameraProfilesAsThePreferencesSay) {
  auto form = StartedForm();
  const std::filesystem::path file = dir / "camera.dcp";
  vantorel::test::WriteFileBytes(file, dcptest::SmallProfile().Build());
  const bool before = VantorelPreferences().Checked("DCPApplyHueSatCheckBox");
  // Both settings are tried. In each round the browser reads the file by its own options and the
  // profile loader gets the setting directly, and the two results must agree.
  for (const bool hueSat : {false, true}) {
    VantorelPreferences().SetChecked("DCPApplyHueSatCheckBox", hueSat);
    T3DLut browsed, direct;
    ASSERT_TRUE(LoadFromFile(browsed, file, false, Parts(*form).LutBrowserHost().LutLoadOptions())) << hueSat;
    TReport report;
    ASSERT_TRUE(LoadFromDCPFile(direct, file, hueSat, nullptr, nullptr, report)) << hueSat;
    // Has to hold before the comparison, which reads NodeCount times 4 bytes from both tables and
    // would run past the end of a smaller one.
    ASSERT_EQ(browsed.NodeCount, direct.NodeCount);
    EXPECT_EQ(std::memcmp(browsed.R.get(), direct.R.get(), size_t(direct.NodeCount) * 4), 0) << hueSat;
  }
  VantorelPreferences().SetChecked("DCPApplyHueSatCheckBox", before);
  CloseAndWait(*form);
}

TEST_F(MainFormTest, UndoStepsGoToTheActiveListAndMarkTheDocumentChanged) {
  auto form = StartedForm();
  {
    const auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[2][2].X += 50;
  }
  // The step is added through the browser's host and must reach the document's active list, list 0
  // after start-up. Its data is the full snapshot with the moved dot, and the other lists keep
  // their single entry.
  Parts(*form).LutBrowserHost().AddUndoStep("Change twist");
  EXPECT_FALSE(form->Doc.DocumentUnchanged);
  ASSERT_EQ(form->Doc.UndoLists[0]->Count(), 2);
  EXPECT_EQ(form->Doc.UndoLists[0]->Caption(1), "Change twist");
  EXPECT_EQ(form->Doc.UndoLists[0]->Data(1), form->Doc.PresetSnapshot(true));
  EXPECT_EQ(form->Doc.UndoLists[1]->Count(), 1);
  EXPECT_EQ(form->Doc.UndoLists[2]->Count(), 1);
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

TEST_F(MainFormTest, ClosingKeepsTheSettings) {
  {
    auto form = StartedForm();
    VantorelPreferences().SetItemIndex("LUTSizeComboBox", 3);
    // Times are counted in days, so 45000.5 has half a day in it. The fraction shows that the
    // value is not cut to whole days when it is stored.
    Parts(*form).LastUpdateCheck() = 45000.5;
    CloseAndWait(*form);
  }
  // The preferences outlive the window. Without this reset the checks below would find the old
  // values still in memory and prove nothing about loading.
  VantorelPreferences().ResetToDefaults();
  TVantorelMainForm form;
  form.LoadSettingsFromRegistry(true);
  EXPECT_EQ(VantorelPreferences().ItemText("LUTSizeComboBox"), "17");
  EXPECT_DOUBLE_EQ(Parts(form).LastUpdateCheck(), 45000.5);
}

TEST_F(MainFormTest, AMissingTemporaryFolderWarnsOnceAndTheProgramGoesOn) {
  // The folder is named but not created, and the variable is set before start-up, when the check
  // is made. The count is taken again after closing, to catch a second warning on the way out.
  ScopedEnv temp("TEMP", (dir / "absent").string());
  auto form = StartedForm();
  const auto warnings = Shown("Warning! Temp folder (");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find((dir / "absent").string() + ") does not exists."), std::string::npos);
  EXPECT_TRUE(AppReady);
  EXPECT_EQ(form->Doc.LutSize, 25);
  CloseAndWait(*form);
  EXPECT_EQ(Shown("Warning! Temp folder").size(), 1u);
}

TEST_F(MainFormTest, QuitOnTheCommandLineClosesAfterStartUpWithoutAsking) {
  // Must be set before the window starts, since start-up reads the arguments.
  SetCommandLineArguments(std::vector<std::string>{"vantorel", "/quit"});
  auto form = StartedForm();
  // The window already counts as closing while it is still open; the close itself comes with the
  // next round of events.
  EXPECT_TRUE(Parts(*form).Closing());
  // The close is queued for the event loop.
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(questions.empty());
}

TEST_F(MainFormTest, ShowingAgainKeepsTheDocument) {
  auto form = StartedForm();
  form->Doc.PresetName = "Mine";
  form->Doc.DocumentUnchanged = false;
  form->hide();
  // Start-up work belongs to the first showing. Were it repeated here, the name would go back to
  // the default and the changed mark would be lost.
  form->show();
  EXPECT_EQ(form->Doc.PresetName, "Mine");
  EXPECT_FALSE(form->Doc.DocumentUnchanged);
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

TEST_F(MainFormTest, TheEndOfAMoveOrResizeTakesTheDisplayProfileAgain) {
  // The system is asked for the monitor's profile each time.
  int calls = 0;
  const TMonitorProfileSource previous = SetMonitorProfileSource([&](QWidget*) {
    ++calls;
    return std::string();
  });
  auto form = StartedForm();
  // Start-up may ask for the profile too; those calls are not counted.
  calls = 0;
  form->resize(700, 500);
  form->resize(720, 510);
  form->move(30, 40);
  EXPECT_EQ(calls, 0) << "only once the window keeps still";
  // The request comes from the event loop some time after the last change, so events are pumped
  // for up to 5 seconds. Three changes in a row must lead to one call.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (calls == 0 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(calls, 1);
  CloseAndWait(*form);
  SetMonitorProfileSource(previous);
}

// ---- update check ----

TEST_F(MainFormTest, TheUpdateRequestLeavesOnTick61OnceARun) {
  SetServiceAddress("https://updates.example.org/");
  TVantorelMainForm form;
  // Ticks before the window is ready must not be counted. If they were, these 70 would already
  // pass the mark of 61.
  for (int i = 0; i < 70; ++i) form.Timer1Timer();
  EXPECT_TRUE(requests.empty()) << "nothing before the window is ready";

  AppReady = true;
  // Sixty ticks send nothing and the next one sends the request. The 200 that follow show it is
  // not repeated.
  for (int tick = 1; tick <= 60; ++tick) form.Timer1Timer();
  EXPECT_TRUE(requests.empty());
  form.Timer1Timer();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "https://updates.example.org/checkupdate.php");
  for (int tick = 0; tick < 200; ++tick) form.Timer1Timer();
  EXPECT_EQ(requests.size(), 1u);
  // This window was neither started nor closed, so nothing else puts the shared flag back for the
  // next test.
  AppReady = false;
}

TEST_F(MainFormTest, UpdateChecksAreDailyAndNeedAnHttpsService) {
  TVantorelMainForm form;
  form.CheckForUpdate();
  EXPECT_TRUE(requests.empty()) << "no service address, no request";

  SetServiceAddress("http://updates.example.org");
  form.CheckForUpdate();
  EXPECT_TRUE(requests.empty()) << "plain http is refused";

  SetServiceAddress("https://updates.example.org");
  // The clock counts in days: 0.99 is a little under a day and holds the check back, while exactly
  // 1.0 below is enough to let it through.
  Parts(form).LastUpdateCheck() = now - 0.99;
  form.CheckForUpdate();
  EXPECT_TRUE(requests.empty()) << "less than a day since the last answer";
  Parts(form).LastUpdateCheck() = now - 1.0;
  form.CheckForUpdate();
  EXPECT_EQ(requests.size(), 1u);
}

// A reply of the service with its two separate effects: whether a new version is announced, and
// whether the time of the check is recorded. An unrecorded check does not hold back the next one
// for a day.
struct TReplyCase {
  const char* Reply;
  bool Announced;
  bool Recorded;
};

class UpdateReplies : public MainFormTest, public ::testing::WithParamInterface<TReplyCase> {};

TEST_P(UpdateReplies, AnnounceNewerVersionsAndRecordAnsweredChecks) {
  SetServiceAddress("https://updates.example.org");
  TVantorelMainForm form;
  form.CheckForUpdate();
  ASSERT_EQ(replies.size(), 1u);
  // Calls the stored reply function by hand, as the worker would on an answer, so no network is
  // involved.
  replies[0](GetParam().Reply);
  EXPECT_EQ(Shown("New version of Vantorel is available!").size(), GetParam().Announced ? 1u : 0u);
  EXPECT_EQ(sink->Count(), GetParam().Announced ? 1u : 0u);
  // A recorded check takes the fixture's clock; otherwise the time stays at its initial 0.0.
  EXPECT_DOUBLE_EQ(Parts(form).LastUpdateCheck(), GetParam().Recorded ? now : 0.0);
}

// The announced replies have the character U+00F8 before the number, once as two UTF-8 bytes and
// once as a single byte, and both forms must be understood. The literals are split because a hex
// escape takes in following hex digits, so the 1 of 1.60 would otherwise become part of it. The
// last three replies do not count as answers.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateReplies,
                         ::testing::Values(TReplyCase{"x\xC3\xB8" "1.60", true, true},
                                           TReplyCase{"x\xF8" "1.60", true, true},
                                           TReplyCase{"1.54", false, true},
                                           TReplyCase{"1.54001", false, true},
                                           TReplyCase{"", false, false},
                                           TReplyCase{"0.5", false, false},
                                           TReplyCase{"No internet", false, false}));

TEST_F(MainFormTest, AReplyAfterTheWindowWentIsIgnored) {
  SetServiceAddress("https://updates.example.org");
  auto form = StartedForm();
  form->CheckForUpdate();
  ASSERT_EQ(replies.size(), 1u);
  CloseAndWait(*form);
  // The window is destroyed while its reply function is still held by the test. Calling that
  // function afterwards must find out that the window is gone and not touch it.
  form.reset();
  replies[0]("\xF8" "9.99");
  EXPECT_TRUE(Shown("New version").empty());
}

// The real HTTP worker: its reply reaches the GUI thread while the window
// closes and after it is gone.
TEST_F(MainFormTest, ARealReplyArrivingWhileTheWindowClosesIsHarmless) {
  // Replaces the fixture's recorded requests with the real service functions. The clock is then
  // set again, so that the date logic still runs on the fixed time.
  ResetUpdateCheckServices();
  UpdateCheckServices().Now = [this] { return now; };
  HTTPResetShutdown();
  // Nothing listens on port 9 of this machine: the worker's tries fail and
  // its "No internet" reply comes back.
  SetServiceAddress("https://127.0.0.1:9/");
  auto form = StartedForm();
  form->CheckForUpdate();
  // Closes and destroys without CloseAndWait, so the reply can arrive during either step or after
  // both.
  form->close();
  form.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The reply is handed to this thread, so its queued calls have to be run while waiting for the
  // worker to end. The time limit keeps a stuck worker from hanging the test.
  RunGuiCallsUntil([] { return HTTPThreadCount.load() == 0; }, deadline);
  HTTPJoinEndedWorkers();
  EXPECT_EQ(HTTPThreadCount.load(), 0);
  EXPECT_TRUE(Shown("New version").empty());
}

}  // namespace
