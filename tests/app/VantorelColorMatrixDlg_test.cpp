/*
 * Exercises the colour matrix dialog without a user, first alone and then through the main form's
 * commands. The direct tests take the dialog from VantorelColorMatrixDlg(), set its combo boxes
 * and edits, and read the fields and chart back. The command tests install a ScopedModalRunner
 * whose lambda plays the user while the dialog is modal. The result is then read from the preset's
 * channel mixer and, in one of them, the undo list. The eight edits of a side are ordered as x and
 * y of red, green, blue and white, so index 3 is green y and index 7 is white y.
 */
#include "app/dialogs/VantorelColorMatrixDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <QMenu>

#include <lcms2.h>

#include <cmath>
#include <filesystem>

#include "app/FormsTestSupport.h"
#include "app/pages/ChannelsPage.h"
#include "base/ImageHolder.h"
#include "colour/CIEObserver.h"
#include "io/Images_FreeImage.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "support/TestSupport.h"

using namespace vantorel::test;

namespace {

// Looks an entry up by its exact name, so the tests don't depend on the order of the table. An
// unknown name gives -1, which a QComboBox takes as no selection.
int Entry(const char* name) {
  for (int i = 0; i < ColorSpaceEntryCount; ++i)
    if (std::string(ColorMatrixSpaces()[size_t(i)].Name) == name) return i;
  return -1;
}

// x, y of an XYZ tag of the profile file, as the profile states it.
bool TagChromaticity(cmsHPROFILE profile, cmsTagSignature tag, double& x, double& y) {
  // The tag data belongs to the profile handle: it must not be freed here, and it is gone once the
  // profile is closed. That is why the values are copied out as plain doubles.
  const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
  if (!xyz) return false;
  // Dividing by the sum removes the luminance. For the D50 white, X 0.9642, Y 1 and Z 0.8249 add
  // up to 2.7891, which gives x 0.3457 and y 0.3585.
  const double sum = xyz->X + xyz->Y + xyz->Z;
  x = xyz->X / sum;
  y = xyz->Y / sum;
  return true;
}

// Text that isn't a number reads as 0, so an empty field shows up as a mismatch rather than an
// error.
double Field(const QLineEdit* edit) { return edit->text().toDouble(); }

class ColorMatrixDlgTest : public MainFormTest {
protected:
  // The dialog is freed before the base fixture cleans up, so that entries chosen in one test
  // don't carry over to the next.
  void TearDown() override {
    FreeColorMatrixDlg();
    MainFormTest::TearDown();
  }
};

}  // namespace

TEST_F(ColorMatrixDlgTest, NamedEntriesFillTheFieldsAndTheirWhite) {
  TVantorelColorMatrixDlg& dlg = VantorelColorMatrixDlg();
  // These counts fix the last indexes, 34 for primaries and 5 for whites, which are the Custom
  // entries expected after typing below.
  EXPECT_EQ(dlg.InputPrimariesComboBox->count(), 35);
  EXPECT_EQ(dlg.InputWhiteComboBox->count(), 6);
  // Filling the edits from a named entry changes their text just as typing does. The dialog must
  // tell the two apart, or the choice would fall to Custom at once.
  dlg.InputPrimariesComboBox->setCurrentIndex(Entry("ACES AP0"));
  EXPECT_EQ(dlg.InputWhiteComboBox->currentText().toStdString(), "D60");
  EXPECT_EQ(dlg.InputEdits[0]->text().toStdString(), "0.7347");
  EXPECT_EQ(dlg.InputPrimariesComboBox->currentIndex(), Entry("ACES AP0"));  // not switched to Custom
  dlg.InputPrimariesComboBox->setCurrentIndex(Entry("ProPhoto"));
  EXPECT_EQ(dlg.InputWhiteComboBox->currentText().toStdString(), "D50");
  // XYZ brings no white of its own, so the D50 set by ProPhoto before it has to remain.
  dlg.InputPrimariesComboBox->setCurrentIndex(Entry("XYZ"));
  EXPECT_EQ(dlg.InputWhiteComboBox->currentText().toStdString(), "D50");  // kept
  // Typing switches that side to Custom.
  dlg.OutputPrimariesComboBox->setCurrentIndex(Entry("Rec. 2020"));
  dlg.OutputEdits[3]->setText("0.7000");
  EXPECT_EQ(dlg.OutputPrimariesComboBox->currentIndex(), 34);
  EXPECT_EQ(dlg.OutputWhiteComboBox->currentIndex(), 5);
  EXPECT_EQ(dlg.InputPrimariesComboBox->currentIndex(), Entry("XYZ"));
  // The indexes read as output side, green, y, and the chart keeps the coordinate in thousandths:
  // 0.7000 becomes 700.
  EXPECT_EQ(dlg.ChartDots[1][1][1], 700);
}

