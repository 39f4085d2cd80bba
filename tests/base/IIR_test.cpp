/*
 * Checks the biquad filter, which runs a channel's samples through a number of equal stages in
 * place. Channel wraps a vector in a channel record, the filter rewrites the vector, and
 * ExpectSamples compares it with the expected response. The record also carries the filter's
 * history, which is what lets a signal be processed in blocks.
 */
#include "base/IIR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The record only points at the samples, so the vector must outlive it and must not be resized
// while the record is in use.
TBiquadChannel Channel(float c0, float c1, float c2, float d1, float d2, int32_t stages, std::vector<float>& samples) {
  TBiquadChannel ch;
  ch.C0 = c0;
  ch.C1 = c1;
  ch.C2 = c2;
  ch.D1 = d1;
  ch.D2 = d2;
  ch.Stages = stages;
  ch.Data = samples.data();
  ch.Count = static_cast<int32_t>(samples.size());
  return ch;
}

void ExpectSamples(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST(Biquad, InitIsTheIdentity) {
  // The fields start with other values, so the test fails if BiquadInit leaves one of these
  // untouched.
  TBiquadCoefficients c;
  c.B0 = 3;
  c.A2 = 7;
  c.Stages = 5;
  BiquadInit(c);
  EXPECT_EQ(c.B0, 1.0f);
  EXPECT_EQ(c.B1, 0.0f);
  EXPECT_EQ(c.B2, 0.0f);
  EXPECT_EQ(c.A0, 1.0f);
  EXPECT_EQ(c.A1, 0.0f);
  EXPECT_EQ(c.A2, 0.0f);
  EXPECT_EQ(c.Stages, 1);
}

TEST(Biquad, ImpulseResponses) {
  const std::vector<float> impulse = {1, 0, 0, 0, 0};
  // C0 to C2 weight the current and the two earlier inputs; D1 and D2 weight the two earlier
  // outputs and are subtracted. With D1 = -0.5 each output adds half the one before: 1, 0.5, 0.25.
  // Zero stages leave the samples alone.
  const struct {
    const char* Name;
    float C0, C1, C2, D1, D2;
    int32_t Stages;
    std::vector<float> Want;
  } cases[] = {
      {"identity", 1, 0, 0, 0, 0, 3, {1, 0, 0, 0, 0}},
      {"two-tap mean", 0.5f, 0.5f, 0, 0, 0, 1, {0.5f, 0.5f, 0, 0, 0}},
      {"two-tap mean twice", 0.5f, 0.5f, 0, 0, 0, 2, {0.25f, 0.5f, 0.25f, 0, 0}},
      {"second tap", 0, 0, 1, 0, 0, 1, {0, 0, 1, 0, 0}},
      {"one pole", 1, 0, 0, -0.5f, 0, 1, {1, 0.5f, 0.25f, 0.125f, 0.0625f}},
      {"two poles", 1, 0, 0, 0, -0.5f, 1, {1, 0, 0.5f, 0, 0.25f}},
      {"no stage", 0.5f, 0.5f, 0, 0, 0, 0, {1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<float> x = impulse;
    TBiquadChannel ch = Channel(c.C0, c.C1, c.C2, c.D1, c.D2, c.Stages, x);
    BiquadProcess(ch);
    ExpectSamples(x, c.Want);
  }
}

TEST(Biquad, HistoryCarriesAcrossBlocks) {
  std::vector<float> whole = {1, -2, 3, 0.5f, 7, -1, 2, 2};
  std::vector<float> parts = whole;
  TBiquadChannel a = Channel(0.3f, 0.2f, 0.1f, -0.4f, 0.2f, 3, whole);
  BiquadProcess(a);
  std::vector<float> first(parts.begin(), parts.begin() + 3), second(parts.begin() + 3, parts.end());
  TBiquadChannel b = Channel(0.3f, 0.2f, 0.1f, -0.4f, 0.2f, 3, first);
  BiquadProcess(b);
  // Only the data pointer and count change. Keeping the same record carries the history of the
  // first three samples into the other five; a fresh record would start from silence.
  b.Data = second.data();
  b.Count = static_cast<int32_t>(second.size());
  BiquadProcess(b);
  first.insert(first.end(), second.begin(), second.end());
  ExpectSamples(first, whole);
}

TEST(Biquad, StageCountAboveTheLimitUsesEveryStage) {
  std::vector<float> x = {1, 0, 0};
  TBiquadChannel ch = Channel(0.5f, 0, 0, 0, 0, 1000, x);
  BiquadProcess(ch);
  // Each stage halves the sample, so the result reveals how many ran: BiquadMaxStages, not 1000.
  EXPECT_NEAR(x[0], std::pow(0.5, BiquadMaxStages), 1e-12);
}

TEST(Biquad, StereoCopiesLeftSettingsAndSkipsAnEmptyRight) {
  std::vector<float> left = {1, 0, 0}, right = {0, 2, 0};
  TBiquadStereo s;
  s.Left = Channel(0.5f, 0.5f, 0, 0, 0, 2, left);
  // Only samples are given on the right; its coefficients and stage count must come from the left
  // channel.
  s.Right.Data = right.data();
  s.Right.Count = 3;
  BiquadProcessStereo(s);
  ExpectSamples(left, {0.25f, 0.5f, 0.25f});
  ExpectSamples(right, {0, 0.5f, 1.0f});
  EXPECT_EQ(s.Right.C1, 0.5f);
  EXPECT_EQ(s.Right.Stages, 2);

  std::vector<float> mono = {1, 0};
  TBiquadStereo m;
  m.Left = Channel(2, 0, 0, 0, 0, 1, mono);
  BiquadProcessStereo(m);
  ExpectSamples(mono, {2, 0});
  EXPECT_EQ(m.Right.C0, 2.0f);
}

}  // namespace
