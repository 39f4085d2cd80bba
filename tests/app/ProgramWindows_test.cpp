// The windows the program has are reached from the menus of the started
// program, and the batch window converts photos into files other programs
// read.

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTest>

#include "app/MainFormTestSupport.h"
#include "base/ImageHolder.h"
#include "colour/LibColorSpaces.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "io/Images_FreeImage.h"
#include "support/ImageIdentify.h"
#include "windows/BatchProcessingForm.h"
#include "windows/LutManagerForm.h"

using namespace vantorel::test;

namespace {

// The windows the program has are opened from where a user looks for them:
// Ctrl+B brings up the batch window in front of the main window, the "Look
// manager" item the LUT browser.
TEST_F(MainFormTest, TheBatchWindowAndTheLookManagerOpenFromTheMenus) {
  auto form = StartedForm();
  QAction* batch = ItemWithKey(*form, QKeySequence(Qt::CTRL | Qt::Key_B));
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(PlainCaption(batch->text()), "Batch processing...");
  ASSERT_TRUE(batch->isEnabled());
  batch->trigger();
  RunPendingGuiCalls();
  EXPECT_TRUE(Parts(*form).BatchWindow().isVisible());
  EXPECT_EQ(Parts(*form).BatchWindow().windowModality(), Qt::ApplicationModal);
  Parts(*form).BatchWindow().hide();

  QAction* looks = MenuItem(*form, "View", "Look manager");
  ASSERT_NE(looks, nullptr);
  EXPECT_TRUE(looks->shortcuts().contains(QKeySequence(Qt::Key_F3)));
  ASSERT_TRUE(looks->isEnabled());
  looks->trigger();
  RunPendingGuiCalls();
  EXPECT_TRUE(Parts(*form).LookManager().isVisible());
  Parts(*form).LookManager().hide();
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

// A 16-bit photo with a colour profile, added with "Add files..." and
// converted to "JPG" with "Run": a JPEG identify reads, of the photo's
// size, at the "JPEG Save quality" (Better, 95, as the program starts), with
// the photo's profile.
TEST_F(MainFormTest, TheBatchWindowWritesAJpegOfADeepPhotoWithItsProfile) {
  const std::filesystem::path photo = dir / "deep.tif";
  {
    TImage64Holder deep(60, 40);
    for (int64_t i = 0; i < deep->Size; ++i)
      deep->Data[i] = {uint16_t(i * 27), uint16_t(65535 - i * 20), uint16_t(30000 + i * 5), 65535};
    TICCProfileBlob adobe;
    cmsHPROFILE profile = CreateAdobeRGBProfile();
    ASSERT_TRUE(SaveProfileToBlob(profile, adobe));
    cmsCloseProfile(profile);
    ASSERT_TRUE(SaveImage64ToFile(deep.I, photo, adobe));
  }
  auto form = StartedForm();
  QAction* batch = ItemWithKey(*form, QKeySequence(Qt::CTRL | Qt::Key_B));
  ASSERT_NE(batch, nullptr);
  batch->trigger();
  RunPendingGuiCalls();
  TVantorelBatchProcessingForm& window = Parts(*form).BatchWindow();
  ASSERT_TRUE(window.isVisible());
  window.PauseBetweenFilesMs = 0;
  std::vector<std::string> answers = {photo.string()};
  const TFileDialogRoutine previous = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
  QTest::mouseClick(window.AddFilesButton, Qt::LeftButton);
  SetFileDialogRoutine(previous);
  QTest::mouseClick(window.TargetFormatRadioGroup->SwitchButton(2), Qt::LeftButton);
  ASSERT_EQ(window.TargetFormatRadioGroup->ItemIndex(), 2);
  ASSERT_TRUE(window.RunButton->isEnabled());
  QTest::mouseClick(window.RunButton, Qt::LeftButton);
  EXPECT_TRUE(IdentifyReads(dir / "deep.jpg", "JPEG", 60, 40, 95, "AdobeRGB (1998)"));
  EXPECT_TRUE(Shown("").empty()) << Shown("").front();
  window.hide();
  CloseEdited(form);
}

}  // namespace
