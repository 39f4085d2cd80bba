#include <gtest/gtest.h>

#include <QDockWidget>

#include <QAction>
#include <QImage>
#include <QListWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/UndoCommands.h"
#include "app/MainFormTestSupport.h"
#include "app/VantorelSettings.h"
#include "app/commands/MainFormPages.h"
#include "app/view/DisplayColor.h"
#include "app/document/ProgramFlags.h"
#include "app/dialogs/VantorelHistoryForm.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/VantorelMainForm.h"
#include "controls/EnvelopeGraphBox.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "platform/GuiCalls.h"

using namespace vantorel::test;

namespace {

class UndoTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    form = std::make_unique<TVantorelMainForm>();
    form->show();
    SettleThreads(*form);
  }
  void TearDown() override {
    form->Doc.DocumentUnchanged = true;
    form->close();
    RunPendingGuiCalls();
    form.reset();
    MainFormTest::TearDown();
  }
  // An edit that every snapshot shows: one dot of the A/B grid moved.
  void Edit(int32_t dx) {
    form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[2][2].X += dx;
    form->Doc.InvalidateLutStages(3);
    form->Doc.UpdateImage(true, false);
  }
  // The note the window showed last.
  std::string Note() const { return LastNote(*form); }
  // Every load of a snapshot recomputes the LUT once.
  int32_t Loads() const {
    SettleThreads(*form);
    return form->Doc.CalcTimeCount;
  }
  int32_t DotX() const { return form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[2][2].X; }
  std::vector<std::string> Captions(const TUndoRedoList& list) const {
    std::vector<std::string> c;
    for (int32_t i = 0; i < list.Count(); ++i) c.push_back(list.Caption(i));
    return c;
  }

  std::unique_ptr<TVantorelMainForm> form;
};

TEST_F(UndoTest, AfterStartUpThereIsNothingToUndo) {
  ASSERT_NE(Parts(*form).UndoHistory()->MenuEditUndo, nullptr);
  EXPECT_FALSE(Parts(*form).UndoHistory()->MenuEditUndo->isEnabled());
  EXPECT_EQ(Parts(*form).UndoHistory()->MenuEditUndo->text().toStdString(), "Undo ");
  EXPECT_FALSE(Parts(*form).UndoHistory()->MenuEditRedo->isEnabled());
  const std::string before = form->Doc.PresetSnapshot(true);
  Parts(*form).UndoHistory()->MenuEditUndoClick();
  EXPECT_EQ(Note(), "No undo steps available");
  Parts(*form).UndoHistory()->MenuEditRedoClick();
  EXPECT_EQ(Note(), "No redo steps available");
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
  EXPECT_TRUE(form->Doc.DocumentUnchanged);
}

TEST_F(UndoTest, AStepAfterAnUndoDropsTheRedoTail) {
  const int32_t x0 = DotX();
  Edit(10);
  form->Doc.AddUndoStep("A", true);
  EXPECT_EQ(Note(), "A");
  EXPECT_FALSE(form->Doc.DocumentUnchanged);
  EXPECT_NE(form->windowTitle().toStdString().find('*'), std::string::npos);
  Edit(10);
  form->Doc.AddUndoStep("B", false);
  EXPECT_EQ(Parts(*form).UndoHistory()->MenuEditUndo->text().toStdString(), "Undo B");
  EXPECT_TRUE(Parts(*form).UndoHistory()->MenuEditUndo->isEnabled());

  Parts(*form).UndoHistory()->MenuEditUndoClick();
  EXPECT_EQ(Note(), "Undo B");
  EXPECT_EQ(DotX(), x0 + 10);
  EXPECT_EQ(Parts(*form).UndoHistory()->MenuEditUndo->text().toStdString(), "Undo A");
  EXPECT_EQ(Parts(*form).UndoHistory()->MenuEditRedo->text().toStdString(), "Redo B");
  EXPECT_TRUE(Parts(*form).UndoHistory()->MenuEditRedo->isEnabled());
  Parts(*form).UndoHistory()->MenuEditRedoClick();
  EXPECT_EQ(Note(), "Redo B");
  EXPECT_EQ(DotX(), x0 + 20);
  Parts(*form).UndoHistory()->MenuEditUndoClick();

  Edit(-30);
  form->Doc.AddUndoStep("C", false);
  EXPECT_EQ(Captions(*form->Doc.ActiveUndoList), (std::vector<std::string>{"Default preset", "A", "C"}));
  EXPECT_FALSE(Parts(*form).UndoHistory()->MenuEditRedo->isEnabled());
  Parts(*form).UndoHistory()->MenuEditRedoClick();
  EXPECT_EQ(Note(), "No redo steps available");
  EXPECT_EQ(DotX(), x0 - 20);
}

