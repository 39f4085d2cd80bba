// The desktop tests start here: the program's windows go to the X display
// the test runs on (tests/app/desktop/on-a-desktop.sh makes one), with the
// scale the program gives that screen, and a private runtime and settings
// folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/ScreenScale.h"
#include "platform/PlatformThreads.h"

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fputs("These tests need an X display: run them through tests/app/desktop/on-a-desktop.sh.\n", stderr);
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("QT_LOGGING_RULES", "default.warning=false", 1);
  const std::string runtime =
      (std::filesystem::temp_directory_path() / ("vantorel-desktop-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_STATE_HOME", (runtime + "/state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (runtime + "/config").c_str(), 1);
  setenv("POCL_CACHE_DIR", (runtime + "/pocl").c_str(), 1);
  // The scale the program itself gives this screen (2 on 3840x2160).
  ChooseScreenScale(argc, argv);
  MarkMainThread();
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(runtime, ec);
  return rc;
}
