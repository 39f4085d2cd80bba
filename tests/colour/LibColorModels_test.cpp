/*
 * Tests the registry of colour models, its current selection and the converters between RGB in
 * 0..1 and three-value plane points A, B, C. Round trips run forward and then inverse, while the
 * reference tests compare converters with formulas written out in double precision. The inverse
 * may pull a point inwards to the model's gamut table, so the cube test works out whether that
 * happened before it compares colours. The selection lives outside the fixture, which therefore
 * puts the default back after a test; the reference tests call converters directly and need no
 * fixture.
 */
#include "colour/LibColorModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "colour/ColorLab.h"
#include "colour/ColorModelsHSP.h"
#include "colour/LogGamma.h"
#include "platform/PlatformMessages.h"

namespace {

// Restores the selection after each test.
class ColorModelsTest : public ::testing::Test {
protected:
  // Without this a leftover selection would reach the next test in the process;
  // SelectionIgnoresBitSevenAndUnknownIds expects the default at its start.
  void TearDown() override { SelectColorModel(DefaultColorModelId); }
};

// Id must equal the index, since other tests here reach models as ColorModels[id]. The names
// joined by ";" must spell the selector caption exactly, so adding or renaming a model means
// changing both.
TEST_F(ColorModelsTest, TableOfModelsMatchesSelectorCaption) {
  std::string joined;
  for (int i = 0; i < ColorModelCount; ++i) {
    EXPECT_EQ(ColorModels[i].Id, i);
    joined += (i ? ";" : "") + std::string(ColorModels[i].Name);
  }
  EXPECT_EQ(joined, ColorModelNamesList);
  EXPECT_EQ(ColorModels[0].ChromaScale, 1.24f);
  EXPECT_EQ(ColorModels[14].ChromaScale, 0.92f);
  EXPECT_EQ(ColorModels[6].ChromaScale, 1.05f);
}

TEST_F(ColorModelsTest, SelectionIgnoresBitSevenAndUnknownIds) {
  EXPECT_EQ(SelectedColorModel().Id, DefaultColorModelId);
  EXPECT_EQ(ColorModelForward(), RGBtoHSPeXYSingle);
  // 128 + 3 is 131; dropping bit 7 leaves 3.
  SelectColorModel(128 + 3);
  EXPECT_EQ(SelectedColorModel().Id, 3);
  EXPECT_EQ(ColorModelInverse(), MXYToRGB);
  EXPECT_EQ(ColorModelChromaScale(), 1.05f);
  // Neither 16 nor 127 names a model, so both calls leave model 3 selected instead of falling back
  // to the default.
  SelectColorModel(16);
  SelectColorModel(127);
  EXPECT_EQ(SelectedColorModel().Id, 3);
  SelectColorModel(0);
  EXPECT_EQ(ColorModelChromaScale(), 1.24f);
  EXPECT_EQ(ColorModelForward(), RGBToLABModel);
}

TEST_F(ColorModelsTest, StartUpCheckPasses) {
  // The sink has to exist before the start-up check runs, so that a message from it would be
  // counted.
  ScopedRecordingSink sink;
  InitializeColorModels();
  EXPECT_TRUE(CheckHSP3RoundTrip());
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_EQ(SelectedColorModel().Id, DefaultColorModelId);
}

// Whether the model's gamut table moves the plane point (a, b, c) on the way back.
bool TableClips(int id, float a, float b, float c) {
  // Works on copies because LimitModelChroma changes b and c in place. The comparison is exact, so
  // a point inside the limit has to come back bit for bit or it counts as moved.
  auto moved = [](float a0, float b0, float c0, TGamutTableId t) {
    float b1 = b0, c1 = c0;
    LimitModelChroma(a0, b1, c1, GamutTable(t));
    return b1 != b0 || c1 != c0;
  };
  // Undoes the two-thirds power compression with the sign kept: 25 becomes 100 * 0.25^1.5 = 12.5.
  // The sign is taken out first because pow of a negative base with a fractional exponent is NaN.
  auto expand = [](double v) { return v < 0 ? -100 * std::pow(-v / 100, 1.5) : 100 * std::pow(v / 100, 1.5); };
  switch (id) {
    case 0:
      // The forward converter scales C by 0.92; dividing restores the b* that the Lab table is
      // applied to.
      return moved(a, b, static_cast<float>(c / 0.92), TGamutTableId::Lab);
    case 1: {
      // Reverses the forward steps in the opposite order: half of C comes off B while C still has
      // its scaled value, and only then are the factors for negative axes removed. For B = -30, C
      // = -20, x becomes -30 + 10 = -20 and then -19, and y becomes -22, before both are expanded.
      // The sign test on x must see the shifted value.
      double x = b, y = c;
      if (y < 0) x -= y / 2;
      if (x < 0) x *= 0.95;
      if (y < 0) y *= 1.1;
      return moved(a, static_cast<float>(expand(x)), static_cast<float>(expand(y)), TGamutTableId::Lab);
    }
    case 2:
      return moved(a, b, c, TGamutTableId::LXY);
    case 3:
      return moved(a, b, c, TGamutTableId::MXY);
    case 4:
      return moved(a, b, c, TGamutTableId::MABe);
    case 5:
      return moved(a, b, c, TGamutTableId::MXYe);
    case 7:
    case 9:
      return moved(a, b, c, TGamutTableId::HSP);
    case 11:
    case 12: {
      // The polar limiter gets the angle in turns, measured from the C axis because b is the first
      // argument: b = 100, c = 0 gives 0.25. It shortens rho in place, hence the saved copy.
      float theta = static_cast<float>(std::atan2(double(b), double(c)) / (2 * M_PI));
      float rho = static_cast<float>(std::hypot(double(b), double(c)));
      const float before = rho;
      LimitPolarChroma(theta, rho, a, GamutTable(id == 11 ? TGamutTableId::HSP3 : TGamutTableId::HSPItten));
      return rho != before;
    }
    // Models without a case count as not clipped, so they have to round-trip the whole grid.
    default:
      return false;
  }
}

// Every model: inverse(forward(rgb)) = rgb within 0.001 on a 33^3 grid, except
// colours whose plane point the model's gamut table pulls in (counted and
// printed; they must stay a small share of the cube).
TEST_F(ColorModelsTest, EveryModelRoundTripsTheRgbCube) {
  for (const TColorModel& m : ColorModels) {
    int clipped = 0, total = 0;
    for (int ri = 0; ri <= 32; ++ri)
      for (int gi = 0; gi <= 32; ++gi)
        for (int bi = 0; bi <= 32; ++bi) {
          const float r = ri / 32.0f, g = gi / 32.0f, b = bi / 32.0f;
          float a, x, y, r2, g2, b2;
          m.Forward(a, x, y, r, g, b);
          m.Inverse(r2, g2, b2, a, x, y);
          ++total;
          // A clipped colour is counted but not compared, since the inverse then returns the
          // pulled-in colour and not the input.
          if (TableClips(m.Id, a, x, y)) {
            ++clipped;
            continue;
          }
          ASSERT_NEAR(r2, r, 0.001f) << m.Name << " at " << r << "," << g << "," << b;
          ASSERT_NEAR(g2, g, 0.001f) << m.Name << " at " << r << "," << g << "," << b;
          ASSERT_NEAR(b2, b, 0.001f) << m.Name << " at " << r << "," << g << "," << b;
        }
    if (clipped) std::printf("  %-9s %d of %d grid colours pulled in by the gamut table\n", m.Name, clipped, total);
    RecordProperty(std::string("clipped_") + m.Name, clipped);
    // The grid has 33^3 = 35937 colours and the integer division gives 179, so about half a
    // percent may be clipped.
    EXPECT_LE(clipped, total / 200) << m.Name;
  }
}

TEST_F(ColorModelsTest, WhiteBlackAndGrey) {
  // In these models A is the length of the RGB vector times 100 / sqrt(3), so white, with length
  // sqrt(3), gives 100.
  for (int id : {3, 4, 5}) {
    float a, b, c;
    ColorModels[id].Forward(a, b, c, 1, 1, 1);
    EXPECT_NEAR(a, 100.0f, 1e-4f) << ColorModels[id].Name;
  }
  for (int id : {14, 15}) {
    float a, b, c;
    ColorModels[id].Forward(a, b, c, 1, 1, 1);
    EXPECT_NEAR(a, 100.0f, 1e-4f);
    EXPECT_NEAR(b, 0.0f, 1e-5f);
    EXPECT_NEAR(c, 0.0f, 1e-5f);
  }
  // Black must land on the origin. EXPECT_NEAR also fails on NaN, so this catches a division by
  // zero in a converter that divides by a magnitude or width.
  for (const TColorModel& m : ColorModels) {
    float a, b, c;
    m.Forward(a, b, c, 0, 0, 0);
    EXPECT_NEAR(a, 0.0f, 1e-6f) << m.Name;
    EXPECT_NEAR(b, 0.0f, 1e-6f) << m.Name;
    EXPECT_NEAR(c, 0.0f, 1e-6f) << m.Name;
    for (float v : {0.1f, 0.5f, 0.9f}) {
      m.Forward(a, b, c, v, v, v);
      // LAB and LABn: the matrix and the white do not cancel exactly (a*, b*
      // within 0.01, which LABn's compression widens); YUV's published
      // coefficients leave 0.00225 per unit of grey in C.
      const float tol = m.Id == 0 ? 0.01f : m.Id == 1 ? 0.3f : m.Id == 13 ? 0.0025f : 1e-5f;
      EXPECT_NEAR(b, 0.0f, tol) << m.Name << " " << v;
      EXPECT_NEAR(c, 0.0f, tol) << m.Name << " " << v;
    }
  }
}

TEST_F(ColorModelsTest, LABnCompressionExample) {
  // RGBToLABn on a colour whose a*, b* are both negative, by its own steps.
  float l, la, lb;
  RGBToLab(l, la, lb, 0.1f, 0.5f, 0.7f);
  ASSERT_LT(la, 0);
  ASSERT_LT(lb, 0);
  float a, b, c;
  RGBToLABn(a, b, c, 0.1f, 0.5f, 0.7f);
  // Both inputs are negative, so both take the extra divisors, 0.95 for a* and 1.1 for b*. A b* of
  // -12.5 would give -100 * 0.125^(2/3) = -25 and then about -22.7.
  const double ca = -100 * std::pow(-la / 100.0, 2.0 / 3) / 0.95, cb = -100 * std::pow(-lb / 100.0, 2.0 / 3) / 1.1;
  EXPECT_NEAR(c, cb, 1e-4);
  // Half of C is added after C has been divided by 1.1; the inverse relies on this order.
  EXPECT_NEAR(b, ca + cb / 2, 1e-4);
  float r, g, bl;
  LABnToRGB(r, g, bl, a, b, c);
  EXPECT_NEAR(r, 0.1f, 1e-3f);
  EXPECT_NEAR(g, 0.5f, 1e-3f);
  EXPECT_NEAR(bl, 0.7f, 1e-3f);
}

TEST_F(ColorModelsTest, InverseEdgeCases) {
  float r, g, b;
  // Red is clamped, hence the exact comparison with 1. With C at 0, blue comes back as A / 100.
  YUVToRGB(r, g, b, 50, 160, 0);
  EXPECT_EQ(r, 1.0f);
  EXPECT_NEAR(g, 0.0f, 1e-6f);
  EXPECT_NEAR(b, 0.5f, 1e-6f);
  // The same 150 separates the two models: CMYK passes 1.5 through, while RGBW stops at 1.
  CMYKModelToRGB(r, g, b, 150, 0, 0);
  EXPECT_FLOAT_EQ(r, 1.5f);
  EXPECT_FLOAT_EQ(b, 1.5f);
  RGBWToRGB(r, g, b, 150, 0, 0);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(b, 1.0f);
  // MABe with |B| near 180: the tangent explodes but is held at 1000.
  MABeToRGB(r, g, b, 50, 179.9999f, 0);
  // Half of 179.9999 degrees is just short of 90, where the tangent is about 1.1 million.
  EXPECT_TRUE(std::isfinite(r) && std::isfinite(g) && std::isfinite(b));
  EXPECT_GE(r, 0.0f);
  EXPECT_LE(r, 1.0f);
}

TEST_F(ColorModelsTest, HSPeInverseEdgeCases) {
  float r, g, b;
  HSPeXYToRGB(r, g, b, 100, 0, 0);
  EXPECT_NEAR(r, 1.0f, 1e-5f);
  EXPECT_NEAR(g, 1.0f, 1e-5f);
  EXPECT_NEAR(b, 1.0f, 1e-5f);
  HSPeXYToRGB(r, g, b, 0, 0, 0);
  EXPECT_EQ(r + g + b, 0.0f);
  HSPeXYToRGB(r, g, b, 50, 0, 0);
  // On the neutral axis A = 50 is read as 0.5, turned into linear luminance and then sRGB-encoded.
  // The channels must agree exactly, not just closely.
  EXPECT_NEAR(r, LinearToGammaSRGB(GammaLStarToLinear(0.5f)), 2e-4f);
  EXPECT_EQ(r, g);
  // Radius above 100 behaves as 100.
  float r2, g2, b2;
  // Both points share the angle 0.3 and differ only in radius, 100 against 250, so equal colours
  // show the radius limit at work.
  HSPeXYToRGB(r, g, b, 40, 100 * std::cos(0.3f), 100 * std::sin(0.3f));
  HSPeXYToRGB(r2, g2, b2, 40, 250 * std::cos(0.3f), 250 * std::sin(0.3f));
  EXPECT_NEAR(r, r2, 1e-6f);
  EXPECT_NEAR(g, g2, 1e-6f);
  EXPECT_NEAR(b, b2, 1e-6f);
  // Negative A: target luminance 1 - Y(20), no sRGB encoding.
  HSPeXYToRGB(r, g, b, -20, 0, 0);
  // The sign selects the other formula; the size of A goes in as 20 / 100.
  const float want = 1.0f - GammaLStarToLinear(0.2f);
  EXPECT_NEAR(r, want, 1e-5f);
  EXPECT_NEAR(b, want, 1e-5f);
}

TEST_F(ColorModelsTest, HSPForwardReferencePoints) {
  float a, b, c;
  // Red has hue 0, and this plane puts hue 0 at 45 degrees: 100 * cos(pi/4) = 70.7107 on both
  // axes.
  RGBtoHSPnXYSingle(a, b, c, 1, 0, 0);
  EXPECT_NEAR(b, 70.7107f, 1e-3f);
  EXPECT_NEAR(c, 70.7107f, 1e-3f);
  // The Itten plane has its own orientation, with red at -30 degrees, so the 45 degree offset does
  // not carry over.
  RGBToHSPIttenXY(a, b, c, 1, 0, 0);
  EXPECT_NEAR(std::atan2(c, b), -M_PI / 6, 1e-5);
  float h, s2, l;
  RGBtoHSP2Single(h, s2, l, 1, 1, 0);
  EXPECT_NEAR(h, 1.0f / 6, 1e-6f);
  // Grey has no hue; exactly 0 is expected for hue and saturation.
  RGBtoHSP2Single(h, s2, l, 0.4f, 0.4f, 0.4f);
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(s2, 0.0f);
  // This variant puts red at 1/6, the value RGBtoHSP2Single gives for yellow, so hues from the two
  // routines must not be mixed.
  RGBtoHSP2pSingle(h, s2, l, 1, 0, 0);
  EXPECT_NEAR(h, 1.0f / 6, 1e-6f);
  RGBtoHSP2pSingle(h, s2, l, 0, 0, 1);
  EXPECT_NEAR(h, 5.0f / 6, 1e-6f);
  // Yellow has full symmetric saturation (max + min = 1 is not above 1).
  RGBtoHSPeXYSingle(a, b, c, 1, 1, 0);
  EXPECT_NEAR(std::hypot(b, c), 100.0f, 1e-3f);
  for (float v : {0.2f, 0.7f}) {
    RGBtoHSP3XYSingle(a, b, c, v, v, v);
    EXPECT_EQ(b, 0.0f);
    EXPECT_NEAR(a, 100 * LinearToGammaLStar(GammaSRGBToLinear(v)), 1e-2f);
  }
  float r, g, bl;
  // Runs the opposite way, polar to RGB and back. Hue and saturation are fractions, while the
  // lightness is on a scale of 100, hence its larger tolerance.
  HSPToRGBBase(r, g, bl, 0.1f, 0.25f, 60);
  RGBtoHSP2Single(h, s2, l, r, g, bl);
  EXPECT_NEAR(h, 0.1f, 2e-3f);
  EXPECT_NEAR(s2, 0.25f, 2e-3f);
  EXPECT_NEAR(l, 60, 0.05f);
}

TEST_F(ColorModelsTest, LimitedInversePullsBackAlongTheAngle) {
  // Far outside the HSP table's limit: the result equals the one at the limit.
  const float ang = 1.1f;
  const TGamutChromaTable& t = GamutTable(TGamutTableId::HSP);
  (void)t;
  float r1, g1, b1, r2, g2, b2;
  HSPnXYToRGB(r1, g1, b1, 85, 95 * std::cos(ang), 95 * std::sin(ang));
  float b = 95 * std::cos(ang), c = 95 * std::sin(ang);
  LimitModelChroma(85, b, c, GamutTable(TGamutTableId::HSP));
  // Shows that the limiter acted. Were radius 95 inside the table, the two inverses below would
  // agree trivially.
  EXPECT_LT(std::hypot(b, c), 95.0f);
  EXPECT_NEAR(std::atan2(c, b), ang, 1e-5);
  HSPnXYToRGB(r2, g2, b2, 85, b, c);
  EXPECT_NEAR(r1, r2, 1e-5f);
  EXPECT_NEAR(g1, g2, 1e-5f);
  EXPECT_NEAR(b1, b2, 1e-5f);
}

TEST_F(ColorModelsTest, SXYePolarFormRoundTrips) {
  float hue, chroma, l, r, g, b;
  RGBToSXYeHue(hue, chroma, l, 0.8f, 0.3f, 0.2f);
  // Hue is a fraction of a turn with the upper end open, so a full turn has to wrap to 0.
  EXPECT_GE(hue, 0.0f);
  EXPECT_LT(hue, 1.0f);
  SXYeHueToRGB(r, g, b, hue, chroma, l);
  EXPECT_NEAR(r, 0.8f, 1e-3f);
  EXPECT_NEAR(g, 0.3f, 1e-3f);
  EXPECT_NEAR(b, 0.2f, 1e-3f);
}

}  // namespace

