#include "app/VantorelApplication.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QApplication>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/commands/CommandTexts.h"
#include "app/pages/ChartPanel.h"
#include "controls/QelTips.h"
#include "io/BatchProcessing.h"
#include "platform/RunAttendance.h"
#include "windows/BatchProcessingForm.h"
#include "windows/LutManagerForm.h"
#include "support/ImageIdentify.h"
#include "support/ProcessRun.h"
#include "io/HTTPThread.h"
#include "io/Images_FreeImage.h"
#include "lut/DcpTestBuilder.h"
#include "lut/formats/LutFormats.h"
#include "pipeline/VantorelPreset.h"
#include "support/WriteFaults.h"

using namespace vantorel::test;

namespace {

// An X display number no server answers on: neither its socket nor its lock
// file is there.
std::string FreeDisplay() {
  for (int n = 400 + int(getpid() % 400);; ++n)
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
}

#ifdef VANTOREL_PROGRAM
struct TRun {
  int ExitCode = -1;
  std::string Errors;
};

// The program's command line and environment: offscreen (unless told
// not to choose), with its temporary, settings, state and runtime folders
// in Dir.
struct TCommand {
  std::vector<std::string> Env, Args;
  std::vector<char*> Envp, Argv;
};

void BuildCommand(TCommand& c, const TempDir& dir, const std::vector<std::string>& arguments, bool platformSet,
                  bool runtimeSet = true, const std::map<std::string, std::string>& extra = {}) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["TEMP"] = dir.Path().string();
  env["XDG_CONFIG_HOME"] = (dir / "config").string();
  env["XDG_STATE_HOME"] = (dir / "state").string();
  std::filesystem::create_directory(dir / "run");
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  env["XDG_RUNTIME_DIR"] = (dir / "run").string();
  if (!runtimeSet) env.erase("XDG_RUNTIME_DIR");
  env.erase("DISPLAY");
  env.erase("WAYLAND_DISPLAY");
  if (platformSet)
    env["QT_QPA_PLATFORM"] = "offscreen";
  else
    env.erase("QT_QPA_PLATFORM");
  for (const auto& [k, v] : extra) env[k] = v;
  for (const auto& [k, v] : env) c.Env.push_back(k + "=" + v);
  for (std::string& e : c.Env) c.Envp.push_back(e.data());
  c.Envp.push_back(nullptr);
  c.Args = {VANTOREL_PROGRAM};
  c.Args.insert(c.Args.end(), arguments.begin(), arguments.end());
  for (std::string& a : c.Args) c.Argv.push_back(a.data());
  c.Argv.push_back(nullptr);
}

// Runs the program to its end.
TRun RunProgram(const TempDir& dir, const std::vector<std::string>& arguments, bool platformSet = true,
                bool runtimeSet = true, const std::map<std::string, std::string>& extraEnv = {}) {
  TCommand command;
  BuildCommand(command, dir, arguments, platformSet, runtimeSet, extraEnv);
  const TProcessRun run = RunProcess(command.Args, command.Env, false);
  return TRun{run.ExitCode, run.Output};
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

// Where the program keeps its logs when its temporary folder is Dir.
std::filesystem::path PrivateFolderIn(const TempDir& dir) { return dir / ("vantorel-" + std::to_string(::getuid())); }

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(VantorelProgram, DebugQuitWritesBothLogsAndExitsZero) {
  TempDir dir;
  const TRun run = RunProgram(dir, {"DEBUG", "/QUIT"});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const auto programLog = Lines(ReadFileBytes(PrivateFolderIn(dir) / "VantorelPro_debug.log"));
  ASSERT_FALSE(programLog.empty());
  EXPECT_TRUE(EndsWith(programLog.front(), "*** Vantorel Pro Application start ***")) << programLog.front();
  const std::string windowLog = ReadFileBytes(PrivateFolderIn(dir) / "Vantorel_debug.log");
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

// Before its first window the program checks its colour models; a job that
// quits never asks for OpenCL, so it never loads the library nor a driver
// (the probe would say in the log whether OpenCL was found).
TEST(VantorelProgram, StartUpChecksTheColourModelsAndAJobLeavesOpenCLAlone) {
  TempDir dir;
  const TRun run = RunProgram(dir, {"DEBUG", "/QUIT"});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const std::string log = ReadFileBytes(PrivateFolderIn(dir) / "VantorelPro_debug.log");
  const std::string windowLog = ReadFileBytes(PrivateFolderIn(dir) / "Vantorel_debug.log");
  // In the program's own log: before the window was made (the window
  // writes to its own).
  EXPECT_NE(log.find("InitializeColorModels"), std::string::npos) << log;
  EXPECT_EQ(log.find("HSP3 testing failed"), std::string::npos) << log;
  EXPECT_EQ(run.Errors.find("HSP3 testing failed"), std::string::npos) << run.Errors;
  EXPECT_NE(windowLog.find("VRMF.FormDestroy finish"), std::string::npos) << windowLog;
  EXPECT_EQ((log + windowLog).find("LoadOpenCL"), std::string::npos) << log << windowLog;
}

// A session without a runtime folder (a login without a desktop): the
// user's private temporary folder serves, and nothing is said about it.
TEST(VantorelProgram, WithoutARuntimeFolderThePrivateTemporaryFolderServesQuietly) {
  TempDir dir;
  const TRun run = RunProgram(dir, {"/QUIT"}, true, false);
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Errors.find("XDG_RUNTIME_DIR"), std::string::npos) << run.Errors;
}

TEST(VantorelProgram, DebugAsTheFourthArgumentWritesNoLog) {
  TempDir dir;
  const TRun run = RunProgram(dir, {"a", "b", "/QUIT", "DEBUG"});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_FALSE(std::filesystem::exists(PrivateFolderIn(dir) / "VantorelPro_debug.log"));
  EXPECT_FALSE(std::filesystem::exists(PrivateFolderIn(dir) / "Vantorel_debug.log"));
}

// Starts the program without waiting for it, its output dropped.
pid_t StartProgram(TCommand& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The signals reach it as they reach a program started from a
    // terminal, whatever the test was started under.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execve(command.Argv[0], command.Argv.data(), command.Envp.data());
    _exit(127);
  }
  return pid;
}

