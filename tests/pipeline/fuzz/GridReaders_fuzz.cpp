// libFuzzer entry for the readers of lattices ("DGRD" blocks, grid values
// and grid text). Not part of the test program (the test glob does not reach
// this folder); build it with clang, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc -Itests/pipeline \
//     tests/pipeline/fuzz/GridReaders_fuzz.cpp src/pipeline/Envelope2D*.cpp \
//     src/pipeline/ControlledParameterGrid.cpp src/pipeline/ChannelMixerGrid.cpp \
//     src/pipeline/ControlledParameters.cpp src/pipeline/Controllers.cpp src/lut/EnvelopeDots*.cpp \
//     src/colour/ColorMatrices.cpp <build>/libvantorel_base.a \
//     <build>/libvantorel_platform.a $(pkg-config --cflags --libs lcms2 Qt6Core Qt6Gui) -o grid_fuzz
//   ./grid_fuzz tests/pipeline/fuzz/corpus-grid
// The seed corpus is replayed by GridReadersFuzz_test in every test run.

#include "GridReadersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vantorel::test::GridReadersFuzzOne(data, size);
}
