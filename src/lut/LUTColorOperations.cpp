/*
 * Converts LUT nodes and float image pixels between profile-gamma RGB, linear RGB and the selected
 * colour model, and applies log curves, soft clipping, wheel grading and arctangent contrast to
 * LUTs. A typical LUT operation checks that Src and Dest agree in shape, then runs a small
 * callback per node from Src into Dest; multi-step conversions run the later steps with Dest as
 * both source and target. Profile RGB is the hub: going between the colour model and linear RGB
 * passes through it in either direction. A failed check shows a message and returns no status, so
 * callers get no result to test.
 */
#include "lut/LUTColorOperations.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Images128.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorContrast.h"
#include "colour/LibColorModels.h"
#include "colour/LogGammaImg.h"
#include "lut/LUTNodeLoops.h"
#include "lut/Lib3DLUTKernel.h"

using vantorel::detail::Clamp01;
using vantorel::detail::ContrastAndConvert;
using vantorel::detail::ContrastAndConvert2;
using vantorel::detail::ForEachNode;
using vantorel::detail::HasNodes;
using vantorel::detail::SameShape;

namespace {

// The exponent of the power curve (id 14) in every colour-space conversion.
constexpr float kConversionExponent = 2.4f;

// One channel value through the LUT operations' transfer dispatch.
struct TTransfer {
  TGammaProfileId Id;
  float Exponent;
  bool Decode;
  // The low seven bits of Id pick the curve, so 130 acts as 2 (130 & 127). An id without a case
  // falls back to sRGB, and Exponent matters for id 14 alone.
  float operator()(float v) const {
    switch (Id & 127) {
      case 1:
        return v;
      case 2:
      case 3:
        return Decode ? Rec709ToLinear(v) : LinearToRec709(v);
      case 4:
        return Decode ? AdobeRGBToLinear(v) : LinearToAdobeRGB(v);
      case 5:
        return Decode ? ProPhotoToLinear(v) : LinearToProPhoto(v);
      case 14:
        return Decode ? PowerGammaToLinear(v, Exponent) : LinearToPowerGamma(v, Exponent);
      default:
        return Decode ? GammaSRGBToLinear(v) : LinearToGammaSRGB(v);
    }
  }
};

// Callers check the shapes first. Src and Dest may share planes, because each node is computed
// from its own values alone.
void ApplyTransfer(const T3DLut& Src, T3DLut& Dest, const TTransfer& curve) {
  if ((curve.Id & 127) == 1) {
    // For the identity curve the empty callback serves as a plain node copy, which is pointless
    // when both LUTs already use the same planes.
    if (Src.R.get() != Dest.R.get()) ForEachNode(Src, Dest, [](float&, float&, float&) {});
  } else {
    switch (curve.Id & 127) {
      // Resolving the dispatch once keeps the per-value call direct.
      case 2:
      case 3:
      case 4:
      case 5:
      case 14:
        ForEachNode(Src, Dest, [&curve](float& r, float& g, float& b) {
          r = curve(r);
          g = curve(g);
          b = curve(b);
        });
        break;
      default: {
        auto f = curve.Decode ? GammaSRGBToLinear : LinearToGammaSRGB;
        ForEachNode(Src, Dest, [f](float& r, float& g, float& b) {
          r = f(r);
          g = f(g);
          b = f(b);
        });
      }
    }
  }
  // The callbacks see only node values, so the gains are carried over separately, also when the
  // identity curve skipped the loop.
  Dest.GainR = Src.GainR;
  Dest.GainG = Src.GainG;
  Dest.GainB = Src.GainB;
}

// Src's model coordinates back to RGB in Dest (contrast undone after).
void FromModel(const T3DLut& Src, T3DLut& Dest, float Contrast) {
  const TColorModelConverter inverse = SelectedColorModel().Inverse;
  ForEachNode(Src, Dest, [inverse, Contrast](float& r, float& g, float& b) {
    // r, g and b are both input and output here; the copies keep the converter from reading a
    // channel it has already overwritten.
    const float a = r, bb = g, c = b;
    ContrastAndConvert2(inverse, r, g, b, a, bb, c, Contrast);
  });
  Dest.GainR = Src.GainR;
  Dest.GainG = Src.GainG;
  Dest.GainB = Src.GainB;
}

}  // namespace

