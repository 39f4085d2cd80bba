#pragma once
// The window together with the settings, display-colour and command-line
// parts of the program, started on a command line of the test's choosing.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/CommandLine.h"
#include "app/view/DisplayColor.h"
#include "app/MainFormTestSupport.h"
#include "app/VantorelSettings.h"
#include "io/Images_FreeImage.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "platform/GuiCalls.h"

namespace vantorel::test {

// The window with the settings, colour and command-line parts of the
// program, started on a command line of the test's choosing.
class ProgramPartsTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    ResetCommandLineState();
    ResetMainSettings();
    ResetDisplayColor();
    ResetLanguageState();
    previousSource = SetMonitorProfileSource([](QWidget*) { return std::string(); });
  }
  void TearDown() override {
    SetMonitorProfileSource(previousSource);
    ResetCommandLineState();
    ResetDisplayColor();
    ResetLanguageState();
    MainFormTest::TearDown();
  }

  std::unique_ptr<TVantorelMainForm> Start(std::vector<std::string> args) {
    args.insert(args.begin(), "vantorel");
    SetCommandLineArguments(args);
    auto form = std::make_unique<TVantorelMainForm>();
    form->show();
    Settle(*form);
    return form;
  }
  static void Settle(TVantorelMainForm& form) { SettleThreads(form); }
  static void Close(TVantorelMainForm& form) {
    form.Doc.DocumentUnchanged = true;
    form.close();
    RunPendingGuiCalls();
  }

  // A 16-bit sRGB TIFF of W x H whose pixel (x, y) is a smooth colour ramp.
  std::filesystem::path WriteImage(const std::string& name, int32_t w, int32_t h) {
    TImage64 image{};
    TImage64::Alloc(image, w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        image.Data[y * w + x] = TRGBAPixel64{static_cast<uint16_t>(x * 65535 / (w - 1)),
                                             static_cast<uint16_t>(y * 65535 / (h - 1)), 20000, 65535};
    TICCProfileBlob profile;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    SaveProfileToBlob(srgb, profile);
    cmsCloseProfile(srgb);
    const std::filesystem::path file = dir / name;
    EXPECT_TRUE(SaveImage64ToFile(image, file, profile));
    TImage64::Dispose(image);
    return file;
  }

  // Every box shown so far, one a line (for failure output).
  std::string AllShown() const {
    std::string all;
    for (const std::string& t : sink->Texts()) all += t + "\n";
    return all;
  }

  TMonitorProfileSource previousSource;
};

}  // namespace vantorel::test
