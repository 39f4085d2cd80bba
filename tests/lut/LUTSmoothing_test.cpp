/*
 * Exercises the smoothing functions for 3D lookup tables and the operations on a table's work
 * plane W that build masks for them. A test fills a T3DLut with the identity, seeded noise or a
 * few hand-set nodes, runs an operation in place, and compares nodes with values worked out by
 * hand or with a copy taken beforehand. Nodes are stored with red running fastest, so node (r, g,
 * b) of an n-cube sits at r + n * (g + n * b). The LutSmoothing tests cover the smoothers and
 * their sampling helpers, the LutWorkPlane tests the operations on W.
 */
#include "lut/LUTSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "LutTestSupport.h"
#include "lut/LUTMasks.h"
#include "platform/PlatformMessages.h"

namespace {

// The identity with seeded noise of +-Amplitude on every node.
void MakeNoisy(T3DLut& lut, int32_t n, float amplitude, unsigned seed = 7) {
  luttest::MakeIdentity(lut, n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(-amplitude, amplitude);
  for (int32_t i = 0; i < lut.NodeCount; ++i) {
    lut.R[i] += noise(rng);
    lut.G[i] += noise(rng);
    lut.B[i] += noise(rng);
  }
}

// An ASSERT here leaves only this helper, so the calling test carries on after a failure. The size
// check also keeps n - 1 from being 0 in the divisions below.
void ExpectIdentity(const T3DLut& lut, double tolerance) {
  const int32_t n = lut.NumLevels;
  ASSERT_GE(n, 2);
  int32_t i = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r, ++i) {
        ASSERT_NEAR(lut.R[i], r / double(n - 1), tolerance) << "node " << i;
        ASSERT_NEAR(lut.G[i], g / double(n - 1), tolerance) << "node " << i;
        ASSERT_NEAR(lut.B[i], b / double(n - 1), tolerance) << "node " << i;
      }
}

// Sum of absolute second differences along the three axes: how rough a LUT is.
double Roughness(const T3DLut& lut) {
  // CurvatureToW overwrites W, so it runs on a copy and the caller's table stays untouched.
  T3DLut q;
  q.CopyFrom(&lut);
  CurvatureToW(q);
  double s = 0;
  for (int32_t i = 0; i < q.NodeCount; ++i) s += q.W[i];
  return s;
}

using SmoothFn = void (*)(T3DLut&, float);

struct NamedSmooth {
  const char* Name;
  SmoothFn Fn;
};

// These five must keep the identity to within 1e-6. The median and along-lightness smoothers and
// SXYBlend are held to looser checks in tests of their own.
const NamedSmooth KernelSmoothers[] = {
    {"Smooth", Smooth},
    {"SmoothMethod1", SmoothMethod1},
    {"SmoothMethod2", SmoothMethod2},
    {"SmoothMethod3", SmoothMethod3},
    {"SmoothByLuma", SmoothByLuma},
};

// Size 2 is the hardest case, since each node is then a corner with neighbours outside the cube.
// Amount 3 lies beyond 2, where the kernel's centre weight stops falling.
TEST(LutSmoothing, IdentityStaysIdentity) {
  for (const NamedSmooth& s : KernelSmoothers)
    for (int32_t n : {2, 17, 33})
      for (float amount : {0.0f, 0.5f, 1.0f, 3.0f}) {
        SCOPED_TRACE(std::string(s.Name) + " n " + std::to_string(n) + " amount " + std::to_string(amount));
        T3DLut lut;
        luttest::MakeIdentity(lut, n);
        s.Fn(lut, amount);
        ExpectIdentity(lut, 1e-6);
      }
}

TEST(LutSmoothing, EverySmootherMakesANoisyLutSmoother) {
  const NamedSmooth all[] = {{"Smooth", Smooth},
                             {"SmoothMethod1", SmoothMethod1},
                             {"SmoothMethod2", SmoothMethod2},
                             {"SmoothMethod3", SmoothMethod3},
                             {"SmoothByLuma", SmoothByLuma},
                             {"SmoothMedian", SmoothMedian},
                             {"SmoothAlongLightness", SmoothAlongLightness},
                             {"SXYBlend", SXYBlend}};
  T3DLut noisy;
  MakeNoisy(noisy, 17, 0.02f);
  // The reference roughness is taken after Clamp, so whatever Clamp does to the noise cannot pass
  // for an effect of a smoother.
  Clamp(noisy);
  const double before = Roughness(noisy);
  for (const NamedSmooth& s : all) {
    SCOPED_TRACE(s.Name);
    T3DLut lut;
    lut.CopyFrom(&noisy);
    s.Fn(lut, 1.0f);
    // A smoother has to remove more than 5 percent of the roughness; merely not adding any is not
    // enough.
    EXPECT_LT(Roughness(lut), 0.95 * before);
  }
}

// With a single 1 in a zero plane, each node shows the weight it gives that neighbour. At amount 0
// these are 10 for the centre, 1 per face and 2 per edge: 10 + 6 * 1 + 12 * 2 = 40, the divisor.
TEST(LutSmoothing, SpikeUnderTheMildKernel) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(9));
  auto at = [&](int r, int g, int b) -> float& { return lut.R[r + 9 * (g + 9 * b)]; };
  at(4, 4, 4) = 1.0f;
  SmoothPlane(lut, lut.R.get(), 0.0f);
  EXPECT_FLOAT_EQ(at(4, 4, 4), 10.0f / 40);
  EXPECT_FLOAT_EQ(at(5, 4, 4), 1.0f / 40);  // face
  EXPECT_FLOAT_EQ(at(4, 3, 4), 1.0f / 40);
  EXPECT_FLOAT_EQ(at(5, 5, 4), 2.0f / 40);  // edge
  EXPECT_FLOAT_EQ(at(4, 3, 5), 2.0f / 40);
  EXPECT_EQ(at(5, 5, 5), 0.0f);  // corner
  EXPECT_EQ(at(6, 4, 4), 0.0f);
  // Amount 1: the centre drops out; 2 and more: it counts against.
  ASSERT_TRUE(lut.SetSize(9));
  at(4, 4, 4) = 1.0f;
  SmoothPlane(lut, lut.R.get(), 1.0f);
  EXPECT_EQ(at(4, 4, 4), 0.0f);
  EXPECT_FLOAT_EQ(at(4, 5, 4), 1.0f / 30);
  ASSERT_TRUE(lut.SetSize(9));
  at(4, 4, 4) = 1.0f;
  SmoothPlane(lut, lut.R.get(), 5.0f);
  // The centre weight falls from 10 to 0 at amount 1 and stops at -10, so amount 5 acts as 2
  // would. The neighbours still sum to 30, which leaves a divisor of 30 - 10 = 20.
  EXPECT_FLOAT_EQ(at(4, 4, 4), -10.0f / 20);
  EXPECT_FLOAT_EQ(at(4, 5, 4), 1.0f / 20);
}

