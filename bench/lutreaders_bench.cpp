// Reading a 65-level .cube (274,625 data lines) and turning an abstract or
// an input ICC profile into a LUT: what the user waits for when opening a LUT
// file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "lut/formats/IccLut.h"
#include "lut/Lib3DLUTReaders.h"

namespace {

std::string Cube65() {
  std::ostringstream s;
  s << "TITLE \"bench\"\nLUT_3D_SIZE 65\n";
  s.setf(std::ios::fixed);
  s.precision(6);
  for (int b = 0; b < 65; ++b)
    for (int g = 0; g < 65; ++g)
      for (int r = 0; r < 65; ++r) s << r / 64.0 << " " << g / 64.0 << " " << b / 64.0 << "\n";
  return s.str();
}

void BM_LoadCube65(benchmark::State& state) {
  const std::string text = Cube65();
  T3DLut lut;
  TBlobList blob;
  for (auto _ : state) benchmark::DoNotOptimize(LoadFromCube(&lut, text, "bench.cube", true, false, blob));
}

void IccToLut(benchmark::State& state, const char* file, const char* package) {
  if (!std::filesystem::exists(file)) {
    state.SkipWithError((std::string(package) + " not installed").c_str());
    return;
  }
  T3DLut lut;
  TReport report;
  for (auto _ : state) benchmark::DoNotOptimize(ICCTo3DLUT(file, lut, nullptr, report, 0, false));
}

void BM_AbstractIccToLut(benchmark::State& state) {
  IccToLut(state, "/usr/share/color/icc/CineLogCurve.icc", "icc-profiles-free");
}

// A camera input profile (a Sigma matrix profile): every one of the 81^3
// colours runs through the whole unoptimised chain.
void BM_InputIccToLut(benchmark::State& state) {
  IccToLut(state, "/usr/share/rawtherapee/iccprofiles/input/sd1_merrill_sunny8161-crop-wp10.icm", "rawtherapee-data");
}

}  // namespace

BENCHMARK(BM_LoadCube65)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbstractIccToLut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputIccToLut)->Unit(benchmark::kMillisecond);
