/*
 * Checks the float picture type, its pixel operations and the small vector helpers. The picture
 * tests allocate through owning wrappers, convert from or to the integer formats, and read single
 * pixels back; reported errors are collected in Texts. The pixel tests need no picture and compare
 * one result with a value worked out by hand. Two things run through all of it: channels are
 * stored blue first, and alpha often follows a rule of its own.
 */
#include "base/Images128.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ImagesTestSupport.h"
#include "base/ImagesVariableBits.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned128;
using vantorel::test::Owned32;
using vantorel::test::Owned64;

namespace {

class Image128Test : public ImageTest {};

// Takes the channels red first, while the record stores them blue first. Brace initialisers of
// TBGRAPixel128 and TVec4D elsewhere in these tests use the stored order, so the two notations
// must not be mixed up.
TBGRAPixel128 P(float r, float g, float b, float a = 1.0f) { return TBGRAPixel128{b, g, r, a}; }

TEST_F(Image128Test, LayoutIsBlueFirst) {
  static_assert(sizeof(TBGRAPixel128) == 16);
  TBGRAPixel128 p;
  PixelSetF(p, 0.1f, 0.2f, 0.3f, 0.4f);
  const float* f = &p.B;
  EXPECT_EQ(f[0], 0.3f);
  EXPECT_EQ(f[2], 0.1f);
}

TEST_F(Image128Test, LifetimeEdges) {
  Owned128 img;
  TImage128::Alloc(*img, 0, 7);
  EXPECT_EQ(img->Data, nullptr);
  EXPECT_EQ(img->Size, 0);
  TImage128::Dispose(*img);
  TImage128::Realloc(*img, 4, 4);
  ASSERT_NE(img->Data, nullptr);
  for (int64_t i = 0; i < 16; ++i) img->Data[i] = P(static_cast<float>(i), 0, 0);
  TBGRAPixel128* block = img->Data;
  // Asking for the shape the picture already has keeps both the block and its contents.
  TImage128::Realloc(*img, 4, 4);
  EXPECT_EQ(img->Data, block);
  EXPECT_EQ(img->Data[15].R, 15.0f);
  // Pixels are kept by their place in the block, not by row and column: going from 4 x 4 to 2 x 8,
  // pixel 4 moves from the start of row 1 to the start of row 2.
  TImage128::SetSizeKeep(*img, 2, 8);
  ASSERT_EQ(img->Width, 2);
  for (int64_t i = 0; i < 16; ++i) EXPECT_EQ(img->Data[i].R, static_cast<float>(i));
  TImage128::SetSizeKeep(*img, 2, 2);
  EXPECT_EQ(img->Size, 4);
  EXPECT_EQ(img->Data[3].R, 3.0f);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(Image128Test, FailedAllocationIsReportedAndLeavesEmptyImage) {
  // The request is 100 * 100 pixels of 16 bytes, 160000 bytes in all, well above this limit.
  vantorel::detail::SetImageBlockLimit(1024);
  Owned128 img;
  TImage128::Alloc(*img, 100, 100);
  EXPECT_EQ(img->Data, nullptr);
  EXPECT_EQ(img->Width, 0);
  EXPECT_EQ(img->Size, 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Exception in TImage128.Alloc"}));
}

TEST_F(Image128Test, SetSizeKeepThatCannotAllocateKeepsThePicture) {
  Owned128 img;
  TImage128::Alloc(*img, 4, 4);
  TImage128::Fill(*img, P(0.25f, 0.5f, 0.75f));
  // The limit is lowered only after the first picture exists, so just the resize fails. The old
  // block must not be given up before the new one is obtained, or the picture would be lost.
  vantorel::detail::SetImageBlockLimit(1024);
  TImage128::SetSizeKeep(*img, 100, 100);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Exception in TImage128.Alloc"}));
  ASSERT_EQ(img->Width, 4);
  ASSERT_NE(img->Data, nullptr);
  EXPECT_EQ(img->Data[15].G, 0.5f);
}

TEST_F(Image128Test, CopyNeedsDestinationAndNeverReadsPastSource) {
  Owned128 dst, src;
  TImage128::Alloc(*src, 2, 1);
  TImage128::Fill(*src, P(0.5f, 0.5f, 0.5f));
  TImage128::Copy(*dst, *src);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImage128.Copy - Destination image is not allocated"}));
  // The destination is one pixel longer than the source. Its third pixel must keep the 0 it was
  // filled with.
  TImage128::Alloc(*dst, 3, 1);
  TImage128::Fill(*dst, P(0, 0, 0));
  TImage128::Copy(*dst, *src);
  EXPECT_EQ(dst->Data[1].R, 0.5f);
  EXPECT_EQ(dst->Data[2].R, 0.0f);
}

TEST_F(Image128Test, FromImage32DividesBy255) {
  Owned32 src;
  ASSERT_TRUE(TImage32::Alloc(*src, 1, 1));
  // The bytes from the top are alpha 0x80, red 0xFF, green 0x40 and blue 0x00.
  src->Data[0] = 0x80FF4000u;
  Owned128 img;
  TImage128::FromImage32(*img, *src);
  EXPECT_FLOAT_EQ(img->Data[0].B, 0.0f);
  EXPECT_FLOAT_EQ(img->Data[0].G, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(img->Data[0].R, 1.0f);
  EXPECT_FLOAT_EQ(img->Data[0].A, 128.0f / 255.0f);
}

TEST_F(Image128Test, FromImage64WithAndWithoutDither) {
  Owned64 src;
  ASSERT_TRUE(TImage64::Alloc(*src, 64, 64));
  TImage64::Fill(*src, TRGBAPixel64{65535, 0, 32768, 65535});
  Owned128 img;
  TImage128::FromImage64(*img, *src, false);
  EXPECT_EQ(img->Data[0].R, 1.0f);
  EXPECT_EQ(img->Data[0].A, 1.0f);
  TImage128::FromImage64(*img, *src, true);
  // Both start outside the possible range, so the first pixel replaces them.
  float lo = 2, hi = -1;
  for (int64_t i = 0; i < img->Size; ++i) {
    const TBGRAPixel128& p = img->Data[i];
    // The bounds fit noise of 0 to 511 added before a division by 66047: full red does not fall
    // below 65535 / 66047, about 0.992, and zero green does not rise above 511 / 66047, about
    // 0.008. Alpha gets no noise and stays exactly 1.
    EXPECT_GE(p.R, 65535.0f / 66047.0f - 1e-7f);
    EXPECT_LE(p.R, 1.0f);
    EXPECT_GE(p.G, 0.0f);
    EXPECT_LE(p.G, 511.0f / 66047.0f + 1e-7f);
    EXPECT_EQ(p.A, 1.0f);
    lo = std::min(lo, p.R);
    hi = std::max(hi, p.R);
  }
  EXPECT_LT(lo, hi) << "the noise varies";
}

TEST_F(Image128Test, FromImageVBPPPicksTheFilledDepth) {
  TImageVBPP holder;
  holder.Realloc(1, 1, false);
  holder.Image32.Data[0] = 0xFF0000FFu;
  Owned128 img;
  TImage128::FromImageVBPP(*img, holder, false);
  EXPECT_EQ(img->Data[0].B, 1.0f);
  // The 8-bit picture is emptied first, so that the second conversion finds the 16-bit one to
  // pick.
  TImage32::Dispose(holder.Image32);
  holder.Realloc(1, 1, true);
  holder.Image64.Data[0] = TRGBAPixel64{65535, 0, 0, 65535};
  TImage128::FromImageVBPP(*img, holder, false);
  EXPECT_EQ(img->Data[0].R, 1.0f);
  EXPECT_EQ(img->Data[0].B, 0.0f);
}

// NaN needs a rule of its own because converting it to an integer is undefined in C++; here it
// must become 0. Alpha takes the same path as the colours, so each input is stored in both red and
// alpha.
TEST_F(Image128Test, FloatToSixteenBitRoundsHalfToEvenAndClips) {
  struct Case {
    float In;
    uint16_t Out;
  } cases[] = {
      {-0.2f, 0},
      {1.7f, 65535},
      {0.5f, 32768},   // 32767.5 -> even
      {0.25f, 16384},  // 16383.75
      {1.0f, 65535},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 65535},
  };
  Owned128 src;
  TImage128::Alloc(*src, static_cast<int32_t>(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i) src->Data[i] = P(cases[i].In, 0, 0, cases[i].In);
  Owned64 dst;
  ASSERT_TRUE(TImage64::Alloc(*dst, src->Width, 1));
  TImage128::CopyToImage64(*src, *dst);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(dst->Data[i].R, cases[i].Out) << cases[i].In;
    EXPECT_EQ(dst->Data[i].A, cases[i].Out) << "alpha too";
  }
}

TEST_F(Image128Test, ExpandRGB96ReordersToBlueFirst) {
  // Room for three pixels of four floats, of which the first nine hold packed RGB. The expansion
  // works in the same block, so it has to start from the last pixel: writing pixel 0 first would
  // put its alpha over float 3, the red of pixel 1.
  std::vector<float> block(4 * 3);
  for (int i = 0; i < 9; ++i) block[i] = static_cast<float>(i + 1);
  ExpandRGB96ToRGBA128(block.data(), 3);
  const auto* px = reinterpret_cast<const TBGRAPixel128*>(block.data());
  EXPECT_EQ(px[0].B, 3.0f);
  EXPECT_EQ(px[0].R, 1.0f);
  EXPECT_EQ(px[2].B, 9.0f);
  EXPECT_EQ(px[2].G, 8.0f);
  EXPECT_EQ(px[2].R, 7.0f);
  EXPECT_EQ(px[2].A, 1.0f);
}

TEST_F(Image128Test, SearchesAndStatistics) {
  Owned128 img;
  TImage128::Alloc(*img, 4, 1);
  img->Data[0] = P(1, 1, 0, 0.4f);
  img->Data[1] = P(1, 0.5f, 0.5f, 0.6f);
  img->Data[2] = P(0.2f, 0.2f, 0.2f, 0.6f);
  img->Data[3] = P(0.2f, 0.2f, 0.2f, 0.05f);
  EXPECT_EQ(TImage128::CountClippedPixels(*img), 1);
  EXPECT_FALSE(TImage128::IsBlack(*img));
  EXPECT_EQ(TImage128::FindNearestRGB(*img, 1, 1, 0), 1) << "pixel 0 has alpha 0.5 or below";
  // Pixel 2 is 0.05 away when the channel differences are summed, within the limit of 0.1. Pixel 3
  // has the same colour but comes later and is almost transparent. The next search finds nothing
  // within the limit and returns -1.
  EXPECT_EQ(TImage128::FindNearL1(*img, 0.2f, 0.2f, 0.25f, 0.1f), 2);
  EXPECT_EQ(TImage128::FindNearL1(*img, 0.9f, 0.9f, 0.9f, 0.1f), -1);
  float mean = -1;
  EXPECT_EQ(TImage128::MeanChromaBelow(*img, mean, 0.1f), 2);  // the greys
  EXPECT_EQ(mean, 0.0f);
  // The search accepts only alpha above 0.5, so setting every pixel to exactly 0.5 leaves it no
  // candidate.
  TImage128::SetAlpha(*img, 0.5f);
  EXPECT_EQ(TImage128::FindNearestRGB(*img, 1, 1, 0), -1);
  TImage128::Clear(*img);
  EXPECT_TRUE(TImage128::IsBlack(*img));
}

TEST_F(Image128Test, ClampToUnitLeavesAlpha) {
  Owned128 img;
  TImage128::Alloc(*img, 1, 1);
  img->Data[0] = P(std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f, 3.0f);
  TImage128::ClampToUnit(*img);
  EXPECT_EQ(img->Data[0].R, 0.0f);
  EXPECT_EQ(img->Data[0].G, 1.0f);
  EXPECT_EQ(img->Data[0].B, 0.0f);
  EXPECT_EQ(img->Data[0].A, 3.0f);
}

TEST_F(Image128Test, SmoothRecursiveZeroKeepsAndPositiveKSpreads) {
  Owned128 img;
  TImage128::Alloc(*img, 5, 5);
  TImage128::Clear(*img);
  // Index 12 is the centre of the 5 x 5 picture. For the corner at index 0 to gain light below,
  // the smoothing has to carry it both left and up.
  img->Data[12] = P(1, 1, 1, 1);
  TImage128::SmoothRecursive(*img, 0.0f);
  EXPECT_EQ(img->Data[12].R, 1.0f);
  EXPECT_EQ(img->Data[0].R, 0.0f);
  TImage128::SmoothRecursive(*img, 0.5f);
  EXPECT_LT(img->Data[12].R, 1.0f);
  EXPECT_GT(img->Data[0].R, 0.0f);
  // Symmetric passes give a symmetric result about the centre.
  EXPECT_NEAR(img->Data[11].R, img->Data[13].R, 0.02f);
}

// ------------------------------------------------------------- pixels

TEST_F(Image128Test, PackingClipsEveryChannel) {
  const TBGRAPixel128 p{1.2f, -0.1f, 0.5f, 0.5f};  // B, G, R, A
  // 1.2 clips to 0xFF, -0.1 to 0, and 0.5 * 255 = 127.5 rounds to 0x80. The colour form on the
  // next line has no alpha and holds red in its lowest byte, so the same pixel gives 0x00FF0080.
  EXPECT_EQ(PixelToBGRA32F(p), 0x80800000u | 0xFFu);
  EXPECT_EQ(PixelToColorF(p), 0x00FF0080u);
  EXPECT_EQ(PixelToColorF2(p), PixelToColorF(p));
  // An alpha above 1 stays opaque instead of wrapping round.
  EXPECT_EQ(PixelToBGRA32F(TBGRAPixel128{0, 0, 0, 1.5f}) >> 24, 0xFFu);
  // Without clamping each channel keeps the low 8 bits of round(v * 255): 510 -> 0xFE.
  EXPECT_EQ(PixelToBGRA32FNoClamp(TBGRAPixel128{2.0f, 0, 0, 1.0f}), 0xFF0000FEu);
  TBGRAPixel128 q;
  BGRA32ToPixelF(0x80FF4000u, q);
  EXPECT_FLOAT_EQ(q.R, 1.0f);
  EXPECT_FLOAT_EQ(q.G, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(q.A, 128.0f / 255.0f);
}

TEST_F(Image128Test, SaturationMeasures) {
  EXPECT_EQ(PixelSaturationF(P(0.4f, 0.4f, 0.4f)), 0.0f);
  EXPECT_FLOAT_EQ(PixelSaturationF(P(1, 0, 0)), static_cast<float>(1 / 1.35));
  EXPECT_FLOAT_EQ(PixelSaturationSoftF(P(1, 0, 0)), static_cast<float>(1 / 1.05));
  // The channels are 2 apart, yet a pixel with no positive channel has to count as unsaturated.
  EXPECT_EQ(PixelSaturationF(P(-1, -2, -3)), 0.0f);
}

TEST_F(Image128Test, LuminanceDiamondMirrorsAboveHalf) {
  TBGRAPixel128 q;
  // Black has no luminance to scale up, so a target below one half leaves it black.
  SetLuminanceDiamond(P(0, 0, 0, 0.7f), q, 0.3f);
  EXPECT_EQ(q.R, 0.0f);
  EXPECT_EQ(q.A, 0.7f);
  // Above one half the work is done on the inverted colour: black becomes white, is scaled to 1 -
  // 0.8 = 0.2, and inverting it again gives 0.8.
  SetLuminanceDiamond(P(0, 0, 0), q, 0.8f);
  EXPECT_FLOAT_EQ(q.R, 0.8f);
  EXPECT_FLOAT_EQ(q.G, 0.8f);
  EXPECT_FLOAT_EQ(q.B, 0.8f);
  SetLuminanceDiamond(P(0.2f, 0.4f, 0.1f), q, 0.15f);
  EXPECT_NEAR(PixelLumaF(q), 0.15f, 1e-6f);
  EXPECT_NEAR(q.G / q.R, 2.0f, 1e-5f) << "hue kept";
}

// The angle is in radians and the turn goes around the grey axis, so grey stays put whatever the
// angle. A third of a full turn takes red to green.
TEST_F(Image128Test, HueRotationKeepsGreyAndTurnsPrimaries) {
  TBGRAPixel128 grey = P(0.3f, 0.3f, 0.3f, 0.25f);
  PixelRotateHueF(grey, 1.0f);
  EXPECT_NEAR(grey.R, 0.3f, 1e-6f);
  EXPECT_NEAR(grey.B, 0.3f, 1e-6f);
  EXPECT_EQ(grey.A, 0.25f);
  TBGRAPixel128 red = P(1, 0, 0, 0.5f), q;
  PixelRotateHueToF(red, q, static_cast<float>(2 * M_PI / 3));
  EXPECT_NEAR(q.R, 0.0f, 1e-6f);
  EXPECT_NEAR(q.G, 1.0f, 1e-6f);
  EXPECT_NEAR(q.B, 0.0f, 1e-6f);
  EXPECT_EQ(q.A, 0.5f);
}

TEST_F(Image128Test, ArithmeticAndMeasures) {
  TBGRAPixel128 s;
  PixelAddF(P(1, 2, 3, 4), P(1, 1, 1, 1), s);
  EXPECT_EQ(s.R, 2.0f);
  EXPECT_EQ(s.A, 5.0f);
  // The result is written over the first operand, so the operation has to allow that: (2, 3, 4, 5)
  // minus 2 gives blue 2.
  PixelSubF(s, P(2, 2, 2, 2), s);
  EXPECT_EQ(s.B, 2.0f);
  // This scaling leaves alpha at 4, while PixelScaleD below scales all four channels and turns 4
  // into 2.
  PixelScaleRGBF(P(1, 2, 3, 4), s, 2.0f);
  EXPECT_EQ(s.B, 6.0f);
  EXPECT_EQ(s.A, 4.0f);
  PixelScaleD(P(1, 2, 3, 4), s, 0.5);
  EXPECT_EQ(s.A, 2.0f);
  PixelAddScalarF(s, 1.0f);
  EXPECT_EQ(s.R, 1.5f);
  EXPECT_EQ(s.A, 2.0f);
  TBGRAPixel128 c = P(std::numeric_limits<float>::quiet_NaN(), 2, -1, 0.5f);
  PixelClampF(c);
  EXPECT_EQ(c.R, 0.0f);
  EXPECT_EQ(c.G, 1.0f);
  EXPECT_FLOAT_EQ(PixelLumaF(P(1, 1, 1)), 1.0f);
  EXPECT_FLOAT_EQ(PixelLumaF(P(0, 1, 0)), 0.5f);
  EXPECT_FLOAT_EQ(PixelNormF(P(3, 4, 0)), 5.0f);
  EXPECT_FLOAT_EQ(PixelDistanceF(P(1, 1, 1), P(1, 4, 5)), 5.0f);
  EXPECT_FLOAT_EQ(PixelDotF(P(1, 2, 3), P(4, 5, 6)), 32.0f);
  EXPECT_EQ(PixelMinF(P(0.3f, -1, 2)), -1.0f);
  EXPECT_EQ(PixelMaxF(P(0.3f, -1, 2)), 2.0f);
  TBGRAPixel128 sat;
  PixelScaleSaturationF(P(0.6f, 0.3f, 0.0f, 0.2f), sat, 0.0f);
  EXPECT_FLOAT_EQ(sat.R, 0.3f);
  EXPECT_FLOAT_EQ(sat.B, 0.3f);
  EXPECT_EQ(sat.A, 0.2f);
}

TEST_F(Image128Test, CrossProductsTakeRedAsX) {
  TBGRAPixel128 s;
  PixelCrossF(P(1, 0, 0, 0.3f), P(0, 1, 0), s);  // x cross y = z
  EXPECT_EQ(s.B, 1.0f);
  EXPECT_EQ(s.R, 0.0f);
  EXPECT_EQ(s.A, 0.3f);
  // Stored order is blue, green, red, alpha, so x has its 1 in red and y in green. The cross
  // product takes the fourth component from its first operand, hence the 9 in z.
  TVec4D x{0, 0, 1, 9}, y{0, 1, 0, 0}, z;
  Vec3DCross(x, y, z);
  EXPECT_EQ(z.B, 1.0);
  EXPECT_EQ(z.A, 9.0);
  Vec3DCrossInPlace(y, x);  // y cross x = -z
  EXPECT_EQ(y.B, -1.0);
  EXPECT_EQ(y.A, 0.0);
  // Only the red parts meet, 1 * 7. The fourth components, 9 and 8, would add 72 if they were
  // counted.
  EXPECT_EQ(Vec3DDot(x, TVec4D{5, 6, 7, 8}), 7.0);
  TVec4D n{0, 3, 4, 2};
  // The length is sqrt(3 * 3 + 4 * 4) = 5, so green becomes 3 / 5; the fourth component is neither
  // measured nor scaled.
  Vec3DNormalize(n);
  EXPECT_DOUBLE_EQ(n.G, 0.6);
  EXPECT_EQ(n.A, 2.0);
  TVec4D zero{};
  // A zero vector must stay zero, as dividing by its length would give NaN.
  Vec3DNormalize(zero);
  EXPECT_EQ(zero.R, 0.0);
  TBGRAPixel128 unit = P(0, 3, 4);
  PixelNormalizeF(unit);
  EXPECT_FLOAT_EQ(unit.B, 0.8f);
  float v[3] = {2, 4, 1};
  // Divides by the largest component, here 4, rather than by the length.
  Vec3NormalizeMax(v);
  EXPECT_EQ(v[1], 1.0f);
  EXPECT_EQ(v[0], 0.5f);
}

TEST_F(Image128Test, VectorArithmetic) {
  TVec4D v;
  PixelToVec4D(v, P(1, 2, 3, 4));
  EXPECT_EQ(v.R, 1.0);
  EXPECT_EQ(v.B, 3.0);
  TVec4D d;
  PixelDiffToVec4D(P(1, 2, 3, 4), P(1, 1, 1, 1), d);
  EXPECT_EQ(d.B, 2.0);
  Vec4DAdd(v, d);
  EXPECT_EQ(v.B, 5.0);
  Vec4DSub(v, d);
  EXPECT_EQ(v.B, 3.0);
  TVec4D w;
  Vec4DSubPixel(v, P(1, 1, 1, 1), w);
  EXPECT_EQ(w.A, 3.0);
  // Source and target are the same vector. Blue doubles from 2 to 4, and the fourth component
  // stays 3.
  Vec4DScale(w, w, 2.0);
  EXPECT_EQ(w.B, 4.0);
  EXPECT_EQ(w.A, 3.0) << "fourth component copied";
}

TEST_F(Image128Test, BarycentricWeights) {
  // The corners are a (0, 0), b (2, 0) and c (0, 2), and the weights sum to 1 even for points
  // outside: (-2, 0) is 2 * a - 1 * b.
  struct Case {
    float Px, Py;
    float Wa, Wb, Wc;
  } cases[] = {
      {0, 0, 1, 0, 0}, {2, 0, 0, 1, 0}, {0, 2, 0, 0, 1}, {1, 1, 0, 0.5f, 0.5f}, {-2, 0, 2, -1, 0},
  };
  for (const Case& c : cases) {
    float wa, wb, wc;
    BarycentricInterpolate2D(wa, wb, wc, c.Px, c.Py, 0, 0, 2, 0, 0, 2);
    EXPECT_FLOAT_EQ(wa, c.Wa) << c.Px << "," << c.Py;
    EXPECT_FLOAT_EQ(wb, c.Wb);
    EXPECT_FLOAT_EQ(wc, c.Wc);
  }
  float wa, wb, wc;
  // Three corners on one line enclose no area to divide by, so the whole weight goes to the first
  // corner.
  BarycentricInterpolate2D(wa, wb, wc, 5, 5, 0, 0, 1, 1, 2, 2);  // collinear
  EXPECT_EQ(wa, 1.0f);
  EXPECT_EQ(wb, 0.0f);
  EXPECT_EQ(wc, 0.0f);
}

TEST_F(Image128Test, TextForms) {
  const TBGRAPixel128 p = P(0.5f, 0.25f, 1.0f);
  EXPECT_EQ(PixelToTextF(p), "R: 0.5000  G: 0.2500  B: 1.0000");
  EXPECT_EQ(PixelToTupleTextDec3F(p), "(0.500, 0.250, 1.000)");
  EXPECT_EQ(PixelToTupleTextDec2F(p), "(0.50, 0.25, 1.00)");
}

// 24 million pixels of 16 bytes take 384 MB. The last pixel is the one checked, since an index or
// size that came out too small would miss it, and 32768 must survive the way to float and back.
TEST_F(Image128Test, LargeSixteenBitImageConvertsToFloat) {
  Owned64 src;
  ASSERT_TRUE(TImage64::Alloc(*src, 6000, 4000));
  TImage64::Fill(*src, TRGBAPixel64{65535, 32768, 0, 65535});
  Owned128 img;
  TImage128::FromImage64(*img, *src, false);
  ASSERT_EQ(img->Size, 24000000);
  EXPECT_EQ(img->Data[23999999].R, 1.0f);
  Owned64 back;
  ASSERT_TRUE(TImage64::Alloc(*back, 6000, 4000));
  TImage128::CopyToImage64(*img, *back);
  EXPECT_EQ(back->Data[23999999], (TRGBAPixel64{65535, 32768, 0, 65535}));
}

}  // namespace
