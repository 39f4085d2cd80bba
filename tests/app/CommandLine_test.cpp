#include "app/commands/CommandLine.h"
#include "app/view/ImageViewFeed.h"
#include "app/commands/FileCommands.h"
#include "app/commands/EditorCommands.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/LutExport.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/PresetFileCommands.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/pages/ChartPanel.h"
#include "colour/ColorLab.h"
#include "lut/formats/CubeLut.h"
#include "matching/ChartDeltaE.h"
#include "matching/ChartSampling.h"
#include "app/pages/Page.h"
#include "app/pages/SignalPathPanel.h"
#include "app/view/DisplayColor.h"
#include "app/MainFormTestSupport.h"
#include "app/document/DocumentLut.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/OnImageTools.h"
#include "app/ProgramPartsTestSupport.h"
#include "controls/ImageWithZoom.h"
#include "app/commands/MainFormPages.h"
#include "app/VantorelSettings.h"
#include "controls/QelRadioGroup.h"
#include "base/ImageHolder.h"
#include "controls/AnalyzerSwatches.h"
#include "io/Images_FreeImage.h"
#include "io/LibACO.h"
#include "io/TestDng.h"
#include "lut/DcpTestBuilder.h"
#include "lut/dng_camera_profile.h"
#include "lut/formats/DcpLut.h"
#include "platform/PlatformRegistry.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/GuiCalls.h"
#include "support/ImageIdentify.h"
#include "support/JpegReference.h"

using namespace vantorel::test;

namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string RunAndRead(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

class CommandLineTest : public ProgramPartsTest {
public:
  // The table's cases reach these.
  using MainFormTest::dir;
  using MainFormTest::Shown;
  using MainFormTest::sink;
  using ProgramPartsTest::AllShown;
  using ProgramPartsTest::WriteImage;
};

TEST_F(CommandLineTest, LutSizeSetsTheExportSizeAndIsNamedInTheAlwaysSaveCaption) {
  const std::pair<const char*, int32_t> cases[] = {
      {"/LUTSIZE:17", 17}, {"/LutSize:33", 33}, {"/lutsize:65", 65}, {"/LUTSIZE:256", 256}};
  for (const auto& [arg, size] : cases) {
    ResetCommandLineState();
    VantorelPreferences().ResetToDefaults();
    auto form = Start({arg});
    EXPECT_EQ(VantorelPreferences().ExportLutSize, size) << arg;
    EXPECT_TRUE(VantorelPreferences().Checked("AlwaysSave64CheckBox")) << arg;
    EXPECT_EQ(ExportLutSize(form->Doc), size) << arg;
    EXPECT_EQ(CommandLineState().AlwaysSaveCaption, "Always save 3DLUT with size " + std::to_string(size));
    EXPECT_TRUE(sink->Texts().empty()) << arg << AllShown();
    EXPECT_EQ(CommandLineExitStatus(), 0) << arg;
    Close(*form);
  }
}

// A value a switch or verb cannot use, where no rule says what it takes
// instead (an item past its list), is neither read as another nor dropped
// in silence: it is said with what was given and what is allowed, changes
// nothing, and fails the run.
TEST_F(CommandLineTest, ValuesTheProgramCannotUseAreRefusedSaidAndFailTheRun) {
  // Everything the switches and verbs below set, as the user would find it.
  const auto settings = [](TVantorelMainForm& f) {
    const TPreferencesModel& p = VantorelPreferences();
    std::vector<int32_t> v = {p.ExportLutSize,
                              ExportLutSize(f.Doc),
                              p.Checked("AlwaysSave64CheckBox"),
                              p.ItemIndex("LibRawColorRadioGroup"),
                              p.ItemIndex("LibrawHighlightsComboBox"),
                              CommandLineState().ChartMatchMode,
                              Parts(f).ChartBar()->ColorCheckerMatchingModeComboBox->currentIndex(),
                              CommandLineState().MatchingSortOrder,
                              Parts(f).ChartBar()->MatchingSortOrder,
                              SaturationKnobValue(f.Doc),
                              TemperatureKnobValue(f.Doc),
                              f.Doc.Preset->ExternalLUTPosition->Value};
    for (int32_t i = 0; i < PageItemCount; ++i) v.push_back(Parts(f).Editing()->PageSwitch(i));
    return v;
  };
  ResetCommandLineState();
  VantorelPreferences().ResetToDefaults();
  std::vector<int32_t> asStarted;
  {
    auto form = Start({});
    asStarted = settings(*form);
    Close(*form);
  }
  const std::string highlights = std::to_string(VantorelPreferences().Items("LibrawHighlightsComboBox").size() - 1);
  const std::pair<std::string, std::string> cases[] = {
      {"/RAWMODE:6", "Invalid value for /RAWMODE: 6 (an item number from 0 to 5)"},
      {"/RAWHIGHLIGHT:x", "Invalid value for /RAWHIGHLIGHT: X (an item number from 0 to " + highlights + ")"},
      {"/CHARTMATCHMODE:8", "Invalid value for /CHARTMATCHMODE: 8 (a matching mode from 0 to 7)"},
      {"/MatchingSortOrder:-1", "Invalid value for /MATCHINGSORTORDER: -1 (a sort order from 0 to 7)"},
      {"/Action:TurnOffTab:7", "Invalid value for TurnOffTab: 7 (a page number from 0 to 6)"},
      {"/Action:SetExtLutPosition:6", "Invalid value for SetExtLutPosition: 6 (a position from 0 to 5)"},
  };
  for (const auto& [arg, said] : cases) {
    SCOPED_TRACE(arg);
    ResetCommandLineState();
    VantorelPreferences().ResetToDefaults();
    sink->Clear();
    auto form = Start({arg});
    EXPECT_EQ(Shown("Invalid"), std::vector<std::string>{said}) << AllShown();
    EXPECT_EQ(settings(*form), asStarted);
    EXPECT_EQ(CommandLineExitStatus(), 1);
    EXPECT_EQ(CommandLineState().Failures, std::vector<std::string>{said});
    Close(*form);
  }
}

// Where the switch's or verb's own rule says what it takes instead of the
// value given (the export size held to 17..256, the saturation read
// tolerantly, a temperature that is no number counted as 0), that is taken,
// said once on standard error, and the run goes on: no box, no failure.
TEST_F(CommandLineTest, ValuesTheirRulesTakeInsteadAreSaidAndTheRunGoesOn) {
  struct TCase {
    std::string Arg;
    int32_t ExportSize, Saturation, Temperature;
    const char* Said;
  };
  const TCase cases[] = {
      {"/LUTSIZE:8", 17, 100, 0, "LUT size 8 raised to 17"},
      {"/lutsize:16", 17, 100, 0, "LUT size 16 raised to 17"},
      {"/LutSize:257", 256, 100, 0, "LUT size 257 lowered to 256"},
      {"/LutSize:1000", 256, 100, 0, "LUT size 1000 lowered to 256"},
      {"/LUTSIZE:65x", 65, 100, 0, "LUT size 65x read as 65"},
      {"/LUTSIZE:", 17, 100, 0, "LUT size  read as 0, raised to 17"},
      {"/Action:SetSaturation:201", 64, 200, 0, "Saturation 201 lowered to 200"},
      {"/Action:SetSaturation:lots", 64, 0, 0, "Saturation lots read as 0"},
      {"/Action:SetSaturation:120abc", 64, 120, 0, "Saturation 120abc read as 120"},
      {"/Action:SetSaturation:+-5", 64, 0, 0, "Saturation +-5 read as 0"},
      {"/Action:SetTemperature:warm", 64, 100, 0, "Temperature warm read as 0"},
      {"/Action:SetTemperature:+-5", 64, 100, 0, "Temperature +-5 read as 0"},
      {"/Action:SetTemperature:100.5", 64, 100, 1000, "Temperature 100.5 lowered to 100"},
      {"/Action:SetTemperature:-250", 64, 100, -1000, "Temperature -250 raised to -100"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arg);
    ResetCommandLineState();
    VantorelPreferences().ResetToDefaults();
    sink->Clear();
    auto form = Start({c.Arg});
    EXPECT_EQ(ExportLutSize(form->Doc), c.ExportSize);
    EXPECT_EQ(SaturationKnobValue(form->Doc), c.Saturation);
    EXPECT_EQ(TemperatureKnobValue(form->Doc), c.Temperature);
    EXPECT_EQ(CommandLineState().Notes, std::vector<std::string>{c.Said});
    EXPECT_TRUE(sink->Texts().empty()) << AllShown();
    EXPECT_EQ(CommandLineExitStatus(), 0);
    Close(*form);
  }
}

// The sort order the switch names is the one the chart's profile LUT is
// built with.
TEST_F(CommandLineTest, TheMatchingSortOrderReachesTheChartsMatch) {
  auto form = Start({"/MATCHINGSORTORDER:5"});
  EXPECT_EQ(Parts(*form).ChartBar()->MatchingSortOrder, 5);
  EXPECT_EQ(CommandLineExitStatus(), 0) << AllShown();
  Close(*form);
}

// /LOG: and /CHART: take only a log curve and a chart the program has;
// anything else is said and changes nothing.
TEST_F(CommandLineTest, LogAndChartNumbersOutsideTheirListsAreRefusedAndSaidSo) {
  const int32_t charts = static_cast<int32_t>(ChartTypeItems().size());
  struct TCase {
    std::string Arg;
    const char* Said;
  };
  const TCase cases[] = {
      {"/LOG:2147483647", "Invalid value for /LOG: 2147483647 (a log curve number from 0 to 32)"},
      {"/log:-1", "Invalid value for /LOG: -1 (a log curve number from 0 to 32)"},
      {"/LOG:33", "Invalid value for /LOG: 33 (a log curve number from 0 to 32)"},
      {"/CHART:-1", nullptr},
      {"/Chart:" + std::to_string(charts), nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arg);
    ResetCommandLineState();
    sink->Clear();
    auto form = Start({c.Arg});
    const int32_t logBefore = form->Doc.Preset->LogDecoder->InputLog->Value;
    const std::string said = c.Said ? c.Said
                                    : "Invalid value for /CHART: " + c.Arg.substr(7) + " (a chart number from 0 to " +
                                          std::to_string(charts - 1) + ", or a chart file)";
    EXPECT_EQ(Shown("Invalid value"), std::vector<std::string>{said});
    EXPECT_TRUE(Shown("Unknown").empty()) << AllShown();
    EXPECT_TRUE(Shown("memory").empty()) << AllShown();
    EXPECT_EQ(CommandLineState().InputLog, -1);
    EXPECT_EQ(CommandLineState().ChartType, -1);
    EXPECT_EQ(form->Doc.Preset->LogDecoder->InputLog->Value, logBefore);
    Close(*form);
  }
  ResetCommandLineState();
  sink->Clear();
  auto form = Start({"/LOG:2", "/CHART:3"});
  EXPECT_TRUE(Shown("Invalid value").empty()) << AllShown();
  EXPECT_EQ(CommandLineState().InputLog, 2);
  EXPECT_EQ(form->Doc.Preset->LogDecoder->InputLog->Value, 2);
  EXPECT_EQ(CommandLineState().ChartType, 3);
  Close(*form);
}

TEST_F(CommandLineTest, SettingSwitchesWriteThePreferencesAndKeepTheCaseOfNames) {
  auto form = Start({"/RAWMODE:2", "/rawdemosaic:1", "/RAWHIGHLIGHT:4", "-RAWUNIWB", "/RAWNOWB", "/NOCMS",
                     "/MATCHINGSORTORDER:3", "-ExperimentalSteps", "/SaveTo:/Looks/Warm Evening.cube", "-psn_0_1",
                     "/EXPERIMENTALG"});
  const TPreferencesModel& p = VantorelPreferences();
  EXPECT_EQ(p.ItemIndex("LibRawColorRadioGroup"), 2);
  EXPECT_EQ(p.ItemIndex("LibrawDemosaicComboBox"), 1);
  EXPECT_EQ(p.ItemIndex("LibrawHighlightsComboBox"), 4);
  EXPECT_TRUE(p.Checked("LibrawUniWBCheckBox"));
  EXPECT_FALSE(p.Checked("LoadWhiteBalanceFromRawCheckBox"));
  EXPECT_TRUE(CommandLineState().ColorManagementOff);
  EXPECT_EQ(CommandLineState().MatchingSortOrder, 3);
  EXPECT_TRUE(CommandLineState().ExperimentalSteps);
  EXPECT_TRUE(ExperimentalModeG);
  EXPECT_EQ(form->Doc.PresetName, "/Looks/Warm Evening.cube");
  // The launcher's argument and every switch above pass without a report.
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();
  Close(*form);
}

TEST_F(CommandLineTest, HelpListsEveryParameterIndented) {
  auto form = Start({"/?"});
  const auto shown = Shown("Vantorel Pro command line parameters:");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("\n   /Save:<FileName> - Save processed image\n"), std::string::npos);
  EXPECT_NE(shown[0].find("\n   /Action:ExportLut:<FileName> - Export 3DLUT. File format is defined by extension"),
            std::string::npos);
  EXPECT_EQ(shown[0].find("\n/"), std::string::npos);
  Close(*form);
}

