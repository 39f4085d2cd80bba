// libFuzzer entry for the curve-file readers (.acv, .copreset, .lrtemplate,
// .rtc, JSON tone curves).
#include "CurveReadersFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    SetMessageSink(std::make_shared<curvefuzz::TSilentSink>());
    return true;
  }();
  (void)silenced;
  return curvefuzz::FuzzCurveReaders(data, size);
}
