// The keyboard tests start here: the program's windows go to the desktop
// the test runs on, an X display (tests/app/desktop/on-a-desktop.sh makes
// one) or a Wayland compositor (on-a-wayland-compositor.sh beside this
// file makes one on that display), with a private runtime and settings
// folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/TestSupport.h"

int main(int argc, char** argv) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* display = std::getenv("DISPLAY");
  if (wayland && *wayland) {
    setenv("QT_QPA_PLATFORM", "wayland", 1);
  } else if (display && *display) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    std::fputs(
        "These tests need a desktop: run them through tests/app/desktop/on-a-desktop.sh, and "
        "tests/app/keyboard/on-a-wayland-compositor.sh within it for Wayland.\n",
        stderr);
    return 1;
  }
  setenv("QT_LOGGING_RULES", "default.warning=false", 1);
  const std::filesystem::path runtime = vantorel::test::UsePrivateFolders("keyboard");
  return vantorel::test::RunTestsIn(runtime, argc, argv);
}