TEST_F(ColorMatrixDlgTest, UpAndDownStepTheFields) {
  TVantorelColorMatrixDlg& dlg = VantorelColorMatrixDlg();
  QLineEdit* e = dlg.InputEdits[0];
  e->setText("0.6400");
  // One key press moves the value by 0.0005. From 0.6400, Up gives 0.6405, and two Downs pass
  // 0.6400 again to reach 0.6395.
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
  // The pixel lookups below need a drawn bitmap, so an empty chart ends the test here.
  ASSERT_GT(chart.Width(), 0);
  // Maps a chromaticity to a pixel. The chart covers one unit on each axis starting at -0.1, and
  // rows count downwards while y grows upwards. With a size of 400, the point (0.05, 0.05) lands
  // on column 60 and row 340. The mask drops the alpha byte that QImage::pixel returns.
  const auto at = [&](double x, double y) {
    const int c = int(std::lround((x + 0.1) * chart.Width()));
    const int r = chart.Height() - int(std::lround((y + 0.1) * chart.Height()));
    return chart.Image().pixel(c, r) & 0xFFFFFFu;
  };
  // This point lies outside the spectral locus, so it has the plain grey background. The next one
  // is the D65 white, well inside.
  EXPECT_EQ(at(0.05, 0.05), 0x404040u);
  EXPECT_NE(at(0.3127, 0.3290), 0x404040u);
}

