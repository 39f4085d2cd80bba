#pragma once
// Scalar transfer functions: display and working-space curves selected by a
// TGammaProfileId, camera log curves selected by a TLogCurveId, and the
// 16385-entry tables that make the sRGB and L* curves cheap in the colour
// model converters. "Encode" maps linear to coded, "decode" coded to linear.
// Every routine computes in double and returns a float.

#include <atomic>
#include <cstdint>
#include <string>

#include "colour/ColourMath.h"

using TGammaProfileId = uint8_t;  // bit 7 is ignored everywhere
using TLogCurveId = uint8_t;      // 0 .. 32, see LogCurveName

inline constexpr int TransferTableSize = 16385;
inline constexpr int LogCurveCount = 33;

// Dispatch by gamma profile id.
float LinearToGamma(TGammaProfileId id, float x);
float GammaToLinear(TGammaProfileId id, float x);
// As GammaToLinear, except that id 14 decodes with the caller's exponent.
float GammaToLinearCustom(TGammaProfileId id, float x, float exponent);
void GammaToLinear3Custom(float& r, float& g, float& b, TGammaProfileId id, float exponent);
// Scales a coded value in linear light (exposure on coded values).
float GammaScaleLinear(TGammaProfileId id, float x, float factor);
std::string GammaName(TGammaProfileId id);

// Names of log curves 0..32 joined by ";" ("Custom" only when asked for).
std::string LogCurveNamesList(bool includeCustom);
// The display name of one log curve id; "" outside 0..32.
std::string LogCurveName(TLogCurveId id);

// Display and working-space curves.
float LinearToGammaSRGB(float x);
float GammaSRGBToLinear(float v);
float LinearToGammaLStar(float x);
float GammaLStarToLinear(float v);
float LinearToRec709(float x);
float Rec709ToLinear(float v);
float LinearToAdobeRGB(float x);
float AdobeRGBToLinear(float v);
float LinearToProPhoto(float x);
float ProPhotoToLinear(float v);
float LinearToGamma18(float x);
float Gamma18ToLinear(float v);
float LinearToPowerGamma(float x, float gamma);
float PowerGammaToLinear(float x, float gamma);
float LinearToGammaPQ(float x);
float GammaPQToLinear(float v);
float LinearToACEScc(float x);
float ACESccToLinear(float v);
float LinearToACEScct(float x);
float ACEScctToLinear(float v);
// Fitted exposure curve used when ICC profiles become LUTs.
float SaturatingExposureCurve(float x);

// Camera log curves (encode: linear to log; decode: log to linear).
float LinearToLogC(float x);
float LogCToLinear(float v);
float LinearToBMDFilm(float x);
float BMDFilmToLinear(float v);
float LinearToBMDFilm4K(float x);
float BMDFilm4KToLinear(float v);
float LinearToBMDFilm46K(float x);
float BMDFilm46KToLinear(float v);
float LinearToVisionLOG(float x);
float VisionLOGToLinear(float v);
float LinearToCinestyle(float x);
float CinestyleToLinear(float v);
float LinearToSLog(float x);
float SLogToLinear(float v);
float LinearToSLog2(float x);
float SLog2ToLinear(float v);
float LinearToSLog3(float x);
float SLog3ToLinear(float v);
float LinearToRedLog(float x);
float RedLogToLinear(float v);
float LinearToRedLogFilm(float x);
float RedLogFilmToLinear(float v);
float LinearToRedLog3G10(float x);
float RedLog3G10ToLinear(float v);
float LinearToDJIInspireLog(float x);
float DJIInspireLogToLinear(float v);
float LinearToDJIDLogPh3(float x);
float DJIDLogPh3ToLinear(float v);
float LinearToDJIDLogPh4Pro(float x);
float DJIDLogPh4ProToLinear(float v);
float LinearToCineon(float x);
float CineonToLinear(float v);
float LinearToVLog(float x);
float VLogToLinear(float v);
float LinearToHLG(float x);
float HLGToLinear(float v);
float LinearToCanonLog(float x);
float CanonLogToLinear(float v);
float LinearToCanonLog2(float x);
float CanonLog2ToLinear(float v);
float LinearToCanonLog3(float x);
float CanonLog3ToLinear(float v);
float LinearToNLog(float x);
float NLogToLinear(float v);
float LinearToFLog(float x);
float FLogToLinear(float v);
float LinearToZLog(float x);
float ZLogToLinear(float v);
float LinearToZLog2(float x);
float ZLog2ToLinear(float v);
float LinearToILog(float x);
float ILogToLinear(float v);

// The per-value curve pair of a log curve id; nullptr for ids 0, 29 ("Linear"),
// 32 ("Custom") and anything outside 0..32, which the LUT dispatchers handle.
using TTransferCurve = float (*)(float);
TTransferCurve LogCurveEncoder(TLogCurveId id);
TTransferCurve LogCurveDecoder(TLogCurveId id);

// The three tables, filled once before first use (idempotent, thread-safe).
void FillTransferTables();
const float* SRGBToLinearTable();
const float* LinearToSRGBTable();
const float* LinearToLStarTable();

namespace vantorel::detail {
// The three tables one after another (sRGB to linear, linear to sRGB, linear
// to L*), published once filled so that every later use is one plain load.
extern std::atomic<const float*> TransferTablesBlock;
const float* BuildTransferTables();
inline const float* TransferTables() {
  const float* t = TransferTablesBlock.load(std::memory_order_acquire);
  return t != nullptr ? t : BuildTransferTables();
}
// Index of v (known to lie in 0..1) on the 1/16384 grid, ties to even.
inline int TransferTableIndex(float v) { return static_cast<int>(RoundHalfEvenUnchecked(v * 16384.0)); }
}  // namespace vantorel::detail

// Table lookups for the colour-model converters, inline because they sit in
// every converter's inner loop.
inline void GammaSRGBToLinear3Lut(float& r, float& g, float& b) {
  const float* t = vantorel::detail::TransferTables();
  auto one = [t](float v) {
    if (!(v >= 0)) return 0.0f;
    if (v > 1) return GammaSRGBToLinear(v);
    return t[vantorel::detail::TransferTableIndex(v)];
  };
  r = one(r);
  g = one(g);
  b = one(b);
}

inline void LinearToGammaSRGB3Lut(float& r, float& g, float& b) {
  const float* t = vantorel::detail::TransferTables() + TransferTableSize;
  auto one = [t](float v) {
    if (v >= 0 && v <= 1) return t[vantorel::detail::TransferTableIndex(v)];
    return LinearToGammaSRGB(v);  // keeps the linear segment below 0; NaN stays NaN
  };
  r = one(r);
  g = one(g);
  b = one(b);
}

// Interpolated rather than nearest-node: the HSPe and HSPne inverses rebuild
// bright colours as complements of dark ones, which magnifies the up to 3e-5
// luminance step of a nearest-node lookup into 0.004 of sRGB code near black.
inline float LinearToGammaLStarLut(float x) {
  if (x >= 0 && x <= 1) {
    const float* t = vantorel::detail::TransferTables() + 2 * TransferTableSize;
    const double p = x * 16384.0;
    const int i = static_cast<int>(p);
    if (i >= TransferTableSize - 1) return t[TransferTableSize - 1];
    return static_cast<float>(t[i] + (double(t[i + 1]) - t[i]) * (p - i));
  }
  return LinearToGammaLStar(x);
}
