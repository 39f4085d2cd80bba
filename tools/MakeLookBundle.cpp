// Writes the looks the program ships (app/commands/LookBundle.h) into the
// folder it is given, the Presets folder beside the built program; the
// install copies that folder into the program's data folder. It starts
// the program's window offscreen with settings of its own (the defaults),
// so the user's settings neither shape the looks nor are touched.
// Usage: vantorel_make_look_bundle <folder>

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/VantorelMainForm.h"
#include "app/commands/LookBundle.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformRegistry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  std::error_code ec;
  const std::filesystem::path scratch = std::filesystem::temp_directory_path(ec) /
                                        ("vantorel-look-bundle-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot make %s\n", argv[0], scratch.string().c_str());
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (scratch / "state").c_str(), 1);
  SetRegistryFile(scratch / "registry.json");
  // The window reads its command line at the start: this one opens nothing.
  SetCommandLineArguments(std::vector<std::string>{"vantorel"});
  // A box the program would have shown fails the build rather than a
  // bundle that is quietly incomplete.
  auto boxes = std::make_shared<RecordingMessageSink>();
  SetMessageSink(boxes);
  QApplication app(argc, argv);
  std::string error;
  bool written = false;
  {
    TVantorelMainForm form;
    form.show();
    QApplication::processEvents();
    RunPendingGuiCalls();
    written = form.WriteBundledLooks(folder, 33, error);
    form.Doc.DocumentUnchanged = true;
    form.close();
    RunPendingGuiCalls();
  }
  SetMessageSink(nullptr);
  std::filesystem::remove_all(scratch, ec);
  for (const std::string& text : boxes->Texts()) std::fprintf(stderr, "%s\n", text.c_str());
  if (!written) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return boxes->Count() == 0 ? 0 : 1;
}