TEST_F(CommandLineTest, ActionsSetTheKnobsAndTheMasterCurve) {
  auto form = Start({"/Action:SetTemperature:-1.5", "-action:setsaturation:150"});
  EXPECT_EQ(TemperatureKnobValue(form->Doc), -15);
  EXPECT_FLOAT_EQ(form->Doc.Preset->Basic->Temperature->Value, 0.4925f);
  EXPECT_EQ(SaturationKnobValue(form->Doc), 150);
  EXPECT_FLOAT_EQ(form->Doc.Preset->ModelSaturation->Saturation->Value, 0.75f);

  struct TCase {
    const char* Arg;
    int32_t Enabled;
  } cases[] = {{"off", 0}, {"1", 1}, {"OFF", 0}, {"on", 1}, {"0", 0}, {"anything", 1}};
  for (const TCase& c : cases) {
    DoAction(*Parts(*form).CommandTable(), "SetMasterCurve", c.Arg);
    EXPECT_EQ(form->Doc.Preset->RGBCurves->MasterEnabled->Value, c.Enabled) << c.Arg;
  }
  // A temperature that is no number counts as 0, and says so.
  EXPECT_TRUE(DoAction(*Parts(*form).CommandTable(), "SetTemperature", "warm"));
  EXPECT_EQ(TemperatureKnobValue(form->Doc), 0);
  EXPECT_EQ(CommandLineState().Notes, std::vector<std::string>{"Temperature warm read as 0"});
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();
  // The external LUT moves as its selector moves it: the chain is rebuilt
  // and the change recorded.
  DoAction(*Parts(*form).CommandTable(), "SetExtLutPosition", "3");
  EXPECT_EQ(form->Doc.Preset->ExternalLUTPosition->Value, 3);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(form->Doc.ActiveUndoList->Count() - 1), "Switch External LUT Mode");
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();
  Close(*form);
}

TEST_F(CommandLineTest, MalformedNumbersAreReportedAndChangeNothingWhileLaterArgumentsRun) {
  auto form = Start({"/Action:TurnOffTab:x2", "/CHARTXY:10,20,30,40,50,60,70",
                     "/Action:SetExtLutPosition:", "/CHARTXY:1,2,3,4,5,6,7,8x", "/CHARTXY:+-5,2,3,4,5,6,7,8",
                     "/Action:TurnOffTab:2", "/Action:SetSaturation:120"});
  EXPECT_EQ(Shown("Invalid number for TurnOffTab: x2").size(), 1u);
  EXPECT_EQ(Shown("Invalid number for SetExtLutPosition: ").size(), 1u);
  EXPECT_EQ(Shown("/CHARTXY:10,20,30,40,50,60,70").size(), 1u);
  EXPECT_EQ(Shown("/CHARTXY:1,2,3,4,5,6,7,8x").size(), 1u);
  // A plus sign before a minus sign makes no number.
  EXPECT_EQ(Shown("/CHARTXY:+-5,2,3,4,5,6,7,8").size(), 1u) << AllShown();
  EXPECT_FALSE(CommandLineState().ChartMatchDue);
  // The valid ones after them still ran.
  EXPECT_FALSE(Parts(*form).Editing()->PageSwitch(piTransform));
  EXPECT_EQ(SaturationKnobValue(form->Doc), 120);
  // A malformed page index switches no page off; a good one only its own,
  // and the selector shows it.
  for (int32_t i = 0; i < PageItemCount; ++i) Parts(*form).Editing()->SetPageSwitch(i, true);
  for (const char* bad : {"", "2x", "two", "1.5", " 3"}) DoAction(*Parts(*form).CommandTable(), "TurnOffTab", bad);
  for (int32_t i = 0; i < PageItemCount; ++i) EXPECT_TRUE(Parts(*form).Editing()->PageSwitch(i)) << i;
  DoAction(*Parts(*form).CommandTable(), "TURNOFFTAB", "4");
  for (int32_t i = 0; i < PageItemCount; ++i) {
    EXPECT_EQ(Parts(*form).Editing()->PageSwitch(i), i != piCurves) << i;
    EXPECT_EQ(Parts(*form).Navigation()->PagesRadioGroup->GetButtonState(i), i != piCurves) << i;
  }
  Close(*form);
}

TEST_F(CommandLineTest, UnknownSwitchesAndVerbsAreReportedOneByOne) {
  auto form = Start({"/Bogus", "-Other", "/Action:Dance:fast", "/Action:Sing", "/PLUGIN"});
  // No plug-in is there: its connection reports and the mode stays off.
  EXPECT_FALSE(CommandLineState().PluginMode);
  EXPECT_TRUE(Shown("Unknown parameter: /PLUGIN").empty());
  EXPECT_EQ(Shown("Unknown parameter: /Bogus").size(), 1u);
  EXPECT_EQ(Shown("Unknown parameter: -Other").size(), 1u);
  EXPECT_EQ(Shown("Unknown action: Dance\nfast").size(), 1u);
  EXPECT_EQ(Shown("Unknown action: Sing\n").size(), 1u);
  Close(*form);
}

TEST_F(CommandLineTest, ChartSwitchesSelectByNumberAndKeepTheFileNamesCase) {
  auto form = Start({"/CHART:3", "/Chart:/Charts/MyCard.cie", "/ChartMatchMode:4", "/CHARTXY:1,2,30,2,1,40,30,40"});
  const TCommandLineState& s = CommandLineState();
  EXPECT_EQ(s.ChartType, 3);
  EXPECT_EQ(s.ChartFile, std::filesystem::path("/Charts/MyCard.cie"));
  EXPECT_EQ(s.ChartMatchMode, 4);
  // The corners asked for a match, which ran once the switches were read:
  // without a photo it says what is missing.
  EXPECT_FALSE(s.ChartMatchDue);
  EXPECT_EQ(Shown("please load the image first").size(), 1u) << AllShown();
  EXPECT_EQ(s.ChartCorners, (std::array<int32_t, 8>{1, 2, 30, 2, 1, 40, 30, 40}));
  EXPECT_EQ(Shown("Failed to load chart file /Charts/MyCard.cie").size(), 1u) << AllShown();
  EXPECT_TRUE(Shown("Unknown parameter").empty());
  Close(*form);
}

// Every file named on the command line goes the window's own way, as if
// the user had opened it by hand: each case names its files and says what
// the window shows afterwards.
struct TFileArgsCase {
  const char* What;
  std::function<std::vector<std::string>(CommandLineTest&)> Args;
  std::function<void(CommandLineTest&, TVantorelMainForm&)> Check;
};

class CommandLineFilesTest : public CommandLineTest, public ::testing::WithParamInterface<TFileArgsCase> {};

TEST_P(CommandLineFilesTest, OpenedAsTheWindowOpensThem) {
  const TFileArgsCase& c = GetParam();
  auto form = Start(c.Args(*this));
  c.Check(*this, *form);
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);
  Close(*form);
}

// A CGATS-like chart file of 8 x 6 patches.
std::string ChartText() {
  std::string text =
      "NUMBER_OF_SETS 48\nLGOROWLENGTH 8\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
      "BEGIN_DATA\n";
  for (char letter = 'A'; letter <= 'H'; ++letter)
    for (int n = 1; n <= 6; ++n) text += std::string(1, letter) + std::to_string(n) + " 50 1 2\n";
  return text + "END_DATA\n";
}

