#pragma once
// The float image TImage128 (pixels of four float32 B, G, R, A, nominal range
// 0..1, values outside kept) and the small routines on one float pixel and
// on four-double vectors that the colour matching uses.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Images.h"
#include "base/Images64.h"

class TImageVBPP;

struct TBGRAPixel128 {
  float B = 0;
  float G = 0;
  float R = 0;
  float A = 0;
};

using TBGRAPixel128Array = std::vector<TBGRAPixel128>;

// Four doubles in pixel order B, G, R, A; as a 3-D vector (x, y, z) = (R, G, B).
struct TVec4D {
  double B = 0;
  double G = 0;
  double R = 0;
  double A = 0;
};

struct TImage128 {
  int32_t Width = 0;
  int32_t Height = 0;
  int64_t Size = 0;  // pixel count
  TBGRAPixel128* Data = nullptr;

  static void Init(TImage128& image);
  // Does not free an existing block (dispose first, or use Realloc); a size
  // of 0 gives no block; a failed allocation is reported and leaves the
  // image empty.
  static void Alloc(TImage128& image, int32_t width, int32_t height);
  static void Dispose(TImage128& image);
  static void Realloc(TImage128& image, int32_t width, int32_t height);
  // New shape keeping the first min(old, new) pixels in memory order.
  static void SetSizeKeep(TImage128& image, int32_t width, int32_t height);
  static void Clear(TImage128& image);
  static void Fill(TImage128& image, const TBGRAPixel128& pixel);
  static void SetAlpha(TImage128& image, float alpha);
  // Destination first; copies the pixels both blocks hold.
  static void Copy(TImage128& dest, const TImage128& src);
  // R, G, B to 0..1 (NaN -> 0); alpha untouched.
  static void ClampToUnit(TImage128& image);
  static void SmoothRecursive(TImage128& image, float k);

  // Conversions.
  static void FromImage32(TImage128& dest, const TImage32& src);
  static void FromImage64(TImage128& dest, const TImage64& src, bool dither);
  static void FromImageVBPP(TImage128& dest, const TImageVBPP& src, bool dither);
  // Into Dest's existing block: round half to even, limited to 0..65535.
  static void CopyToImage64(const TImage128& src, TImage64& dest);

  // Searches and statistics.
  static bool IsBlack(const TImage128& image);
  static int64_t CountClippedPixels(const TImage128& image);
  static int64_t FindNearL1(const TImage128& image, float r, float g, float b, float limit);
  static int64_t FindNearestRGB(const TImage128& image, float r, float g, float b);
  static int64_t MeanChromaBelow(const TImage128& image, float& mean, float threshold);
};

// Count float RGB triples (c0, c1, c2) in place into pixels B = c2, G = c1,
// R = c0, A = 1; the block must hold count * 16 bytes.
void ExpandRGB96ToRGBA128(void* data, int64_t count);

// Construction and conversion.
void PixelSetF(TBGRAPixel128& p, float r, float g, float b, float a);
void PixelClearF(TBGRAPixel128& p);
void PixelWithAlphaF(const TBGRAPixel128& p, TBGRAPixel128& q, float a);
void BGRA32ToPixelF(uint32_t color, TBGRAPixel128& p);
uint32_t PixelToBGRA32F(const TBGRAPixel128& p);
uint32_t PixelToBGRA32FNoClamp(const TBGRAPixel128& p);
TColor PixelToColorF(const TBGRAPixel128& p);
TColor PixelToColorF2(const TBGRAPixel128& p);

// Arithmetic.
void PixelAddF(const TBGRAPixel128& p, const TBGRAPixel128& q, TBGRAPixel128& s);
void PixelSubF(const TBGRAPixel128& p, const TBGRAPixel128& q, TBGRAPixel128& s);
void PixelScaleF(const TBGRAPixel128& p, TBGRAPixel128& q, float k);
void PixelScaleD(const TBGRAPixel128& p, TBGRAPixel128& q, double k);
void PixelScaleRGBF(const TBGRAPixel128& p, TBGRAPixel128& q, float k);
void PixelAddScalarF(TBGRAPixel128& p, float k);
void PixelClampF(TBGRAPixel128& p);

// Measures.
float PixelLumaF(const TBGRAPixel128& p);
float PixelMinF(const TBGRAPixel128& p);
float PixelMaxF(const TBGRAPixel128& p);
float PixelNormF(const TBGRAPixel128& p);
float PixelDistanceF(const TBGRAPixel128& p, const TBGRAPixel128& q);
float PixelDotF(const TBGRAPixel128& p, const TBGRAPixel128& q);
float PixelSaturationF(const TBGRAPixel128& p);
float PixelSaturationSoftF(const TBGRAPixel128& p);

// Geometry.
void PixelCrossF(const TBGRAPixel128& p, const TBGRAPixel128& q, TBGRAPixel128& s);
void PixelNormalizeF(TBGRAPixel128& p);
void Vec3NormalizeMax(float v[3]);

// Colour changes.
void PixelScaleSaturationF(const TBGRAPixel128& p, TBGRAPixel128& q, float k);
void PixelRotateHueF(TBGRAPixel128& p, float angle);
void PixelRotateHueToF(const TBGRAPixel128& p, TBGRAPixel128& q, float angle);
void SetLuminanceDiamond(const TBGRAPixel128& p, TBGRAPixel128& q, float l);

// Text.
std::string PixelToTextF(const TBGRAPixel128& p);
std::string PixelToTupleTextDec3F(const TBGRAPixel128& p);
std::string PixelToTupleTextDec2F(const TBGRAPixel128& p);

// Vectors.
void PixelToVec4D(TVec4D& v, const TBGRAPixel128& p);
void PixelDiffToVec4D(const TBGRAPixel128& p, const TBGRAPixel128& q, TVec4D& v);
void Vec4DSubPixel(const TVec4D& v, const TBGRAPixel128& p, TVec4D& w);
void Vec4DAdd(TVec4D& v, const TVec4D& w);
void Vec4DSub(TVec4D& v, const TVec4D& w);
void Vec4DScale(const TVec4D& v, TVec4D& w, double k);
double Vec3DDot(const TVec4D& v, const TVec4D& w);
void Vec3DCross(const TVec4D& v, const TVec4D& w, TVec4D& x);
void Vec3DCrossInPlace(TVec4D& v, const TVec4D& w);
void Vec3DNormalize(TVec4D& v);

// Barycentric weights of P in the triangle A, B, C; (1, 0, 0) when the
// triangle is degenerate; negative outside, nothing clipped.
void BarycentricInterpolate2D(float& wa, float& wb, float& wc, float px, float py, float ax, float ay, float bx,
                              float by, float cx, float cy);