TEST(LutSmoothing, ExtrapolatedValues) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(5));
  // Plane R rises by 0.1 per node along blue and by 0.01 along green.
  for (int b = 0; b < 5; ++b)
    for (int g = 0; g < 5; ++g)
      for (int r = 0; r < 5; ++r) lut.R[r + 5 * (g + 5 * b)] = 0.1f * b + 0.01f * g + 0.5f;
  const float* p = lut.R.get();
  // The coordinates go in as blue, green, red. Blue -1 continues the slope between the first
  // nodes: 0.52 - 0.1 = 0.42.
  EXPECT_NEAR(GetValExtrapolated(lut, p, -1, 2, 3), 0.5f + 0.02f - 0.1f, 1e-6f);
  EXPECT_NEAR(GetValExtrapolated(lut, p, 5, 2, 3), 0.5f + 0.02f + 0.5f, 1e-6f);
  // Two axes outside: the steps add up; the red axis is flat.
  EXPECT_NEAR(GetValExtrapolated(lut, p, -1, -1, -1), 0.5f - 0.1f - 0.01f, 1e-6f);
  EXPECT_NEAR(GetValExtrapolated(lut, p, 5, 5, 5), 0.5f + 0.5f + 0.05f, 1e-6f);
  // Inside the cube the stored value comes back exactly, with no arithmetic on it.
  EXPECT_EQ(GetValExtrapolated(lut, p, 2, 3, 4), p[4 + 5 * (3 + 5 * 2)]);
}

