/*
 * Works out what the mask page shows and changes from plain numbers, colours and LUTs, with no
 * access to the page itself. One group picks the visible controls, shifts the reference colour,
 * edits the 3D mask and draws a random curve. The other paints the gradient strips:
 * GenerateMaskScale allocates an image at the bitmap's size, GenerateMaskScaleImage fills it pixel
 * by pixel through StripColour and Store, and the result is copied back. Reference colours come in
 * with red in the low byte, while finished pixels have blue there, so the two must not be mixed.
 */
#include "app/pages/MaskPage.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/pages/EditorPageSupport.h"
#include "base/ImageHolder.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorHSL.h"
#include "colour/ColorLab.h"
#include "colour/ColorModelsHSP.h"
#include "lut/EnvelopeDots.h"
#include "lut/Lib3DLUT.h"
#include "lut/LUTMasks.h"
#include "lut/LUTSmoothing.h"
#include "platform/TBitmap.h"

// The numbers are positions in the page's channel and destination selectors, so they must move
// with those lists. Channel 13 with destination 7, for example, shows one curve 230 high and the
// reference controls but no method. Channels 20 and 21 show three curves of 80, and channel 22
// swaps the curves for the 3D panel.
TMaskPageLayout MaskPageLayout(int32_t channel, int32_t destination) {
  TMaskPageLayout l;
  l.MethodVisible = destination != MaskDestinationToImageInput && destination != MaskDestinationToImageOutput;
  const bool threeCurves = channel == 20 || channel == 21;
  l.Curve1Cyclic = channel == MaskChannelHue || threeCurves;
  l.ReferenceVisible = channel >= 12 && channel <= 17;
  l.Panel3DVisible = channel == 22;
  l.Curve1Visible = channel != 22;
  l.Curves23Visible = threeCurves;
  l.Curve1Height = threeCurves ? 80 : 230;
  return l;
}

uint32_t NudgeMaskReferenceColor(uint32_t color, TReferenceNudge nudge) {
  // The low byte is red. The colour goes to HSP, has one component shifted and comes back with P
  // as it was.
  const float r = (color & 0xFFu) / 255.0f, g = ((color >> 8) & 0xFFu) / 255.0f, b = ((color >> 16) & 0xFFu) / 255.0f;
  float h = 0, s = 0, p = 0;
  RGBtoHSP2Single(h, s, p, r, g, b);
  switch (nudge) {
    case TReferenceNudge::HueMinus:
      h -= 0.005f;
      break;
    case TReferenceNudge::HuePlus:
      h += 0.005f;
      break;
    case TReferenceNudge::SatMinus:
      s -= 0.01f;
      break;
    case TReferenceNudge::SatPlus:
      s += 0.01f;
      break;
  }
  s = std::clamp(s, 0.0f, 1.0f);
  // Taking away the floor wraps in both directions: 0.002 - 0.005 = -0.003 becomes 0.997, and
  // 1.003 becomes 0.003.
  h = static_cast<float>(h - std::floor(double(h)));
  float nr = 0, ng = 0, nb = 0;
  HSPToRGBBase(nr, ng, nb, h, s, p);
  // The clamp matters because the way back from HSP can leave a channel outside 0..1, which would
  // otherwise spill into its neighbour's byte.
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(RoundHalfEven<int32_t>(double(v) * 255.0), 0, 255)); };
  return byte(nr) + byte(ng) * 256 + byte(nb) * 65536;
}

void ApplyMask3DCommand(T3DLut& lut, TMask3DCommand command) {
  switch (command) {
    case TMask3DCommand::Invert:
      Invert(lut);
      break;
    case TMask3DCommand::Smooth:
      // Just the R plane is handed over for smoothing.
      SmoothPlaneNeighbours(lut, lut.R.get(), 0.5f);
      break;
    case TMask3DCommand::Sharpen:
      ScaleOffset(lut, 2.0f, -0.1f);
      // Scaling by 2 can push values out of range, so the clamp has to follow it.
      Clamp(lut);
      break;
    case TMask3DCommand::Clear:
      lut.Clear();
      break;
    case TMask3DCommand::Fill:
      FillOnes(lut);
      break;
    case TMask3DCommand::Expand:
      MaximumR(lut);
      break;
    case TMask3DCommand::Contract:
      MaximumR2(lut);
      break;
  }
}

