// libFuzzer entry for the .aco palette reader.
#include "AcoFuzzTarget.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    SetMessageSink(std::make_shared<acofuzz::TSilentSink>());
    return true;
  }();
  (void)silenced;
  return acofuzz::FuzzAcoReader(data, size);
}
