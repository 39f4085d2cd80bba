// Applying a T3DLut to images and single colours. The image loops give
// bit-for-bit what ProcessColorTetrahedralSingle gives per pixel: the input
// split (index and float32 fraction per channel value) is precomputed once
// per level count, and the shared kernel of Lib3DLUTKernel.h does the mixing.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "base/ImagesVariableBits.h"
#include "base/Rounding.h"
#include "base/ShowErrorMessage.h"
#include "base/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTApplyKernels.h"
#include "lut/Lib3DLUTKernel.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::AxisSplit;
using vantorel::detail::ChooseTetra;
using vantorel::detail::Clamp01;
using vantorel::detail::TetraMix;
using vantorel::detail::TTetra;

namespace {

struct TAxisTable8 {
  std::array<int32_t, 256> I;
  std::array<float, 256> F;
  std::array<float, 256> X;  // byte/255 as float32
  explicit TAxisTable8(int32_t n) {
    for (int32_t b = 0; b < 256; ++b) {
      X[static_cast<size_t>(b)] = static_cast<float>(b / 255.0);
      AxisSplit(X[static_cast<size_t>(b)], n, I[static_cast<size_t>(b)], F[static_cast<size_t>(b)]);
    }
  }
};

inline uint32_t RoundClamp16(float y) { return RoundHalfEven<uint16_t>(static_cast<double>(y) * 65535.0); }
inline uint32_t RoundClamp8(float y) { return RoundHalfEven<uint8_t>(static_cast<double>(y) * 255.0); }

inline uint32_t PackBGRA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

std::string ImageSizeText(int32_t w, int32_t h) {
  return " SrcWidth=" + std::to_string(w) + " SrcHeight=" + std::to_string(h);
}

bool SamplerUsable(const T3DLut& lut) {
  return lut.R && lut.G && lut.B && lut.NLRH >= 2 && lut.NLGS >= 2 && lut.NLBL >= 2;
}

bool CubicUsable(const T3DLut& lut) {
  return SamplerUsable(lut) && lut.NumLevels >= 2 && lut.NLRH == lut.NumLevels && lut.NLGS == lut.NumLevels &&
         lut.NLBL == lut.NumLevels;
}

}  // namespace

void T3DLut::ProcessImage(const TImage32& Src, TImage32& Dest, bool Dither) const {
  if (NumLevels < 1 && NLRH < 1) {
    ErrorMessageBox("T3DLUT.ProcessImage: LUT not initialized! Processing canceled!");
    return;
  }
  if (Dest.Data == nullptr) {
    ErrorMessageBox("T3DLUT.ProcessImage: Image not initialized! LUT Processing canceled!");
    return;
  }
  const int64_t count = static_cast<int64_t>(Dest.Width) * Dest.Height;
  // Reading Src over Dest's pixel count needs Src to hold at least that many.
  if (Src.Data == nullptr || static_cast<int64_t>(Src.Width) * Src.Height < count) {
    PlainMessageBox("Error T3DLut.ProcessImage - different image sizes!");
    return;
  }
  if (!SamplerUsable(*this)) {
    PlainMessageBox("Exception in T3DLut.ProcessImage, x=0, y=0 width=" + std::to_string(Dest.Width) +
                    " LutSize=" + std::to_string(NumLevels));
    return;
  }
  const TAxisTable8 tr(NLRH), tg(NLGS), tb(NLBL);
  const int32_t sG = NLRH, sB = NLRH * NLGS;
  const float* pr = R.get();
  const float* pg = G.get();
  const float* pb = B.get();
  const uint32_t* s = Src.Data;
  uint32_t* d = Dest.Data;
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t px = s[i];
    const uint32_t a = px >> 24;
    if (a == 0) {
      d[i] = px;
      continue;
    }
    const uint32_t br = (px >> 16) & 0xFF, bg = (px >> 8) & 0xFF, bb = px & 0xFF;
    float xr, xg, xb, yr, yg, yb;
    if (!Dither) {
      xr = tr.X[br];
      xg = tg.X[bg];
      xb = tb.X[bb];
      const int32_t base = tr.I[br] + sG * tg.I[bg] + sB * tb.I[bb];
      const TTetra t = ChooseTetra(tr.F[br], tg.F[bg], tb.F[bb], 1, sG, sB);
      yr = TetraMix(pr, base, t);
      yg = TetraMix(pg, base, t);
      yb = TetraMix(pb, base, t);
    } else {
      auto jitter = [](uint32_t byte, float x) {
        if (byte == 255) return x;
        const double u = vantorel::detail::ImageRandom(1 << 24) / 16777216.0;
        return static_cast<float>(x + u / 255.0);
      };
      xr = jitter(br, tr.X[br]);
      xg = jitter(bg, tg.X[bg]);
      xb = jitter(bb, tb.X[bb]);
      yr = xr;
      yg = xg;
      yb = xb;
      ProcessColorTetrahedralSingle(yr, yg, yb);
    }
    uint32_t outR, outG, outB;
    if (a == 255) {
      outR = RoundClamp8(yr);
      outG = RoundClamp8(yg);
      outB = RoundClamp8(yb);
    } else {
      const double da = a, db = 255.0 - a;
      outR = RoundHalfEven<uint8_t>(da * yr + db * xr);
      outG = RoundHalfEven<uint8_t>(da * yg + db * xg);
      outB = RoundHalfEven<uint8_t>(da * yb + db * xb);
    }
    d[i] = PackBGRA(outR, outG, outB, a);
  }
  Dest.MarginLeft = Src.MarginLeft;
  Dest.MarginRight = Src.MarginRight;
  Dest.MarginTop = Src.MarginTop;
  Dest.MarginBottom = Src.MarginBottom;
}

