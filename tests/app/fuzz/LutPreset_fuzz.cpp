// libFuzzer entry for a LUT file's preset: the "#64BLOB" lines of the .cube
// and .3dl readers and the preset readers behind them. Not part of the test
// program (the test glob does not reach this folder); run-fuzz.sh builds it
// with clang (CMakeLists.txt beside it) and runs it. The seed corpus
// (corpus-lut-preset) is replayed by LutPresetFuzz_test in every test run.

#include <cstdio>
#include <cstdlib>

#include "app/LutPresetFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = vantorel::test::LutPresetFuzzOne(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "LUT preset fault: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
