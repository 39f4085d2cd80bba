/*
 * Sums window spectra over the rows and then the columns of the green channel, and normalises once
 * at the end. AddLine takes each window through input, windowing, transform and readout, in that
 * order, reusing the arrays of one SpectrumWork. The caller allocates the spectrum, whose Count
 * also sets the size of the scratch spectrum.
 */
#include "base/ImagesFFT.h"

#include <algorithm>
#include <exception>

#include "base/FFT.h"
#include "platform/PlatformMessages.h"

namespace {

constexpr int32_t kWindow = 1024;
constexpr int32_t kHop = kWindow / 2;

// The transforms of one call and their scratch arrays, freed on every path.
struct SpectrumWork {
  TFFT Fft;
  TSample32 Samples, Scratch;
  ~SpectrumWork() {
    TFFT::Dispose(Fft);
    TSample32::Dispose(Samples);
    TSample32::Dispose(Scratch);
  }
};

// Adds the spectra of every window of a line of Count green samples, sample
// k read by Green(k).
template <typename Green>
void AddLine(SpectrumWork& w, TSample32& spectrum, int64_t count, Green green, float fLow, float fHigh, float rate) {
  // Only whole windows count: 2000 samples give starts 0 and 512, and samples from 1536 on are not
  // used. A negative count, from margins that overlap, gives none.
  for (int64_t start = 0; start + kWindow <= count; start += kHop) {
    for (int32_t k = 0; k < kWindow; ++k)
      w.Samples.Data[k] = static_cast<float>((int32_t{green(start + k)} - 32768) / 4.0);
    TFFT::SetInput(w.Fft, w.Samples);
    TFFT::ApplyWindow(w.Fft);
    TFFT::Perform_FFT(w.Fft);
    TSample32::Clear(w.Scratch);
    TFFT::GetSpectrum(w.Fft, w.Scratch, fLow, fHigh, rate, 2);
    TSample32::Sum(spectrum, w.Scratch, spectrum);
  }
}

}  // namespace

void CalcImage32FFT(const TImage64& image, TSample32& spectrum, int32_t bins) {
  if (!spectrum.Data || spectrum.Count <= 0) return;
  TSample32::Clear(spectrum);
  if (!image.Data || bins <= 0) return;
  try {
    SpectrumWork w;
    TFFT::Alloc(w.Fft);
    // On a failed allocation the caller gets the spectrum as Clear left it.
    if (!TFFT::Allocated(w.Fft) || !TSample32::Alloc(w.Samples, kWindow) ||
        !TSample32::Alloc(w.Scratch, spectrum.Count))
      return;
    TFFT::Init(w.Fft, kWindow);
    const float fHigh = 8.0f * image.Width;
    // The division is in integers: width 1000 with 300 bins gives 26, and more bins than 8 * Width
    // give 0.
    const float fLow = static_cast<float>(8 * image.Width / bins);
    const float rate = 16.0f * image.Width;
    const int64_t width = image.Width, height = image.Height;
    // Negative margins count as 0, which keeps the reads inside the image.
    const int64_t x0 = std::max(image.MarginLeft, 0), x1 = width - std::max(image.MarginRight, 0);
    const int64_t y0 = std::max(image.MarginTop, 0), y1 = height - std::max(image.MarginBottom, 0);
    // A line ends one sample before the last pixel inside the margins.
    for (int64_t y = y0; y < y1; ++y) {
      const TRGBAPixel64* row = image.Data + y * width + x0;
      AddLine(
          w, spectrum, x1 - 1 - x0, [row](int64_t k) { return row[k].G; }, fLow, fHigh, rate);
    }
    for (int64_t x = x0; x < x1; ++x) {
      const TRGBAPixel64* column = image.Data + y0 * width + x;
      AddLine(
          w, spectrum, y1 - 1 - y0, [column, width](int64_t k) { return column[k * width].G; }, fLow, fHigh, rate);
    }
    // Done after all lines, so every window enters the sum on the same scale.
    TSample32::Normalize(spectrum);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CalcImage32FFT");
  }
}
