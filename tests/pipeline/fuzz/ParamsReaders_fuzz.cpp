// libFuzzer entry for the readers of curves, sections and controller values.
// Not part of the test program (the test glob does not reach this folder);
// build it with clang, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc -Itests/pipeline \
//     tests/pipeline/fuzz/ParamsReaders_fuzz.cpp src/pipeline/EnvelopeDots*.cpp \
//     src/pipeline/ControlledParameters.cpp src/pipeline/Controllers.cpp \
//     src/pipeline/RandomGenerator.cpp <build>/libvantorel_base.a <build>/libvantorel_platform.a \
//     $(pkg-config --libs Qt6Core Qt6Gui) -o params_fuzz
//   ./params_fuzz tests/pipeline/fuzz/corpus
// The seed corpus is replayed by ParamsReadersFuzz_test in every test run.

#include "ParamsReadersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vantorel::test::ParamsReadersFuzzOne(data, size);
}
