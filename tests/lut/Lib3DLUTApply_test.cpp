#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "base/ImagesVariableBits.h"
#include "base/ShowErrorMessage.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTApplyKernels.h"
#include "platform/PlatformMessages.h"
#include "support/ImageWorkersScope.h"

namespace {

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

class IdentityLevels : public ::testing::TestWithParam<int> {};

TEST_P(IdentityLevels, Every16BitValueRoundTripsThroughProcessImage64) {
  T3DLut lut;
  luttest::MakeIdentity(lut, GetParam());
  TImage64Holder src(256, 256), dst(256, 256);
  for (int i = 0; i < 65536; ++i) {
    // Each channel walks the ramp in a different order.
    src.I.Data[i] = TRGBAPixel64{uint16_t(i), uint16_t(65535 - i), uint16_t((i * 7919) & 0xFFFF), 65535};
  }
  lut.ProcessImage64(src.I, dst.I, false);
  int bad = 0;
  for (int i = 0; i < 65536; ++i) {
    const auto& s = src.I.Data[i];
    const auto& d = dst.I.Data[i];
    bad += d.R != s.R || d.G != s.G || d.B != s.B;
  }
  EXPECT_EQ(bad, 0);
}

TEST_P(IdentityLevels, EveryByteRoundTripsThroughProcessImage) {
  T3DLut lut;
  luttest::MakeIdentity(lut, GetParam());
  TImage32Holder src(256, 3), dst(256, 3);
  for (int i = 0; i < 256; ++i) {
    src.I.Data[i] = Pack(255, i, 255 - i, (i * 37) & 255);
    src.I.Data[256 + i] = Pack(255, (i * 101) & 255, i, 255 - i);
    src.I.Data[512 + i] = Pack(255, 255 - i, (i * 53) & 255, i);
  }
  lut.ProcessImage(src.I, dst.I, false);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(dst.I.Data[i], src.I.Data[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Levels, IdentityLevels, ::testing::Values(17, 33, 65));

// A 33-level non-trivial LUT on a random 16-bit image against the float64
// textbook sampler: within half a code value (plus float32 storage).
TEST(ProcessImage64, MatchesFloat64TetrahedralReference) {
  T3DLut lut;
  luttest::MakeTwisted(lut, 33);
  TImage64Holder src(300, 200), dst(300, 200);
  std::mt19937 rng(11);
  for (int64_t i = 0; i < src.I.Size; ++i)
    src.I.Data[i] = TRGBAPixel64{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), 65535};
  lut.ProcessImage64(src.I, dst.I, false);
  double worst = 0;
  for (int64_t i = 0; i < src.I.Size; ++i) {
    const auto& s = src.I.Data[i];
    const auto ref = luttest::ReferenceTetra(lut, s.R / 65535.0, s.G / 65535.0, s.B / 65535.0);
    const uint16_t out[3] = {dst.I.Data[i].R, dst.I.Data[i].G, dst.I.Data[i].B};
    for (int c = 0; c < 3; ++c) {
      const double want = std::clamp(ref[c] * 65535.0, 0.0, 65535.0);
      worst = std::max(worst, std::fabs(out[c] - want));
    }
  }
  EXPECT_LE(worst, 0.5 + 0.01);
}

// The image loops, in every kernel variant, must equal the single-colour
// sampler bit for bit.
enum class TKernel { Fastest, AVX2, Portable };
class KernelVariant : public ::testing::TestWithParam<TKernel> {
protected:
  void SetUp() override {
    vantorel::detail::SetApplyKernelsPortable(GetParam() == TKernel::Portable);
    vantorel::detail::SetApplyKernelsAVX2(GetParam() == TKernel::AVX2);
  }
  void TearDown() override {
    vantorel::detail::SetApplyKernelsPortable(false);
    vantorel::detail::SetApplyKernelsAVX2(false);
  }
};

TEST_P(KernelVariant, EqualsPerPixelSampler) {
  // 5 and 17 levels: the image is larger than a quarter of the LUT
  // (interleaved nodes); 33 levels: it is not (planes read directly). Opaque pixels, or
  // translucent ones among them, take the wide loop or the narrow one; an
  // odd width leaves a tail.
  for (const auto& [levels, opaque] : {std::pair{5, false}, std::pair{17, false}, std::pair{5, true},
                                      std::pair{17, true}, std::pair{33, true}}) {
    SCOPED_TRACE(::testing::Message() << levels << (opaque ? " opaque" : " translucent"));
    T3DLut lut;
    luttest::MakeTwisted(lut, levels);
    TImage64Holder src(127, 64), dst(127, 64);
    TImage32Holder dst8(127, 64);
    std::mt19937 rng(3);
    for (int64_t i = 0; i < src.I.Size; ++i)
      src.I.Data[i] = TRGBAPixel64{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()),
                                   opaque && i % 999 != 0 ? uint16_t(65535) : uint16_t(rng())};
    // Exact nodes, ties and the top value too.
    for (int k = 0; k < 17; ++k) {
      src.I.Data[k] = TRGBAPixel64{uint16_t(k * 4096 - (k > 0)), uint16_t(k * 4096 - (k > 0)), 65535, 1};
      src.I.Data[32 + k] = TRGBAPixel64{uint16_t(k * 4096 - (k > 0)), 65535, uint16_t(k * 4096 - (k > 0)), 65535};
      src.I.Data[64 + k] = TRGBAPixel64{uint16_t(k * 4096), uint16_t(k * 2048), uint16_t(k * 4096), 65535};
    }
    TImage64Holder blended(127, 64);
    TImage32Holder blended8(127, 64);
    lut.ProcessImage64(src.I, dst.I, false);
    lut.ProcessImage64To32(src.I, dst8.I, false);
    lut.ProcessImage64(src.I, blended.I, true);
    lut.ProcessImage64To32(src.I, blended8.I, true);
    for (int64_t i = 0; i < src.I.Size; ++i) {
      const auto& s = src.I.Data[i];
      float r = float(s.R / 65535.0), g = float(s.G / 65535.0), b = float(s.B / 65535.0);
      lut.ProcessColorTetrahedralSingle(r, g, b);
      auto q16 = [](float y) { return uint16_t(std::clamp(std::nearbyint(double(y) * 65535.0), 0.0, 65535.0)); };
      auto q8 = [](float y) { return uint32_t(std::clamp(std::nearbyint(double(y) * 255.0), 0.0, 255.0)); };
      ASSERT_EQ(dst.I.Data[i].R, q16(r));
      ASSERT_EQ(dst.I.Data[i].G, q16(g));
      ASSERT_EQ(dst.I.Data[i].B, q16(b));
      ASSERT_EQ(dst8.I.Data[i], Pack(s.A >> 8, q8(r), q8(g), q8(b)));
      const uint32_t a = s.A;
      ASSERT_EQ(blended.I.Data[i].G, (s.G * (65535 - a) + q16(g) * a) / 65535);
      ASSERT_EQ((blended8.I.Data[i] >> 8) & 0xFF, ((255 - (a >> 8)) * s.G + a * q8(g)) / 65535);
    }
  }
}

// The whole-image apply over the workers gives, pixel for pixel, what one
// span gives: parts cut anywhere (a part shorter than a block, a run shorter
// than two parts, odd ends), in place, with the blend, the destination's
// alpha kept, whether the nodes are interleaved (small lattices) or read
// from the planes (65 levels).
TEST_P(KernelVariant, OnWorkersEqualsOneSpan) {
  struct TCase {
    int Levels, Width, Height;
    bool Blend, InPlace;
  };
  const vantorel::test::ScopedImageWorkers workers(0, 1);
  for (const int threads : {8, 3}) {
    workers.Set(threads, 1);
    for (const TCase c : {TCase{17, 127, 64, true, false}, TCase{5, 97, 103, false, true}, TCase{33, 5, 7, false, false},
                          TCase{9, 129, 1, true, true}, TCase{65, 300, 200, false, false},
                          TCase{33, 1001, 37, true, false}}) {
      SCOPED_TRACE(::testing::Message() << threads << " workers, " << c.Levels << " levels, " << c.Width << "x"
                                        << c.Height << (c.Blend ? " blend" : "") << (c.InPlace ? " in place" : ""));
      T3DLut lut;
      luttest::MakeTwisted(lut, c.Levels);
      TImage64Holder src(c.Width, c.Height), one(c.Width, c.Height), parts(c.Width, c.Height);
      std::mt19937 rng(11);
      for (int64_t i = 0; i < src.I.Size; ++i) {
        src.I.Data[i] = TRGBAPixel64{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()),
                                     i % 7 == 0 ? uint16_t(rng()) : uint16_t(65535)};
        one.I.Data[i] = parts.I.Data[i] = TRGBAPixel64{1, 2, 3, uint16_t(rng())};
      }
      if (c.InPlace) {
        std::copy_n(src.I.Data, src.I.Size, one.I.Data);
        std::copy_n(src.I.Data, src.I.Size, parts.I.Data);
        lut.ProcessImage64(one.I, one.I, c.Blend);
        lut.ProcessImage64OnWorkers(parts.I, parts.I, c.Blend);
      } else {
        lut.ProcessImage64(src.I, one.I, c.Blend);
        lut.ProcessImage64OnWorkers(src.I, parts.I, c.Blend);
      }
      for (int64_t i = 0; i < src.I.Size; ++i) ASSERT_EQ(parts.I.Data[i], one.I.Data[i]) << "pixel " << i;
    }
  }
}

