// libFuzzer entry for the DNG camera-profile reader and its LUT builder.
#include "LutReadersFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    SetMessageSink(std::make_shared<readerfuzz::TSilentSink>());
    SetShowMessageProc(&readerfuzz::SilentReport);
    return true;
  }();
  (void)silenced;
  return readerfuzz::FuzzDcpReader(data, size);
}
