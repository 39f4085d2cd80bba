// The batch run's per-file conversion (no pause between files) over the
// PNGs of $VANTOREL_BATCH_BENCH_DIR/in with $VANTOREL_BATCH_BENCH_DIR/lut.cube
// as the run's LUT, writing LZW TIFFs to $VANTOREL_BATCH_BENCH_DIR/ours.
// bench/batch_vs_ffmpeg.sh makes the inputs and compares with ffmpeg.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "io/BatchProcessing.h"
#include "io/MainWindowServices.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTReaders.h"
#include "lut/Lib3DLUTStatistics.h"

namespace {

// Only what the conversion of image files asks.
class TBenchMain : public IMainWindowServices {
public:
  TImage64 Empty;
  bool RendererBlock() override { return false; }
  void RendererCreate() override {}
  void UpdateImage(int, int) override {}
  const TImage64& SourceImage16() const override { return Empty; }
  void ReplaceSourceImage16(TImage64&, const TICCProfileBlob&, const std::string&) override {}
  void SourceImageChanged() override {}
  void ManageColorProfile(int, int, int) override {}
  void ReprocessSourceImage() override {}
  void LoadInputProfile() override {}
  void LockUpdates() override {}
  void UnlockUpdates() override {}
  void InvalidateAllDistributions() override {}
  void PageControl1Change() override {}
  void SetToolIndex(int) override {}
  void BringToFront() override {}
  // A null result means no LUT is compiled here; the run's LUT reaches ConvertBatchFile as a
  // separate argument.
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int) override { return nullptr; }
  int GetExportLutSize() override { return 33; }
  TRawDecodeSettings RawDecodePreferences() override { return {}; }
  int RawColourItem() override { return 0; }
  int JPEGQualityItem() override { return 3; }
  bool SaveAlphaChannel() override { return true; }
};

void BM_BatchConvertPNGsToTIFF(benchmark::State& state) {
  const char* dir = std::getenv("VANTOREL_BATCH_BENCH_DIR");
  if (!dir) {
    state.SkipWithError("VANTOREL_BATCH_BENCH_DIR not set (run bench/batch_vs_ffmpeg.sh)");
    return;
  }
  const std::filesystem::path root(dir);
  T3DLut lut;
  // Loading happens before the timed loop, so the cost of parsing the LUT stays out of the result.
  if (!LoadFromFile(lut, root / "lut.cube", true)) {
    state.SkipWithError("lut.cube not readable");
    return;
  }
  std::vector<std::filesystem::path> inputs;
  for (const auto& e : std::filesystem::directory_iterator(root / "in")) inputs.push_back(e.path());
  // directory_iterator yields entries in an unspecified order; sorting makes each run convert the
  // files in the same sequence.
  std::sort(inputs.begin(), inputs.end());
  std::filesystem::create_directories(root / "ours");
  TBenchMain main;
  TBatchSettings settings;
  for (auto _ : state)
    for (const auto& in : inputs) {
      // stem() drops only the last extension, so in/a.png becomes ours/a.tif. Inputs must differ
      // in stem, or the later one writes to the same output path.
      const std::string out = (root / "ours" / in.stem()).string() + ".tif";
      // A failure marks the benchmark as failed but does not leave the inner loop, so the
      // remaining files are still converted.
      if (!ConvertBatchFile(in.string(), out, settings, &lut, main)) state.SkipWithError("conversion failed");
    }
  // One iteration covers the whole folder, so the reported time divided by this count is the time
  // per file.
  state.counters["files"] = double(inputs.size());
}

}  // namespace

// A single fixed iteration keeps the library from repeating the whole folder to reach its minimum
// time.
BENCHMARK(BM_BatchConvertPNGsToTIFF)->Unit(benchmark::kSecond)->Iterations(1);