namespace {

// What both 16-bit appliers check before they touch Dest.
bool ReadyFor16BitApply(const T3DLut& lut, int64_t srcCount, int64_t destCount, const char* sizeError) {
  if (srcCount != destCount) {
    PlainMessageBox(sizeError);
    return false;
  }
  if (lut.NumLevels <= 0 || !CubicUsable(lut)) {
    PlainMessageBox("T3DLUT.ProcessImage64: LUT not initialized! Processing canceled!");
    return false;
  }
  return true;
}

// ProcessImage64's checks and messages, then Apply over the pixels.
template <typename Apply>
void ProcessImage64With(const T3DLut& lut, const TImage64& Src, TImage64& Dest, bool UseAlpha, Apply apply) {
  if (lut.ColorSpace != 1)
    ShowErrorMessageOnce("Error",
                         "T3DLut.ProcessImage64 caution: LUT Colorspace = " + LinearColorSpaceName(lut.ColorSpace) +
                             " Name: " + lut.Name + ImageSizeText(Src.Width, Src.Height));
  const int64_t count = static_cast<int64_t>(Src.Width) * Src.Height;
  if (!ReadyFor16BitApply(lut, count, static_cast<int64_t>(Dest.Width) * Dest.Height,
                          "Error T3DLut.ProcessImage64 - different image sizes!") ||
      count == 0 || !Src.Data || !Dest.Data)
    return;
  // The LUT writes colours only; a pixel keeps its alpha, also in a
  // destination of its own (whose alpha words would otherwise be what its
  // memory held).
  if (Dest.Data != Src.Data)
    for (int64_t i = 0; i < count; ++i) Dest.Data[i].A = Src.Data[i].A;
  const auto axis = vantorel::detail::AxisTable16(lut.NumLevels);
  const vantorel::detail::TCubeView cube(lut);
  apply(cube, *axis, Src.Data, Dest.Data, count,
        UseAlpha ? vantorel::detail::TAlphaMode::Blend : vantorel::detail::TAlphaMode::None);
}

}  // namespace

void T3DLut::ProcessImage64(const TImage64& Src, TImage64& Dest, bool UseAlpha) const {
  ProcessImage64With(*this, Src, Dest, UseAlpha, vantorel::detail::ApplySpan16To16);
}

void T3DLut::ProcessImage64OnWorkers(const TImage64& Src, TImage64& Dest, bool UseAlpha) const {
  ProcessImage64With(*this, Src, Dest, UseAlpha, vantorel::detail::ApplyParts16To16);
}

void T3DLut::ProcessImage64To32(const TImage64& Src, TImage32& Dest, bool UseAlpha) const {
  const int64_t count = static_cast<int64_t>(Src.Width) * Src.Height;
  if (!ReadyFor16BitApply(*this, count, static_cast<int64_t>(Dest.Width) * Dest.Height,
                          "Error T3DLut.ProcessImage64To32 - different image sizes!") ||
      count == 0 || !Src.Data || !Dest.Data)
    return;
  const auto axis = vantorel::detail::AxisTable16(NumLevels);
  const vantorel::detail::TCubeView cube(*this);
  vantorel::detail::ApplySpan16To8(cube, *axis, Src.Data, Dest.Data, count,
                                   UseAlpha ? vantorel::detail::TAlphaMode::Blend : vantorel::detail::TAlphaMode::None);
}

