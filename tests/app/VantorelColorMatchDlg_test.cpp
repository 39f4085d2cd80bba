/*
 * Drives the colour match dialog and the A/B grid commands through a started main window and
 * checks what they leave in the document's preset, undo list, LUT and pictures. A test enters the
 * dialog in one of two ways. Either the menu command hands it to a runner the test has installed,
 * which shows it, works its controls and returns its result, or the test takes the dialog itself
 * and brackets its use with PrepareSourceImages and FreeSourceImages. Messages shown on the way
 * are collected and looked up with Shown, so a caught exception still fails a test that expects
 * none.
 */
#include "app/dialogs/VantorelColorMatchDlg.h"
#include "app/commands/ABGridMatchCommands.h"
#include "app/document/DocumentLut.h"
#include "app/view/ImageViewFeed.h"
#include "app/commands/FileCommands.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/commands/MainFormPages.h"
#include "base/ImageHolder.h"
#include "base/RandomGenerator.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelComboBox.h"
#include "controls/QelImage.h"
#include "controls/QelTips.h"
#include "controls/WaveFormViewer.h"
#include "controls/WaveWindow.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/GuiCalls.h"
#include "support/ExifJpeg.h"
#include "support/TestSupport.h"

using namespace vantorel::test;

namespace {

// A picture with smooth gradients of every hue at moderate chroma (so that
// it has neutral-enough midtones), warm (Warm > 0) or cool.
void FillPicture32(TImage32& image, int warm) {
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) {
      // The hue runs once round along the width (t) and the brightness rises down the height (l).
      // The cosine term keeps each channel's factor between 0.5 and 0.9, so no column is fully
      // saturated and the top row is black before the warm shift.
      const double t = double(x) / image.Width, l = double(y) / image.Height;
      int r = int(255 * l * (0.7 + 0.2 * std::cos(6.283 * t))) + warm;
      int g = int(255 * l * (0.7 + 0.2 * std::cos(6.283 * (t - 0.33))));
      int b = int(255 * l * (0.7 + 0.2 * std::cos(6.283 * (t - 0.67)))) - warm;
      // Only the shifted channels can leave the byte range. With warm = 40 the top row has r = 40
      // and b = -40, and a negative b cast to unsigned would overwrite the other channels of the
      // packed pixel. Green stays within 0 to 229 and needs no clamp.
      r = std::clamp(r, 0, 255);
      b = std::clamp(b, 0, 255);
      image.Data[int64_t(y) * image.Width + x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
}

// Fixture that owns the main window of one test. The dialog runner is set through a free function
// and belongs to no window, so it is emptied both before and after each test to keep one test's
// runner out of the next.
class ColorMatchDlgTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    SetColorMatchDialogRunner({});
  }
  // The runner goes first, because it may hold references to locals of a test body that has
  // already ended. The window is then closed and the queued GUI calls run while it still exists;
  // only after that is it destroyed, before the base fixture shuts down. A test that never called
  // Start has no form to close.
  void TearDown() override {
    SetColorMatchDialogRunner({});
    if (form) {
      form->close();
      RunPendingGuiCalls();
    }
    form.reset();
    MainFormTest::TearDown();
  }

  void Start() {
    form = std::make_unique<TVantorelMainForm>();
    form->show();
    Settle();
  }
  void Settle() { SettleThreads(*form); }
  // Puts the pictures straight into the document instead of loading files: a neutral 8-bit source
  // and a 16-bit reference of the same gradients shifted by 40 towards red. The two have the same
  // size, and the shift is what the match has to find.
  void LoadImages(int32_t w = 160, int32_t h = 120) {
    form->Doc.SourceImage.Realloc(w, h, false);
    FillPicture32(form->Doc.SourceImage.Image32, 0);
    TImage32Holder warm(w, h);
    FillPicture32(*warm, 40);
    Parts(*form).ReferenceImage() = TImage64Holder(w, h);
    for (int64_t i = 0; i < warm->Size; ++i) {
      const uint32_t p = warm->Data[i];
      // Multiplying by 257 spreads a byte exactly over 16 bits: 0 stays 0, 128 becomes 32896 and
      // 255 becomes 65535. Shifting right by 8 gives the byte back unchanged.
      Parts(*form).ReferenceImage()->Data[i] = {uint16_t(((p >> 16) & 0xFF) * 257), uint16_t(((p >> 8) & 0xFF) * 257),
                                                uint16_t((p & 0xFF) * 257), 65535};
    }
    // The pixels were written behind the view's back, so it is told of both changes, and only once
    // both pictures are complete.
    Parts(*form).ViewFeed()->SourceImageChanged();
    Parts(*form).ViewFeed()->ReferenceImageChanged();
  }
  // The dialog, once opened, is closed with OK as it stands.
  static void AcceptTheDialog() {
    // The runner stands in for the modal loop. It has to show the dialog itself, and the value it
    // returns is the result that the click on OK has set.
    SetColorMatchDialogRunner([](TVantorelColorMatchDlg& dlg) {
      dlg.show();
      QTest::mouseClick(dlg.MatchOKButton, Qt::LeftButton);
      return dlg.result();
    });
  }
  // Moves a slider as a drag does: the change, then its end.
  static void Drag(TGlyphScrollBarWithCaption* s, int32_t value) {
    s->SetValue(value);
    // The end handler may be unset, so it is tested before the call. Tests that look at the
    // dialog's undo steps move sliders through this method, while those that only need a new value
    // call SetValue directly.
    if (s->OnChangeEnd) s->OnChangeEnd(s);
  }

  // Null until Start is called.
  std::unique_ptr<TVantorelMainForm> form;
};

// Runs the command three times, supplying one more piece each time, and counts the messages. The
// counter in the runner proves that the dialog was not opened in any of the three cases.
TEST_F(ColorMatchDlgTest, MissingImagesRefuseTheDialog) {
  Start();
  int runs = 0;
  SetColorMatchDialogRunner([&](TVantorelColorMatchDlg&) {
    ++runs;
    return int(QDialog::Rejected);
  });
  form->MenuEditAutoMatchcolorstoReference1Click();
  EXPECT_EQ(Shown("please load the image first").size(), 1u);
  form->Doc.SourceImage.Realloc(40, 30, false);
  form->MenuEditAutoMatchcolorstoReference1Click();
  EXPECT_EQ(Shown("please load the reference image first").size(), 1u);
  // A reference one pixel wide is refused just like an absent one, so the count of the same
  // message rises from one to two.
  Parts(*form).ReferenceImage() = TImage64Holder(1, 30);
  form->MenuEditAutoMatchcolorstoReference1Click();
  EXPECT_EQ(Shown("please load the reference image first").size(), 2u);
  EXPECT_EQ(runs, 0);
}

TEST_F(ColorMatchDlgTest, DialogLayoutAndControls) {
  Start();
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  EXPECT_EQ(dlg.size(), QSize(659, 522));
  EXPECT_EQ(dlg.MatchingReferenceImage->size(), QSize(329, 238));
  EXPECT_EQ(dlg.MatchingSourceDistributionImage->size(), QSize(128, 128));
  EXPECT_EQ(dlg.MatchingReferenceHuesImage->size(), QSize(25, 128));
  EXPECT_EQ(dlg.SourceHistogramImage->size(), QSize(128, 33));
  EXPECT_EQ(dlg.HuesImage->size(), QSize(149, 10));
  // What a slider is expected to hold. Initial is the value it stands at when the dialog is made
  // and Default the value it stores as its default. They are separate because they differ for
  // several sliders: Area starts at 70 with a default of 90.
  struct TSlider {
    TGlyphScrollBarWithCaption* S;
    int32_t Min, Max, Initial, Default, Number;
  };
  for (const TSlider& s : {TSlider{dlg.DegradeReferenceCaption, 0, 100, 0, 0, 3},
                           TSlider{dlg.LumRangeScrollBar, 50, 100, 90, 90, 4},
                           TSlider{dlg.AreaScrollBar, 10, 100, 70, 90, 5},
                           TSlider{dlg.MatchWhiteBalanceScrollBar, 0, 200, 100, 100, 7},
                           TSlider{dlg.ColorMatchLockedHueScrollBar, 0, 3600, 650, 650, 10},
                           TSlider{dlg.LockWidthScrollBar, 0, 100, 10, 3, 11},
                           TSlider{dlg.HueMatchScrollBar, 0, 100, 30, 100, 12},
                           TSlider{dlg.SaturationMatchScrollBar, 0, 100, 80, 100, 13},
                           TSlider{dlg.LuminanceMatchScrollBar, 0, 100, 50, 50, 14},
                           TSlider{dlg.MatchingRGBGradingScrollBar, 0, 200, 0, 30, 15}}) {
    EXPECT_EQ(s.S->Min(), s.Min) << s.S->Name;
    EXPECT_EQ(s.S->Max(), s.Max) << s.S->Name;
    EXPECT_EQ(s.S->Value(), s.Initial) << s.S->Name;
    EXPECT_EQ(s.S->DefaultValue, s.Default) << s.S->Name;
    // The slot must hold this very slider. The cast turns the slider's pointer into one to its
    // base class, so that both sides are compared as the same type.
    EXPECT_EQ(dlg.Controllers().Slot(s.Number), static_cast<TController*>(s.S)) << s.S->Name;
  }
  EXPECT_EQ(dlg.MatchingCurvesExtractorMethodComboBox->ItemsCount(), 9);
  EXPECT_EQ(dlg.HueMatchingMethodComboBox->GetItemText(1), "Nearest");
  EXPECT_EQ(dlg.ColorModelComboBox->ItemIndex(), 10);
  // The count is asserted before the caption is read, so a missing step ends the test here instead
  // of reading past the list.
  ASSERT_EQ(dlg.UndoList().Count(), 1);
  EXPECT_EQ(dlg.UndoList().Caption(0), "Start");
}

