// Every test program starts here: a headless Qt platform and a private
// runtime folder, whatever the developer's shell has set.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/ScreenScaleRule.h"
#include "OffscreenScreens.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_LOGGING_RULES", "default.warning=false", 1);
  const std::string runtime = vantorel::test::UsePrivateFolders("xdg").string();
  // VANTOREL_TEST_SCREEN=<width>x<height>: the headless platform gets one
  // screen of that many device pixels instead of its stand-in, drawn at the
  // scale the program gives such a screen (3840x2160 at 2, as a user's 4K
  // screen), so its windows are laid out in that screen's logical pixels.
  if (const char* screen = std::getenv("VANTOREL_TEST_SCREEN")) {
    int width = 0, height = 0;
    if (std::sscanf(screen, "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
      const int scale = ScaleForScreenSize(QSize(width, height));
      const std::string config = runtime + "/screen.json";
      const std::string text =
          vantorel::harness::OffscreenScreensConfig({{"Screen", 0, width / scale, height / scale, scale}});
      // Written whole under another name first: Qt reads it only once it is
      // complete.
      const std::string partial = config + ".part";
      bool written = false;
      if (FILE* f = std::fopen(partial.c_str(), "w")) {
        written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        written = std::fclose(f) == 0 && written;
      }
      std::error_code renamed;
      if (written) std::filesystem::rename(partial, config, renamed);
      if (written && !renamed) setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    }
  }
  return vantorel::test::RunTestsIn(runtime, argc, argv);
}