void T3DLut::ProcessImageVBPP(const TImageVBPP& Src, TImage32& Dest, bool Dither, bool UseAlpha) const {
  try {
    if (Src.Image32.Data != nullptr)
      ProcessImage(Src.Image32, Dest, Dither);
    else
      ProcessImage64To32(Src.Image64, Dest, UseAlpha);
  } catch (...) {
    // A worker's band must never take the renderer down, but the failure is
    // told rather than leaving a band silently unpainted.
    const int32_t w = Src.Image32.Data != nullptr ? Src.Image32.Width : Src.Image64.Width;
    const int32_t h = Src.Image32.Data != nullptr ? Src.Image32.Height : Src.Image64.Height;
    ShowMessageProc("Exception in T3DLut.ProcessImageVBPP," + ImageSizeText(w, h));
  }
}

void T3DLut::ProcessImage128(const T3DLut* Lut, const TImage128& Src, TImage128& Dest, float Amount, bool Quiet) {
  if (Lut == nullptr) {
    PlainMessageBox("Error in 3DLut.ProcessImage128 - self is nil");
    return;
  }
  if (!Quiet && Lut->ColorSpace != 1)
    ShowErrorMessageOnce("Error",
                         "T3DLut.ProcessImage128 caution: LUT Colorspace = " + LinearColorSpaceName(Lut->ColorSpace) +
                             " Name: " + Lut->Name + ImageSizeText(Src.Width, Src.Height));
  const int64_t count = static_cast<int64_t>(Src.Width) * Src.Height;
  if (count != static_cast<int64_t>(Dest.Width) * Dest.Height) {
    PlainMessageBox("Error T3DLut.ProcessImage128 - different image sizes!");
    return;
  }
  if (Lut->NumLevels <= 0) {
    PlainMessageBox("T3DLUT.ProcessImage128: LUT not initialized! Processing canceled!");
    return;
  }
  if (count == 0 || !Src.Data || !Dest.Data) return;
  const double amount = Amount, rest = 1.0 - static_cast<double>(Amount);
  for (int64_t i = 0; i < count; ++i) {
    const TBGRAPixel128 p = Src.Data[i];
    float r = p.R, g = p.G, b = p.B;
    Lut->ProcessColorTetrahedralSingle(r, g, b);
    TBGRAPixel128& q = Dest.Data[i];
    q.R = static_cast<float>(amount * r + rest * p.R);
    q.G = static_cast<float>(amount * g + rest * p.G);
    q.B = static_cast<float>(amount * b + rest * p.B);
    q.A = p.A;
  }
}

namespace {

// The shared loop of the three masked operations: Qualifier colours pick the
// mask value (plane R), which scales the source alpha.
template <typename QualifierAt>
void MaskLoop(const T3DLut& lut, int64_t count, QualifierAt qualifierAt, const TImage32& src, TImage32& dest,
              bool invert) {
  for (int64_t i = 0; i < count; ++i) {
    float r, g, b;
    bool transparent;
    qualifierAt(i, r, g, b, transparent);
    if (transparent) {
      dest.Data[i] = 0;
      continue;
    }
    lut.ProcessColorTetrahedralSingle(r, g, b);
    double m = r >= 0.0f ? r : 0.0;
    if (invert) m = 1.0 - m;
    const uint32_t px = src.Data[i];
    const uint32_t a = RoundHalfEven<uint8_t>((px >> 24) * m);
    dest.Data[i] = (px & 0x00FFFFFFu) | a << 24;
  }
  dest.MarginLeft = src.MarginLeft;
  dest.MarginRight = src.MarginRight;
  dest.MarginTop = src.MarginTop;
  dest.MarginBottom = src.MarginBottom;
}

int64_t PixelCount(int32_t w, int32_t h) { return static_cast<int64_t>(w) * h; }

}  // namespace