TEST_F(UndoTest, VersionsKeepTheirOwnHistories) {
  const std::string start = form->Doc.PresetSnapshot(true);
  Edit(40);
  form->Doc.AddUndoStep("In version 1", false);
  const std::string version1 = form->Doc.PresetSnapshot(true);

  Parts(*form).UndoHistory()->MenuEditVersion1Click(1);
  EXPECT_EQ(Parts(*form).UndoHistory()->CurrentVersion, 1);
  EXPECT_EQ(form->Doc.ActiveUndoList, form->Doc.UndoLists[1].get());
  EXPECT_EQ(form->Doc.PresetSnapshot(true), start) << "a new version starts from the default preset";
  EXPECT_TRUE(Parts(*form).UndoHistory()->MenuEditVersions[1]->isChecked());
  EXPECT_FALSE(Parts(*form).UndoHistory()->MenuEditUndo->isEnabled());
  Edit(-15);
  form->Doc.AddUndoStep("In version 2", false);
  EXPECT_EQ(Captions(*form->Doc.UndoLists[0]), (std::vector<std::string>{"Default preset", "In version 1"}));
  EXPECT_EQ(Captions(*form->Doc.UndoLists[1]), (std::vector<std::string>{"Default preset", "In version 2"}));
  const std::string version2 = form->Doc.PresetSnapshot(true);

  Parts(*form).UndoHistory()->MenuEditVersion1Click(0);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), version1);
  EXPECT_EQ(form->Doc.UndoLists[0]->Count(), 2) << "switching records nothing";

  // The third item carries Tag 3.
  Parts(*form).UndoHistory()->MenuEditVersion1Click(3);
  EXPECT_EQ(Parts(*form).UndoHistory()->CurrentVersion, 2);
  EXPECT_EQ(form->Doc.ActiveUndoList, form->Doc.UndoLists[2].get());
  EXPECT_TRUE(Parts(*form).UndoHistory()->MenuEditVersions[2]->isChecked());

  // Copying records the other version's state as a step of this one.
  Parts(*form).UndoHistory()->CopyFromVersion1Click(1);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), version2);
  EXPECT_EQ(Captions(*form->Doc.UndoLists[2]),
            (std::vector<std::string>{"Default preset", "Copy state from the other version"}));
  EXPECT_TRUE(Note().empty()) << "switching and copying show no note";
  const int32_t loads = Loads();
  Parts(*form).UndoHistory()->SelectVersion(2);
  EXPECT_EQ(Loads(), loads) << "the version shown is not loaded again";
}

TEST_F(UndoTest, TheHundredAndFirstStepDropsTheFirstAfterTheDefault) {
  for (int i = 1; i <= 101; ++i) {
    form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].Y = i;
    form->Doc.AddUndoStep("Step " + std::to_string(i), false);
  }
  const TUndoRedoList& list = *form->Doc.ActiveUndoList;
  ASSERT_EQ(list.Count(), 100);
  EXPECT_EQ(list.Caption(0), "Default preset");
  EXPECT_EQ(list.Caption(1), "Step 3");
  EXPECT_EQ(list.Caption(99), "Step 101");
  EXPECT_EQ(list.CurrentIndex, 99);
}

TEST_F(UndoTest, GraphSnapshotsLoadBackAsGraphs) {
  BlockDiagramMode = true;
  form->Doc.Preset->ConvertToV2();
  Edit(25);
  form->Doc.AddUndoStep("Graph edit", false);
  const std::string graph = form->Doc.ActiveUndoList->Data(1);
  ASSERT_EQ(graph.substr(0, 4), "VRP2");
  EXPECT_NE(form->windowTitle().toStdString().find("(EngineV2)"), std::string::npos);

  // The default step is a fixed-order snapshot: loaded in this mode it
  // becomes a graph too.
  Parts(*form).UndoHistory()->MenuEditUndoClick();
  EXPECT_EQ(form->Doc.Preset->Mode, 2);
  Parts(*form).UndoHistory()->MenuEditRedoClick();
  EXPECT_EQ(form->Doc.Preset->Mode, 2);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), graph);
  BlockDiagramMode = false;
}