TEST_F(ColorMatchDlgTest, CancelAfterSliderMovesRestoresThePresetExactly) {
  Start();
  LoadImages();
  const std::string before = form->Doc.PresetSnapshot(true);
  // Precondition of the test: the current undo step already holds the same text as the live
  // preset. The final comparison then stands for both the preset and the step the document was at.
  ASSERT_EQ(form->Doc.ActiveUndoList->Data(form->Doc.ActiveUndoList->CurrentIndex), before);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  // Taken while the dialog is open, after the sliders have moved. Without it the test would also
  // pass if the sliders changed nothing and Cancel had nothing to restore.
  std::string during;
  SetColorMatchDialogRunner([&](TVantorelColorMatchDlg& dlg) {
    dlg.show();
    Drag(dlg.AreaScrollBar, 40);
    Drag(dlg.HueMatchScrollBar, 90);
    Drag(dlg.SaturationMatchScrollBar, 20);
    Drag(dlg.LuminanceMatchScrollBar, 100);
    Drag(dlg.MatchingRGBGradingScrollBar, 150);
    during = form->Doc.PresetSnapshot(true);
    QTest::mouseClick(dlg.MatchCancelButton, Qt::LeftButton);
    return dlg.result();
  });
  form->MenuEditAutoMatchcolorstoReference1Click();
  Settle();
  EXPECT_NE(during, before);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  // A count of zero means that each lock taken during the dialog's run was given back, also on the
  // way out through Cancel.
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);
  // The text after the macro is evaluated only when the check fails, that is when the list has an
  // entry, so front() is not called on an empty list. The same form is used in the other tests.
  EXPECT_TRUE(Shown("Exception").empty()) << Shown("Exception").front();
}

// Follows two undo lists. The dialog's own list gets a step for the slider drag, while the
// document's list gets a single step for the whole visit, and only its caption tells what was
// done.
TEST_F(ColorMatchDlgTest, OkRecordsOneStepAndKeepsTheMatch) {
  Start();
  LoadImages();
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  std::vector<std::string> dialogSteps;
  SetColorMatchDialogRunner([&](TVantorelColorMatchDlg& dlg) {
    dlg.show();
    Drag(dlg.MatchingRGBGradingScrollBar, 100);
    // The captions are copied before OK is clicked, while the list still has the state the drag
    // left.
    for (int32_t i = 0; i < dlg.UndoList().Count(); ++i) dialogSteps.push_back(dlg.UndoList().Caption(i));
    QTest::mouseClick(dlg.MatchOKButton, Qt::LeftButton);
    return dlg.result();
  });
  form->MenuEditAutoMatchcolorstoReference1Click();
  Settle();
  // The old count is the index of the new last step: with one step before, the new one is at index
  // 1. The assertion must hold before that index is read.
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Match colors to reference");
  EXPECT_EQ(dialogSteps, (std::vector<std::string>{"Start", "Set RGB curves grading depth"}));
  TVantorelPreset& p = *form->Doc.Preset;
  EXPECT_EQ(p.ABGrid->Highlights->Lattice->Cols, 32);
  EXPECT_TRUE(p.ABGrid->Highlights->Lattice->Circular);
  EXPECT_TRUE(p.ABGrid->Enabled->GetBoolean());
  EXPECT_TRUE(p.ModelCurves->LuminanceCurveEnabled->GetBoolean());
  EXPECT_TRUE(p.RGBCurves->RGBEnabled->GetBoolean());
  // The slider was dragged to 100 on a scale that ends at 200, which gives a depth of 0.5.
  EXPECT_FLOAT_EQ(p.RGBCurves->RGBDepth->Value, 0.5f);
  // The reference is warmer: the white balance moved away from neutral.
  EXPECT_NE(p.Basic->Temperature->Value, 0.5f);
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);
  EXPECT_TRUE(Shown("Exception").empty()) << Shown("Exception").front();
}

TEST_F(ColorMatchDlgTest, SourceWithoutMidtonesGetsNeutralWhiteBalance) {
  Start();
  LoadImages();
  // A source with no neutral midtone gives a black midtone colour.
  TImage32::Fill(form->Doc.SourceImage.Image32, 0x000000);
  {
    // The two values are written while the calculator is paused. The pause object lives only to
    // the end of this block, so the calculator is free again before the command runs.
    const TVantorelDocument::TCalculatorPause pause = form->Doc.PauseCalculator();
    // Both values start away from 0.5. Had they been neutral already, the checks below would pass
    // even if the match never touched them.
    form->Doc.Preset->Basic->Temperature->SetValue(0.8f);
    form->Doc.Preset->Basic->Tint->SetValue(0.3f);
  }
  AcceptTheDialog();
  form->MenuEditAutoMatchcolorstoReference1Click();
  Settle();
  EXPECT_FLOAT_EQ(form->Doc.Preset->Basic->Temperature->Value, 0.5f);
  EXPECT_FLOAT_EQ(form->Doc.Preset->Basic->Tint->Value, 0.5f);
}

