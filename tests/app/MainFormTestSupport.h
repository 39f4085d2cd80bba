#pragma once
// A clean program state for every main-window test: settings in a private
// file at their defaults, no hooks, no flags, recorded message boxes, the
// confirmation answered by the test, and a fake update service and clock.

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFormHooks.h"
#include "app/PreferencesModel.h"
#include "app/ProgramFlags.h"
#include "app/UpdateCheck.h"
#include "app/VantorelMainForm.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "platform/GuiCalls.h"
#include "base/DebugLog.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformRegistry.h"
#include "support/QtApplicationForTests.h"
#include "support/TestSupport.h"

namespace vantorel::test {

class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication<QApplication>();
    previousRegistry = SetRegistryFile(dir / "registry.json");
    VantorelPreferences().ResetToDefaults();
    ResetProgramFlags();
    ClearMainFormHooks();
    ResetDebugLogState();
    ResetShowMessageState();
    SetCommandLineArguments(std::vector<std::string>{"vantorel"});
    SetConfirmProc([this](const std::string&, const std::string& text) {
      questions.push_back(text);
      return answer;
    });
    UpdateCheckServices().Now = [this] { return now; };
    UpdateCheckServices().Get = [this](const std::string& url, std::function<void(const std::string&)> reply) {
      requests.push_back(url);
      replies.push_back(std::move(reply));
    };
  }
  void TearDown() override {
    SetConfirmProc({});
    ResetUpdateCheckServices();
    ClearMainFormHooks();
    ResetProgramFlags();
    ResetDebugLogState();
    SetRegistryFile(previousRegistry);
  }

  // Texts of the boxes shown so far that contain Part.
  std::vector<std::string> Shown(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& t : sink->Texts())
      if (t.find(part) != std::string::npos) found.push_back(t);
    return found;
  }

  void SetServiceAddress(const std::string& address) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteString("UpdateServiceAddress", address);
    ASSERT_TRUE(reg.CloseKey());
  }

  TempDir dir;
  std::filesystem::path previousRegistry;
  mutable ScopedRecordingSink sink;
  bool answer = true;
  std::vector<std::string> questions;
  double now = 46000.0;
  std::vector<std::string> requests;
  std::vector<std::function<void(const std::string&)>> replies;
};

// Hooks made of lambdas, for tests that watch or break a step.
class LambdaHooks : public TMainFormHooks {
public:
  std::function<void(TCreateStep)> OnCreate;
  std::function<void(TShowStep)> OnShow;
  std::function<void()> OnManageColorProfile;
  void Create(TVantorelMainForm&, TCreateStep step) override {
    if (OnCreate) OnCreate(step);
  }
  void Show(TVantorelMainForm&, TShowStep step) override {
    if (OnShow) OnShow(step);
  }
  void ManageColorProfile(TVantorelMainForm&, int, int, bool) override {
    if (OnManageColorProfile) OnManageColorProfile();
  }
};

// Every calculation and render pass asked for so far has ended and handed
// its GUI calls over. A pause alone is not enough: a request whose run has
// not started yet finds the thread idle, and its run would start after the
// test looked; and idleness and the pending request are asked in one step,
// since a run that starts between two questions would pass both. A thread
// someone holds paused counts as settled (it starts nothing until that
// pause ends).
inline void SettleThreads(TVantorelMainForm& form) {
  const auto settled = [](TRequestThread* t) { return !t || t->Paused() || t->Settled(); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    RunPendingGuiCalls();
    for (TRequestThread* t : {static_cast<TRequestThread*>(form.LutCalculator.get()),
                              static_cast<TRequestThread*>(form.LutRenderer.get())}) {
      if (!t) continue;
      t->Pause();
      t->Unpause();
    }
    RunPendingGuiCalls();
    if ((settled(form.LutCalculator.get()) && settled(form.LutRenderer.get())) ||
        std::chrono::steady_clock::now() > deadline)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The window as the program starts it: created, shown (offscreen) and
// ready, its first calculation and render pass over, so that a test may edit
// the preset as the GUI thread does between runs.
inline std::unique_ptr<TVantorelMainForm> StartedForm() {
  auto form = std::make_unique<TVantorelMainForm>();
  form->show();
  SettleThreads(*form);
  return form;
}

inline void CloseAndWait(TVantorelMainForm& form) {
  form.close();
  RunPendingGuiCalls();
}

}  // namespace vantorel::test
