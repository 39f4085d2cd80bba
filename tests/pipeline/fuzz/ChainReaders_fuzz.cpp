// libFuzzer entry for the effect chain's readers ("Chai" stream and the
// chain's text element). Not part of the test program (the test glob does not
// reach this folder); run-fuzz.sh chain builds it with clang (CMakeLists.txt
// beside it) and runs it. The seed corpus (corpus-chain) is replayed by
// ChainReadersFuzz_test in every test run.

#include <cstdio>
#include <cstdlib>

#include "ChainReadersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = vantorel::test::ChainReadersFuzzOne(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "chain reader fault: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