namespace {

// Not-a-number and infinite inputs must neither crash nor reach an integer
// conversion; the clamped inverses hand back colours inside 0..1.
TEST_F(ColorModelsTest, NonFiniteInputsStaySafe) {
  // 1e30 is finite, but its square overflows a float, so it covers sums of squares that turn
  // infinite halfway through a converter.
  const float bad[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f};
  for (const TColorModel& m : ColorModels) {
    for (float v : bad) {
      // The bad value goes into one component at a time, mixed with ordinary ones, and then into
      // all three.
      const float inputs[][3] = {{v, 0.5f, 0.5f}, {0.5f, v, 0.5f}, {0.5f, 0.5f, v}, {v, v, v}};
      for (const auto& in : inputs) {
        float a, b, c;
        m.Forward(a, b, c, in[0], in[1], in[2]);
        float r, g, bl;
        // Takes the same triple directly as a plane point, so this check does not depend on what
        // Forward produced.
        m.Inverse(r, g, bl, in[0], in[1], in[2]);
        if (m.Id == 14) continue;  // CMYK has no upper clamp by design
        for (float x : {r, g, bl}) {
          EXPECT_FALSE(x < 0.0f) << m.Name << " " << v;
          EXPECT_FALSE(x > 1.0f) << m.Name << " " << v;
        }
      }
    }
  }
}

}  // namespace

