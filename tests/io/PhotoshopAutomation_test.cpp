#include "io/PhotoshopAutomation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "io/ExecWait.h"
#include "io/Images_FreeImage.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformMessages.h"
#include "support/QtApplicationForTests.h"
#include "support/TestSupport.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::ScopedEnv;
using vantorel::test::TempDir;

namespace {

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteSource(const std::filesystem::path& file) {
  TImage64Holder image(5, 3);
  for (int i = 0; i < 15; ++i) image->Data[i] = {uint16_t(i * 4000), uint16_t(60000 - i * 3000), 1234, 65535};
  ASSERT_TRUE(SaveImage64ToFile(image.I, file, TICCProfileBlob{}));
}

// The temporary folder's name holds every character a script could trip
// over; the host must still find the files the program named.
class BridgeTest : public ::testing::Test {
protected:
  TempDir Dir;
  std::filesystem::path Weird = Dir / "we\"ird 'quote' back\\slash\nline";
  ScopedEnv Temp{"TEMP", (std::filesystem::create_directories(Weird), Weird.string())};
  ScopedEnv Log{"VANTOREL_FAKE_HOST_LOG", (Dir / "host.log").string()};
  ScopedEnv Source{"VANTOREL_FAKE_HOST_IMAGE", (Dir / "source.tif").string()};

  void SetUp() override { WriteSource(Dir / "source.tif"); }
  void TearDown() override { SetBridgeSleep({}); }

  void ExpectSourcePixels(const TImage64& image) {
    TImage64Holder source;
    ASSERT_TRUE(LoadImage64FromFile(source.I, Dir / "source.tif", false, 1.0f));
    ASSERT_EQ(image.Width, source->Width);
    ASSERT_EQ(image.Height, source->Height);
    for (int64_t i = 0; i < image.Size; ++i) ASSERT_EQ(image.Data[i], source->Data[i]) << i;
  }
};

TEST_F(BridgeTest, PhotoshopHandOverBringsTheImageThroughAnyPath) {
  for (const bool masked : {false, true}) {
    std::filesystem::remove(Dir / "host.log");
    TImage64Holder image;
    TICCProfileBlob profile;
    ScopedRecordingSink sink;
    ASSERT_TRUE(ImageFromPhotoshop(VANTOREL_FAKE_HOST, masked, image.I, profile)) << masked;
    EXPECT_EQ(sink->Count(), 0u);
    ExpectSourcePixels(image.I);
    // The host read the names exactly as the program made them.
    const std::vector<std::string> seen = Lines(Dir / "host.log");
    const std::string folder = (Weird / ("vantorel-" + std::to_string(::getuid()))).string();
    ASSERT_GE(seen.size(), 6u);  // each name holds one line feed
    EXPECT_EQ(seen[0] + "\n" + seen[1], folder + "/Vantorel.jsx");
    EXPECT_EQ(seen[2] + "\n" + seen[3], folder + "/VantorelImage.tif");
    EXPECT_EQ(seen[4] + "\n" + seen[5], folder + "/VantorelFlag.txt");
    EXPECT_FALSE(std::filesystem::exists(BridgeFile("VantorelFlag.txt")));
  }
}

TEST_F(BridgeTest, AfterEffectsFrameGrabWaitsForTheFlag) {
  TImage64Holder image;
  TICCProfileBlob profile;
  ScopedRecordingSink sink;
  ASSERT_TRUE(ImageFromAfterEffects(VANTOREL_FAKE_HOST, image.I, profile));
  ExpectSourcePixels(image.I);
  const std::vector<std::string> seen = Lines(Dir / "host.log");
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0] + "\n" + seen[1], BridgeFile("Vantorel.jsx").string());
}

TEST_F(BridgeTest, MLVProducerSavesTheStillWhereAsked) {
  TImage64Holder image;
  TICCProfileBlob profile;
  ASSERT_TRUE(ImageFromMLVProducer(VANTOREL_FAKE_HOST, image.I, profile));
  ExpectSourcePixels(image.I);
  ScopedRecordingSink sink;
  EXPECT_FALSE(ImageFromMLVProducer("", image.I, profile));
  EXPECT_FALSE(ImageFromMLVProducer((Dir / "nowhere").string(), image.I, profile));
  ASSERT_EQ(sink->Count(), 2u);
  EXPECT_EQ(sink->Texts()[0], "MLVProducer path not found in registry. Please update MLVProducer and run it.");
  EXPECT_EQ(sink->Texts()[1], "MLVProducer not found at " + (Dir / "nowhere").string() +
                                  ". Please update MLVProducer and run it.");
}

TEST_F(BridgeTest, PhotoshopThatNeverAnswersTimesOut) {
  int rounds = 0;
  SetBridgeSleep([&](int) { ++rounds; });
  TImage64Holder image;
  TICCProfileBlob profile;
  ScopedRecordingSink sink;
  EXPECT_FALSE(ImageFromPhotoshop("/bin/true", false, image.I, profile));
  EXPECT_EQ(rounds, 250);
  ASSERT_FALSE(sink->Texts().empty());
  EXPECT_EQ(sink->Texts().back(), "Failed to load image from Photoshop");
  EXPECT_EQ(image->Data, nullptr);
}

TEST_F(BridgeTest, AfterEffectsWithoutAProgramStartsNothing) {
  ScopedRecordingSink sink;
  EXPECT_FALSE(AfterEffectsRunJavascript("", "var x = 1;"));
  EXPECT_FALSE(AfterEffectsRunJavascript((Dir / "AfterFX").string(), "var x = 1;"));
  ASSERT_EQ(sink->Count(), 2u);
  EXPECT_EQ(sink->Texts()[0], "Error: After Effects not found");
  EXPECT_TRUE(Lines(Dir / "host.log").empty());
}

