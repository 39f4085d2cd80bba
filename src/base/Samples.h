#pragma once
// TSample32: the program's counted array of 32-bit floats (curve tables,
// histograms, hue distributions, blur kernels, spectrum work buffers). A
// plain record: copying it shares the block, Alloc / SetLength / Dispose are
// the only routines that take or free one, and whoever allocated disposes.
// Arithmetic runs in double and is stored as float.

#include <cstdint>

struct TSample32 {
  int32_t Count = 0;
  float* Data = nullptr;
  int32_t SampleRate = 0;  // carried by Copy; only the audio routines read it

  // Lifetime.
  static void Init(TSample32& s);  // Data := nil; Count and SampleRate kept
  // A new block of N undefined values. Forgets (does not free) any block it
  // holds, so call it on an empty array. False for N <= 0 or when memory runs
  // out; then Data is nil and Count keeps its old value.
  static bool Alloc(TSample32& s, int32_t n);
  static void Dispose(TSample32& s);
  // Resizes keeping the common values, new ones 0. False when the array
  // already has a block of N values, or when memory runs out (then unchanged).
  static bool SetLength(TSample32& s, int32_t n);

  // Whole-array operations.
  static void Clear(TSample32& s);
  // Values move only when both have blocks and they differ; Dest's block must
  // hold Source.Count values.
  static void Copy(TSample32& dest, const TSample32& source);
  // Dest[i] := A[i] + B[i] for i < min(A.Count, B.Count).
  static void Sum(const TSample32& a, const TSample32& b, TSample32& dest);
  static void Scale(TSample32& s, float factor);
  static void AddConst(TSample32& s, float x);
  // Divides by the largest absolute value (at least 1e-7).
  static void Normalize(TSample32& s);
  static float MaxAbs(const TSample32& s);
  static float Max(const TSample32& s);
  static float Mean(const TSample32& s);
  // Each value becomes the sum of the values before it.
  static void PrefixSumExclusive(TSample32& s);
  // Removes the identity ramp i / (Count - 1) of a curve table.
  static void SubtractRamp(TSample32& s);
  static void Clip(TSample32& s);          // to -1 .. 1
  static void ClipNegative(TSample32& s);  // below 0 and NaN to 0

  // Lookups.
  // Fractional index of X in a rising table; Count when X lies above the
  // last value or the table has fewer than 2 values.
  static float InverseLookup(const TSample32& s, float x);
  // Linear interpolation at a fractional index, limited to the table.
  static float GetInterpolated(const TSample32& s, float x);
  // Mean of N values from Start, indices taken cyclically.
  static float MeanCyclic(const TSample32& s, int32_t start, int32_t n);
  // The same for a quantity that wraps at 1: a value read past the end
  // counts one more, before the start one less.
  static float MeanCyclicHue(const TSample32& s, int32_t start, int32_t n);
  // Every value reduced by P % of MaxAbs, not below 0.
  static void SubtractPercentOfMax(TSample32& s, int32_t percent);
};