// Every 16-bit value on every channel, the black and white ends, the nodes
// and their neighbours, equal fractions, odd spans, in-place application and
// nodes far outside 0..1, through each loop and either node layout: the
// nodes are interleaved when the image holds at least a quarter as many
// pixels as the LUT nodes (up to 52 levels here), read from the planes
// otherwise (65 levels, and 33 levels on the small image). 4, 16, 18 and 52
// levels have N-1 dividing 65535, so some inputs fall exactly on nodes; the
// odd sizes leave part-filled blocks and single pixels at the end.
TEST_P(KernelVariant, EveryInputValueEdgeAndLayoutEqualsPerPixelSampler) {
  struct TCase {
    int Levels, Width, Height;
  };
  for (const TCase c : {TCase{2, 257, 257}, TCase{4, 257, 257}, TCase{16, 257, 257}, TCase{18, 257, 257},
                        TCase{33, 257, 257}, TCase{52, 257, 257}, TCase{65, 257, 257}, TCase{33, 89, 97},
                        TCase{18, 101, 103}}) {
    SCOPED_TRACE(::testing::Message() << c.Levels << " levels, " << c.Width << "x" << c.Height);
    T3DLut lut;
    luttest::MakeTwisted(lut, c.Levels);
    // Nodes far below 0 and far above 1, finite.
    for (int k = 0; k < lut.NodeCount; k += 7) {
      lut.R[k] *= k % 2 ? 1e4f : -3.0f;
      lut.G[k] = k % 3 ? -65504.0f : 4.0f;
    }
    TImage64Holder src(c.Width, c.Height);
    std::mt19937 rng(7);
    for (int64_t i = 0; i < src.I.Size; ++i)
      src.I.Data[i] = TRGBAPixel64{uint16_t(i), uint16_t(i * 7919 + 13), uint16_t(65535 - 3 * i),
                                   i % 97 == 5 ? uint16_t(rng()) : uint16_t(65535)};
    // Ends, nodes and their neighbours on each axis, equal fractions.
    int64_t at = 0;
    auto put = [&](uint16_t r, uint16_t g, uint16_t b) { src.I.Data[at++] = TRGBAPixel64{r, g, b, 65535}; };
    for (const uint16_t v : {0, 1, 65534, 65535}) {
      put(v, v, v);
      put(v, 0, 65535);
      put(65535, v, 0);
    }
    for (int k = 0; k < c.Levels; ++k) {
      const int node = int(std::lround(k * 65535.0 / (c.Levels - 1)));
      for (const int d : {-1, 0, 1}) {
        const uint16_t v = uint16_t(std::clamp(node + d, 0, 65535));
        put(v, 30000, 12345);
        put(777, v, v);
        put(v, v, 40000);
        put(v, 20000, v);
      }
    }
    TImage64Holder dst(c.Width, c.Height), blended(c.Width, c.Height), inPlace(c.Width, c.Height);
    TImage32Holder dst8(c.Width, c.Height), blended8(c.Width, c.Height);
    TImage64::Fill(dst.I, TRGBAPixel64{0, 0, 0, 0x1234});
    TImage64::Fill(blended.I, TRGBAPixel64{0, 0, 0, 0x4321});
    for (int64_t i = 0; i < src.I.Size; ++i) inPlace.I.Data[i] = src.I.Data[i];
    lut.ProcessImage64(src.I, dst.I, false);
    lut.ProcessImage64(src.I, blended.I, true);
    lut.ProcessImage64(inPlace.I, inPlace.I, true);
    lut.ProcessImage64To32(src.I, dst8.I, false);
    lut.ProcessImage64To32(src.I, blended8.I, true);
    auto q16 = [](float y) { return uint32_t(std::clamp(std::nearbyint(double(y) * 65535.0), 0.0, 65535.0)); };
    auto q8 = [](float y) { return uint32_t(std::clamp(std::nearbyint(double(y) * 255.0), 0.0, 255.0)); };
    for (int64_t i = 0; i < src.I.Size; ++i) {
      const auto& s = src.I.Data[i];
      float y[3] = {float(s.R / 65535.0), float(s.G / 65535.0), float(s.B / 65535.0)};
      lut.ProcessColorTetrahedralSingle(y[0], y[1], y[2]);
      const uint32_t in[3] = {s.R, s.G, s.B}, a = s.A;
      const uint16_t out[3] = {dst.I.Data[i].R, dst.I.Data[i].G, dst.I.Data[i].B};
      const uint16_t mixed[3] = {blended.I.Data[i].R, blended.I.Data[i].G, blended.I.Data[i].B};
      for (int ch = 0; ch < 3; ++ch) {
        ASSERT_EQ(out[ch], q16(y[ch])) << "pixel " << i << " channel " << ch;
        ASSERT_EQ(mixed[ch], (in[ch] * (65535 - a) + q16(y[ch]) * a) / 65535) << "pixel " << i << " channel " << ch;
        const uint32_t mixed8 = (blended8.I.Data[i] >> (16 - 8 * ch)) & 0xFF;
        ASSERT_EQ(mixed8, ((255 - (a >> 8)) * in[ch] + a * q8(y[ch])) / 65535) << "pixel " << i << " channel " << ch;
      }
      ASSERT_EQ(dst8.I.Data[i], Pack(a >> 8, q8(y[0]), q8(y[1]), q8(y[2]))) << "pixel " << i;
      // A destination of its own takes the source's alpha, not what it held.
      ASSERT_EQ(dst.I.Data[i].A, s.A) << "pixel " << i;
      ASSERT_EQ(blended.I.Data[i].A, s.A) << "pixel " << i;
      const auto& p = inPlace.I.Data[i];
      ASSERT_TRUE(p.R == mixed[0] && p.G == mixed[1] && p.B == mixed[2] && p.A == s.A) << "pixel " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, KernelVariant, ::testing::Values(TKernel::Fastest, TKernel::AVX2, TKernel::Portable),
                         [](const auto& info) {
                           return info.param == TKernel::Portable ? "Portable"
                                  : info.param == TKernel::AVX2   ? "AVX2"
                                                                  : "Fastest";
                         });

// On lattices of more than 257 levels the float32 product (N-1)x of a few
// 16-bit inputs rounds up onto a whole number the exact product stays below;
// the widest loop must still split them as the table does. Only the red and
// green axes are walked (blue at its first node), so the planes need hold
// only the nodes those pixels reach; the portable loop is the judge.
TEST(ApplyKernels, LargeLatticeSplitsEveryValueLikeTheTable) {
  for (const int n : {258, 1000}) {
    SCOPED_TRACE(n);
    const size_t reach = size_t(2) * n * n + 2 * n + 2;
    std::vector<float> planes[3];
    for (int c = 0; c < 3; ++c) {
      planes[c].resize(reach);
      for (size_t k = 0; k < reach; ++k) planes[c][k] = float(std::sin(0.001 * double(k) * (c + 1)) * 0.7 + 0.3);
    }
    T3DLut shape;
    vantorel::detail::TCubeView cube(shape);
    cube.N = n;
    cube.R = planes[0].data();
    cube.G = planes[1].data();
    cube.B = planes[2].data();
    const auto axis = vantorel::detail::AxisTable16(n);
    std::vector<TRGBAPixel64> src(2 * 65536), wide(src.size()), plain(src.size());
    for (int w = 0; w < 65536; ++w) {
      src[size_t(w)] = TRGBAPixel64{uint16_t(w), uint16_t(w % 3), 0, 65535};
      src[size_t(65536 + w)] = TRGBAPixel64{uint16_t(w % 5), uint16_t(w), 0, 65535};
    }
    vantorel::detail::ApplySpan16To16(cube, *axis, src.data(), wide.data(), int64_t(src.size()),
                                      vantorel::detail::TAlphaMode::None);
    vantorel::detail::SetApplyKernelsPortable(true);
    vantorel::detail::ApplySpan16To16(cube, *axis, src.data(), plain.data(), int64_t(src.size()),
                                      vantorel::detail::TAlphaMode::None);
    vantorel::detail::SetApplyKernelsPortable(false);
    for (size_t i = 0; i < src.size(); ++i)
      ASSERT_TRUE(wide[i].R == plain[i].R && wide[i].G == plain[i].G && wide[i].B == plain[i].B) << "pixel " << i;
  }
}

TEST(ProcessImage64, AlphaBlendCases) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(2));
  for (int i = 0; i < 8; ++i) lut.R[i] = lut.G[i] = lut.B[i] = 0.5f;  // a flat grey
  TImage64Holder src(3, 1), dst(3, 1);
  src.I.Data[0] = {65535, 1000, 0, 0};
  src.I.Data[1] = {65535, 1000, 0, 65535};
  src.I.Data[2] = {40000, 1000, 0, 32768};
  for (int i = 0; i < 3; ++i) dst.I.Data[i] = {1, 1, 1, 7};
  lut.ProcessImage64(src.I, dst.I, true);
  const uint32_t n = 32768;  // round(65535 * 0.5) = 32767.5 -> 32768
  EXPECT_EQ(dst.I.Data[0].R, 65535);
  EXPECT_EQ(dst.I.Data[0].G, 1000);
  EXPECT_EQ(dst.I.Data[1].R, n);
  EXPECT_EQ(dst.I.Data[2].R, (40000u * (65535 - 32768) + n * 32768) / 65535);
  // A destination of its own takes the source's alpha, not what it held.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dst.I.Data[i].A, src.I.Data[i].A) << "pixel " << i;
}

