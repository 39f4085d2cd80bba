#pragma once
// Monitor profiles as a colour-managed desktop hands them over: displays
// with sRGB's red and blue and a green of their own, named, and their
// bytes as the root window's _ICC_PROFILE carries them. Beside them the
// profiles no display can take RGB into: a press's four inks, a grey, Lab,
// a camera's, and one cut short.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"

namespace vantorel::test {

inline TProfileHolder MonitorProfile(const std::string& description, double greenX, double greenY) {
  cmsCIExyYTRIPLE primaries = {{0.66, 0.32, 1}, {greenX, greenY, 1}, {0.15, 0.06, 1}};
  cmsCIExyY white = {0.3127, 0.3290, 1};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  TProfileHolder p(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  SetProfileDescription(p.get(), description);
  return p;
}

inline std::vector<uint8_t> ProfileBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
  return bytes;
}

// Tables of a profile made from transforms through sRGB: a press's ink or
// a camera's RGB to Lab and back.
struct TProfileTables {
  TTransformHolder LabToRGB, RGBToLab;
};

// A four-ink press: Lab to ink and back through sRGB with each channel
// squeezed into 0.2 .. 0.8 on the way, so that a muted colour lies inside
// the press and a saturated one outside.
inline int InkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto& t = *static_cast<const TProfileTables*>(cargo);
  const double k = in[3] / 65535.0;
  double rgb[3];
  for (int c = 0; c < 3; ++c) rgb[c] = 0.2 + 0.6 * (1 - in[c] / 65535.0) * (1 - k);
  cmsCIELab lab;
  cmsDoTransform(t.RGBToLab.get(), rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

inline int LabToInk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto& t = *static_cast<const TProfileTables*>(cargo);
  cmsCIELab lab;
  cmsLabEncoded2Float(&lab, in);
  double rgb[3];
  cmsDoTransform(t.LabToRGB.get(), &lab, rgb, 1);
  for (int c = 0; c < 3; ++c)
    out[c] = static_cast<cmsUInt16Number>(std::clamp(1 - (rgb[c] - 0.2) / 0.6, 0.0, 1.0) * 65535 + 0.5);
  out[3] = 0;
  return TRUE;
}

// A camera that sees as sRGB.
inline int CameraToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto& t = *static_cast<const TProfileTables*>(cargo);
  const double rgb[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
  cmsCIELab lab;
  cmsDoTransform(t.RGBToLab.get(), rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

// A table of a profile sampled on a grid: channels in and out, grid points,
// the sampler and the tag it is written as.
struct TSampledTable {
  int In, Out, Points;
  cmsSAMPLER16 Sampler;
  cmsTagSignature Tag;
};

// A profile of Class whose colours (Space) Little CMS converts to and from
// Lab through the Tables.
inline TProfileHolder SampledProfile(cmsProfileClassSignature profileClass, cmsColorSpaceSignature space,
                                     const std::string& description, std::initializer_list<TSampledTable> tables) {
  TProfileHolder lab(cmsCreateLab4Profile(nullptr));
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  TProfileTables through;
  through.LabToRGB.reset(cmsCreateTransform(lab.get(), TYPE_Lab_DBL, srgb.get(), TYPE_RGB_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  through.RGBToLab.reset(cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  TProfileHolder profile(cmsCreateProfilePlaceholder(nullptr));
  cmsSetProfileVersion(profile.get(), 4.3);
  cmsSetDeviceClass(profile.get(), profileClass);
  cmsSetColorSpace(profile.get(), space);
  cmsSetPCS(profile.get(), cmsSigLabData);
  EXPECT_TRUE(cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ()));
  SetProfileDescription(profile.get(), description);
  for (const TSampledTable& t : tables) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, t.In, t.Out);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, t.Points, t.In, t.Out, nullptr);
    EXPECT_TRUE(cmsStageSampleCLut16bit(clut, t.Sampler, &through, 0));
    // The file's table is curves, grid, curves: the curves stand still.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, t.In, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, t.Out, nullptr));
    EXPECT_TRUE(cmsWriteTag(profile.get(), t.Tag, pipeline));
    cmsPipelineFree(pipeline);
  }
  return profile;
}

// Little CMS reads the ink of a colour and its colour back.
inline TProfileHolder PressProfile() {
  return SampledProfile(cmsSigOutputClass, cmsSigCmykData, "Test press",
                        {{4, 3, 9, InkToLab, cmsSigAToB0Tag}, {3, 4, 33, LabToInk, cmsSigBToA0Tag}});
}

// An input profile with a table from its RGB to Lab only: Little CMS reads
// a colour out of it, never into it.
inline TProfileHolder CameraProfile() {
  return SampledProfile(cmsSigInputClass, cmsSigRgbData, "Test camera", {{3, 3, 17, CameraToLab, cmsSigAToB0Tag}});
}

inline TProfileHolder GreyProfile() {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  TProfileHolder p(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
  cmsFreeToneCurve(gamma);
  SetProfileDescription(p.get(), "Test grey");
  return p;
}

inline TProfileHolder LabProfile() {
  TProfileHolder p(cmsCreateLab4Profile(nullptr));
  SetProfileDescription(p.get(), "Test Lab");
  return p;
}

}  // namespace vantorel::test
