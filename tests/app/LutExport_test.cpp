#include "app/document/DocumentLut.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/LutExport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <any>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <typeindex>

#include "app/FormsTestSupport.h"
#include "support/QtApplicationForTests.h"
#include "base/TextLineDecoder.h"
#include "controls/QelFileDialogs.h"
#include "io/Images_FreeImage.h"
#include "lut/formats/CubeLut.h"
#include "lut/DcpTestBuilder.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/HoudiniLut.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutFormats.h"
#include "lut/formats/NucodaCmsLut.h"
#include "platform/PlatformRegistry.h"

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

// Stores settings as the program keeps them between runs.
void StoreSettings(const std::vector<std::pair<std::string, std::string>>& values) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
  for (const auto& [name, value] : values) reg.WriteString(name, value);
  ASSERT_TRUE(reg.CloseKey());
}

std::string StoredSetting(const std::string& name) {
  TRegistry reg;
  if (!reg.OpenKey("Software\\Vantorel", false)) return {};
  return reg.ReadString(name);
}

// Answers every export form with OK (or, for a form that then stays open,
// with whatever it leaves) and records the forms' titles.
class ScopedOkToEveryForm {
public:
  ScopedOkToEveryForm()
      : FRunner([this](QDialog& d) {
          Titles.push_back(d.windowTitle().toStdString());
          if (auto* f = dynamic_cast<TVantorelPNGSaveDialogForm*>(&d)) f->OKBtn->click();
          if (auto* f = dynamic_cast<TVantorelICCSaveDialogForm*>(&d)) f->OKBtn->click();
          if (auto* f = dynamic_cast<TVantorelDCPSaveDialogForm*>(&d)) f->OKBtn->click();
          return d.result();
        }) {}
  std::vector<std::string> Titles;

private:
  ScopedModalRunner FRunner;
};

// The worst difference, in 8-bit codes, between two LUTs over a 9^3 grid of
// colours, both clipped to 0..1 (the image and 12-bit formats clip), and
// the share of colours within Codes.
struct TAgreement {
  double Worst = 0;
  double ShareWithin = 0;
};

TAgreement Agreement(const T3DLut& a, const T3DLut& b, double codes) {
  TAgreement result;
  int within = 0, count = 0;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      for (int k = 0; k < 9; ++k) {
        float x[3] = {i / 8.0f, j / 8.0f, k / 8.0f}, y[3] = {x[0], x[1], x[2]};
        a.ProcessColorTetrahedralSingle(x[0], x[1], x[2]);
        b.ProcessColorTetrahedralSingle(y[0], y[1], y[2]);
        double d = 0;
        for (int c = 0; c < 3; ++c)
          d = std::max(d, 255.0 * std::fabs(std::clamp(x[c], 0.0f, 1.0f) - std::clamp(y[c], 0.0f, 1.0f)));
        result.Worst = std::max(result.Worst, d);
        within += d <= codes;
        ++count;
      }
  result.ShareWithin = double(within) / count;
  return result;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class LutExportTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    FreeLutSaveDialogs();
  }
  void TearDown() override {
    FreeLutSaveDialogs();
    MainFormTest::TearDown();
  }
};

TEST_F(LutExportTest, CtrlEInTheFileMenuRunsTheExport) {
  auto form = StartedForm();
  QAction* exportItem = nullptr;
  for (QAction* a : Parts(*form).MenuFile()->actions())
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
  ASSERT_TRUE(
      ExportLutToFile(form->Doc, CompileDocumentLut(form->Doc, 17).get(), file, *LutFormatForFile(file), {}, 17, error))
      << error;
  const auto compiled = CompileDocumentLut(form->Doc, 17);
  ASSERT_NE(compiled, nullptr);
  T3DLut back;
  TBlobList blob;
  TReport report;
  ASSERT_TRUE(LoadFromCubeFile(&back, file, report, true, blob));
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
  ASSERT_TRUE(
      ExportLutToFile(form->Doc, CompileDocumentLut(form->Doc, 17).get(), file, *LutFormatForFile(file), {}, 17, error))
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
  ASSERT_TRUE(ExportLutToFile(form->Doc, CompileDocumentLut(form->Doc, 17).get(), file, CubeLutFormat(), {}, 17, error))
      << error;
  T3DLut back;
  TBlobList blob;
  TReport report;
  ASSERT_TRUE(LoadFromCubeFile(&back, file, report, true, blob));
  EXPECT_EQ(back.NumLevels, 17);
  CloseAndWait(*form);
}

