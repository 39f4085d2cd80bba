// libFuzzer entry for the image loaders and their structure checks.
#include "ImageLoadersFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    SetMessageSink(std::make_shared<imagefuzz::TSilentSink>());
    return true;
  }();
  (void)silenced;
  return imagefuzz::FuzzImageLoaders(data, size);
}
