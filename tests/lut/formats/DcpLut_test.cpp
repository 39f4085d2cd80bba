/*
 * Exercises reading DNG camera profiles and turning them into 3D LUTs, from single curve and map
 * lookups up to whole files. Most parser tests assemble bytes with DcpBuilder, let Parse fill a
 * TDNGCameraProfile, and check its fields together with the lines in TagReport and HeaderReport.
 * The LUT tests pass the same kind of bytes to LoadFromDCP and inspect the nodes of the resulting
 * T3DLut. Two sorts of failure are kept apart: a tag of the wrong type or count costs only that
 * tag, while a broken header, missing data or a non-finite table value refuses the file and must
 * leave the caller's LUT unchanged. Report captures and the worker thread count are shared state,
 * so they are held by scoped objects. Tests on real profiles depend on installed or shared files
 * and skip, or do less, without them.
 */
#include "lut/formats/DcpLut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "../DcpTestBuilder.h"
#include "../LutTestSupport.h"
#include "base/ImageRowWorkers.h"
#include "colour/LibColorSpaces.h"
#include "colour/LogGamma.h"
#include "lut/dng_camera_profile.h"
#include "lut/dng_stream.h"
#include "lut/dng_tone_curve.h"
#include "lut/dng_types.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

using dcptest::DcpBuilder;
using dcptest::MapData;

