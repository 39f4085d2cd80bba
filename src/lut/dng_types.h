#pragma once
// The two table types of a DNG camera profile: the hue/saturation/value map
// (ProfileHueSatMapData, ProfileLookTableData) and the profile tone curve.

#include <cstddef>
#include <cstdint>
#include <vector>

// One map entry: hue shift in degrees, saturation scale, value scale.
struct TDNGHSVEntry {
  float HueShift = 0.0f;
  float SatScale = 1.0f;
  float ValScale = 1.0f;
};
using TDNGHSVArray = std::vector<TDNGHSVEntry>;

// Entries are in the order value outermost, then hue, then saturation:
// entry (v, h, s) is at index s + Sd*(h + Hd*v).
class TDNGHSVTable {
public:
  int32_t HueDivisions = 0;
  int32_t SaturationDivisions = 0;
  int32_t ValueDivisions = 0;
  // Would let a table leave out its saturation-0 entries; no tag sets it.
  uint8_t SkipZeroSat = 0;
  // Number of float values of the tag and their offset from the profile start.
  int64_t Count = 0;
  int64_t Offset = 0;
  TDNGHSVArray Entries;

  bool IsValid() const { return Count >= 1 && Offset >= 1; }
  // Hd*Sd*Vd, or 0 when a division is not positive.
  int64_t GridSize() const;
  // Whether every stored value is a finite number.
  bool AllFinite() const;
  // Entries with all three values zero are stored like any other, so that
  // the entry index always follows the grid.
  void Append(const TDNGHSVEntry& entry) { Entries.push_back(entry); }

  // H in degrees, S and V 0..1: shifts H and scales S and V by the
  // trilinearly interpolated entries. Does nothing unless exactly Hd*Sd*Vd
  // entries are stored.
  void Lookup(float& H, float& S, float& V) const;
  // The same on linear RGB through HSV; with Encoding above 0 the value
  // channel is looked up sRGB-encoded.
  void ProcessRGB(float& R, float& G, float& B, int32_t Encoding) const;
};

struct TDNGHVPoint {
  float X = 0.0f;
  float Y = 0.0f;
};
using TDNGHVArray = std::vector<TDNGHVPoint>;

// The profile tone curve: points (x, y) joined by straight lines.
class TDNGHVTable {
public:
  int64_t Count = 0;  // float values in the tag (twice the points)
  int64_t Offset = 0;
  TDNGHVArray Points;

  bool IsValid() const { return Count >= 1 && Offset >= 1; }
  // Whether every point's x and y are finite numbers.
  bool AllFinite() const;
  // Below a first point with x above 0 the curve runs straight to the
  // origin; below a first point at x = 0 it keeps the first y, above the
  // last point the last y. With fewer than two points, or for x in no
  // segment (NaN, points out of order), it is 1.
  float Evaluate(float x) const;
  // Whether the points' x never decreases (the usual curve).
  bool IsAscending() const;
  // The same value as Evaluate, found by bisection; only for ascending
  // points (curves of thousands of points meet millions of LUT nodes).
  float EvaluateAscending(float x) const;
};

// Where values fall among ascending floats (never decreasing), for lookups
// by the million: a table of where each of many equal steps of the range
// starts, then a short walk. Every answer is exactly std::lower_bound's,
// whatever the spacing (points spaced evenly in sRGB coding lie twelve
// times closer near black than an even guess expects). Keeps its own copy
// of the floats.
class TAscendingSteps {
public:
  // The floats from index From on are searched; the earlier ones only count
  // for the indices.
  TAscendingSteps(std::vector<float> keys, size_t from);
  // The first index from From on whose float is at least x (the count when
  // none is).
  size_t FirstReaching(float x) const;

private:
  std::vector<float> FKeys;
  size_t FFrom;
  double FLow = 0, FScale = 0;
  std::vector<uint32_t> FStart;
};

// EvaluateAscending for a curve that meets millions of values; every value
// is exactly EvaluateAscending's. Keeps a pointer to the curve, which must
// stay unchanged and ascending while used.
class TDNGCurveLookup {
public:
  explicit TDNGCurveLookup(const TDNGHVTable& curve);
  float Evaluate(float x) const;

private:
  const TDNGHVTable* FCurve;
  TAscendingSteps FSteps;
};

// I + D, the sum in float64.
double AddToDouble(int32_t I, double D);