// A snapshot that cannot be read, wherever it is met, leaves the document
// byte for byte, the history at its step and the version where it was.
TEST_F(UndoTest, ACorruptSnapshotLeavesTheDocumentAndTheHistory) {
  Edit(10);
  form->Doc.AddUndoStep("A", false);
  const std::string good = form->Doc.PresetSnapshot(true);
  const std::vector<std::string> corrupt = {good.substr(0, good.size() / 2), "JUNK" + good.substr(4)};
  for (const std::string& bad : corrupt) {
    form->Doc.ActiveUndoList->Add(bad, "Bad");
    Edit(5);
    form->Doc.AddUndoStep("C", false);
    Edit(5);
    form->Doc.AddUndoStep("D", false);
    const std::string before = form->Doc.PresetSnapshot(true);
    TUndoRedoList& list = *form->Doc.ActiveUndoList;
    const int32_t bad_at = list.Count() - 3;
    ASSERT_EQ(list.Caption(bad_at), "Bad");

    Parts(*form).UndoHistory()->GoToHistoryStep(bad_at);
    EXPECT_EQ(list.CurrentIndex, list.Count() - 1);
    EXPECT_EQ(form->Doc.PresetSnapshot(true), before);

    Parts(*form).UndoHistory()->GoToHistoryStep(bad_at + 1);  // C
    Parts(*form).UndoHistory()->MenuEditUndoClick();          // onto the bad one
    EXPECT_EQ(list.CurrentIndex, bad_at + 1);
    EXPECT_EQ(Parts(*form).UndoHistory()->MenuEditUndo->text().toStdString(), "Undo C");
    const std::string atC = form->Doc.PresetSnapshot(true);
    list.CurrentIndex = bad_at - 1;
    Parts(*form).UndoHistory()->MenuEditRedoClick();
    EXPECT_EQ(list.CurrentIndex, bad_at - 1);
    EXPECT_EQ(form->Doc.PresetSnapshot(true), atC);
    Parts(*form).UndoHistory()->GoToHistoryStep(list.Count() - 1);
  }
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);

  // A version whose current step is corrupt is not switched to.
  form->Doc.UndoLists[1]->Add(corrupt[0], "Bad");
  const std::string before = form->Doc.PresetSnapshot(true);
  Parts(*form).UndoHistory()->SelectVersion(1);
  EXPECT_EQ(Parts(*form).UndoHistory()->CurrentVersion, 0);
  EXPECT_EQ(form->Doc.ActiveUndoList, form->Doc.UndoLists[0].get());
  EXPECT_TRUE(Parts(*form).UndoHistory()->MenuEditVersions[0]->isChecked());
  EXPECT_EQ(form->Doc.UndoLists[1]->CurrentIndex, 1);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
  // Copying it records nothing.
  const int32_t count = form->Doc.ActiveUndoList->Count();
  Parts(*form).UndoHistory()->CopyFromVersion1Click(1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), count);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
}

TEST_F(UndoTest, TheHistoryWindowListsTheStepsAndGoesToThem) {
  Edit(10);
  form->Doc.AddUndoStep("A", false);
  Edit(10);
  form->Doc.AddUndoStep("B", false);
  Parts(*form).UndoHistory()->MenuWindowHistory->setChecked(true);
  Parts(*form).UndoHistory()->MenuWindowHistoryClick();
  ASSERT_NE(Parts(*form).UndoHistory()->HistoryForm, nullptr);
  TVantorelHistoryForm& history = *Parts(*form).UndoHistory()->HistoryForm;
  EXPECT_TRUE(history.isVisible());
  EXPECT_EQ(history.windowTitle().toStdString(), "History");
  // A tool window of the main window, in a dock of it.
  ASSERT_NE(qobject_cast<QDockWidget*>(history.parentWidget()), nullptr);
  EXPECT_EQ(history.parentWidget()->parentWidget(), form.get());
  EXPECT_EQ(history.maximumWidth(), 400);
  EXPECT_EQ(history.minimumSize(), QSize(80, 100));
  QListWidget& box = *history.HistoryListBox;
  ASSERT_EQ(box.count(), 3);
  EXPECT_EQ(box.item(1)->text().toStdString(), "A");
  EXPECT_EQ(box.currentRow(), 2);

  // Clicking the current line loads nothing; another line is loaded.
  const int32_t loads = Loads();
  history.HistoryListBoxClick();
  EXPECT_EQ(Loads(), loads);
  box.setCurrentRow(0);
  history.HistoryListBoxClick();
  EXPECT_EQ(form->Doc.ActiveUndoList->CurrentIndex, 0);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), form->Doc.DefaultPresetStream);
  EXPECT_GT(Loads(), loads);

  // A new step after it drops A and B from the list box too.
  Edit(3);
  form->Doc.AddUndoStep("C", false);
  ASSERT_EQ(box.count(), 2);
  EXPECT_EQ(box.item(1)->text().toStdString(), "C");
  EXPECT_EQ(box.currentRow(), 1);

  history.hide();
  EXPECT_FALSE(Parts(*form).UndoHistory()->MenuWindowHistory->isChecked());
}