// Turns two ratios into channel gains, then scales all three down together if a weighted sum of
// those above 1 gets too large, which keeps their proportions. T = 4, U = 1 gives 4, 1, 0.25 and d
// = (2 + 1 + 0.5) / 6 + 0.5 = 1.083, so the result is about 3.69, 0.92, 0.23. With T = U = 1, d is
// 0.83 and nothing is scaled. T and U are divisors and must not be zero.
void GainsFromRatio(float& GainR, float& GainG, float& GainB, float T, float U) {
  double r = static_cast<double>(T) * U, g = 1.0 / U, b = static_cast<double>(U) / T;
  const double d = (std::max(1.0, r) / 2 + std::max(1.0, g) + std::max(1.0, b) / 2) / 6 + 0.5;
  if (d > 1) {
    r /= d;
    g /= d;
    b /= d;
  }
  GainR = static_cast<float>(r);
  GainG = static_cast<float>(g);
  GainB = static_cast<float>(b);
}

// Works in place on one colour. Id 0 changes nothing, 29 doubles the values and 32 uses the
// caller's curve, or leaves the colour alone if that is null; other ids are looked up, and an
// unknown one is reported and leaves the colour as it was.
void LogToLinearRGB(float& R, float& G, float& B, TLogCurveId Id, const T1DLut* CustomCurve) {
  if (Id == 0) return;
  if (Id == 29) {
    R *= 2;
    G *= 2;
    B *= 2;
    return;
  }
  if (Id == 32) {
    if (CustomCurve) CustomCurve->ProcessColor1DSingle(R, G, B);
    return;
  }
  const TTransferCurve decode = LogCurveDecoder(Id);
  if (!decode) {
    // This can run for every node of a LUT, hence the once-only message instead of
    // ShowMessageProc.
    ShowMessageOnce("Exception in LogToLinear - Unknown log " + std::to_string(Id));
    return;
  }
  R = decode(R);
  G = decode(G);
  B = decode(B);
}

void LutLogToLinear(const T3DLut& Src, T3DLut& Dest, TLogCurveId Id, const T1DLut* CustomCurve) {
  // Id 0 copies the LUT before the shape check, so here Dest need not match Src beforehand.
  if (Id == 0) {
    Dest.CopyFrom(&Src);
    return;
  }
  if (!SameShape(Src, Dest, "LutLogToLinear error - sizes differ")) return;
  ForEachNode(Src, Dest, [Id, CustomCurve](float& r, float& g, float& b) { LogToLinearRGB(r, g, b, Id, CustomCurve); });
}

void LutLinearToLog(const T3DLut& Src, T3DLut& Dest, TLogCurveId Id) {
  if (Id == 0) {
    Dest.CopyFrom(&Src);
    return;
  }
  if (!SameShape(Src, Dest, "LutLinearToLog error - sizes differ")) return;
  // Looked up once before the loop, so an unknown id is reported here and not from inside the node
  // callback.
  const TTransferCurve encode = LogCurveEncoder(Id);
  if (!encode && Id != 29) ShowMessageOnce("Error in LutLinearToLog - Unknown log " + std::to_string(Id));
  // "Linear" and unknown curves pass the nodes through.
  ForEachNode(Src, Dest, [encode](float& r, float& g, float& b) {
    if (!encode) return;
    r = encode(r);
    g = encode(g);
    b = encode(b);
  });
}

void LutGammaToLinear(const T3DLut& Src, T3DLut& Dest, TGammaProfileId GammaId, float Exponent) {
  if (!SameShape(Src, Dest, "LutGammaToLinear error - sizes differ")) return;
  ApplyTransfer(Src, Dest, {GammaId, Exponent, true});
}

