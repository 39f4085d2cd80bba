// libFuzzer entry for the chart file reader. Not part of the test program
// (the test glob does not reach this folder); tests/matching/fuzz/run-fuzz.sh
// builds it with clang and runs it. The seed corpus is replayed by
// ChartFilesFuzz_test in every test run.

#include "ChartFilesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vantorel::test::ChartFilesFuzzOne(data, size);
}
