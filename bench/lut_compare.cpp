// Applies a .cube 3D LUT to a raw 16-bit RGB image (rgb48le) with
// T3DLut::ProcessImage64OnWorkers and prints the throughput; compare-lut-apply.sh runs
// it beside other engines on the same LUT and image.
//
//   lut_compare <lut.cube> <image.rgb48le> <width> <height> [repeats] [threads]
//   (VANTOREL_APPLY_KERNEL=avx2 or portable: that loop instead of the fastest)
//   lut_compare --make-cube <lut.cube> <levels>     writes the test grade
//   lut_compare --make-image <image.rgb48le> <width> <height>
//   lut_compare --make-photo <image.tif> <width> <height>   the same pixels as
//                                                          an uncompressed 16-bit TIFF

#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/Images64.h"
#include "io/Images_FreeImage.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTApplyKernels.h"

namespace {

// The subset of .cube this tool needs: LUT_3D_SIZE and the data lines.
bool ReadCube(const char* path, T3DLut& lut) {
  std::ifstream in(path);
  std::string line;
  int n = 0, k = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    if (line.rfind("LUT_3D_SIZE", 0) == 0) {
      std::string key;
      ls >> key >> n;
      if (n < 2 || !lut.SetSize(n)) return false;
      continue;
    }
    float r, g, b;
    if (n > 0 && (ls >> r >> g >> b) && k < lut.NodeCount) {
      lut.R[k] = r;
      lut.G[k] = g;
      lut.B[k] = b;
      ++k;
    }
  }
  return n > 0 && k == lut.NodeCount;
}

// A grade with channel mixing and curves, the same for every engine.
bool MakeCube(const char* path, int n) {
  FILE* f = std::fopen(path, "w");
  if (!f || n < 2) return false;
  std::fprintf(f, "TITLE \"compare\"\nLUT_3D_SIZE %d\n", n);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const double x = r / double(n - 1), y = g / double(n - 1), z = b / double(n - 1);
        std::fprintf(f, "%.6f %.6f %.6f\n", std::min(1.0, 0.9 * std::pow(x, 0.8) + 0.1 * y),
                     std::min(1.0, 0.2 * x * z + 0.8 * y * y), std::max(0.0, 0.05 + 0.9 * z - 0.1 * x * y));
      }
  return std::fclose(f) == 0;
}

// Smooth gradients with noise: a photo-like spread of 16-bit values, row by
// row (R, G, B).
template <class Row>
void PhotoRows(int w, int h, Row row) {
  std::vector<uint16_t> rgb(size_t(w) * 3);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t n = next();
      rgb[3 * x] = uint16_t(std::min(65535.0, x * 65535.0 / w + ((n >> 8) & 1023)));
      rgb[3 * x + 1] = uint16_t(std::min(65535.0, y * 65535.0 / h + ((n >> 18) & 1023)));
      rgb[3 * x + 2] = uint16_t(((x + y) * 7 + (n >> 4)) & 0xFFFF);
    }
    row(y, rgb);
  }
}

bool MakeImage(const char* path, int w, int h) {
  std::ofstream out(path, std::ios::binary);
  PhotoRows(w, h, [&](int, const std::vector<uint16_t>& rgb) {
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size() * 2));
  });
  return bool(out);
}

bool MakePhoto(const char* path, int w, int h) {
  if (w < 2 || h < 2) return false;
  TImage64Holder image(w, h);
  if (!image.I.Data) return false;
  PhotoRows(w, h, [&](int y, const std::vector<uint16_t>& rgb) {
    for (int x = 0; x < w; ++x)
      image.I.Data[int64_t{y} * w + x] = TRGBAPixel64{rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2], 65535};
  });
  return SaveImage64ToFile(image.I, path, {}, TIFF_NONE);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make-cube") return MakeCube(argv[2], std::atoi(argv[3])) ? 0 : 1;
  if (argc == 5 && std::string(argv[1]) == "--make-image")
    return MakeImage(argv[2], std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : 1;
  if (argc == 5 && std::string(argv[1]) == "--make-photo")
    return MakePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : 1;
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s lut.cube image.rgb48le width height [repeats] [threads]\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  const int repeats = argc > 5 ? std::atoi(argv[5]) : 5;
  const int threads = argc > 6 ? std::max(1, std::atoi(argv[6])) : 1;
  // VANTOREL_APPLY_KERNEL=avx2 or portable times a narrower loop beside the
  // fastest one, in the same run.
  if (const char* kernel = std::getenv("VANTOREL_APPLY_KERNEL")) {
    vantorel::detail::SetApplyKernelsAVX2(std::string(kernel) == "avx2");
    vantorel::detail::SetApplyKernelsPortable(std::string(kernel) == "portable");
  }
  T3DLut lut;
  if (!ReadCube(argv[1], lut)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  TImage64Holder src, dst;
  TImage64::Alloc(src.I, width, height);
  TImage64::Alloc(dst.I, width, height);
  {
    std::ifstream raw(argv[2], std::ios::binary);
    std::vector<uint16_t> rgb(size_t(width) * height * 3);
    raw.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size() * 2));
    if (!raw) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    for (int64_t i = 0; i < src.I.Size; ++i) src.I.Data[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 65535};
  }
  TImage64::Fill(dst.I, TRGBAPixel64{0, 0, 0, 65535});
  // The program's whole-image apply over Threads image workers (one: the
  // plain loop on this thread).
  vantorel::detail::SetImageFilterThreads(threads);
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    lut.ProcessImage64OnWorkers(src.I, dst.I, false);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, secs);
  }
  std::printf("%.2f\n", double(width) * height / best / 1e6 / threads);
  return 0;
}
