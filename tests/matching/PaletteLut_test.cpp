#include "matching/PaletteLut.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "lut/Lib3DLUT.h"

namespace {

struct TFalloffCase {
  double X, Expected, Tolerance;
};

class PaletteFalloff : public testing::TestWithParam<TFalloffCase> {};

TEST_P(PaletteFalloff, Table) {
  const TFalloffCase c = GetParam();
  EXPECT_NEAR(::PaletteFalloff(c.X), c.Expected, c.Tolerance) << c.X;
  EXPECT_NEAR(::PaletteFalloff(-c.X), c.Expected, c.Tolerance) << -c.X;
}

INSTANTIATE_TEST_SUITE_P(Cases, PaletteFalloff,
                         testing::Values(TFalloffCase{0.0, 1.0, 0}, TFalloffCase{0.5, 1.0, 0},
                                         TFalloffCase{0.7, 1.0, 0}, TFalloffCase{0.8, 0.787, 0.001},
                                         TFalloffCase{0.9, 0.306, 0.001}, TFalloffCase{0.999, 0.0, 0.01},
                                         TFalloffCase{1.0, 0.0, 0}, TFalloffCase{1.5, 0.0, 0}));

constexpr uint32_t Colour(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

float Node(const T3DLut& lut, const float* plane, int r, int g, int b) {
  return plane[r + lut.NumLevels * (g + lut.NumLevels * b)];
}

}  // namespace

TEST(PaletteLut, DerivedNumbers) {
  TPaletteLutSettings s;
  s.Colours[0] = {Colour(200, 0, 0), Colour(0, 200, 0), true, 100, -40, 10};
  s.Colours[1] = {Colour(200, 0, 0), Colour(0, 200, 0), true, -100, 20, 0};
  s.Colours[2] = {Colour(200, 0, 0), Colour(0, 200, 0), true, 0, 0, 100};
  s.Total = true;
  const TPaletteLut total(s);
  EXPECT_EQ(total.Derived(0).PriorityWeight, 0);
  EXPECT_EQ(total.Derived(1).PriorityWeight, 51200);
  EXPECT_EQ(total.Derived(2).PriorityWeight, 50);
  EXPECT_EQ(total.Derived(0).ABRadius, 102);
  EXPECT_EQ(total.Derived(1).ABRadius, 2);
  EXPECT_EQ(total.Derived(2).ABRadius, 52);
  EXPECT_EQ(total.Derived(0).Amount, 60);
  EXPECT_EQ(total.Derived(1).Amount, 160);
  EXPECT_EQ(total.Derived(0).LumFactor, 1000 / 12);
  EXPECT_EQ(total.Derived(2).LumFactor, 1000 / 102);
  s.Total = false;
  const TPaletteLut soft(s);
  EXPECT_EQ(soft.Derived(0).LumFactor, 32);
  EXPECT_EQ(soft.Derived(1).LumFactor, 2);
}

TEST(PaletteLut, PriorityHundredPicksByLightnessAlone) {
  TPaletteLutSettings s;
  s.Total = true;
  // Colour 0: far in a/b but at the node's lightness, priority 100.
  // Colour 1: at the node's a/b but darker.
  const uint32_t node = Colour(128, 128, 128);
  s.Colours[0] = {Colour(190, 70, 150), Colour(190, 70, 150), true, 100, 0, 50};
  s.Colours[1] = {Colour(60, 60, 60), Colour(60, 60, 60), true, 0, 0, 50};
  const TLab8 n = UnpackLab8(ColorToLab(node));
  const TPaletteLut lut(s);
  ASSERT_EQ(lut.Derived(0).PriorityWeight, 0);
  ASSERT_LT(std::abs(lut.Derived(0).S.L - n.L), std::abs(lut.Derived(1).S.L - n.L));
  EXPECT_EQ(lut.Nearest(n), 0);
  // With equal priorities the a/b distance wins instead.
  s.Colours[0].Priority = 0;
  EXPECT_EQ(TPaletteLut(s).Nearest(n), 1);
  // An invisible colour never wins; none visible gives none.
  s.Colours[1].Visible = false;
  EXPECT_EQ(TPaletteLut(s).Nearest(n), 0);
  s.Colours[0].Visible = false;
  EXPECT_EQ(TPaletteLut(s).Nearest(n), -1);
}

TEST(PaletteLut, ColourOnItselfShrinksItsNeighbourhood) {
  TPaletteLutSettings s;
  s.Colours[0] = {Colour(128, 128, 128), Colour(128, 128, 128), true, 0, 0, 50};
  s.Luminosity = 0;
  const TPaletteLut lut(s);
  const TLab8 src = lut.Derived(0).S;
  for (const int k : {-40, -7, 5, 30}) {
    const TLab8 node{120, src.A + k, src.B - k};
    const TLabRecord out = lut.BlendLab(0, node);
    // The packing wrote a* as k*100/127 more than the source; it comes back
    // as k*100/128.
    EXPECT_NEAR(out.a, (src.A + k - 128) * 100.0 / 128.0, 1e-4) << k;
    EXPECT_NEAR(out.b, (src.B - k - 128) * 100.0 / 128.0, 1e-4) << k;
    EXPECT_NEAR(out.L, 120 * 100.0 / 255.0, 1e-4);
  }
  // The variation limit bounds the carried spread.
  const TLab8 far{120, src.A + 90, src.B};
  EXPECT_NEAR(lut.BlendLab(0, far).a, (src.A + 50 - 128) * 100.0 / 128.0, 1e-4);
}

TEST(PaletteLut, LuminositySliderCarriesTheTargetsLightness) {
  TPaletteLutSettings s;
  s.Colours[0] = {Colour(100, 100, 100), Colour(200, 200, 200), true, 0, 0, 50};
  s.Luminosity = 255;
  const TPaletteLut lut(s);
  const TLab8 node = lut.Derived(0).S;
  const double ratio = double(lut.Derived(0).T.L + 1) / double(lut.Derived(0).S.L + 1);
  EXPECT_NEAR(lut.BlendLab(0, node).L, node.L * 100.0 / 255.0 * ratio, 1e-3);
}

TEST(PaletteLut, FillSoftModeMovesTheSourceAndKeepsTheRest) {
  TPaletteLutSettings s;
  s.SmoothItem = 0;
  s.Colours[0] = {Colour(255, 0, 0), Colour(0, 255, 0), true, 0, 0, 50};
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(17));
  TPaletteLut(s).Fill(lut, -1);
  // The source node becomes (nearly) the target.
  EXPECT_LT(Node(lut, lut.R.get(), 16, 0, 0), 0.25f);
  EXPECT_GT(Node(lut, lut.G.get(), 16, 0, 0), 0.35f);
  // Far away (blue, white) the LUT is the identity.
  EXPECT_FLOAT_EQ(Node(lut, lut.B.get(), 0, 0, 16), 1.0f);
  EXPECT_FLOAT_EQ(Node(lut, lut.R.get(), 0, 0, 16), 0.0f);
  EXPECT_FLOAT_EQ(Node(lut, lut.R.get(), 16, 16, 16), 1.0f);
  EXPECT_FLOAT_EQ(Node(lut, lut.G.get(), 4, 8, 12), 0.5f);
}

