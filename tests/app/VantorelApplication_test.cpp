#include "app/VantorelApplication.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "io/HTTPThread.h"

using namespace vantorel::test;

namespace {

#ifdef VANTOREL_PROGRAM
struct TRun {
  int ExitCode = -1;
  std::string Errors;
};

// Runs the program offscreen with its temporary and settings folders in Dir.
TRun RunProgram(const TempDir& dir, const QStringList& arguments, bool platformSet = true) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TEMP", QString::fromStdString(dir.Path().string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
  env.insert("XDG_STATE_HOME", QString::fromStdString((dir / "state").string()));
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  if (platformSet)
    env.insert("QT_QPA_PLATFORM", "offscreen");
  else
    env.remove("QT_QPA_PLATFORM");
  process.setProcessEnvironment(env);
  process.start(VANTOREL_PROGRAM, arguments);
  TRun run;
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  run.Errors = process.readAllStandardError().toStdString();
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(VantorelProgram, DebugQuitWritesBothLogsAndExitsZero) {
  TempDir dir;
  const TRun run = RunProgram(dir, {"DEBUG", "/QUIT"});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const auto programLog = Lines(ReadFileBytes(dir / "VantorelPro_debug.log"));
  ASSERT_FALSE(programLog.empty());
  EXPECT_TRUE(EndsWith(programLog.front(), "*** Vantorel Pro Application start ***")) << programLog.front();
  const std::string windowLog = ReadFileBytes(dir / "Vantorel_debug.log");
  const size_t created = windowLog.find("VRMF.FormCreate End");
  const size_t closed = windowLog.find("VRMF.FormClose end");
  const size_t destroyed = windowLog.find("VRMF.FormDestroy finish");
  ASSERT_NE(created, std::string::npos) << windowLog;
  ASSERT_NE(closed, std::string::npos) << windowLog;
  ASSERT_NE(destroyed, std::string::npos) << windowLog;
  EXPECT_LT(created, closed);
  EXPECT_LT(closed, destroyed);
  EXPECT_NE(windowLog.find("*** Vantorel Pro start ***"), std::string::npos);
}

TEST(VantorelProgram, DebugAsTheFourthArgumentWritesNoLog) {
  TempDir dir;
  const TRun run = RunProgram(dir, {"a", "b", "/QUIT", "DEBUG"});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_FALSE(std::filesystem::exists(dir / "VantorelPro_debug.log"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Vantorel_debug.log"));
}

TEST(VantorelProgram, WithoutADisplayItStartsOffscreenAndQuits) {
  TempDir dir;
  const TRun run = RunProgram(dir, {}, false);
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_NE(run.Errors.find("no display"), std::string::npos) << run.Errors;
}
#endif

TEST(VantorelProgram, AHeadlessPlatformIsChosenOnlyWithoutDisplayOrChoice) {
  {
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    EXPECT_FALSE(ChooseHeadlessPlatform());
  }
  {
    ScopedEnv platform("QT_QPA_PLATFORM", "");
    ScopedEnv display("DISPLAY", ":0");
    EXPECT_FALSE(ChooseHeadlessPlatform());
  }
  {
    ScopedEnv platform("QT_QPA_PLATFORM", "");
    ScopedEnv display("DISPLAY", "");
    ScopedEnv wayland("WAYLAND_DISPLAY", "");
    EXPECT_TRUE(ChooseHeadlessPlatform());
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
  }
}

// In-process: a broken creation step is shown, and the program still starts
// and quits with 0.
TEST_F(MainFormTest, TheProgramRunsThroughAFailingStepAndQuitsWithZero) {
  auto hooks = std::make_shared<LambdaHooks>();
  hooks->OnCreate = [](TCreateStep step) {
    if (step == TCreateStep::Buffers) throw std::runtime_error("broken on purpose");
  };
  AddMainFormHooks(hooks);
  SetCommandLineArguments(std::vector<std::string>{"vantorel", "/QUIT"});
  EXPECT_EQ(RunVantorelApplication(), 0);
  EXPECT_EQ(Shown("Exception in FormCreate 1.4").size(), 1u);
  HTTPResetShutdown();
}

}  // namespace
