// Exporting a 65-level LUT in each text format and a HALD 64 PNG, beside
// the outside programs doing the same job in the same run: OpenColorIO's
// ociobakelut baking "--sat 1.2" at 65 levels in each format, and
// ImageMagick re-saving the HALD PNG. Wall time, median of five; the
// outside programs' times include their start-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/Images_FreeImage.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutExport.h"

namespace fs = std::filesystem;

namespace {

fs::path BenchFolder() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("vantorel-lutexport-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

// The same grade ociobakelut bakes: saturation 1.2 with Rec. 709 luma.
const T3DLut& Saturated65() {
  static T3DLut lut;
  if (lut.NumLevels == 0) {
    lut.SetSize(65);
    for (int b = 0; b < 65; ++b)
      for (int g = 0; g < 65; ++g)
        for (int r = 0; r < 65; ++r) {
          const double x = r / 64.0, y = g / 64.0, z = b / 64.0;
          const double luma = 0.2126 * x + 0.7152 * y + 0.0722 * z;
          const int k = r + 65 * (g + 65 * b);
          lut.R[k] = float(luma + 1.2 * (x - luma));
          lut.G[k] = float(luma + 1.2 * (y - luma));
          lut.B[k] = float(luma + 1.2 * (z - luma));
        }
  }
  return lut;
}

void BM_Export(benchmark::State& state, const char* extension) {
  const fs::path file = BenchFolder() / (std::string("ours") + extension);
  TLutExportOptions options;
  options.SaveBackup = false;
  options.FormatOptions = TPngLutExportOptions{TPngLutLayout::Hald, 1};
  options.ImageIO = LutImageFileIO();
  for (auto _ : state)
    if (!ExportLutToFile(Saturated65(), file, options)) state.SkipWithError("export failed");
}

void BM_Command(benchmark::State& state, const std::string& command, const char* tool) {
  if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
    state.SkipWithError((std::string(tool) + " not installed").c_str());
    return;
  }
  const std::string line = "cd '" + BenchFolder().string() + "' && " + command + " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(line.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_OcioBake(benchmark::State& state, const char* format, const char* extension) {
  BM_Command(state, std::string("ociobakelut --sat 1.2 --format ") + format + " --cubesize 65 theirs" + extension,
             "ociobakelut");
}

void BM_ImageMagickResave(benchmark::State& state) {
  // Our HALD 64 first, so that there is a file to re-save.
  TLutExportOptions options;
  options.FormatOptions = TPngLutExportOptions{TPngLutLayout::Hald, 1};
  options.ImageIO = LutImageFileIO();
  ExportLutToFile(Saturated65(), BenchFolder() / "hald.png", options);
  BM_Command(state, "convert hald.png resaved.png", "convert");
}

// Median of five wall-clock runs, in milliseconds.
void MedianOfFive(benchmark::internal::Benchmark* b) {
  b->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Export, cube, ".cube")->Apply(MedianOfFive);
BENCHMARK_CAPTURE(BM_OcioBake, cube, "resolve_cube", ".cube")->Apply(MedianOfFive);
BENCHMARK_CAPTURE(BM_Export, cms, ".cms")->Apply(MedianOfFive);
BENCHMARK_CAPTURE(BM_Export, csp, ".csp")->Apply(MedianOfFive);
BENCHMARK_CAPTURE(BM_OcioBake, csp, "cinespace", ".csp")->Apply(MedianOfFive);
BENCHMARK_CAPTURE(BM_Export, houdini, ".lut")->Apply(MedianOfFive);
BENCHMARK_CAPTURE(BM_OcioBake, houdini, "houdini", ".lut")->Apply(MedianOfFive);
BENCHMARK_CAPTURE(BM_Export, threedl, ".3dl")->Apply(MedianOfFive);
BENCHMARK_CAPTURE(BM_OcioBake, threedl, "flame", ".3dl")->Apply(MedianOfFive);
BENCHMARK_CAPTURE(BM_Export, hald64png, ".png")->Apply(MedianOfFive);
BENCHMARK(BM_ImageMagickResave)->Apply(MedianOfFive);

}  // namespace
