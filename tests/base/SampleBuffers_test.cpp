#include "base/SampleBuffers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TSample32 Over(std::vector<float>& v, int32_t rate = 48000) {
  return TSample32{static_cast<int32_t>(v.size()), v.data(), rate};
}

TEST(SampleBuffers, InitEmptiesAndSetsTheRate) {
  std::vector<float> v(10);
  TMonoStereoSamples mono;
  mono.Kind = 9;
  mono.Mono = Over(v);
  SampleBufferInit(mono);
  EXPECT_EQ(mono.Kind, 1);
  EXPECT_EQ(mono.Mono.Data, nullptr);
  EXPECT_EQ(mono.Mono.Count, 0);
  EXPECT_EQ(mono.Mono.SampleRate, 44100);
  EXPECT_EQ(MonoStereoSamplesLength(&mono), 0);

  TMonoStereoSamples stereo;
  stereo.Stereo = true;
  stereo.Left = Over(v);
  SampleBufferInit(stereo);
  EXPECT_EQ(stereo.Left.Data, nullptr);
  EXPECT_EQ(stereo.Left.SampleRate, 44100);
  EXPECT_EQ(stereo.Right.SampleRate, 44100);
  EXPECT_TRUE(stereo.Stereo);
}

TEST(SampleBuffers, LengthFollowsTheLayout) {
  std::vector<float> a(7), b(3);
  TMonoStereoSamples s;
  s.Mono = Over(a);
  s.Left = Over(b);
  EXPECT_EQ(MonoStereoSamplesLength(&s), 7);
  s.Stereo = true;
  EXPECT_EQ(MonoStereoSamplesLength(&s), 3);
  EXPECT_EQ(MonoStereoSamplesLength(nullptr), -1);
}

TEST(SampleBuffers, RangeViewsWithoutCopy) {
  std::vector<float> v(100);
  for (int i = 0; i < 100; ++i) v[i] = float(i);
  TMonoStereoSamples src;
  src.Mono = Over(v);
  const struct {
    int32_t A, B, Length;
  } cases[] = {{90, 200, 10}, {0, 100, 100}, {10, 20, 10}, {50, 40, 0}, {150, 200, 0}, {-5, 3, 3}};
  for (const auto& c : cases) {
    TMonoStereoSamples dest;
    MonoStereoSamplesRange(dest, src, c.A, c.B);
    EXPECT_EQ(MonoStereoSamplesLength(&dest), c.Length) << c.A << ".." << c.B;
    if (c.Length > 0) {
      EXPECT_EQ(dest.Mono.Data, v.data() + std::max(c.A, 0));
      EXPECT_EQ(dest.Mono.SampleRate, 48000);
    }
  }
}

TEST(SampleBuffers, StereoRangeNeverPassesAShorterRight) {
  std::vector<float> l(50), r(20);
  TMonoStereoSamples src;
  src.Stereo = true;
  src.Left = Over(l);
  src.Right = Over(r);
  TMonoStereoSamples dest;
  MonoStereoSamplesRange(dest, src, 10, 40);
  EXPECT_TRUE(dest.Stereo);
  EXPECT_EQ(dest.Left.Count, 30);
  EXPECT_EQ(dest.Left.Data, l.data() + 10);
  EXPECT_EQ(dest.Right.Count, 10);
  EXPECT_EQ(dest.Right.Data, r.data() + 10);
}

TEST(SampleBuffers, MultichannelToStereoAndLongestChannel) {
  std::vector<float> c0(5), c1(9), c2(12);
  TMultiChannelSamples m;
  m.ChannelCount = 1;
  m.Channels[0] = Over(c0);
  m.Channels[1] = Over(c1);
  m.Channels[2] = Over(c2);
  EXPECT_EQ(MaxChannelLength(m), 5);
  TMonoStereoSamples buffer;
  MultiChannelToStereo(m, buffer);
  EXPECT_FALSE(buffer.Stereo);
  EXPECT_EQ(buffer.Mono.Data, c0.data());

  m.ChannelCount = 3;
  EXPECT_EQ(MaxChannelLength(m), 12);
  MultiChannelToStereo(m, buffer);
  EXPECT_TRUE(buffer.Stereo);
  EXPECT_EQ(buffer.Left.Data, c0.data());
  EXPECT_EQ(buffer.Right.Data, c1.data());

  for (int32_t bad : {0, 41, -1}) {
    m.ChannelCount = bad;
    EXPECT_EQ(MaxChannelLength(m), 0) << bad;
    MultiChannelToStereo(m, buffer);
    EXPECT_EQ(MonoStereoSamplesLength(&buffer), 0) << bad;
  }
}

}  // namespace