TEST(ProcessImage64To32, AlphaIsHighByteAndBlendUsesMixedScales) {
  T3DLut lut;
  luttest::MakeTwisted(lut, 9);
  TImage64Holder src(2, 1);
  TImage32Holder dst(2, 1);
  src.I.Data[0] = {30000, 20000, 10000, 0x1234};
  src.I.Data[1] = {30000, 20000, 10000, 0xFFFF};
  lut.ProcessImage64To32(src.I, dst.I, false);
  EXPECT_EQ(dst.I.Data[0] >> 24, 0x12u);
  float r = float(30000 / 65535.0), g = float(20000 / 65535.0), b = float(10000 / 65535.0);
  lut.ProcessColorTetrahedralSingle(r, g, b);
  const uint32_t n = uint32_t(std::nearbyint(r * 255.0));
  lut.ProcessImage64To32(src.I, dst.I, true);
  EXPECT_EQ((dst.I.Data[0] >> 16) & 0xFF, ((255u - 0x12) * 30000 + 0x1234u * n) / 65535);
  EXPECT_EQ((dst.I.Data[1] >> 16) & 0xFF, n);
}

TEST(ProcessImage, AlphaZeroCopiesAndHalfAlphaBlends) {
  T3DLut lut;
  luttest::MakeTwisted(lut, 17);
  TImage32Holder src(2, 1), dst(2, 1);
  src.I.Data[0] = Pack(0, 12, 200, 99);
  src.I.Data[1] = Pack(128, 12, 200, 99);
  lut.ProcessImage(src.I, dst.I, false);
  EXPECT_EQ(dst.I.Data[0], src.I.Data[0]);
  float r = float(12 / 255.0), g = float(200 / 255.0), b = float(99 / 255.0);
  const float xr = r;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  const uint32_t want = uint32_t(std::clamp(std::nearbyint(128.0 * r + 127.0 * xr), 0.0, 255.0));
  EXPECT_EQ((dst.I.Data[1] >> 16) & 0xFF, want);
  EXPECT_EQ(dst.I.Data[1] >> 24, 128u);
}

