#include "app/document/DocumentLut.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/LutExport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/FormsTestSupport.h"
#include "base/TextLineDecoder.h"
#include "controls/QelFileDialogs.h"
#include "io/Images_FreeImage.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/LutFormats.h"

using namespace vantorel::test;

namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Answers the save dialog with Name (or cancels for an empty one) and
// records what it was asked.
class ScopedSaveAnswer {
public:
  explicit ScopedSaveAnswer(std::string name) {
    FPrevious = SetFileDialogRoutine([this, name](const TFileDialogRequest& r) {
      Requests.push_back(r);
      TFileDialogAnswer a;
      a.Accepted = !name.empty();
      if (a.Accepted) a.Names = {name};
      a.FilterIndex = r.FilterIndex;
      return a;
    });
  }
  ~ScopedSaveAnswer() { SetFileDialogRoutine(FPrevious); }
  std::vector<TFileDialogRequest> Requests;

private:
  TFileDialogRoutine FPrevious;
};

bool OcioReads(const std::filesystem::path& file, double out[3]) {
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd, "ociochecklut '%s' 0.25 0.5 0.75 2>/dev/null", file.c_str());
  std::FILE* p = popen(cmd, "r");
  if (!p) return false;
  const int n = std::fscanf(p, "%lf %lf %lf", &out[0], &out[1], &out[2]);
  return pclose(p) == 0 && n == 3;
}

class LutExportTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    ResetLutExportFormOptions();
    FreeLutSaveDialogs();
  }
  void TearDown() override {
    FreeLutSaveDialogs();
    ResetLutExportFormOptions();
    MainFormTest::TearDown();
  }
};

TEST_F(LutExportTest, CtrlEInTheFileMenuRunsTheExport) {
  auto form = StartedForm();
  QAction* exportItem = nullptr;
  for (QAction* a : form->MenuFile->actions())
    if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_E)) exportItem = a;
  ASSERT_NE(exportItem, nullptr);
  const std::filesystem::path file = dir / "menu.cube";
  {
    ScopedSaveAnswer answer(file.string());
    exportItem->trigger();
    EXPECT_EQ(answer.Requests.size(), 1u);
  }
  T3DLut back;
  EXPECT_TRUE(LoadFromFile(back, file, true));
  CloseAndWait(*form);
}

}  // namespace

TEST_F(LutExportTest, CubeReadsBackAsTheCompiledLutWithThePreset) {
  auto form = StartedForm();
  GradePreset(*form);
  const std::filesystem::path file = dir / "graded.cube";
  std::string error;
  ASSERT_TRUE(ExportLutToFile(form->Doc, CompileDocumentLut(form->Doc, 17), file, *LutFormatForFile(file), 17, error))
      << error;
  const auto compiled = CompileDocumentLut(form->Doc, 17);
  ASSERT_NE(compiled, nullptr);
  T3DLut back;
  TBlobList blob;
  ASSERT_TRUE(LoadFromCubeFile(&back, file, true, true, blob));
  ASSERT_EQ(back.NumLevels, 17);
  double worst = 0, moved = 0;
  for (int32_t i = 0; i < compiled->NodeCount; ++i) {
    for (auto [a, b] : {std::pair{compiled->R[i], back.R[i]}, {compiled->G[i], back.G[i]}, {compiled->B[i], back.B[i]}})
      worst = std::max(worst, std::fabs(double(a) - double(b)));
  }
  for (int32_t i = 0; i < compiled->NodeCount; ++i)
    moved = std::max(moved, std::fabs(double(compiled->R[i]) - double(i % 17) / 16.0));
  // Six decimals in the file.
  EXPECT_LE(worst, 6e-7);
  EXPECT_GT(moved, 0.02);  // a graded LUT, not an identity
  // The preset rides along, byte for byte.
  ASSERT_TRUE(blob.has_value());
  std::vector<std::string> lines = *blob;
  for (std::string& l : lines)
    if (!l.empty() && l[0] == '#') l.erase(0, 1);
  std::stringstream snapshot;
  form->Doc.SavePresetToStream(snapshot, true);
  EXPECT_EQ(DecodeTextLinesToStream(lines), snapshot.str());

  if (std::system("command -v ociochecklut >/dev/null 2>&1") == 0) {
    double out[3];
    ASSERT_TRUE(OcioReads(file, out));
    float r = 0.25f, g = 0.5f, b = 0.75f;
    compiled->ProcessColorTetrahedralSingle(r, g, b);
    EXPECT_NEAR(out[0], r, 2e-3);
    EXPECT_NEAR(out[1], g, 2e-3);
    EXPECT_NEAR(out[2], b, 2e-3);
  }

  // "Don't save Preset into LUT files" leaves it out.
  VantorelPreferences().SetChecked("DontSavePresetsToLUTsCheckBox", true);
  VantorelPreferences().SetChecked("SaveBackupFilesCheckBox", false);
  ASSERT_TRUE(ExportLutToFile(form->Doc, CompileDocumentLut(form->Doc, 17), file, *LutFormatForFile(file), 17, error))
      << error;
  EXPECT_EQ(ReadAll(file).find("#64BLOB"), std::string::npos);
  CloseAndWait(*form);
}