std::filesystem::path PaletteFile(const std::filesystem::path& file, int32_t colours) {
  TImage32Holder palette(colours, 1);
  for (int32_t i = 0; i < colours; ++i) palette->Data[i] = 0xFF000000u | uint32_t(i * 5) << 16 | 0x4080u;
  EXPECT_TRUE(SaveACOPalette(file, palette.I));
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommandLineFilesTest,
    ::testing::Values(
        TFileArgsCase{
            "the second image is the reference",
            [](CommandLineTest& t) {
              return std::vector<std::string>{t.WriteImage("Work Image.tif", 40, 30).string(),
                                              t.WriteImage("reference.tif", 20, 10).string()};
            },
            [](CommandLineTest& t, TVantorelMainForm& f) {
              EXPECT_EQ(Parts(f).WorkFileName(), (t.dir / "Work Image.tif").string());
              EXPECT_EQ(f.Doc.SourceImage.GetWidth(), 40);
              EXPECT_EQ(f.Doc.SourceImage.GetHeight(), 30);
              // The renderer reads the view's visible part, not the whole image.
              EXPECT_EQ(f.Doc.ProcessingImage().GetWidth(), Parts(f).ViewFeed()->ImageView()->VisiblePart.Width);
              EXPECT_EQ(Parts(f).ReferenceImage().I.Width, 20);
              EXPECT_EQ(Parts(f).ReferenceFileName(), (t.dir / "reference.tif").string());
              EXPECT_TRUE(f.Doc.SourceProfile.HasData());
              EXPECT_NE(DisplayColor().ImageProfileName.find("sRGB"), std::string::npos);
              // The work image joins the recent images; the reference does not.
              const TRecentFiles& images = *Parts(f).RecentLists()[TVantorelMainForm::RecentImages];
              ASSERT_EQ(images.Count(), 1);
              EXPECT_EQ(images.Files.Get(0), Parts(f).WorkFileName());
              EXPECT_NE(f.windowTitle().toStdString().find(" - " + Parts(f).WorkFileName()), std::string::npos);
              EXPECT_TRUE(t.sink->Texts().empty()) << t.AllShown();
            }},
        TFileArgsCase{"the debug switch is no file",
                      [](CommandLineTest& t) {
                        return std::vector<std::string>{"DEBUG", t.WriteImage("w.tif", 16, 12).string()};
                      },
                      [](CommandLineTest& t, TVantorelMainForm& f) {
                        EXPECT_EQ(f.Doc.SourceImage.GetWidth(), 16);
                        EXPECT_TRUE(t.sink->Texts().empty()) << t.AllShown();
                      }},
        TFileArgsCase{"a raw file stands in as its LogC copy",
                      [](CommandLineTest& t) {
                        WriteTestDng(t.dir / "shot.dng");
                        return std::vector<std::string>{(t.dir / "shot.dng").string()};
                      },
                      [](CommandLineTest& t, TVantorelMainForm& f) {
                        EXPECT_TRUE(std::filesystem::exists(t.dir / "shot_LogC.tif"));
                        EXPECT_EQ(Parts(f).WorkFileName(), (t.dir / "shot_LogC.tif").string());
                        EXPECT_EQ(Parts(f).SourceFileName(), (t.dir / "shot.dng").string());
                        EXPECT_EQ(f.Doc.Preset->LogDecoder->InputLog->Value, 1);
                        EXPECT_EQ(f.Doc.ActiveUndoList->Caption(f.Doc.ActiveUndoList->Count() - 1),
                                  "Set settings from RAW file");
                      }},
        TFileArgsCase{
            "a channel mixer preset after the image",
            [](CommandLineTest& t) {
              TMixerMatrix m;
              m.m00 = 1.1, m.m01 = -0.1, m.m11 = 1, m.m21 = 0.1, m.m22 = 0.9;
              vantorel::test::WriteFileBytes(t.dir / "warm.cha", ChannelMixerPresetBytes(m));
              return std::vector<std::string>{t.WriteImage("w.tif", 16, 12).string(), (t.dir / "warm.cha").string()};
            },
            [](CommandLineTest& t, TVantorelMainForm& f) {
              EXPECT_EQ(f.Doc.SourceImage.GetWidth(), 16);
              TMixerMatrix m;
              f.Doc.Preset->ChannelMixer->GetMatrix(m);
              EXPECT_NEAR(m.m00, 1.1, 0.02);
              EXPECT_EQ(f.Doc.ActiveUndoList->Caption(f.Doc.ActiveUndoList->Count() - 1),
                        "Load channel mixer preset from " + (t.dir / "warm.cha").string());
              EXPECT_TRUE(t.sink->Texts().empty()) << t.AllShown();
            }},
        TFileArgsCase{
            "a palette fills the swatches",
            [](CommandLineTest& t) { return std::vector<std::string>{PaletteFile(t.dir / "five.aco", 5).string()}; },
            [](CommandLineTest& t, TVantorelMainForm& f) {
              ASSERT_NE(Parts(f).AnalyzerSwatchList(), nullptr);
              EXPECT_EQ(Parts(f).AnalyzerSwatchList()->SwatchCount(), 5);
              EXPECT_EQ(Parts(f).RecentLists()[TVantorelMainForm::RecentColorSwatches]->Count(), 1);
              EXPECT_TRUE(t.sink->Texts().empty()) << t.AllShown();
            }},
        TFileArgsCase{"a curve file reaches the Curves page",
                      [](CommandLineTest& t) {
                        vantorel::test::WriteFileBytes(
                            t.dir / "c.lrtemplate",
                            "s = {\r\n\t\t\tToneCurvePV2012 = {\r\n0,\r\n0,\r\n128,\r\n100,\r\n255,\r\n255,"
                            "\r\n\t\t\t},\r\n}");
                        return std::vector<std::string>{(t.dir / "c.lrtemplate").string()};
                      },
                      [](CommandLineTest& t, TVantorelMainForm& f) {
                        EXPECT_EQ(f.Doc.ActiveUndoList->Caption(f.Doc.ActiveUndoList->Count() - 1),
                                  "Load curves from c.lrtemplate");
                        EXPECT_TRUE(t.sink->Texts().empty()) << t.AllShown();
                      }},
        TFileArgsCase{
            "a chart file selects the chart tool and fills the table",
            [](CommandLineTest& t) {
              vantorel::test::WriteFileBytes(t.dir / "card.cie", ChartText());
              return std::vector<std::string>{t.WriteImage("w.tif", 64, 48).string(), (t.dir / "card.cie").string()};
            },
            [](CommandLineTest& t, TVantorelMainForm& f) {
              EXPECT_EQ(Parts(f).EditorTools().ToolQelRadioGroup->ItemIndex(), ChartToolItem);
              EXPECT_EQ(Parts(f).ChartTable().Columns * Parts(f).ChartTable().Rows, 48);
              EXPECT_FLOAT_EQ(Parts(f).ChartTable().Patches[47].LabL, 50);
              EXPECT_TRUE(t.Shown("Failed").empty()) << t.AllShown();
            }}),
    [](const ::testing::TestParamInfo<TFileArgsCase>& info) { return "Case" + std::to_string(info.index); });

