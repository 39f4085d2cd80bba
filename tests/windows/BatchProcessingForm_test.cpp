#include "windows/BatchProcessingForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>

#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "io/FakeMainWindow.h"
#include "io/Images_FreeImage.h"
#include "support/QtApplicationForTests.h"
#include "support/TestSupport.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::ScopedEnv;
using vantorel::test::TempDir;
using vantorel::test::TFakeMainWindow;

namespace {

class BatchFormTest : public ::testing::Test {
protected:
  void SetUp() override { vantorel::test::EnsureApplication<QApplication>(); }
  TempDir Dir;
  ScopedEnv Temp{"TEMP", Dir.Path().string()};
  TFakeMainWindow Main;
};

void WritePicture(const std::filesystem::path& file) {
  TImage32Holder image(6, 4);
  for (int i = 0; i < 24; ++i) image->Data[i] = 0xFF000000u | uint32_t(i * 10);
  ASSERT_TRUE(SaveImage32ToFile(image.I, file, TICCProfileBlob{}));
}

TEST_F(BatchFormTest, ControlsFollowTheChoices) {
  TVantorelBatchProcessingForm form(Main);
  form.show();
  // Defaults: list mode, nothing to run.
  EXPECT_FALSE(form.ProcessFolderCheckBox->Checked());
  EXPECT_TRUE(form.ProcessWithLUTCheckBox->Checked());
  EXPECT_EQ(form.PrefixPostfixStringEdit->text(), "Proc");
  EXPECT_FALSE(form.RunButton->isEnabled());
  EXPECT_TRUE(form.AddFilesButton->isEnabled());
  EXPECT_FALSE(form.ProcessSubfoldersCheckBox->isVisible());
  EXPECT_FALSE(form.PrefixPostfixStringEdit->isVisible());
  EXPECT_FALSE(form.DestinationSubfolderEdit->isVisible());

  form.AddFiles({"/in/a.jpg", "/in/b.jpg"});
  EXPECT_TRUE(form.RunButton->isEnabled());
  EXPECT_EQ(form.BatchFilesListBox->count(), 2);
  EXPECT_FALSE(form.RemoveFileButton->isEnabled());
  form.BatchFilesListBox->item(0)->setSelected(true);
  EXPECT_TRUE(form.RemoveFileButton->isEnabled());
  form.RemoveSelectedFiles();
  EXPECT_EQ(form.FileList(), std::vector<std::string>{"/in/b.jpg"});

  // Folder mode: the list is off, Run waits for a folder.
  form.ProcessFolderCheckBox->SetChecked(true);
  EXPECT_FALSE(form.BatchFilesListBox->isEnabled());
  EXPECT_FALSE(form.AddFilesButton->isEnabled());
  EXPECT_FALSE(form.RunButton->isEnabled());
  EXPECT_TRUE(form.ProcessSubfoldersCheckBox->isVisible());
  form.ProcessingFolderSettingsDirectorySelector->setText("/in");
  EXPECT_TRUE(form.RunButton->isEnabled());

  form.SaveToRadioGroup->SetItemIndex(1);
  EXPECT_TRUE(form.DestinationSubfolderEdit->isVisible());
  EXPECT_TRUE(form.SubfolderLabel->isVisible());
  EXPECT_FALSE(form.DestinationDirectorySelector->isVisible());
  form.SaveToRadioGroup->SetItemIndex(2);
  EXPECT_TRUE(form.DestinationDirectorySelector->isVisible());
  form.AttachToFilenameRadioGroup->SetItemIndex(2);
  EXPECT_TRUE(form.PrefixPostfixStringEdit->isVisible());
}

TEST_F(BatchFormTest, PresetsFillTheControls) {
  TVantorelBatchProcessingForm form(Main);
  TBatchSettings s;
  s.ProcessFolder = true;
  s.Folder = "/photos";
  s.SaveTo = 1;
  s.DestinationSubfolder = "Done";
  s.TargetFormat = 1;
  s.AttachToFilename = 1;
  s.PrefixPostfix = "X";
  s.ProcessByLUT = false;
  form.SetSettings(s);
  ASSERT_TRUE(form.SaveBatchFile(Dir / "a.lub"));
  TVantorelBatchProcessingForm other(Main);
  ASSERT_TRUE(other.LoadBatchFile(Dir / "a.lub"));
  EXPECT_TRUE(other.ProcessFolderCheckBox->Checked());
  EXPECT_EQ(other.ProcessingFolderSettingsDirectorySelector->text(), "/photos");
  EXPECT_EQ(other.SaveToRadioGroup->ItemIndex(), 1);
  EXPECT_EQ(other.DestinationSubfolderEdit->text(), "Done");
  EXPECT_EQ(other.TargetFormatRadioGroup->ItemIndex(), 1);
  EXPECT_FALSE(other.ProcessWithLUTCheckBox->Checked());
  ASSERT_TRUE(other.SaveBatchFile(Dir / "b.lub"));
  EXPECT_EQ(ReadFileBytes(Dir / "a.lub"), ReadFileBytes(Dir / "b.lub"));
}

TEST_F(BatchFormTest, RunShowsEachFileAndGivesTheControlsBack) {
  WritePicture(Dir / "a.png");
  WritePicture(Dir / "b.png");
  TVantorelBatchProcessingForm form(Main);
  form.PauseBetweenFilesMs = 0;
  form.show();
  form.AddFiles({(Dir / "a.png").string(), (Dir / "b.png").string()});
  form.TargetFormatRadioGroup->SetItemIndex(1);
  form.AttachToFilenameRadioGroup->SetItemIndex(2);
  ASSERT_TRUE(form.Run());
  EXPECT_TRUE(std::filesystem::exists(Dir / "aProc.png"));
  EXPECT_TRUE(std::filesystem::exists(Dir / "bProc.png"));
  EXPECT_EQ(form.BatchFilesListBox->item(1)->text().toStdString(), (Dir / "b.png").string() + " processed.");
  EXPECT_FALSE(form.ProgressGauge->isVisible());
  EXPECT_FALSE(form.CancelButton->isVisible());
  EXPECT_TRUE(form.RunButton->isEnabled());
  EXPECT_TRUE(form.AddFilesButton->isEnabled());
  EXPECT_EQ(Main.Calls.front(), "CompileLut 33");

  // The second run meets the outputs and is told to cancel.
  int asked = 0;
  form.OverwriteAnswer = [&](const std::string&) {
    ++asked;
    return TOverwriteAnswer::Cancel;
  };
  EXPECT_FALSE(form.Run());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(form.BatchFilesListBox->item(0)->text().toStdString(), (Dir / "a.png").string() + " exists, canceled.");
}

TEST_F(BatchFormTest, PauseTogglesItsCaption) {
  TVantorelBatchProcessingForm form(Main);
  form.TogglePause();
  EXPECT_EQ(form.PauseButton->text(), "Paused");
  form.TogglePause();
  EXPECT_EQ(form.PauseButton->text(), "Pause");
}

}  // namespace
