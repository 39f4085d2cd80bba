#include "app/view/AnalyzerView.h"
#include "app/pages/Curves2DPage.h"
#include "app/view/DistributionOverlays.h"
#include "app/pages/ChartPanel.h"
#include "app/VantorelApplication.h"

#include "app/pages/OnImageTools.h"

#include <QApplication>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/ChannelsPage.h"
#include "app/commands/CommandLine.h"
#include "app/view/DisplayColor.h"
#include "app/pages/MaskPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/commands/MainFormPages.h"
#include "app/ScreenScale.h"
#include "app/VantorelSettings.h"
#include "app/pages/VolumePage.h"
#include "app/VantorelMainForm.h"
#include "app/commands/ExtLutCommands.h"
#include "base/DebugLog.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorModels.h"
#include "controls/QelTips.h"
#include "controls/StyleGui.h"
#include "io/HTTPThread.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformRegistry.h"
#include "platform/RunAttendance.h"
#include "platform/RuntimeLibrary.h"
#include "platform/widgets/QtMessageSink.h"
#include "platform/widgets/FixAltKeyForm.h"

namespace {

// The command line asks the program to quit once it has carried out what
// it lists (a job run from a script).
bool CommandLineQuits() {
  const std::vector<std::string>& args = CommandLineArguments();
  for (size_t i = 1; i < args.size(); ++i) {
    std::string a = args[i];
    for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (a == "/QUIT" || a == "-QUIT") return true;
  }
  return false;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Whether the window system's own client library connects to the display
// the environment names, as the platform will try it: the library refuses
// what the platform would (no server, no socket, a refused authority),
// where the platform would end the program.
bool XDisplayOpens() {
  void* library = OpenRuntimeLibrary("libxcb.so.1");
  void* (*connect)(const char*, int*) = nullptr;
  int (*failed)(void*) = nullptr;
  void (*disconnect)(void*) = nullptr;
  if (!library || !BindRuntimeEntry(library, connect, "xcb_connect") ||
      !BindRuntimeEntry(library, failed, "xcb_connection_has_error") ||
      !BindRuntimeEntry(library, disconnect, "xcb_disconnect"))
    return false;
  void* connection = connect(nullptr, nullptr);
  const bool opens = failed(connection) == 0;
  disconnect(connection);
  return opens;
}

bool WaylandDisplayOpens() {
  void* library = OpenRuntimeLibrary("libwayland-client.so.0");
  void* (*connect)(const char*) = nullptr;
  void (*disconnect)(void*) = nullptr;
  if (!library || !BindRuntimeEntry(library, connect, "wl_display_connect") ||
      !BindRuntimeEntry(library, disconnect, "wl_display_disconnect"))
    return false;
  void* display = connect(nullptr);
  if (display) disconnect(display);
  return display != nullptr;
}

// The displays the environment names, as "DISPLAY=:44" (two joined by
// " and "), when none of them opens; empty when one does. Wayland is tried
// first, in a Wayland session, and X11 after, as the platforms are.
std::string UnopenedDisplays() {
  const std::string wayland = Env("WAYLAND_DISPLAY"), x = Env("DISPLAY");
  if ((!wayland.empty() || Env("XDG_SESSION_TYPE") == "wayland") && WaylandDisplayOpens()) return {};
  if (!x.empty() && XDisplayOpens()) return {};
  std::string names = wayland.empty() ? "" : "WAYLAND_DISPLAY=" + wayland;
  if (!x.empty()) names += (names.empty() ? "DISPLAY=" : " and DISPLAY=") + x;
  return names;
}

}  // namespace

void InitializeProgramUnits() {
  // The log writers report their own failures (a log held too long, a log
  // file that cannot be written) in the plain message box.
  InstallUniversalMessageOutput();
  DebugLog("InitializeColorModels");
  InitializeColorModels();
  // OpenCL is probed by the first part that asks for it (InitOpenCL): a run
  // that never renders with it nor shows Preferences never loads a driver.
}

bool ChooseHeadlessPlatform(std::string* unopened) {
  if (!Env("QT_QPA_PLATFORM").empty()) return false;
  if (!Env("DISPLAY").empty() || !Env("WAYLAND_DISPLAY").empty()) {
    std::string gone = UnopenedDisplays();
    if (gone.empty()) return false;
    if (unopened) *unopened = std::move(gone);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}

int RunVantorelApplication(TStartedHook started, bool startedOffscreen) {
  int exitCode = 0;
  SetRunEndsByItself(CommandLineQuits() || startedOffscreen);
  try {
    // A box nobody attends, or nobody can see, would hold the run: reports
    // go to standard error, and a worker's reports still reach the GUI
    // thread first. A sink installed by whoever runs the program in-process
    // (a test) stays.
    const TRunAttendance attendance = RunAttendance();
    const bool reportsToStandardError = attendance != TRunAttendance::Attended || NoWindowSystem();
    std::shared_ptr<TMessageSink> before = SetMessageSink(nullptr);
    SetMessageSink(before);
    InstallQtMessaging();
    if (reportsToStandardError)
      SetMessageSink(before && !dynamic_cast<TConsoleMessageSink*>(before.get()) ? before
                                                                                 : std::make_shared<TConsoleMessageSink>());
    InstallLoggedReporting();
    InitializeProgramUnits();
    // Every window is skinned as it is shown, the main window first; the
    // start of a run nobody sees skips the drawing.
    if (attendance != TRunAttendance::Unseen) InstallProgramSkin();
    // Handlers ask whether Shift, Ctrl or Alt is held (Ctrl+click on a page
    // switch, Shift-click on a button); the key events tell them.
    InstallKeyStateFeeder();
    // The settings file may be shared with another copy running beside
    // this one: this run writes back only what it changed.
    const TRegistryRun settingsRun;
    auto mainForm = std::make_unique<TVantorelMainForm>();
    DebugLog("Create Dialogs");
    DebugLog("All forms created");
    mainForm->LoadSettingsFromRegistry(true);
    mainForm->SwitchLanguage();
    DebugLog("Application.run **************************");
    mainForm->RunAnalyzerPass();
    mainForm->show();
    // Without a display nobody can use the window: the program quits once
    // its start has carried out the command line (the photo named there
    // opens after the window shows, and its operations run after it), never
    // before.
    if (startedOffscreen && mainForm->isVisible() && !mainForm->IsClosing())
      QObject::connect(
          mainForm.get(), &TVantorelMainForm::StartFinished, mainForm.get(),
          [form = mainForm.get()] {
            std::fprintf(stderr, "Vantorel: no display; the program started offscreen and quits.\n");
            if (form->isVisible()) form->close();
          },
          Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Whoever walks the started program finds it whole: the command line's
    // photo opens after the window shows, and a turn of the loop may come
    // while it is still opening.
    if (started && mainForm->isVisible())
      QObject::connect(
          mainForm.get(), &TVantorelMainForm::StartFinished, mainForm.get(),
          [form = mainForm.get(), started] { started(*form); },
          Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    if (mainForm->isVisible()) exitCode = QApplication::exec();
    mainForm.reset();
    // A command line whose action failed ends in failure, its messages on
    // standard error (where an unattended run has already written them).
    if (exitCode == 0) exitCode = CommandLineExitStatus();
    if (CommandLineExitStatus() != 0 && !reportsToStandardError) std::fputs(CommandLineFailureText().c_str(), stderr);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in Vantorel project");
  } catch (...) {
    PlainMessageBox("Exception in Vantorel project");
  }
  SetRunEndsByItself(false);
  // Outstanding update checks and downloads end before the statics go.
  HTTPShutdown();
  ShowQueuedReports();
  UninstallQtMessaging();
  return exitCode;
}

int VantorelMain(int argc, char** argv, TStartedHook started) {
  // A user's file-size limit (ulimit -f) would otherwise end the program at
  // the first write beyond it, the settings and the file being saved lost
  // and a temporary file left behind; ignored, that write fails as on a full
  // disk and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  SetCommandLineArguments(argc, argv);
  InitDebugMode();
  if (DebugMode) {
    SetDebugLogProgramName("Vantorel Pro");
    DebugLogAdd("*** Vantorel Pro Application start ***");
  }
  // A session without a runtime folder (a login without a desktop): the
  // user's private temporary folder holds the command socket instead. Set
  // before the displays are tried, so that the Wayland library looks for a
  // socket there rather than complaining that the folder is not set.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); !runtime || !*runtime)
    if (const std::filesystem::path folder = PrivateTempFolder(); !folder.empty())
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  std::string unopened;
  const bool offscreen = ChooseHeadlessPlatform(&unopened);
  // A display that is gone (a stale ssh forwarding, a closed VNC session)
  // shows nobody a window: a job that quits does its work offscreen, as
  // without a display; a start that would show the window ends.
  if (!unopened.empty()) {
    const bool quits = CommandLineQuits();
    const bool two = unopened.find(" and ") != std::string::npos;
    std::fprintf(stderr, "Vantorel: the display%s %s could not be opened%s\n", two ? "s" : "", unopened.c_str(),
                 quits ? "; the job runs offscreen." : ".");
    if (!quits) return 1;
  }
  // Without a home nothing of the run can be kept where only its user
  // reads it.
  if (RegistryFile().empty()) {
    std::string problem;
    UserHomeFolder(&problem);
    std::fprintf(stderr, "Vantorel: %s; the program runs with its default settings and keeps none.\n", problem.c_str());
  }
  // A screen the desktop leaves unscaled gets the program's own scale; a
  // job that runs offscreen and quits shows nobody a window.
  const std::string scale = offscreen ? std::string() : ChooseScreenScale(argc, argv);
  QApplication app(argc, argv);
  ForgetChosenScreenScale(scale);
  LogScreenScales();
  app.setApplicationName("Vantorel");
  SetApplicationTitle("Vantorel Pro");
  const int exitCode = RunVantorelApplication(std::move(started), offscreen);
  if (NoWindowSystem()) {
    // Without a display nothing outlives the run but its files, and those
    // are written whole and renamed into place before the window closes.
    // What is left (the worker pool's idle threads joined one by one, the
    // libraries' and the application object's clean-up) the system drops
    // at once. A program on a display ends the usual way: the application
    // object hands a clipboard it owns to the desktop.
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}