TEST(LutSmoothing, ExtrapolationOnAWrappingHueAxis) {
  T3DLut sel;
  ASSERT_TRUE(sel.SetSize3(12, 4, 3));
  // Each node holds its own index, so a result tells which node was read. Row (1, 2) starts at 12
  // * (2 + 4 * 1) = 72: hue 12 gives 72, hue 13 gives 73.
  for (int32_t i = 0; i < sel.NodeCount; ++i) sel.R[i] = static_cast<float>(i);
  const float* p = sel.R.get();
  // Past the end: the start of the same row, read as it is.
  EXPECT_EQ(GetValExtrapolated(sel, p, 1, 2, 12), p[0 + 12 * (2 + 4 * 1)]);
  EXPECT_EQ(GetValExtrapolated(sel, p, 1, 2, 13), p[1 + 12 * (2 + 4 * 1)]);
  // Below 0 is not wrapped: one linear step down from hue 0.
  EXPECT_EQ(GetValExtrapolated(sel, p, 1, 2, -1), p[0 + 12 * (2 + 4 * 1)] - 1.0f);
  // Without wrapping, hue 12 extrapolates like other axes: the last node of the row holds 83, plus
  // one step of 1 makes 84.
  sel.HueWraps = 0;
  EXPECT_EQ(GetValExtrapolated(sel, p, 1, 2, 12), p[11 + 12 * (2 + 4 * 1)] + 1.0f);
}

TEST(LutSmoothing, NeighboursGrowSparseMasksOnly) {
  T3DLut mask;
  ASSERT_TRUE(mask.SetSize(9));
  auto at = [&](int r, int g, int b) -> float& { return mask.R[r + 9 * (g + 9 * b)]; };
  at(2, 2, 2) = 1.0f;
  // A dense block: its inner node sees 26 ones and keeps its value.
  for (int b = 5; b <= 7; ++b)
    for (int g = 5; g <= 7; ++g)
      for (int r = 5; r <= 7; ++r) at(r, g, b) = 1.0f;
  // All sums must come from the values before the pass. Node (2, 2, 2) ends at 0, yet the nodes on
  // either side of it in storage order still receive its 1/30.
  SmoothPlaneNeighbours(mask, mask.R.get(), 1.0f);
  EXPECT_EQ(at(2, 2, 2), 0.0f);             // its neighbours sum to 0
  EXPECT_FLOAT_EQ(at(3, 3, 3), 1.0f / 30);  // a corner neighbour counts too
  EXPECT_FLOAT_EQ(at(2, 2, 1), 1.0f / 30);
  EXPECT_EQ(at(6, 6, 6), 1.0f);
  // Touches the 3 by 3 face of the block, so nine ones are counted with equal weight.
  EXPECT_FLOAT_EQ(at(4, 6, 6), 9.0f / 30);
}

// Amounts 1 and 0.3 must give identical red values, which means the cap is no higher than 0.3. The
// noisy input can leave 0..1, but the result must not.
TEST(LutSmoothing, MedianSmoothingCapsItsAmount) {
  T3DLut a, b;
  MakeNoisy(a, 9, 0.05f);
  b.CopyFrom(&a);
  SmoothMedian(a, 1.0f);
  SmoothMedian(b, 0.3f);
  for (int32_t i = 0; i < a.NodeCount; ++i) {
    ASSERT_EQ(a.R[i], b.R[i]);
    ASSERT_GE(a.G[i], 0.0f);
    ASSERT_LE(a.B[i], 1.0f);
  }
  // The identity is left as it is where no sample point leaves the cube.
  T3DLut id;
  luttest::MakeIdentity(id, 9);
  SmoothMedian(id, 1.0f);
  EXPECT_NEAR(id.R[4 + 9 * (4 + 9 * 4)], 0.5f, 1e-6f);
  EXPECT_NEAR(id.G[3 + 9 * (4 + 9 * 5)], 0.5f, 1e-6f);
}

TEST(LutSmoothing, ScaleDifferencesWeights) {
  T3DLut lut, other;
  luttest::MakeIdentity(lut, 3);
  other.CopyFrom(&lut);
  ScaleDifferences(lut, other, 1, 0.5f, 0.25f);
  // The largest difference is 0 here, so scaling by it must not produce NaN; the tolerance of 0
  // demands unchanged values.
  ExpectIdentity(lut, 0);  // nothing to move toward
  // Node 0 differs by 0.4, node 1 by 0.2, node 2 by 0.1 (on R only).
  other.R[0] += 0.4f;
  other.R[1] += 0.2f;
  other.R[2] += 0.1f;
  const float before1 = lut.R[1], before2 = lut.R[2];
  // Each difference is divided by the largest one, 0.4, giving v = 1, 0.5 and 0.25. The three
  // weights apply at v = 1, 0.5 and 0 and are interpolated between: v = 0.25 gives 0.375, a move
  // of 0.0375.
  ScaleDifferences(lut, other, 1, 0.5f, 0.25f);
  EXPECT_NEAR(lut.R[0], other.R[0], 1e-6);                                // v = 1: weight A
  EXPECT_NEAR(lut.R[1], before1 + 0.2 * 0.5, 1e-6);                       // v = 0.5: weight B
  EXPECT_NEAR(lut.R[2], before2 + 0.1 * (0.25 * 0.5 + 0.5 * 0.5), 1e-6);  // v = 0.25
  EXPECT_EQ(lut.R[3], 0.0f);                                              // v = 0: no difference
}