// Waits until Found holds, asking every millisecond for up to Seconds, or
// until the program Pid ends; whether it held.
bool AppearsWhileRunning(pid_t pid, const std::function<bool()>& found, int seconds) {
  for (int i = 0; i < seconds * 1000; ++i) {
    if (found()) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    usleep(1000);
  }
  return found();
}

// The window's command socket goes with the program when a termination
// signal ends it.
TEST(VantorelProgram, TheCommandSocketGoesWhenTheProgramIsTerminated) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    TCommand command;
    BuildCommand(command, dir, {}, true);
    const pid_t pid = StartProgram(command);
    ASSERT_GT(pid, 0);
    const std::filesystem::path socket = dir / "run" / ("vantorel-" + std::to_string(pid) + ".socket");
    const bool appeared = AppearsWhileRunning(
        pid, [&] { return std::filesystem::exists(socket); }, 30);
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(appeared) << "the program made no command socket";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_FALSE(std::filesystem::exists(socket));
  }
}

// A job stopped by a termination signal while it writes a large file (a
// 24 MP photo saved, a LUT of 256 levels exported) leaves nothing in the
// folder it writes to: neither the file half written nor its temporary.
TEST(VantorelProgram, AJobEndedWhileItWritesLeavesNothingItDidNotFinish) {
  TempDir dir;
  const std::filesystem::path photo = dir / "large.jpg", out = dir / "out";
  {
    TImage64 large{};
    ASSERT_TRUE(TImage64::Alloc(large, 6000, 4000));
    for (int64_t i = 0; i < large.Size; ++i) {
      const auto v = static_cast<uint16_t>((i * 7) % 65536);
      large.Data[i] = TRGBAPixel64{v, static_cast<uint16_t>(65535 - v), 30000, 65535};
    }
    const bool written = SaveImage64ToFile(large, photo, TICCProfileBlob{});
    TImage64::Dispose(large);
    ASSERT_TRUE(written);
  }
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    int Signal;
  } cases[] = {
      {"a 24 MP photo saved",
       {photo.string(), "/Action:SetSaturation:140", "/Save:" + (out / "u2.4.tif").string(), "/Quit"},
       SIGTERM},
      {"a LUT of 256 levels exported",
       {"/LUTSIZE:256", "/Action:ExportLut:" + (out / "h28.cube").string(), "/Quit"},
       SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    TCommand command;
    BuildCommand(command, dir, c.Args, false);
    const pid_t pid = StartProgram(command);
    ASSERT_GT(pid, 0);
    const bool writing = AppearsWhileRunning(
        pid, [&] { return !FolderEntries(out).empty(); }, 300);
    kill(pid, c.Signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(writing) << "the job wrote nothing it could be stopped in";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << status;
    EXPECT_TRUE(FolderEntries(out).empty()) << *FolderEntries(out).begin();
  }
}

// "/Action:ExportLut:" writes a DCP from the camera profile the system
// offers (its data folders hold them under rawtherapee/dcpprofiles) and
// exits 0; a failed action, and one the program does not know, end the run
// with exit status 1 and their messages on standard error.
TEST(VantorelProgram, ADcpExportsFromTheCommandLineAndAFailedActionExitsNonZero) {
  TempDir dir;
  const std::filesystem::path profiles = dir / "data" / "rawtherapee" / "dcpprofiles";
  std::filesystem::create_directories(profiles);
  WriteFileBytes(profiles / "Test Camera.dcp", dcptest::SmallProfile().Build());
  const std::map<std::string, std::string> offered = {{"XDG_DATA_DIRS", (dir / "data").string()},
                                                      {"XDG_DATA_HOME", (dir / "home").string()}};
  const std::filesystem::path out = dir / "graded.dcp";
  const TRun ok =
      RunProgram(dir, {"/Action:SetSaturation:150", "/Action:ExportLut:" + out.string(), "/QUIT"}, true, true, offered);
  EXPECT_EQ(ok.ExitCode, 0) << ok.Errors;
  ASSERT_TRUE(std::filesystem::exists(out)) << ok.Errors;
  T3DLut back;
  EXPECT_TRUE(LoadFromFile(back, out, false));
  EXPECT_GT(back.NumLevels, 1);

  const std::map<std::string, std::string> none = {{"XDG_DATA_DIRS", (dir / "empty").string()},
                                                   {"XDG_DATA_HOME", (dir / "home").string()}};
  const std::filesystem::path missing = dir / "no base.dcp";
  const TRun failed = RunProgram(dir, {"/Action:ExportLut:" + missing.string(), "/QUIT"}, true, true, none);
  EXPECT_EQ(failed.ExitCode, 1) << failed.Errors;
  EXPECT_NE(failed.Errors.find("ExportLut: failed to write " + missing.string()), std::string::npos) << failed.Errors;
  EXPECT_NE(failed.Errors.find("No base profile for the DCP export"), std::string::npos) << failed.Errors;
  EXPECT_FALSE(std::filesystem::exists(missing));

  const TRun unknown = RunProgram(dir, {"/Action:Dance", "/QUIT"}, true, true, none);
  EXPECT_EQ(unknown.ExitCode, 1) << unknown.Errors;
  EXPECT_NE(unknown.Errors.find("Unknown action: Dance"), std::string::npos) << unknown.Errors;
}

// A size the export takes writes the LUT at that size; one below the least
// it takes gives the least, said on standard error, and the job goes on.
TEST(VantorelProgram, TheExportSizeOfTheCommandLineIsUsedOrHeldToItsRange) {
  TempDir dir;
  const std::filesystem::path out = dir / "grade.cube";
  const TRun ok = RunProgram(dir, {"/LutSize:65", "/Action:ExportLut:" + out.string(), "/QUIT"});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Errors;
  T3DLut back;
  ASSERT_TRUE(LoadFromFile(back, out, false)) << ok.Errors;
  EXPECT_EQ(back.NumLevels, 65);

  const TRun raised = RunProgram(dir, {"/LutSize:5", "/Action:ExportLut:" + out.string(), "/QUIT"});
  EXPECT_EQ(raised.ExitCode, 0) << raised.Errors;
  EXPECT_NE(raised.Errors.find("LUT size 5 raised to 17"), std::string::npos) << raised.Errors;
  ASSERT_TRUE(LoadFromFile(back, out, false)) << raised.Errors;
  EXPECT_EQ(back.NumLevels, 17);
}

// The job a script runs without a display (open a photo, grade it, export
// the grade, save the graded photo, quit) ends at once when it is done, yet
// leaves every file whole and in place (no temporary beside them), the
// settings written, and the names it wrote on its standard output even when
// that is a pipe.
TEST(VantorelProgram, AJobWithoutADisplayLeavesItsFilesWholeAndItsNamesPrinted) {
  TempDir dir;
  TImage64 photo{};
  ASSERT_TRUE(TImage64::Alloc(photo, 48, 32));
  for (int64_t i = 0; i < photo.Size; ++i)
    photo.Data[i] = TRGBAPixel64{static_cast<uint16_t>(i * 40), 30000, static_cast<uint16_t>(65535 - i * 40), 65535};
  const std::filesystem::path input = dir / "photo.tif", cube = dir / "grade.cube", graded = dir / "graded.tif";
  const bool written = SaveImage64ToFile(photo, input, TICCProfileBlob{});
  TImage64::Dispose(photo);
  ASSERT_TRUE(written);
  TCommand command;
  BuildCommand(command, dir,
               {input.string(), "/LUTSIZE:17", "/Action:SetSaturation:140", "/Action:ExportLut:" + cube.string(),
                "/Save:" + graded.string(), "/Quit"},
               true);
  const TProcessRun run = RunProcess(command.Args, command.Env, true);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find(cube.string() + "\n"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find(graded.string() + "\n"), std::string::npos) << run.Output;
  T3DLut lut;
  EXPECT_TRUE(LoadFromFile(lut, cube, false));
  EXPECT_EQ(lut.NumLevels, 17);
  TImage64 back{};
  EXPECT_TRUE(LoadImage64FromFile(back, graded, false, 1.0f));
  EXPECT_EQ(back.Width, 48);
  EXPECT_EQ(back.Height, 32);
  TImage64::Dispose(back);
  EXPECT_TRUE(std::filesystem::exists(dir / "config" / "Vantorel" / "registry.json"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
}

// A preset named on the command line (as a user or the host plug-in starts
// the program) that is cut short: the program says which file and where it
// ends, then quits as asked, the run failed (what it would write lacks the
// preset).
TEST(VantorelProgram, ACutPresetOnTheCommandLineSaysWhereItEnds) {
  TempDir dir;
  TVantorelPreset preset(nullptr);
  preset.Version = 54;
  std::ostringstream whole;
  ASSERT_TRUE(preset.SavePresetToStream(whole, false));
  const std::filesystem::path file = dir / "cut.vrp";
  WriteFileBytes(file, whole.str().substr(0, 14));
  const TRun run = RunProgram(dir, {file.string(), "/QUIT"});
  ASSERT_EQ(run.ExitCode, 1) << run.Errors;
  EXPECT_NE(run.Errors.find("Can not load preset: file " + file.string() + " ends at byte 14, inside its header word"),
            std::string::npos)
      << run.Errors;
}

// On a 3840x2160 screen whose desktop gives no scale the started program
// draws at twice the size, on a screen of 1920x1080 of its pixels; a scale
// the user sets for every Qt program wins.
TEST(VantorelProgram, AFourKScreenWithoutADesktopScaleIsDrawnAtTwice) {
  TempDir dir;
  const std::filesystem::path screen = dir / "screen.json";
  WriteFileBytes(screen,
                 "{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": 3840, \"height\": 2160, "
                 "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n");
  const std::string platform = "offscreen:configfile=" + screen.string();
  const struct {
    std::map<std::string, std::string> Env;
    const char* Logged;
  } cases[] = {{{{"QT_QPA_PLATFORM", platform}}, "Screen Screen 1920x1080 at scale 2"},
               {{{"QT_QPA_PLATFORM", platform}, {"QT_SCALE_FACTOR", "1"}}, "Screen Screen 3840x2160 at scale 1"}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(PrivateFolderIn(dir));
    const TRun run = RunProgram(dir, {"DEBUG", "/QUIT"}, true, true, c.Env);
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    const std::string log = ReadFileBytes(PrivateFolderIn(dir) / "VantorelPro_debug.log");
    EXPECT_NE(log.find(c.Logged), std::string::npos) << log;
  }
}

// Started under a file-size limit (ulimit -f) smaller than its settings
// file, the program is not ended by the write beyond it: the settings file
// stays as the run before left it, nothing of the write is left beside it,
// the user reads once why the settings were not saved, and the program
// exits as usual.
TEST(VantorelProgram, AFileSizeLimitLeavesTheSettingsWholeAndIsToldOnce) {
  TempDir dir;
  ASSERT_EQ(RunProgram(dir, {"/QUIT"}).ExitCode, 0);
  const std::filesystem::path folder = dir / "config" / "Vantorel";
  const std::string before = ReadFileBytes(folder / "registry.json");
  ASSERT_GT(before.size(), 2048u);

  TCommand command;
  BuildCommand(command, dir, {"/QUIT"}, true);
  // The limit is in blocks of 1024 bytes: one, where the settings need more.
  std::vector<std::string> args = {"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\""};
  args.insert(args.end(), command.Args.begin(), command.Args.end());
  const TProcessRun run = RunProcess(args, command.Env, false);
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(ReadFileBytes(folder / "registry.json"), before);
  EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"registry.json"});
  const std::string said = "could not save its settings";
  const size_t at = run.Output.find(said);
  EXPECT_NE(at, std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find(std::strerror(EFBIG)), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find(said, at + 1), std::string::npos) << run.Output;
}

TEST(VantorelProgram, WithoutADisplayItStartsOffscreenAndQuits) {
  TempDir dir;
  const TRun run = RunProgram(dir, std::vector<std::string>{}, false);
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_NE(run.Errors.find("no display"), std::string::npos) << run.Errors;
}

// ---- command-line jobs from a shell without a display ----

// One run of a job: how it ended, what it said on standard error, the
// folder its files went to and the photo it was given.
struct TJobRun {
  int ExitCode = -1;
  std::string Errors;
  std::filesystem::path Dir;
  std::filesystem::path Photo;
};

// A photo of every hue at several lightnesses, with a grey band, 16 bits a
// channel; Warmth above 1 makes its reds stronger and its blues weaker.
bool WriteJobPhoto(const std::filesystem::path& file, double warmth = 1) {
  TImage64 photo{};
  if (!TImage64::Alloc(photo, 96, 64)) return false;
  for (int32_t y = 0; y < photo.Height; ++y)
    for (int32_t x = 0; x < photo.Width; ++x) {
      const double hue = 6.0 * x / photo.Width, light = 0.25 + 0.6 * y / photo.Height;
      const double f = hue - std::floor(hue);
      const double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
      const double* c = rgb[static_cast<int>(hue) % 6];
      const auto word = [&](double v) {
        // The bottom rows are grey.
        if (y >= photo.Height - 8) v = 0.5;
        return static_cast<uint16_t>(std::lround(65535 * light * (0.3 + 0.6 * v)));
      };
      photo.Data[int64_t(y) * photo.Width + x] =
          TRGBAPixel64{word(std::min(1.0, c[0] * warmth)), word(c[1]), word(c[2] / warmth), 65535};
    }
  const bool written = SaveImage64ToFile(photo, file, TICCProfileBlob{});
  TImage64::Dispose(photo);
  return written;
}

// What a LUT file holds: its levels, the mean distance of its nodes from
// their own colours (0 for an identity), and the mean chroma (the largest
// channel less the smallest) and brightness it gives a few colours of
// middle lightness; Levels 0 when the file reads as no LUT.
struct TLutRead {
  int32_t Levels = 0;
  double Distance = 0, Chroma = 0, Value = 0;
};

TLutRead ReadLut(const std::filesystem::path& file) {
  T3DLut lut;
  TLutRead read;
  if (!std::filesystem::exists(file) || !LoadFromFile(lut, file, false) || lut.NumLevels < 2 || !lut.HasPlanes())
    return read;
  const int32_t n = lut.NumLevels;
  double sum = 0;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        const int64_t i = r + int64_t(n) * (g + int64_t(n) * b);
        const double dr = lut.R[size_t(i)] - double(r) / (n - 1), dg = lut.G[size_t(i)] - double(g) / (n - 1),
                     db = lut.B[size_t(i)] - double(b) / (n - 1);
        sum += std::sqrt(dr * dr + dg * dg + db * db);
      }
  read.Levels = n;
  read.Distance = sum / (double(n) * n * n);
  const float colours[][3] = {{0.55f, 0.45f, 0.35f}, {0.35f, 0.5f, 0.4f}, {0.4f, 0.4f, 0.55f}};
  for (const auto& c : colours) {
    float r = c[0], g = c[1], b = c[2];
    lut.ProcessColorTetrahedralSingle(r, g, b);
    read.Chroma += (std::max({r, g, b}) - std::min({r, g, b})) / 3.0;
    read.Value += (r + g + b) / 9.0;
  }
  return read;
}