TEST_F(UndoTest, TheCaptionShowsTheFileProfileChangeAndModes) {
  Parts(*form).WorkFileName() = "/photos/a.tif";
  form->Doc.SourceProfileName = "sRGB";
  Parts(*form).PresetSession()->UpdateCaption();
  EXPECT_EQ(form->windowTitle().toStdString(), "Vantorel Pro - /photos/a.tif (sRGB)");
  // The image profile discarded for display and a Lab transform that could
  // not be made.
  MainSettings().DiscardImageProfile = true;
  const auto lab = DisplayColor().Lab.load();
  const auto display = DisplayColor().Display.load();
  DisplayColor().Lab.store(std::make_shared<TLabTransforms>());
  ExperimentalMode = true;
  form->Doc.DocumentUnchanged = false;
  Parts(*form).PresetSession()->UpdateCaption();
  EXPECT_EQ(form->windowTitle().toStdString(),
            "Vantorel Pro - /photos/a.tif (sRGB Discarded)* !WRONG IMAGE PROFILE!(Exp)");
  // No proofing transform, and the clip warnings shown.
  DisplayColor().Display.store(std::make_shared<TDisplayTransforms>());
  Parts(*form).Navigation()->Showclipwarnings1->setChecked(true);
  Parts(*form).PresetSession()->UpdateCaption();
  EXPECT_EQ(form->windowTitle().toStdString(),
            "Vantorel Pro - /photos/a.tif (sRGB Discarded)* !CMS DISABLED!(Exp) (Clip warnings)");
  ExperimentalMode = false;
  MainSettings().DiscardImageProfile = false;
  Parts(*form).Navigation()->Showclipwarnings1->setChecked(false);
  DisplayColor().Lab.store(lab);
  DisplayColor().Display.store(display);
}

