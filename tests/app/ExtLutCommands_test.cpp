// The external LUT in the window: loads from the LUT file formats with the
// readers' nodes, failures that leave the stage as it was, stepping through
// the folder, the read-out, and swapping the adjustments with the LUT.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/commands/EditorCommands.h"
#include "app/document/DocumentLut.h"
#include "app/commands/LutExport.h"
#include "app/pages/Page.h"
#include "app/document/ProgramFlags.h"
#include "app/commands/ExtLutCommands.h"
#include "base/ImageHolder.h"
#include "base/Report.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "io/Images_FreeImage.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/LutFormats.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/ThreeDLLut.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// The largest difference between two LUTs' nodes; infinite for different sizes.
double NodeDifference(const T3DLut& a, const T3DLut& b) {
  if (a.NumLevels != b.NumLevels || a.NodeCount != b.NodeCount || !a.R || !b.R) return INFINITY;
  double worst = 0;
  for (int64_t i = 0; i < a.NodeCount; ++i)
    for (auto plane : {&T3DLut::R, &T3DLut::G, &T3DLut::B})
      worst = std::max(worst, std::fabs(double((a.*plane)[i]) - double((b.*plane)[i])));
  return worst;
}

class ExtLutTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    form = StartedForm();
    Parts(*form).ExternalLut()->RandomEngine.seed(3);
  }
  void TearDown() override {
    BlockDiagramMode = false;
    CloseAndWait(*form);
    form.reset();
    MainFormTest::TearDown();
  }
  TExternalLUT& Ext() { return *form->Doc.Preset->ExternalLUT; }
  std::string Cube(const std::string& name, int32_t levels, const std::string& preset) {
    T3DLut lut;
    lut.SetSize(levels);
    lut.SetDefault();
    const std::string file = (dir / name).string();
    WriteFileBytes(file, SaveToCube(lut, preset));
    return file;
  }
  std::string LastStep() const { return form->Doc.ActiveUndoList->Caption(form->Doc.ActiveUndoList->Count() - 1); }

  std::unique_ptr<TVantorelMainForm> form;
};

TEST_F(ExtLutTest, TextLutsLoadWithTheReadersNodes) {
  VANTOREL_REQUIRE_SHARED(lustre, "ocio/lustre_33x33x33.3dl");
  T3DLut expected;
  TBlobList none;
  TReport report;
  ASSERT_TRUE(LoadFrom3DLFile(&expected, lustre, report, false, none));
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(lustre.string()));
  EXPECT_EQ(Ext().Lut.NumLevels, 33);
  EXPECT_EQ(NodeDifference(Ext().Lut, expected), 0.0);
  EXPECT_EQ(Ext().Lut.Name, lustre.string());
  EXPECT_TRUE(Ext().ExtLUTSwitch->GetBoolean());
  EXPECT_EQ(LastStep(), "Load External LUT from " + lustre.string());
  EXPECT_EQ(Parts(*form).RecentLists()[TVantorelMainForm::RecentLuts]->Files.Get(0), lustre.string());
}

TEST_F(ExtLutTest, ImageLutsLoadAsHaldOrTiledByName) {
  VANTOREL_REQUIRE_SHARED(filmsim, "rawtherapee-filmsim");
  fs::path hald;
  for (const auto& e : fs::directory_iterator(filmsim))
    if (e.path().extension() == ".png") {
      hald = e.path();
      break;
    }
  if (hald.empty()) GTEST_SKIP() << "no Hald PNG in " << filmsim;
  TImage64Holder image;
  ASSERT_TRUE(LoadImage64FromFile(image.I, hald, false, 1.0f));
  T3DLut expected;
  ASSERT_TRUE(LoadFromHaldImage(expected, image.I, false));
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(hald.string()));
  EXPECT_EQ(NodeDifference(Ext().Lut, expected), 0.0);

  VANTOREL_REQUIRE_SHARED(lookup, "gpuimage/lookup.png");
  const fs::path tiled = dir / "my_GPUImage_lookup.png";
  fs::copy_file(lookup, tiled);
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(tiled.string()));
  T3DLut identity;
  identity.SetSize(Ext().Lut.NumLevels);
  identity.SetDefault();
  EXPECT_LE(NodeDifference(Ext().Lut, identity), 1.0 / 255 + 1e-6);
}