// The chroma ReadLut measures, of the colours as they are.
constexpr double UngradedChroma = (0.2 + 0.15 + 0.15) / 3.0;

// A photo's mean brightness and mean chroma (the largest channel less the
// smallest), both 0..1; -1 when the file reads as no photo.
struct TPhotoMeans {
  double Value = -1, Chroma = -1;
};

TPhotoMeans PhotoMeans(const std::filesystem::path& file) {
  TImage64 photo{};
  TPhotoMeans means;
  if (!std::filesystem::exists(file) || !LoadImage64FromFile(photo, file, false, 1.0f) || photo.Size <= 0) {
    TImage64::Dispose(photo);
    return means;
  }
  double value = 0, chroma = 0;
  for (int64_t i = 0; i < photo.Size; ++i) {
    const TRGBAPixel64& p = photo.Data[i];
    const double hi = std::max({p.R, p.G, p.B}) / 65535.0, lo = std::min({p.R, p.G, p.B}) / 65535.0;
    value += (p.R + p.G + p.B) / (3 * 65535.0);
    chroma += hi - lo;
  }
  means = {value / double(photo.Size), chroma / double(photo.Size)};
  TImage64::Dispose(photo);
  return means;
}

// A job of the table: its arguments ("{photo}" stands for its photo,
// "{reference}" for a warmer one, "{dir}" for its folder, in its arguments
// and in what it says), how it ends, the lines it says on standard error
// and what its files must hold.
struct TJobCase {
  const char* Name;
  std::vector<std::string> Args;
  int ExitCode;
  std::vector<std::string> Said;
  std::function<void(const TJobRun&)> Written;
};

