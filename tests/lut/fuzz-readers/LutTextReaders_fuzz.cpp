// libFuzzer entry for the .cube and .3dl readers.
#include "LutReadersFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refusals report through message boxes; the fuzzer wants none of them.
  static const bool silenced = [] {
    SetMessageSink(std::make_shared<readerfuzz::TSilentSink>());
    SetShowMessageProc(&readerfuzz::SilentReport);
    return true;
  }();
  (void)silenced;
  return readerfuzz::FuzzTextReaders(data, size);
}
