// libFuzzer entry for the .cube and .3dl readers.
#include "LutReadersFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readerfuzz::SilenceReportsOnce();
  return readerfuzz::FuzzTextReaders(data, size);
}