std::string ExpandJobText(std::string text, const TJobRun& run) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"{photo}", run.Photo.string()},
        std::pair<std::string, std::string>{"{reference}", (run.Dir / "reference.tif").string()},
        std::pair<std::string, std::string>{"{dir}", run.Dir.string()}})
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

// Runs the job as a user's shell does: no DISPLAY, WAYLAND_DISPLAY nor
// QT_QPA_PLATFORM, settings, state and runtime folders of its own in Dir.
// A job that does not end within two minutes is ended ("timeout" then
// exits with 124).
TJobRun RunJob(const TempDir& dir, const TJobCase& job, const std::filesystem::path& photo) {
  TJobRun run;
  run.Dir = dir.Path();
  run.Photo = photo;
  std::vector<std::string> args;
  for (const std::string& a : job.Args) args.push_back(ExpandJobText(a, run));
  TCommand command;
  BuildCommand(command, dir, args, false);
  std::vector<std::string> timed = {"/usr/bin/timeout", "-k", "10", "120"};
  timed.insert(timed.end(), command.Args.begin(), command.Args.end());
  const TProcessRun ran = RunProcess(timed, command.Env, false);
  run.ExitCode = ran.ExitCode;
  run.Errors = ran.Output;
  return run;
}

// Every job a script runs without a display does what it does with one, or
// fails with its reason on standard error and a non-zero exit status; none
// waits for an answer. Every action and switch that cannot do what it was
// asked fails the run so; one that did it leaves the status 0. Each job
// runs twice, the second time with the settings the first one kept (the
// window size of the first start among them), its files written anew each
// time; beside the photos its folder holds a warm LUT (look.cube) and a
// camera's RGB profile (camera.icc).
TEST(VantorelProgram, CommandLineJobsWithoutADisplayDoTheirWorkOrFailSayingWhy) {
  // A LUT of the grade asked for: more saturated, of about the same
  // lightness.
  const auto saturates = [](const TLutRead& lut) {
    EXPECT_GT(lut.Distance, 0.01) << "an identity";
    EXPECT_GT(lut.Chroma, UngradedChroma + 0.02) << "no more saturated";
    EXPECT_NEAR(lut.Value, 0.45, 0.1) << "lightness lost";
  };
  const auto graded = [saturates](const TJobRun& run) {
    const TLutRead lut = ReadLut(run.Dir / "grade.cube");
    EXPECT_EQ(lut.Levels, 33);
    saturates(lut);
    const TPhotoMeans before = PhotoMeans(run.Photo), after = PhotoMeans(run.Dir / "graded.tif");
    EXPECT_GT(after.Value, 0.2) << "the graded photo is dark";
    EXPECT_GT(after.Chroma, before.Chroma + 0.02) << "the graded photo is not more saturated";
  };
  const auto levels = [](int32_t wanted) {
    return [wanted](const TJobRun& run) { EXPECT_EQ(ReadLut(run.Dir / "grade.cube").Levels, wanted); };
  };
  const std::vector<std::string> readme = {"{photo}",
                                           "/LUTSIZE:33",
                                           "/Action:SetSaturation:140",
                                           "/Action:SetTemperature:8",
                                           "/Action:ExportLut:{dir}/grade.cube",
                                           "/Save:{dir}/graded.tif",
                                           "/Quit"};
  const TJobCase cases[] = {
      {"the README's job", readme, 0, {}, graded},
      {"the README's job without /Quit", {readme.begin(), readme.end() - 1}, 0, {"no display"}, graded},
      {"the README's job saving a JPEG",
       {"{photo}", "/Action:SetSaturation:140", "/Save:{dir}/graded.jpg", "/Quit"},
       0,
       {},
       [](const TJobRun& run) {
         // Another program's word that it is a JPEG of the photo's size,
         // and the program's own reading that it is graded.
         EXPECT_TRUE(IdentifyReads(run.Dir / "graded.jpg", "JPEG", 96, 64));
         const TPhotoMeans before = PhotoMeans(run.Photo), after = PhotoMeans(run.Dir / "graded.jpg");
         EXPECT_GT(after.Value, 0.2) << "the saved JPEG is dark or unreadable";
         EXPECT_GT(after.Chroma, before.Chroma + 0.02) << "the saved JPEG is not more saturated";
       }},
      {"LOG decoding asked for on a photo",
       {"{photo}", "/log:1", "/Action:ExportLut:{dir}/grade.cube", "/Quit"},
       0,
       {"Do you want to turn off LOG decoding?"},
       [](const TJobRun& run) {
         // LogC decoding lifts colours of middle lightness.
         const TLutRead lut = ReadLut(run.Dir / "grade.cube");
         EXPECT_GT(lut.Levels, 0);
         EXPECT_GT(lut.Distance, 0.01) << "LOG decoding turned off";
         EXPECT_GT(lut.Value, 0.5) << "LOG decoding turned off";
       }},
      {"the match dialog on a photo and its reference",
       {"{photo}", "{reference}", "/Action:MatchDialog", "/Action:ExportLut:{dir}/grade.cube", "/Quit"},
       0,
       {"Color Match Dialog: the colours matched as it opens [OK]"},
       [](const TJobRun& run) { EXPECT_GT(ReadLut(run.Dir / "grade.cube").Distance, 0.01) << "nothing matched"; }},
      {"a missing photo", {"{dir}/missing.tif", "/Quit"}, 1, {"File {dir}/missing.tif not found"}, nullptr},
      {"a missing reference", {"{photo}", "{dir}/missing.tif", "/Quit"}, 1, {"{dir}/missing.tif not found"}, nullptr},
      {"a chart without reference values", {"{photo}", "/Chart:5", "/Quit"}, 1, {"no reference values"}, nullptr},
      {"a LUT size below the least",
       {"/LutSize:8", "/Action:ExportLut:{dir}/grade.cube", "/Quit"},
       0,
       {"LUT size 8 raised to 17"},
       levels(17)},
      {"a LUT size above the most", {"/LutSize:1000", "/Quit"}, 0, {"LUT size 1000 lowered to 256"}, nullptr},
      {"a temperature that is no number",
       {"{photo}", "/Action:SetTemperature:+-5", "/Action:ExportLut:{dir}/grade.cube", "/Quit"},
       0,
       {"Temperature +-5 read as 0"},
       [](const TJobRun& run) {
         const TLutRead lut = ReadLut(run.Dir / "grade.cube");
         EXPECT_GT(lut.Levels, 0);
         EXPECT_LT(lut.Distance, 0.002) << "the temperature moved";
       }},
      {"every verb doing its work",
       {"{photo}", "{reference}", "/Action:LoadExtLut:{dir}/look.cube", "/Action:SetExtLutPosition:0",
        "/Action:ExtLutExtractCurves", "/Action:CurvesExtractMaster", "/Action:SetMasterCurve:off",
        "/Action:TurnOffTab:1", "/Action:AssignProfile:{dir}/camera.icc", "/Action:SetBaseProfile:{dir}/camera.icc",
        "/Action:MatchDialog", "/Action:ProcessImageWithLUT", "/Action:ExportLut:{dir}/grade.cube", "/Quit"},
       0,
       {},
       [](const TJobRun& run) { EXPECT_GT(ReadLut(run.Dir / "grade.cube").Levels, 0); }},
      // Each action that cannot do its work.
      {"a chart exposure without a chart",
       {"{photo}", "/Action:SetChartExposureShift", "/Quit"},
       1,
       {"no colour chart is measured"},
       nullptr},
      {"the photo processed with the LUT without a photo",
       {"/Action:ProcessImageWithLUT", "/Quit"},
       1,
       {"please load the image first"},
       nullptr},
      {"curves of an external LUT never loaded",
       {"{photo}", "/Action:ExtLutExtractCurves", "/Quit"},
       1,
       {"because it's empty"},
       nullptr},
      {"the match dialog without a reference",
       {"{photo}", "/Action:MatchDialog", "/Quit"},
       1,
       {"please load the reference image first"},
       nullptr},
      {"the match dialog without a photo",
       {"/Action:MatchDialog", "/Quit"},
       1,
       {"please load the image first"},
       nullptr},
      {"a profile to assign not named",
       {"{photo}", "/Action:AssignProfile:", "/Quit"},
       1,
       {"no profile file given"},
       nullptr},
      {"a base profile that is not there",
       {"{photo}", "/Action:SetBaseProfile:{dir}/missing.icc", "/Quit"},
       1,
       {"Base profile {dir}/missing.icc not found"},
       nullptr},
      {"a base profile that is no camera's",
       {"{photo}", "/Action:SetBaseProfile:{photo}", "/Quit"},
       1,
       {"{photo}: not an Input profile"},
       nullptr},
      // Each switch that cannot do its work.
      {"a photo from Photoshop", {"ImageFromPs", "/Quit"}, 1, {"no image came from the host program"}, nullptr},
      {"the host plug-in without one", {"{photo}", "/PLUGIN", "/Quit"}, 1, {"Can not connect to plug-in"}, nullptr},
      {"a chart match without a photo",
       {"/Chart:0", "/ChartXY:1,2,30,2,1,40,30,40", "/Quit"},
       1,
       {"please load the image first"},
       nullptr},
  };
  for (const TJobCase& job : cases) {
    TempDir dir;
    const std::filesystem::path photo = dir / "photo.tif", reference = dir / "reference.tif";
    const std::filesystem::path look = dir / "look.cube", camera = dir / "camera.icc";
    ASSERT_TRUE(WriteJobPhoto(photo));
    ASSERT_TRUE(WriteJobPhoto(reference, 1.4));
    WriteFileBytes(look, "LUT_3D_SIZE 2\n0.1 0 0\n1 0 0\n0.1 1 0\n1 1 0\n0.1 0 0.9\n1 0 0.9\n0.1 1 0.9\n1 1 0.9\n");
    {
      cmsHPROFILE profile = cmsCreate_sRGBProfile();
      cmsSetDeviceClass(profile, cmsSigInputClass);
      ASSERT_TRUE(cmsSaveProfileToFile(profile, camera.c_str()));
      cmsCloseProfile(profile);
    }
    const std::set<std::filesystem::path> kept = {photo, reference, look, camera};
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(std::string(job.Name) + ", start " + std::to_string(start));
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.is_regular_file() && !kept.count(entry.path())) std::filesystem::remove(entry.path());
      const TJobRun run = RunJob(dir, job, photo);
      if (run.ExitCode == 124) {
        ADD_FAILURE() << "the job did not end:\n" << run.Errors;
        continue;
      }
      EXPECT_EQ(run.ExitCode, job.ExitCode) << run.Errors;
      for (const std::string& said : job.Said)
        EXPECT_NE(run.Errors.find(ExpandJobText(said, run)), std::string::npos) << said << "\n" << run.Errors;
      if (job.Written) job.Written(run);
    }
  }
}