TEST(ProcessImage, DitherNeverMovesFullBytesAndIsThreadSafe) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 33);
  TImage32Holder src(64, 64), dst(64, 64);
  for (int64_t i = 0; i < src.I.Size; ++i) src.I.Data[i] = Pack(255, 255, 255, 255);
  src.I.MarginLeft = 3;
  // Two threads dither disjoint halves at once.
  TImage32 top, bottom, dtop, dbottom;
  TImage32::AliasRows(top, src.I, 0, 32);
  TImage32::AliasRows(bottom, src.I, 32, 32);
  TImage32::AliasRows(dtop, dst.I, 0, 32);
  TImage32::AliasRows(dbottom, dst.I, 32, 32);
  std::thread a([&] { lut.ProcessImage(top, dtop, true); });
  std::thread b([&] { lut.ProcessImage(bottom, dbottom, true); });
  a.join();
  b.join();
  for (int64_t i = 0; i < src.I.Size; ++i) ASSERT_EQ(dst.I.Data[i], src.I.Data[i]);
  lut.ProcessImage(src.I, dst.I, true);
  EXPECT_EQ(dst.I.MarginLeft, 3);
  // Dither on other bytes stays within one step of the input.
  for (int64_t i = 0; i < src.I.Size; ++i) src.I.Data[i] = Pack(255, 100, 7, 0);
  lut.ProcessImage(src.I, dst.I, true);
  for (int64_t i = 0; i < src.I.Size; ++i) {
    const uint32_t r = (dst.I.Data[i] >> 16) & 0xFF;
    ASSERT_TRUE(r == 100 || r == 101) << r;
  }
}

