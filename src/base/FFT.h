#pragma once
// Radix-2 FFT with a logarithmic magnitude spectrum, for the diagnostic
// signal views. The record keeps its tables and arrays between transforms:
// Alloc once, Init for a length, then SetInput / ApplyWindow / Perform_FFT /
// GetSpectrum as often as needed, Dispose at the end.

#include <cstdint>
#include <vector>

#include "base/Samples.h"

struct TFFT {
  // Every array holds this many values, so any length up to the largest fits.
  static constexpr int32_t MaxSize = 131072;
  static constexpr int32_t ArrayCount = MaxSize + 1;

  int32_t Size = 0;      // the transform length N, a power of two
  int32_t Bits = 0;      // binary digits of the length asked for
  int32_t SqrtSize = 0;  // Round(sqrt) of the length asked for (limited to MaxSize)
  std::vector<int32_t> BitReverse;
  TSample32 InputRe, InputIm;  // what is transformed
  TSample32 Re, Im;            // the result
  // Twiddle steps indexed by the block length j = 1 .. N: A[j] = 2 sin^2(pi/j),
  // B[j] = sin(2 pi/j); the inverse transform turns the other way (-B).
  TSample32 A, B, InverseA, InverseB;
  // The 4-term Blackman-Harris window of the current length; its block also
  // marks a successful Alloc.
  TSample32 Window;

  // Takes the table and the nine arrays; the plain message box "Error: Not
  // enough memory for TFFT.Alloc!" when the last cannot be had.
  static void Alloc(TFFT& fft);
  static void Dispose(TFFT& fft);
  static bool Allocated(const TFFT& fft) { return fft.Window.Data != nullptr; }
  // N := min(N, MaxSize) (at least 1); the length becomes the largest power
  // of two not above it (1000 -> 512) and the tables are filled for it.
  static void Init(TFFT& fft, int32_t n);
  // Real input := the samples (over the shorter length), imaginary input := 0.
  static void SetInput(TFFT& fft, const TSample32& samples);
  // Multiplies the real input by the window.
  static void ApplyWindow(TFFT& fft);
  // Transforms InputRe/InputIm into Re/Im (the twiddles turn by
  // +2 pi / block: X[k] = sum x[n] e^(+2 pi i k n / N)). Nothing without Alloc.
  static void Perform_FFT(TFFT& fft);
  // The inverse of Perform_FFT, scaled by 1 / N: feeding Re/Im back as input
  // gives the input samples again.
  static void Perform_IFFT(TFFT& fft);
  // Spectrum[i] for log-spaced f from FLow up (FHigh not reached):
  // |X[Round(f / Rate * N)]| / 512, times sqrt(f) / 25 for Mode 1, f / 600 for
  // Mode 2. Stops (leaving the rest) at the first bin at or above N; nothing
  // for a frequency or rate not above 0.
  static void GetSpectrum(const TFFT& fft, TSample32& spectrum, float fLow, float fHigh, float rate, int32_t mode);
};
