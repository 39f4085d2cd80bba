#include "base/WaveProfile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kUntouched = 12345.0f;

struct Columns {
  std::vector<float> Min, Max;
  TSample32 MinS, MaxS;
  explicit Columns(int n) : Min(n, kUntouched), Max(n, kUntouched) {
    MinS = TSample32{n, Min.data(), 0};
    MaxS = TSample32{n, Max.data(), 0};
  }
};

TMonoStereoSamples Mono(std::vector<float>& v) {
  TMonoStereoSamples b;
  b.Mono = TSample32{static_cast<int32_t>(v.size()), v.data(), 44100};
  return b;
}

TEST(WaveformProfile, ColumnsTakeTheExtremesOfTheirSamples) {
  // Column of d: Round(d * 4 / 8), halves to even: d 0-1 -> 0, 2 -> 1,
  // 3-5 -> 2, 6 -> 3; d stops before End - 1 = 7.
  std::vector<float> v = {10, -3, 4, 8, -9, 2, 5, 100};
  TMonoStereoSamples b = Mono(v);
  Columns c(4);
  WaveformProfile(b, c.MinS, c.MaxS, nullptr, 8, 0);
  EXPECT_EQ(c.Min, (std::vector<float>{-3, 4, -9, kUntouched}));
  EXPECT_EQ(c.Max, (std::vector<float>{10, 4, 8, kUntouched})) << "the last column is left as it was";
}

TEST(WaveformProfile, StereoTakesBothChannels) {
  std::vector<float> l = {0, 0, 0, 0, 0}, r = {0, 7, -2, 0, 0};
  TMonoStereoSamples b;
  b.Stereo = true;
  b.Left = TSample32{5, l.data(), 0};
  b.Right = TSample32{5, r.data(), 0};
  Columns c(2);
  // Column Round(d * 2 / 5): d 0-1 -> 0, 2-3 -> 1 (never flushed).
  WaveformProfile(b, c.MinS, c.MaxS, nullptr, 5, 0);
  EXPECT_EQ(c.Min[0], 0.0f);
  EXPECT_EQ(c.Max[0], 7.0f);
  EXPECT_EQ(c.Min[1], kUntouched);
}

TEST(WaveformProfile, StartShiftsTheWindowAndTheBufferBoundsHold) {
  std::vector<float> v(40);
  for (int i = 0; i < 40; ++i) v[i] = float(i);
  TMonoStereoSamples b = Mono(v);
  Columns c(2);
  // Samples 20 .. 28 over two columns: Round((d - 20) / 10 * 2).
  WaveformProfile(b, c.MinS, c.MaxS, nullptr, 30, 20);
  EXPECT_EQ(c.Min[0], 20.0f);
  EXPECT_EQ(c.Max[0], 22.0f);
  // End far beyond the buffer reads no sample past it.
  Columns d(4);
  WaveformProfile(b, d.MinS, d.MaxS, nullptr, 4000, 0);
  EXPECT_EQ(d.Min[0], kUntouched) << "all 40 samples fall into column 0, never flushed";
  WaveformProfile(b, d.MinS, d.MaxS, nullptr, 10, 10);  // empty span
  EXPECT_EQ(d.Min[0], kUntouched);
}

TEST(WaveformProfile, CoarseBlocksStandForTheirSamples) {
  // 100 samples, 2 columns: Round(d / 50) puts d 0 .. 25 into column 0.
  std::vector<float> v(100, 0.0f);
  v[3] = 50;  // hidden inside block 0 when the coarse profile is used
  TMonoStereoSamples b = Mono(v);
  std::vector<float> bmin(10, 0.0f), bmax(10, 0.0f);
  bmin[0] = -7;
  bmax[0] = 7;
  TWaveProfile coarse;
  coarse.Min = TSample32{10, bmin.data(), 0};
  coarse.Max = TSample32{10, bmax.data(), 0};
  coarse.BlockSize = 10;
  Columns c(2);
  WaveformProfile(b, c.MinS, c.MaxS, &coarse, 100, 0);
  EXPECT_EQ(c.Min[0], -7.0f);
  EXPECT_EQ(c.Max[0], 7.0f);
  Columns plain(2);
  WaveformProfile(b, plain.MinS, plain.MaxS, nullptr, 100, 0);
  EXPECT_EQ(plain.Min[0], 0.0f);
  EXPECT_EQ(plain.Max[0], 50.0f);
}

