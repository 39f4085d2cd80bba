// libFuzzer entry for the "3DLB", "3DLA", "VRBl" and "1DLB" readers.
#include "LutBlocksFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refusals report through message boxes; the fuzzer wants none of them.
  static const bool silenced = [] {
    SetMessageSink(std::make_shared<lutfuzz::TSilentSink>());
    return true;
  }();
  (void)silenced;
  return lutfuzz::FuzzLutBlocks(data, size);
}