TEST(LutSmoothing, Method1KeepsSmallMovesAndTakesTheLargest) {
  T3DLut lut, smoothed;
  MakeNoisy(lut, 9, 0.03f);
  smoothed.CopyFrom(&lut);
  // The amount must equal the one given to SmoothMethod1 below, because this copy serves as the
  // fully smoothed result that its output is measured against.
  Smooth(smoothed, 0.5f);
  T3DLut original;
  original.CopyFrom(&lut);
  SmoothMethod1(lut, 0.5f);
  double largest = 0;
  int32_t largestAt = 0;
  std::vector<double> moved(lut.NodeCount);
  for (int32_t i = 0; i < lut.NodeCount; ++i) {
    const double dr = original.R[i] - smoothed.R[i], dg = original.G[i] - smoothed.G[i],
                 db = original.B[i] - smoothed.B[i];
    // How far smoothing moves the node, as a distance in RGB. The node with the largest move must
    // take the smoothed value in full, while those under half of it must keep their original bits.
    moved[i] = std::sqrt(dr * dr + dg * dg + db * db);
    if (moved[i] > largest) largest = moved[i], largestAt = i;
  }
  EXPECT_NEAR(lut.G[largestAt], smoothed.G[largestAt], 1e-6);
  int kept = 0;
  for (int32_t i = 0; i < lut.NodeCount; ++i)
    if (moved[i] < 0.5 * largest) {
      ASSERT_EQ(lut.R[i], original.R[i]) << i;
      ++kept;
    }
  // Shows that the loop above really compared some nodes.
  EXPECT_GT(kept, 0);
}

TEST(LutSmoothing, MaskedMethodsStayBetweenOriginalAndSmoothed) {
  for (SmoothFn fn : {SmoothMethod2, SmoothMethod3}) {
    T3DLut lut, smoothed, original;
    MakeNoisy(lut, 9, 0.04f);
    original.CopyFrom(&lut);
    smoothed.CopyFrom(&lut);
    Smooth(smoothed, 1.0f);
    fn(lut, 1.0f);
    int between = 0, changed = 0;
    for (int32_t i = 0; i < lut.NodeCount; ++i) {
      const float lo = std::min(original.B[i], smoothed.B[i]), hi = std::max(original.B[i], smoothed.B[i]);
      // The slack of 1e-6 covers float rounding in the blend.
      ASSERT_GE(lut.B[i], lo - 1e-6f);
      ASSERT_LE(lut.B[i], hi + 1e-6f);
      between += lut.B[i] >= lo && lut.B[i] <= hi;
      changed += lut.B[i] != original.B[i];
    }
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, lut.NodeCount);  // the mask spares some nodes
  }
}

// Amount 0 asks for no smoothing, but the values may still drift by up to 2e-3 per channel, so
// exact equality would be too strict.
TEST(LutSmoothing, AlongLightnessWithNoAmountIsARoundTrip) {
  for (SmoothFn fn : {SmoothAlongLightness, SXYBlend}) {
    T3DLut lut, original;
    luttest::MakeTwisted(lut, 9);
    Clamp(lut);
    original.CopyFrom(&lut);
    fn(lut, 0.0f);
    for (int32_t i = 0; i < lut.NodeCount; ++i) {
      ASSERT_NEAR(lut.R[i], original.R[i], 2e-3) << i;
      ASSERT_NEAR(lut.G[i], original.G[i], 2e-3) << i;
      ASSERT_NEAR(lut.B[i], original.B[i], 2e-3) << i;
    }
  }
}