void LutLinearToGamma(const T3DLut& Src, T3DLut& Dest, TGammaProfileId GammaId, float Exponent) {
  if (!SameShape(Src, Dest, "LutLinearToGamma error - sizes differ")) return;
  ApplyTransfer(Src, Dest, {GammaId, Exponent, false});
}

// Src and Dest may be the same LUT. Without Prefs the defaults from Init apply and Dest's
// ColorModel is not updated. A pair of spaces with no branch below leaves Dest's nodes and
// ColorSpace untouched, even when Dest is a separate LUT.
void ProcessColorModelConversion(const T3DLut* Src, T3DLut* Dest, TLutColorSpace Target,
                                 const TColorModelPreferences* Prefs) {
  if (!Src) {
    ShowMessageProc("ProcessColorModelConversion error - Src=nil");
    return;
  }
  if (!Dest) {
    ShowMessageProc("ProcessColorModelConversion error - Dest=nil");
    return;
  }
  // Same level count but freed planes would be written through as well.
  if (Src->NLRH != Dest->NLRH || !HasNodes(*Src) ||
      (Src != Dest && (!HasNodes(*Dest) || Dest->NodeCount != Src->NodeCount))) {
    ShowMessageProc("ProcessColorModelConversion error - sizes differ");
    return;
  }
  TColorModelPreferences p;
  p.Init();
  if (Prefs) p = *Prefs;
  const TLutColorSpace s = Src->ColorSpace;
  if (Target == s) {
    Dest->CopyFrom(Src);
  } else if (Target == lcsCustom) {
    // The forward converter expects gamma-encoded RGB, so linear nodes are encoded into Dest
    // first; nodes in another space are copied as they are. The model step then runs in place on
    // Dest.
    if (s == lcsLinearRGB)
      LutLinearToGamma(*Src, *Dest, p.GammaId, kConversionExponent);
    else
      Dest->CopyFrom(Src);
    const TColorModelConverter forward = SelectedColorModel().Forward;
    const float contrast = p.Param;
    ForEachNode(*Dest, *Dest, [forward, contrast](float& r, float& g, float& b) {
      const float x = r, y = g, z = b;
      ContrastAndConvert(forward, r, g, b, x, y, z, contrast);
    });
    // The transfer helpers write nodes and gains but not the space tag, so each converting branch
    // sets it itself.
    Dest->ColorSpace = lcsCustom;
  } else if (Target == lcsProfileRGB && (s == lcsCustom || s == lcsLinearRGB)) {
    if (s == lcsCustom)
      FromModel(*Src, *Dest, p.Param);
    else
      LutLinearToGamma(*Src, *Dest, p.GammaId, kConversionExponent);
    Dest->ColorSpace = lcsProfileRGB;
  } else if (Target == lcsLinearRGB && (s == lcsProfileRGB || s == lcsCustom)) {
    if (s == lcsProfileRGB) {
      LutGammaToLinear(*Src, *Dest, p.GammaId, kConversionExponent);
    } else {
      // Two steps: the model gives gamma-encoded RGB in Dest, which is then decoded in place.
      // Swapping them would decode model coordinates as if they were RGB.
      FromModel(*Src, *Dest, p.Param);
      LutGammaToLinear(*Dest, *Dest, p.GammaId, kConversionExponent);
    }
    Dest->ColorSpace = lcsLinearRGB;
  }
  // Every other pair (into or out of LAB) leaves the nodes as they were.
  if (Prefs) Dest->ColorModel = *Prefs;
}