// Uses the dialog without a runner, so the test itself prepares the source images before showing
// it and frees them after hiding it.
TEST_F(ColorMatchDlgTest, OwnUndoAndRedoOfSliderPositions) {
  Start();
  LoadImages();
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  ASSERT_TRUE(dlg.PrepareSourceImages());
  // Gives the dialog a known place that is not the screen's corner, since the notice's position is
  // compared with the dialog's below.
  dlg.move(100, 80);
  dlg.show();
  // At "Start" nothing can be undone: a notice under the dialog.
  QTest::mouseClick(dlg.UndoGlyphSwitch, Qt::LeftButton);
  // Asserted before the notice's text and geometry are read through the pointer.
  ASSERT_NE(dlg.Notifier().TipWindow(), nullptr);
  EXPECT_EQ(dlg.Notifier().TipWindow()->TipText(), "No undo steps available");
  EXPECT_EQ(dlg.Notifier().TipWindow()->geometry().x(), dlg.x());
  // The notice hangs from the outer frame, not from the client area, with a gap of five pixels,
  // and it has the dialog's left edge and width.
  EXPECT_EQ(dlg.Notifier().TipWindow()->geometry().y(), dlg.frameGeometry().bottom() + 5);
  EXPECT_EQ(dlg.Notifier().TipWindow()->width(), dlg.width());
  EXPECT_EQ(dlg.AreaScrollBar->Value(), 70);

  // The steps traced below: Start has Area 70 and Locked Range 10, the first drag makes Area 30,
  // the second makes Locked Range 50. Two undos bring back 10 and then 70, two redos bring back 30
  // and then 50, and a third redo finds nothing left.
  Drag(dlg.AreaScrollBar, 30);
  Drag(dlg.LockWidthScrollBar, 50);
  ASSERT_EQ(dlg.UndoList().Count(), 3);
  QTest::keyClick(&dlg, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(dlg.LockWidthScrollBar->Value(), 10);
  EXPECT_EQ(dlg.AreaScrollBar->Value(), 30);
  QTest::keyClick(&dlg, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(dlg.AreaScrollBar->Value(), 70);
  // Shift turns the undo key into redo. The next redo uses the switch instead, so key and switch
  // are shown to work on the same list.
  QTest::keyClick(&dlg, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dlg.AreaScrollBar->Value(), 30);
  QTest::mouseClick(dlg.RedoGlyphSwitch, Qt::LeftButton);
  EXPECT_EQ(dlg.LockWidthScrollBar->Value(), 50);
  QTest::mouseClick(dlg.RedoGlyphSwitch, Qt::LeftButton);
  EXPECT_EQ(dlg.Notifier().TipWindow()->TipText(), "No redo steps available");
  // Undoing moved the sliders without recording steps of its own.
  EXPECT_EQ(dlg.UndoList().Count(), 3);
  dlg.hide();
  dlg.FreeSourceImages();
}

// DoMatching is called without PrepareSourceImages. The failure is caught inside and turned into
// one message, and the checks after it make sure that the error path gives back what it had taken.
TEST_F(ColorMatchDlgTest, FailureInsideTheMatchReleasesLockAndCalculator) {
  Start();
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  // Nothing analysed yet: the match fails after taking the lock.
  const int32_t lock = form->Doc.UpdateLockCount;
  dlg.DoMatching();
  EXPECT_EQ(Shown("Exception in DoMatching, I=-1, MHV=32").size(), 1u);
  // Compared with the count read before the call and not with zero, so the check is about this
  // call alone.
  EXPECT_EQ(form->Doc.UpdateLockCount, lock);
  // The pointer is asserted first because the next line reads through it.
  ASSERT_NE(form->Doc.LutCalculator, nullptr);
  EXPECT_FALSE(form->Doc.LutCalculator->Paused());
  // The window still recomputes.
  const std::string before = form->Doc.PresetSnapshot(true);
  // Had the failed match kept the lock or the pause, later updates would be held up. The update is
  // also expected to leave the preset's text as it was, since it only computes from it.
  form->Doc.UpdateImage(true, true);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
}

// Sends the keys to the dialog and looks for their effect both on the dialog's own controls and on
// the main window's menu items.
TEST_F(ColorMatchDlgTest, KeysOfTheDialog) {
  Start();
  LoadImages();
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  ASSERT_TRUE(dlg.PrepareSourceImages());
  dlg.show();
  EXPECT_TRUE(dlg.Smoothing);
  QTest::keyClick(&dlg, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_FALSE(dlg.Smoothing);
  EXPECT_TRUE(dlg.ShowEffectCheckBox->Checked());
  QTest::keyClick(&dlg, Qt::Key_Backslash);
  EXPECT_FALSE(dlg.ShowEffectCheckBox->Checked());
  // The dialog's check box and the main window's item are opposites: switching the effect off in
  // the dialog switches "show before" on in the main view.
  EXPECT_TRUE(Parts(*form).Navigation()->MenuViewShowBefore1->isChecked());
  QTest::keyClick(&dlg, Qt::Key_Equal);
  EXPECT_TRUE(dlg.MatchCompareCheckBox->State());
  // The main view shows the before picture beside the reference.
  EXPECT_TRUE(Parts(*form).Navigation()->ShowReference1->isChecked());
  // A double click on a distribution picture shows the processed source.
  EXPECT_FALSE(dlg.ProcessedSource);
  // The distribution picture and the histogram below it flip the same flag, so the double click on
  // the first sets it and the one on the second clears it.
  QTest::mouseDClick(dlg.MatchingSourceDistributionImage, Qt::LeftButton);
  EXPECT_TRUE(dlg.ProcessedSource);
  QTest::mouseDClick(dlg.SourceHistogramImage, Qt::LeftButton);
  EXPECT_FALSE(dlg.ProcessedSource);
  EXPECT_TRUE(Shown("Exception").empty()) << Shown("Exception").front();
  dlg.hide();
  dlg.FreeSourceImages();
}

// Shift+Alt and a double click on a distribution picture show its hue
// amounts in the "Wave" window, which reads out a frequency and a note under
// the mouse; with Ctrl as well its saturations, normalised. The processed
// source stays as it was.
TEST_F(ColorMatchDlgTest, ShiftAltDoubleClickShowsTheDistributionInTheWaveWindow) {
  Start();
  LoadImages();
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  ASSERT_TRUE(dlg.PrepareSourceImages());
  dlg.show();
  // What one wave window showed, copied while it was open, since the test looks at it only after
  // the runner has returned. Data is kept to compare addresses and is not read through later.
  struct TSeen {
    std::string Title;
    const float* Data = nullptr;
    int32_t Length = 0;
    float Largest = 0;
    std::string Frequency, Note;
    bool Traced = false;
  };
  std::vector<TSeen> seen;
  // The former modal runner is returned by the call and put back after the two double clicks. The
  // lambda refers to the local list, so it must not stay installed beyond this test.
  const TModalRunner previous = SetModalRunner([&seen](QDialog& d) {
    auto* wave = dynamic_cast<TWaveWindowForm*>(&d);
    // Another kind of dialog is turned away and adds no entry, so the count asserted below would
    // show it.
    if (!wave) return int(QDialog::Rejected);
    wave->show();
    TWaveFormViewer* viewer = wave->WaveFormViewer1;
    TSeen s;
    s.Title = wave->windowTitle().toStdString();
    s.Length = viewer->BufferLength();
    // Without samples the pointer stays null and the largest value 0, which the checks on the
    // first and second window would both notice.
    if (viewer->Samples) {
      s.Data = viewer->Samples->Mono.Data;
      for (int32_t i = 0; i < viewer->Samples->Mono.Count; ++i) s.Largest = std::max(s.Largest, s.Data[i]);
    }
    const QPointF middle(viewer->width() / 2.0, viewer->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, middle, viewer->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The event is handed straight to the viewer and handled before the call returns, so the two
    // labels can be read on the next lines without running the event loop.
    QApplication::sendEvent(viewer, &move);
    s.Frequency = wave->FreqLabel->text().toStdString();
    s.Note = wave->NoteLabel->text().toStdString();
    // A viewer of the same size that was given no samples serves as the blank picture. If the
    // window's viewer renders anything else, a curve has been drawn.
    TWaveFormViewer empty;
    empty.resize(viewer->size());
    s.Traced = viewer->Render() != empty.Render();
    seen.push_back(s);
    QTest::mouseClick(wave->Button1, Qt::LeftButton);
    return wave->result();
  });
  // A copy of the saturations as they were before the window opened. The window shows them
  // normalised, and the comparison further down proves that the analysis's own values were not
  // scaled in the process.
  const std::vector<float> saturations(dlg.Analysis.Reference.Main.Saturation.Data,
                                       dlg.Analysis.Reference.Main.Saturation.Data +
                                           dlg.Analysis.Reference.Main.Saturation.Count);
  QTest::mouseDClick(dlg.MatchingSourceDistributionImage, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
  QTest::mouseDClick(dlg.MatchingReferenceDistributionImage, Qt::LeftButton,
                     Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  SetModalRunner(previous);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Title, "Hue amount distribution");
  // The addresses are compared, not the values: the hue amounts are shown straight from the
  // analysis's buffer.
  EXPECT_EQ(seen[0].Data, dlg.Analysis.Source.Main.Amount.Data);
  EXPECT_EQ(seen[0].Length, dlg.Analysis.Source.Main.Amount.Count);
  EXPECT_GT(seen[0].Length, 1);
  EXPECT_EQ(seen[1].Title, "Avg saturation distribution");
  EXPECT_EQ(seen[1].Length, int32_t(saturations.size()));
  // Normalised means scaled so that the largest value is 1.
  EXPECT_FLOAT_EQ(seen[1].Largest, 1.0f);
  EXPECT_EQ(std::vector<float>(dlg.Analysis.Reference.Main.Saturation.Data,
                               dlg.Analysis.Reference.Main.Saturation.Data + dlg.Analysis.Reference.Main.Saturation.Count),
            saturations);
  for (const TSeen& s : seen) {
    EXPECT_TRUE(s.Traced) << s.Title;
    EXPECT_EQ(s.Frequency.rfind("Freq: ", 0), 0u) << s.Frequency;
    // The first six characters are "Freq: ". The conversion reads the digits that follow and stops
    // at the first character that is no digit, so a unit behind the number does no harm.
    EXPECT_GT(std::stoi(s.Frequency.substr(6)), 40);
    // The note must have been written by the mouse move: the label may neither be blank nor show
    // its own name.
    EXPECT_NE(s.Note, "NoteLabel");
    EXPECT_FALSE(s.Note.empty());
  }
  EXPECT_FALSE(dlg.ProcessedSource);
  dlg.hide();
  dlg.FreeSourceImages();
}

// Alt+Shift+Right / Left load the next or previous image of the reference's
// folder as the reference; the dialog matches against the image loaded.
TEST_F(ColorMatchDlgTest, ReferenceFolderKeysMatchAgainstTheLoadedNeighbour) {
  Start();
  LoadImages();
  // The names put a.jpg directly before b.jpg, so Right leads from the first to the second and
  // Left leads back. One is square and the other four times as wide as high, which tells them
  // apart by shape alone.
  const std::filesystem::path first = dir / "a.jpg", second = dir / "b.jpg";
  WriteFileBytes(first, QuadrantJpeg(40, 40, 1));
  WriteFileBytes(second, QuadrantJpeg(64, 16, 1));
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadReferencePicture(first.string()));
  Settle();
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  ASSERT_TRUE(dlg.PrepareSourceImages());
  dlg.show();
  // The shape is compared, not the size, so the test holds for whatever size the dialog gives its
  // copy. The square gives about 1 and the 64 by 16 picture about 4, well above the limit of twice
  // the square.
  const double square = double(dlg.ReferenceCopy.Width) / dlg.ReferenceCopy.Height;
  QTest::keyClick(&dlg, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(Parts(*form).ReferenceFileName(), second.string());
  // Asserted before the width and height of the new copy are used in a division.
  ASSERT_NE(dlg.ReferenceCopy.Data, nullptr);
  EXPECT_GT(double(dlg.ReferenceCopy.Width) / dlg.ReferenceCopy.Height, 2 * square);
  QTest::keyClick(&dlg, Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(Parts(*form).ReferenceFileName(), first.string());
  // The tolerance leaves room for the rounding of width and height to whole pixels.
  EXPECT_NEAR(double(dlg.ReferenceCopy.Width) / dlg.ReferenceCopy.Height, square, 0.01);
  EXPECT_TRUE(Shown("Exception").empty()) << Shown("Exception").front();
  dlg.hide();
  dlg.FreeSourceImages();
}

TEST_F(ColorMatchDlgTest, LumRangeMarksTheHistogramsOutsideTheRange) {
  Start();
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  // No images are loaded here. The value is set and the drawing is then called directly, so the
  // test depends only on how the range is marked.
  dlg.LumRangeScrollBar->SetValueSilent(60);
  dlg.DrawLumRangeHistograms();
  const TImage32& picture = dlg.SourceHistogramPicture;
  ASSERT_EQ(picture.Width, 128);
  // 20 % at each side: columns below 25.6 and above 102.4.
  auto red = [&](int x) { return (picture.Data[x] & 0x00FFFFFFu) == 0x003F0000u; };
  EXPECT_TRUE(red(0));
  // The pairs of columns tested lie on both sides of the limits: 25 is below 25.6 and marked while
  // 26 is not, and 102 is below 102.4 and left alone while 103 is marked.
  EXPECT_TRUE(red(25));
  EXPECT_FALSE(red(26));
  EXPECT_FALSE(red(102));
  EXPECT_TRUE(red(103));
  EXPECT_TRUE(red(127));
}

// Slider moves while render passes run: every change is written with the
// calculator paused and the renderer only reads published LUTs. Run under
// ThreadSanitizer to check the hand-over.
TEST_F(ColorMatchDlgTest, SliderMovesDuringRenderPassesEndConsistent) {
  Start();
  LoadImages(320, 240);
  {
    // The images are put in while no render pass reads them.
    const bool blocked = form->Doc.RendererBlock();
    TImageVBPP& processing = form->Doc.ProcessingImage();
    processing.Realloc(320, 240, false);
    FillPicture32(processing.Image32, 10);
    TImage32::Realloc(form->Doc.ProcessedImage(), 320, 240);
    if (blocked) form->Doc.RendererCreate();
  }
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  ASSERT_TRUE(dlg.PrepareSourceImages());
  dlg.show();
  // The number of passes before the moves, to prove at the end that rendering did go on in the
  // meantime.
  const uint64_t passes = form->Doc.LutRenderer->Passes();
  // The fixed seed gives the same sequence of slider values in each run; only the timing between
  // the threads varies.
  std::mt19937 rng(7);
  for (int i = 0; i < 20; ++i) {
    // The remainders keep the values inside the sliders' ranges: 10 plus 0 to 90 for Area, 0 to
    // 100 for Hue and 0 to 200 for White balance. The last one moves in four of the twenty rounds.
    dlg.AreaScrollBar->SetValue(10 + int(rng() % 91));
    dlg.HueMatchScrollBar->SetValue(int(rng() % 101));
    if (i % 5 == 0) dlg.MatchWhiteBalanceScrollBar->SetValue(int(rng() % 201));
    // Lets the calls queued for the GUI thread run between two moves, so that finished passes are
    // taken in while new changes are still coming.
    RunPendingGuiCalls();
  }
  // The comparison below makes sense only once the threads have come to rest. Before that the LUT
  // on show may belong to an earlier slider position.
  Settle();
  EXPECT_GT(form->Doc.LutRenderer->Passes(), passes);
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);
  // The LUT on show is the preset's.
  const auto shown = form->Doc.CurrentLut();
  // Compiled anew from the preset at the document's own LUT size, so that node i of one LUT
  // corresponds to node i of the other. The level counts are asserted equal before the loop
  // indexes both.
  const auto fresh = CompileDocumentLut(form->Doc, form->Doc.LutSize);
  ASSERT_TRUE(shown && fresh);
  ASSERT_EQ(shown->NumLevels, fresh->NumLevels);
  double worst = 0;
  for (int32_t i = 0; i < shown->NodeCount; ++i) {
    worst = std::max(worst, double(std::abs(shown->R[i] - fresh->R[i])));
    worst = std::max(worst, double(std::abs(shown->G[i] - fresh->G[i])));
    worst = std::max(worst, double(std::abs(shown->B[i] - fresh->B[i])));
  }
  // The largest difference over the three channels. The small allowance is for rounding; a LUT
  // left over from an earlier slider value would be expected to differ by more.
  EXPECT_LT(worst, 1e-6);
  EXPECT_TRUE(Shown("Exception").empty()) << Shown("Exception").front();
  dlg.hide();
  dlg.FreeSourceImages();
}

}  // namespace

namespace {

// With no source the three commands give the same message, which makes three. With a source in
// place, the command that needs a reference gets as far as asking for that one. No refused command
// may record a step.
TEST_F(ColorMatchDlgTest, ABGridCommandsNeedTheirImages) {
  Start();
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  Parts(*form).ABGridMatchCommands()->EqualizeHue1Click();
  Parts(*form).ABGridMatchCommands()->EqualizeAB1Click();
  Parts(*form).ABGridMatchCommands()->MatchABtoreference1Click();
  EXPECT_EQ(Shown("No image for processing. Can't continue.").size(), 3u);
  form->Doc.SourceImage.Realloc(64, 48, false);
  FillPicture32(form->Doc.SourceImage.Image32, 0);
  Parts(*form).ABGridMatchCommands()->MatchABtoreference1Click();
  EXPECT_EQ(Shown("No reference image for processing. Can't continue.").size(), 1u);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
}

TEST_F(ColorMatchDlgTest, ABGridCommandsLayTheGridAndRecordTheirStep) {
  Start();
  LoadImages(96, 64);
  // One command with the grid it should lay. The command is held as a pointer to a member
  // function, so that the same checks run for the three of them.
  struct TCase {
    void (TABGridMatchCommands::*Command)();
    const char* Caption;
    bool Circular;
    int32_t Cols;
  };
  // The commands run one after another on the same document, so the second has to replace the
  // circular 32-column grid of the first by a plain one with 33 columns. The third leaves the same
  // shape and caption as the second, so there the step count shows that it ran.
  for (const TCase& c : {TCase{&TABGridMatchCommands::EqualizeHue1Click, "A/B Hues Equalize", true, 32},
                         TCase{&TABGridMatchCommands::EqualizeAB1Click, "A/B equalize", false, 33},
                         TCase{&TABGridMatchCommands::MatchABtoreference1Click, "A/B equalize", false, 33}}) {
    // Read again in each round, because the command before has added a step.
    const int32_t steps = form->Doc.ActiveUndoList->Count();
    // Without the debug log no diagnosis window waits for the user.
    (Parts(*form).ABGridMatchCommands()->*c.Command)();
    Settle();
    ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1) << c.Caption;
    EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), c.Caption);
    const T2DEnvelopeDots& grid = *form->Doc.Preset->ABGrid->Highlights->Lattice;
    EXPECT_EQ(grid.Circular, c.Circular) << c.Caption;
    EXPECT_EQ(grid.Cols, c.Cols) << c.Caption;
    EXPECT_FALSE(grid.IsAtStart()) << c.Caption;
    EXPECT_TRUE(form->Doc.Preset->ABGrid->Enabled->GetBoolean());
    EXPECT_EQ(form->Doc.UpdateLockCount, 0);
  }
  EXPECT_TRUE(Shown("Exception").empty()) << Shown("Exception").front();
}

TEST_F(ColorMatchDlgTest, MatchABShowsItsCurveWindowsOnlyWithTheDebugLog) {
  Start();
  LoadImages(96, 64);
  int closed = 0;
  // The curve windows are modal and hold up the command until they are closed. Their event loop
  // still runs timers, so this one can count and close them from inside the command.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // Null while no modal window is open, in which case the tick does nothing.
    if (QWidget* w = QApplication::activeModalWidget()) {
      ++closed;
      w->close();
    }
  });
  closer.start(20);
  Parts(*form).ABGridMatchCommands()->MatchABtoreference1Click();
  // Checked between the two runs: since the count is still zero here, the three at the end come
  // from the second run alone.
  EXPECT_EQ(closed, 0);
  DebugMode = true;
  Parts(*form).ABGridMatchCommands()->MatchABtoreference1Click();
  // The flag is global, so it is cleared as soon as the command returns and does not reach other
  // tests.
  DebugMode = false;
  EXPECT_EQ(closed, 3);
}

}  // namespace