TEST_F(ExtLutTest, CameraProfilesSetTheMixerAndGoToTheOutput) {
  VANTOREL_REQUIRE_SHARED(dcpFolder, "rawtherapee-dcp");
  fs::path dcp;
  for (const auto& e : fs::directory_iterator(dcpFolder))
    if (e.path().extension() == ".dcp") dcp = e.path();
  if (dcp.empty()) GTEST_SKIP() << "no DCP in " << dcpFolder;
  const T2DEnvelopeDots& grid = *form->Doc.Preset->ChannelMixer->ChannelMixerGrid->Lattice;
  const TDotPoint before[2] = {grid.Dots[0][0], grid.Dots[1][0]};
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(dcp.string()));
  EXPECT_GT(Ext().Lut.NumLevels, 1);
  EXPECT_EQ(form->Doc.Preset->ExternalLUTPosition->Value, 3);
  EXPECT_TRUE(Parts(*form).Editing()->PageSwitch(piChannels));
  const T2DEnvelopeDots& after = *form->Doc.Preset->ChannelMixer->ChannelMixerGrid->Lattice;
  EXPECT_TRUE(after.Dots[0][0].X != before[0].X || after.Dots[0][0].Y != before[0].Y ||
              after.Dots[1][0].X != before[1].X);
}

TEST_F(ExtLutTest, FailedLoadsLeaveTheStageAndRecordNothing) {
  const std::string good = Cube("a_good.cube", 3, "");
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(good));
  {
    const auto pause = form->Doc.PauseCalculator();
    Ext().ExtLUTSwitch->SetBoolean(false);
  }
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  const std::string broken = (dir / "b_broken.cube").string();
  WriteFileBytes(broken, "LUT_3D_SIZE 2\n0 0 0\n1 x 0\n");
  const std::string xml = (dir / "c_profile.XML").string();
  WriteFileBytes(xml, "<x/>");
  const std::string badPng = (dir / "d_bad.png").string();
  WriteFileBytes(badPng, std::string(300, 'p'));
  struct {
    std::string File;
    const char* Message;
  } cases[] = {{broken, "Corrupt file"},
               {xml, "Can't load LUT, unknown file type: "},
               {badPng, "Failed to load LUT from "},
               {(dir / "e_missing.cube").string(), "File not found: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const size_t shown = Shown(c.Message).size();
    EXPECT_FALSE(Parts(*form).ExternalLut()->LoadExternalLUT(c.File));
    EXPECT_GT(Shown(c.Message).size(), shown);
    EXPECT_EQ(Ext().Lut.Name, good);
    EXPECT_EQ(Ext().Lut.NumLevels, 3);
    EXPECT_FALSE(Ext().ExtLUTSwitch->GetBoolean());
    EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
    // The file tried is where the folder commands go on from.
    EXPECT_EQ(Parts(*form).ExternalLut()->FileName, c.File);
  }
  // ">" from the broken file steps past it (to the next LUT type: the
  // ".XML" file is none).
  Parts(*form).ExternalLut()->FileName = broken;
  Parts(*form).ExternalLut()->ExtLutPrevGlyphSwitchClick(TExtLutStep::Next);
  EXPECT_EQ(Parts(*form).ExternalLut()->FileName, badPng);
}