TEST(ExecAndWait, GivesTheExitCodeOrMinusOne) {
  EXPECT_EQ(ExecAndWait(VANTOREL_FAKE_HOST, {"--exit", "7"}), 7);
  EXPECT_EQ(ExecAndWait(VANTOREL_FAKE_HOST, {"--exit", "0"}), 0);
  EXPECT_EQ(ExecAndWait("/nonexistent/program", {}), -1);
  // An argument is one argument, whatever it holds.
  TempDir dir;
  const std::string odd = (dir / "a b;$(touch x)\"'").string();
  ScopedEnv source("VANTOREL_FAKE_HOST_IMAGE", "/nonexistent");
  ScopedEnv log("VANTOREL_FAKE_HOST_LOG", (dir / "log").string());
  EXPECT_EQ(ExecAndWait(VANTOREL_FAKE_HOST, {"-save-still", odd}), 3);
  EXPECT_EQ(Lines(dir / "log"), std::vector<std::string>{odd});
}

// While it waits, the GUI thread still runs what workers hand it.
TEST(ExecAndWait, ServesTheGuiWhileWaiting) {
  vantorel::test::EnsureApplication<QCoreApplication>();
  std::atomic<bool> ran{false}, programRunning{false};
  std::atomic<bool> programDone{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PostGuiCall([&] {
      ran = true;
      programRunning = !programDone;
    });
  });
  EXPECT_EQ(ExecAndWait(VANTOREL_FAKE_HOST, {"--sleep", "2500"}), 0);
  programDone = true;
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(programRunning);
}

TEST(FlagFiles, TheLastRoundCountsAsATimeout) {
  TempDir dir;
  const std::filesystem::path flag = dir / "VantorelFlag.txt";
  struct TCase {
    int VanishAt;  // round at whose sleep the file goes; 0 never
    bool Result;
    int Rounds;
  };
  for (const TCase c : {TCase{1, true, 1}, TCase{249, true, 249}, TCase{250, false, 250}, TCase{0, false, 250}}) {
    ASSERT_TRUE(CreateFlagFile(flag));
    int rounds = 0;
    SetBridgeSleep([&](int ms) {
      EXPECT_EQ(ms, 100);
      if (++rounds == c.VanishAt) std::filesystem::remove(flag);
    });
    EXPECT_EQ(WaitFileGone(flag, 25), c.Result) << c.VanishAt;
    EXPECT_EQ(rounds, c.Rounds) << c.VanishAt;
    std::filesystem::remove(flag);
    rounds = 0;
    SetBridgeSleep([&](int) {
      if (++rounds == c.VanishAt) CreateFlagFile(flag);
    });
    EXPECT_EQ(WaitFileExists(flag, 25), c.Result) << c.VanishAt;
    std::filesystem::remove(flag);
  }
  SetBridgeSleep({});
}

TEST(Scripts, PathsBecomeJavaScriptLiterals) {
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/a.tif", R"("/tmp/a.tif")"},
      {"a\"b", R"("a\"b")"},
      {"a'b", R"("a\'b")"},
      {"a\\b", R"("a\\b")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("a\x01") + "\x7f", R"("a\x01\x7F")"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", R"("line\u2028para\u2029")"},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(JSStringLiteral(text), literal) << text;
  EXPECT_EQ(FillScriptTemplate("a(#FileName); b(#filename);", "#filename", "x\"y"), R"(a("x\"y"); b("x\"y");)");
  for (const char* t : {PhotoshopShortExportTemplate, PhotoshopMaskedExportTemplate, AfterEffectsFrameGrabTemplate}) {
    const std::string filled = FillScriptTemplate(FillScriptTemplate(t, "#filename", "I"), "#flagfile", "F");
    EXPECT_EQ(filled.find('#'), std::string::npos);
    EXPECT_NE(filled.find("var vtrlImageFile = \"I\";"), std::string::npos);
    EXPECT_NE(filled.find("var vtrlFlagFile = \"F\";"), std::string::npos);
  }
}

// Without a class registry every look-up gives the result of a class that
// is not registered: no class id, both programs missing, no program path;
// the diagnostics report says why first and lists every class the bridge
// would use.
TEST(Scripts, COMRoutinesFindNothingAndTheReportSaysWhy) {
  EXPECT_EQ(GetPathsByClassName("Photoshop.Application"),
            "--------Photoshop.Application-------\n\r\n\r32bit:   - MISSING!!!\n\r64bit:   - MISSING!!!\n\r");
  EXPECT_EQ(GetExePathByClassID("{951ec38c-3de6-4bb8-8246-adf182e6421d}"), "");
  EXPECT_EQ(GetExePathByClassID(""), "");
  ScopedRecordingSink sink;
  CheckPhotoshopClassID(false);
  EXPECT_EQ(sink->Count(), 0u);
  CheckPhotoshopClassID(true);
  ASSERT_EQ(sink->Count(), 1u);
  const std::string report = sink->Texts()[0];
  EXPECT_EQ(report.rfind(COMNotAvailableText, 0), 0u) << report;
  for (const char* line : {"<Class Photoshop.Application not found!>", "Unknown photoshop version",
                           "--------Photoshop.Application-------", "Photoshop.Application.70: --------",
                           "PS6:--------Photoshop.ActionReference.60-------", "PS6:--------Photoshop.ActionDescriptor.60",
                           "PS7:--------Photoshop.ActionReference.70", "PS7:--------Photoshop.ActionDescriptor.70",
                           "PS:--------Photoshop.ActionReference-------", "PS:--------Photoshop.ActionDescriptor-------",
                           "Program: not found"})
    EXPECT_NE(report.find(line), std::string::npos) << line;
}

}  // namespace
