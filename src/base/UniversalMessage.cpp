#include "base/UniversalMessage.h"

#include <atomic>

namespace {
std::atomic<TUniversalMessageProc> gUniversalMessageProc{nullptr};
}

void UniversalMessage(const std::string& text) {
  if (TUniversalMessageProc proc = gUniversalMessageProc.load()) proc(text);
}

void SetUniversalMessageProc(TUniversalMessageProc proc) { gUniversalMessageProc.store(proc); }
