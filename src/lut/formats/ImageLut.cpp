/*
 * Turns 16-bit RGB images into 3D LUTs and LUTs back into images. A reader derives the level count
 * from the number of pixels, fills a separate cube from the pixel codes and hands it to the
 * caller's LUT only once it is complete. The writer samples the LUT at evenly spaced colours and
 * places each result by the chosen layout. The format entry at the end ties both directions to
 * file names and export options, and the file name decides which layout is read.
 */
#include "lut/formats/ImageLut.h"

#include <algorithm>
#include <cmath>

#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "lut/formats/LutReaderSupport.h"

using vantorel::detail::CommitNodes;
using vantorel::detail::CubeLevels;
using vantorel::detail::FreshCube;
using vantorel::detail::ReportInPlainBoxes;

namespace {

// Works from the pixel total alone, so the proportions are left to the caller to check. The
// product is taken in 64 bits because large sides would overflow 32.
bool HaldSize(const TImage64& image, int32_t& n) {
  const int64_t pixels = static_cast<int64_t>(image.Width) * image.Height;
  if (pixels <= 0 || !image.Data) return false;
  n = static_cast<int32_t>(CubeLevels(pixels));
  return n != 0;
}

// The file an image came from, after the text, when it is known.
std::string WithFileName(const std::string& text, const std::string& name) {
  return name.empty() ? text : text + ": " + name;
}

}  // namespace

// Pixels are taken in storage order, whatever the row length, with red changing fastest, then
// green, then blue. On failure lut keeps its former nodes, since only CommitNodes touches it.
bool LoadFromHaldImage(T3DLut& lut, const TImage64& image, TReport& report, const std::string& name) {
  int32_t n = 0;
  if (!HaldSize(image, n)) {
    report.Add(name, 0, WithFileName("T3DLut.LoadFromHaldImage: Incorrect image size", name));
    return false;
  }
  T3DLut fresh;
  if (!FreshCube(fresh, n, "T3DLut.LoadFromHaldImage", name, report)) return false;
  for (int64_t k = 0; k < image.Size; ++k) {
    fresh.R[k] = image.Data[k].R / 65535.0f;
    fresh.G[k] = image.Data[k].G / 65535.0f;
    fresh.B[k] = image.Data[k].B / 65535.0f;
  }
  CommitNodes(lut, fresh);
  return true;
}

bool LoadFromHaldImage(T3DLut& lut, const TImage64& image, bool showErrors) {
  return ReportInPlainBoxes(showErrors, [&](TReport& report) { return LoadFromHaldImage(lut, image, report); });
}

bool LoadFromGPUImage(T3DLut& lut, const TImage64& image, TReport& report, const std::string& name) {
  int32_t n = 0;
  // Tiles of n x n pixels must fit the image as laid out.
  const bool fits = HaldSize(image, n) && image.Width % n == 0 && image.Height % n == 0 &&
                    (image.Width / n) * (image.Height / n) >= n;
  // HaldSize comes first in the test, so n is not 0 when it divides. With 64 levels, 512 x 512
  // passes as 8 x 8 tiles, and so does a 4096 x 64 strip as 64 x 1.
  if (!fits) {
    report.Add(name, 0, WithFileName("T3DLut.LoadFromGPUImage: Incorrect image size", name));
    return false;
  }
  T3DLut fresh;
  if (!FreshCube(fresh, n, "T3DLut.LoadFromGPUImage", name, report)) return false;
  // Tiles per row come from the actual width, so the tile grid need not be square.
  const int32_t t = image.Width / n;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        // Blue selects the tile, counted along rows from the top left; red and green are the
        // position inside it. With n = 64 and t = 8, blue 10 is column 2 of row 1, so its tile
        // starts at x = 128, y = 64.
        const int64_t x = static_cast<int64_t>(n) * (b % t) + r;
        const int64_t y = static_cast<int64_t>(n) * (b / t) + g;
        const TRGBAPixel64& p = image.Data[y * image.Width + x];
        const int64_t k = r + static_cast<int64_t>(n) * (g + static_cast<int64_t>(n) * b);
        fresh.R[k] = p.R / 65535.0f;
        fresh.G[k] = p.G / 65535.0f;
        fresh.B[k] = p.B / 65535.0f;
      }
  CommitNodes(lut, fresh);
  return true;
}

bool LoadFromGPUImage(T3DLut& lut, const TImage64& image, bool showErrors) {
  return ReportInPlainBoxes(showErrors, [&](TReport& report) { return LoadFromGPUImage(lut, image, report); });
}

int32_t PngLutLevels(TPngLutLayout layout, int32_t sizeIndex) {
  switch (layout) {
    case TPngLutLayout::Unity:
      return sizeIndex == 1 ? 32 : 16;
    case TPngLutLayout::AmplifyColor:
      // Its size choice is hidden from the user, so a stale index from
      // another layout must not pick 16.
      return 32;
    case TPngLutLayout::GPUImage:
    case TPngLutLayout::Hald:
      break;
  }
  // Both counts are perfect squares, which SaveToPNGLut demands for these two layouts.
  return sizeIndex == 1 ? 64 : 25;
}

