#pragma once
// The colour side the chart needs: reference L*a*b* (at the chart's white
// point) to the working RGB and back through Little CMS, and the working
// space's transfer function (its red tone curve) for the steps done in
// linear light. The main window hands in its working profile; without one
// the working space is sRGB.

#include <lcms2.h>

#include "base/Images128.h"
#include "colour/LcmsHandles.h"

enum class TChartWhitePoint { D50, D60, D65 };

// D50 is the colour library's; D60 and D65 lie on the daylight locus at
// 6000 K and 6504 K. False when Little CMS refuses the temperature.
bool ChartWhitePointXyY(TChartWhitePoint which, cmsCIExyY& white);

class TChartColourSpace {
public:
  // The working profile is only read; nullptr stands for sRGB.
  explicit TChartColourSpace(const cmsCIExyY& white = *cmsD50_xyY(), cmsHPROFILE working = nullptr);
  TChartColourSpace(const TChartColourSpace&) = delete;
  TChartColourSpace& operator=(const TChartColourSpace&) = delete;

  bool Valid() const { return FLabToRGB && FRGBToLab && FDecode && FEncode; }
  // Lab floats to R, G, B, A floats (alpha 0), and R, G, B, A floats to Lab.
  void* LabToRGBTransform() const { return FLabToRGB.get(); }
  void* RGBToLabTransform() const { return FRGBToLab.get(); }
  void LabToRGB(float l, float a, float b, TBGRAPixel128& rgb) const;
  void RGBToLab(const TBGRAPixel128& rgb, float& l, float& a, float& b) const;
  // The working space's transfer function.
  float Decode(float v) const;
  float Encode(float v) const;
  void Decode(TBGRAPixel128& rgb) const;
  // R, G, B scaled by 2^Stops in linear light.
  void ScaleExposure(TBGRAPixel128& rgb, double stops) const;

private:
  TTransformHolder FLabToRGB, FRGBToLab;
  TToneCurveHolder FDecode, FEncode;
};