// "*LAST*" names the newest entry of a recent list of an earlier run.
TEST_F(CommandLineTest, LastNamesOpenTheNewestRecentFiles) {
  const auto older = WriteImage("older.tif", 12, 10);
  const auto newer = WriteImage("newer.tif", 24, 10);
  const std::string cubeOld = (dir / "old.cube").string(), cubeNew = (dir / "new look.cube").string();
  for (const std::string& cube : {cubeOld, cubeNew})
    vantorel::test::WriteFileBytes(cube, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  {
    auto earlier = Start({});
    Parts(*earlier).RecentLists()[TVantorelMainForm::RecentImages]->Add(older.string());
    Parts(*earlier).RecentLists()[TVantorelMainForm::RecentImages]->Add(newer.string());
    Parts(*earlier).RecentLists()[TVantorelMainForm::RecentLuts]->Add(cubeOld);
    Parts(*earlier).RecentLists()[TVantorelMainForm::RecentLuts]->Add(cubeNew);
    Close(*earlier);
  }
  ResetCommandLineState();
  auto form = Start({"*LAST*.tif", "*LAST*.cube"});
  EXPECT_EQ(Parts(*form).WorkFileName(), newer.string());
  EXPECT_EQ(form->Doc.SourceImage.GetWidth(), 24);
  EXPECT_EQ(Parts(*form).ExternalLut()->FileName, cubeNew);
  EXPECT_EQ(form->Doc.Preset->ExternalLUT->Lut.NumLevels, 2);
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();
  Close(*form);
}

// A palette of many colours is taken in as one change: the window
// recalculates once, not once a colour.
TEST_F(CommandLineTest, APaletteLoadIsOneRecalculation) {
  const auto palette = PaletteFile(dir / "many.aco", 60);
  auto form = Start({WriteImage("w.tif", 32, 24).string()});
  ASSERT_NE(Parts(*form).AnalyzerSwatchList(), nullptr);
  const uint64_t before = form->Doc.LutCalculator->Calculations();
  Parts(*form).FileOpening()->OpenFileByType(palette.string(), true, true);
  Settle(*form);
  EXPECT_EQ(Parts(*form).AnalyzerSwatchList()->SwatchCount(), 60);
  EXPECT_EQ(form->Doc.LutCalculator->Calculations(), before + 1);
  Close(*form);
}

// "/EXPERIMENTAL" shows what only the experimental mode offers.
TEST_F(CommandLineTest, ExperimentalShowsTheExperimentalControls) {
  auto plain = Start({});
  ASSERT_NE(Parts(*plain).Import3DLFileexperimental1(), nullptr);
  EXPECT_FALSE(Parts(*plain).Import3DLFileexperimental1()->isVisible());
  EXPECT_EQ(plain->windowTitle().toStdString().find("(Exp)"), std::string::npos);
  Close(*plain);
  ResetProgramFlags();
  ResetCommandLineState();
  auto form = Start({"/EXPERIMENTAL"});
  EXPECT_TRUE(ExperimentalMode);
  EXPECT_TRUE(Parts(*form).Import3DLFileexperimental1()->isVisible());
  ASSERT_NE(Parts(*form).ChartBar(), nullptr);
  EXPECT_TRUE(Parts(*form).ChartBar()->WhitePointMenu->menuAction()->isVisible());
  EXPECT_NE(form->windowTitle().toStdString().find("(Exp)"), std::string::npos);
  Close(*form);
}

// "/EXPERIMENTAL" leads where the hidden keys (Ctrl+Shift+Q twice) lead:
// the signal path's blocks can be added and moved.
TEST_F(CommandLineTest, ExperimentalAllowsBlockEditingAsTheHiddenKeysDo) {
  for (const bool fromCommandLine : {true, false}) {
    SCOPED_TRACE(fromCommandLine ? "/EXPERIMENTAL" : "Ctrl+Shift+Q twice");
    auto form = Start(fromCommandLine ? std::vector<std::string>{"/EXPERIMENTAL"} : std::vector<std::string>{});
    if (!fromCommandLine)
      for (int i = 0; i < 2; ++i)
        Parts(*form).Navigation()->FormKeyDown({Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier});
    ASSERT_TRUE(ExperimentalMode);
    ASSERT_NE(Parts(*form).SignalPathPanel(), nullptr);
    Parts(*form).SignalPathPanel()->MenuAddEffectClick(5);
    EXPECT_TRUE(Shown("Sorry, you can't change the block diagram").empty()) << AllShown();
    EXPECT_EQ(form->Doc.Preset->Mode, 2);
    Close(*form);
    ResetProgramFlags();
    ResetCommandLineState();
    sink->Clear();
  }
}

// "SetBaseProfile" fills the base-profile field the ICC export reads; a
// file the export cannot rest on (none there, or a profile of another
// class) fails and leaves the field as it was.
TEST_F(CommandLineTest, SetBaseProfileFillsTheIccExportsField) {
  const std::string base = (dir / "Camera Base.icc").string(), display = (dir / "display.icc").string();
  for (const auto& [file, kind] : {std::pair{base, cmsSigInputClass}, {display, cmsSigDisplayClass}}) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(profile, kind);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, file.c_str()));
    cmsCloseProfile(profile);
  }
  auto form = Start({"/Action:SetBaseProfile:" + base});
  EXPECT_EQ(VantorelICCSaveDialogForm().BaseICCFileSelector->text().toStdString(), base);
  EXPECT_EQ(VantorelICCSaveDialogForm().Options().BaseProfile, std::filesystem::path(base));
  EXPECT_EQ(MainSettings().ICCBaseProfile, base);
  EXPECT_EQ(CommandLineExitStatus(), 0) << AllShown();
  for (const std::string& refused : {display, (dir / "missing.icc").string()}) {
    EXPECT_FALSE(DoAction(*Parts(*form).CommandTable(), "SetBaseProfile", refused)) << refused;
    EXPECT_EQ(Shown(refused).size(), 1u) << AllShown();
    EXPECT_EQ(VantorelICCSaveDialogForm().BaseICCFileSelector->text().toStdString(), base);
    EXPECT_EQ(MainSettings().ICCBaseProfile, base);
  }
  EXPECT_EQ(CommandLineExitStatus(), 1);
  Close(*form);
}

TEST_F(CommandLineTest, ExportLutWritesTheGradeAtTheCommandLineSize) {
  const auto cube = dir / "Grade Out.cube";
  auto form = Start({"/LUTSIZE:33", "/Action:SetSaturation:180", "/Action:ExportLut:" + cube.string()});
  ASSERT_TRUE(std::filesystem::exists(cube));
  const std::string text = ReadText(cube);
  EXPECT_NE(text.find("LUT_3D_SIZE 33"), std::string::npos);
  ASSERT_EQ(CommandLineState().Written.size(), 1u);
  EXPECT_EQ(CommandLineState().Written[0], cube);
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();
  if (HaveProgram("ociochecklut")) {
    const std::string out = RunAndRead("ociochecklut '" + cube.string() + "' 0.6 0.5 0.4 2>&1");
    // Its answer is the mapped colour, three numbers on the last line.
    float r = 0, g = 0, b = 0;
    const size_t end = out.find_last_not_of("\n");
    const size_t at = out.rfind('\n', end == std::string::npos ? 0 : end);
    ASSERT_EQ(std::sscanf(out.c_str() + (at == std::string::npos ? 0 : at + 1), " %f %f %f", &r, &g, &b), 3) << out;
    // More saturation: the channels spread further apart than 0.6 .. 0.4.
    EXPECT_GT(r - b, 0.2f + 0.02f) << out;
  }
  Close(*form);
}

