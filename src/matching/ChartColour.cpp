#include "matching/ChartColour.h"

#include <cmath>

#include "colour/ColorLab.h"
#include "colour/LogGamma.h"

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

TChartColourSpace::TChartColourSpace(const cmsCIExyY& white) {
  TProfileHolder lab(cmsCreateLab4Profile(&white));
  TProfileHolder rgb(cmsCreate_sRGBProfile());
  if (!lab || !rgb) return;
  // Unbounded float transforms: colours outside the working gamut keep their
  // values, so a round trip does not clip them.
  const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
  FLabToRGB.reset(
      cmsCreateTransform(lab.get(), TYPE_Lab_FLT, rgb.get(), TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC, flags));
  FRGBToLab.reset(
      cmsCreateTransform(rgb.get(), TYPE_RGBA_FLT, lab.get(), TYPE_Lab_FLT, INTENT_RELATIVE_COLORIMETRIC, flags));
}

void TChartColourSpace::LabToRGB(float l, float a, float b, TBGRAPixel128& rgb) const {
  LABCMSSingletoRecord(FLabToRGB.get(), rgb, l, a, b);
}

void TChartColourSpace::RGBToLab(const TBGRAPixel128& rgb, float& l, float& a, float& b) const {
  RGBSingleToLab(rgb, l, a, b, FRGBToLab.get());
}

float TChartColourSpace::Decode(float v) { return GammaSRGBToLinear(v); }
float TChartColourSpace::Encode(float v) { return LinearToGammaSRGB(v); }

void TChartColourSpace::ScaleExposure(TBGRAPixel128& rgb, double stops) {
  if (stops == 0) return;
  const double k = std::exp2(stops);
  rgb.R = Encode(float(Decode(rgb.R) * k));
  rgb.G = Encode(float(Decode(rgb.G) * k));
  rgb.B = Encode(float(Decode(rgb.B) * k));
}
