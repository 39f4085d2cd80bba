// The desktop tests start here: the program's windows go to the X display
// the test runs on (tests/app/desktop/on-a-desktop.sh makes one), with the
// scale the program gives that screen, and a private runtime and settings
// folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/ScreenScale.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fputs("These tests need an X display: run them through tests/app/desktop/on-a-desktop.sh.\n", stderr);
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("QT_LOGGING_RULES", "default.warning=false", 1);
  const std::filesystem::path runtime = vantorel::test::UsePrivateFolders("desktop");
  // The scale the program itself gives this screen (2 on 3840x2160).
  ChooseScreenScale(argc, argv);
  return vantorel::test::RunTestsIn(runtime, argc, argv);
}
