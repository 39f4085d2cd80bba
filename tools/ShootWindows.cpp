// Pictures of every window and dialog of the program for the documentation:
// the program starts as a user starts it, on a photo, walks its windows
// (app/WindowTour.h) and saves the whole screen while each shows, window
// manager's frames included, as <folder>/<nn>-<name>.png; then it quits.
// It needs a window system: scripts/screenshots.sh runs it under a virtual
// X server with a window manager.
//
// Usage: vantorel_shoot_windows <folder> <photo> <reference image>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/VantorelApplication.h"
#include "app/VantorelMainForm.h"
#include "app/WindowTour.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <folder> <photo> <reference image>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::filesystem::path reference = argv[3];
  std::filesystem::create_directories(folder);
  // The program is started on the photo, as from a desktop.
  char* arguments[] = {argv[0], argv[2], nullptr};
  int count = 2;
  int failed = 0;
  const int code = VantorelMain(count, arguments, [&](TVantorelMainForm& form) {
    int shot = 0;
    const TWindowTourFiles files{{}, reference, folder};
    const std::vector<std::string> missed = TakeWindowTour(form, files, [&](const std::string& name, QWidget& window) {
      QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
      char number[16];
      std::snprintf(number, sizeof number, "%02d", ++shot);
      const std::filesystem::path file = folder / (std::string(number) + "-" + name + ".png");
      if (!screen || !screen->grabWindow(0).save(QString::fromStdString(file.string()))) {
        std::fprintf(stderr, "could not save %s\n", file.string().c_str());
        ++failed;
      }
    });
    for (const std::string& name : missed) std::fprintf(stderr, "did not show: %s\n", name.c_str());
    failed += static_cast<int>(missed.size());
    // Nothing to ask on the way out: the walk changed nothing worth keeping.
    form.Doc.DocumentUnchanged = true;
    form.close();
  });
  return code != 0 ? code : (failed > 0 ? 1 : 0);
}