TEST_F(ExtLutTest, FolderCommandsReportWhenNothingElseIsThere) {
  const std::string alone = Cube("alone.cube", 2, "");
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(alone));
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  const std::pair<TExtLutStep, const char*> steps_[] = {
      {TExtLutStep::Previous, "No LUT found prior to current Ext. LUT"},
      {TExtLutStep::Next, "No LUT found after the current Ext. LUT"},
      {TExtLutStep::Random, "No LUT found in the current Ext. LUT folder"}};
  for (const auto& [step, note] : steps_) {
    Parts(*form).ExternalLut()->ExtLutPrevGlyphSwitchClick(step);
    EXPECT_EQ(LastNote(*form), note);
  }
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  const std::string other = Cube("other.cube", 3, "");
  Parts(*form).ExternalLut()->ExtLutPrevGlyphSwitchClick(TExtLutStep::Next);
  EXPECT_EQ(Ext().Lut.Name, other);
  EXPECT_EQ(LastStep(), "Load External LUT from " + other);
}

TEST_F(ExtLutTest, ReadoutShowsTheEmbeddedPresetSize) {
  ASSERT_NE(Parts(*form).ExternalLutPanel(), nullptr);
  const TLabelBox& label = *Parts(*form).ExternalLutPanel()->UtilityLutNameLabelBox;
  Parts(*form).ExternalLut()->UpdateExtLutInfo();
  EXPECT_EQ(label.Caption(), "[No 3DLUT loaded]");
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(Cube("with.cube", 3, std::string(3000, 'q'))));
  // The note on a line of its own under the name.
  const std::string suffix = "\n[Preset 2 kb]";
  ASSERT_GE(label.Caption().size(), suffix.size());
  EXPECT_EQ(label.Caption().substr(label.Caption().size() - suffix.size()), suffix);
  EXPECT_TRUE(Parts(*form).ExternalLut()->DeleteExternalLUTPreset1->isVisible());
  Parts(*form).ExternalLut()->DeleteExternalLUTPreset1Click();
  EXPECT_EQ(Ext().Lut.Settings, nullptr);
  EXPECT_NE(label.Caption().find("\n[No preset]"), std::string::npos);
  EXPECT_FALSE(Parts(*form).ExternalLut()->DeleteExternalLUTPreset1->isVisible());
  EXPECT_EQ(LastStep(), "Delete External LUT Preset");
}

TEST_F(ExtLutTest, SwappingMovesTheLutBetweenInputAndOutput) {
  // The adjustments compiled into the external LUT, which carries them.
  form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X += 50;
  Parts(*form).ExternalLut()->CompileLUTandloaditasexternalLUT1andResetClick(true);
  ASSERT_NE(Ext().Lut.Settings, nullptr);
  EXPECT_EQ(form->Doc.Preset->ExternalLUTPosition->Value, 0);
  EXPECT_EQ(LastStep(), "Compile 3DLUT to external LUT");
  const int32_t resetDot = form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X;
  form->Doc.Preset->MaskDestination->SetValue(mdAll);

  Parts(*form).ExternalLut()->MenuEditSwitchcurrentandExtLutClick();
  EXPECT_EQ(LastStep(), "Swap current and external LUT");
  EXPECT_EQ(form->Doc.Preset->ExternalLUTPosition->Value, 3);
  // The panel's selector shows the position it is bound to.
  EXPECT_EQ(Parts(*form).ExternalLutPanel()->UtilityLUTModeComboBox->GetControllerValue(), 3);
  EXPECT_EQ(form->Doc.Preset->MaskDestination->Value, mdAllExceptExtLUT);
  EXPECT_EQ(form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X, resetDot + 50);
  EXPECT_TRUE(Ext().ExtLUTSwitch->GetBoolean());
  EXPECT_EQ(Ext().Lut.Name, "Compiled 3DLUT from Vantorel");

  Parts(*form).ExternalLut()->MenuEditSwitchcurrentandExtLutClick();
  EXPECT_EQ(form->Doc.Preset->ExternalLUTPosition->Value, 0);
  EXPECT_EQ(form->Doc.Preset->MaskDestination->Value, mdAllExceptExtLUT);
}

