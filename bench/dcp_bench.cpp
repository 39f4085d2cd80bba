// DCP camera profile to 3D LUT: parsing plus building the LUT at 33 levels
// (a profile without look table) and at 128 levels (with one). The real
// profiles are read from the shared fixture folder next to the repository
// when it is there; the synthetic one is always built.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "lut/Lib3DLUTDcp.h"
#include "lut/dng_camera_profile.h"

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path SharedData() {
  if (const char* env = std::getenv("VANTOREL_SHARED_DATA")) return env;
  return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "shared" / "data";
}

// The profile of a 90 x 30 x 1 hue/sat map with smooth shifts, the size of a
// typical camera profile's map, written in memory.
void FillSyntheticProfile(TDNGCameraProfile& p) {
  p.ProfileName = "synthetic";
  p.HueSatMapHues = 90;
  p.HueSatMapSats = 30;
  p.HueSatMapVals = 1;
  p.HueSatMap1 = std::make_unique<TDNGHSVTable>();
  TDNGHSVTable& t = *p.HueSatMap1;
  t.HueDivisions = 90;
  t.SaturationDivisions = 30;
  t.ValueDivisions = 1;
  for (int h = 0; h < 90; ++h)
    for (int s = 0; s < 30; ++s) t.Append({float(h % 7) - 3.0f, 1.0f + 0.01f * s, 1.0f - 0.001f * h});
  t.Count = 90 * 30 * 3;
  t.Offset = 1;
}

void BM_SyntheticProfileToLut33(benchmark::State& state) {
  TDNGCameraProfile p;
  FillSyntheticProfile(p);
  T3DLut lut;
  for (auto _ : state) {
    LoadFromDCPXML(lut, p, true, nullptr, nullptr);
    benchmark::DoNotOptimize(lut.R[lut.NodeCount / 2]);
  }
  state.counters["levels"] = lut.NumLevels;
}
BENCHMARK(BM_SyntheticProfileToLut33)->Unit(benchmark::kMillisecond);

void FileToLut(benchmark::State& state, const char* relative) {
  const std::filesystem::path file = SharedData() / relative;
  if (!std::filesystem::exists(file)) {
    state.SkipWithError("fixture not present");
    return;
  }
  const std::string bytes = ReadAll(file);
  T3DLut lut;
  for (auto _ : state) {
    LoadFromDCP(lut, bytes, file.string(), true, nullptr, nullptr);
    benchmark::DoNotOptimize(lut.R[lut.NodeCount / 2]);
  }
  state.counters["levels"] = lut.NumLevels;
}

void BM_NikonD850ToLut33(benchmark::State& state) { FileToLut(state, "rawtherapee-dcp/NIKON D850.dcp"); }
BENCHMARK(BM_NikonD850ToLut33)->Unit(benchmark::kMillisecond);

void BM_ImBackLookTableToLut128(benchmark::State& state) { FileToLut(state, "imbraw2dng/ImBack ImB35mm.dcp"); }
BENCHMARK(BM_ImBackLookTableToLut128)->Unit(benchmark::kMillisecond);

void BM_ParseImBackProfile(benchmark::State& state) {
  const std::filesystem::path file = SharedData() / "imbraw2dng/ImBack ImB35mm.dcp";
  if (!std::filesystem::exists(file)) {
    state.SkipWithError("fixture not present");
    return;
  }
  const std::string bytes = ReadAll(file);
  for (auto _ : state) {
    TDNGCameraProfile p;
    std::istringstream in(bytes, std::ios::binary);
    benchmark::DoNotOptimize(p.LoadFromStream(in));
  }
}
BENCHMARK(BM_ParseImBackProfile)->Unit(benchmark::kMillisecond);

}  // namespace