namespace {

// The reference preview shows the reference in its own colours, its aspect
// kept and centred in the picture: the pressed picture shows the reference
// copy, so its pixels can be compared one by one.
TEST_F(ColorMatchDlgTest, ReferencePreviewShowsTheReferencesColoursCentred) {
  Start();
  LoadImages(160, 120);
  bool checked = false;
  SetColorMatchDialogRunner([&](TVantorelColorMatchDlg& dlg) {
    dlg.show();
    TQelImage* picture = dlg.MatchingReferenceImage;
    // The picture shows the reference copy only while the button is held, so the image has to be
    // taken between press and release.
    QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    const TImage32& copy = dlg.ReferenceCopy;
    const QImage shown = picture->Background().Image().convertToFormat(QImage::Format_RGB32);
    QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Leaves without setting the flag, so a missing picture fails the check at the end of the test
    // instead of passing unnoticed.
    if (!copy.Data || shown.isNull()) return int(QDialog::Rejected);
    checked = true;
    const int W = shown.width(), H = shown.height();
    // A 4:3 reference in the wider box: full height, equal bands left and right.
    const int w = int(std::lround(double(copy.Width) * H / copy.Height)), left = (W - w) / 2;
    EXPECT_EQ(W - w - left - left, (W - w) % 2);
    // The colour at the left edge stands for the bands. The column just before the reference and
    // the one just after it must have the same colour, which fixes both the width and the centring
    // to the pixel.
    const QRgb band = shown.pixel(0, H / 2);
    EXPECT_EQ(shown.pixel(left - 1, H / 2), band);
    EXPECT_EQ(shown.pixel(left + w, H / 2), band);
    EXPECT_EQ(band & 0xFFFFFFu, dlg.palette().color(QPalette::Window).rgb() & 0xFFFFFFu);
    int worst = 0;
    double shownSum[3] = {}, referenceSum[3] = {};
    // Every seventh pixel in both directions is compared, which covers the picture with few reads.
    for (int y = 0; y < H; y += 7)
      for (int x = 0; x < w; x += 7) {
        // The order of the operations matters: y * Height / H is cut to a whole row first and only
        // then multiplied by Width. Multiplying by Width before dividing would land in the middle
        // of another row.
        const uint32_t p = copy.Data[int64_t(y) * copy.Height / H * copy.Width + int64_t(x) * copy.Width / w];
        const QRgb s = shown.pixel(left + x, y);
        const int want[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
        const int got[3] = {qRed(s), qGreen(s), qBlue(s)};
        for (int c = 0; c < 3; ++c) {
          worst = std::max(worst, std::abs(got[c] - want[c]));
          shownSum[c] += got[c];
          referenceSum[c] += want[c];
        }
      }
    // Two different measures. The limit of 3 per channel catches pixels in the wrong place or
    // colour, and the sums, held to within one percent, catch a slight cast that each single pixel
    // would let pass.
    EXPECT_LE(worst, 3);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(shownSum[c], referenceSum[c], referenceSum[c] * 0.01) << c;
    return int(QDialog::Rejected);
  });
  form->MenuEditAutoMatchcolorstoReference1Click();
  Settle();
  EXPECT_TRUE(checked);
}

}  // namespace

namespace {

// FNV-1a over bytes: a short name for a large output, so that a match can
// be compared with the one taken on the same fixture before its code was
// restructured.
class TDigest {
public:
  // Goes on from the present hash, so chained calls give one digest over all their bytes and the
  // order of the calls matters. Returning the object is what allows the chaining.
  TDigest& Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) FHash = (FHash ^ p[i]) * 0x100000001b3ULL;
    return *this;
  }
  TDigest& Add(const std::string& s) { return Add(s.data(), s.size()); }
  // A sample without data leaves the hash as it is. The raw bytes of the floats are hashed, so
  // even a change in the last bit gives another digest.
  TDigest& Add(const TSample32& s) { return s.Data ? Add(s.Data, sizeof(float) * size_t(s.Count)) : *this; }
  TDigest& Add(const TImage32& i) { return i.Data ? Add(i.Data, sizeof(uint32_t) * size_t(i.Size)) : *this; }
  // The dots are hashed in the form they are saved in, so a change of that format changes the
  // digest even where the curve stays the same.
  TDigest& Add(const TEnvelopeDots& d) {
    std::ostringstream stream(std::ios::binary);
    d.SaveToStream(stream);
    return Add(stream.str());
  }
  TDigest& Add(const TQelImage* picture) {
    // Row by row: the padding at a row's end holds no pixel.
    const QImage& image = picture->Background().Image();
    // The bytes that hold pixels in one row: a 32-bit picture 128 pixels wide has 512.
    const size_t row = size_t(image.width()) * size_t(image.depth()) / 8;
    for (int y = 0; y < image.height(); ++y) Add(image.constScanLine(y), row);
    return *this;
  }
  std::string Hex() const {
    // Sixteen digits and the closing zero. Leading zeros are printed, so digests have the same
    // length and can be compared as text.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(FHash));
    return text;
  }

private:
  uint64_t FHash = 0xcbf29ce484222325ULL;
};