TEST_F(CommandLineTest, ExportLutRefusesUnknownFormatsAndFailedWritesWithoutLeavingAFile) {
  const auto unknown = dir / "grade.xyz";
  const auto unwritable = dir / "no such folder" / "grade.cube";
  auto form = Start(
      {"/Action:ExportLut:" + unknown.string(), "/Action:ExportLut:" + unwritable.string(), "/Action:ExportLut:"});
  EXPECT_FALSE(std::filesystem::exists(unknown));
  EXPECT_FALSE(std::filesystem::exists(unwritable));
  EXPECT_EQ(Shown("ExportLut: unknown LUT file format: " + unknown.string()).size(), 1u);
  EXPECT_EQ(Shown("ExportLut: failed to write " + unwritable.string()).size(), 1u);
  EXPECT_EQ(Shown("ExportLut: no file name given").size(), 1u);
  EXPECT_TRUE(CommandLineState().Written.empty());
  // Each failure counts: the program ends with a non-zero status.
  EXPECT_EQ(CommandLineState().Failures.size(), 3u);
  EXPECT_EQ(CommandLineExitStatus(), 1);
  Close(*form);
}

// A DCP from the command line takes the stored base profile, else the one
// the system offers; with neither it fails, says why and the program's exit
// status says so.
TEST_F(CommandLineTest, ExportLutWritesADcpFromTheStoredOrTheSystemsBaseProfile) {
  const std::filesystem::path stored = dir / "Stored.dcp";
  WriteFileBytes(stored, dcptest::SmallProfile().Build());
  std::filesystem::create_directories(dir / "system");
  WriteFileBytes(dir / "system" / "Offered.dcp", dcptest::SmallProfile(false, "Offered camera").Build());
  const std::vector<std::filesystem::path> before = SetDcpProfileFolders({dir / "system"});
  struct TRestore {
    std::vector<std::filesystem::path> Folders;
    ~TRestore() { SetDcpProfileFolders(Folders); }
  } restore{before};
  auto exportTo = [&](const std::filesystem::path& file) {
    ResetCommandLineState();
    auto form = Start({"/Action:ExportLut:" + file.string()});
    Close(*form);
  };
  auto cameraOf = [](const std::filesystem::path& file) {
    TDNGCameraProfile profile;
    std::ifstream in(file, std::ios::binary);
    return profile.LoadFromStream(in) ? profile.CameraModel : std::string("(unreadable)");
  };
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteString("DCPBaseProfile", stored.string());
    ASSERT_TRUE(reg.CloseKey());
  }
  exportTo(dir / "from stored.dcp");
  EXPECT_EQ(cameraOf(dir / "from stored.dcp"), "Test Camera");
  EXPECT_EQ(CommandLineExitStatus(), 0) << AllShown();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteString("DCPBaseProfile", "");
    ASSERT_TRUE(reg.CloseKey());
  }
  exportTo(dir / "from system.dcp");
  EXPECT_EQ(cameraOf(dir / "from system.dcp"), "Offered camera");
  EXPECT_EQ(CommandLineExitStatus(), 0) << AllShown();
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();

  SetDcpProfileFolders({dir / "no profiles"});
  exportTo(dir / "without base.dcp");
  EXPECT_FALSE(std::filesystem::exists(dir / "without base.dcp"));
  EXPECT_EQ(Shown("ExportLut: failed to write " + (dir / "without base.dcp").string() +
                  ": No base profile for the DCP export")
                .size(),
            1u)
      << AllShown();
  EXPECT_EQ(CommandLineExitStatus(), 1);
  EXPECT_NE(CommandLineFailureText().find("No base profile for the DCP export"), std::string::npos);
}

TEST_F(CommandLineTest, SaveWritesTheProcessedImageAtFullSize) {
  // Tall enough for the rows to go to the file in several bands.
  const auto work = WriteImage("work.tif", 64, 150);
  const auto out = dir / "processed.tif";
  const auto bad = dir / "processed.abc";
  auto form = Start({work.string(), "/Action:SetSaturation:0", "/Save:" + out.string(), "/Save:" + bad.string()});
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(bad));
  EXPECT_EQ(Shown("Save: unknown image file format: " + bad.string()).size(), 1u);
  TImage64 saved{};
  ASSERT_TRUE(LoadImage64FromFile(saved, out, false, 1.0f));
  EXPECT_EQ(saved.Width, 64);
  EXPECT_EQ(saved.Height, 150);
  // Saturation 0 leaves greys: the channels of a coloured source pixel meet.
  const TRGBAPixel64 p = saved.Data[10 * 64 + 60];
  EXPECT_NEAR(p.R, p.G, 2000);
  EXPECT_NEAR(p.G, p.B, 2000);
  // Every row is the work image through the LUT, as one pass over the
  // whole image makes it.
  const std::unique_ptr<T3DLUTWithStatistics> lut = CompileDocumentLut(form->Doc, ExportLutSize(form->Doc));
  ASSERT_TRUE(lut);
  ASSERT_TRUE(form->Doc.SourceImage.Is16());
  TImage64 expected{};
  ASSERT_TRUE(TImage64::Alloc(expected, 64, 150));
  lut->ProcessImage64(form->Doc.SourceImage.Image64, expected, true);
  int64_t differing = 0;
  for (int64_t i = 0; i < expected.Size; ++i)
    differing += saved.Data[i].R != expected.Data[i].R || saved.Data[i].G != expected.Data[i].G ||
                 saved.Data[i].B != expected.Data[i].B;
  EXPECT_EQ(differing, 0);
  TImage64::Dispose(expected);
  TImage64::Dispose(saved);
  Close(*form);
}

// "/Save:" to a JPEG name writes a JPEG, whether the work image is read
// afterwards or the save is its last use: the graded photo at 8 bits a
// channel, at the "JPEG Save quality", with the photo's profile.
TEST_F(CommandLineTest, SaveToAJpegNameWritesTheGradedPhotoAsAJpeg) {
  const auto work = WriteImage("work.tif", 64, 150);
  const auto kept = dir / "kept.jpg";
  const auto last = dir / "last.JPEG";
  auto form =
      Start({work.string(), "/Action:SetSaturation:0", "/Save:" + kept.string(), "/Save:" + last.string(), "-quit"});
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();
  EXPECT_EQ(CommandLineExitStatus(), 0);
  for (const auto& file : {kept, last}) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_TRUE(IdentifyReads(file, "JPEG", 64, 150, 95));
    const std::string profile = Identify(file).Profile;
    EXPECT_NE(profile.find("sRGB"), std::string::npos) << profile;
    // Saturation 0 leaves greys: the channels of every pixel meet, where
    // the photo's red and green run apart from edge to edge.
    const TJpegPixels saved = DecodeJpegStandard(file);
    ASSERT_EQ(saved.Width, 64);
    int spread = 0;
    for (int y = 0; y < saved.Height; ++y)
      for (int x = 0; x < saved.Width; ++x)
        spread = std::max(
            {spread, std::abs(saved.At(x, y, 0) - saved.At(x, y, 1)), std::abs(saved.At(x, y, 1) - saved.At(x, y, 2))});
    EXPECT_LE(spread, 8);
  }
  Close(*form);
}