// A 12 x 4 x 3 table is no cube, and a table that was never sized has no planes; both must pass
// through without a change or a crash.
TEST(LutSmoothing, OtherShapesAreLeftAlone) {
  T3DLut sel;
  ASSERT_TRUE(sel.SetSize3(12, 4, 3));
  FillOnes(sel);
  for (SmoothFn fn :
       {SmoothMedian, SmoothMethod1, SmoothMethod2, SmoothMethod3, SmoothByLuma, SmoothAlongLightness, SXYBlend}) {
    fn(sel, 1.0f);
    ASSERT_TRUE(sel.R);
    for (int32_t i = 0; i < sel.NodeCount; ++i) ASSERT_EQ(sel.G[i], 1.0f);
  }
  T3DLut empty, other;
  luttest::MakeIdentity(other, 5);
  Smooth(empty, 1.0f);
  CurvatureToW(empty);
  DilateW(empty);
  EXPECT_EQ(MaxOfPlane(empty, empty.W.get()), 0.0f);
  // Has to exist before the calls below, as it collects the messages they raise. Sizes 3 and 5 do
  // not match and give one message.
  ScopedRecordingSink sink;
  T3DLut small;
  luttest::MakeIdentity(small, 3);
  ScaleDifferences(small, other, 1, 0, 0);
  ScaleDifferences(small, empty, 1, 0, 0);  // no planes: nothing, no message
  // An ASSERT, because the next line reads the first entry.
  ASSERT_EQ(sink->Texts().size(), 1u);
  EXPECT_EQ(sink->Texts()[0], "Error in T3DLut.ScaleDifferences");
}

// ------------------------------------------------------------------ plane W

TEST(LutWorkPlane, ThresholdTrapezoid) {
  const std::pair<float, float> cases[] = {{0.5f, 1}, {0.7f, 0.5f}, {0.3f, 0.5f}, {0.1f, 0}, {0.9f, 0},
                                           {0.6f, 1}, {0.4f, 1},    {0.8f, 0},    {0.2f, 0}, {0.45f, 1}};
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(3));
  for (size_t k = 0; k < std::size(cases); ++k) lut.W[k] = cases[k].first;
  // The result is 0 from 0.8 up, rises to 1 at 0.6, stays 1 down to 0.4 and is back at 0 at 0.2.
  // For example, 0.7 gives (0.8 - 0.7) / 0.2 = 0.5.
  ThresholdW(lut, 0.8f, 0.6f, 0.4f, 0.2f);
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_NEAR(lut.W[k], cases[k].second, 1e-6) << cases[k].first;
}

TEST(LutWorkPlane, CurvatureNormaliseStretchDilate) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 9);
  CurvatureToW(lut);
  EXPECT_EQ(MaxOfPlane(lut, lut.W.get()), 0.0f);
  // A plane of zeros has no maximum to divide by and must stay zero.
  NormalizePlane(lut, lut.W.get());
  EXPECT_EQ(MaxOfPlane(lut, lut.W.get()), 0.0f);
  // R = x^2 along red: second difference 2/64 at every interior node.
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.R[i] = lut.R[i] * lut.R[i];
  lut.G[4 + 9 * (4 + 9 * 4)] += 0.5f;  // and one bump
  CurvatureToW(lut);
  EXPECT_NEAR(lut.W[1 + 9 * (1 + 9 * 1)], 2.0 / 64, 1e-6);
  EXPECT_EQ(lut.W[0], 0.0f);  // border nodes get none
  // The bump changes the second difference by 2 * 0.5 along each of three axes, 3 in all. A face
  // neighbour sees it along one axis, once, hence 0.5. The peak of 3.03125 is the divisor in the
  // checks below.
  EXPECT_NEAR(lut.W[4 + 9 * (4 + 9 * 4)], 2.0 / 64 + 6 * 0.5, 1e-6);
  EXPECT_NEAR(lut.W[5 + 9 * (4 + 9 * 4)], 2.0 / 64 + 0.5, 1e-6);
  NormalizePlane(lut, lut.W.get());
  // Multiplied by 1/max rounded to float32: the fullest node within an ulp of 1.
  EXPECT_FLOAT_EQ(MaxOfPlane(lut, lut.W.get()), 1.0f);
  DilateW(lut);
  EXPECT_FLOAT_EQ(lut.W[4 + 9 * (4 + 9 * 4)], 1.0f);
  // Node (3, 3, 3) touches the peak by a corner and becomes the mean of its own value and the
  // largest nearby: (0.0103 + 1) / 2, about 0.505. The peak itself is not lowered.
  EXPECT_NEAR(lut.W[3 + 9 * (3 + 9 * 3)], (2.0 / 64 / 3.03125 + 1.0) / 2, 1e-6);
  // Maps 0.3 to 0 and 0.7 to 1 and cuts off what lies outside, so 0.505 becomes about 0.513.
  StretchW(lut, 0.7f, 0.3f);
  EXPECT_EQ(lut.W[4 + 9 * (4 + 9 * 4)], 1.0f);
  EXPECT_EQ(lut.W[0], 0.0f);
  EXPECT_NEAR(lut.W[3 + 9 * (3 + 9 * 3)], ((2.0 / 64 / 3.03125 + 1.0) / 2 - 0.3) / 0.4, 1e-5);
}