// The LUT is resampled to the requested levels, which need not match its own. The old image is
// disposed of before any check, so it is lost even when false is returned.
bool SaveToPNGLut(const T3DLut& lut, TPngLutLayout layout, int32_t levels, TImage64& image) {
  TImage64::Dispose(image);
  const int32_t n = levels;
  const int32_t root = static_cast<int32_t>(RoundHalfEven(std::sqrt(static_cast<double>(n))));
  const bool square = root * root == n;
  int32_t width = 0, height = 0;
  switch (layout) {
    case TPngLutLayout::Hald:
    case TPngLutLayout::GPUImage:
      if (!square || n < 4) return false;
      // Both formulas give the same square: 64 levels have root 8 and side 512, 25 levels have
      // root 5 and side 125.
      width = height = layout == TPngLutLayout::Hald ? root * root * root : root * n;
      break;
    case TPngLutLayout::Unity:
    case TPngLutLayout::AmplifyColor:
      if (n < 2) return false;
      width = n * n;
      height = n;
      break;
  }
  if (!lut.R || lut.NumLevels < 2 || !TImage64::Alloc(image, width, height)) return false;
  // Clamping comes before the conversion because LUT output may leave 0 to 1, which 16 bits cannot
  // hold.
  auto code = [](float v) { return RoundHalfEven<uint16_t>(65535.0 * std::clamp(v, 0.0f, 1.0f)); };
  // The nearest float of each level (a product with the step may miss it
  // by one unit, which moves values that sit on a half code).
  const float top = static_cast<float>(n - 1);
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        float R = static_cast<float>(r) / top, G = static_cast<float>(g) / top, B = static_cast<float>(b) / top;
        // The colour is replaced in place, so positions below must come from r, g and b.
        lut.ProcessColorTetrahedralSingle(R, G, B);
        int64_t x = 0, y = 0;
        switch (layout) {
          case TPngLutLayout::Hald: {
            // The running index is wrapped at the image width. For n = 64, r = 1, g = 2, b = 3 it
            // is 12417, which lands at x = 129, y = 24 of a 512-wide image.
            const int64_t k = r + static_cast<int64_t>(n) * (g + static_cast<int64_t>(n) * b);
            x = k % width;
            y = k / width;
            break;
          }
          case TPngLutLayout::GPUImage:
            x = static_cast<int64_t>(n) * (b % root) + r;
            y = static_cast<int64_t>(n) * (b / root) + g;
            break;
          case TPngLutLayout::Unity:
          case TPngLutLayout::AmplifyColor:
            x = static_cast<int64_t>(n) * b + r;
            // Green runs upwards here: level 0 is on the bottom row and n - 1 on the top one.
            y = n - 1 - g;
            break;
        }
        TRGBAPixel64& p = image.Data[y * width + x];
        p.R = code(R);
        p.G = code(G);
        p.B = code(B);
        p.A = 65535;
      }
  return true;
}

namespace {

bool ReadImage(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions&,
               const TLutImageIO& imageIO) {
  TImage64Holder image;
  if (!imageIO.Load || !imageIO.Load(image.I, fileName)) {
    // Said even to a quiet caller: a LUT image that does not load at all.
    report.Add(fileName.string(), 0, "Failed to load LUT from " + fileName.string(), true);
    return false;
  }
  // Hald and tiled images can have identical dimensions, so the pixels cannot tell them apart. The
  // whole path is searched, ignoring case, so a folder name containing the word also selects the
  // tiled layout.
  const bool gpu = UpperAscii(fileName.string()).find("GPUIMAGE") != std::string::npos;
  const bool ok = gpu ? LoadFromGPUImage(lut, image.I, report, fileName.string())
                      : LoadFromHaldImage(lut, image.I, report, fileName.string());
  if (ok) lut.Name = fileName.string();
  return ok;
}

// Only fills the image in content; job serves just to name the file in the error.
bool WritePng(const T3DLut& lut, const TPngLutExportOptions& options, const TLutWriteJob& job, TLutFileContent& content,
              TReport& report) {
  const int32_t levels = PngLutLevels(options.Layout, options.SizeIndex);
  if (SaveToPNGLut(lut, options.Layout, levels, content.Image.I)) return true;
  report.Add(job.FileName.string(), 0, "Failed to create the LUT image for " + job.FileName.string());
  return false;
}

}  // namespace

const TLutFormat& PngLutFormat() {
  // .tif and .tiff hold LUT images as well as .png, though the export
  // writes PNG.
  static const TLutFormat format{.Number = 5,
                                 .Name = "PNG LUT",
                                 .Extensions = {".PNG", ".TIF", ".TIFF"},
                                 .Writer = LutWriterTaking<TPngLutExportOptions>(&WritePng),
                                 .Read = &ReadImage};
  return format;
}