std::string Mask3DCommandCaption(TMask3DCommand command) {
  switch (command) {
    case TMask3DCommand::Invert:
      return "Invert 3D Mask";
    case TMask3DCommand::Smooth:
      return "Smooth 3D Mask";
    case TMask3DCommand::Sharpen:
      return "Sharpen 3D Mask";
    case TMask3DCommand::Clear:
      return "Clear 3D Mask";
    case TMask3DCommand::Fill:
      return "Fill 3D Mask";
    case TMask3DCommand::Expand:
      return "Expand 3D Mask";
    case TMask3DCommand::Contract:
      return "Contract 3D Mask";
  }
  return {};
}

void RandomizeMaskCurve(TEnvelopeDots& curve, int32_t lo, int32_t hi, const TUniformSource& uniform) {
  // Hi is clamped against the already clamped lo, so a reversed range collapses to lo and the
  // spans below do not go negative.
  lo = std::clamp(lo, 0, 255);
  hi = std::clamp(hi, lo, 255);
  // The value c is 0 or 32768 and the second point gets 32768 - c, so the curve either rises or
  // falls across its two points.
  const int32_t c = RandomBelow(uniform, 2) * 32768;
  // Bins are scaled to the curve's 0..16384 X axis. With lo 64 and hi 192, x0 starts from 4096
  // with a random part drawn from 8192, and x1 is drawn between x0 and 12336, so the points stay
  // in order.
  const int32_t x0 = lo * 16384 / 256 + RandomBelow(uniform, (hi - lo) * 16384 / 256);
  const int32_t x1 = x0 + RandomBelow(uniform, hi * 16384 / 255 - x0);
  const int32_t maxY = curve.MaxY;
  curve.ResetFlat(0, 2);
  curve.SetPoint(0, x0, std::min(c, maxY));
  curve.SetPoint(1, x1, std::min(32768 - c, maxY));
  curve.Recalc();
}