// A job that quits without a display shows nobody a window: at its first
// start and at the next, with the window size the first one kept, it makes
// no picture of the view, no render pass nor anything fed from them (the
// analyzer's passes and the distributions read the view's picture), and
// still writes the graded LUT and photo.
TEST(VantorelProgram, AJobNobodySeesMakesNoViewPictureYetWritesTheGrade) {
  TempDir dir;
  const std::filesystem::path photo = dir / "photo.tif", cube = dir / "grade.cube", graded = dir / "graded.tif";
  ASSERT_TRUE(WriteJobPhoto(photo));
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    std::filesystem::remove_all(PrivateFolderIn(dir));
    const TRun run = RunProgram(dir,
                                {"DEBUG", photo.string(), "/LUTSIZE:33", "/Action:SetSaturation:140",
                                 "/Action:ExportLut:" + cube.string(), "/Save:" + graded.string(), "/Quit"},
                                false);
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    const std::string log = ReadFileBytes(PrivateFolderIn(dir) / "Vantorel_debug.log");
    ASSERT_NE(log.find("ExportLut: " + cube.string()), std::string::npos) << log;
    for (const char* made : {"GetProcessingBitmap start", "RenderBefore", "LR.Create start", "TLutRenderer.Render",
                             "IWZ.MakeReferenceBitmapsCMS", "IWZ.MakeFullBeforeBitmapsCMS"})
      EXPECT_EQ(log.find(made), std::string::npos) << made;
    EXPECT_GT(ReadLut(cube).Chroma, UngradedChroma + 0.02);
    EXPECT_GT(PhotoMeans(graded).Chroma, PhotoMeans(photo).Chroma + 0.02);
  }
  // The photo saved right after the export is the one a save alone writes;
  // one saved after a later edit carries that edit.
  const auto save = [&](const std::vector<std::string>& steps, const std::string& name) {
    std::vector<std::string> args = {photo.string(), "/LUTSIZE:33"};
    args.insert(args.end(), steps.begin(), steps.end());
    args.push_back("/Save:" + (dir / name).string());
    args.push_back("/Quit");
    const TRun run = RunProgram(dir, args, false);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    return ReadFileBytes(dir / name);
  };
  const std::string alone = save({"/Action:SetSaturation:140"}, "alone.tif");
  EXPECT_FALSE(alone.empty());
  EXPECT_TRUE(alone == ReadFileBytes(graded)) << "the save after the export differs";
  const std::string edited = save(
      {"/Action:SetSaturation:140", "/Action:ExportLut:" + cube.string(), "/Action:SetSaturation:60"}, "edited.tif");
  EXPECT_TRUE(edited == save({"/Action:SetSaturation:60"}, "sixty.tif")) << "the edit after the export is missing";
  EXPECT_FALSE(edited == alone);
}