// What the analysis and the match leave behind, one digest per output:
// the document's preset, the working reference, the de-grading curves, the
// distributions and histograms, and the pictures as shown.
std::vector<std::string> MatchDigests(TVantorelMainForm& form, TVantorelColorMatchDlg& dlg) {
  const TColorMatchAnalysis& a = dlg.Analysis;
  // These three gather many parts into one digest each. The order of the lists below is part of
  // the result, so reordering them would change the digests although no output moved.
  TDigest zones, histograms, pictures;
  for (const TColorDistributionPair* pair : {&a.Source, &a.Reference})
    for (const TColorDistributionZone* zone : {&pair->Main, &pair->Shadows})
      zones.Add(zone->Amount).Add(zone->Saturation).Add(zone->Lightness);
  for (const TSample32Holder* s : {&a.SourceLightness, &a.SourceCumulative, &a.SourceChroma, &a.ReferenceLightness,
                                   &a.ReferenceCumulative, &a.ReferenceChroma})
    histograms.Add(s->I);
  // Hashed as it lies in memory, so the digest also follows the layout of this type.
  histograms.Add(&a.Range, sizeof a.Range);
  for (const TQelImage* p : {dlg.MatchingReferenceImage, dlg.MatchingSourceDistributionImage,
                             dlg.MatchingReferenceDistributionImage, dlg.MatchingSourceHuesImage,
                             dlg.MatchingReferenceHuesImage, dlg.SourceHistogramImage, dlg.ReferenceHistogramImage})
    pictures.Add(p);
  // The name in front of each digest makes a failed comparison say which output moved.
  return {"preset " + TDigest().Add(form.Doc.PresetSnapshot(true)).Hex(),
          "reference " + TDigest().Add(dlg.WorkingReference).Hex(),
          "curves " + TDigest().Add(dlg.CurveR).Add(dlg.CurveG).Add(dlg.CurveB).Hex(),
          "zones " + zones.Hex(),
          "histograms " + histograms.Hex(),
          "pictures " + pictures.Hex()};
}