TEST(LutWorkPlane, SmallOperations) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(2));
  const float rgb[4][3] = {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.4f, 0.9f}};
  for (int k = 0; k < 4; ++k) lut.R[k] = rgb[k][0], lut.G[k] = rgb[k][1], lut.B[k] = rgb[k][2];
  // The luma weights are 0.3, 0.5 and 0.2. The steps that follow each work on the W left by the
  // previous one, so their order matters: red goes 0.3, 0.6, 0.5, and black goes 0, -0.1, 1.1, 1.
  LumaToW(lut);
  EXPECT_FLOAT_EQ(lut.W[1], 0.3f);
  EXPECT_FLOAT_EQ(lut.W[3], 0.06f + 0.2f + 0.18f);
  ScaleW(lut, 2);
  OffsetW(lut, -0.1f);
  EXPECT_FLOAT_EQ(lut.W[1], 0.5f);
  InvertW(lut);
  EXPECT_FLOAT_EQ(lut.W[0], 1.1f);
  ClampW(lut);
  EXPECT_EQ(lut.W[0], 1.0f);
  YUVChromaToW(lut);
  // Grey is all but free of chroma: the U weights add up to 0.00001.
  EXPECT_NEAR(lut.W[2], 2.25 * 0.5 * 0.00001, 1e-9);
  // The absolute U and V parts are added, about 0.331 + 0.984 = 1.315, so W can exceed 1 here.
  EXPECT_NEAR(lut.W[1], 1.6 * 0.615 + 2.25 * 0.14713, 1e-6);
  FillW(lut);
  FadeWInShadows(lut);
  EXPECT_EQ(lut.W[0], 0.0f);                                                    // black
  // Here y is 1/3 for pure red, not the 0.3 of LumaToW. The fade 0.5 - 0.5 * cos(2 * pi * y) gives
  // 0.75 and reaches 1 at y = 0.5.
  EXPECT_NEAR(lut.W[1], 0.5 - 0.5 * std::cos(2 * std::numbers::pi / 3), 1e-6);  // y = 1/3
  EXPECT_EQ(lut.W[2], 1.0f);                                                    // y = 0.5: untouched
  WToRGB(lut);
  EXPECT_EQ(lut.R[1], lut.W[1]);
  EXPECT_EQ(lut.B[1], lut.W[1]);
}

TEST(LutWorkPlane, ScaleToLumaOfW) {
  T3DLut lut, other;
  ASSERT_TRUE(lut.SetSize(2));
  ASSERT_TRUE(other.SetSize(2));
  lut.R[0] = 0.2f, lut.G[0] = 0.4f, lut.B[0] = 0.6f;  // luma 0.38
  other.W[0] = 0.76f;
  lut.R[1] = 0.8f, lut.G[1] = 0.8f, lut.B[1] = 0.8f;
  other.W[1] = 1.6f;  // doubling would pass 1
  other.W[2] = 0.5f;  // node 2 is black: left alone
  // Each node is multiplied by wanted luma over own luma, 0.76 / 0.38 = 2 for node 0, and channels
  // are capped at 1. A black node has luma 0 and no usable factor.
  ScaleToLumaOfW(lut, other);
  EXPECT_NEAR(lut.R[0], 0.4f, 1e-6f);
  EXPECT_NEAR(lut.B[0], 1.0f, 1e-6f);  // 1.2 capped
  EXPECT_EQ(lut.G[1], 1.0f);
  EXPECT_EQ(lut.R[2], 0.0f);
  // Another node count: Other's W cannot be read node for node.
  T3DLut bigger;
  ASSERT_TRUE(bigger.SetSize(3));
  FillW(bigger);
  const float r0 = lut.R[0];
  ScaleToLumaOfW(lut, bigger);
  EXPECT_EQ(lut.R[0], r0);
}

}  // namespace
