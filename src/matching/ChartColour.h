#pragma once
// The colour side the chart needs: reference L*a*b* (at the chart's white
// point) to the working RGB and back through Little CMS, and the working
// space's transfer function for the steps done in linear light. The working
// space is sRGB until the display and working transforms of the main window
// take this over.

#include <lcms2.h>

#include "base/Images128.h"
#include "colour/LcmsHandles.h"

enum class TChartWhitePoint { D50, D60, D65 };

// D50 is the colour library's; D60 and D65 lie on the daylight locus at
// 6000 K and 6504 K. False when Little CMS refuses the temperature.
bool ChartWhitePointXyY(TChartWhitePoint which, cmsCIExyY& white);

class TChartColourSpace {
public:
  explicit TChartColourSpace(const cmsCIExyY& white = *cmsD50_xyY());
  TChartColourSpace(const TChartColourSpace&) = delete;
  TChartColourSpace& operator=(const TChartColourSpace&) = delete;

  bool Valid() const { return FLabToRGB && FRGBToLab; }
  // Lab floats to R, G, B, A floats (alpha 0), and R, G, B, A floats to Lab.
  void* LabToRGBTransform() const { return FLabToRGB.get(); }
  void* RGBToLabTransform() const { return FRGBToLab.get(); }
  void LabToRGB(float l, float a, float b, TBGRAPixel128& rgb) const;
  void RGBToLab(const TBGRAPixel128& rgb, float& l, float& a, float& b) const;
  // The working space's transfer function.
  static float Decode(float v);
  static float Encode(float v);
  // R, G, B scaled by 2^Stops in linear light.
  static void ScaleExposure(TBGRAPixel128& rgb, double stops);

private:
  TTransformHolder FLabToRGB, FRGBToLab;
};