// Image counterpart of ProcessColorModelConversion. The spaces come from the caller, and no tag is
// updated afterwards. Only the total pixel counts are compared, and pairs without a branch leave
// Dest unchanged.
void ProcessColorModelConversionImage128(const TImage128& Src, TImage128& Dest, TLutColorSpace SrcSpace,
                                         TLutColorSpace Target, const TColorModelPreferences& Prefs) {
  if (!Dest.Data) {
    ShowMessageProc("ProcessColorModelConversionImage128 error - Dest=nil");
    return;
  }
  if (Src.Size != Dest.Size || !Src.Data) {
    ShowMessageProc("ProcessColorModelConversionImage128 error - sizes differ");
    return;
  }
  const float contrast = Prefs.Param;
  auto fromModel = [&] {
    const TColorModelConverter inverse = SelectedColorModel().Inverse;
    for (int64_t i = 0; i < Src.Size; ++i) {
      // Copied by value, so the conversion still reads the original channels when Src and Dest
      // share a buffer.
      const TBGRAPixel128 s = Src.Data[i];
      TBGRAPixel128& d = Dest.Data[i];
      ContrastAndConvert2(inverse, d.R, d.G, d.B, s.R, s.G, s.B, contrast);
      d.A = s.A;
    }
  };
  if (SrcSpace == Target) {
    TImage128::Copy(Dest, Src);
  } else if (Target == lcsCustom) {
    if (SrcSpace == lcsLinearRGB)
      Image128ProfileLinearToGamma(Src, Dest, Prefs.GammaId);
    else
      TImage128::Copy(Dest, Src);
    const TColorModelConverter forward = SelectedColorModel().Forward;
    for (int64_t i = 0; i < Dest.Size; ++i) {
      TBGRAPixel128& d = Dest.Data[i];
      const float r = d.R, g = d.G, b = d.B;
      ContrastAndConvert(forward, d.R, d.G, d.B, r, g, b, contrast);
    }
  } else if (Target == lcsProfileRGB && SrcSpace == lcsCustom) {
    fromModel();
  } else if (Target == lcsProfileRGB && SrcSpace == lcsLinearRGB) {
    Image128ProfileLinearToGamma(Src, Dest, Prefs.GammaId);
  } else if (Target == lcsLinearRGB && SrcSpace == lcsProfileRGB) {
    Image128ProfileGammaToLinear(Src, Dest, Prefs.GammaId);
  } else if (Target == lcsLinearRGB && SrcSpace == lcsCustom) {
    fromModel();
    Image128ProfileGammaToLinear(Dest, Dest, Prefs.GammaId);
  }
}

// With Knee and MaxWeight both zero this is a plain clamp to 0..1 in the LUT's own space.
// Otherwise Dest is converted to linear RGB and stays there, and the soft clip follows if at least
// one of the two is positive; Knee = -1 with MaxWeight = 0 therefore only converts.
void LutSoftClip(const T3DLut& Src, T3DLut& Dest, const TColorModelPreferences* Prefs, float Knee, float MaxWeight) {
  if (Knee != 0.0f || MaxWeight != 0.0f) {
    ProcessColorModelConversion(&Src, &Dest, lcsLinearRGB, Prefs);
    if (!(Knee > 0) && !(MaxWeight > 0)) return;
    // The conversion reports a mismatch but returns nothing, so the shapes are tested again before
    // Dest's nodes are touched.
    if (!SameShape(Src, Dest, "LutSoftClip error - sizes differ")) return;
    // Read after the conversion, which writes Src's gains into Dest when it changes the space.
    const float lr = Dest.GainR, lg = Dest.GainG, lb = Dest.GainB;
    ForEachNode(Dest, Dest,
                [=](float& r, float& g, float& b) { SoftClip3(r, g, b, MaxWeight, Knee, 0.002f, lr, lg, lb); });
    return;
  }
  Dest.CopyFrom(&Src);
  if (!HasNodes(Dest)) return;
  ForEachNode(Dest, Dest, [](float& r, float& g, float& b) {
    r = Clamp01(r);
    g = Clamp01(g);
    b = Clamp01(b);
  });
}

