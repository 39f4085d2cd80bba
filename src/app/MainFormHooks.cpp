/*
 * Keeps a process-wide list of hooks and combines their answers into one result. Adding, clearing
 * and copying the list take the lock; the calls then walk a copy with the lock released, in the
 * order of adding. With no hooks, each query returns its neutral value.
 */
#include "app/MainFormHooks.h"

#include <mutex>
#include <vector>

namespace {

// The renderer thread asks CalcAnalyzer; the list is guarded for it.
std::mutex HooksLock;
// Built on first call, so it exists however early a hook is added.
std::vector<std::shared_ptr<TMainFormHooks>>& Hooks() {
  static std::vector<std::shared_ptr<TMainFormHooks>> hooks;
  return hooks;
}

}  // namespace

void AddMainFormHooks(std::shared_ptr<TMainFormHooks> hooks) {
  if (!hooks) return;
  std::lock_guard lock(HooksLock);
  Hooks().push_back(std::move(hooks));
}

void ClearMainFormHooks() {
  std::lock_guard lock(HooksLock);
  Hooks().clear();
}

std::vector<std::shared_ptr<TMainFormHooks>> RegisteredMainFormHooks() {
  std::lock_guard lock(HooksLock);
  // The copied pointers keep hooks alive through a concurrent clear.
  return Hooks();
}

int TMainFormHookCalls::GetWorkingColorSpace(const TVantorelMainForm& form) {
  // Answers 0, 3, 5 give 3.
  for (const auto& h : RegisteredMainFormHooks())
    if (const int space = h->GetWorkingColorSpace(form); space != 0) return space;
  return 0;
}

bool TMainFormHookCalls::ProcessCommandLineOperations(TVantorelMainForm& form) {
  bool handled = false;
  // The call stands left of || so later hooks still run after one returned true.
  for (const auto& h : RegisteredMainFormHooks()) handled = h->ProcessCommandLineOperations(form) || handled;
  return handled;
}

bool TMainFormHookCalls::CalcAnalyzer(TVantorelMainForm& form, bool vectorscopeOnly) {
  bool ok = true;
  // Likewise, one failure keeps the result false without skipping the remaining hooks.
  for (const auto& h : RegisteredMainFormHooks()) ok = h->CalcAnalyzer(form, vectorscopeOnly) && ok;
  return ok;
}

bool TMainFormHookCalls::LoadPresetFromLutFile(TVantorelMainForm& form, const std::filesystem::path& fileName,
                                               bool messageWhenAbsent) {
  for (const auto& h : RegisteredMainFormHooks())
    if (h->LoadPresetFromLutFile(form, fileName, messageWhenAbsent)) return true;
  return false;
}
