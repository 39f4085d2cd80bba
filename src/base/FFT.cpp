#include "base/FFT.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <numbers>

#include "base/MiscPortable.h"
#include "platform/PlatformMessages.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::array<TSample32*, 9> Arrays(TFFT& fft) {
  return {&fft.InputRe, &fft.InputIm, &fft.Re, &fft.Im, &fft.A, &fft.B, &fft.InverseA, &fft.InverseB, &fft.Window};
}

// Butterflies of the decimation-in-time transform over Re/Im (already in
// bit-reversed order), with the twiddle steps of tables A and B. The running
// twiddle is kept in double, so its drift over a block stays far below the
// float resolution of the samples.
void Butterflies(TFFT& fft, const float* a, const float* b) {
  float* re = fft.Re.Data;
  float* im = fft.Im.Data;
  const int32_t n = fft.Size;
  for (int32_t block = 2; block <= n; block *= 2) {
    const int32_t half = block / 2;
    const double ab = a[block], bb = b[block];
    double wr = 1.0, wi = 0.0;
    for (int32_t m = 0; m < half; ++m) {
      for (int32_t k = m; k < n; k += block) {
        const int32_t j = k + half;
        const double tr = wr * re[j] - wi * im[j];
        const double ti = wr * im[j] + wi * re[j];
        re[j] = static_cast<float>(re[k] - tr);
        im[j] = static_cast<float>(im[k] - ti);
        re[k] = static_cast<float>(re[k] + tr);
        im[k] = static_cast<float>(im[k] + ti);
      }
      const double nr = wr - (wr * ab + wi * bb);
      wi = wi - (wi * ab - wr * bb);
      wr = nr;
    }
  }
}

void Transform(TFFT& fft, const TSample32& a, const TSample32& b) {
  if (!TFFT::Allocated(fft) || fft.Size < 1) return;
  try {
    TSample32::Clear(fft.Re);
    TSample32::Clear(fft.Im);
    for (int32_t i = 0; i < fft.Size; ++i) {
      const int32_t r = fft.BitReverse[i];
      fft.Re.Data[r] = fft.InputRe.Data[i];
      fft.Im.Data[r] = fft.InputIm.Data[i];
    }
    Butterflies(fft, a.Data, b.Data);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TFFT.Perform_FFT");
  }
}

}  // namespace

void TFFT::Alloc(TFFT& fft) {
  Dispose(fft);
  fft.BitReverse.assign(ArrayCount, 0);
  bool complete = true;
  for (TSample32* s : Arrays(fft)) {
    TSample32::Init(*s);
    if (TSample32::Alloc(*s, ArrayCount))
      TSample32::Clear(*s);
    else
      complete = false;
  }
  if (!complete) {
    // A half-made record would pass the allocation test on the window alone.
    Dispose(fft);
    PlainMessageBox("Error: Not enough memory for TFFT.Alloc!");
  }
}

void TFFT::Dispose(TFFT& fft) {
  for (TSample32* s : Arrays(fft)) TSample32::Dispose(*s);
  fft.BitReverse.clear();
  fft.BitReverse.shrink_to_fit();
}

void TFFT::Init(TFFT& fft, int32_t n) {
  n = std::clamp(n, 1, MaxSize);
  fft.SqrtSize = static_cast<int32_t>(RoundHalfEven(std::sqrt(double(n))));
  int32_t bits = 0;
  while ((n >> bits) != 0) ++bits;
  fft.Bits = bits;
  fft.Size = 1 << (bits - 1);
  if (!Allocated(fft)) return;
  const int32_t low = bits - 1;
  for (int32_t i = 0; i < fft.Size; ++i) {
    int32_t r = 0;
    for (int32_t k = 0; k < low; ++k) r |= ((i >> k) & 1) << (low - 1 - k);
    fft.BitReverse[i] = r;
  }
  for (int32_t j = 1; j <= fft.Size; ++j) {
    const double s = std::sin(kPi / j);
    const double a = 2.0 * s * s;
    const double b = std::sin(2.0 * kPi / j);
    fft.A.Data[j] = static_cast<float>(a);
    fft.B.Data[j] = static_cast<float>(b);
    fft.InverseA.Data[j] = static_cast<float>(a);
    fft.InverseB.Data[j] = static_cast<float>(-b);
  }
  const double span = fft.Size > 1 ? fft.Size - 1 : 1;
  for (int32_t i = 0; i < fft.Size; ++i) {
    const double t = 2.0 * kPi * i / span;
    fft.Window.Data[i] =
        static_cast<float>(0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t));
  }
}

void TFFT::SetInput(TFFT& fft, const TSample32& samples) {
  if (!Allocated(fft)) return;
  TSample32::Clear(fft.InputIm);
  const int32_t n = samples.Data ? std::min(samples.Count, ArrayCount) : 0;
  for (int32_t i = 0; i < n; ++i) fft.InputRe.Data[i] = samples.Data[i];
}

void TFFT::ApplyWindow(TFFT& fft) {
  if (!Allocated(fft)) return;
  for (int32_t i = 0; i < fft.Size; ++i)
    fft.InputRe.Data[i] = static_cast<float>(double(fft.InputRe.Data[i]) * fft.Window.Data[i]);
}

void TFFT::Perform_FFT(TFFT& fft) { Transform(fft, fft.A, fft.B); }

void TFFT::Perform_IFFT(TFFT& fft) {
  Transform(fft, fft.InverseA, fft.InverseB);
  if (!Allocated(fft)) return;
  const double scale = 1.0 / fft.Size;
  for (int32_t i = 0; i < fft.Size; ++i) {
    fft.Re.Data[i] = static_cast<float>(fft.Re.Data[i] * scale);
    fft.Im.Data[i] = static_cast<float>(fft.Im.Data[i] * scale);
  }
}

void TFFT::GetSpectrum(const TFFT& fft, TSample32& spectrum, float fLow, float fHigh, float rate, int32_t mode) {
  if (!Allocated(fft) || !spectrum.Data || !(fLow > 0) || !(fHigh > 0) || !(rate > 0)) return;
  const double octaves = std::log2(double(fHigh) / fLow);
  for (int32_t i = 0; i < spectrum.Count; ++i) {
    const double f = fLow * std::exp2(octaves * i / spectrum.Count);
    const int64_t k = RoundHalfEven(f / rate * fft.Size);
    if (k >= fft.Size) break;
    const double re = fft.Re.Data[k], im = fft.Im.Data[k];
    double v = std::sqrt(re * re + im * im) / 512.0;
    if (mode == 1)
      v *= std::sqrt(f) / 25.0;
    else if (mode == 2)
      v *= f / 600.0;
    spectrum.Data[i] = static_cast<float>(v);
  }
}
