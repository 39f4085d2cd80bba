#include "matching/LutDecomposition.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>
#include <algorithm>

#include "lut/EnvelopeDots.h"
#include "lut/Lib3DLUT.h"

namespace {

using TChannelFn = std::function<float(float)>;

// A LUT of N levels whose node (r, g, b) holds Fn(r, g, b).
void FillLut(T3DLut& lut, int32_t n, const std::function<void(float&, float&, float&)>& fn) {
  ASSERT_TRUE(lut.SetSize(n));
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        float x = float(r) / float(n - 1), y = float(g) / float(n - 1), z = float(b) / float(n - 1);
        fn(x, y, z);
        const size_t i = size_t(r + n * (g + n * b));
        lut.R[i] = x;
        lut.G[i] = y;
        lut.B[i] = z;
      }
}

// The largest distance of a node from the identity, over the nodes Keep accepts.
double IdentityError(const T3DLut& lut, const std::function<bool(float, float, float)>& keep = {}) {
  const int32_t n = lut.NumLevels;
  double worst = 0;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        const float x = float(r) / float(n - 1), y = float(g) / float(n - 1), z = float(b) / float(n - 1);
        if (keep && !keep(x, y, z)) continue;
        const size_t i = size_t(r + n * (g + n * b));
        worst = std::max({worst, std::fabs(double(lut.R[i]) - x), std::fabs(double(lut.G[i]) - y),
                          std::fabs(double(lut.B[i]) - z)});
      }
  return worst;
}

// Gentle curves: slopes between about 0.69 and 1.31.
float CurveR(float x) { return x + 0.1f * std::sin(float(std::numbers::pi) * x); }
float CurveG(float x) { return x - 0.1f * std::sin(float(std::numbers::pi) * x); }
float CurveB(float x) { return x + 0.05f * std::sin(2 * float(std::numbers::pi) * x); }

}  // namespace

TEST(LutDecomposition, MarkLutChanged) {
  EXPECT_EQ(MarkLutChanged("Look"), "Look*");
  EXPECT_EQ(MarkLutChanged("Look*"), "Look*");
  EXPECT_EQ(MarkLutChanged("Look***"), "Look*");
  EXPECT_EQ(MarkLutChanged(""), "*");
}

TEST(LutDecomposition, CurvesComeOutOfTheLutAtInputAndOutput) {
  for (const int32_t position : {ExtLutPosition::Input, ExtLutPosition::Middle, ExtLutPosition::Output}) {
    T3DLut ext;
    FillLut(ext, 33, [](float& r, float& g, float& b) {
      r = CurveR(r);
      g = CurveG(g);
      b = CurveB(b);
    });
    TEnvelopeDots r, g, b;
    ASSERT_TRUE(ExtractCurvesFromExtLut(ext, position, false, r, g, b));
    EXPECT_LT(IdentityError(ext), 1.0 / 255) << position;
    // The curves carry what the LUT did.
    for (const float x : {0.1f, 0.3f, 0.5f, 0.8f}) {
      EXPECT_NEAR(r.GetValueS(x * 16384) / 32767, CurveR(x), 1.0 / 255) << x;
      EXPECT_NEAR(g.GetValueS(x * 16384) / 32767, CurveG(x), 1.0 / 255) << x;
      EXPECT_NEAR(b.GetValueS(x * 16384) / 32767, CurveB(x), 1.0 / 255) << x;
    }
  }
}

TEST(LutDecomposition, RefusedPositionTouchesNothing) {
  for (const int32_t position : {ExtLutPosition::AfterWB, ExtLutPosition::Mask, ExtLutPosition::MaskedAlt}) {
    T3DLut ext;
    FillLut(ext, 9, [](float& r, float&, float&) { r = CurveR(r); });
    TEnvelopeDots r, g, b;
    r.Reset(2);
    r.AddPoint(8000, 9000, 100);
    g.Reset(2);
    b.Reset(2);
    EXPECT_FALSE(ExtractCurvesFromExtLut(ext, position, false, r, g, b));
    EXPECT_EQ(r.Count(), 3);
    EXPECT_EQ(r.Point(1).Y, 9000);
    EXPECT_FLOAT_EQ(ext.R[4], CurveR(0.5f));
  }
}

