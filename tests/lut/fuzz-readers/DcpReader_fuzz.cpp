// libFuzzer entry for the DNG camera-profile reader and its LUT builder.
#include "LutReadersFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readerfuzz::SilenceReportsOnce();
  return readerfuzz::FuzzDcpReader(data, size);
}