// A save that only a quit request follows turns the work image itself into
// the file: the same bytes as a save the work image outlives, and the
// document is left without a work image. A save something else follows
// keeps it; a chart match asked for runs before the save.
TEST_F(CommandLineTest, ASaveOnlyAQuitFollowsWritesTheSameFileFromTheWorkImageItself) {
  const auto work = WriteImage("work.tif", 64, 150);
  const auto kept = dir / "kept.tif";
  const auto last = dir / "last.tif";
  auto form =
      Start({work.string(), "/Action:SetSaturation:150", "/Save:" + kept.string(), "/Save:" + last.string(), "-quit"});
  EXPECT_TRUE(Parts(*form).Closing());
  ASSERT_TRUE(std::filesystem::exists(kept));
  ASSERT_TRUE(std::filesystem::exists(last));
  EXPECT_TRUE(ReadText(kept) == ReadText(last)) << "the files differ";
  EXPECT_TRUE(form->Doc.SourceImage.IsEmpty());
  EXPECT_TRUE(sink->Texts().empty()) << AllShown();
  Close(*form);

  // Without the quit request the work image stays.
  auto again = Start({work.string(), "/Save:" + last.string()});
  EXPECT_EQ(again->Doc.SourceImage.GetWidth(), 64);
  Close(*again);

  // A chart match the corners ask for runs before the save (the save
  // writes the matched grade), and the save is then the work image's last
  // use.
  ResetCommandLineState();
  std::filesystem::remove(last);
  auto matched = Start({work.string(), "/CHARTXY:1,2,30,2,1,40,30,40", "/Save:" + last.string(), "/QUIT"});
  EXPECT_FALSE(CommandLineState().ChartMatchDue);
  EXPECT_TRUE(std::filesystem::exists(last));
  EXPECT_TRUE(matched->Doc.SourceImage.IsEmpty());
  EXPECT_TRUE(Shown("not available").empty()) << AllShown();
  Close(*matched);
}

TEST_F(CommandLineTest, QuitClosesTheWindowAfterTheOperations) {
  const auto cube = dir / "q.cube";
  SetCommandLineArguments({"vantorel", "/Action:ExportLut:" + cube.string(), "/QUIT"});
  auto form = std::make_unique<TVantorelMainForm>();
  form->show();
  RunPendingGuiCalls();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Parts(*form).Closing());
  EXPECT_TRUE(std::filesystem::exists(cube));
  EXPECT_FALSE(form->isVisible());
}

// A grade the command line made holds edits saved in no preset, as one
// made by hand does: the caption shows "*", File > Exit asks before the
// grade goes, and Undo takes the command line's edit back. A job that quits
// by /Quit asks nobody, whatever it changed.
TEST_F(CommandLineTest, AGradeTheCommandLineMadeIsAnEditAskedAboutOnQuitting) {
  const std::string work = WriteImage("work.tif", 40, 30).string();
  const std::string look = (dir / "look.vrp").string(), cube = (dir / "grade.cube").string();
  // A look with its A/B page on.
  {
    auto form = Start({"/Action:SetSaturation:150"});
    Parts(*form).Editing()->SetPageSwitch(piTransform, true);
    ASSERT_TRUE(Parts(*form).PresetFileCommands()->SavePresetToFile(look, true));
    Close(*form);
  }
  // One Undo takes back what the command line asked for: opening the photo
  // or the preset, and writing files, changed nothing unsaved.
  const struct {
    const char* Name;
    std::vector<std::string> Args;
  } cases[] = {
      {"a saturation, then an export", {work, "/Action:SetSaturation:140", "/Action:ExportLut:" + cube}},
      {"a temperature", {work, "/Action:SetTemperature:8"}},
      {"a saturation on a preset opened", {work, look, "/Action:SetSaturation:60"}},
      {"a page of a preset opened switched off", {work, look, "/Action:TurnOffTab:2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetCommandLineState();
    questions.clear();
    auto form = Start(c.Args);
    EXPECT_TRUE(form->windowTitle().contains('*')) << form->windowTitle().toStdString();
    // File > Exit, the question answered Cancel: the window stays.
    answer = false;
    ASSERT_TRUE(ClickMenuItem(*form, MenuItem(*form, "File", "Exit")));
    QCoreApplication::processEvents();
    EXPECT_EQ(questions, std::vector<std::string>{"Are you sure you want to close Vantorel Pro?"});
    EXPECT_TRUE(form->isVisible());
    // Undone, nothing is left unsaved: File > Exit asks nothing more.
    PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_Z));
    Settle(*form);
    EXPECT_FALSE(form->windowTitle().contains('*')) << form->windowTitle().toStdString();
    questions.clear();
    ASSERT_TRUE(ClickMenuItem(*form, MenuItem(*form, "File", "Exit")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(questions.empty()) << questions.front();
    EXPECT_FALSE(form->isVisible());
    answer = true;
    Close(*form);
  }
  ResetCommandLineState();
  questions.clear();
  auto form = Start({work, "/Action:CurvesExtractMaster", "/Action:SetSaturation:140", "/QUIT"});
  RunPendingGuiCalls();
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(questions.empty()) << questions.front();
}

// A window closed while the command line's photo opens has ended its
// document's work: the operations after the photo do not run on it (they
// would write a LUT of nothing), and the run fails saying so.
TEST_F(CommandLineTest, AWindowClosedWhileTheCommandLinesFilesOpenRunsNoOperation) {
  const auto work = WriteImage("work.tif", 64, 48);
  const auto cube = dir / "closed.cube";
  SetCommandLineArguments(
      {"vantorel", work.string(), "/Action:SetSaturation:150", "/Action:ExportLut:" + cube.string(), "/QUIT"});
  auto form = std::make_unique<TVantorelMainForm>();
  form->show();
  // Closed at the first turn of the loop after its showing, as the files
  // begin to open.
  QTimer::singleShot(0, form.get(), [&form] { form->close(); });
  RunPendingGuiCalls();
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(std::filesystem::exists(cube));
  EXPECT_EQ(CommandLineExitStatus(), 1);
  EXPECT_EQ(Shown("The command line's operations did not run").size(), 1u) << AllShown();
}

// The actions that run a window command: each reaches its command, whose
// own answer (a message, a changed setting) shows it ran.
TEST_F(CommandLineTest, CommandActionsRunTheWindowsCommands) {
  const auto work = WriteImage("work.tif", 40, 30);
  auto form = Start({work.string(), "ImageFromPs", "/CHART:0"});
  EXPECT_EQ(Shown("not available in this version").size(), 0u) << AllShown();
  // The import asks the chosen host program; here it cannot be reached.
  EXPECT_FALSE(sink->Texts().empty());
  sink->Clear();

  struct TCase {
    const char* Verb;
    const char* Message;
  } cases[] = {
      {"ExtLutExtractCurves", "Can't extract RGB curves from 3DLUT because it's empty."},
      {"MatchDialog", "To match colors to the reference image, please load the reference image first."},
  };
  for (const TCase& c : cases) {
    DoAction(*Parts(*form).CommandTable(), c.Verb, "");
    EXPECT_EQ(Shown(c.Message).size(), 1u) << c.Verb << ": " << AllShown();
    sink->Clear();
  }

  // The exposure the chart shows as it lies on the photo now, not what its
  // read-out said before.
  ASSERT_NE(Parts(*form).ChartBar(), nullptr);
  Parts(*form).ChartBar()->ColorCheckerExposureLabel->setText("Exposure: -1.0 (-1.0..-1.0)");
  const double shiftBefore = Parts(*form).ChartBar()->ExposureShift;
  Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  const double measured = ExposureFromReadout(Parts(*form).ChartBar()->ColorCheckerExposureLabel->text().toStdString());
  ASSERT_NE(measured, -1.0);
  Parts(*form).ChartBar()->ColorCheckerExposureLabel->setText("Exposure: -1.0 (-1.0..-1.0)");
  EXPECT_TRUE(DoAction(*Parts(*form).CommandTable(), "SetChartExposureShift", ""));
  EXPECT_DOUBLE_EQ(Parts(*form).ChartBar()->ExposureShift, shiftBefore + measured);

  ASSERT_NE(Parts(*form).RGBCurvesEditor(), nullptr);
  DoAction(*Parts(*form).CommandTable(), "CurvesExtractMaster", "");
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(form->Doc.ActiveUndoList->Count() - 1),
            "Extract Master curve from RGB curves");

  // The grade is burnt into the image and the settings start again.
  const int32_t startSaturation = SaturationKnobValue(form->Doc);
  DoAction(*Parts(*form).CommandTable(), "SetSaturation", "150");
  Settle(*form);
  const TRGBAPixel64 before = form->Doc.SourceImage.Image64.Data[7];
  DoAction(*Parts(*form).CommandTable(), "ProcessImageWithLUT", "");
  Settle(*form);
  EXPECT_NE(startSaturation, 150);
  EXPECT_EQ(SaturationKnobValue(form->Doc), startSaturation);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(form->Doc.ActiveUndoList->Count() - 1), "Start new preset");
  const TRGBAPixel64 after = form->Doc.SourceImage.Image64.Data[7];
  EXPECT_TRUE(after.R != before.R || after.G != before.G || after.B != before.B);
  EXPECT_TRUE(Shown("not available").empty()) << AllShown();
  Close(*form);
}

