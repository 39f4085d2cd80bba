// libFuzzer entry for the readers of curves, sections and controller values.
// Not part of the test program (the test glob does not reach this folder);
// run-fuzz.sh here builds it with clang (CMakeLists.txt beside it) and runs it.
// The seed corpus is replayed by ParamsReadersFuzz_test in every test run.

#include "ParamsReadersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vantorel::test::ParamsReadersFuzzOne(data, size);
}