// A display the environment names that is gone (a stale ssh forwarding, a
// closed VNC session, a Wayland socket that is not there): the README's job
// does its work offscreen and says why, a start that would show the window
// ends with status 1 and the same words, and neither aborts.
TEST(VantorelProgram, ADisplayThatIsGoneRunsTheJobOffscreenAndEndsAStart) {
  TempDir dir;
  const std::filesystem::path photo = dir / "photo.tif", cube = dir / "x.cube";
  ASSERT_TRUE(WriteJobPhoto(photo));
  const std::string x = FreeDisplay();
  const struct {
    const char* Variable;
    std::string Value;
  } displays[] = {{"DISPLAY", x}, {"WAYLAND_DISPLAY", "wayland-9"}};
  for (const auto& d : displays) {
    SCOPED_TRACE(std::string(d.Variable) + "=" + d.Value);
    const std::string said = std::string("the display ") + d.Variable + "=" + d.Value + " could not be opened";
    std::filesystem::remove(cube);
    const TRun job = RunProgram(
        dir,
        {photo.string(), "/LUTSIZE:33", "/Action:SetSaturation:140", "/Action:ExportLut:" + cube.string(), "/Quit"},
        false, true, {{d.Variable, d.Value}});
    EXPECT_EQ(job.ExitCode, 0) << job.Errors;
    EXPECT_NE(job.Errors.find(said + "; the job runs offscreen."), std::string::npos) << job.Errors;
    EXPECT_EQ(ReadLut(cube).Levels, 33) << job.Errors;

    const TRun start = RunProgram(dir, {photo.string()}, false, true, {{d.Variable, d.Value}});
    EXPECT_EQ(start.ExitCode, 1) << start.Errors;
    EXPECT_NE(start.Errors.find(said + "."), std::string::npos) << start.Errors;
  }
}