TEST(ProcessImage, RefusesShortSourceAndEmptyLutOrDest) {
  ScopedRecordingSink sink;
  T3DLut lut;
  TImage32Holder src(4, 4), dst(8, 8), none(0, 0);
  lut.ProcessImage(src.I, dst.I, false);
  EXPECT_EQ(sink->Requests().back().Kind, TMessageBoxKind::Error);
  EXPECT_EQ(sink->Texts().back(), "T3DLUT.ProcessImage: LUT not initialized! Processing canceled!");
  luttest::MakeIdentity(lut, 5);
  lut.ProcessImage(src.I, none.I, false);
  EXPECT_EQ(sink->Texts().back(), "T3DLUT.ProcessImage: Image not initialized! LUT Processing canceled!");
  for (int64_t i = 0; i < dst.I.Size; ++i) dst.I.Data[i] = 0x11223344;
  lut.ProcessImage(src.I, dst.I, false);  // Src holds fewer pixels than Dest
  EXPECT_EQ(sink->Texts().back(), "Error T3DLut.ProcessImage - different image sizes!");
  EXPECT_EQ(dst.I.Data[0], 0x11223344u);
}

TEST(ProcessImage64, ReportsSizesEmptyLutAndColourSpaceCaution) {
  ScopedRecordingSink sink;
  ResetErrorMessageSuppression();
  T3DLut lut;
  TImage64Holder a(4, 4), b(4, 5);
  lut.ProcessImage64(a.I, b.I, false);
  EXPECT_EQ(sink->Texts().back(), "Error T3DLut.ProcessImage64 - different image sizes!");
  TImage64Holder c(4, 4);
  lut.ProcessImage64(a.I, c.I, false);
  EXPECT_EQ(sink->Texts().back(), "T3DLUT.ProcessImage64: LUT not initialized! Processing canceled!");
  luttest::MakeIdentity(lut, 5);
  lut.ColorSpace = 3;
  lut.Name = "lab";
  const size_t before = sink->Count();
  lut.ProcessImage64(a.I, c.I, false);
  ASSERT_GT(sink->Count(), before);
  EXPECT_NE(
      sink->Texts().back().find("T3DLut.ProcessImage64 caution: LUT Colorspace = LAB Name: lab SrcWidth=4 SrcHeight=4"),
      std::string::npos);
  TImage32Holder d(4, 5);
  lut.ProcessImage64To32(a.I, d.I, false);
  EXPECT_EQ(sink->Texts().back(), "Error T3DLut.ProcessImage64To32 - different image sizes!");
}