// The changed mark follows the history back to the state last opened or
// saved, as a colourist walks it: a photo opened with Ctrl+O, the master
// curve bent with the mouse, Ctrl+Z, Ctrl+Shift+Z, the preset saved with
// Ctrl+Alt+S, a new bend, undone past the save, a step of the History
// window and the versions. The caption's "*" and the question on quitting
// say what the user would lose.
TEST_F(MainFormTest, TheChangedMarkGoesWhenTheHistoryIsBackAtTheOpenedOrSavedState) {
  VantorelPreferences().SetChecked("ConfirmExitCheckBox", true);
  const std::filesystem::path photo = dir / "photo.png", preset = dir / "graded.vrp";
  QImage picture(64, 40, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 4, 60 + y * 4, 200 - x * 2));
  ASSERT_TRUE(picture.save(QString::fromStdString(photo.string())));
  auto form = StartedForm();
  std::vector<std::string> answers = {photo.string(), preset.string()};
  const TFileDialogRoutine previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
  const auto press = [&](QKeyCombination key) {
    PressOnWindow(*form, key);
    SettleThreads(*form);
    QApplication::processEvents();
  };
  press(QKeyCombination(Qt::CTRL | Qt::Key_O));
  ASSERT_EQ(form->Doc.SourceImage.GetWidth(), 64);
  press(QKeyCombination(Qt::Key_5));
  TRGBCurvesPage* page = Parts(*form).RGBCurvesEditor();
  ASSERT_NE(page, nullptr);
  TEnvelopeGraphBox* box = page->CurvesMRGBGraphBox;
  ASSERT_TRUE(box->isVisible()) << "the Curves page is not shown";
  const TUndoRedoList& history = *form->Doc.ActiveUndoList;
  const int32_t opened = history.CurrentIndex;

  const auto starred = [&] { return form->windowTitle().contains('*'); };
  // Whether quitting now would ask (the question is answered No).
  const auto quittingAsks = [&] {
    questions.clear();
    answer = false;
    const bool closes = form->FormCloseQuery();
    answer = true;
    EXPECT_EQ(closes, questions.empty());
    return !questions.empty();
  };
  // A bend of the master curve by Dy, a drag as a hand makes it.
  const auto bend = [&](int dy) {
    const QPoint from(box->width() / 3, box->height() / 2 + 10);
    DragWithLeftButton(box, from, from + QPoint(0, dy));
    SettleThreads(*form);
    QApplication::processEvents();
  };
  EXPECT_FALSE(starred()) << form->windowTitle().toStdString();
  EXPECT_FALSE(quittingAsks());

  bend(-30);
  ASSERT_EQ(history.CurrentIndex, opened + 1) << "the drag recorded no step";
  EXPECT_TRUE(starred());
  EXPECT_TRUE(quittingAsks());
  press(QKeyCombination(Qt::CTRL | Qt::Key_Z));
  ASSERT_EQ(history.CurrentIndex, opened);
  EXPECT_FALSE(starred()) << "undone to the photo as opened: " << form->windowTitle().toStdString();
  EXPECT_FALSE(quittingAsks());
  press(QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  ASSERT_EQ(history.CurrentIndex, opened + 1);
  EXPECT_TRUE(starred()) << "redone away from the state as opened";
  EXPECT_TRUE(quittingAsks());

  // Saved: the bent curve is now the state to come back to.
  press(QKeyCombination(Qt::CTRL | Qt::ALT | Qt::Key_S));
  ASSERT_TRUE(std::filesystem::exists(preset));
  EXPECT_FALSE(starred()) << "saved: " << form->windowTitle().toStdString();
  EXPECT_FALSE(quittingAsks());
  bend(-15);
  EXPECT_TRUE(starred());
  press(QKeyCombination(Qt::CTRL | Qt::Key_Z));
  EXPECT_FALSE(starred()) << "undone to the saved state";
  EXPECT_FALSE(quittingAsks());
  press(QKeyCombination(Qt::CTRL | Qt::Key_Z));
  ASSERT_EQ(history.CurrentIndex, opened);
  EXPECT_TRUE(starred()) << "the photo as opened is not what was saved";
  EXPECT_TRUE(quittingAsks());

  // The History window's line of the saved step.
  press(QKeyCombination(Qt::CTRL | Qt::Key_H));
  TVantorelHistoryForm* window = Parts(*form).UndoHistory()->HistoryForm;
  ASSERT_NE(window, nullptr);
  QListWidget& lines = *window->HistoryListBox;
  ASSERT_EQ(lines.count(), history.Count());
  QListWidgetItem* saved = lines.item(opened + 1);
  lines.scrollToItem(saved);
  QTest::mouseClick(lines.viewport(), Qt::LeftButton, Qt::NoModifier, lines.visualItemRect(saved).center());
  SettleThreads(*form);
  ASSERT_EQ(history.CurrentIndex, opened + 1);
  EXPECT_FALSE(starred()) << "the History window went to the saved state";

  // Version 2 still shows the default preset, not what was saved; back in
  // version 1 the saved state is shown again.
  press(QKeyCombination(Qt::CTRL | Qt::ALT | Qt::Key_2));
  ASSERT_EQ(form->Doc.ActiveUndoList, form->Doc.UndoLists[1].get());
  EXPECT_TRUE(starred()) << "another version is not what was saved";
  press(QKeyCombination(Qt::CTRL | Qt::ALT | Qt::Key_1));
  ASSERT_EQ(form->Doc.ActiveUndoList, &history);
  EXPECT_FALSE(starred()) << "back in the version that was saved";
  SetFileDialogRoutine(previous);

  questions.clear();
  answer = false;
  form->close();
  RunPendingGuiCalls();
  EXPECT_TRUE(questions.empty()) << "quitting asked";
  EXPECT_FALSE(form->isVisible());
  if (form->isVisible()) CloseEdited(form);
}

}  // namespace
