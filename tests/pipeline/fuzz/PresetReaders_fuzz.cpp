// libFuzzer entry for the preset's readers ("VRPS", "VRP2" and the .lux
// text). Not part of the test program (the test glob does not reach this
// folder); run-fuzz.sh preset builds it with clang (CMakeLists.txt beside it)
// and runs it. The seed corpus (corpus-preset) is replayed by
// PresetReadersFuzz_test in every test run.

#include <cstdio>
#include <cstdlib>

#include "PresetReadersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = vantorel::test::PresetReadersFuzzOne(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "preset reader fault: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