TEST(ProcessImageVBPP, PrefersTheEightBitImage) {
  T3DLut lut;
  luttest::MakeTwisted(lut, 9);
  TImageVBPP holder;
  holder.Realloc(4, 2, false);
  for (int64_t i = 0; i < 8; ++i) holder.Image32.Data[i] = Pack(0, 1, 2, 3);  // alpha 0: copied
  TImage64Holder other(4, 2);
  for (int64_t i = 0; i < 8; ++i) other.I.Data[i] = {65535, 65535, 65535, 65535};
  holder.Image64 = other.I;  // both hold pixels
  TImage32Holder out(4, 2);
  lut.ProcessImageVBPP(holder, out.I, false, true);
  EXPECT_EQ(out.I.Data[5], Pack(0, 1, 2, 3));
  TImage64::Init(holder.Image64);
  TImage32::Dispose(holder.Image32);
  holder.Image64 = other.I;
  lut.ProcessImageVBPP(holder, out.I, false, true);
  EXPECT_EQ(out.I.Data[5] >> 24, 255u);
  TImage64::Init(holder.Image64);
}

// A message box that cannot be shown (no display left, say) throws out of
// the sink in the middle of a band.
class TFailingSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest&) override { throw std::runtime_error("no display"); }
};

TEST(ProcessImageVBPP, AFailureInsideIsReportedNotThrown) {
  struct SinkGuard {
    std::shared_ptr<TMessageSink> Previous = SetMessageSink(std::make_shared<TFailingSink>());
    ~SinkGuard() { SetMessageSink(Previous); }
  };
  T3DLut empty;  // without tables the 8-bit applier refuses with a box
  TImageVBPP holder;
  holder.Realloc(4, 2, false);
  TImage32Holder out(4, 2);
  luttest::ScopedReportCapture reports;
  {
    SinkGuard failing;
    EXPECT_NO_THROW(empty.ProcessImageVBPP(holder, out.I, false, true));
  }
  const std::vector<std::string> expected = {"Exception in T3DLut.ProcessImageVBPP, SrcWidth=4 SrcHeight=2"};
  EXPECT_EQ(luttest::ScopedReportCapture::Texts(), expected);
}

