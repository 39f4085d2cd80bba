// DCP camera profile to 3D LUT: parsing plus building the LUT at 33 levels
// (a profile without look table) and at 128 levels (with one), the latter on
// one thread and on eight. The real profiles are read from the shared
// fixture folder next to the repository and from rawtherapee-data when they
// are there; the synthetic one is always built.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "ProfileExportCases.h"
#include "base/ImageRowWorkers.h"

#include "lut/formats/DcpLut.h"
#include "lut/dng_camera_profile.h"

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using profile_export::SharedData;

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
    TReport report;
    LoadFromDCPXML(lut, p, true, nullptr, nullptr, report);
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

void BM_ImBackLookTableToLut128(benchmark::State& state) {
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(0)));
  FileToLut(state, "imbraw2dng/ImBack ImB35mm.dcp");
  vantorel::detail::SetImageFilterThreads(0);
}
// "CPU" is the time of all the process's threads: the work the split costs.
BENCHMARK(BM_ImBackLookTableToLut128)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The profiles of rawtherapee-data that make 128-level LUTs (those with a
// look table), parsed once. Each iteration builds the next one; the median
// over the profiles is the "median_s" counter.
std::vector<std::unique_ptr<TDNGCameraProfile>>& RawTherapee128() {
  static std::vector<std::unique_ptr<TDNGCameraProfile>> profiles = [] {
    std::vector<std::unique_ptr<TDNGCameraProfile>> out;
    const std::filesystem::path folder = "/usr/share/rawtherapee/dcpprofiles";
    if (!std::filesystem::is_directory(folder)) return out;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().extension() == ".dcp") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      auto p = std::make_unique<TDNGCameraProfile>();
      std::ifstream in(f, std::ios::binary);
      if (p->LoadFromStream(in) && p->LookTable) out.push_back(std::move(p));
    }
    return out;
  }();
  return profiles;
}

void BM_RawTherapeeProfilesToLut128(benchmark::State& state) {
  const auto& profiles = RawTherapee128();
  if (profiles.empty()) {
    state.SkipWithError("rawtherapee-data not installed");
    return;
  }
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(0)));
  T3DLut lut;
  std::vector<double> seconds;
  size_t next = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TReport report;
    LoadFromDCPXML(lut, *profiles[next++ % profiles.size()], true, nullptr, nullptr, report);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(lut.R[lut.NodeCount / 2]);
  }
  vantorel::detail::SetImageFilterThreads(0);
  std::sort(seconds.begin(), seconds.end());
  state.counters["median_s"] = seconds[seconds.size() / 2];
  state.counters["profiles"] = static_cast<double>(std::min(seconds.size(), profiles.size()));
  state.counters["levels"] = lut.NumLevels;
}
// One pass over every profile: 72 of them in rawtherapee-data 5.9.
BENCHMARK(BM_RawTherapeeProfilesToLut128)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Iterations(static_cast<benchmark::IterationCount>(std::max<size_t>(RawTherapee128().size(), 1)))
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