// The analysis and the match through the started window, step by step over
// the switches that take other roads (similar images, degrading, double
// grids, the processed source, smoothing off), compared with what the same
// steps gave when captured: a change of any output shows which one moved.
TEST_F(ColorMatchDlgTest, MatchOutputsStayAsCaptured) {
  Start();
  LoadImages(96, 72);
  // The dithered passes draw from the program's generator.
  RandomSeed(0x600d);
  std::vector<std::vector<std::string>> got;
  std::string accepted;
  SetColorMatchDialogRunner([&](TVantorelColorMatchDlg& dlg) {
    dlg.show();
    // The steps build on each other: nothing is reset between them, so a digest depends on the
    // steps before it, and inserting or moving one changes those that follow.
    got.push_back(MatchDigests(*form, dlg));
    dlg.DegradeReferenceCaption->SetValue(60);
    dlg.MatchingCurvesExtractorMethodComboBox->SetSelectorPosition(4);
    got.push_back(MatchDigests(*form, dlg));
    dlg.SimilarImagesGlyphSwitch->SetState(true);
    got.push_back(MatchDigests(*form, dlg));
    dlg.MatchingDoubleCheckBox->SetState(true);
    got.push_back(MatchDigests(*form, dlg));
    QTest::mouseDClick(dlg.MatchingSourceDistributionImage, Qt::LeftButton);
    got.push_back(MatchDigests(*form, dlg));
    // Switches smoothing off, and the white balance is lowered in the same step, so the last entry
    // covers both.
    QTest::keyClick(&dlg, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
    dlg.MatchWhiteBalanceScrollBar->SetValue(40);
    got.push_back(MatchDigests(*form, dlg));
    QTest::mouseClick(dlg.MatchOKButton, Qt::LeftButton);
    return dlg.result();
  });
  form->MenuEditAutoMatchcolorstoReference1Click();
  Settle();
  // Taken after OK. It must equal the preset digest of the last step, which shows that accepting
  // the dialog changes nothing in the preset any more.
  accepted = "preset " + TDigest().Add(form->Doc.PresetSnapshot(true)).Hex();
  // Captured again when the analysis stopped reading the reference through
  // the curve extraction's filters and the saturation match was held to
  // hues both images have (the curves stayed as they were).
  const std::vector<std::vector<std::string>> captured = {
      {"preset cf9a220f92f0fa72", "reference 43f3b1f111533333", "curves 4f55b4285cb9e594",
       "zones cb118d8ce630607f", "histograms 400c5efdb4f2225a", "pictures 6aab4eee9ec1bc10"},
      {"preset 29a50b68a8454c9a", "reference 34448fe6eb0bca96", "curves 9f8254c34c87e41d",
       "zones 58b148228ced13bd", "histograms 16d73eb2cbb29f46", "pictures c021e66127839d26"},
      {"preset fc4e62ea590e894a", "reference dad53c5f760f3821", "curves e4d32803f83aa56a",
       "zones 6c4aec30ec14b619", "histograms 57ef648514fff6f1", "pictures 9d19596b2b7fc260"},
      {"preset 2e9776d5f0e0ab88", "reference f3e57ab3b279be76", "curves 98b6bd2d1106bf48",
       "zones 4d408cfe951137c7", "histograms d2c85406dac3b8aa", "pictures b3c0af2142936851"},
      {"preset ff0b633d277c1418", "reference 795c007a92cff3e4", "curves 584f8e3f7ae89e38",
       "zones 1770daeac2792c4f", "histograms 98263d6509a26be9", "pictures cd46ae84038a831a"},
      {"preset 0bdf3e058c7c49c1", "reference 9b02455366d84887", "curves 9dcfc3e5e4f9110d",
       "zones 1764d3293ab86fff", "histograms 7496ee62d75ab6ef", "pictures a04ea5ca8a484bf2"},
  };
  // The complete list goes into the failure message, so that the digests of the whole run can be
  // read from a single failure.
  std::string all;
  for (size_t i = 0; i < got.size(); ++i)
    for (const std::string& line : got[i]) all += std::to_string(i) + " " + line + "\n";
  // The lengths are asserted first because the next loop uses one index for both lists.
  ASSERT_EQ(got.size(), captured.size()) << all << accepted;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], captured[i]) << "step " << i;
  EXPECT_EQ(accepted, "preset 0bdf3e058c7c49c1") << all;
  EXPECT_TRUE(Shown("Exception").empty()) << Shown("Exception").front();
}

}  // namespace

namespace {

// Captions and hints of the dialog's controls as the user reads them.
TEST_F(ColorMatchDlgTest, ControlsShowTheirCaptionsAndHints) {
  Start();
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  // A control with the texts it should show. For a combo box the caption is its items joined by
  // semicolons.
  struct TText {
    QWidget* Control;
    std::string Caption, Hint;
  };
  // The table holds plain widget pointers, so the caption is fetched according to the type each
  // control really has. A control of another type would give an empty text.
  auto caption = [](QWidget* w) -> std::string {
    if (auto* s = dynamic_cast<TGlyphScrollBarWithCaption*>(w)) return s->Caption();
    if (auto* g = dynamic_cast<TGlyphSwitch*>(w)) return g->Caption();
    if (auto* c = dynamic_cast<TQelComboBoxController*>(w)) return c->Caption();
    return "";
  };
  for (const TText& t : std::vector<TText>{
           {dlg.SimilarImagesGlyphSwitch, "Similar images",
            "If enabled, degrade curves are created to match the reference image to the source image"},
           {dlg.MatchingCurvesExtractorMethodComboBox,
            "Average;MinMaxMid;MinMaxMid 2;MinMax;MinMaxAvg;Red;Green;Blue;Equalize",
            "Method of degrading curves calculation"},
           {dlg.DegradeReferenceCaption, "Degrade ref.", "Degrade reference to analyze colors without grading effect"},
           {dlg.LumRangeScrollBar, "Lum range",
            "Luminance range around middle luminance value. Blacks and white areas can be discarded."},
           {dlg.AreaScrollBar, "Area", "Take areas of colors into account"},
           {dlg.MatchWhiteBalanceScrollBar, "White balance", "White balance matching"},
           {dlg.HueMatchingMethodComboBox, "Hue Redistribute;Nearest", ""},
           {dlg.MatchingDoubleCheckBox, "Double", "Enable separate A/B grids for highlights and shadows"},
           {dlg.ColorMatchLockedHueScrollBar, "Locked Hue", "Hue on A/B plane that will not change it's hue."},
           {dlg.LockWidthScrollBar, "Locked Range", "Range of locked hues"},
           {dlg.HueMatchScrollBar, "Hue", ""},
           {dlg.SaturationMatchScrollBar, "Saturation", ""},
           {dlg.LuminanceMatchScrollBar, "Luminance", ""},
           {dlg.MatchingRGBGradingScrollBar, "Curves Grading", ""},
           {dlg.PreviewLockedHuesGlyphSwitch, "", "Preview locked hues"},
           {dlg.MatchCompareCheckBox, "Compare", "Compare Reference and Processed image"},
           {dlg.ColorMatchResetButton, "R", "Reset Luminance and Saturation curves"},
           {dlg.MatchingToZeroGlyphSwitch, "0", "Reset Luminance and Saturation curves"},
           {dlg.UndoGlyphSwitch, "Undo", "Undo"},
           {dlg.RedoGlyphSwitch, "Redo", "Redo"},
           {dlg.PrevReferenceGlyphSwitch, "<", ""},
           {dlg.NextReferenceGlyphSwitch, ">", ""}}) {
    ASSERT_NE(t.Control, nullptr) << t.Caption;
    EXPECT_EQ(caption(t.Control), t.Caption) << t.Control->objectName().toStdString();
    EXPECT_EQ(t.Control->toolTip().toStdString(), t.Hint) << t.Control->objectName().toStdString();
  }
  EXPECT_EQ(dlg.MatchOKButton->text(), "OK");
  EXPECT_EQ(dlg.MatchCancelButton->text(), "Cancel");
  std::vector<std::string> labels;
  // Only labels placed directly on the dialog are taken, not those inside composite controls. They
  // are sorted because the order they are found in says nothing about the layout, and the expected
  // list is alphabetical.
  for (const QLabel* l : dlg.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) labels.push_back(l->text().toStdString());
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"Analysis", "Curves Degrade method", "Hue Method", "Matching", "Model",
                                              "Reference", "Reference distribution", "Source distribution"}));
}

