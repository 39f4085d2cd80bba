// A dialog the user cancels leaves the document as it was: its settings,
// its history and its changed mark (the caption's "*", and with it the
// question on quitting), whether the document had been changed before the
// dialog opened or not.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/commands/CommandTable.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/PresetSession.h"
#include "app/dialogs/VantorelColorMatchDlg.h"
#include "app/dialogs/VantorelGradientMatchingDlg.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/GlyphScrollBar.h"
#include "pipeline/UndoRedoList.h"

using namespace vantorel::test;

namespace {

// How the dialog is closed: Esc, or a click on its Cancel button.
enum class TClose { Escape, CancelButton };

struct TCancelCase {
  const char* Name;
  const char* Command;  // the command's row; opened by its key, else its item
  TClose Close;
  bool ChangedBefore;  // an edit made before the dialog opened
  bool DragFirst;      // the dialog's first slider dragged before it is cancelled
};

class CancelledDialog : public MainFormTest, public ::testing::WithParamInterface<TCancelCase> {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    form = StartedForm();
    const std::filesystem::path work = dir / "work.png", reference = dir / "reference.png", lut = dir / "look.cube";
    QImage picture(60, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) picture.setPixel(x, y, qRgb(x * 4, 100 + y, 60));
    ASSERT_TRUE(picture.save(QString::fromStdString(work.string())));
    picture.fill(QColor(200, 120, 60));
    ASSERT_TRUE(picture.save(QString::fromStdString(reference.string())));
    // Smoothing takes a LUT of more than two levels.
    std::string cube = "LUT_3D_SIZE 3\n";
    for (int b = 0; b < 3; ++b)
      for (int g = 0; g < 3; ++g)
        for (int r = 0; r < 3; ++r)
          cube += std::to_string(r * 0.4 + 0.1) + " " + std::to_string(g * 0.35) + " " + std::to_string(b * 0.5) + "\n";
    WriteFileBytes(lut, cube);
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(work.string(), true, true, false));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadReferencePicture(reference.string()));
    ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(lut.string()));
    // A gradient of swatches on each side for the gradient matching.
    for (int v : {40, 80, 120, 160, 200})
      Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(uint32_t(v + 30) | uint32_t(v) << 8 | uint32_t(v - 30) << 16,
                                                     false);
    for (int v : {50, 100, 150, 210})
      Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(uint32_t(v - 30) | uint32_t(v) << 8 | uint32_t(v + 20) << 16,
                                                     true);
    SettleThreads(*form);
    // The document as a user finds it: saved, or loaded, with nothing since.
    form->Doc.DocumentUnchanged = true;
    Parts(*form).PresetSession()->UpdateCaption();
  }
  void TearDown() override {
    CloseEdited(form);
    MainFormTest::TearDown();
  }

  // Closes the first modal dialog that opens, as the user does.
  void CloseTheDialogWhenItShows(TClose close, bool dragFirst) {
    auto* poll = new QTimer(form.get());
    QObject::connect(poll, &QTimer::timeout, [this, poll, close, dragFirst] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      poll->stop();
      poll->deleteLater();
      dialogTitle = modal->windowTitle().toStdString();
      if (dragFirst) {
        // Across the first slider the user meets, from its left to its right.
        QWidget* slider = nullptr;
        for (QWidget* w : modal->findChildren<QWidget*>())
          if ((qobject_cast<TGlyphScrollBar*>(w) || qobject_cast<QSlider*>(w)) && w->isVisible()) {
            slider = w;
            break;
          }
        if (!slider) ADD_FAILURE() << "no slider on " << dialogTitle;
        if (slider) {
          const int y = slider->height() / 2;
          DragWithLeftButton(slider, QPoint(slider->width() / 5, y), QPoint(slider->width() * 4 / 5, y));
          SettleThreads(*form);
        }
      }
      during = form->Doc.PresetSnapshot(true);
      if (close == TClose::Escape) {
        QTest::keyClick(modal, Qt::Key_Escape);
        return;
      }
      for (QPushButton* b : modal->findChildren<QPushButton*>())
        if (b->text().remove('&') == "Cancel") {
          QTest::mouseClick(b, Qt::LeftButton);
          return;
        }
      ADD_FAILURE() << "no Cancel button on " << dialogTitle;
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    poll->start(10);
  }

  std::unique_ptr<TVantorelMainForm> form;
  std::string dialogTitle;
  // The document as the dialog had it when the user cancelled.
  std::string during;
};