TEST(ProcessImage128, AmountBlendsAndAlphaIsCopied) {
  T3DLut lut;
  luttest::MakeTwisted(lut, 9);
  TImage128Holder src(2, 1), dst(2, 1);
  src.I.Data[0] = {0.2f, 0.4f, 0.6f, 0.3f};
  src.I.Data[1] = {-0.5f, 1.5f, 0.5f, 1.0f};
  T3DLut::ProcessImage128(&lut, src.I, dst.I, 0.0f, true);
  EXPECT_EQ(dst.I.Data[0].R, 0.6f);
  EXPECT_EQ(dst.I.Data[1].B, -0.5f);
  EXPECT_EQ(dst.I.Data[0].A, 0.3f);
  lut.ProcessImage128(src.I, dst.I, 1.0f, true);
  float r = 0.6f, g = 0.4f, b = 0.2f;
  lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_EQ(dst.I.Data[0].R, r);
  EXPECT_EQ(dst.I.Data[0].B, b);
  ScopedRecordingSink sink;
  T3DLut::ProcessImage128(nullptr, src.I, dst.I, 1.0f, true);
  EXPECT_EQ(sink->Texts().back(), "Error in 3DLut.ProcessImage128 - self is nil");
}

TEST(MaskAlpha, MaskOneKeepsAlphaInvertedGivesZeroTransparentQualifierClears) {
  T3DLut mask;
  ASSERT_TRUE(mask.SetSize(2));
  for (int i = 0; i < 8; ++i) mask.R[i] = 1.0f;
  TImage32Holder q8(3, 1), src(3, 1), dst(3, 1);
  TImage64Holder q16(3, 1);
  for (int i = 0; i < 3; ++i) {
    q8.I.Data[i] = Pack(255, 10, 20, 30);
    q16.I.Data[i] = {1000, 2000, 3000, 65535};
    src.I.Data[i] = Pack(200, 1, 2, 3);
  }
  q8.I.Data[2] = Pack(0, 10, 20, 30);
  q16.I.Data[2].A = 0;
  mask.ProcessMaskAlphaInverted(q8.I, src.I, dst.I);
  EXPECT_EQ(dst.I.Data[0], Pack(200, 1, 2, 3));
  EXPECT_EQ(dst.I.Data[2], 0u);
  mask.ProcessMaskAlpha64(q16.I, src.I, dst.I);
  EXPECT_EQ(dst.I.Data[1], Pack(200, 1, 2, 3));
  EXPECT_EQ(dst.I.Data[2], 0u);
  mask.ProcessMaskAlphaInverted64(q16.I, src.I, dst.I);
  EXPECT_EQ(dst.I.Data[0], Pack(0, 1, 2, 3));
  // Half mask halves alpha with rounding.
  for (int i = 0; i < 8; ++i) mask.R[i] = 0.5f;
  mask.ProcessMaskAlpha64(q16.I, src.I, dst.I);
  EXPECT_EQ(dst.I.Data[0] >> 24, 100u);

  ScopedRecordingSink sink;
  TImage64Holder q16small(2, 1);
  mask.ProcessMaskAlpha64(q16small.I, src.I, dst.I);
  EXPECT_EQ(sink->Texts().back(), "T3DLut.ProcessMaskAlpha64 error: Sizes differ, 2x1 and 3x1");
  TImage64Holder none(0, 0);
  mask.ProcessMaskAlphaInverted64(none.I, src.I, dst.I);  // no pixel block: refused, no crash
  EXPECT_EQ(sink->Texts().back(), "T3DLut.ProcessMaskAlphaInverted64 error: Sizes differ");
}

TEST(ProcessImage64InGammaProfile, WritesOnlyAlpha) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 17);
  TImage64Holder src(1, 1), dst(1, 1);
  src.I.Data[0] = {4096, 1, 2, 3};
  dst.I.Data[0] = {9, 9, 9, 9};
  lut.ProcessImage64InGammaProfile(src.I, dst.I);
  EXPECT_EQ(dst.I.Data[0].A, 4096);
  EXPECT_EQ(dst.I.Data[0].R, 9);
}