// The dialog as laid out: every control inside it and clear of the others
// (only "<" and ">" lie on the reference preview, in its lower corners),
// the sliders one under another in the order of the analysis and the match,
// and each caption above what it names.
TEST_F(ColorMatchDlgTest, LayoutKeepsControlsInsideApartAndInOrder) {
  Start();
  TVantorelColorMatchDlg& dlg = *Parts(*form).ColorMatchDlg();
  dlg.show();
  // Lets the events of showing the dialog be handled before positions are read.
  QApplication::processEvents();
  const QRect inside = dlg.rect();
  std::vector<QWidget*> controls;
  // Direct children only, since parts of a composite control naturally lie inside it. Controls
  // that are hidden in the dialog are left out, as they may share a place with others.
  for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisibleTo(&dlg)) controls.push_back(w);
  ASSERT_GE(controls.size(), 40u);
  // Labels are named by their text and other controls by their object name, to make the failure
  // messages readable.
  auto name = [](const QWidget* w) {
    const QLabel* l = qobject_cast<const QLabel*>(w);
    return l ? l->text().toStdString() : w->objectName().toStdString();
  };
  auto onPreview = [&](const QWidget* w) {
    return w == dlg.PrevReferenceGlyphSwitch || w == dlg.NextReferenceGlyphSwitch;
  };
  for (const QWidget* a : controls) {
    EXPECT_TRUE(inside.contains(a->geometry())) << name(a);
    EXPECT_GT(a->width(), 0) << name(a);
    for (const QWidget* b : controls) {
      // Comparing the addresses takes each pair once and skips a control paired with itself.
      if (a >= b) continue;
      // For the two arrow switches overlapping the preview is not merely allowed but required; for
      // the other pairs any overlap is a failure.
      const bool expected = (onPreview(a) && b == dlg.MatchingReferenceImage) ||
                            (onPreview(b) && a == dlg.MatchingReferenceImage);
      EXPECT_EQ(a->geometry().intersects(b->geometry()), expected) << name(a) << " / " << name(b);
    }
  }
  const QRect preview = dlg.MatchingReferenceImage->geometry();
  EXPECT_TRUE(preview.contains(dlg.PrevReferenceGlyphSwitch->geometry()));
  EXPECT_TRUE(preview.contains(dlg.NextReferenceGlyphSwitch->geometry()));
  EXPECT_LT(dlg.PrevReferenceGlyphSwitch->geometry().left(), preview.center().x());
  EXPECT_GT(dlg.NextReferenceGlyphSwitch->geometry().left(), preview.center().x());
  EXPECT_GT(dlg.PrevReferenceGlyphSwitch->geometry().top(), preview.center().y());
  const std::vector<QWidget*> column = {
      dlg.DegradeReferenceCaption,      dlg.LumRangeScrollBar,     dlg.AreaScrollBar,
      dlg.MatchWhiteBalanceScrollBar,   dlg.ColorModelComboBox,    dlg.MatchingDoubleCheckBox,
      dlg.ColorMatchLockedHueScrollBar, dlg.LockWidthScrollBar,    dlg.HueMatchScrollBar,
      dlg.SaturationMatchScrollBar,     dlg.LuminanceMatchScrollBar, dlg.MatchingRGBGradingScrollBar,
      dlg.HueMatchingMethodComboBox,    dlg.HuesImage,             dlg.ShowEffectCheckBox,
      dlg.UndoGlyphSwitch,              dlg.MatchOKButton};
  // bottom() is the last row inside a rectangle: top 0 and height 10 give 9. A control directly
  // beneath therefore passes, and an overlap of that one row is ruled out by the pairs checked
  // above.
  for (size_t i = 1; i < column.size(); ++i)
    EXPECT_GE(column[i]->geometry().top(), column[i - 1]->geometry().bottom()) << name(column[i]);
  // The analysis column lies right of every picture.
  for (const QWidget* p : {static_cast<QWidget*>(dlg.MatchingReferenceImage), static_cast<QWidget*>(dlg.MatchingReferenceHuesImage)})
    EXPECT_LT(p->geometry().right(), dlg.AreaScrollBar->geometry().left());
  auto labelled = [&](const char* text) {
    for (QLabel* l : dlg.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (l->text() == text) return l->geometry();
    return QRect();
  };
  EXPECT_LE(labelled("Reference").bottom(), preview.top());
  EXPECT_LE(labelled("Source distribution").bottom(), dlg.MatchingSourceDistributionImage->geometry().top());
  EXPECT_LE(labelled("Reference distribution").bottom(), dlg.MatchingReferenceDistributionImage->geometry().top());
  EXPECT_LE(labelled("Hue Method").bottom(), dlg.HueMatchingMethodComboBox->geometry().top());
  EXPECT_LE(labelled("Analysis").bottom(), dlg.SimilarImagesGlyphSwitch->geometry().top());
  EXPECT_LE(dlg.MatchingSourceDistributionImage->geometry().bottom(), dlg.SourceHistogramImage->geometry().top());
  dlg.hide();
}

}  // namespace


namespace {

// Where a circular lattice folds over: its spokes out of turn, a spoke
// whose rings do not lie one beyond the other, or two of its lines (rings
// and spokes) crossing.
struct TLatticeFolds {
  // The starting values of the two minima lie above anything that can be measured. Steps are
  // brought to at most half a turn, so the first spoke already replaces the 1. A step of zero or
  // less means a spoke lying on or behind the one before it.
  double RimStep = 1;        // the smallest turn from one spoke's rim dot to the next
  double Turns = 0;          // the rim's turns summed: 1 for a lattice that goes round once
  double RadiusStep = 1e9;   // the smallest step out from one ring to the next along a spoke
  int32_t Crossings = 0;     // pairs of lines that cross
};

// Measures a circular lattice in one pass over its spokes, collecting its lines on the way, and
// then tests the lines against each other in pairs. Columns are the spokes and rows the rings,
// with the last row as the rim.
TLatticeFolds FoldsOf(const T2DEnvelopeDots& l) {
  TLatticeFolds o;
  const double cx = (l.MinX + l.MaxX) / 2.0, cy = (l.MinY + l.MaxY) / 2.0;
  const auto dot = [&](int32_t i, int32_t j) -> const TDotPoint& {
    // Columns wrap round, so column Cols is column 0 again and the last spoke has a neighbour.
    // Rows do not wrap and must be in range.
    return l.Dots[size_t((i % l.Cols + l.Cols) % l.Cols)][size_t(j)];
  };
  // Spokes are laid clockwise from +Y.
  const auto turn = [&](const TDotPoint& d) { return std::atan2(d.X - cx, d.Y - cy) / (2 * std::numbers::pi); };
  const auto radius = [&](const TDotPoint& d) { return std::hypot(d.X - cx, d.Y - cy); };
  struct TLine {
    std::array<double, 4> P;
  };
  std::vector<TLine> lines;
  for (int32_t i = 0; i < l.Cols; ++i) {
    double step = turn(dot(i + 1, l.Rows - 1)) - turn(dot(i, l.Rows - 1));
    // Brings the step into the range from -0.5 to 0.5, since the angle jumps by a whole turn at
    // one place on the rim. With 32 even spokes the step from spoke 16 (0.5) to spoke 17
    // (-0.46875) is -0.96875 and becomes 0.03125, which is 1/32.
    step -= std::floor(step + 0.5);
    o.RimStep = std::min(o.RimStep, step);
    // Around a closed rim the steps add up to a whole number. The sum alone would not show a spoke
    // that turns back and is made up for later, which is why the smallest step is kept as well.
    o.Turns += step;
    for (int32_t j = 0; j + 1 < l.Rows; ++j) {
      // The distance from the centre must grow from ring to ring. A negative value means that an
      // outer dot has slipped inside the one before it.
      o.RadiusStep = std::min(o.RadiusStep, radius(dot(i, j + 1)) - radius(dot(i, j)));
      lines.push_back({{double(dot(i, j).X), double(dot(i, j).Y), double(dot(i, j + 1).X), double(dot(i, j + 1).Y)}});
    }
    // Row 0 gives no ring lines, only the inner ends of the spokes. For 32 spokes and 12 rings
    // that makes 352 pieces of spokes and 352 of rings, or 704 lines.
    for (int32_t j = 1; j < l.Rows; ++j)
      lines.push_back({{double(dot(i, j).X), double(dot(i, j).Y), double(dot(i + 1, j).X), double(dot(i + 1, j).Y)}});
  }
  // Two lines cross when the ends of each lie on both sides of the other,
  // farther from it than the rounding of the dots to whole plane units can
  // bring them (half a unit in each direction for each dot).
  const auto side = [](const std::array<double, 4>& p, double x, double y) {
    const double length = std::hypot(p[2] - p[0], p[3] - p[1]);
    // The signed distance of a point from the line. For the line from (0,0) to (10,0) the point
    // (5,2) is at 2 and counts as one side, while (5,1) is within 1.5 and counts as lying on the
    // line. A line of no length has no sides and so crosses nothing.
    const double d = length > 0 ? ((p[2] - p[0]) * (y - p[1]) - (p[3] - p[1]) * (x - p[0])) / length : 0;
    return d > 1.5 ? 1 : d < -1.5 ? -1 : 0;
  };
  for (size_t a = 0; a < lines.size(); ++a)
    for (size_t b = a + 1; b < lines.size(); ++b) {
      const auto& p = lines[a].P;
      const auto& q = lines[b].P;
      // Both halves are needed: the ends of one line can lie on both sides of the other's
      // extension without the two meeting. Lines that share a dot are not counted, because that
      // dot is at distance 0 and makes a product zero.
      if (side(p, q[0], q[1]) * side(p, q[2], q[3]) < 0 && side(q, p[0], p[1]) * side(q, p[2], p[3]) < 0)
        ++o.Crossings;
    }
  return o;
}

// One photo of a chart matched to another of the same chart, darker and
// framed otherwise (the hues the two show in differing amounts): the A/B
// lattice keeps its spokes in turn and its rings apart, and no two of its
// lines cross.
TEST_F(ColorMatchDlgTest, MatchingOnePhotoOfAChartToAnotherFoldsNothing) {
  VANTOREL_REQUIRE_SHARED(source, "plantcv/source2_img.png");
  VANTOREL_REQUIRE_SHARED(reference, "plantcv/target_img.png");
  Start();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(source.string(), false, true, true));
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadReferencePicture(reference.string()));
  Settle();
  AcceptTheDialog();
  form->MenuEditAutoMatchcolorstoReference1Click();
  Settle();
  const T2DEnvelopeDots& grid = *form->Doc.Preset->ABGrid->Highlights->Lattice;
  // FoldsOf joins the last spoke to the first, which has a meaning only for a circular lattice, so
  // this is asserted before it is called.
  ASSERT_TRUE(grid.Circular);
  // The circular lattice of the largest grid size: 32 spokes, 12 rings.
  EXPECT_EQ(grid.Cols, 32);
  EXPECT_EQ(grid.Rows, 12);
  const TLatticeFolds folds = FoldsOf(grid);
  EXPECT_GT(folds.RimStep, 0);
  // Tells a lattice that goes round once from one that winds twice or not at all. The tolerance is
  // for the sum of 32 rounded steps.
  EXPECT_NEAR(folds.Turns, 1.0, 1e-6);
  EXPECT_GT(folds.RadiusStep, 0);
  EXPECT_EQ(folds.Crossings, 0);
}