TEST_F(ExtLutTest, SwapNeedsAPresetUnlessTheLutIsEmpty) {
  form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X += 50;
  const int32_t moved = form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X;
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(Cube("three.cube", 3, "")));
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  Parts(*form).ExternalLut()->MenuEditSwitchcurrentandExtLutClick();
  EXPECT_EQ(Shown("Can not swap current and Ext. LUT: external LUT doesn't contain preset").size(), 1u);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  EXPECT_EQ(form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X, moved);

  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(Cube("two.cube", 2, "")));
  Parts(*form).ExternalLut()->MenuEditSwitchcurrentandExtLutClick();
  EXPECT_EQ(LastStep(), "Swap current and external LUT");
  EXPECT_NE(form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X, moved);
  EXPECT_EQ(Ext().Lut.Name, "Compiled 3DLUT from Vantorel");
  EXPECT_GT(Ext().Lut.NumLevels, 2);
}

TEST_F(ExtLutTest, EmbeddedPresetLoadsOnlyWhenThereIsOne) {
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(Cube("plain.cube", 3, "")));
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  Parts(*form).ExternalLut()->LoadExtLUTPresetloosingcurrentpresetsettings1Click();
  EXPECT_EQ(Shown("Can not load preset from Ext. LUT: external LUT doesn't contain preset").size(), 1u);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);

  form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X += 70;
  const std::string edited = form->Doc.PresetSnapshot(true);
  form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X -= 70;
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(Cube("carrier.cube", 3, edited)));
  Parts(*form).ExternalLut()->LoadExtLUTPresetloosingcurrentpresetsettings1Click();
  EXPECT_EQ(LastStep(), "Load Ext.LUT Preset");
  EXPECT_EQ(form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X + 0, [&] {
    TVantorelPreset p(nullptr);
    std::istringstream s(edited);
    int32_t v = 0;
    TReport report;
    p.LoadPresetFromStream(s, "x", v, false, report);
    return p.ABGrid->Highlights->Lattice->Dots[1][1].X;
  }());
}

TEST_F(ExtLutTest, ResetAndConvertWorkOnTheStage) {
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(Cube("c.cube", 5, "")));
  Parts(*form).ExternalLut()->ConvertLUTsRGBProphotoClick(2);
  EXPECT_EQ(LastStep(), "Convert Ext. LUT color profile");
  T3DLut identity;
  identity.SetSize(5);
  identity.SetDefault();
  EXPECT_GT(NodeDifference(Ext().Lut, identity), 0.01);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  Parts(*form).ExternalLut()->ConvertLUTsRGBProphotoClick(7);
  EXPECT_EQ(Shown("Incorrect ConvertLUT call").size(), 1u);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  Parts(*form).ExternalLut()->ResetExternalLUT1Click();
  EXPECT_EQ(LastStep(), "Reset External LUT");
  EXPECT_TRUE(Ext().Lut.Name.empty());
  EXPECT_LE(Ext().Lut.NumLevels, 1);
}

}  // namespace

namespace {

// In the block diagram a selected external-LUT block takes the file, every
// format alike; the preset's own unit stays as it was.
TEST_F(ExtLutTest, TheSelectedBlockOfTheDiagramTakesTheFile) {
  BlockDiagramMode = true;
  TExternalLUT* block = nullptr;
  {
    const auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->ConvertToV2();
    TLUTEffectChain& chain = *form->Doc.Preset->Chain;
    block = dynamic_cast<TExternalLUT*>(chain.InsertEffect(16, 999));
    ASSERT_NE(block, nullptr);
    form->Doc.Preset->BindUnits();
    for (int32_t i = 0; i < chain.BlockCount(); ++i)
      if (chain.GetUnit(i) == block) chain.ActiveBlock = i;
  }
  ASSERT_NE(block, form->Doc.Preset->ExternalLUT);
  const std::string own = form->Doc.Preset->ExternalLUT->Lut.Name;
  const std::string file = Cube("block.cube", 4, "");
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(file));
  EXPECT_EQ(block->Lut.Name, file);
  EXPECT_EQ(block->Lut.NumLevels, 4);
  EXPECT_TRUE(block->ExtLUTSwitch->GetBoolean());
  EXPECT_EQ(form->Doc.Preset->ExternalLUT->Lut.Name, own);
}

}  // namespace