// The mask-to-alpha command: the LUT's red output becomes the alpha channel
// and the colours stay as they were.
TEST(ProcessImage64ToAlpha, IdentityCopiesRedIntoAlphaAndRefusesOtherSizes) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 17);
  TImage64Holder src(4, 2), dst(4, 2);
  for (int i = 0; i < 8; ++i) {
    src.I.Data[i] = {uint16_t(i * 9000 + 7), uint16_t(65535 - i * 1000), uint16_t(i * 3), 123};
    dst.I.Data[i] = src.I.Data[i];
  }
  lut.ProcessImage64ToAlpha(src.I, dst.I);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(dst.I.Data[i].A, src.I.Data[i].R) << i;
    EXPECT_EQ(dst.I.Data[i].R, src.I.Data[i].R);
    EXPECT_EQ(dst.I.Data[i].G, src.I.Data[i].G);
    EXPECT_EQ(dst.I.Data[i].B, src.I.Data[i].B);
  }

  // Outputs beyond 0..1 are clamped into the alpha range.
  T3DLut loud;
  luttest::MakeIdentity(loud, 2);
  for (int32_t k = 0; k < loud.NodeCount; ++k) loud.R[k] = loud.R[k] * 3 - 1;
  TImage64Holder two(2, 1), out(2, 1);
  two.I.Data[0] = {0, 0, 0, 0};
  two.I.Data[1] = {65535, 0, 0, 0};
  loud.ProcessImage64ToAlpha(two.I, out.I);
  EXPECT_EQ(out.I.Data[0].A, 0);
  EXPECT_EQ(out.I.Data[1].A, 65535);

  ScopedRecordingSink sink;
  TImage64Holder other(3, 3);
  for (int i = 0; i < 9; ++i) other.I.Data[i] = {1, 2, 3, 4};
  lut.ProcessImage64ToAlpha(src.I, other.I);
  EXPECT_EQ(sink->Texts().back(), "Error T3DLut.ProcessImage64 - different image sizes!");
  for (int i = 0; i < 9; ++i) EXPECT_EQ(other.I.Data[i].A, 4) << i;
  T3DLut empty;
  empty.ProcessImage64ToAlpha(src.I, dst.I);
  EXPECT_EQ(sink->Texts().back(), "T3DLUT.ProcessImage64: LUT not initialized! Processing canceled!");
}

TEST(SingleColours, IdentityAndAlphaAndEmptyLut) {
  ScopedRecordingSink sink;
  ResetErrorMessageSuppression();
  T3DLut empty;
  EXPECT_EQ(empty.ProcessColor(0x00FFFFFF), 0u);
  EXPECT_EQ(sink->Texts().back(), "T3DLUT.ProcessColor: LUT not initialized! Processing canceled!");
  for (int n : {2, 17, 33}) {
    T3DLut lut;
    luttest::MakeIdentity(lut, n);
    EXPECT_EQ(lut.ProcessColor(0x00FFFFFF), 0x00FFFFFFu);
    EXPECT_EQ(lut.ProcessColor(0x00000000), 0u);
    EXPECT_EQ(lut.ProcessColorBGRA32InGammaProfile(0x80C08040), 0x80C08040u) << n;
  }
  T3DLut swap;
  luttest::MakeIdentity(swap, 9);
  std::swap(swap.R, swap.B);  // red and blue exchanged
  EXPECT_EQ(swap.ProcessColor(0x000000FF), 0x00FF0000u);
  TBGRAPixel128 in{0.1f, 0.2f, 0.3f, 0.4f}, out;
  swap.ProcessColorRecord(in, out);
  EXPECT_NEAR(out.R, 0.1f, 1e-6);
  EXPECT_NEAR(out.B, 0.3f, 1e-6);
  EXPECT_EQ(out.A, 0.4f);
}

// The 32-bit form keeps the alpha byte and reads R, G, B from their places
// in 0xAARRGGBB; a LAB LUT is cautioned about and still used; a LUT
// without nodes says so and hands the colour back as it came.
TEST(SingleColours, BGRA32KeepsAlphaCautionsAboutLabAndRefusesAnEmptyLut) {
  ScopedRecordingSink sink;
  ResetErrorMessageSuppression();
  T3DLut swap;
  luttest::MakeIdentity(swap, 9);
  std::swap(swap.R, swap.B);  // red and blue exchanged
  const struct {
    uint32_t In, Out;
  } cases[] = {{0x7F112233, 0x7F332211}, {0xAAFF0000, 0xAA0000FF}, {0x00FFFFFF, 0x00FFFFFF}, {0xFF000000, 0xFF000000}};
  for (const auto& c : cases) EXPECT_EQ(swap.ProcessColorBGRA32(c.In), c.Out) << std::hex << c.In;
  T3DLut identity;
  luttest::MakeIdentity(identity, 17);
  EXPECT_EQ(identity.ProcessColorBGRA32(0x7F112233), 0x7F112233u);
  EXPECT_EQ(sink->Count(), 0u);

  swap.ColorSpace = 3;
  swap.Name = "lab";
  EXPECT_EQ(swap.ProcessColorBGRA32(0xAAFF0000), 0xAA0000FFu) << "still processes";
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Texts()[0], "T3DLut.ProcessColorBGRA32 caution: LUT Colorspace = LAB LUT Name: lab");

  T3DLut empty;
  EXPECT_EQ(empty.ProcessColorBGRA32(0x80C08040), 0x80C08040u);
  EXPECT_EQ(sink->Texts().back(), "T3DLUT.ProcessColorBGRA32: LUT not initialized! Processing canceled!");
}

}  // namespace
