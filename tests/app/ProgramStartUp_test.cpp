// What the program sets up before its first window and when a part first
// asks for it, seen from the started program: OpenCL probed by its library
// name only once Preferences or the renderer ask (the view rendered through
// it once "Enable OpenCL" is checked, and the preferences telling whether it
// was found), and the log writers' own failures reaching the user.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>


#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/FormsTestSupport.h"
#include "app/ProgramPartsTestSupport.h"
#include "support/ProcessRun.h"
#include "app/VantorelApplication.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "app/document/PreferencesModel.h"
#include "base/DebugLog.h"
#include "base/LogFile.h"
#include "base/UniversalMessage.h"
#include "lut/CL.h"
#include "lut/Lib3DLUT_OpenCL.h"

using namespace vantorel::test;

namespace {

class StartUpTest : public ProgramPartsTest {
protected:
  void TearDown() override {
    SetPreferencesDialogRunner({});
    ProgramPartsTest::TearDown();
  }

  // The OpenCL status line as Preferences shows it (the dialog is cancelled).
  static std::string PreferencesStatus(TVantorelMainForm& form) {
    std::string text;
    SetPreferencesDialogRunner([&text](TVantorelPreferencesForm& f) {
      text = f.OpenCLStatusLabel->text().toStdString();
      return int(QDialog::Rejected);
    });
    form.MenuFilePreferencesClick();
    return text;
  }

  // Preferences' "Enable OpenCL" set and the dialog closed with OK.
  static void EnableOpenCL(TVantorelMainForm& form, bool on) {
    SetPreferencesDialogRunner([on](TVantorelPreferencesForm& f) {
      f.CheckBox("OpenCLEnableCheckBox")->setChecked(on);
      return int(QDialog::Accepted);
    });
    form.MenuFilePreferencesClick();
    Settle(form);
  }

  // Counts the renderer's stripes from now on; they still apply the LUT.
  static void CountStripes(TVantorelMainForm& form, std::atomic<int>& stripes) {
    const bool blocked = form.Doc.RendererBlock();
    form.Doc.LutRenderer->SetStripeProcessor([&stripes](const T3DLut& lut, const TImageVBPP& band, TImage32& result) {
      ++stripes;
      lut.ProcessImageVBPP(band, result, false, true);
    });
    if (blocked) form.Doc.RendererCreate();
  }

  // The largest difference, in 8-bit codes, between the frame the renderer
  // made and the CPU's application of the current LUT to the same image.
  static int WorstDifferenceFromTheCpu(TVantorelMainForm& form) {
    const std::shared_ptr<const T3DLut> lut = form.Doc.CurrentLut();
    const TImageVBPP& source = form.Doc.ProcessingImage();
    const TImage32& shown = form.Doc.ResultImage();
    if (!lut || !shown.Data || source.GetWidth() != shown.Width || source.GetHeight() != shown.Height) return 256;
    TImage32 expected{};
    TImage32::Alloc(expected, shown.Width, shown.Height);
    lut->ProcessImageVBPP(source, expected, false, true);
    int worst = 0;
    for (int64_t i = 0; i < expected.Size; ++i)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((shown.Data[i] >> shift) & 0xFF) - int((expected.Data[i] >> shift) & 0xFF)));
    TImage32::Dispose(expected);
    return worst;
  }

  // The renderer made its OpenCL processor, which works; the view it
  // rendered agrees with the CPU within one code; Preferences name the
  // processor's platform with "OK".
  static void ExpectRenderedByOpenCL(TVantorelMainForm& form) {
    const TCLLUTProcessor* processor = form.Doc.LutRenderer->OpenCLProcessor();
    ASSERT_NE(processor, nullptr) << "the renderer did not ask for OpenCL";
    EXPECT_GE(processor->LastError.load(), 0);
    EXPECT_NE(processor->PlatformName, "None");
    EXPECT_LE(WorstDifferenceFromTheCpu(form), 1);
    const std::string status = PreferencesStatus(form);
    EXPECT_EQ(status.rfind(processor->PlatformName + "\n", 0), 0u) << status;
    EXPECT_NE(status.find("\nStatus: OK"), std::string::npos) << status;
  }
};