TEST_P(CancelledDialog, LeavesTheDocumentAndItsChangedMarkAsTheyWere) {
  const TCancelCase& c = GetParam();
  if (c.ChangedBefore) {
    // Shift+1 turns the Channels page on: an edit with its step.
    PressOnWindow(*form, QKeyCombination(Qt::SHIFT | Qt::Key_1));
    SettleThreads(*form);
    ASSERT_FALSE(form->Doc.DocumentUnchanged);
  }
  const bool unchanged = form->Doc.DocumentUnchanged;
  const std::string caption = form->windowTitle().toStdString();
  const std::string preset = form->Doc.PresetSnapshot(true);
  const int32_t steps = form->Doc.ActiveUndoList->Count(), current = form->Doc.ActiveUndoList->CurrentIndex;

  TCommandTable& table = *Parts(*form).CommandTable();
  QAction* item = table.Item(c.Command);
  ASSERT_NE(item, nullptr) << c.Command;
  CloseTheDialogWhenItShows(c.Close, c.DragFirst);
  if (!item->shortcut().isEmpty()) {
    PressOnWindow(*form, item->shortcut()[0]);
  } else if (!ClickMenuItem(*form, item)) {
    // An item of a page's pop-up menu.
    ASSERT_TRUE(table.Run(c.Command));
  }
  SettleThreads(*form);

  ASSERT_FALSE(dialogTitle.empty()) << "no dialog opened";
  // The dragged slider changed the document while the dialog was open.
  if (c.DragFirst) {
    EXPECT_NE(during, preset);
  }
  EXPECT_EQ(form->Doc.DocumentUnchanged, unchanged);
  EXPECT_EQ(form->windowTitle().toStdString(), caption);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), preset);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  EXPECT_EQ(form->Doc.ActiveUndoList->CurrentIndex, current);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, CancelledDialog,
    ::testing::Values(
        TCancelCase{"MatchColorsEscape", "MenuEditAutoMatchcolorstoReference1", TClose::Escape, false, false},
        TCancelCase{"MatchColorsCancel", "MenuEditAutoMatchcolorstoReference1", TClose::CancelButton, false, false},
        TCancelCase{"MatchColorsDragged", "MenuEditAutoMatchcolorstoReference1", TClose::Escape, false, true},
        TCancelCase{"MatchColorsAfterAnEdit", "MenuEditAutoMatchcolorstoReference1", TClose::Escape, true, true},
        TCancelCase{"MatchGradientEscape", "MenuEditAutoMatchcolorgradienttoReference", TClose::Escape, false, false},
        TCancelCase{"MatchGradientDragged", "MenuEditAutoMatchcolorgradienttoReference", TClose::CancelButton, false,
                    true},
        TCancelCase{"ColorMatrixCancel", "Createcolorspacetransformmatrix1", TClose::CancelButton, false, false},
        TCancelCase{"SmoothExtLutDragged", "ExternalLutPopupMenu.SmoothExtLUT", TClose::CancelButton, false, true},
        TCancelCase{"SmoothExtLutAfterAnEdit", "ExternalLutPopupMenu.SmoothExtLUT", TClose::Escape, true, true},
        TCancelCase{"PreferencesCancel", "MenuFilePreferences", TClose::CancelButton, false, false}),
    [](const ::testing::TestParamInfo<TCancelCase>& info) { return std::string(info.param.Name); });

}  // namespace