TEST(WaveformProfile, DisposeFreesBothArrays) {
  TWaveProfile p;
  ASSERT_TRUE(TSample32::Alloc(p.Min, 8));
  ASSERT_TRUE(TSample32::Alloc(p.Max, 8));
  StereoSamplesDispose(p);
  EXPECT_EQ(p.Min.Data, nullptr);
  EXPECT_EQ(p.Max.Data, nullptr);
}

}  // namespace

namespace {

TEST(WaveformMinMaxProfile, ZoomedInMonoFillsEveryColumnItsSampleSpans) {
  // Column Round(s * 8 / 4) = 0, 2, 4 for s = 0, 1, 2; the walk ends at s = 2.
  std::vector<float> v = {1, -2, 3, 9};
  TMonoStereoSamples b = Mono(v);
  Columns c(8);
  WaveformMinMaxProfile(b, c.MinS, c.MaxS, nullptr, 4, 0);
  const float u = kUntouched;
  EXPECT_EQ(c.Min, (std::vector<float>{1, 1, -2, -2, u, u, u, u}));
  EXPECT_EQ(c.Max, c.Min);
}

// A stereo view of two arrays of one length.
TMonoStereoSamples Stereo(std::vector<float>& l, std::vector<float>& r) {
  TMonoStereoSamples b;
  b.Stereo = true;
  b.Left = TSample32{static_cast<int32_t>(l.size()), l.data(), 0};
  b.Right = TSample32{static_cast<int32_t>(r.size()), r.data(), 0};
  return b;
}

TEST(WaveformMinMaxProfile, StereoWritesOnlyTheColumnBeforeTheNewOne) {
  std::vector<float> l = {1, -2, 3, 9}, r = {5, 0, 0, 0};
  TMonoStereoSamples b = Stereo(l, r);
  Columns c(8);
  WaveformMinMaxProfile(b, c.MinS, c.MaxS, nullptr, 4, 0);
  const float u = kUntouched;
  EXPECT_EQ(c.Min, (std::vector<float>{u, 1, u, -2, u, u, u, u}));
  EXPECT_EQ(c.Max, (std::vector<float>{u, 5, u, 0, u, u, u, u}));
}

TEST(WaveformMinMaxProfile, MatchesTheColumnsOfTheProfileWhenZoomedOut) {
  std::vector<float> v = {10, -3, 4, 8, -9, 2, 5, 100};
  TMonoStereoSamples b = Mono(v);
  Columns a(4), c(4);
  WaveformProfile(b, a.MinS, a.MaxS, nullptr, 8, 0);
  WaveformMinMaxProfile(b, c.MinS, c.MaxS, nullptr, 8, 0);
  EXPECT_EQ(c.Min, a.Min);
  EXPECT_EQ(c.Max, a.Max);
  EXPECT_EQ(c.Min[3], kUntouched) << "the column still gathered is not written";
}

TEST(WaveformMinMaxProfile, WritesNoColumnPastTheShorterArray) {
  std::vector<float> v(64, 0.5f);
  TMonoStereoSamples b = Mono(v);
  Columns c(8);
  c.MinS.Count = 3;  // the arrays' count is the smaller one
  WaveformMinMaxProfile(b, c.MinS, c.MaxS, nullptr, 64, 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(c.Min[i], i < 3 ? 0.5f : kUntouched) << i;
    EXPECT_EQ(c.Max[i], i < 3 ? 0.5f : kUntouched) << i;
  }
}

TEST(WaveformMinMaxProfile, StereoWithoutDataZeroesBothArrays) {
  TMonoStereoSamples b;
  b.Stereo = true;
  Columns c(5);
  WaveformMinMaxProfile(b, c.MinS, c.MaxS, nullptr, 100, 0);
  EXPECT_EQ(c.Min, std::vector<float>(5, 0.0f));
  EXPECT_EQ(c.Max, std::vector<float>(5, 0.0f));
}

}  // namespace