TEST_F(CommandLineTest, ChartCornersPlaceTheLatticeSelectTheChartToolAndRunTheMatch) {
  const auto work = WriteImage("chart.tif", 160, 120);
  auto form = Start({work.string(), "/CHART:0", "/ChartMatchMode:0", "/CHARTXY:10,20,110,20,10,90,110,90"});
  ASSERT_NE(Parts(*form).ChartBar(), nullptr);
  const T2DEnvelopeDots& l = Parts(*form).ChartBar()->Lattice();
  ASSERT_GT(l.Cols, 1);
  ASSERT_GT(l.Rows, 1);
  const TDotPoint& first = l.Dots[0][0];
  const TDotPoint& last = l.Dots[size_t(l.Cols - 1)][size_t(l.Rows - 1)];
  EXPECT_EQ(first.X, 10);
  EXPECT_EQ(first.Y, 20);
  EXPECT_EQ(last.X, 110);
  EXPECT_EQ(last.Y, 90);
  // The dots between follow the corners.
  const TDotPoint& middle = l.Dots[size_t(l.Cols / 2)][size_t(l.Rows / 2)];
  EXPECT_GT(middle.X, 10);
  EXPECT_LT(middle.X, 110);
  ASSERT_NE(Parts(*form).EditorTools().ToolQelRadioGroup, nullptr);
  EXPECT_EQ(Parts(*form).EditorTools().ToolQelRadioGroup->ItemIndex(), ChartToolItem);
  EXPECT_EQ(Parts(*form).ChartBar()->ColorCheckerMatchingModeComboBox->currentIndex(), 0);
  EXPECT_TRUE(Shown("Chart matching is not available").empty()) << AllShown();
  Close(*form);
}

// The chart switches with an export after them, as a script grades a shoot:
// the match the corners ask for runs before the LUT is written, and the LUT
// carries the photographed patches toward their references, in every mode
// tried.
TEST_F(CommandLineTest, TheChartMatchIsInTheLutExportedAfterIt) {
  VANTOREL_REQUIRE_SHARED(photo, "plantcv/target_img.png");
  // The centres of patches 1, 6, 19 and 24 of the card on this photo.
  const std::string corners = "/CHARTXY:233,171,231,276,170,169,169,274";
  // The matrix fits the patches only so far; the profile LUT nearly hits them.
  struct TCase {
    int Mode;
    double Within;  // the graded mean Delta E at most this share of the untouched one
  } cases[] = {{1, 0.9}, {6, 0.5}};
  for (const auto& [mode, within] : cases) {
    ResetCommandLineState();
    const auto cube = dir / ("chart mode " + std::to_string(mode) + ".cube");
    auto form = Start({photo.string(), "/CHART:0", corners, "/ChartMatchMode:" + std::to_string(mode),
                       "/Action:ExportLut:" + cube.string()});
    ASSERT_TRUE(std::filesystem::exists(cube)) << AllShown();
    EXPECT_TRUE(Shown("not available").empty()) << AllShown();
    EXPECT_FALSE(CommandLineState().ChartMatchDue);
    T3DLut lut;
    TBlobList blobs;
    TReport report;
    ASSERT_TRUE(LoadFromCubeFile(&lut, cube, report, false, blobs));
    // The patches as the photo shows them and their references, both in
    // the picture's colours; the LUT read back from the file moves them.
    TColorPairs pairs;
    ASSERT_TRUE(Parts(*form).ColorChart()->SampleChartPairs(pairs));
    const TChartColourSpace& colour =
        Parts(*form).ChartBar()->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
    double untouched = 0, graded = 0, moved = 0;
    int32_t n = 0;
    for (int64_t i = 0; i < std::min(pairs.Source.I.Size, pairs.Target.I.Size); ++i) {
      const TBGRAPixel128 s = pairs.Source.I.Data[i], t = pairs.Target.I.Data[i];
      if (t.A <= 0 || s.A <= 0) continue;
      float r = s.R, g = s.G, b = s.B;
      lut.ProcessColorTetrahedralSingle(r, g, b);
      moved = std::max(moved, double(std::abs(r - s.R) + std::abs(g - s.G) + std::abs(b - s.B)));
      untouched += RGBCalcDeltaE76CMS(colour.RGBToLabTransform(), t.R, t.G, t.B, s.R, s.G, s.B);
      graded += RGBCalcDeltaE76CMS(colour.RGBToLabTransform(), t.R, t.G, t.B, r, g, b);
      ++n;
    }
    ASSERT_EQ(n, 24) << "mode " << mode;
    EXPECT_GT(moved, 0.05) << "mode " << mode << ": the exported LUT is the identity";
    EXPECT_LT(graded / n, within * untouched / n)
        << "mode " << mode << ": mean Delta E " << untouched / n << " -> " << graded / n;
    Close(*form);
  }
}

}  // namespace
