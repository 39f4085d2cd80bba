/*
 * Runs one scalar curve over the colour channels of pixels, through two shared loops for 16-bit
 * and float images and a separate one for packed 8-bit pixels. The public functions check their
 * images, then hand GammaToLinear or LinearToGamma to a loop as the curve.
 */
#include "colour/LogGammaImg.h"

#include <cmath>

#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"

namespace {

template <typename Curve>
void Image64Apply(TImage64& image, TGammaProfileId id, Curve curve) {
  if (image.Data == nullptr) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    // The curves work on 0..1, so 65535 goes in as 1.0 and the result is scaled back by the same
    // factor.
    for (uint16_t* c : {&p.R, &p.G, &p.B}) *c = RoundHalfEven<uint16_t>(double(curve(id, *c / 65535.0f)) * 65535.0);
  }
}

template <typename Curve>
void Image128Apply(const TImage128& src, TImage128& dst, TGammaProfileId id, Curve curve) {
  for (int64_t i = 0; i < src.Size; ++i) {
    const TBGRAPixel128& s = src.Data[i];
    TBGRAPixel128& d = dst.Data[i];
    // All three results are worked out before the first is stored, so src and dst may be one
    // image.
    const float r = curve(id, s.R), g = curve(id, s.G), b = curve(id, s.B);
    d.R = r, d.G = g, d.B = b;
  }
}

}  // namespace

void ColorGammaScale(const TBGRAPixel128& src, TGammaProfileId id, TBGRAPixel128& dst, float factor) {
  // The source is read whole before dst is written, so both may be the same pixel.
  const float a = src.A;
  const float r = GammaScaleLinear(id, src.R, factor);
  const float g = GammaScaleLinear(id, src.G, factor);
  const float b = GammaScaleLinear(id, src.B, factor);
  // Only values above 1 are cut: negative values and NaN fail the test and pass through.
  dst.R = r > 1 ? 1.0f : r;
  dst.G = g > 1 ? 1.0f : g;
  dst.B = b > 1 ? 1.0f : b;
  dst.A = a;
}

void Image64GammaToLinear(TImage64& image, TGammaProfileId id) { Image64Apply(image, id, GammaToLinear); }

void Image64ProfileLinearToGamma(TImage64& image, TGammaProfileId id) { Image64Apply(image, id, LinearToGamma); }

void Image32ProfileLinearToGamma(const TImage32& src, TImage32& dst, TGammaProfileId id) {
  if (dst.Data == nullptr) return;
  if (src.Size != dst.Size || src.Data == nullptr) {
    if (src.Size != dst.Size) ShowMessageProc("Error in Image32ProfileLinearToGamma - sizes differs!");
    return;
  }
  for (int64_t i = 0; i < src.Size; ++i) {
    const uint32_t p = src.Data[i];
    // The destination keeps its own alpha byte; the source's alpha is not carried over.
    uint32_t out = dst.Data[i] & 0xFF000000u;
    for (int shift : {16, 8, 0}) {
      const int v = RoundHalfEven<uint8_t>(double(LinearToGamma(id, ((p >> shift) & 255) / 255.0f)) * 255.0);
      out |= static_cast<uint32_t>(v) << shift;
    }
    dst.Data[i] = out;
  }
}

void Image128ProfileGammaToLinear(const TImage128& src, TImage128& dst, TGammaProfileId id) {
  if (src.Data == nullptr) return;
  if (src.Size != dst.Size || dst.Data == nullptr) {
    if (src.Size != dst.Size) ShowMessageProc("Error in Image128ProfileGammaToLinear - sizes differs!");
    return;
  }
  Image128Apply(src, dst, id, GammaToLinear);
}

void Image128ProfileLinearToGamma(const TImage128& src, TImage128& dst, TGammaProfileId id) {
  if (dst.Data == nullptr) return;
  if (src.Size != dst.Size || src.Data == nullptr) {
    if (src.Size != dst.Size) ShowMessageProc("Error in Image128ProfileLinearToGamma - sizes differs!");
    return;
  }
  Image128Apply(src, dst, id, LinearToGamma);
}
