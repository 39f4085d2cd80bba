#include "app/dialogs/VantorelColorMatrixDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/FormsTestSupport.h"
#include "colour/CIEObserver.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"

using namespace vantorel::test;

namespace {

int Entry(const char* name) {
  for (int i = 0; i < ColorSpaceEntryCount; ++i)
    if (std::string(ColorMatrixSpaces()[size_t(i)].Name) == name) return i;
  return -1;
}

class ColorMatrixDlgTest : public MainFormTest {
protected:
  void TearDown() override {
    FreeColorMatrixDlg();
    MainFormTest::TearDown();
  }
};

}  // namespace

TEST_F(ColorMatrixDlgTest, NamedEntriesFillTheFieldsAndTheirWhite) {
  TVantorelColorMatrixDlg& dlg = VantorelColorMatrixDlg();
  EXPECT_EQ(dlg.InputPrimariesComboBox->count(), 35);
  EXPECT_EQ(dlg.InputWhiteComboBox->count(), 6);
  dlg.InputPrimariesComboBox->setCurrentIndex(Entry("ACES AP0"));
  EXPECT_EQ(dlg.InputWhiteComboBox->currentText().toStdString(), "D60");
  EXPECT_EQ(dlg.InputEdits[0]->text().toStdString(), "0.7347");
  EXPECT_EQ(dlg.InputPrimariesComboBox->currentIndex(), Entry("ACES AP0"));  // not switched to Custom
  dlg.InputPrimariesComboBox->setCurrentIndex(Entry("ProPhoto"));
  EXPECT_EQ(dlg.InputWhiteComboBox->currentText().toStdString(), "D50");
  dlg.InputPrimariesComboBox->setCurrentIndex(Entry("XYZ"));
  EXPECT_EQ(dlg.InputWhiteComboBox->currentText().toStdString(), "D50");  // kept
  // Typing switches that side to Custom.
  dlg.OutputPrimariesComboBox->setCurrentIndex(Entry("Rec. 2020"));
  dlg.OutputEdits[3]->setText("0.7000");
  EXPECT_EQ(dlg.OutputPrimariesComboBox->currentIndex(), 34);
  EXPECT_EQ(dlg.OutputWhiteComboBox->currentIndex(), 5);
  EXPECT_EQ(dlg.InputPrimariesComboBox->currentIndex(), Entry("XYZ"));
  EXPECT_EQ(dlg.ChartDots[1][1][1], 700);
}

TEST_F(ColorMatrixDlgTest, UpAndDownStepTheFields) {
  TVantorelColorMatrixDlg& dlg = VantorelColorMatrixDlg();
  QLineEdit* e = dlg.InputEdits[0];
  e->setText("0.6400");
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QCoreApplication::sendEvent(e, &up);
  EXPECT_EQ(e->text().toStdString(), "0.6405");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(e, &down);
  QCoreApplication::sendEvent(e, &down);
  EXPECT_EQ(e->text().toStdString(), "0.6395");
}

TEST_F(ColorMatrixDlgTest, ChartIsGreyOutsideAndColouredAtTheWhite) {
  TVantorelColorMatrixDlg& dlg = VantorelColorMatrixDlg();
  dlg.FormShow();
  const TBitmap& chart = dlg.ChartBackground;
  ASSERT_GT(chart.Width(), 0);
  const auto at = [&](double x, double y) {
    const int c = int(std::lround((x + 0.1) * chart.Width()));
    const int r = chart.Height() - int(std::lround((y + 0.1) * chart.Height()));
    return chart.Image().pixel(c, r) & 0xFFFFFFu;
  };
  EXPECT_EQ(at(0.05, 0.05), 0x404040u);
  EXPECT_NE(at(0.3127, 0.3290), 0x404040u);
}

TEST_F(ColorMatrixDlgTest, CommandWritesThePublishedMatrixIntoTheMixer) {
  auto form = StartedForm();
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  {
    ScopedModalRunner runner([](QDialog& d) {
      auto& dlg = dynamic_cast<TVantorelColorMatrixDlg&>(d);
      dlg.FormShow();
      dlg.InputPrimariesComboBox->setCurrentIndex(Entry("sRGB / Rec. 709"));
      dlg.OutputPrimariesComboBox->setCurrentIndex(Entry("Rec. 2020"));
      dlg.accept();
      return int(QDialog::Accepted);
    });
    form->Createcolorspacetransformmatrix1Click(false);
  }
  TMixerMatrix m;
  form->Doc.Preset->ChannelMixer->ApplyWheel(m);
  const double expected[3][3] = {{0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.At(r, c), expected[r][c], 0.01) << r << c;
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Create color space transform matrix");

  // An output white with y = 0 is refused and the mixer left alone.
  {
    ScopedModalRunner runner([](QDialog& d) {
      auto& dlg = dynamic_cast<TVantorelColorMatrixDlg&>(d);
      dlg.OutputEdits[7]->setText("0.0000");
      dlg.accept();
      return int(QDialog::Accepted);
    });
    form->Createcolorspacetransformmatrix1Click(false);
  }
  TMixerMatrix after;
  form->Doc.Preset->ChannelMixer->ApplyWheel(after);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(after.At(r, c), m.At(r, c));
  EXPECT_EQ(Shown("Can't create").size(), 1u);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  CloseAndWait(*form);
}