TEST_F(LutExportTest, RefusedWritesKeepThePreviousFile) {
  auto form = StartedForm();
  const std::filesystem::path file = dir / "kept.3dl";
  { std::ofstream(file) << "previous"; }
  std::string error;
  // A .3dl needs at least 4 levels.
  EXPECT_FALSE(
      ExportLutToFile(form->Doc, CompileDocumentLut(form->Doc, 3).get(), file, *LutFormatForFile(file), {}, 3, error));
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
    Parts(*form).ExchangeCommands()->SaveTo3dLutButtonClick();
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
    Parts(*form).ExchangeCommands()->SaveTo3dLutButtonClick();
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
    Parts(*form).ExchangeCommands()->SaveTo3dLutButtonClick();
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
  Parts(*form).ExchangeCommands()->SaveTo3dLutButtonClick();
  TImage64Holder image;
  ASSERT_TRUE(LoadImage64FromFile(image.I, png, false, 1.0f));
  EXPECT_EQ(image.I.Width, 512);
  EXPECT_EQ(image.I.Height, 512);
  // The form keeps what the user chose for the next export.
  EXPECT_EQ(VantorelPNGSaveDialogForm().Options().Layout, TPngLutLayout::Hald);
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
  EXPECT_TRUE(f.Options().BaseOnProfile);
  EXPECT_EQ(f.Options().Type, TIccLutClass::Input);
  EXPECT_EQ(f.Options().BaseProfile, dir / "base.icc");
}

