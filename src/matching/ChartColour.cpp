/*
 * Converts between a chart's Lab values and the working RGB through Little CMS. The constructor
 * builds one transform each way and takes the red tone curve with its reverse; the other methods
 * only use these four handles. Decode and Encode carry single values to linear light and back, and
 * ScaleExposure multiplies between the two, because a factor on encoded values would not act as a
 * change of exposure.
 */
#include "matching/ChartColour.h"

#include <cmath>

#include "colour/ColorLab.h"

bool ChartWhitePointXyY(TChartWhitePoint which, cmsCIExyY& white) {
  switch (which) {
    case TChartWhitePoint::D50:
      white = *cmsD50_xyY();
      return true;
    case TChartWhitePoint::D60:
      return cmsWhitePointFromTemp(&white, 6000) != 0;
    case TChartWhitePoint::D65:
      return cmsWhitePointFromTemp(&white, 6504) != 0;
  }
  return false;
}

TChartColourSpace::TChartColourSpace(const cmsCIExyY& white, cmsHPROFILE working) {
  TProfileHolder lab(cmsCreateLab4Profile(&white));
  TProfileHolder own(working ? nullptr : cmsCreate_sRGBProfile());
  cmsHPROFILE rgb = working ? working : own.get();
  if (!lab || !rgb) return;
  // The curve is duplicated because the tag's own belongs to the profile. Without a red curve both
  // handles stay empty, Valid() is false, and Decode and Encode return their input.
  if (const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(rgb, cmsSigRedTRCTag))) {
    FDecode.reset(cmsDupToneCurve(trc));
    FEncode.reset(cmsReverseToneCurve(trc));
  }
  // Unbounded float transforms: colours outside the working gamut keep their
  // values, so a round trip does not clip them.
  const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
  FLabToRGB.reset(cmsCreateTransform(lab.get(), TYPE_Lab_FLT, rgb, TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC, flags));
  FRGBToLab.reset(cmsCreateTransform(rgb, TYPE_RGBA_FLT, lab.get(), TYPE_Lab_FLT, INTENT_RELATIVE_COLORIMETRIC, flags));
}

void TChartColourSpace::LabToRGB(float l, float a, float b, TBGRAPixel128& rgb) const {
  LABCMSSingletoRecord(FLabToRGB.get(), rgb, l, a, b);
}

void TChartColourSpace::RGBToLab(const TBGRAPixel128& rgb, float& l, float& a, float& b) const {
  RGBSingleToLab(rgb, l, a, b, FRGBToLab.get());
}

float TChartColourSpace::Decode(float v) const { return FDecode ? cmsEvalToneCurveFloat(FDecode.get(), v) : v; }
float TChartColourSpace::Encode(float v) const { return FEncode ? cmsEvalToneCurveFloat(FEncode.get(), v) : v; }

void TChartColourSpace::Decode(TBGRAPixel128& rgb) const {
  rgb.R = Decode(rgb.R);
  rgb.G = Decode(rgb.G);
  rgb.B = Decode(rgb.B);
}

void TChartColourSpace::ScaleExposure(TBGRAPixel128& rgb, double stops) const {
  if (stops == 0) return;
  // One stop doubles linear light: stops 1 gives the factor 2, stops -1 gives 0.5.
  const double k = std::exp2(stops);
  rgb.R = Encode(float(Decode(rgb.R) * k));
  rgb.G = Encode(float(Decode(rgb.G) * k));
  rgb.B = Encode(float(Decode(rgb.B) * k));
}