namespace {

// Rounds halves to the even neighbour and clamps: 0.5 gives 127.5 and so 128, and 1.2 gives 255.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(RoundHalfEven<int32_t>(v * 255.0), 0, 255)); }

struct TRgb {
  double R = 0, G = 0, B = 0;  // 0..1
};

TRgb Hsv(double hueDegrees, double s, double v) {
  float r = 0, g = 0, b = 0;
  HSVToRGB(r, g, b, static_cast<float>(hueDegrees), static_cast<float>(s), static_cast<float>(v));
  return {r, g, b};
}

// The plane direction of the reference colour in the HSPe chroma plane.
double ReferenceAngle(uint32_t reference) {
  // For a grey with x and y both zero, atan2 returns 0, so the angle is still defined.
  float p = 0, x = 0, y = 0;
  RGBtoHSPeXYSingle(p, x, y, (reference & 0xFFu) / 255.0f, ((reference >> 8) & 0xFFu) / 255.0f,
                    ((reference >> 16) & 0xFFu) / 255.0f);
  return std::atan2(double(y), double(x));
}

// Both h and v are fractions from 0 to 1, across and down the strip. Most kinds ignore v; kinds
// 10, 12 to 14 and 17 use it as the hue.
TRgb StripColour(int32_t kind, double h, double v, uint32_t reference, double angle) {
  const double up = RoundHalfEven<int32_t>(h * 255) / 255;       // round(h x 255) as a fraction
  const double down = RoundHalfEven<int32_t>(255 - h * 255) / 255;  // round(255 - h x 255)
  switch (kind) {
    case 0:
      return {up, 0, 0};
    case 1:
      return {0, up, 0};
    case 2:
      return {0, 0, up};
    case 3:
      return {down, 1, 1};
    case 4:
      return {1, down, 1};
    case 5:
      return {1, 1, down};
    case 6:
      return {down, down, down};
    case 9:
      return Hsv(h * 360, 1, 1);
    case 10:
      return Hsv(v * 360, h, h / 3 + 0.5);
    case 11:
      return {up, 128.0 / 255, down};
    case 12:
    case 13:
    case 14:
    case 17: {
      const TRgb c = Hsv(v * 360, h, h / 3 + 0.5);
      const double rr = (reference & 0xFFu) / 255.0, rg = ((reference >> 8) & 0xFFu) / 255.0,
                   rb = ((reference >> 16) & 0xFFu) / 255.0;
      // The column is the blend weight: the left edge is the reference itself, the right edge the
      // saturated hue of that row, and at h = 0.25 the mix is one quarter hue and three quarters
      // reference.
      return {c.R * h + rr * (1 - h), c.G * h + rg * (1 - h), c.B * h + rb * (1 - h)};
    }
    case 15:
    case 16: {
      // The position runs from -128 through 0 in the middle column to 128, along the line at the
      // reference's angle through the neutral point.
      const double pos = (2 * h - 1) * 128;
      double x = pos * std::cos(angle), y = pos * std::sin(angle);
      if (kind == 16) std::swap(x, y);
      float r = 0, g = 0, b = 0;
      HSP2XYToRGB(r, g, b, 60.0f, static_cast<float>(x), static_cast<float>(y));
      return {r, g, b};
    }
    case 23: {
      // The shift of 5/6 starts the strip at 300 degrees; it passes 0 degrees at h = 1/6 and
      // reaches 120 degrees at h = 0.5.
      const double t = h + 5.0 / 6.0;
      return Hsv((t - std::floor(t)) * 360, 1, 1);
    }
    case 24: {
      float r = 0, g = 0, b = 0;
      LChToRGB(r, g, b, 50.0f, 100.0f, static_cast<float>(h));
      return {r, g, b};
    }
    default:  // 7, 8, 18..22 and any other
      return {up, up, up};
  }
}

uint32_t Store(const TRgb& c) {
  // Halving all channels in one shift lets a bit slip into the byte below, which the 0x7F7F7F mask
  // removes. Adding 0x40 then cannot carry: 0 becomes 64 and 255 becomes 127 + 64 = 191.
  const uint32_t packed = (uint32_t(Byte(c.R)) << 16) | (uint32_t(Byte(c.G)) << 8) | Byte(c.B);
  return 0xFF000000u | (((packed >> 1) & 0x7F7F7Fu) + 0x404040u);
}

}  // namespace

void GenerateMaskScaleImage(TImage32& image, int32_t kind, uint32_t reference) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
  // The angle depends on the reference alone, so it is worked out once for the whole strip.
  const double angle = ReferenceAngle(reference);
  // Dividing by the size less one puts the last column and row exactly at 1. A size of one pixel
  // divides by 1 instead of 0 and gives fraction 0.
  const double w = image.Width > 1 ? image.Width - 1 : 1, hgt = image.Height > 1 ? image.Height - 1 : 1;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x)
      image.Data[int64_t(y) * image.Width + x] = Store(StripColour(kind, x / w, y / hgt, reference, angle));
}

void GenerateMaskScale(TBitmap& bitmap, int32_t kind, uint32_t reference) {
  try {
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
    TImage32Holder image;
    // A failed allocation is thrown to the handler below, so it is logged like other failures and
    // the bitmap is left as it was. An empty bitmap returns earlier without a message.
    if (!TImage32::Alloc(image.I, bitmap.Width(), bitmap.Height())) throw std::bad_alloc();
    GenerateMaskScaleImage(image.I, kind, reference);
    TImage32::CopyTo(image.I, bitmap);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in GenerateMaskScale");
  }
}