// Every format from the File menu's "Export 3DLUT File...", as a user
// exports it: the save dialog names the file, the formats with options show
// their form (the DCP form its stored base profile), and each file reads
// back as the grade wherever the program or OpenColorIO reads the format.
TEST_F(LutExportTest, EveryFormatFromTheFileMenuReadsBackAsTheGrade) {
  const std::filesystem::path base = dir / "Stored Base.dcp";
  WriteFileBytes(base, dcptest::SmallProfile().Build());
  StoreSettings({{"DCPBaseProfile", base.string()}});
  auto form = StartedForm();
  GradePreset(*form);
  QAction* item = MenuItem(*form, "File", "Export 3DLUT File...");
  ASSERT_NE(item, nullptr);
  const int32_t size = ExportLutSize(form->Doc);
  const auto compiled = CompileDocumentLut(form->Doc, size);
  ASSERT_NE(compiled, nullptr);
  for (const TLutFormat* format : LutFormats()) {
    const std::string ext = Lower(format->Extensions.front());
    SCOPED_TRACE(ext);
    // A LUT image is read back as tiled when its name says so.
    const std::string name = format == &PngLutFormat() ? "every_gpuimage" : "every";
    const std::filesystem::path file = dir / (name + ext);
    {
      ScopedSaveAnswer answer(file.string());
      ScopedOkToEveryForm forms;
      item->trigger();
      ASSERT_EQ(answer.Requests.size(), 1u);
      EXPECT_EQ(forms.Titles.size(), format->Writer.Options ? 1u : 0u);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    TReport report;
    T3DLut back;
    if (format == &DcpLutFormat()) {
      // The profile renders its base and then the grade: not the base alone.
      ASSERT_TRUE(LoadFromFile(back, file, report)) << report.Text();
      T3DLut baseAlone;
      ASSERT_TRUE(LoadFromFile(baseAlone, base, report)) << report.Text();
      EXPECT_GT(Agreement(back, baseAlone, 1).Worst, 3.0);
      continue;
    }
    if (format == &HoudiniLutFormat()) {
      double out[3];
      if (std::system("command -v ociochecklut >/dev/null 2>&1") != 0 || !OcioReads(file, out)) continue;
      float r = 0.25f, g = 0.5f, b = 0.75f;
      compiled->ProcessColorTetrahedralSingle(r, g, b);
      EXPECT_NEAR(out[0], r, 2e-3);
      EXPECT_NEAR(out[1], g, 2e-3);
      EXPECT_NEAR(out[2], b, 2e-3);
      continue;
    }
    if (format == &NucodaCmsLutFormat()) {
      // The .cube reader reads the Nucoda files.
      TBlobList blob;
      ASSERT_TRUE(LoadFromCubeFile(&back, file, report, false, blob)) << report.Text();
    } else {
      ASSERT_TRUE(LoadFromFile(back, file, report, {}, LutImageFileIO())) << report.Text();
    }
    const TAgreement agreement = Agreement(back, *compiled, 1.0);
    if (format == &IccLutFormat()) {
      // Through Lab tables fitted to the grade.
      EXPECT_GE(agreement.ShareWithin, 0.9);
      EXPECT_LE(agreement.Worst, 8.0);
    } else {
      // Six decimals, 12-bit codes or 16-bit pixels; the LUT image
      // resampled to its layout's size.
      EXPECT_LE(agreement.Worst, format == &PngLutFormat() ? 1.0 : 0.1);
    }
  }
  EXPECT_TRUE(Shown("").empty()) << Shown("").front();
  CloseAndWait(*form);
}

// The base profiles and the curves folder kept with the settings fill the
// export forms' fields when the program starts, and what the user leaves
// in them is kept when it closes.
TEST_F(LutExportTest, StoredBaseProfilesFillTheExportFormsAndAreKept) {
  StoreSettings({{"ICCBaseProfile", "/profiles/Camera ñ.icc"},
                 {"DCPBaseProfile", "/profiles/Camera.dcp"},
                 {"DCPLightroomCurvesFolder", "/curves"}});
  auto form = StartedForm();
  EXPECT_EQ(VantorelICCSaveDialogForm().BaseICCFileSelector->text().toStdString(), "/profiles/Camera ñ.icc");
  EXPECT_EQ(VantorelDCPSaveDialogForm().BaseDCPFileSelector->text().toStdString(), "/profiles/Camera.dcp");
  EXPECT_EQ(VantorelDCPSaveDialogForm().LightroomPresetsDirectorySelector->text().toStdString(), "/curves");
  EXPECT_EQ(HeldLutExportOptions(DcpLutFormat()).has_value(), true);
  EXPECT_EQ(std::any_cast<TDcpLutExportOptions>(HeldLutExportOptions(DcpLutFormat())).BaseProfile,
            std::filesystem::path("/profiles/Camera.dcp"));
  VantorelICCSaveDialogForm().BaseICCFileSelector->setText("/other/Input.icm");
  VantorelDCPSaveDialogForm().BaseDCPFileSelector->setText("/other/Camera.dcp");
  CloseAndWait(*form);
  EXPECT_EQ(StoredSetting("ICCBaseProfile"), "/other/Input.icm");
  EXPECT_EQ(StoredSetting("DCPBaseProfile"), "/other/Camera.dcp");
  EXPECT_EQ(StoredSetting("DCPLightroomCurvesFolder"), "/curves");
}

// An empty DCP base field stands for the camera profile the system offers,
// which the form names under it; without one it names what is missing and
// OK keeps the form open. "..." browses for a profile.
TEST_F(LutExportTest, TheDcpBaseFieldOffersTheSystemsProfileOrSaysWhatIsMissing) {
  const std::filesystem::path offered = dir / "profiles" / "Canon EOS 5D Mark II.dcp";
  std::filesystem::create_directories(offered.parent_path());
  WriteFileBytes(offered, dcptest::SmallProfile().Build());
  const std::vector<std::filesystem::path> before = SetDcpProfileFolders({dir / "nothing", offered.parent_path()});
  struct TRestore {
    std::vector<std::filesystem::path> Folders;
    ~TRestore() { SetDcpProfileFolders(Folders); }
  } restore{before};

  TVantorelDCPSaveDialogForm& f = VantorelDCPSaveDialogForm();
  f.BaseDCPFileSelector->clear();
  EXPECT_NE(f.BaseDCPDefaultLabel->toolTip().toStdString().find(offered.string()), std::string::npos);
  EXPECT_EQ(f.BaseDCPFileSelector->placeholderText().toStdString(), offered.string());
  f.setResult(-1);
  f.OKBtn->click();
  EXPECT_EQ(f.result(), int(QDialog::Accepted));

  // The file chosen through "..." goes into the field; the default line goes.
  const std::filesystem::path chosen = dir / "Chosen.dcp";
  WriteFileBytes(chosen, dcptest::SmallProfile().Build());
  {
    ScopedSaveAnswer answer(chosen.string());
    f.BaseDCPBrowseButton->click();
    ASSERT_EQ(answer.Requests.size(), 1u);
    EXPECT_NE(answer.Requests[0].Filter.find("*.dcp"), std::string::npos);
  }
  EXPECT_EQ(f.BaseDCPFileSelector->text().toStdString(), chosen.string());
  EXPECT_TRUE(f.BaseDCPDefaultLabel->text().isEmpty());

  // A named file that is not there, and an empty field with nothing on the
  // system: the form stays open and says why.
  f.BaseDCPFileSelector->setText(QString::fromStdString((dir / "gone.dcp").string()));
  f.setResult(-1);
  f.OKBtn->click();
  EXPECT_EQ(f.result(), -1);
  EXPECT_EQ(Shown("Base profile " + (dir / "gone.dcp").string() + " not found").size(), 1u);
  SetDcpProfileFolders({dir / "nothing"});
  f.BaseDCPFileSelector->clear();
  EXPECT_NE(f.BaseDCPDefaultLabel->toolTip().toStdString().find("No base profile for the DCP export"),
            std::string::npos);
  f.OKBtn->click();
  EXPECT_EQ(f.result(), -1);
  EXPECT_EQ(Shown("No base profile for the DCP export").size(), 1u);
}

// Every format whose writer takes options has a form that holds them: what
// an export without a form (the command line) is handed is of that type.
TEST_F(LutExportTest, EveryFormatWithOptionsHasItsForm) {
  for (const TLutFormat* format : LutFormats()) {
    const std::any held = HeldLutExportOptions(*format);
    ASSERT_EQ(held.has_value(), format->Writer.Options.has_value()) << format->Name;
    if (held.has_value()) {
      EXPECT_EQ(std::type_index(held.type()), *format->Writer.Options) << format->Name;
    }
  }
}

// "Default Save type" lists the formats by the numbers it is stored as; a
// stored number no format has, or none, proposes Cube.
TEST(LutExportForms, DefaultSaveTypeNamesEveryFormatByItsNumber) {
  const std::vector<std::string> items = VantorelPreferences().Items("DefaultSaveFormatComboBox");
  ASSERT_EQ(items.size(), LutFormats().size());
  for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i) {
    EXPECT_EQ(items[size_t(i)], LutFormatNumbered(i)->Name);
    EXPECT_EQ(&DefaultSaveFormat(i), LutFormatNumbered(i));
  }
  EXPECT_EQ(&DefaultSaveFormat(-1), &CubeLutFormat());
  EXPECT_EQ(&DefaultSaveFormat(static_cast<int32_t>(items.size())), &CubeLutFormat());
}