// Without a home (HOME names a folder that is not there, as a service's
// account may have) the job still does its work with the default settings,
// says once that it keeps none, and makes no folder for them.
TEST(VantorelProgram, WithoutAHomeTheJobKeepsNothingAndSaysSoOnce) {
  TempDir dir;
  const std::filesystem::path cube = dir / "x.cube";
  const TRun run =
      RunProgram(dir, {"/Action:SetSaturation:140", "/Action:ExportLut:" + cube.string(), "/Quit"}, true, true,
                 {{"HOME", (dir / "gone" / "home").string()},
                  {"XDG_CONFIG_HOME", ""},
                  {"XDG_STATE_HOME", ""},
                  {"XDG_DATA_HOME", ""},
                  {"XDG_CACHE_HOME", ""}});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_GT(ReadLut(cube).Levels, 0) << run.Errors;
  const std::string said = "the home folder " + (dir / "gone" / "home").string() +
                           " is not there; the program runs with its default settings and keeps none";
  const size_t at = run.Errors.find(said);
  EXPECT_NE(at, std::string::npos) << run.Errors;
  EXPECT_EQ(run.Errors.find("keeps none", at + said.size()), std::string::npos) << run.Errors;
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}
#endif

// The program draws offscreen where no display is named, or none of those
// named opens, unless the user chose the platform; it names the displays
// that did not open.
TEST(VantorelProgram, AHeadlessPlatformIsChosenOnlyWithoutADisplayThatOpensOrAChoice) {
  TempDir runtime;
  ScopedEnv folder("XDG_RUNTIME_DIR", runtime.Path().string());
  ScopedEnv session("XDG_SESSION_TYPE", "");
  const std::string x = FreeDisplay();
  const struct {
    const char *Platform, *Wayland;
    std::string X;
    bool Offscreen;
    std::string Unopened;
  } cases[] = {
      {"xcb", "", x, false, ""},
      {"", "", "", true, ""},
      {"", "", x, true, "DISPLAY=" + x},
      {"", "wayland-9", "", true, "WAYLAND_DISPLAY=wayland-9"},
      {"", "wayland-9", x, true, "WAYLAND_DISPLAY=wayland-9 and DISPLAY=" + x},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Platform) + "|" + c.Wayland + "|" + c.X);
    ScopedEnv platform("QT_QPA_PLATFORM", c.Platform);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.Wayland);
    ScopedEnv display("DISPLAY", c.X);
    std::string unopened;
    EXPECT_EQ(ChooseHeadlessPlatform(&unopened), c.Offscreen);
    EXPECT_EQ(unopened, c.Unopened);
    if (c.Offscreen) {
      EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
    }
  }
}