TEST_F(ColorMatrixDlgTest, CommandWritesThePublishedMatrixIntoTheMixer) {
  auto form = StartedForm();
  // The count before the command is also the zero-based index of the step it adds, which is how
  // the caption is fetched later.
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  {
    // The runner has to exist before the command opens its dialog, and the inner block ends its
    // life before the next runner is set up.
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
  // Both spaces have a D65 white, so each row sums to 1 and neutral colours stay neutral, for
  // example 0.6274 + 0.3293 + 0.0433 = 1.
  const double expected[3][3] = {{0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.At(r, c), expected[r][c], 0.01) << r << c;
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Create color space transform matrix");

  // An output white with y = 0 is refused and the mixer left alone.
  {
    ScopedModalRunner runner([](QDialog& d) {
      auto& dlg = dynamic_cast<TVantorelColorMatrixDlg&>(d);
      // Turning a white's x and y into XYZ divides by y, so zero has no usable result.
      dlg.OutputEdits[7]->setText("0.0000");
      dlg.accept();
      // The runner still answers Accepted, so the command can't rely on the dialog's result code
      // alone to leave the mixer untouched.
      return int(QDialog::Accepted);
    });
    form->Createcolorspacetransformmatrix1Click(false);
  }
  TMixerMatrix after;
  form->Doc.Preset->ChannelMixer->ApplyWheel(after);
  // Exact equality is right here, unlike the tolerance above, because nothing should have been
  // recomputed.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(after.At(r, c), m.At(r, c));
  EXPECT_EQ(Shown("Can't create").size(), 1u);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  CloseAndWait(*form);
}

// "Auto by image profile" and "Auto by profile" in the started program: an
// image carrying an RGB profile is opened from the File menu, the channel
// mixer's "Create color space transform matrix..." shows the primaries and
// the white of that profile as its connection space has them (the profile's
// own colorant tags, and the connection space's D50 white they are adapted
// to), and OK turns them into the mixer's matrix.
TEST_F(ColorMatrixDlgTest, AutoEntriesTakeTheWorkImagesProfile) {
  const std::filesystem::path profiles[] = {"/usr/share/color/icc/colord/AdobeRGB1998.icc",
                                            "/usr/share/color/icc/colord/ProPhotoRGB.icc",
                                            "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"};
  auto form = StartedForm();
  ASSERT_NE(Parts(*form).ChannelsEditor(), nullptr);
  // The action is found by its visible caption and triggered later, so the test also covers the
  // link from the popup menu to the command.
  QAction* create = nullptr;
  for (QAction* a : Parts(*form).ChannelsEditor()->ChannelMixerPopupMenu->actions())
    if (PlainCaption(a->text()) == "Create color space transform matrix...") create = a;
  ASSERT_NE(create, nullptr);
  int tried = 0;
  for (const std::filesystem::path& file : profiles) {
    // Which profiles exist depends on the machine. Missing ones are passed over, and the test is
    // skipped when none was found.
    if (!std::filesystem::exists(file)) continue;
    SCOPED_TRACE(file.string());
    ++tried;
    const std::string bytes = ReadFileBytes(file);
    TICCProfileBlob blob;
    blob.Data.assign(bytes.begin(), bytes.end());
    TImage64Holder picture(16, 12);
    // The pixel content is arbitrary, as the expectations depend on the embedded profile and not
    // on the colours.
    for (int64_t i = 0; i < picture->Size; ++i) picture->Data[i] = {30000, 20000, 10000, 65535};
    const std::filesystem::path image = dir / (file.stem().string() + ".tif");
    ASSERT_TRUE(SaveImage64ToFile(picture.I, image, blob));
    {
      ScopedDialogAnswer chosen(image.string());
      QAction* open = MenuItem(*form, "File", "Open image...");
      ASSERT_NE(open, nullptr);
      open->trigger();
    }
    // Opening goes on in other threads, so they must settle before the document is read.
    SettleThreads(*form);
    ASSERT_EQ(form->Doc.SourceImageSize[0], 16);

    // The expected values come straight from the same bytes through lcms, independent of the
    // program's own reading of the image.
    cmsHPROFILE own = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    ASSERT_NE(own, nullptr);
    double want[8] = {};
    ASSERT_TRUE(TagChromaticity(own, cmsSigRedColorantTag, want[0], want[1]));
    ASSERT_TRUE(TagChromaticity(own, cmsSigGreenColorantTag, want[2], want[3]));
    ASSERT_TRUE(TagChromaticity(own, cmsSigBlueColorantTag, want[4], want[5]));
    cmsCloseProfile(own);
    // The connection space's white, to which the colorants are adapted.
    want[6] = cmsD50_xyY()->x;
    want[7] = cmsD50_xyY()->y;

    double shown[8] = {};
    std::string inputName, whiteName;
    TMixerMatrix written{};
    {
      ScopedModalRunner runner([&](QDialog& d) {
        auto& dlg = dynamic_cast<TVantorelColorMatrixDlg&>(d);
        dlg.FormShow();
        // Index 0 is the automatic entry. The names and fields are copied out here because the
        // output choice and accept() follow.
        dlg.InputPrimariesComboBox->setCurrentIndex(0);
        inputName = dlg.InputPrimariesComboBox->currentText().toStdString();
        whiteName = dlg.InputWhiteComboBox->currentText().toStdString();
        for (int i = 0; i < 8; ++i) shown[i] = Field(dlg.InputEdits[size_t(i)]);
        // Output: ProPhoto with the D50 daylight white, a space whose white
        // is the connection space's: the image's white stays white.
        dlg.OutputPrimariesComboBox->setCurrentIndex(Entry("ProPhoto"));
        dlg.accept();
        return int(QDialog::Accepted);
      });
      create->trigger();
    }
    form->Doc.Preset->ChannelMixer->ApplyWheel(written);
    EXPECT_EQ(inputName, "Auto by image profile");
    EXPECT_EQ(whiteName, "Auto by profile");
    // The fields show four decimals, so rounding alone can shift a value by up to 0.00005. The
    // tolerance sits just above that.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(shown[i], want[i], 0.00006) << "field " << i;
    // Not the sRGB primaries and D65 white the entries once gave whatever
    // the profile.
    EXPECT_GT(std::abs(shown[2] - 0.30), 0.05);
    EXPECT_GT(std::abs(shown[6] - 0.3127), 0.02);
    // A row's sum is that channel's output for the input (1, 1, 1), so sums of 1 mean white maps
    // to white.
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(written.At(r, 0) + written.At(r, 1) + written.At(r, 2), 1.0, 0.01) << "row " << r;
  }
  if (tried == 0) GTEST_SKIP() << "no RGB profile of colord or icc-profiles-free installed";
  CloseAndWait(*form);
}
