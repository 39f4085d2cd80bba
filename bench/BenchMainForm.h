#pragma once
// The main window as the program starts it, for the benchmarks that time a
// road through the window: created, shown offscreen and settled, with its
// settings in a file of its own at their defaults and the message boxes
// recorded instead of shown.

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/VantorelMainForm.h"
#include "app/document/PreferencesModel.h"
#include "app/commands/MainFormPages.h"
#include "platform/AtomicFileWrite.h"
#include "base/ImageRowWorkers.h"
#include "MainFormAccess.h"
#include "OffscreenScreens.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformRegistry.h"

namespace vantorel::bench {

// The headless screens the windows open on: a full-HD one at scale 1 and,
// beside it, a 3840 x 2160 one at scale 2 (1920 x 1080 control pixels), as
// the program draws a 4K screen.
constexpr int UltraHdScale = 2;

inline QApplication& BenchApplication() {
  static int argc = 1;
  static char name[] = "vantorel_bench";
  static char* argv[] = {name, nullptr};
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string(platform) == "offscreen") {
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / "vantorel_bench_screens.json";
    const std::string screens = vantorel::harness::OffscreenScreensConfig(
        {{"FullHd", 0, 1920, 1080, 1}, {"UltraHd", 1920, 1920, 1080, UltraHdScale}});
    if (WriteFileAtomically(config, screens))
      setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
    else
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // Never destroyed: the window's input devices and skins are released by
  // exit handlers that would otherwise run after the application is gone.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Every calculation and render pass asked for so far has ended and handed
// its GUI calls over; false when they did not within 30 s.
inline bool SettleForm(TVantorelMainForm& form) {
  TLUTCalculator& calc = *form.Doc.LutCalculator;
  TLutRenderer& renderer = *form.Doc.LutRenderer;
  return RunGuiCallsUntil([&] { return calc.Settled() && renderer.Settled(); },
                          std::chrono::steady_clock::now() + std::chrono::seconds(30));
}

// The started window; closing it at the end leaves no settings behind. Name
// keeps the settings files of two benchmarks apart. Workers: the image
// workers the window's passes get (0: one per hardware thread, at most 8).
// ViewWidth x ViewHeight: the image panel's size, which the renderer's
// processing image takes (0: the size the window starts with). On the 4K
// screen (UltraHd) the window opens maximised there instead, and the panel
// keeps the size the window gives it.
class TBenchMainForm {
public:
  explicit TBenchMainForm(const std::string& name, int workers = 0, int viewWidth = 0, int viewHeight = 0,
                          bool ultraHd = false)
      : FSettings(std::filesystem::temp_directory_path() / (name + "_registry.json")) {
    BenchApplication();
    vantorel::detail::SetImageFilterThreads(workers);
    SetRegistryFile(FSettings);
    VantorelPreferences().ResetToDefaults();
    FForm = std::make_unique<TVantorelMainForm>();
    FForm->show();
    QApplication::processEvents();
    if (ultraHd) {
      // The window places itself on the first screen as it starts; its
      // handle is then moved to the 4K one.
      for (QScreen* s : QGuiApplication::screens())
        if (s->devicePixelRatio() == UltraHdScale && FForm->windowHandle()) {
          FForm->windowHandle()->setScreen(s);
          FForm->setGeometry(s->availableGeometry());
        }
      FForm->showMaximized();
      viewWidth = viewHeight = 0;
    }
    QApplication::processEvents();
    // The tools beside the panel follow the window's height, so the window
    // grows by what the panel lacks until the panel has its size.
    for (int step = 0; step < 4 && viewWidth > 0 && viewHeight > 0 && Parts(*FForm).ImagePanel(); ++step) {
      const int dw = viewWidth - Parts(*FForm).ImagePanel()->width(),
                dh = viewHeight - Parts(*FForm).ImagePanel()->height();
      if (dw == 0 && dh == 0) break;
      FForm->resize(FForm->width() + dw, FForm->height() + dh);
      QApplication::processEvents();
    }
    // The window lays its image view out to the panel when it is shown,
    // before the layout has given the panel its size, and when its tools
    // change, not when it is resized: the benchmark asks once more, now that
    // the panel has its size.
    if (Parts(*FForm).Navigation()) Parts(*FForm).Navigation()->FormResize();
    SettleForm(*FForm);
  }
  ~TBenchMainForm() {
    SettleForm(*FForm);
    // Nothing asks whether to keep the edits the benchmark made.
    FForm->Doc.DocumentUnchanged = true;
    FForm->close();
    RunPendingGuiCalls();
    FForm.reset();
    std::filesystem::remove(FSettings);
    vantorel::detail::SetImageFilterThreads(0);
  }
  TBenchMainForm(const TBenchMainForm&) = delete;
  TBenchMainForm& operator=(const TBenchMainForm&) = delete;

  TVantorelMainForm& operator*() { return *FForm; }
  TVantorelMainForm* operator->() { return FForm.get(); }

private:
  ScopedRecordingSink FQuiet;
  std::filesystem::path FSettings;
  std::unique_ptr<TVantorelMainForm> FForm;
};

}  // namespace vantorel::bench