TEST(PaletteLut, SingleColourPreviewIsAMask) {
  TPaletteLutSettings s;
  s.SmoothItem = 4;  // previews are never smoothed
  s.Colours[0] = {Colour(0, 0, 255), Colour(0, 0, 255), true, 0, 0, 50};
  s.Colours[2] = {Colour(255, 0, 0), Colour(0, 255, 0), true, 0, 0, 50};
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(17));
  TPaletteLut(s).Fill(lut, 2);
  // Colour 3's own source shows as its identity colour, far away is black.
  EXPECT_FLOAT_EQ(Node(lut, lut.R.get(), 16, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(Node(lut, lut.G.get(), 16, 0, 0), 0.0f);
  for (const auto& n : {std::array<int, 3>{0, 0, 16}, {16, 16, 16}, {0, 16, 0}, {0, 0, 0}})
    for (const float* plane : {lut.R.get(), lut.G.get(), lut.B.get()})
      EXPECT_FLOAT_EQ(Node(lut, plane, n[0], n[1], n[2]), 0.0f);

  // In "Total" mode the preview is the colour's result where it is nearest
  // and black where another colour is.
  s.Total = true;
  TPaletteLut(s).Fill(lut, 2);
  EXPECT_GT(Node(lut, lut.G.get(), 16, 0, 0), 0.35f);
  EXPECT_LT(Node(lut, lut.R.get(), 16, 0, 0), 0.25f);
  EXPECT_FLOAT_EQ(Node(lut, lut.B.get(), 0, 0, 16), 0.0f);
}

TEST(PaletteLut, SmoothPassesPerItem) {
  EXPECT_EQ(PaletteSmoothPasses(0), 0);
  EXPECT_EQ(PaletteSmoothPasses(1), 1);
  EXPECT_EQ(PaletteSmoothPasses(2), 5);
  EXPECT_EQ(PaletteSmoothPasses(3), 10);
  EXPECT_EQ(PaletteSmoothPasses(4), 25);
  EXPECT_EQ(PaletteSmoothPasses(-1), 0);
}