// Per channel, Wheels holds an offset at 0..2, an exponent at 3..5 and a multiplier at 6..8. The
// graded value is (x * multiplier + offset) ^ exponent, faded towards the input near both ends and
// then mixed in by Amount.
void ProcessLGG(const TLut& Src, TLut& Dest, const TLiftGammaGainRecord& Wheels, float Amount, float Low, float High) {
  if (!SameShape(Src, Dest, "ProcessLGG error - sizes differ")) return;
  const double amount = Amount, low = Low, high = High;
  auto grade = [&](float v, int c) {
    const double x = v;
    double p = x * Wheels[static_cast<size_t>(6 + c)] + Wheels[static_cast<size_t>(c)];
    // A negative base with a fractional exponent would make pow return NaN; the negated test also
    // turns a NaN into 0.
    if (!(p >= 0)) p = 0;
    p = std::pow(p, static_cast<double>(Wheels[static_cast<size_t>(3 + c)]));
    // A fade zone of zero width (Low 0, High 1) would divide by zero.
    if (x < low && low > 0) p = p * x / low + x * (1 - x / low);
    if (x > high && high < 1) p = (1 - x) * p / (1 - high) + x * (1 - (1 - x) / (1 - high));
    return static_cast<float>(x * (1 - amount) + amount * p);
  };
  ForEachNode(Src, Dest, [&grade](float& r, float& g, float& b) {
    r = grade(r, 0);
    g = grade(g, 1);
    b = grade(b, 2);
  });
}

// Amount mixes linearly between the input at 0 and the full zone curve at 1; the result is not
// clamped here.
void ProcessLGG2(const TLut& Src, TLut& Dest, const TColorWheelZones& Zones, float Amount) {
  if (!SameShape(Src, Dest, "ProcessLGG2 error - sizes differ")) return;
  const double amount = Amount;
  auto grade = [&](float x, int c) {
    return static_cast<float>(x * (1 - amount) + amount * ZoneCurveValue(x, Zones, c));
  };
  ForEachNode(Src, Dest, [&grade](float& r, float& g, float& b) {
    r = grade(r, 0);
    g = grade(g, 1);
    b = grade(b, 2);
  });
}

// Blends the input with an arctangent S-curve centred on e and rescaled so that 0 and 1 map to
// themselves. Pivot 0.5 gives e = 0.3; Amount 0.5 gives d = 4, and x = 0.3 becomes 0.5 * 0.416 +
// 0.5 * 0.3 = 0.358. A negative Amount keeps the same curve but gives it a negative weight, which
// lowers contrast.
void LutContrastArcTan(const T3DLut& Src, T3DLut& Dest, float Amount, float Pivot) {
  if (!SameShape(Src, Dest, "LutContrastArcTan error - sizes differ")) return;
  const double amount = Amount;
  const double d = std::fabs(6.0 * amount) + 1.0;
  const double e = 0.8 * static_cast<double>(Pivot) * Pivot + 0.1;
  const double a0 = std::atan(-d * e);
  // Greater than zero, since d is at least 1 and atan rises strictly, so the division in the
  // callback is defined for finite arguments.
  const double span = std::atan(d * (1.0 - e)) - a0;
  auto one = [&](float v) {
    double x = v;
    // Amount 0 skips the curve, yet the value is still clamped to 0..1.
    if (amount != 0) x = amount * (std::atan(d * (x - e)) - a0) / span + (1 - amount) * x;
    return Clamp01(static_cast<float>(x));
  };
  ForEachNode(Src, Dest, [&one](float& r, float& g, float& b) {
    r = one(r);
    g = one(g);
    b = one(b);
  });
}

void LUTProcessImage128InGammaProfile(const T3DLut& LUT, const TImage128& Src, TImage128& Dest, float Amount) {
  if (Src.Size != Dest.Size) {
    ShowMessageProc("Error LUTProcessImage128InGammaProfile - different image sizes!");
    return;
  }
  if (LUT.NumLevels <= 0) {
    ShowMessageProc("LUTProcessImage128InGammaProfile: LUT not initialized! Processing canceled!");
    return;
  }
  // The callback must use l, the LUT handed to it in profile RGB, and not the outer LUT, whose
  // nodes may be in another space.
  vantorel::detail::WithLutInProfileRGB(LUT,
                                        [&](const T3DLut& l) { T3DLut::ProcessImage128(&l, Src, Dest, Amount, true); });
}
