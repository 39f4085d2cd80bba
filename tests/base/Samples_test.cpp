#include "base/Samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"

namespace {

// An allocated array that frees itself.
struct Owned : TSample32Holder {
  Owned() = default;
  Owned(std::initializer_list<float> values) {
    EXPECT_TRUE(TSample32::Alloc(I, static_cast<int32_t>(values.size())));
    int i = 0;
    for (float v : values) I.Data[i++] = v;
  }
  std::vector<float> Values() const { return std::vector<float>(I.Data, I.Data + I.Count); }
};

std::vector<std::string>* gReports = nullptr;
void Record(const std::string& text) { gReports->push_back(text); }

TEST(Sample32, AllocRefusesEmptySizeAndKeepsCount) {
  TSample32 s;
  s.Count = 7;
  EXPECT_FALSE(TSample32::Alloc(s, 0));
  EXPECT_FALSE(TSample32::Alloc(s, -3));
  EXPECT_EQ(s.Data, nullptr);
  EXPECT_EQ(s.Count, 7);
  ASSERT_TRUE(TSample32::Alloc(s, 4));
  EXPECT_EQ(s.Count, 4);
  TSample32::Dispose(s);
  EXPECT_EQ(s.Data, nullptr);
  EXPECT_EQ(s.Count, 0);
  TSample32::Dispose(s);  // twice is harmless
}

TEST(Sample32, SetLengthKeepsCommonValuesAndZeroesNewOnes) {
  Owned a{1, 2, 3};
  a.I.SampleRate = 44100;
  EXPECT_TRUE(TSample32::SetLength(a.I, 5));
  EXPECT_EQ(a.Values(), (std::vector<float>{1, 2, 3, 0, 0}));
  EXPECT_EQ(a.I.SampleRate, 44100);
  EXPECT_FALSE(TSample32::SetLength(a.I, 5)) << "same length changes nothing";
  EXPECT_TRUE(TSample32::SetLength(a.I, 2));
  EXPECT_EQ(a.Values(), (std::vector<float>{1, 2}));
  EXPECT_TRUE(TSample32::SetLength(a.I, -1));
  EXPECT_EQ(a.I.Data, nullptr);
  EXPECT_EQ(a.I.Count, 0);
  // From nothing: a cleared block.
  EXPECT_TRUE(TSample32::SetLength(a.I, 3));
  EXPECT_EQ(a.Values(), (std::vector<float>{0, 0, 0}));
}

TEST(Sample32, CopyCarriesRateAndValuesOnlyBetweenDistinctBlocks) {
  Owned src{1, 2, 3};
  src.I.SampleRate = 48000;
  Owned dst{9, 9, 9, 9};
  TSample32::Copy(dst.I, src.I);
  EXPECT_EQ(dst.I.SampleRate, 48000);
  EXPECT_EQ(dst.I.Count, 3);
  EXPECT_EQ((std::vector<float>(dst.I.Data, dst.I.Data + 4)), (std::vector<float>{1, 2, 3, 9}));
  TSample32 empty;
  empty.SampleRate = 8000;
  TSample32::Copy(dst.I, empty);
  EXPECT_EQ(dst.I.SampleRate, 8000);
  EXPECT_EQ(dst.I.Count, 3) << "an empty source leaves the count";
}

TEST(Sample32, ArithmeticOverWholeArrays) {
  Owned a{1, 2, 3}, b{10, 20}, sum{0, 0, 0};
  TSample32::Sum(a.I, b.I, sum.I);
  EXPECT_EQ(sum.Values(), (std::vector<float>{11, 22, 0}));
  TSample32::Scale(a.I, 0.5f);
  EXPECT_EQ(a.Values(), (std::vector<float>{0.5f, 1, 1.5f}));
  TSample32::AddConst(a.I, 1);
  EXPECT_EQ(a.Values(), (std::vector<float>{1.5f, 2, 2.5f}));
  Owned r{5, 6, 7};
  TSample32::SubtractRamp(r.I);
  EXPECT_EQ(r.Values(), (std::vector<float>{5, 5.5f, 6}));
  Owned one{5};
  TSample32::SubtractRamp(one.I);
  EXPECT_EQ(one.Values(), (std::vector<float>{5})) << "no 0 / 0 for a single value";
  Owned p{1, 2, 3};
  TSample32::PrefixSumExclusive(p.I);
  EXPECT_EQ(p.Values(), (std::vector<float>{0, 1, 3}));
  Owned q{2, 5, 10, 0};
  TSample32::SubtractPercentOfMax(q.I, 40);
  EXPECT_EQ(q.Values(), (std::vector<float>{0, 1, 6, 0}));
  TSample32 none;
  TSample32::Sum(a.I, none, sum.I);  // nothing, no crash
  TSample32::Scale(none, 2);
}

TEST(Sample32, Measures) {
  struct Case {
    std::vector<float> V;
    float Max, MaxAbs, Mean;
  } cases[] = {
      {{-3, -1, -2}, -1, 3, -2},
      {{5}, 5, 5, 5},
      {{1, -4, 2}, 2, 4, -1.0f / 3},
      {{1, 2, -9}, 2, 9, -2},
  };
  for (const Case& c : cases) {
    TSample32 s;
    s.Count = static_cast<int32_t>(c.V.size());
    s.Data = const_cast<float*>(c.V.data());
    EXPECT_EQ(TSample32::Max(s), c.Max);
    EXPECT_EQ(TSample32::MaxAbs(s), c.MaxAbs);
    EXPECT_FLOAT_EQ(TSample32::Mean(s), c.Mean);
  }
  TSample32 none;
  none.Count = 3;
  EXPECT_EQ(TSample32::Max(none), 0);
  EXPECT_EQ(TSample32::MaxAbs(none), 0);
  EXPECT_EQ(TSample32::Mean(none), 0);
}

TEST(Sample32, NormalizeAndClips) {
  Owned z{0, 0};
  TSample32::Normalize(z.I);
  EXPECT_EQ(z.Values(), (std::vector<float>{0, 0}));
  Owned n{2, -4};
  TSample32::Normalize(n.I);
  EXPECT_EQ(n.Values(), (std::vector<float>{0.5f, -1}));
  Owned c{2, -3, 0.5f};
  TSample32::Clip(c.I);
  EXPECT_EQ(c.Values(), (std::vector<float>{1, -1, 0.5f}));
  Owned neg{-1, std::numeric_limits<float>::quiet_NaN(), 3};
  TSample32::ClipNegative(neg.I);
  EXPECT_EQ(neg.Values(), (std::vector<float>{0, 0, 3}));

  std::vector<std::string> reports;
  gReports = &reports;
  const TShowMessageProc previous = SetShowMessageProc(&Record);
  TSample32 none;
  TSample32::Clip(none);
  SetShowMessageProc(previous);
  EXPECT_EQ(reports, (std::vector<std::string>{"TSample32.Clip error: Data=nil"}));
}

TEST(Sample32, LookupsInTables) {
  Owned ramp{0, 1, 2};
  EXPECT_FLOAT_EQ(TSample32::InverseLookup(ramp.I, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(TSample32::InverseLookup(ramp.I, 3), 3) << "above the table: the count";
  EXPECT_FLOAT_EQ(TSample32::InverseLookup(ramp.I, -1), -1) << "below: extrapolated";
  Owned flat{1, 1, 2};
  EXPECT_FLOAT_EQ(TSample32::InverseLookup(flat.I, 1), 0);
  Owned single{4};
  EXPECT_FLOAT_EQ(TSample32::InverseLookup(single.I, 4), 1);

  Owned v{10, 20, 30};
  EXPECT_NEAR(TSample32::GetInterpolated(v.I, 2), 0.0001 * 20 + 0.9999 * 30, 1e-4);
  EXPECT_FLOAT_EQ(TSample32::GetInterpolated(v.I, -5), 10);
  EXPECT_FLOAT_EQ(TSample32::GetInterpolated(v.I, 0.25f), 12.5f);
  EXPECT_FLOAT_EQ(TSample32::GetInterpolated(single.I, 7), 4) << "one value: no read past it";
}

TEST(Sample32, CyclicMeans) {
  Owned h{0.9f, 0.2f, 0.4f, 0.8f};
  EXPECT_FLOAT_EQ(TSample32::MeanCyclic(h.I, 3, 2), (0.8f + 0.9f) / 2);
  EXPECT_FLOAT_EQ(TSample32::MeanCyclicHue(h.I, 3, 2), (0.8f + 0.9f + 1) / 2);
  EXPECT_FLOAT_EQ(TSample32::MeanCyclicHue(h.I, -1, 2), (0.8f - 1 + 0.9f) / 2);
  EXPECT_FLOAT_EQ(TSample32::MeanCyclic(h.I, -8, 1), 0.9f);
  EXPECT_FLOAT_EQ(TSample32::MeanCyclic(h.I, 1, 0), 0) << "no values: the plain sum 0";
  TSample32 none;
  EXPECT_EQ(TSample32::MeanCyclic(none, 0, 2), 0);
}

}  // namespace