namespace {

// The result is false only for a file refused as a whole. A refused tag still gives true, so tests
// of single tags have to look at p.TagReport, and tests of whole files at p.HeaderReport.
bool Parse(TDNGCameraProfile& p, const std::string& bytes) {
  std::istringstream in(bytes, std::ios::binary);
  return p.LoadFromStream(in);
}

// The sRGB curves written out here rather than taken from the colour layer.
double SrgbEncode(double x) { return x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }
// Inverse of SrgbEncode; the thresholds belong together, since 12.92 * 0.0031308 is about 0.04045.
// Expected values built from these two therefore don't depend on the code under test.
double SrgbDecode(double v) { return v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Compares exactly, without a tolerance, because it serves to show that a refused load wrote
// nothing. The name counts too, so callers must give both LUTs the same one.
bool SameLut(const T3DLut& a, const T3DLut& b) {
  if (a.NumLevels != b.NumLevels || a.NodeCount != b.NodeCount || a.Name != b.Name) return false;
  // The node counts were found equal above, so one bound serves both LUTs.
  for (int32_t k = 0; k < a.NodeCount; ++k)
    if (a.R[k] != b.R[k] || a.G[k] != b.G[k] || a.B[k] != b.B[k]) return false;
  return true;
}

// Gives the largest absolute difference in one channel of one node. Both LUTs must have the same
// node count, since a's count bounds the loop over both.
float MaxDifference(const T3DLut& a, const T3DLut& b) {
  float d = 0;
  for (int32_t k = 0; k < a.NodeCount; ++k)
    d = std::max({d, std::fabs(a.R[k] - b.R[k]), std::fabs(a.G[k] - b.G[k]), std::fabs(a.B[k] - b.B[k])});
  return d;
}

// A LUT without nodes passes, so callers check its size separately.
bool AllFinite(const T3DLut& lut) {
  for (int32_t k = 0; k < lut.NodeCount; ++k)
    if (!std::isfinite(lut.R[k]) || !std::isfinite(lut.G[k]) || !std::isfinite(lut.B[k])) return false;
  return true;
}

// Hd x 1 x 1 map whose hue column h shifts hue by shifts[h].
TDNGHSVTable HueColumns(const std::vector<float>& shifts) {
  // Saturation and value scales stay at 1, so a lookup can change only the hue. With n shifts the
  // columns lie 360 / n degrees apart: four shifts sit at 0, 90, 180 and 270.
  TDNGHSVTable t;
  t.HueDivisions = static_cast<int32_t>(shifts.size());
  t.SaturationDivisions = 1;
  t.ValueDivisions = 1;
  for (float s : shifts) t.Append({s, 1.0f, 1.0f});
  return t;
}

// ---------------------------------------------------------------------------
// The default tone curve

TEST(DcpToneCurve, TableHitsTheKnownSamplesAndRisesThroughout) {
  // The table has 1025 entries for 1024 equal steps, entry i standing for x = i / 1024. The known
  // samples are compared exactly, as the table holds float constants.
  const auto& t = DNGToneCurveACR3Table();
  const std::pair<int, float> known[] = {{0, 0.0f},        {1, 0.00078f},   {2, 0.00160f},   {3, 0.00242f},
                                         {4, 0.00314f},    {256, 0.52069f}, {512, 0.80486f}, {768, 0.93986f},
                                         {1023, 0.99987f}, {1024, 1.0f}};
  for (auto [i, v] : known) EXPECT_EQ(t[i], v) << "entry " << i;
  // Stops at 1023 because each pass also reads entry i + 1, and 1024 is the last one. Strict
  // growth means that two neighbouring entries are never equal.
  for (int i = 0; i < 1024; ++i) ASSERT_LT(t[i], t[i + 1]) << "entry " << i;
}

TEST(DcpToneCurve, CalcClampsAndInterpolatesLinearly) {
  const auto& t = DNGToneCurveACR3Table();
  // x times 1024 gives the place in the table: 0.25 is exactly entry 256, while (512 + 0.25) /
  // 1024 lies a quarter of the way from entry 512 to 513 and so takes weights 0.75 and 0.25.
  // Inputs below 0 and NaN give 0, inputs above 1 give 1.
  const struct {
    float X, Expected;
  } cases[] = {{-0.5f, 0.0f},
               {NAN, 0.0f},
               {1.5f, 1.0f},
               {0.0f, 0.0f},
               {1.0f, 1.0f},
               {0.25f, 0.52069f},
               {0.5f / 1024, 0.5f * (t[0] + t[1])},
               {(512 + 0.25f) / 1024, 0.75f * t[512] + 0.25f * t[513]}};
  for (const auto& c : cases) EXPECT_NEAR(dng_tone_curve_acr3_calc(c.X), c.Expected, 1e-7) << "x = " << c.X;
}

// ---------------------------------------------------------------------------
// The byte-order-aware reader

// 1.5f is 0x3FC00000: the same four bytes read back in either byte order,
// and a relative move lands where a read of that many bytes would.
TEST(DcpStream, FloatsInBothByteOrdersAndRelativeMoves) {
  // The explicit length 8 is needed because the literals contain zero bytes; without it
  // std::string would stop at the first of them.
  const struct {
    bool BigEndian;
    std::string Bytes;
  } cases[] = {{false, std::string("\x00\x00\xC0\x3F\x00\x00\x20\xC1", 8)},
               {true, std::string("\x3F\xC0\x00\x00\xC1\x20\x00\x00", 8)}};
  for (const auto& c : cases) {
    std::istringstream bytes(c.Bytes);
    TDNGFileStream s(bytes);
    s.SetBigEndian(c.BigEndian);
    EXPECT_EQ(s.GetFloat(), 1.5f) << c.BigEndian;
    EXPECT_EQ(s.GetFloat(), -10.0f) << c.BigEndian;
    // Seek moves relative to the current place. Two floats have been read, so the position goes
    // from 8 back to 4, and the next read yields the second float again.
    s.Seek(-4);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(s.GetFloat(), -10.0f);
    // That read ended at 8 once more, so -8 returns to the start and +4 skips the first float.
    s.Seek(-8);
    s.Seek(4);
    EXPECT_EQ(s.GetFloat(), -10.0f) << "forward from the start";
  }
}

// The sum is taken in float64: an int32 beyond float32's exact range keeps
// every digit.
TEST(DcpStream, AddToDoubleAddsInFloat64) {
  // The last case tells the two precisions apart: float32 has 24 significant bits, so 2147483647
  // would be rounded to 2147483648 before the addition and the sum would miss 2147483647.5.
  const struct {
    int32_t I;
    double D, Sum;
  } cases[] = {{3, 0.25, 3.25}, {-2, 0.5, -1.5}, {0, 0.0, 0.0}, {2147483647, 0.5, 2147483647.5}};
  for (const auto& c : cases) EXPECT_EQ(AddToDouble(c.I, c.D), c.Sum) << c.I << " + " << c.D;
}

// ---------------------------------------------------------------------------
// The profile tone curve

TEST(DcpHVTable, EvaluateFollowsTheSegments) {
  TDNGHVTable curve;
  // The two points at x = 0.5 make a vertical step from 0.5 up to 0.9. A segment of zero width has
  // no slope to interpolate with, so the evaluation must never divide by its width.
  curve.Points = {{0.2f, 0.1f}, {0.5f, 0.5f}, {0.5f, 0.9f}, {0.8f, 0.7f}};
  // Worked values: 0.1 is half of the first x, giving half of its y, 0.05. 0.35 is midway between
  // 0.2 and 0.5, giving (0.1 + 0.5) / 2 = 0.3. 0.65 is midway between 0.5 and 0.8 after the step,
  // giving (0.9 + 0.7) / 2 = 0.8.
  const struct {
    float X, Expected;
  } cases[] = {
      {0.1f, 0.05f},                               // below a first point at 0.2: straight to the origin
      {0.2f, 0.1f},  {0.35f, 0.3f}, {0.5f, 0.5f},  // first segment holding 0.5 wins over the zero-width one
      {0.65f, 0.8f},                               // the zero-width segment is skipped; (0.5,0.9)-(0.8,0.7)
      {0.9f, 0.7f},                                // above the last point: its y
      {NAN, 1.0f},                                 // in no segment
  };
  for (const auto& c : cases) EXPECT_NEAR(curve.Evaluate(c.X), c.Expected, 1e-6) << "x = " << c.X;

  // With a first point at x = 0 there is no line to the origin to follow, so inputs below it hold
  // its y. In between, 0.5 gives 0.2 + 0.5 * 0.4 = 0.4.
  TDNGHVTable fromZero;
  fromZero.Points = {{0.0f, 0.2f}, {1.0f, 0.6f}};
  EXPECT_FLOAT_EQ(fromZero.Evaluate(-0.5f), 0.2f);  // below a first point at 0: its y, not white
  EXPECT_FLOAT_EQ(fromZero.Evaluate(1.5f), 0.6f);
  EXPECT_FLOAT_EQ(fromZero.Evaluate(0.5f), 0.4f);

  // One point makes no segment, so even its own x falls through to the result 1 and not to its y
  // of 0.25.
  TDNGHVTable single;
  single.Points = {{0.5f, 0.25f}};
  EXPECT_FLOAT_EQ(single.Evaluate(0.5f), 1.0f);
}

// Uses the plain scan, Evaluate, as the reference for the two faster ways, EvaluateAscending and
// TDNGCurveLookup. The curves are chosen for shapes where a search could settle on another segment
// than the first one holding x: repeated x values, uneven spacing and no usable segment at all.
TEST(DcpHVTable, BisectionAndLookupGiveTheSameValuesAsTheScan) {
  std::vector<std::vector<TDNGHVPoint>> curves = {
      {{0, 0}, {0.25f, 0.3f}, {0.5f, 0.6f}, {1, 1}},
      {{0, 0.1f}, {0, 0.2f}, {0, 0.3f}, {0.5f, 0.5f}, {0.5f, 0.7f}, {1, 0.9f}, {1, 1}},  // repeated x
      {{0.1f, 0.05f}, {0.3f, 0.2f}, {0.3f, 0.25f}, {0.9f, 0.95f}},
      {{0.5f, 0.5f}, {0.5f, 0.6f}},  // no segment of positive width
  };
  // Evenly spaced points, as most profiles' curves have them: 1025 from 0
  // to 1, and 17 from 0.2 with one point doubled.
  std::vector<TDNGHVPoint> fine, offset;
  for (int i = 0; i <= 1024; ++i) fine.push_back({i / 1024.0f, std::sqrt(i / 1024.0f)});
  for (int i = 0; i <= 16; ++i) offset.push_back({0.2f + i * 0.05f, i / 16.0f});
  // Doubles the point at index 8, whose x is about 0.2 + 8 * 0.05 = 0.6, which makes one
  // zero-width segment in an otherwise even curve.
  offset.insert(offset.begin() + 9, offset[8]);
  curves.push_back(fine);
  curves.push_back(offset);
  // Points spaced evenly in sRGB coding, as the DCP writer makes its curve:
  // crowded near black, where an even guess misses; and a run of points at
  // one x inside a crowded stretch, longer than a short walk covers.
  std::vector<TDNGHVPoint> coded, crowded;
  for (int i = 0; i < 1024; ++i) coded.push_back({GammaSRGBToLinear(i / 1023.0f), std::sqrt(i / 1023.0f)});
  // The first 40 points are 0.001 apart, from 0 to 0.039; the remaining 25 are 0.04 apart, from
  // 0.04 to 1. An index guessed from even spacing is therefore far off at the dark end.
  for (int i = 0; i <= 64; ++i) crowded.push_back({i < 40 ? 0.001f * i : 0.04f + (i - 40) * 0.04f, i / 64.0f});
  // Puts 12 copies in front of point 20, so 13 points in a row share x = 0.02.
  crowded.insert(crowded.begin() + 20, 12, crowded[20]);
  curves.push_back(coded);
  curves.push_back(crowded);
  // Starts with inputs outside 0..1 and NaN. The loops then add grids matched to the curves: steps
  // of 1/2048 hit the points of the 1025-point curve and the middles between them, and steps of
  // 0.0125 from 0.2 cut each 0.05 interval of the offset curve in four.
  std::vector<float> xs = {-1, -0.01f, 0, 0.1f, 0.25f, 0.3f, 0.5f, 0.9f, 1, 1.01f, 2, NAN};
  for (int i = 0; i <= 200; ++i) xs.push_back(i / 200.0f);
  for (int i = 0; i <= 2048; ++i) xs.push_back(i / 2048.0f);
  for (int i = 0; i <= 64; ++i) xs.push_back(0.2f + i * 0.0125f);
  // Every point's own x and the floats either side of it.
  for (const auto& points : curves)
    for (const TDNGHVPoint& p : points)
      xs.insert(xs.end(), {p.X, std::nextafter(p.X, -1.0f), std::nextafter(p.X, 2.0f)});
  for (size_t c = 0; c < curves.size(); ++c) {
    TDNGHVTable t;
    t.Points = curves[c];
    // EvaluateAscending bisects and so relies on the x values not falling. Repeated x values still
    // count as ascending, as several of these curves show.
    ASSERT_TRUE(t.IsAscending());
    const TDNGCurveLookup lookup(t);
    for (float x : xs) {
      const float scan = t.Evaluate(x), bisect = t.EvaluateAscending(x), looked = lookup.Evaluate(x);
      // Asks for identical floats, not close ones. NaN never equals itself, so two NaN results
      // need their own test to count as agreement.
      const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
      EXPECT_TRUE(same(scan, bisect)) << "curve " << c << " x " << x;
      EXPECT_TRUE(same(scan, looked)) << "lookup, curve " << c << " x " << x;
    }
  }
  // The x values go from 0.6 back to 0.4, which is the case IsAscending has to detect before
  // anything bisects the curve.
  TDNGHVTable unordered;
  unordered.Points = {{0, 0}, {0.6f, 0.5f}, {0.4f, 0.7f}, {1, 1}};
  EXPECT_FALSE(unordered.IsAscending());
}

// Takes std::lower_bound as the definition of the right answer: the index of the first key not
// less than x, or the number of keys when x lies above them all.
TEST(DcpHVTable, AscendingStepsFindWhatLowerBoundFinds) {
  std::vector<float> coded, crowded;
  for (int i = 0; i < 1024; ++i) coded.push_back(GammaSRGBToLinear(i / 1023.0f));
  // A run of equal floats longer than the short walk, and a wide gap.
  for (int i = 0; i < 40; ++i) crowded.push_back(0.001f * i);
  // Adds 15 copies of key 20, so 16 equal keys stand in a row. FirstReaching must return the first
  // of the run, wherever its search starts.
  crowded.insert(crowded.begin() + 20, 15, crowded[20]);
  // Ends on a pair of equal keys and a gap from 0.5 to 2.0, so that inputs such as 1 fall between
  // two keys far apart.
  crowded.insert(crowded.end(), {0.5f, 0.5f, 2.0f});
  const struct {
    const char* Name;
    std::vector<float> Keys;
    size_t From;
  } cases[] = {
      {"sRGB-spaced", coded, 0}, {"sRGB-spaced from 1", coded, 1}, {"crowded", crowded, 0},
      {"crowded from 3", crowded, 3}, {"two equal", {0.5f, 0.5f}, 0}, {"one", {0.25f}, 0},
  };
  for (const auto& c : cases) {
    // Covers both sides of the key range. NaN is included because a comparison with it is false:
    // lower_bound then finds no key less than x and returns the starting index, which
    // FirstReaching has to match. -0.0 compares equal to a key of 0.
    std::vector<float> xs = {-1, 0, 1, 3, NAN, -0.0f};
    for (int i = 0; i <= 4096; ++i) xs.push_back(i / 2048.0f);
    // Takes each key with the next float below and above it, where an answer that is off by one
    // would show.
    for (float k : c.Keys) xs.insert(xs.end(), {k, std::nextafter(k, -1.0f), std::nextafter(k, 3.0f)});
    const TAscendingSteps steps(c.Keys, c.From);
    for (float x : xs) {
      // The search begins at From, but begin() is subtracted from the result, so the index counts
      // from the start of Keys and not from From. With From = 3 the smallest possible answer is 3.
      const auto first = c.Keys.begin() + static_cast<std::ptrdiff_t>(c.From);
      const auto expected = static_cast<size_t>(std::lower_bound(first, c.Keys.end(), x) - c.Keys.begin());
      EXPECT_EQ(steps.FirstReaching(x), expected) << c.Name << ", x " << x;
    }
  }
}

// ---------------------------------------------------------------------------
// Map lookup

TEST(DcpHSVTable, LookupBlendsTheLastHueColumnWithTheFirst) {
  const TDNGHSVTable t = HueColumns({10, 20, 30, 40});
  float h = 359.9f, s = 0.5f, v = 0.5f;
  t.Lookup(h, s, v);
  // The four columns are 90 degrees apart, so 359.9 lies at 3.9989 columns: f = 0.9989 of the way
  // from the last column (shift 40) to the first (shift 10). The blended shift is about 10.03, and
  // 359.9 + 10.03 - 360 leaves a hue of about 9.93.
  const double f = 359.9 / 360 * 4 - 3;
  EXPECT_NEAR(h, 359.9 + (1 - f) * 40 + f * 10 - 360, 1e-3);
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(v, 0.5f);

  // One hue column: both neighbours are the same column.
  const TDNGHSVTable one = HueColumns({25});
  h = 359.9f;
  one.Lookup(h, s, v);
  EXPECT_NEAR(h, 24.9, 1e-3);

  // A negative hue is taken a turn up first.
  h = -45.0f;
  // -45 becomes 315, which is 3.5 columns, halfway between the last column and the first. The
  // shift is (40 + 10) / 2 = 25 and the hue ends at 340.
  t.Lookup(h, s, v);
  EXPECT_NEAR(h, 315.0 + 0.5 * 40 + 0.5 * 10, 1e-3);
}

TEST(DcpHSVTable, LookupInterpolatesSaturationAndValueTrilinearly) {
  // Hd 2, Sd 3, Vd 2: sat scale and value scale depend on s and v only.
  TDNGHSVTable t;
  t.HueDivisions = 2;
  t.SaturationDivisions = 3;
  t.ValueDivisions = 2;
  // Entries are appended in table order, with saturation changing fastest, then hue, then value:
  // the index is s + 3 * (h + 2 * v). Other loop nesting would attach the scales to the wrong
  // nodes.
  for (int v = 0; v < 2; ++v)
    for (int h = 0; h < 2; ++h)
      for (int s = 0; s < 3; ++s) t.Append({0.0f, 1.0f + 0.1f * s + 0.3f * v, 1.0f + 0.2f * v + 0.05f * s});
  ASSERT_EQ(t.Entries.size(), 12u);
  float h = 90.0f, s = 0.75f, v = 0.25f;  // s node 1.5, v node 0.25
  t.Lookup(h, s, v);
  // Three saturation nodes span two intervals, so 0.75 lies at node 1.5; two value nodes span one,
  // so 0.25 lies at node 0.25. The saturation scale is 1 + 0.15 + 0.075 = 1.225 and the value
  // scale 1 + 0.05 + 0.075 = 1.125. Neither depends on hue, so the hue column in use doesn't
  // matter here.
  EXPECT_NEAR(s, 0.75 * (1 + 0.1 * 1.5 + 0.3 * 0.25), 1e-6);
  EXPECT_NEAR(v, 0.25 * (1 + 0.2 * 0.25 + 0.05 * 1.5), 1e-6);
  EXPECT_NEAR(h, 90.0, 1e-6);
}

TEST(DcpHSVTable, LookupStaysInsideTheTableForAnyInput) {
  TDNGHSVTable t;
  t.HueDivisions = 3;
  t.SaturationDivisions = 2;
  t.ValueDivisions = 2;
  // The value scale of an entry is its own index, so the scaled v tells which entry the lookup
  // took. The saturation scale is 2 throughout.
  for (int i = 0; i < 12; ++i) t.Append({0.0f, 2.0f, float(i)});
  // Entry (v, h, s) = s + 2*(h + 3*v): the last one is (1, 2, 1) = 11, the first 0.
  const struct {
    float H, S, V, ExpectedValueScale;
  } cases[] = {
      {240.0f, 7.0f, 9.0f, 11.0f},   // beyond the top: the last entries
      {240.0f, -3.0f, -2.0f, 4.0f},  // below the bottom: the first entries of column 2
      {NAN, 0.0f, 0.0f, 0.0f},       // a non-number hue counts as 0
      {-720.0f, 0.0f, 0.0f, 0.0f},   // several turns below
      {1e30f, 0.0f, 0.0f, 0.0f},     // a multiple of 360 in float
  };
  for (const auto& c : cases) {
    float h = c.H, s = c.S, v = c.V;
    t.Lookup(h, s, v);
    // Only the place in the table is clamped; the scale is applied to the input as it came. For v
    // = 9 the last entry gives 9 * 11 = 99, and for v = -2 entry 4 gives -8.
    EXPECT_FLOAT_EQ(v, c.V * c.ExpectedValueScale) << c.H << " " << c.S << " " << c.V;
    EXPECT_FLOAT_EQ(s, c.S * 2.0f);
  }

  // Fewer entries than the grid: nothing is read, nothing changes.
  t.Entries.pop_back();
  float h = 200.0f, s = 1.0f, v = 1.0f;
  t.Lookup(h, s, v);
  EXPECT_EQ(h, 200.0f);
  EXPECT_EQ(v, 1.0f);
}

TEST(DcpHSVTable, ProcessRGBScalesValueLinearOrEncoded) {
  TDNGHSVTable t;
  // With a single entry there is nothing to interpolate, so any colour gets the same hue shift 0,
  // saturation scale 1 and value scale 0.5.
  t.HueDivisions = t.SaturationDivisions = t.ValueDivisions = 1;
  t.Append({0.0f, 1.0f, 0.5f});
  for (int encoding : {0, 1}) {
    float r = 0.4f, g = 0.2f, b = 0.1f;
    t.ProcessRGB(r, g, b, encoding);
    // The value is the largest channel, 0.4. With encoding 1 the halving happens on the sRGB-coded
    // value: 0.4 codes to about 0.665, half of that decodes to about 0.090, so the channels are
    // scaled by about 0.226 and not by 0.5.
    const double scale = encoding ? SrgbDecode(0.5 * SrgbEncode(0.4)) / 0.4 : 0.5;
    EXPECT_NEAR(r, 0.4 * scale, 1e-5) << encoding;
    EXPECT_NEAR(g, 0.2 * scale, 1e-5) << encoding;
    EXPECT_NEAR(b, 0.1 * scale, 1e-5) << encoding;
  }
}

// ---------------------------------------------------------------------------
// The parser

TEST(DcpProfile, ReportsALineForEveryAcceptedTag) {
  // The map counts follow from the dims: 6 x 4 entries of three floats are 72 values, with V taken
  // as 1 because only two dims are given, and 2 x 2 x 2 x 3 are 24. The tag 12345 stands for one
  // the parser doesn't know; it gets a line but doesn't stop the parse.
  DcpBuilder b;
  b.Text(50708, "Test Camera")
      .Matrix(50721, {1, 0, 0, 0, 1, 0, 0, 0, 1})
      .Matrix(50722, {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5})
      .Matrix(50725, {1, 0, 0, 0, 1, 0, 0, 0, 1})
      .Short(50778, 17)
      .Short(50779, 21)
      .Text(50932, "com.example.sig", 1)
      .Text(50936, "Small profile")
      .Longs(50937, {6, 4})
      .Floats(50938, std::vector<float>(72, 1.0f))
      .Floats(50940, {0, 0, 1, 1})
      .Longs(50941, {3})
      .Text(50942, "CC0")
      .Matrix(50964, {0.7, 0.1, 0.16, 0.28, 0.7, 0.02, 0.0, 0.05, 0.77})
      .Longs(50981, {2, 2, 2})
      .Floats(50982, std::vector<float>(24, 1.0f))
      .Longs(51107, {1})
      .Longs(51108, {1})
      .SRationals(51109, {{-2, 3}})
      .Longs(51110, {1})
      .Longs(12345, {7});
  TDNGCameraProfile p;
  ASSERT_TRUE(Parse(p, b.Build()));
  // The lines appear in the order in which the tags were added. A trailing star marks a line
  // ending in a file offset, which depends on how the builder lays out its data.
  const std::vector<std::string> expected = {
      "Camera model: Test Camera",
      "Matrix (50721): HANDLED",
      "Matrix (50722): HANDLED",
      "Matrix (50725): HANDLED",
      "Calibration 1: set to 17",
      "Calibration 2: set to 21",
      "Calibration signature: com.example.sig",
      "Profile name: Small profile",
      "HSV dims: H = 6 S = 4 V = 1",
      "HSVTable (50938): Tags = 72, Offset = *",
      "Tone curve: Tags = 4,  Offset = *",
      "Embed policy: set to 3",
      "Copyright: CC0",
      "Matrix (50964): HANDLED",
      "Look table dims: H = 2 S = 2 V = 2",
      "Look table: Tags = 50982,  Offset = *",
      "HSV Encoding: set to 1",
      "Look table encoding: set to 1",
      "Baseline exposure: D = 3, N = -2",
      "Black render: set to 1",
      "Unknown tag: 12345",
  };
  // Asserted before the loop, which indexes TagReport by the length of the expected list.
  ASSERT_EQ(p.TagReport.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& e = expected[i];
    // Only the part before the star is compared; the other lines must match in full.
    if (e.back() == '*') {
      EXPECT_EQ(p.TagReport[i].substr(0, e.size() - 1), e.substr(0, e.size() - 1));
    } else {
      EXPECT_EQ(p.TagReport[i], e);
    }
  }
  EXPECT_TRUE(p.HeaderReport.empty());
  EXPECT_EQ(p.CameraModel, "Test Camera");
  EXPECT_EQ(p.ColorPlanes, 3);
  EXPECT_DOUBLE_EQ(p.ColorMatrix2.M[4], 0.5);
  // The numerator and denominator are kept as stored in the file, unreduced, next to the quotient
  // in M.
  EXPECT_EQ(p.ColorMatrix2.Rational[4].Numerator, 5000);
  EXPECT_EQ(p.ColorMatrix2.Rational[4].Denominator, 10000);
  EXPECT_DOUBLE_EQ(p.ForwardMatrix1.M[2], 0.16);
  EXPECT_EQ(p.CalibrationIlluminant2, 21);
  EXPECT_EQ(p.BaselineExposureOffsetN, -2);
  EXPECT_EQ(p.BaselineExposureOffsetD, 3);
  // The map came in tag 50938, which fills HueSatMap1; without a tag 50939 the second map stays
  // null.
  ASSERT_TRUE(p.HueSatMap1 && p.LookTable);
  EXPECT_FALSE(p.HueSatMap2);
  EXPECT_EQ(p.HueSatMap1->Entries.size(), 24u);
  EXPECT_EQ(p.LookTable->Entries.size(), 8u);
  // Four floats make two points, as each point is an x and y pair.
  ASSERT_EQ(p.ToneCurve.Points.size(), 2u);
  EXPECT_EQ(p.HueSatMapEncoding, 1);
  EXPECT_EQ(p.LookTableEncoding, 1);
}

// One tag that the parser has to turn down. Builder holds it with whatever tags it needs before
// it, and Line is the exact report line expected for it.
struct RefusedTag {
  const char* Name;
  DcpBuilder Builder;
  std::string Line;
};

TEST(DcpProfile, RefusedTagsAreReportedAndTheParseGoesOn) {
  // Lets each table row make its builder in one expression: it starts from an empty one, applies
  // the row's lambda and returns the result by value.
  auto with = [](auto&& add) {
    DcpBuilder b;
    add(b);
    return b;
  };
  const std::vector<float> map72(72, 1.0f);
  std::vector<RefusedTag> cases = {
      {"model as bytes", with([](DcpBuilder& b) { b.Text(50708, "x", 1); }), "Camera model: INVALID TAG TYPE"},
      {"matrix as rationals", with([](DcpBuilder& b) { b.Raw(50721, 5, 9, std::string(72, '\1')); }),
       "Matrix (50721): INVALID TAG TYPE"},
      {"one colour plane", with([](DcpBuilder& b) {
         // A matrix has three values per colour plane, so three rationals describe one plane only.
         b.SRationals(50721, {{1, 1}, {1, 1}, {1, 1}});
       }),
       "Matrix (50721): INVALID COLOR PLANES"},
      {"second matrix of another size", with([](DcpBuilder& b) {
         // Nine values fix three planes for the profile, and the twelve values of the next matrix
         // would need four. The number at the end of the line is the plane count already in force,
         // not the count found.
         b.Matrix(50721, {1, 0, 0, 0, 1, 0, 0, 0, 1})
             .SRationals(50722, std::vector<std::pair<int32_t, int32_t>>(12, {1, 1}));
       }),
       "Matrix (50722): INVALID COUNT 3"},
      {"illuminant as long", with([](DcpBuilder& b) { b.Field(50778, 4, 1, 17); }), "Calibration 1: INVALID TAG TYPE"},
      {"two illuminants", with([](DcpBuilder& b) { b.Field(50779, 3, 2, 17); }), "Calibration 2: INVALID TAG COUNT"},
      {"name as shorts", with([](DcpBuilder& b) { b.Field(50936, 3, 2, 0); }), "Profile name: INVALID TAG TYPE"},
      {"signature as long", with([](DcpBuilder& b) { b.Field(50932, 4, 1, 0); }),
       "Calibration signature: INVALID TAG TYPE"},
      {"copyright as long", with([](DcpBuilder& b) { b.Field(50942, 4, 1, 0); }), "Copyright: INVALID TAG TYPE"},
      {"dims as shorts", with([](DcpBuilder& b) { b.Field(50937, 3, 2, 0); }), "HSV dims: INVALID TAG TYPE"},
      {"four dims", with([](DcpBuilder& b) {
         b.Longs(50937, {1, 2, 3, 4});
       }),
       "HSV dims: INVALID TAG COUNT"},
      {"map count off by one", with([&](DcpBuilder& b) {
         // 6 x 4 x 1 entries of three floats need 72 values; one fewer must not be read as a
         // shorter table.
         b.Longs(50937, {6, 4, 1}).Floats(50938, std::vector<float>(71, 1.0f));
       }),
       "HSVTable (50938): INVALID COUNT"},
      {"map without saturation dims", with([&](DcpBuilder& b) { b.Floats(50938, map72); }),
       "HSVTable (50938): INVALID TAG TYPE"},
      {"map as doubles", with([&](DcpBuilder& b) {
         // The 576 bytes are 72 values of eight bytes. The count would fit the dims, so it is the
         // type alone that gets this map refused.
         b.Longs(50937, {6, 4, 1}).Raw(50939, 12, 72, std::string(576, '\0'));
       }),
       "HSVTable (50939): INVALID TAG TYPE"},
      {"map without saturation-0 entries", with([&](DcpBuilder& b) {
         // 54 values are 6 x 3 entries, one saturation step fewer than the dims announce. Filling
         // such a grid would shift the entries against their nodes, so it is refused.
         b.Longs(50937, {6, 4, 1}).Floats(50938, std::vector<float>(54, 1.0f));
       }),
       "HSVTable (50938): INVALID COUNT"},
      {"tone curve of 3 values", with([](DcpBuilder& b) {
         b.Floats(50940, {0, 0, 1});
       }),
       "Tone curve: INVALID COUNT"},
      {"tone curve of 5 values", with([](DcpBuilder& b) {
         b.Floats(50940, {0, 0, 1, 1, 1});
       }),
       "Tone curve: INVALID COUNT"},
      {"tone curve as longs", with([](DcpBuilder& b) {
         b.Longs(50940, {0, 0, 1, 1});
       }),
       "Tone curve: INVALID TAG TYPE"},
      {"two embed policies", with([](DcpBuilder& b) {
         b.Longs(50941, {1, 2});
       }),
       "Embed policy: INVALID TAG COUNT"},
      {"embed policy as short", with([](DcpBuilder& b) { b.Short(50941, 1); }), "Embed policy: INVALID TAG TYPE"},
      {"look dims as shorts", with([](DcpBuilder& b) { b.Field(50981, 3, 2, 0); }),
       "Look table dims: INVALID TAG TYPE"},
      {"one look dim", with([](DcpBuilder& b) { b.Longs(50981, {4}); }), "Look table dims: INVALID TAG COUNT"},
      {"look table without saturations", with([](DcpBuilder& b) {
         // The value count would fit 4 x 1 x 2, but zero saturation divisions leave no grid to
         // fill, which has a report line of its own.
         b.Longs(50981, {4, 0, 2}).Floats(50982, std::vector<float>(24, 1.0f));
       }),
       "Look table: EMPTY SATS"},
      {"look table as longs", with([](DcpBuilder& b) {
         b.Longs(50981, {2, 2, 2}).Longs(50982, std::vector<uint32_t>(24, 1));
       }),
       "Look table: INVALID TAG TYPE"},
      {"look table count", with([](DcpBuilder& b) {
         b.Longs(50981, {2, 2, 2}).Floats(50982, std::vector<float>(27, 1.0f));
       }),
       "Look table: INVALID COUNT"},
      {"two encodings", with([](DcpBuilder& b) {
         b.Longs(51107, {1, 1});
       }),
       "HSV Encoding: INVALID TAG COUNT"},
      {"look encoding as short", with([](DcpBuilder& b) { b.Short(51108, 1); }),
       "Look table encoding: INVALID TAG TYPE"},
      {"exposure as rational", with([](DcpBuilder& b) { b.Raw(51109, 5, 1, std::string(8, '\1')); }),
       "Baseline exposure: INVALID TAG TYPE"},
      {"two exposures", with([](DcpBuilder& b) {
         b.SRationals(51109, {{1, 1}, {1, 1}});
       }),
       "Baseline exposure: INVALID TAG COUNT"},
      {"no black render", with([](DcpBuilder& b) { b.Field(51110, 4, 0, 0); }), "Black render: INVALID TAG COUNT"},
      // Offsets and counts that the file cannot back.
      {"map grid of 2^48 entries", with([](DcpBuilder& b) {
         // 65536 cubed is 2^48, which is 0 when multiplied in 32 bits. The grid size has to be
         // worked out in a wider type before it is compared with the count.
         b.Longs(50937, {65536, 65536, 65536}).Field(50938, 11, 3, 64);
       }),
       "HSVTable (50938): INVALID COUNT"},
      {"negative divisions", with([](DcpBuilder& b) {
         // As signed 32-bit numbers the first two dims are -1, and -1 * -1 * 1 gives one entry,
         // which would match the count of 3. Checking the product alone is therefore not enough;
         // the sign of the divisions matters.
         b.Longs(50937, {0xFFFFFFFFu, 0xFFFFFFFFu, 1}).Field(50938, 11, 3, 64);
       }),
       "HSVTable (50938): INVALID COUNT"},
      {"matrix past the end", with([](DcpBuilder& b) { b.Field(50721, 10, 9, 0xFFFFFFF0u); }),
       "Matrix (50721): INVALID OFFSET"},
  };
  for (RefusedTag& c : cases) {
    // A well-formed tag is put behind the refused one. Its line at the end of the report shows
    // that the parser went on reading.
    c.Builder.Text(50936, "after");
    TDNGCameraProfile p;
    ASSERT_TRUE(Parse(p, c.Builder.Build())) << c.Name;
    ASSERT_GE(p.TagReport.size(), 2u) << c.Name;
    // The last line belongs to the added name, so the one before it is that of the refused tag;
    // tags preceding it, such as the dims, have their lines further up.
    EXPECT_EQ(p.TagReport[p.TagReport.size() - 2], c.Line) << c.Name;
    EXPECT_EQ(p.TagReport.back(), "Profile name: after") << c.Name;
    // A refused table is left out, an accepted one has every grid entry.
    for (const auto* t : {p.HueSatMap1.get(), p.HueSatMap2.get(), p.LookTable.get()})
      if (t) {
        EXPECT_EQ(static_cast<int64_t>(t->Entries.size()), t->GridSize()) << c.Name;
      }
    EXPECT_FALSE(p.LookTable) << c.Name;
    EXPECT_FALSE(p.HueSatMap1) << c.Name;
  }
}

TEST(DcpProfile, MatrixPlanesComeFromTheFirstMatrixTag) {
  DcpBuilder b;
  // Twelve values set four planes here, so the well-formed nine-value matrix that follows is the
  // one turned down: the order of the tags decides, not which size is more usual.
  b.SRationals(50721, std::vector<std::pair<int32_t, int32_t>>(12, {1, 2}))
      .Matrix(50722, {1, 0, 0, 0, 1, 0, 0, 0, 1})
      .SRationals(50964, std::vector<std::pair<int32_t, int32_t>>(12, {3, 0}));
  TDNGCameraProfile p;
  ASSERT_TRUE(Parse(p, b.Build()));
  EXPECT_EQ(p.ColorPlanes, 4);
  const std::vector<std::string> expected = {"Matrix (50721): HANDLED", "Matrix (50722): INVALID COUNT 4",
                                             "Matrix (50964): HANDLED"};
  EXPECT_EQ(p.TagReport, expected);
  EXPECT_DOUBLE_EQ(p.ColorMatrix1.M[8], 0.5);
  EXPECT_DOUBLE_EQ(p.ColorMatrix2.M[0], 0.0);    // refused: keeps its zeros
  EXPECT_DOUBLE_EQ(p.ForwardMatrix1.M[0], 0.0);  // a zero denominator gives 0
}

TEST(DcpProfile, EntriesWithAllValuesZeroKeepTheirPlaceInTheGrid) {
  DcpBuilder b;
  // The entry index is s + 2 * h, so entry 2 is hue column 1 at saturation 0, and it holds only
  // zeros. Dropping it as empty would move the entry with shift 7 from index 3 to a lower one.
  b.Longs(50937, {2, 2, 1}).Floats(50938, {0, 0, 0, 5, 1, 1, 0, 0, 0, 7, 2, 3});
  TDNGCameraProfile p;
  ASSERT_TRUE(Parse(p, b.Build()));
  ASSERT_TRUE(p.HueSatMap1);
  ASSERT_EQ(p.HueSatMap1->Entries.size(), 4u);
  EXPECT_EQ(p.HueSatMap1->Entries[3].HueShift, 7.0f);
  EXPECT_EQ(p.HueSatMap1->Entries[2].ValScale, 0.0f);
  // Hue 180 lands on column 1, saturation 0 on its zero entry.
  float h = 180.0f, s = 0.0f, v = 0.6f;
  p.HueSatMap1->Lookup(h, s, v);
  EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST(DcpProfile, BigEndianFilesReadLikeLittleEndianOnes) {
  TDNGCameraProfile little, big;
  ASSERT_TRUE(Parse(little, dcptest::SmallProfile(false).Build()));
  ASSERT_TRUE(Parse(big, dcptest::SmallProfile(true).Build()));
  EXPECT_EQ(big.BigEndian, 1);
  // The lines contain data offsets as well, so equal reports also mean that the offsets were read
  // alike in both byte orders.
  EXPECT_EQ(little.TagReport, big.TagReport);
  ASSERT_TRUE(little.HueSatMap1 && big.HueSatMap1);
  ASSERT_EQ(little.HueSatMap1->Entries.size(), big.HueSatMap1->Entries.size());
  for (size_t i = 0; i < little.HueSatMap1->Entries.size(); ++i) {
    EXPECT_EQ(little.HueSatMap1->Entries[i].HueShift, big.HueSatMap1->Entries[i].HueShift);
    EXPECT_EQ(little.HueSatMap1->Entries[i].ValScale, big.HueSatMap1->Entries[i].ValScale);
  }
  EXPECT_EQ(big.CalibrationIlluminant1, 17);
  EXPECT_DOUBLE_EQ(big.ColorMatrix1.M[1], -0.3);
}

TEST(DcpProfile, ProfileMayStartInsideALargerStream) {
  const std::string bytes = dcptest::SmallProfile().Build();
  // Offsets in the file count from the start of the profile, so the reader has to add the ten
  // bytes in front. Taken from the start of the stream they would point to other data.
  std::istringstream in("0123456789" + bytes, std::ios::binary);
  in.seekg(10);
  TDNGCameraProfile p;
  ASSERT_TRUE(p.LoadFromStream(in));
  EXPECT_EQ(p.ProfileName, "Small profile");
  ASSERT_TRUE(p.HueSatMap1);
  // Index 5 is 4 * 1 + 1 in a map with four saturation steps, that is hue column 1, whose shift is
  // 1 - 2.5.
  EXPECT_EQ(p.HueSatMap1->Entries[5].HueShift, 1.0f - 2.5f);
}

// ---------------------------------------------------------------------------
// Refused files

struct RefusedFile {
  // Label put into failure messages; HeaderLine below is the last line expected in HeaderReport.
  const char* Name;
  std::string Bytes;
  std::string HeaderLine;
};

std::string TooManyTags(int n) {
  DcpBuilder b;
  // Repeats one unknown tag, which shows that the limit applies to directory entries as such,
  // whatever they contain and however often the same tag occurs.
  for (int i = 0; i < n; ++i) b.Longs(60000, {1});
  return b.Build();
}

// The parser refuses the file with HeaderLine; loading it as a LUT reports
// that line and leaves the LUT and the forward matrix as they were.
void ExpectRefused(const RefusedFile& c) {
  TDNGCameraProfile p;
  EXPECT_FALSE(Parse(p, c.Bytes)) << c.Name;
  // back() on an empty vector is undefined, so the function stops here when nothing was reported.
  ASSERT_FALSE(p.HeaderReport.empty()) << c.Name;
  EXPECT_EQ(p.HeaderReport.back(), c.HeaderLine) << c.Name;

  ScopedRecordingSink boxes;
  luttest::ScopedReportCapture reports;
  // Two LUTs are made the same way, and only lut goes through the load. The other records the
  // earlier state, name included, as SameLut compares names too.
  T3DLut lut, before;
  luttest::MakeTwisted(lut, 5);
  luttest::MakeTwisted(before, 5);
  lut.Name = before.Name = "loaded before";
  // Starts from a value that none of the profiles here would supply, so any write to the matrix
  // before the refusal shows.
  double fm[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(LoadFromDCP(lut, c.Bytes, "x.dcp", true, nullptr, fm)) << c.Name;
  EXPECT_TRUE(SameLut(lut, before)) << c.Name;
  EXPECT_EQ(fm[0], 9.0);
  // Compares the whole list, so a second report for the same file fails the test as well.
  const std::vector<std::string> expected = {"Can't load DNG profile from x.dcp: " + c.HeaderLine};
  EXPECT_EQ(luttest::ScopedReportCapture::Texts(), expected) << c.Name;
}

TEST(DcpFilesRefused, HeaderProblemsLeaveTheLutUntouched) {
  const std::string good = dcptest::SmallProfile().Build();
  // The header takes eight bytes and the directory follows it directly, beginning with a 16-bit
  // tag count, which is zero here.
  std::string noTags = good.substr(0, 8) + std::string(2, '\0');
  // The count announces 5 tags, which need 5 * 12 = 60 bytes, but only 20 follow.
  std::string shortDirectory = good.substr(0, 8) + "\x05\x00" + std::string(20, '\0');
  std::string farDirectory = good;
  // Bytes 4 to 7 hold the directory offset, lowest byte first. The two changes make it 0x01000070,
  // the 16777328 that the report prints in decimal.
  farDirectory[4] = '\x70';
  farDirectory[7] = '\x01';
  std::string textPastEnd = DcpBuilder().Field(50936, 2, 100, 40).Build();
  // The numbers in the first lines are hexadecimal: "XY" is the bytes 58 and 59, which read lowest
  // byte first as 5958. An empty file reads as 0 and fails at the same check.
  const std::vector<RefusedFile> cases = {
      {"plain TIFF", DcpBuilder().Text(50936, "x").Build(0x2A), "MN: 0000002A"},
      {"byte order", "XY" + good.substr(2), "BO: 00005958"},
      {"empty", "", "BO: 00000000"},
      {"no tags", noTags, "Error loading DNG, file corrupt, no tags"},
      {"directory cut short", shortDirectory, "Error loading DNG, file corrupt, directory past end of file: 5"},
      {"directory outside the file", farDirectory, "Error loading DNG, file corrupt, directory offset: 16777328"},
      {"text past the end", textPastEnd, "Error loading DNG, file corrupt, text of tag 50936 past end of file"},
  };
  for (const RefusedFile& c : cases) ExpectRefused(c);
}

// A valid profile with every kind of table: hue/sat map dims and data, a
// look table, a tone curve, a name and a forward matrix. Each damaged copy
// below changes one thing of it.
struct TTables {
  // Rows change one element of these defaults before calling Build. Entry i starts at element 3 *
  // i and holds hue shift, saturation scale and value scale in that order.
  std::vector<float> Map = MapData(6, 4, 1, [](int h, int s, int) {
    return std::array<float, 3>{float(h) - 2.5f, 1.0f + 0.05f * s, 1.0f - 0.02f * h};
  });
  std::vector<float> Look = MapData(2, 2, 2, [](int h, int s, int v) {
    return std::array<float, 3>{float(h), 1.0f - 0.1f * s, 1.0f - 0.05f * v};
  });
  std::vector<float> Curve = {0.0f, 0.0f, 0.5f, 0.6f, 1.0f, 1.0f};
  // The dims tags come before their data tags because the parser can only judge a table's count
  // once it knows the grid. The tests that cut the file also depend on this order to know which
  // tag loses its data first.
  std::string Build() const {
    return DcpBuilder()
        .Longs(50937, {6, 4, 1})
        .Floats(50938, Map)
        .Floats(50940, Curve)
        .Matrix(50964, {0.7, 0.1, 0.16, 0.28, 0.7, 0.02, 0.0, 0.05, 0.77})
        .Longs(50981, {2, 2, 2})
        .Floats(50982, Look)
        .Text(50936, "All tables")
        .Build();
  }
};

// The offset of a tag's data in a file the builder wrote.
uint32_t DataOffsetOf(const std::string& bytes, uint16_t tag) {
  // The builder puts the directory at byte 8: a 16-bit count, then entries of 12 bytes. The two
  // bytes are combined lowest first, so this reads little-endian files only.
  const size_t count = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 10 + 12 * i;
    if ((static_cast<unsigned char>(bytes[e]) | static_cast<unsigned char>(bytes[e + 1]) << 8) != tag) continue;
    uint32_t offset = 0;
    // The last four bytes of an entry, at +8, hold the offset. Data of four bytes or fewer sit
    // there in place of an offset, so this is meant for tags with longer data.
    std::memcpy(&offset, bytes.data() + e + 8, 4);
    return offset;
  }
  // A wrong tag number marks the test as failed, but the caller goes on with offset 0, since a
  // function returning a value can't use the ASSERT macros.
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}

TEST(DcpFilesRefused, DamagedTablesLeaveTheLutUntouched) {
  const TTables valid;
  const std::string good = valid.Build();
  {
    // First loads the undamaged profile. Without this, a mistake in TTables itself could make the
    // damaged copies fail for the wrong reason.
    ScopedRecordingSink boxes;
    luttest::ScopedReportCapture reports;
    T3DLut lut;
    ASSERT_TRUE(LoadFromDCP(lut, good, "x.dcp", true, nullptr, nullptr));
    // Twice the largest division count of the two maps, which is 6 here.
    EXPECT_EQ(lut.NumLevels, 12);
    EXPECT_TRUE(luttest::ScopedReportCapture::Texts().empty());
  }
  // Begins with fresh tables on each call, so the damage of one row can't carry over to the next.
  auto damaged = [&](auto&& change) {
    TTables t;
    change(t);
    return t.Build();
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // In the cut files the tag named is the first in the directory whose data are incomplete.
  // Cutting 100 bytes into the map, for instance, leaves 25 of its 72 floats, so the error is
  // about 50938, although the later tables are gone too.
  auto pastEnd = [](int tag) {
    return "Error loading DNG, file corrupt, data of tag " + std::to_string(tag) + " past end of file";
  };
  auto notFinite = [](int tag) {
    return "Error loading DNG, file corrupt, tag " + std::to_string(tag) + " holds a value that is not a finite number";
  };
  // Map[3 * 7 + 1] is the saturation scale of entry 7, hue 1 and saturation 3. Look[3 * 5 + 2] is
  // the value scale of entry 5, value 1, hue 0 and saturation 1. Curve[3] is the y of the second
  // point and Curve[4] the x of the third. The curve count 0x40000000 stands for 2^32 bytes of
  // floats, which would be 0 in 32-bit arithmetic and seem to fit.
  const std::vector<RefusedFile> cases = {
      {"map all NaN", damaged([&](TTables& t) { std::fill(t.Map.begin(), t.Map.end(), nan); }), notFinite(50938)},
      {"map with an infinite saturation scale", damaged([&](TTables& t) { t.Map[3 * 7 + 1] = inf; }), notFinite(50938)},
      {"map with an infinite hue shift", damaged([&](TTables& t) { t.Map[0] = -inf; }), notFinite(50938)},
      {"look table with a NaN value scale", damaged([&](TTables& t) { t.Look[3 * 5 + 2] = nan; }), notFinite(50982)},
      {"tone curve with a NaN y", damaged([&](TTables& t) { t.Curve[3] = nan; }), notFinite(50940)},
      {"tone curve with an infinite x", damaged([&](TTables& t) { t.Curve[4] = inf; }), notFinite(50940)},
      // Files cut short: the first table tag (in directory order) whose data
      // is missing is named.
      {"cut after the directory", good.substr(0, DataOffsetOf(good, 50937)), pastEnd(50937)},
      {"cut inside the map", good.substr(0, DataOffsetOf(good, 50938) + 100), pastEnd(50938)},
      {"cut inside the tone curve", good.substr(0, DataOffsetOf(good, 50940) + 8), pastEnd(50940)},
      {"cut inside the look table", good.substr(0, DataOffsetOf(good, 50982) + 40), pastEnd(50982)},
      // Offsets that point outside the file.
      {"map data far away", DcpBuilder().Longs(50937, {6, 4, 1}).Field(50938, 11, 72, 0xFFFFFF00u).Build(),
       pastEnd(50938)},
      {"look data past the end", DcpBuilder().Longs(50981, {2, 2, 2}).Field(50982, 11, 24, 400).Build(),
       pastEnd(50982)},
      {"curve count past the end", DcpBuilder().Field(50940, 11, 0x40000000u, 8).Build(), pastEnd(50940)},
      {"dims past the end", DcpBuilder().Field(50937, 4, 3, 5000).Build(), pastEnd(50937)},
      {"look dims past the end", DcpBuilder().Field(50981, 4, 3, 5000).Build(), pastEnd(50981)},
  };
  for (const RefusedFile& c : cases) ExpectRefused(c);
}

TEST(DcpFilesRefused, ThousandAndOneTagsAreReportedOnce) {
  TDNGCameraProfile p;
  {
    // This capture ends with the block, so the reports of the accepted file and those of the
    // refused one are judged apart.
    luttest::ScopedReportCapture reports;
    // 1000 tags is the largest number accepted; one more is refused below.
    EXPECT_TRUE(Parse(p, TooManyTags(1000)));
    EXPECT_TRUE(luttest::ScopedReportCapture::Texts().empty());
  }
  luttest::ScopedReportCapture reports;
  T3DLut lut, before;
  luttest::MakeTwisted(lut, 3);
  luttest::MakeTwisted(before, 3);
  EXPECT_FALSE(LoadFromDCP(lut, TooManyTags(1001), "many.dcp", true, nullptr, nullptr));
  EXPECT_TRUE(SameLut(lut, before));
  const std::vector<std::string> expected = {
      "Can't load DNG profile from many.dcp: Error loading DNG, file corrupt, too many tags: 1001"};
  EXPECT_EQ(luttest::ScopedReportCapture::Texts(), expected);
}

// A stream over a device that fails while it is read: its buffer throws,
// and the stream passes the failure on (badbit in its exception mask).
class TFailingBuf : public std::streambuf {
public:
  explicit TFailingBuf(std::string bytes) : FBytes(std::move(bytes)) {
    // All three pointers are equal, so the read area is empty and the first attempt to read calls
    // underflow.
    setg(FBytes.data(), FBytes.data(), FBytes.data());
  }

protected:
  // Throws where an ordinary end of data would return eof, which sets a device failure apart from
  // a file that is merely short.
  int_type underflow() override { throw std::runtime_error("device failed"); }
  // Moving works normally and only reading fails. FAt is tracked here because the base class knows
  // no position, and the stored bytes serve only for their length when a caller seeks from the
  // end.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    FAt = (dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? FAt : off_type(FBytes.size())) + off;
    return pos_type(FAt);
  }
  // Absolute moves go through seekoff, which keeps FAt changed in one place.
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

private:
  std::string FBytes;
  off_type FAt = 0;
};

TEST(DcpFilesRefused, AStreamThatThrowsIsReportedAndLeavesTheLutUntouched) {
  TFailingBuf buf(dcptest::SmallProfile().Build());
  std::istream in(&buf);
  // By default an istream swallows an exception from its buffer and just sets badbit. With badbit
  // in the mask it rethrows, so the loader itself meets the exception.
  in.exceptions(std::ios::badbit);
  T3DLut lut, before;
  luttest::MakeTwisted(lut, 3);
  luttest::MakeTwisted(before, 3);
  TReport report;
  EXPECT_FALSE(LoadFromDCP(lut, in, "failing.dcp", true, nullptr, nullptr, report));
  EXPECT_TRUE(SameLut(lut, before));
  // The text names the function and file but not the message of the exception.
  EXPECT_EQ(report.Text(), "Exception in LoadFromDCP, FN=failing.dcp");
}

// ---------------------------------------------------------------------------
// Building the LUT

TEST(DcpLut, LevelsFollowTheLookTableDimensions) {
  // With a look table, or just its dims, the expected levels fit twice the largest division count
  // of both maps, between 2 and 128: 2 * 90 = 180 is held at 128, and a 6-wide map beats a 4 x 5 x
  // 3 look table to give 12. Dims count even when their data are refused, as 2 * 7 = 14 shows.
  // Without look dims the size is 33.
  const struct {
    const char* Name;
    DcpBuilder Builder;
    int32_t Levels;
  } cases[] = {
      {"hue/sat map only", dcptest::SmallProfile(), 33},
      {"look 36x8x16, map 90x30x1",
       DcpBuilder()
           .Longs(50937, {90, 30, 1})
           .Floats(50938, std::vector<float>(90 * 30 * 3, 1.0f))
           .Longs(50981, {36, 8, 16})
           .Floats(50982, MapData(36, 8, 16,
                                  [](int, int, int) {
                                    return std::array<float, 3>{0, 1, 1};
                                  })),
       128},
      {"look 4x5x3, map 6x4x1",
       dcptest::SmallProfile().Longs(50981, {4, 5, 3}).Floats(50982, std::vector<float>(4 * 5 * 3 * 3, 1.0f)), 12},
      {"look dims whose data are refused", DcpBuilder().Longs(50981, {7, 2, 2}).Floats(50982, {1, 1, 1}), 14},
      {"negative look dims", DcpBuilder().Longs(50981, {0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u}), 2},
  };
  for (const auto& c : cases) {
    ScopedRecordingSink boxes;
    T3DLut lut;
    ASSERT_TRUE(LoadFromDCP(lut, c.Builder.Build(), "levels.dcp", true, nullptr, nullptr)) << c.Name;
    EXPECT_EQ(lut.NumLevels, c.Levels) << c.Name;
    EXPECT_EQ(lut.Name, "levels.dcp");
    EXPECT_EQ(lut.IsDefault, 0);
    EXPECT_TRUE(AllFinite(lut)) << c.Name;
    // Loading must not open a message box, even when a table was refused on the way.
    EXPECT_EQ(boxes->Count(), 0u) << c.Name;
  }
}

// With linear ProPhoto as the working space the two colour transforms are
// identities, so every node is what the maps and the curve make of it.
class DcpNodesInProPhoto : public ::testing::Test {
protected:
  // The fixture owns the profile handle and closes it in TearDown; LoadFromDCP only borrows it.
  void SetUp() override { FProPhoto = CreateProPhotoLinearProfile(); }
  void TearDown() override { cmsCloseProfile(FProPhoto); }
  const T3DLut& Build(const DcpBuilder& b, bool useHueSat) {
    // Each LUT has its own allocation, so references returned earlier stay valid when the vector
    // grows. One test holds three of them at once.
    FLuts.push_back(std::make_unique<T3DLut>());
    // EXPECT is used because ASSERT returns without a value, which a function returning a
    // reference doesn't allow.
    EXPECT_TRUE(LoadFromDCP(*FLuts.back(), b.Build(), "p.dcp", useHueSat, FProPhoto, nullptr));
    return *FLuts.back();
  }
  // Checks every 4th node against a scale of its value channel.
  template <class F>
  void ExpectValueScaled(const T3DLut& lut, F scaleOfValue, const char* what) {
    const int n = lut.NumLevels;
    // 33 levels with a step of 4 give nodes 0, 4, ..., 32, so 9 per axis and 729 in all, with both
    // ends of the axis included. Small cubes are checked node by node.
    const int step = n > 8 ? 4 : 1;
    int checked = 0;
    for (int b = 0; b < n; b += step)
      for (int g = 0; g < n; g += step)
        for (int r = 0; r < n; r += step) {
          const double in[3] = {r / double(n - 1), g / double(n - 1), b / double(n - 1)};
          const double v = std::max({in[0], in[1], in[2]});
          // Black is left out of the call because the callers' functions divide by v.
          const double k = v > 0 ? scaleOfValue(v) : 1.0;
          // Red changes fastest, then green, then blue.
          const int i = r + n * (g + n * b);
          ASSERT_NEAR(lut.R[i], in[0] * k, 2e-4) << what << " node " << r << "," << g << "," << b;
          ASSERT_NEAR(lut.G[i], in[1] * k, 2e-4) << what;
          ASSERT_NEAR(lut.B[i], in[2] * k, 2e-4) << what;
          ++checked;
        }
    // Guards against a loop that checks next to nothing: 729 nodes pass the limit of 500, and a
    // two-level cube has to show all 8.
    EXPECT_GE(checked, std::min(500, n * n * n));
  }
  cmsHPROFILE FProPhoto = nullptr;
  std::vector<std::unique_ptr<T3DLut>> FLuts;
};

TEST_F(DcpNodesInProPhoto, HueSatMapHonoursItsEncodingAndTheUserSwitch) {
  auto profile = [](uint32_t encoding) {
    DcpBuilder b;
    // The straight curve from (0,0) to (1,1) is needed because a profile without one gets the
    // default curve, which would hide the plain factor 0.5.
    b.Longs(50937, {1, 1, 1}).Floats(50938, {0.0f, 1.0f, 0.5f}).Floats(50940, {0, 0, 1, 1});
    // For encoding 0 the tag is left out, so the first check also shows that linear is what
    // applies without it.
    if (encoding) b.Longs(51107, {encoding});
    return b;
  };
  ExpectValueScaled(
      Build(profile(0), true), [](double) { return 0.5; }, "linear");
  ExpectValueScaled(
      Build(profile(1), true), [](double v) { return SrgbDecode(0.5 * SrgbEncode(v)) / v; }, "sRGB");
  // With the switch off the map's factor must disappear and leave the identity.
  ExpectValueScaled(
      Build(profile(1), false), [](double) { return 1.0; }, "switched off");
}

TEST_F(DcpNodesInProPhoto, LookTableAppliesWithItsEncoding) {
  auto profile = [](uint32_t encoding) {
    DcpBuilder b;
    b.Longs(50981, {1, 1, 1}).Floats(50982, {0.0f, 1.0f, 0.8f}).Floats(50940, {0, 0, 1, 1});
    b.Longs(51108, {encoding});
    return b;
  };
  const T3DLut& linear = Build(profile(0), true);
  // Dims of 1 x 1 x 1 give a cube of two levels per axis, that is the eight corners only.
  EXPECT_EQ(linear.NumLevels, 2);
  ExpectValueScaled(
      linear, [](double) { return 0.8; }, "look linear");
  // Here the hue/sat switch is off and the look table still acts: the switch covers the hue/sat
  // map alone.
  ExpectValueScaled(
      Build(profile(1), false), [](double v) { return SrgbDecode(0.8 * SrgbEncode(v)) / v; }, "look sRGB");
}

TEST_F(DcpNodesInProPhoto, ToneCurveOfThreeValuesFallsBackToTheDefaultCurve) {
  const T3DLut& bad = Build(DcpBuilder().Text(50936, "n").Floats(50940, {0, 0, 1}), true);
  const T3DLut& none = Build(DcpBuilder().Text(50936, "n"), true);
  const T3DLut& straight = Build(DcpBuilder().Text(50936, "n").Floats(50940, {0, 0, 1, 1}), true);
  // Exact equality shows that a refused curve leads to the same path as an absent one.
  EXPECT_EQ(MaxDifference(bad, none), 0.0f);
  // The default curve, channel by channel, on the identity.
  const int n = none.NumLevels;
  // Indices below n are the nodes with green and blue at 0, so this follows the curve along the
  // red axis.
  for (int i : {1, 5, 16, 31}) EXPECT_NEAR(none.R[i], dng_tone_curve_acr3_calc(i / float(n - 1)), 2e-4);
  ExpectValueScaled(
      straight, [](double) { return 1.0; }, "straight curve");
}

// The node loop runs on worker threads; how the cube is cut must not show
// in a single bit of the result.
TEST(DcpLut, WorkerThreadsGiveTheSameBytesAsOneThread) {
  // The thread count outlives the test, and a failed ASSERT leaves the function early. Restoring
  // it in a destructor covers both ways out.
  struct ThreadsGuard {
    ~ThreadsGuard() { vantorel::detail::SetImageFilterThreads(0); }
  } restore;
  // Twice 20 divisions make 40 levels, or 64000 nodes. The entries vary with h, s and v, so a node
  // computed from the wrong place is likely to change the result.
  std::vector<std::pair<std::string, std::string>> profiles = {
      {"look 20x6x6 with map and curve",
       DcpBuilder()
           .Longs(50937, {6, 4, 1})
           .Floats(50938, MapData(6, 4, 1,
                                  [](int h, int s, int) {
                                    return std::array<float, 3>{float(h) - 2.5f, 1.0f + 0.05f * s, 1.0f - 0.02f * h};
                                  }))
           .Longs(50981, {20, 6, 6})
           .Floats(50982,
                   MapData(20, 6, 6,
                           [](int h, int s, int v) {
                             return std::array<float, 3>{float(h % 5) - 2.0f, 1.0f - 0.03f * s, 1.0f - 0.02f * v};
                           }))
           .Longs(51108, {1})
           .Floats(50940, {0.0f, 0.0f, 0.25f, 0.3f, 0.7f, 0.8f, 1.0f, 1.0f})
           .Build()}};
  // A real profile is added when the shared folder has it; the test runs on the built one alone
  // otherwise.
  const std::filesystem::path shared = vantorel::test::SharedDataFolder();
  if (!shared.empty() && std::filesystem::exists(shared / "rawtherapee-dcp/NIKON D850.dcp"))
    profiles.push_back({"NIKON D850", vantorel::test::ReadFileBytes(shared / "rawtherapee-dcp/NIKON D850.dcp")});
  ScopedRecordingSink boxes;
  for (const auto& [what, bytes] : profiles) {
    vantorel::detail::SetImageFilterThreads(1);
    T3DLut one;
    ASSERT_TRUE(LoadFromDCP(one, bytes, "t.dcp", true, nullptr, nullptr)) << what;
    // Keeps the comparison from becoming trivial: both profiles give at least 33 levels, so 35937
    // nodes or more are shared out.
    ASSERT_GE(one.NodeCount, 33 * 33 * 33) << what;
    for (int threads : {3, 8}) {
      vantorel::detail::SetImageFilterThreads(threads);
      T3DLut many;
      ASSERT_TRUE(LoadFromDCP(many, bytes, "t.dcp", true, nullptr, nullptr)) << what;
      ASSERT_EQ(many.NodeCount, one.NodeCount) << what;
      const size_t size = sizeof(float) * static_cast<size_t>(one.NodeCount);
      // Compares bytes and not values, which also tells 0 from -0.
      EXPECT_EQ(std::memcmp(one.R.get(), many.R.get(), size), 0) << what << ", " << threads << " threads";
      EXPECT_EQ(std::memcmp(one.G.get(), many.G.get(), size), 0) << what << ", " << threads << " threads";
      EXPECT_EQ(std::memcmp(one.B.get(), many.B.get(), size), 0) << what << ", " << threads << " threads";
    }
  }
  EXPECT_EQ(boxes->Count(), 0u);
}

TEST(DcpLut, ForwardMatrixComesOutAndNameIsTheFileName) {
  ScopedRecordingSink boxes;
  T3DLut lut;
  double fm[9];
  // -1 appears in neither expected result, so an element that is never written is noticed.
  std::fill(fm, fm + 9, -1.0);
  ASSERT_TRUE(LoadFromDCP(lut, dcptest::SmallProfile().Build(), "small.dcp", true, nullptr, fm));
  const double expected[9] = {0.7, 0.1, 0.16, 0.28, 0.7, 0.02, 0.0, 0.05, 0.77};
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(fm[i], expected[i]);
  EXPECT_EQ(lut.Name, "small.dcp");

  // A profile without forward matrix gives zeros; LoadFromDCPXML names the
  // LUT after the profile.
  TDNGCameraProfile p;
  // The same lut and fm are used again, still filled from the first load. The zeros below are
  // therefore written by the second load and not left over.
  ASSERT_TRUE(Parse(p, DcpBuilder().Text(50936, "Only a name").Build()));
  TReport report;
  ASSERT_TRUE(LoadFromDCPXML(lut, p, true, nullptr, fm, report));
  EXPECT_EQ(lut.Name, "Only a name");
  for (double x : fm) EXPECT_EQ(x, 0.0);
}

// ---------------------------------------------------------------------------
// Real profiles

void ExpectPlausibleLut(const T3DLut& lut, const std::string& what) {
  // Stops only this function when it fails; the calling test carries on.
  ASSERT_TRUE(AllFinite(lut)) << what;
  // Black stays near black, white near white, and a grey ramp rises.
  const int n = lut.NumLevels;
  EXPECT_LT(std::max({lut.R[0], lut.G[0], lut.B[0]}), 0.02f) << what;
  // The last node has all three inputs at their maximum, so it is white.
  const int top = n * n * n - 1;
  EXPECT_GT(std::min({lut.R[top], lut.G[top], lut.B[top]}), 0.9f) << what;
  // Starts below any plausible output, so the first step passes even when black is exactly 0.
  float previous = -1;
  for (int i = 0; i < n; ++i) {
    // Adding 1 + n + n * n moves one step along all three axes at once. For n = 33 that is 1123,
    // and 32 * 1123 = 35936 is the last node.
    const int k = i * (1 + n + n * n);
    const float y = 0.2126f * lut.R[k] + 0.7152f * lut.G[k] + 0.0722f * lut.B[k];
    EXPECT_GT(y, previous) << what << " grey step " << i;
    previous = y;
  }
}

TEST(DcpRealProfiles, NikonD850) {
  VANTOREL_REQUIRE_SHARED(file, "rawtherapee-dcp/NIKON D850.dcp");
  TDNGCameraProfile p;
  ASSERT_TRUE(Parse(p, vantorel::test::ReadFileBytes(file)));
  EXPECT_EQ(p.CameraModel, "NIKON D850");
  EXPECT_EQ(p.Copyright, "public domain");
  EXPECT_EQ(p.CalibrationIlluminant1, 17);
  EXPECT_EQ(p.CalibrationIlluminant2, 21);
  ASSERT_TRUE(p.HueSatMap1 && p.HueSatMap2);
  EXPECT_EQ(p.HueSatMap1->Entries.size(), 2700u);
  EXPECT_FALSE(p.LookTable);
  // A refused tag would still let Parse succeed, so the report is searched for such lines.
  for (const std::string& line : p.TagReport) EXPECT_EQ(line.find("INVALID"), std::string::npos) << line;
  // A forward matrix takes the camera's white to D50: its rows sum to it.
  const double d50[3] = {0.9642, 1.0, 0.8249};
  for (int row = 0; row < 3; ++row)
    EXPECT_NEAR(p.ForwardMatrix1.M[3 * row] + p.ForwardMatrix1.M[3 * row + 1] + p.ForwardMatrix1.M[3 * row + 2],
                d50[row], 2e-3);

  ScopedRecordingSink boxes;
  T3DLut lut;
  double fm[9];
  TReport report;
  ASSERT_TRUE(LoadFromDCPFile(lut, file, true, nullptr, fm, report));
  // There is no look table, so the default of 33 levels applies whatever the size of the hue/sat
  // maps.
  EXPECT_EQ(lut.NumLevels, 33);
  // LoadFromDCPFile names the LUT with the path it was given, not with the profile name.
  EXPECT_EQ(lut.Name, file.string());
  ExpectPlausibleLut(lut, "D850");
  T3DLut plain;
  ASSERT_TRUE(LoadFromDCPFile(plain, file, false, nullptr, nullptr, report));
  EXPECT_GT(MaxDifference(lut, plain), 0.01f);  // the map does move colours
}

TEST(DcpRealProfiles, ImBackWithLookTableAndToneCurve) {
  VANTOREL_REQUIRE_SHARED(file, "imbraw2dng/ImBack ImB35mm.dcp");
  TDNGCameraProfile p;
  ASSERT_TRUE(Parse(p, vantorel::test::ReadFileBytes(file)));
  EXPECT_EQ(p.Copyright, "Stefan Hegny CC0");
  ASSERT_TRUE(p.LookTable);
  EXPECT_EQ(p.LookTable->Entries.size(), 90u * 30 * 30);
  EXPECT_EQ(p.LookTableEncoding, 1);
  EXPECT_EQ(p.ToneCurve.Points.size(), 1025u);
  EXPECT_EQ(p.EmbedPolicy, 3);
  for (const std::string& line : p.TagReport) EXPECT_EQ(line.find("INVALID"), std::string::npos) << line;
  // This line ends in the data offset, so it also checks that offsets are reported as found in a
  // file the test builder didn't write.
  EXPECT_NE(std::find(p.TagReport.begin(), p.TagReport.end(), "Look table: Tags = 50982,  Offset = 73634"),
            p.TagReport.end());

  ScopedRecordingSink boxes;
  T3DLut lut;
  TReport report;
  ASSERT_TRUE(LoadFromDCPFile(lut, file, true, nullptr, nullptr, report));
  // Twice the 90 divisions would be 180, which the upper limit brings down to 128.
  EXPECT_EQ(lut.NumLevels, 128);
  ExpectPlausibleLut(lut, "ImB35mm");
}

const std::filesystem::path kRawTherapeeDcps = "/usr/share/rawtherapee/dcpprofiles";

// The .dcp files under a folder, sorted; empty when it is absent.
std::vector<std::filesystem::path> DcpFilesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  // The empty list lets callers decide what a missing folder means: one skips its test, another
  // tries further folders.
  if (folder.empty() || !std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".dcp") files.push_back(entry.path());
  // The order of a directory walk is unspecified; sorting makes the runs, and the choice of
  // look-table profiles built, repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DcpRealProfiles, EveryRawTherapeeProfileParsesAndBuilds) {
  const std::filesystem::path folder = kRawTherapeeDcps;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "rawtherapee-data is not installed: " << folder;
  const std::vector<std::filesystem::path> files = DcpFilesUnder(folder);
  ScopedRecordingSink boxes;
  luttest::ScopedReportCapture reports;
  // Counts the profiles with a look table, including those whose LUT is not built.
  int lookTables = 0;
  for (const auto& file : files) {
    const std::string what = file.filename().string();
    TDNGCameraProfile p;
    ASSERT_TRUE(Parse(p, vantorel::test::ReadFileBytes(file))) << what;
    EXPECT_TRUE(p.HeaderReport.empty()) << what;
    for (const std::string& line : p.TagReport) {
      EXPECT_EQ(line.find("INVALID"), std::string::npos) << what << ": " << line;
      EXPECT_EQ(line.find("ERROR"), std::string::npos) << what << ": " << line;
    }
    EXPECT_FALSE(p.CameraModel.empty()) << what;
    EXPECT_GE(p.ColorPlanes, 3) << what;
    ASSERT_TRUE(p.HueSatMap1 || p.LookTable) << what;
    for (const auto* t : {p.HueSatMap1.get(), p.HueSatMap2.get(), p.LookTable.get()}) {
      if (!t) continue;
      // Comes before the lookups because an incomplete table leaves its arguments unchanged, and
      // the finite checks would then prove nothing.
      ASSERT_EQ(static_cast<int64_t>(t->Entries.size()), t->GridSize()) << what;
      for (float h = 0; h < 360; h += 7.5f) {
        // Lookup writes its results into its arguments, so the loop variable is copied and s and v
        // are set anew for each hue.
        float hh = h, s = 0.6f, v = 0.4f;
        t->Lookup(hh, s, v);
        ASSERT_TRUE(std::isfinite(hh) && std::isfinite(s) && std::isfinite(v)) << what;
      }
    }
    // Profiles with a look table make 128-level LUTs (about a second each):
    // two of them are built, every 33-level one is.
    if (p.LookTable && ++lookTables > 2) continue;
    T3DLut lut;
    TReport report;
    ASSERT_TRUE(LoadFromDCPXML(lut, p, true, nullptr, nullptr, report)) << what;
    ExpectPlausibleLut(lut, what);
  }
  // An almost empty folder would make the loop pass without testing much. The next check likewise
  // makes sure that more than two look tables were met.
  EXPECT_GT(files.size(), 100u);
  EXPECT_GT(lookTables, 2);
  EXPECT_EQ(boxes->Count(), 0u);
  EXPECT_TRUE(luttest::ScopedReportCapture::Texts().empty());
}

// Real profiles cut short (to 1 % and to half of their bytes, as a broken
// download leaves them) are refused, not turned into LUTs without tables.
TEST(DcpRealProfiles, ProfilesCutShortAreRefused) {
  // Starts with the installed profiles and adds the shared ones, so either source is enough to run
  // the test.
  std::vector<std::filesystem::path> files = DcpFilesUnder(kRawTherapeeDcps);
  const std::filesystem::path shared = vantorel::test::SharedDataFolder();
  for (const char* sub : {"rawtherapee-dcp", "imbraw2dng"})
    for (const auto& f : DcpFilesUnder(shared.empty() ? shared : shared / sub)) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "neither rawtherapee-data nor the shared fixtures are present";
  for (const auto& file : files) {
    const std::string bytes = vantorel::test::ReadFileBytes(file);
    for (const double part : {0.01, 0.5}) {
      const std::string what = file.filename().string() + " cut to " + std::to_string(part);
      // Sink and capture are made anew for each cut, so the count of reports below belongs to this
      // one load.
      ScopedRecordingSink boxes;
      luttest::ScopedReportCapture reports;
      T3DLut lut, before;
      luttest::MakeTwisted(lut, 3);
      luttest::MakeTwisted(before, 3);
      const std::string cut = bytes.substr(0, static_cast<size_t>(part * bytes.size()));
      ASSERT_FALSE(LoadFromDCP(lut, cut, "cut.dcp", true, nullptr, nullptr)) << what;
      EXPECT_TRUE(SameLut(lut, before)) << what;
      const auto& texts = luttest::ScopedReportCapture::Texts();
      // Exactly one report is wanted, and the next check reads texts[0], so the test can't go on
      // without it.
      ASSERT_EQ(texts.size(), 1u) << what;
      // rfind with position 0 matches only at the start of the text. The rest is left open,
      // because the place of the cut decides which error is found first.
      EXPECT_EQ(texts[0].rfind("Can't load DNG profile from cut.dcp: Error loading DNG, file corrupt, ", 0), 0u)
          << what << ": " << texts[0];
    }
  }
}

}  // namespace
