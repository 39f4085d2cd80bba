/*
 * Answers key queries from an installed hook or, without one, from a table of 256 atomic flags.
 */
#include "platform/PlatformKeys.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::array<std::atomic<bool>, 256> gKeys{};

std::mutex gHookMutex;
std::shared_ptr<TKeyStateHook> gHook;

}  // namespace

void SetKeyDown(int virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey > 255) return;
  gKeys[static_cast<size_t>(virtualKey)].store(down);
}

void ClearKeyStates() {
  for (auto& key : gKeys) key.store(false);
}

bool KeyStateDown(int virtualKey) {
  std::shared_ptr<TKeyStateHook> hook;
  {
    // The lock covers only the pointer copy, so the hook may itself call SetKeyStateHook, and the
    // copy keeps it alive if it is replaced meanwhile.
    std::lock_guard lock(gHookMutex);
    hook = gHook;
  }
  if (hook) return (*hook)(virtualKey);
  if (virtualKey < 0 || virtualKey > 255) return false;
  return gKeys[static_cast<size_t>(virtualKey)].load();
}

void SetKeyStateHook(TKeyStateHook hook) {
  std::lock_guard lock(gHookMutex);
  gHook = hook ? std::make_shared<TKeyStateHook>(std::move(hook)) : nullptr;
}