// A reference whose hues are the source's turned by 40 degrees in the
// working model: matched with full hue depth (no saturation, luminance or
// white balance change, no locked range), the graded source's hues come
// near the reference's: each spoke is turned by what the hues along its own
// direction ask.
TEST_F(ColorMatchDlgTest, HueMatchingTurnsTheSourceHuesTowardsTheReferences) {
  Start();
  const int32_t w = 128, h = 96;
  form->Doc.SourceImage.Realloc(w, h, false);
  TImage32& sourcePixels = form->Doc.SourceImage.Image32;
  Parts(*form).ReferenceImage() = TImage64Holder(w, h);
  const TColorModelConverter forward = ColorModelForward(), inverse = ColorModelInverse();
  const double turnBy = 40.0 * std::numbers::pi / 180.0;
  // Turns a channel from the range 0 to 1 into a byte, with colours outside the range held at its
  // ends; 0.5 becomes 128. The limits are written as long because lround returns that type and
  // clamp wants one type for all three.
  const auto level = [](float v) { return uint32_t(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Three groups of moderately saturated hues (120, 200 and 300 degrees,
      // each 20 degrees wide) at middle lightness: away from the locked hue
      // (65 degrees), which keeps its place, before and after the turn.
      const double groups[3] = {120, 200, 300};
      // A third of 128 is 42, which leaves the columns 126 and 127 over. They would fall into a
      // fourth group, so the index is held at 2 and they join the last one, starting again at its
      // first hue.
      const int32_t third = w / 3;
      const double degrees = groups[std::min(x / third, 2)] + 20.0 * ((x % third) / double(third) - 0.5);
      // The chroma c grows from 18 in the top row to just under 28 in the bottom row, so the hues
      // are present at more than one distance from neutral.
      const double a = degrees * std::numbers::pi / 180.0, c = 18 + 10.0 * y / h;
      float r = 0, g = 0, b = 0;
      inverse(r, g, b, 55.0f, float(c * std::cos(a)), float(c * std::sin(a)));
      sourcePixels.Data[int64_t(y) * w + x] = 0xFF000000u | level(r) << 16 | level(g) << 8 | level(b);
      // Same lightness and chroma as the source pixel, with only the angle changed, so apart from
      // rounding to bytes the hue is the one thing in which the two pictures differ.
      inverse(r, g, b, 55.0f, float(c * std::cos(a + turnBy)), float(c * std::sin(a + turnBy)));
      Parts(*form).ReferenceImage()->Data[int64_t(y) * w + x] = {uint16_t(level(r) * 257), uint16_t(level(g) * 257),
                                                                 uint16_t(level(b) * 257), 65535};
    }
  Parts(*form).ViewFeed()->SourceImageChanged();
  Parts(*form).ViewFeed()->ReferenceImageChanged();
  Settle();
  SetColorMatchDialogRunner([&](TVantorelColorMatchDlg& dlg) {
    dlg.show();
    dlg.MatchWhiteBalanceScrollBar->SetValue(0);
    dlg.LockWidthScrollBar->SetValue(0);
    dlg.SaturationMatchScrollBar->SetValue(0);
    dlg.LuminanceMatchScrollBar->SetValue(0);
    dlg.HueMatchScrollBar->SetValue(100);
    QTest::mouseClick(dlg.MatchOKButton, Qt::LeftButton);
    return dlg.result();
  });
  form->MenuEditAutoMatchcolorstoReference1Click();
  Settle();
  // The accepted preset is compiled and applied to the source here, apart from the window's own
  // rendering, so the result depends only on what the match wrote into the preset.
  const std::unique_ptr<T3DLUTWithStatistics> lut = CompileDocumentLut(form->Doc, 33);
  ASSERT_NE(lut, nullptr);
  TImage32Holder graded(w, h);
  lut->ProcessImage(sourcePixels, *graded, false);
  // The mean turn, in the working model, from each graded pixel to its
  // reference pixel, and from each source pixel to it.
  const auto hueOf = [&](uint32_t p) {
    // The converter fills its first three arguments from the last three. The hue is the angle of
    // the colour in the a/b plane, in radians.
    float l = 0, a = 0, b = 0;
    forward(l, a, b, ((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f);
    return std::atan2(double(b), double(a));
  };
  // The shorter way round between two angles: 350 and 10 degrees are 20 apart, not 340.
  const auto apart = [](double u, double v) { return std::abs(std::remainder(u - v, 2 * std::numbers::pi)); };
  double before = 0, after = 0;
  for (int64_t i = 0; i < graded->Size; ++i) {
    const TRGBAPixel64& r = Parts(*form).ReferenceImage()->Data[i];
    // Taking the high byte undoes the multiplication by 257 exactly, so the reference is compared
    // as the bytes it was made from.
    const uint32_t ref = 0xFF000000u | uint32_t(r.R >> 8) << 16 | uint32_t(r.G >> 8) << 8 | uint32_t(r.B >> 8);
    before += apart(hueOf(sourcePixels.Data[i]), hueOf(ref));
    after += apart(hueOf(graded->Data[i]), hueOf(ref));
  }
  before /= double(graded->Size), after /= double(graded->Size);
  // The source starts about 40 degrees, or 0.7 radians, away from the reference. The grading has
  // to bring the mean below half of what was measured, so a match that moves the hues only
  // slightly fails.
  EXPECT_LT(after, before / 2) << "mean hue apart (radians): source " << before << ", graded " << after;
  // Turning the three groups of hues must not be paid for with a folded lattice.
  EXPECT_TRUE(FoldsOf(*form->Doc.Preset->ABGrid->Highlights->Lattice).Crossings == 0);
}

}  // namespace