// A run nobody attends (a job whose command line quits) answers each of its
// questions by one rule, the answer that keeps the user's files and what
// the command line asked: Yes only where Yes goes on with what was asked
// (a chart match despite a warning), otherwise No or Cancel. Every question
// and its answer go to standard error.
TEST_F(MainFormTest, AnUnattendedRunAnswersEachQuestionByTheOneRule) {
  SetCommandLineArguments(std::vector<std::string>{"vantorel", "/QUIT"});
  auto form = std::make_unique<TVantorelMainForm>();
  SetConfirmProc({});
  SetRunEndsByItself(true);
  // A box that waits for someone fails its row instead of holding the run.
  QTimer watchdog;
  watchdog.setInterval(2000);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  watchdog.start();
  const struct {
    const char* Name;
    std::function<std::string()> Ask;
    const char* Answer;
    const char* Said;
  } cases[] = {
      {"a new preset over the grade", [] { return AskConfirmation("Confirmation", "Start new LUT?") ? "yes" : "no"; },
       "no", "Confirmation: Start new LUT? [Cancel]"},
      {"the command line's chart match despite a warning",
       [] { return AskConfirmation("Warning", "Do you want to continue?", TYesDoes::GoOnAsAsked) ? "yes" : "no"; },
       "yes", "Warning: Do you want to continue? [OK]"},
      {"a LUT's preset over the adjustments",
       [] { return AskYesNoDefaultNo("Confirmation", "Load the preset?") ? "yes" : "no"; }, "no",
       "Confirmation: Load the preset? [No]"},
      {"LOG decoding the command line asked for turned off",
       [] {
         bool yes = true;
         const bool ticked = MessageDlgWithSuppress("Do you want to turn off LOG decoding?", mtConfirmation, yes);
         return std::string(yes ? "yes" : "no") + (ticked ? " ticked" : "");
       },
       "no", "Vantorel Pro: Do you want to turn off LOG decoding? [No]"},
      {"a number the chart lattice would take",
       [] { return ChartInputQuery("Number of grid rows:", "Number of grid rows:", "4") ? "typed" : "no"; }, "no",
       "Number of grid rows:: Number of grid rows: [Cancel]"},
      {"the swatches cleared",
       [] {
         const int answer = ChartYesNoCancel("Confirmation", "Do you want to clear your current colors list?");
         return answer > 0 ? "yes" : answer == 0 ? "no" : "cancel";
       },
       "no", "Confirmation: Do you want to clear your current colors list? [No]"},
      {"a folder made the favourite 3DLUT folder",
       [&] {
         Parts(*form).LookManager().FavoriteFolderClick(true, false);
         return "asked";
       },
       "asked", "as favorite 3DLUT folder? [Cancel]"},
      {"a batch's output written over a file",
       [&] {
         const TOverwriteAnswer answer = Parts(*form).BatchWindow().AskOverwrite("graded.tif");
         return answer == TOverwriteAnswer::No ? "no" : "other";
       },
       "no", "File graded.tif exists, overwrite? [No]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::internal::CaptureStderr();
    const std::string answer = c.Ask();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.Answer);
    EXPECT_NE(said.find(std::string(c.Said) + "\n"), std::string::npos) << said;
  }
  SetRunEndsByItself(false);
  CloseEdited(form);
}

// In-process: the program as it is put together starts, shows no box and
// quits with 0.
TEST_F(MainFormTest, TheAssembledProgramStartsAndQuitsWithZero) {
  SetCommandLineArguments(std::vector<std::string>{"vantorel", "/QUIT"});
  EXPECT_EQ(RunVantorelApplication(), 0);
  EXPECT_EQ(sink->Count(), 0u) << (sink->Count() ? sink->Texts()[0] : std::string());
  HTTPResetShutdown();
}

}  // namespace