namespace {

// A profile that converts is a loaded LUT like any other: the stage takes
// it, is switched on and the step is recorded.
TEST_F(ExtLutTest, AbstractProfilesThatConvertCountAsLoaded) {
  cmsHPROFILE abstract = cmsCreateBCHSWabstractProfile(17, 10, 1.2, 15, 1.1, 5000, 5000);
  ASSERT_NE(abstract, nullptr);
  cmsUInt32Number size = 0;
  ASSERT_TRUE(cmsSaveProfileToMem(abstract, nullptr, &size));
  std::string bytes(size, '\0');
  ASSERT_TRUE(cmsSaveProfileToMem(abstract, bytes.data(), &size));
  cmsCloseProfile(abstract);
  const std::string file = (dir / "warmer.icc").string();
  WriteFileBytes(file, bytes);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(file));
  EXPECT_GT(Ext().Lut.NumLevels, 1);
  EXPECT_TRUE(Ext().ExtLUTSwitch->GetBoolean());
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  T3DLut identity;
  identity.SetSize(Ext().Lut.NumLevels);
  identity.SetDefault();
  EXPECT_GT(NodeDifference(Ext().Lut, identity), 0.01);
}

// A LUT whose values leave 0..1 (1.25 times its input: grey 0.5 to 0.625,
// white to 1.25) grades grey by its own node wherever it stands in the
// chain, in the window's LUT and in an exported file; after the stages that
// follow the middle position nothing clips what it brings above 1.
TEST_F(ExtLutTest, ALutBeyondOneGradesGreyByItsNodeAtEveryPosition) {
  T3DLut brighter;
  brighter.SetSize(17);
  brighter.SetDefault();
  for (int64_t i = 0; i < brighter.NodeCount; ++i)
    for (float* plane : {brighter.R.get(), brighter.G.get(), brighter.B.get()}) plane[i] *= 1.25f;
  const std::string file = (dir / "brighter.cube").string();
  WriteFileBytes(file, SaveToCube(brighter, ""));
  ASSERT_TRUE(Parts(*form).ExternalLut()->LoadExternalLUT(file));
  struct Case {
    int32_t Position;  // Input, After WB, Middle, Output
    bool KeepsAboveOne;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}}) {
    form->Doc.Preset->ExternalLUTPosition->SetValue(c.Position);
    const std::filesystem::path out = dir / ("graded" + std::to_string(c.Position) + ".cube");
    std::string error;
    ASSERT_TRUE(
        ExportLutToFile(form->Doc, CompileDocumentLut(form->Doc, 33).get(), out, *LutFormatForFile(out), {}, 33, error))
        << error;
    T3DLut back;
    TBlobList blob;
    TReport report;
    ASSERT_TRUE(LoadFromCubeFile(&back, out, report, true, blob));
    const auto compiled = CompileDocumentLut(form->Doc, 33);
    for (const T3DLut* lut : {static_cast<const T3DLut*>(compiled.get()), static_cast<const T3DLut*>(&back)}) {
      ASSERT_NE(lut, nullptr);
      float r = 0.5f, g = 0.5f, b = 0.5f;
      lut->ProcessColorTetrahedralSingle(r, g, b);
      EXPECT_NEAR(r, 0.625f, 1e-5f) << "position " << c.Position;
      EXPECT_NEAR(g, 0.625f, 1e-5f) << "position " << c.Position;
      EXPECT_NEAR(b, 0.625f, 1e-5f) << "position " << c.Position;
      if (c.KeepsAboveOne) {
        float wr = 1, wg = 1, wb = 1;
        lut->ProcessColorTetrahedralSingle(wr, wg, wb);
        EXPECT_NEAR(wr, 1.25f, 1e-5f) << "position " << c.Position;
      }
    }
  }
}

}  // namespace