// The format the caller resolved is the one written, whatever the name says.
TEST_F(LutExportTest, TheResolvedFormatIsWritten) {
  auto form = StartedForm();
  GradePreset(*form);
  const std::filesystem::path file = dir / "graded.lut";
  std::string error;
  ASSERT_TRUE(ExportLutToFile(form->Doc, CompileDocumentLut(form->Doc, 17), file, LutFormatEntry(TLutFileFormat::Cube),
                              17, error))
      << error;
  T3DLut back;
  TBlobList blob;
  ASSERT_TRUE(LoadFromCubeFile(&back, file, true, true, blob));
  EXPECT_EQ(back.NumLevels, 17);
  CloseAndWait(*form);
}

TEST_F(LutExportTest, RefusedWritesKeepThePreviousFile) {
  auto form = StartedForm();
  const std::filesystem::path file = dir / "kept.3dl";
  { std::ofstream(file) << "previous"; }
  std::string error;
  // A .3dl needs at least 4 levels.
  EXPECT_FALSE(ExportLutToFile(form->Doc, CompileDocumentLut(form->Doc, 3), file, *LutFormatForFile(file), 3, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadAll(file), "previous");
  // An unknown extension is refused where the format is resolved.
  EXPECT_EQ(LutFormatForFile(dir / "x.unknown"), nullptr);
  // The writer's refusal came back as text, not as a box.
  EXPECT_TRUE(Shown("").empty());
  CloseAndWait(*form);
}

TEST_F(LutExportTest, ExportCommandProposesTheDefaultTypeAndCancelWritesNothing) {
  auto form = StartedForm();
  {
    ScopedSaveAnswer answer("");
    form->Exchange->SaveTo3dLutButtonClick();
    ASSERT_EQ(answer.Requests.size(), 1u);
    // No default type chosen: Cube, the second of the eight.
    EXPECT_EQ(answer.Requests[0].FilterIndex, 2);
    int pairs = 0;
    for (char c : answer.Requests[0].Filter) pairs += c == '|';
    EXPECT_EQ(pairs, 15);
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().extension(), ".cube") << entry.path();

  const std::filesystem::path file = dir / "chosen.cube";
  {
    ScopedSaveAnswer answer(file.string());
    form->Exchange->SaveTo3dLutButtonClick();
  }
  T3DLut back;
  EXPECT_TRUE(LoadFromFile(back, file, true));
  EXPECT_EQ(back.NumLevels, ExportLutSize(form->Doc));

  // Cancel on the option form of a PNG writes nothing either.
  const std::filesystem::path png = dir / "cancelled.png";
  {
    ScopedSaveAnswer answer(png.string());
    ScopedModalRunner cancel([](QDialog& d) {
      d.reject();
      return int(QDialog::Rejected);
    });
    form->Exchange->SaveTo3dLutButtonClick();
  }
  EXPECT_FALSE(std::filesystem::exists(png));
  CloseAndWait(*form);
}

TEST_F(LutExportTest, HaldSixtyFourWritesA512Image) {
  auto form = StartedForm();
  const std::filesystem::path png = dir / "hald.png";
  ScopedSaveAnswer answer(png.string());
  ScopedModalRunner choose([](QDialog& d) {
    auto* f = dynamic_cast<TVantorelPNGSaveDialogForm*>(&d);
    if (!f) return int(QDialog::Rejected);
    f->PNGFormatRadioGroup[3]->click();  // "HALD"
    f->LUTSizeRadioGroup[1]->click();    // 64
    f->OKBtn->click();
    return f->result();
  });
  form->Exchange->SaveTo3dLutButtonClick();
  TImage64Holder image;
  ASSERT_TRUE(LoadImage64FromFile(image.I, png, false, 1.0f));
  EXPECT_EQ(image.I.Width, 512);
  EXPECT_EQ(image.I.Height, 512);
  EXPECT_EQ(LutExportFormOptions().Png.Layout, TPngLutLayout::Hald);
  CloseAndWait(*form);
}

TEST_F(LutExportTest, PngFormKeepsTheSizePositionAcrossLayouts) {
  TVantorelPNGSaveDialogForm& f = VantorelPNGSaveDialogForm();
  f.PNGFormatRadioGroup[1]->click();  // "Unity"
  EXPECT_EQ(f.LUTSizeRadioGroup[0]->text().toStdString(), "16");
  EXPECT_EQ(f.LUTSizeRadioGroup[1]->text().toStdString(), "32");
  f.LUTSizeRadioGroup[1]->click();
  f.PNGFormatRadioGroup[3]->click();  // "HALD"
  EXPECT_EQ(f.LUTSizeRadioGroup[0]->text().toStdString(), "25");
  EXPECT_EQ(f.LUTSizeRadioGroup[1]->text().toStdString(), "64");
  EXPECT_EQ(f.SizeIndex(), 1);
  f.PNGFormatRadioGroup[2]->click();  // "AmplifyColor" hides the sizes
  EXPECT_FALSE(f.LUTSizeBox->isVisibleTo(&f));
}

TEST_F(LutExportTest, IccFormStaysOpenWithoutItsBaseProfile) {
  TVantorelICCSaveDialogForm& f = VantorelICCSaveDialogForm();
  // As the export command opens it: over the export's options.
  f.LoadOptions(LutExportFormOptions().Icc);
  f.LutSize = 33;
  f.ICCTypeRadioGroup[3]->click();  // "Input Profile"
  f.ICCTypeRadioGroupClick();
  EXPECT_EQ(f.LutSizeLabel->text().toStdString(), "3DLUT Size: 33");
  EXPECT_TRUE(f.LogCLutCheckBox->isVisibleTo(&f));
  f.BaseOnICCProfileCheckBox->click();
  EXPECT_EQ(f.LutSizeLabel->text().toStdString(), "3DLUT Size: By base profile");
  EXPECT_FALSE(f.LogCLutCheckBox->isVisibleTo(&f));
  EXPECT_FALSE(f.Gamma18CheckBox->isVisibleTo(&f));
  EXPECT_FALSE(f.ResetWhiteBalanceCheckBox->isVisibleTo(&f));
  f.BaseICCFileSelector->setText(QString::fromStdString((dir / "missing.icc").string()));
  f.setResult(-1);
  f.OKBtn->click();
  EXPECT_EQ(f.result(), -1);  // not closed
  EXPECT_EQ(Shown("not found").size(), 1u);
  // With the file present OK closes and the options reach the export.
  { std::ofstream(dir / "base.icc") << "x"; }
  f.BaseICCFileSelector->setText(QString::fromStdString((dir / "base.icc").string()));
  f.OKBtn->click();
  EXPECT_EQ(f.result(), int(QDialog::Accepted));
  EXPECT_TRUE(LutExportFormOptions().Icc.BaseOnProfile);
  EXPECT_EQ(LutExportFormOptions().Icc.Type, TIccLutClass::Input);
}