namespace {

// The converters' cube roots, arc tangents, sines and cosines are quick
// versions of the library functions. Here the forward converters are written
// once more with the library functions, straight from their formulas, and
// must agree within 1e-6 of full scale (100 on every plane axis and on the
// lightness) on a dense grid of the cube, edges included; the inverses that
// use those functions must agree within 1e-6 (relative above 1) on a grid of
// their planes.
constexpr double kRefPi = 3.14159265358979323846;
// This is 100 / sqrt(3), which makes the length of white, sqrt(3), read as 100.
constexpr double kRefMagToA = 57.73502692;

// Two-thirds power with the sign kept; 0 and +-100 map to themselves. 12.5 gives 100 *
// cbrt(0.015625) = 25.
double RefCompress(double v) {
  if (v == 0) return 0;
  const double q = std::fabs(v) / 100.0;
  return (v < 0 ? -100.0 : 100.0) * std::cbrt(q * q);
}
// Inverse of RefCompress, as q * sqrt(q) is q^1.5: 25 gives 100 * 0.25 * 0.5 = 12.5.
double RefExpand(double v) {
  const double q = std::fabs(v) / 100.0;
  return (v < 0 ? -100.0 : 100.0) * q * std::sqrt(q);
}
// Together with RefProjY this gives the position across the grey axis: both are 0 when r = g = b.
double RefProjX(double r, double g) { return 0.8660254 * r - 0.8660254 * g; }
double RefProjY(double r, double g, double b) { return 0.5 * r + 0.5 * g - b; }
double RefLabF(double t) { return t <= 0.008856 ? 7.787 * t + 16.0 / 116.0 : std::cbrt(t); }
// The MABe projections are divided by this, so the clamp keeps it well away from 0. Black gives 1
// (the upper limit) and white about 0.34.
double RefMABeWidth(double m) {
  const double h = (1.3 - m * 0.57735 * 0.62) * 1.085;
  return std::clamp(h * h * h * h * h + 0.125, 0.2, 1.0);
}
// The sine is 0 at black and at white (m = sqrt(3)). The added terms keep the divisor above 0:
// 0.0115 at black.
double RefMXYeWidth(double m) { return (std::sin(kRefPi * 0.57735 * m) + 0.01 + 0.5735 * 0.1 * m) * 1.15; }
// Same idea for a mean in 0..1: 0.005 at black and 0.105 at white.
double RefSXYeWidth(double a) { return std::sin(kRefPi * a) + 0.005 + 0.1 * a; }
// The switch point is 903.3 * 0.008856, the lightness at which the forward formula changes from
// its line to the cube root.
double RefLightnessToY(double a) { return a <= 7.9996248 ? a / 903.3 : std::pow((a + 16.0) / 116.0, 3.0); }

// Finds the colour with vector length m and projections x and y. xc is r - g, so g = b - xc/2 + y
// and r = g + xc; putting these into r^2 + g^2 + b^2 = m^2 leaves a quadratic in b, of which the
// larger root is taken. For white, m^2 = 3 and x = y = 0, so d = 36 and b = 6 / 6 = 1.
void RefMagnitudeSolve(double m, double x, double y, double out[3]) {
  const double xc = x / 0.8660254;
  // d is negative when no colour of length m has these projections. Holding it at 0 keeps the
  // square root from giving NaN.
  const double d = std::max(0.0, 16 * y * y - 12.0 * (xc * xc / 2 + 2 * y * y - m * m));
  out[2] = (std::sqrt(d) - 4 * y) / 6.0;
  out[1] = out[2] - xc / 2 + y;
  out[0] = xc + out[1];
}

// The linearisation comes from the project's own function, so only the steps after it are
// independent. It overwrites the by-value r, g, b.
void RefLab(float r, float g, float b, double lab[3]) {
  GammaSRGBToLinear3Lut(r, g, b);
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
  const double z = 0.0193339 * r + 0.119192 * g + 0.9503041 * b;
  lab[0] = y > 0.008856 ? 116.0 * std::cbrt(y) - 16.0 : 903.3 * y;
  // The x row sums to 0.95047, not 0.950456, so white gets an a* of about 0.002 instead of 0.
  lab[1] = 500.0 * (RefLabF(x / 0.950456) - RefLabF(y));
  lab[2] = 200.0 * (RefLabF(y) - RefLabF(z / 1.088754));
}

// A, B, C of model id by the plain formulas; false for models without quick
// functions in their forward path.
std::string Sci(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", v);
  return text;
}

// A NaN in out tells the caller to leave that component out of the comparison.
bool RefForward(int id, float r, float g, float b, double out[3]) {
  // Taken from the sRGB-encoded values as passed in; the cases that need linear light convert r,
  // g, b afterwards.
  const double mag = std::sqrt(double(r) * r + double(g) * g + double(b) * b);
  switch (id) {
    case 0:
      RefLab(r, g, b, out);
      out[2] *= 0.92;
      return true;
    case 1: {
      RefLab(r, g, b, out);
      // The order matters: x receives half of y after y has been divided by 1.1. Compressed values
      // of -19 and -22 become -20 and -20, and then x = -30.
      double x = RefCompress(out[1]), y = RefCompress(out[2]);
      if (x < 0) x /= 0.95;
      if (y < 0) y /= 1.1;
      if (y < 0) x += y / 2;
      out[1] = x, out[2] = y;
      return true;
    }
    case 3:
      out[0] = kRefMagToA * mag;
      out[1] = RefCompress(112.0 * RefProjX(r, g));
      out[2] = RefCompress(98.0 * RefProjY(r, g, b));
      return true;
    case 4: {
      const double l = RefMABeWidth(mag);
      out[0] = kRefMagToA * mag;
      // Twice the angle in degrees, so a ratio of 1 gives 90 and the axis ends at +-180. At black,
      // atan2(0, 0) is 0, where a plain division would give NaN.
      out[1] = std::atan2(RefProjX(r, g) / l, mag) * 360.0 / kRefPi;
      out[2] = std::atan2(RefProjY(r, g, b) / l, mag) * 360.0 / kRefPi;
      return true;
    }
    case 5: {
      const double s = RefMXYeWidth(mag);
      out[0] = kRefMagToA * mag;
      out[1] = RefCompress(70.0 * RefProjX(r, g) / s);
      out[2] = RefCompress(70.0 * RefProjY(r, g, b) / s);
      return true;
    }
    case 6: {
      // Replaces r, g, b, so the mean and both projections below are in linear light.
      GammaSRGBToLinear3Lut(r, g, b);
      const double m = (double(r) + g + b) / 3.0, s = RefSXYeWidth(m);
      out[0] = std::max(0.0, m <= 0.008856 ? 903.3 * m : 116.0 * std::cbrt(m) - 16.0);
      out[1] = RefCompress(100.0 * RefProjX(r, g) / s);
      out[2] = RefCompress(90.0 * RefProjY(r, g, b) / s);
      return true;
    }
    case 7:
    case 9:
    case 11: {
      // Hue and saturation from the converters' own polar routines; the
      // plane point is the radius at angle 2*pi*hue + pi/4.
      float h, s2, l;
      if (id == 11)
        RGBtoHSP3Single(h, s2, l, r, g, b);
      else
        RGBtoHSP2Single(h, s2, l, r, g, b);
      // Model 7 plots the square root of the saturation, so 0.25 lies at radius 50; models 9 and
      // 11 use it directly.
      const double radius = id == 7 ? std::sqrt(double(s2)) : s2;
      const double phi = 2 * kRefPi * h + kRefPi / 4;
      out[0] = NAN;  // the lightness has no quick function in its path
      out[1] = 100.0 * radius * std::cos(phi);
      out[2] = 100.0 * radius * std::sin(phi);
      return true;
    }
    default:
      return false;
  }
}

TEST(ColorModelReferenceTest, ForwardConvertersFollowThePlainFormulas) {
  // 41 steps per channel, with 0 and 1 both hit exactly, make 68921 colours per model.
  constexpr int kSteps = 40;
  for (const TColorModel& m : ColorModels) {
    double worst = 0;
    double ref[3];
    bool any = false;
    for (int ri = 0; ri <= kSteps; ++ri)
      for (int gi = 0; gi <= kSteps; ++gi)
        for (int bi = 0; bi <= kSteps; ++bi) {
          const float r = float(ri) / kSteps, g = float(gi) / kSteps, b = float(bi) / kSteps;
          if (!RefForward(m.Id, r, g, b, ref)) continue;
          any = true;
          float out[3];
          m.Forward(out[0], out[1], out[2], r, g, b);
          for (int k = 0; k < 3; ++k)
            if (!std::isnan(ref[k])) worst = std::max(worst, std::fabs(out[k] - ref[k]) / 100.0);
          ASSERT_LE(worst, 1e-6) << m.Name << " at " << r << "," << g << "," << b;
        }
    if (any) RecordProperty(std::string("worst_forward_") + m.Name, Sci(worst));
  }
}

TEST(ColorModelReferenceTest, InversesFollowThePlainFormulas) {
  struct TCase {
    const char* Name;
    double Range;  // of B and C
    // The plane point comes first and the colour last, the reverse of SXYeToRGB, which is why that
    // entry goes through a lambda.
    void (*Fast)(float a, float b, float c, float& r, float& g, float& bl);
    void (*Ref)(double a, double b, double c, double out[3]);
  };
  const TCase cases[] = {
      {"MXY", 150, vantorel::detail::MXYToRGBUnlimited,
       [](double a, double b, double c, double out[3]) {
         RefMagnitudeSolve(a / kRefMagToA, RefExpand(b) / 112.0, RefExpand(c) / 98.0, out);
       }},
      {"MABe", 180, vantorel::detail::MABeToRGBUnlimited,
       [](double a, double b, double c, double out[3]) {
         const double m = a / kRefMagToA;
         // At B = +-180 the tangent is enormous, so the product is limited here, before the width
         // is applied. At m = 0 it is 0.
         const double x = std::clamp(std::tan(b * kRefPi / 360.0) * m, -1000.0, 1000.0);
         const double y = std::clamp(std::tan(c * kRefPi / 360.0) * m, -1000.0, 1000.0);
         const double l = RefMABeWidth(m);
         RefMagnitudeSolve(m, x * l, y * l, out);
       }},
      {"MXYe", 150, vantorel::detail::MXYeToRGBUnlimited,
       [](double a, double b, double c, double out[3]) {
         const double m = a / kRefMagToA, s = RefMXYeWidth(m);
         RefMagnitudeSolve(m, s * RefExpand(b) / 70.0, s * RefExpand(c) / 70.0, out);
       }},
      {"SXYe", 150, [](float a, float b, float c, float& r, float& g, float& bl) { SXYeToRGB(r, g, bl, a, b, c); },
       [](double a, double b, double c, double out[3]) {
         const double m = RefLightnessToY(a), s = RefSXYeWidth(m);
         const double x = RefExpand(b) / 100.0 * s, y = RefExpand(c) / 90.0 * s;
         // Solves a linear system, with no root needed: i is r - g, j is i / 3, and the three sums
         // have mean m and projections x and y.
         const double f = 0.577350271 * x, h = (y - f) / 3.0, i = 1.1547005 * x, j = 0.38490016666666665 * x;
         // Clamped before encoding, so the sRGB step receives values in 0..1.
         float rgb[3] = {std::clamp(float(i + m + h - j), 0.0f, 1.0f), std::clamp(float(h + m - j), 0.0f, 1.0f),
                         std::clamp(float(f - y + m + h - i / 3.0), 0.0f, 1.0f)};
         LinearToGammaSRGB3Lut(rgb[0], rgb[1], rgb[2]);
         for (int k = 0; k < 3; ++k) out[k] = rgb[k];
       }},
  };
  for (const TCase& tc : cases) {
    double worst = 0;
    for (int ai = 0; ai <= 50; ++ai)
      for (int bi = -20; bi <= 20; ++bi)
        for (int ci = -20; ci <= 20; ++ci) {
          // A runs 0..100 in steps of 2, while B and C reach both ends of the range in 41 steps.
          const float a = 2.0f * ai, b = float(tc.Range * bi / 20), c = float(tc.Range * ci / 20);
          float out[3];
          double ref[3];
          tc.Fast(a, b, c, out[0], out[1], out[2]);
          tc.Ref(a, b, c, ref);
          // The unlimited inverses can go far beyond 1. Near 1000, neighbouring floats are about
          // 6e-5 apart, so an absolute limit of 1e-6 could not be met there.
          for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::fabs(out[k] - ref[k]) / std::max(1.0, std::fabs(ref[k])));
          ASSERT_LE(worst, 1e-6) << tc.Name << " at " << a << "," << b << "," << c;
        }
    RecordProperty(std::string("worst_inverse_") + tc.Name, Sci(worst));
  }
}

}  // namespace