void T3DLut::ProcessMaskAlphaInverted(const TImage32& Qualifier, const TImage32& Src, TImage32& Dest) const {
  if (Qualifier.Data == nullptr) {
    PlainMessageBox("T3DLut.ProcessMaskAlphaInverted error: QualifierImg.Data=nil");
    return;
  }
  const int64_t count = PixelCount(Dest.Width, Dest.Height);
  if (PixelCount(Qualifier.Width, Qualifier.Height) != PixelCount(Src.Width, Src.Height)) {
    PlainMessageBox("T3DLut.ProcessMaskAlphaInverted error: Sizes differ, " + std::to_string(Qualifier.Width) +
                    " and " + std::to_string(Src.Width));
    return;
  }
  if (NumLevels <= 0 || !SamplerUsable(*this)) {
    ErrorMessageBox("T3DLUT.ProcessMaskAlpha: LUT not initialized! Processing canceled!");
    return;
  }
  if (Dest.Data == nullptr) {
    ErrorMessageBox("T3DLUT.ProcessMaskAlpha: Image not initialized! Processing canceled!");
    return;
  }
  // The loop runs over Dest, so Src and Qualifier must hold as many pixels.
  if (Src.Data == nullptr || PixelCount(Src.Width, Src.Height) < count) {
    PlainMessageBox("T3DLut.ProcessMaskAlphaInverted error: Sizes differ, " + std::to_string(Dest.Width) + " and " +
                    std::to_string(Src.Width));
    return;
  }
  const uint32_t* q = Qualifier.Data;
  MaskLoop(
      *this, count,
      [q](int64_t i, float& r, float& g, float& b, bool& transparent) {
        const uint32_t px = q[i];
        transparent = (px >> 24) == 0;
        r = static_cast<float>(((px >> 16) & 0xFF) / 255.0);
        g = static_cast<float>(((px >> 8) & 0xFF) / 255.0);
        b = static_cast<float>((px & 0xFF) / 255.0);
      },
      Src, Dest, false);
}

namespace {

void Mask64(const T3DLut& lut, const TImage64& Qualifier, const TImage32& Src, TImage32& Dest, bool invert,
            const std::string& sizesText, const std::string& lutText, const std::string& imageText) {
  const int64_t count = PixelCount(Dest.Width, Dest.Height);
  if (PixelCount(Qualifier.Width, Qualifier.Height) != PixelCount(Src.Width, Src.Height)) {
    PlainMessageBox(sizesText);
    return;
  }
  if (lut.NumLevels <= 0 || !SamplerUsable(lut)) {
    ErrorMessageBox(lutText);
    return;
  }
  if (Dest.Data == nullptr) {
    ErrorMessageBox(imageText);
    return;
  }
  if (Qualifier.Data == nullptr || Src.Data == nullptr || PixelCount(Src.Width, Src.Height) < count) {
    PlainMessageBox(sizesText);
    return;
  }
  const TRGBAPixel64* q = Qualifier.Data;
  MaskLoop(
      lut, count,
      [q](int64_t i, float& r, float& g, float& b, bool& transparent) {
        const TRGBAPixel64 px = q[i];
        transparent = px.A == 0;
        r = static_cast<float>(px.R / 65535.0);
        g = static_cast<float>(px.G / 65535.0);
        b = static_cast<float>(px.B / 65535.0);
      },
      Src, Dest, invert);
}

}  // namespace

void T3DLut::ProcessMaskAlpha64(const TImage64& Qualifier, const TImage32& Src, TImage32& Dest) const {
  if (Qualifier.Data == nullptr) {
    PlainMessageBox("T3DLut.ProcessMaskAlpha64 error: QualifierImg.Data=nil");
    return;
  }
  Mask64(*this, Qualifier, Src, Dest, false,
         "T3DLut.ProcessMaskAlpha64 error: Sizes differ, " + std::to_string(Qualifier.Width) + "x" +
             std::to_string(Qualifier.Height) + " and " + std::to_string(Src.Width) + "x" + std::to_string(Src.Height),
         "T3DLUT.ProcessMaskAlpha64: LUT not initialized! Processing canceled!",
         "T3DLUT.ProcessMaskAlpha: Image not initialized! Processing canceled!");
}

void T3DLut::ProcessMaskAlphaInverted64(const TImage64& Qualifier, const TImage32& Src, TImage32& Dest) const {
  Mask64(*this, Qualifier, Src, Dest, true, "T3DLut.ProcessMaskAlphaInverted64 error: Sizes differ",
         "T3DLUT.ProcessMaskAlphaInverted64: LUT not initialized! Processing canceled!",
         "T3DLUT.ProcessMaskAlphaInverted64: Image not initialized! Processing canceled!");
}