TEST(LutDecomposition, MixerCompensation) {
  // A matrix whose rows sum to 1, and its inverse.
  const std::array<std::array<double, 3>, 3> m{{{0.8, 0.15, 0.05}, {0.1, 0.85, 0.05}, {0.05, 0.15, 0.8}}};
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  std::array<std::array<double, 3>, 3> inv{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
      inv[size_t(i)][size_t(j)] = (m[size_t(a)][size_t(c)] * m[size_t(b)][size_t(d)] -
                                   m[size_t(a)][size_t(d)] * m[size_t(b)][size_t(c)]) / det;
    }
  auto apply = [](const std::array<std::array<double, 3>, 3>& k, float& r, float& g, float& b, bool clamp) {
    const double x = r, y = g, z = b;
    r = float(k[0][0] * x + k[0][1] * y + k[0][2] * z);
    g = float(k[1][0] * x + k[1][1] * y + k[1][2] * z);
    b = float(k[2][0] * x + k[2][1] * y + k[2][2] * z);
    if (clamp) {
      r = std::clamp(r, 0.0f, 1.0f);
      g = std::clamp(g, 0.0f, 1.0f);
      b = std::clamp(b, 0.0f, 1.0f);
    }
  };
  auto inGamut = [&](float r, float g, float b) {
    apply(inv, r, g, b, false);
    return r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1;
  };
  // 33 levels: the tricubic lookup repeats the edge nodes, which bends a
  // linear LUT in the outer cells of a coarser grid.
  T3DLut inverse;
  FillLut(inverse, 33, [&](float& r, float& g, float& b) { apply(inv, r, g, b, true); });
  for (const int32_t position : {ExtLutPosition::Input, ExtLutPosition::AfterWB, ExtLutPosition::Middle,
                                 ExtLutPosition::Output, ExtLutPosition::Mask}) {
    T3DLut ext;
    FillLut(ext, 33, [&](float& r, float& g, float& b) { apply(m, r, g, b, false); });
    CompensateExtLutForMixer(ext, inverse, position);
    EXPECT_LT(IdentityError(ext, inGamut), 1.0 / 255) << position;
  }
}

TEST(LutDecomposition, ABSearchTries) {
  struct TCase {
    bool Search, Double;
    int Calls;
  };
  for (const TCase c : {TCase{false, false, 1}, TCase{false, true, 1}, TCase{true, false, 2 * 2 * 16 + 1},
                        TCase{true, true, 8 * 2 * 2 * 16 + 1}}) {
    int calls = 0;
    TABSearchTry current;
    std::vector<TABSearchTry> applied;
    TABSearchHooks hooks;
    hooks.Double = c.Double;
    hooks.Apply = [&](const TABSearchTry& t) {
      current = t;
      applied.push_back(t);
    };
    // The error is smallest for model 5, circular, twisted, balance 3/7;
    // later equal errors do not replace the first.
    hooks.FitAndMeasure = [&] {
      ++calls;
      double e = std::abs(current.Model - 5) + (current.Shape == 1 ? 0 : 1) + (current.Twist > 0.5f ? 0 : 1);
      if (c.Double) e += std::abs(current.Balance - 3.0f / 7.0f);
      return e + 0.25;
    };
    TABSearchTry best;
    best.Model = -7;
    const double error = OptimizeABSearch(c.Search, hooks, &best);
    EXPECT_EQ(calls, c.Calls);
    if (!c.Search) {
      EXPECT_TRUE(applied.empty());
      EXPECT_EQ(best.Model, -7);
      continue;
    }
    EXPECT_EQ(best.Model, 5);
    EXPECT_EQ(best.Shape, 1);
    EXPECT_EQ(best.Twist, 1.0f);
    EXPECT_NEAR(best.Balance, c.Double ? 3.0f / 7.0f : -1.0f, 1e-6);
    EXPECT_EQ(applied.back().Model, 5);
    EXPECT_NEAR(error, 0.25, 1e-6);
    // The first try is model 0, rectangular, untwisted, balance 0 with Double.
    EXPECT_EQ(applied.front().Model, 0);
    EXPECT_EQ(applied.front().Shape, 0);
    EXPECT_EQ(applied.front().Twist, 0.0f);
    EXPECT_EQ(applied.front().Balance, c.Double ? 0.0f : -1.0f);
  }
}