// With a driver: the program as started has not loaded OpenCL (nothing
// asked for it yet); showing Preferences makes the probe, which finds it and
// says "OK". Once "Enable OpenCL" is checked the view is rendered by the
// OpenCL processor (no stripe runs) and agrees with the CPU within one code,
// and Preferences names the platform with "OK". Unchecked again, the stripes
// render the view as before. The probe is made once per process, so this
// runs in a process of its own.
TEST_F(StartUpTest, OpenCLIsProbedWhenPreferencesAskAndThenRendersTheView) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "pocl's worker threads abort this program under AddressSanitizer";
#endif
  if (!OpenCLDriverRegistered()) GTEST_SKIP() << "no OpenCL driver is registered in /etc/OpenCL/vendors";
  if (!InAChildProcess({})) return;
  InitializeProgramUnits();
  auto form = Start({WriteImage("photo.tif", 64, 48).string()});
  GradePreset(*form);
  Settle(*form);
  ASSERT_TRUE(form->Doc.ProcessingImage().Is16());
  EXPECT_FALSE(LibraryLoaded(OpenCLLibraryName)) << "the program loaded OpenCL before anything asked for it";

  EXPECT_EQ(PreferencesStatus(*form), "OpenCL Status: OK");
  EXPECT_TRUE(LibraryLoaded(OpenCLLibraryName));
  std::atomic<int> stripes{0};
  CountStripes(*form, stripes);
  EnableOpenCL(*form, true);
  EXPECT_EQ(stripes.load(), 0) << "the pass was rendered by the stripes, not by OpenCL";
  ExpectRenderedByOpenCL(*form);

  EnableOpenCL(*form, false);
  EXPECT_GT(stripes.load(), 0);
  EXPECT_EQ(WorstDifferenceFromTheCpu(*form), 0);
  Close(*form);
}

// "Enable OpenCL" left checked by an earlier run: the first pass the
// renderer makes asks for OpenCL (Preferences never shown) and renders the
// view through it; Preferences then show the processor's platform.
TEST_F(StartUpTest, OpenCLEnabledInTheSettingsIsProbedByTheFirstPass) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "pocl's worker threads abort this program under AddressSanitizer";
#endif
  if (!OpenCLDriverRegistered()) GTEST_SKIP() << "no OpenCL driver is registered in /etc/OpenCL/vendors";
  if (!InAChildProcess({})) return;
  TPreferencesModel& preferences = VantorelPreferences();
  preferences.SetChecked("OpenCLEnableCheckBox", true);
  ASSERT_TRUE(preferences.SaveToRegistry());
  preferences.ResetToDefaults();
  InitializeProgramUnits();
  EXPECT_FALSE(LibraryLoaded(OpenCLLibraryName));
  auto form = Start({WriteImage("photo.tif", 64, 48).string()});
  GradePreset(*form);
  Settle(*form);
  EXPECT_TRUE(LibraryLoaded(OpenCLLibraryName));
  ExpectRenderedByOpenCL(*form);
  Close(*form);
}

// Without a driver (the loader's list of drivers is empty) the program finds
// no OpenCL: Preferences says so, and with "Enable OpenCL" checked the
// stripes render the view without a word to the user. The loader reads its
// list once per process, so this runs in a process of its own.
TEST_F(StartUpTest, WithoutADriverPreferencesSayNoOpenCLFoundAndTheStripesRender) {
  TempDir noDrivers;
  if (!InAChildProcess({{"OCL_ICD_VENDORS", noDrivers.Path().string()}})) return;
  InitializeProgramUnits();
  EXPECT_FALSE(OpenCLAvailable);
  auto form = Start({WriteImage("photo.tif", 64, 48).string()});
  GradePreset(*form);
  Settle(*form);
  EXPECT_EQ(PreferencesStatus(*form), "OpenCL Status: No OpenCL found");
  std::atomic<int> stripes{0};
  CountStripes(*form, stripes);
  EnableOpenCL(*form, true);
  EXPECT_EQ(form->Doc.LutRenderer->OpenCLProcessor(), nullptr);
  EXPECT_GT(stripes.load(), 0);
  EXPECT_EQ(WorstDifferenceFromTheCpu(*form), 0);
  EXPECT_EQ(PreferencesStatus(*form), "OpenCL Status: No OpenCL found");
  EXPECT_EQ(sink->Count(), 0u) << AllShown();
  Close(*form);
}

// The log writers report their own failures through the plain message box
// once the program has started: a debug log held by another writer for
// more than a second, and an exceptions log that cannot be written.
TEST_F(StartUpTest, TheLogWritersFailuresReachTheUserOnceTheProgramRuns) {
  const auto failures = [] {
    DebugMode = true;
    SetDebugLogProgramName("Vantorel");
    // Another writer holds the debug log and never lets go.
    ++DebugLogBusy;
    DebugLogAdd("a line while the log is held");
    --DebugLogBusy;
    DebugMode = false;
    EXPECT_FALSE(LogException("Exception in XMLGetHeader: <tag"));
  };
  WriteFileBytes(dir / "not-a-folder", "x");
  ScopedEnv state("XDG_STATE_HOME", (dir / "not-a-folder").string());
  // Before the program starts nobody is told.
  SetUniversalMessageProc(nullptr);
  failures();
  EXPECT_EQ(sink->Count(), 0u) << AllShown();

  InitializeProgramUnits();
  auto form = Start({});
  failures();
  EXPECT_EQ(Shown("DebugLogAdd - block timeout").size(), 1u) << AllShown();
  const std::vector<std::string> logFile = Shown("Exception in LogAppendTimestamped, Filename=");
  ASSERT_EQ(logFile.size(), 1u) << AllShown();
  EXPECT_NE(logFile[0].find("Exceptions.log Text: Exception in XMLGetHeader: <tag"), std::string::npos) << logFile[0];
  Close(*form);
}

}  // namespace