void T3DLut::ProcessImage64InGammaProfile(const TImage64& Src, TImage64& Dest) const {
  const int64_t count = PixelCount(Src.Width, Src.Height);
  if (count != PixelCount(Dest.Width, Dest.Height)) {
    PlainMessageBox("Error T3DLut.ProcessImage64 - different image sizes!");
    return;
  }
  if (NumLevels <= 0 || !SamplerUsable(*this)) {
    PlainMessageBox("T3DLUT.ProcessImage64: LUT not initialized! Processing canceled!");
    return;
  }
  if (count == 0 || !Src.Data || !Dest.Data) return;
  for (int64_t i = 0; i < count; ++i) {
    const TRGBAPixel64 p = Src.Data[i];
    float r = static_cast<float>(p.R / 65535.0), g = static_cast<float>(p.G / 65535.0),
          b = static_cast<float>(p.B / 65535.0);
    ProcessColorTetrahedralSingle(r, g, b);
    Dest.Data[i].A = static_cast<uint16_t>(RoundClamp16(r));
  }
}

namespace {

// Red, green and blue bytes through TetrahedralInterpolation at node
// coordinates byte*(N-1)/255.
void ColorThroughNodes(const T3DLut& lut, uint32_t& r, uint32_t& g, uint32_t& b) {
  const int32_t n = lut.NumLevels - 1;
  const float cr = static_cast<float>(static_cast<double>(r) * n / 255.0);
  const float cg = static_cast<float>(static_cast<double>(g) * n / 255.0);
  const float cb = static_cast<float>(static_cast<double>(b) * n / 255.0);
  r = RoundClamp8(lut.TetrahedralInterpolation(lut.R.get(), cb, cg, cr));
  g = RoundClamp8(lut.TetrahedralInterpolation(lut.G.get(), cb, cg, cr));
  b = RoundClamp8(lut.TetrahedralInterpolation(lut.B.get(), cb, cg, cr));
}

}  // namespace

uint32_t T3DLut::ProcessColor(uint32_t Color) const {
  if (NumLevels <= 0) {
    PlainMessageBox("T3DLUT.ProcessColor: LUT not initialized! Processing canceled!");
    return 0;
  }
  uint32_t r = Color & 0xFF, g = (Color >> 8) & 0xFF, b = (Color >> 16) & 0xFF;
  ColorThroughNodes(*this, r, g, b);
  return r | g << 8 | b << 16;
}

uint32_t T3DLut::ProcessColorBGRA32(uint32_t Color) const {
  if (ColorSpace != 1)
    ShowErrorMessageOnce("Error", "T3DLut.ProcessColorBGRA32 caution: LUT Colorspace = " +
                                      LinearColorSpaceName(ColorSpace) + " LUT Name: " + Name);
  if (NumLevels <= 0) {
    PlainMessageBox("T3DLUT.ProcessColorBGRA32: LUT not initialized! Processing canceled!");
    return Color;
  }
  uint32_t r = (Color >> 16) & 0xFF, g = (Color >> 8) & 0xFF, b = Color & 0xFF;
  ColorThroughNodes(*this, r, g, b);
  return (Color & 0xFF000000u) | r << 16 | g << 8 | b;
}

uint32_t T3DLut::ProcessColorBGRA32InGammaProfile(uint32_t Color) const {
  try {
    TBGRAPixel128 c;
    c.R = static_cast<float>(((Color >> 16) & 0xFF) / 255.0);
    c.G = static_cast<float>(((Color >> 8) & 0xFF) / 255.0);
    c.B = static_cast<float>((Color & 0xFF) / 255.0);
    c.A = 1.0f;
    ProcessColorTetrahedralSingle(c.R, c.G, c.B);
    TBGRAPixel128 out;
    ColorModel.ConvertColorspaceToGamma(c, ColorSpace, out);
    const uint32_t r = RoundClamp8(Clamp01(out.R)), g = RoundClamp8(Clamp01(out.G)), b = RoundClamp8(Clamp01(out.B));
    return (Color & 0xFF000000u) | r << 16 | g << 8 | b;
  } catch (...) {
    ShowMessageLogged("Exception in T3DLut.ProcessColorBGRA32InGammaProfile");
    return Color;
  }
}

void T3DLut::ProcessColorRecord(const TBGRAPixel128& Src, TBGRAPixel128& Dest) const {
  Dest = Src;
  ProcessColorTetrahedralSingle(Dest.R, Dest.G, Dest.B);
}
