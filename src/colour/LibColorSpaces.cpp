/*
 * Builds RGB profiles in memory from a white point, three primaries and a tone curve, and measures
 * or applies profiles through Little CMS transforms. The Create functions pass their figures to
 * BuildProfile, which makes the curves, the profile and its text tags, so a further space needs
 * only one more such call. The probing and measuring functions take a profile from the caller,
 * make a short-lived transform, check that it could be made or run a few colours through it, and
 * free it. No state is kept between calls.
 */
#include "colour/LibColorSpaces.h"

#include <array>
#include <cstring>
#include <vector>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LcmsHandles.h"
#include "colour/LogGamma.h"

namespace {

using TCurveBuilder = cmsToneCurve* (*)();

// Little CMS reads as many parameters as the curve type defines, so a short list is padded with
// zeros up to ten. The list must not hold more than ten values, because the copy is not bounded by
// the array.
cmsToneCurve* BuildParametric(int type, std::initializer_list<double> params) {
  std::array<double, 10> p{};
  std::copy(params.begin(), params.end(), p.begin());
  return cmsBuildParametricToneCurve(nullptr, type, p.data());
}

cmsToneCurve* BuildLinearToneCurve() { return cmsBuildGamma(nullptr, 1.0); }

// Samples the decode at i/255 and caps it at 1, since the ACES log curves decode to far more than
// 1. They pass 1 at code 9.72/17.52 = 0.5548, so entries 142 to 255 are all 1.
cmsToneCurve* BuildTabulated(float (*decode)(float)) {
  std::vector<cmsFloat32Number> table(256);
  for (int i = 0; i < 256; ++i) {
    const float v = decode(static_cast<float>(i / 255.0));
    table[i] = v > 1.0f ? 1.0f : v;
  }
  return cmsBuildTabulatedToneCurveFloat(nullptr, 256, table.data());
}

// Little CMS computes daylight whites from 4000 K to 25000 K; the 6504 and 6000 used below lie
// inside that range.
cmsCIExyY WhiteFromTemperature(double kelvin) {
  cmsCIExyY white{};
  cmsWhitePointFromTemp(&white, kelvin);
  return white;
}

cmsCIExyYTRIPLE Primaries(double rx, double ry, double gx, double gy, double bx, double by) {
  return {{rx, ry, 1.0}, {gx, gy, 1.0}, {bx, by, 1.0}};
}

// The profile stores its own copies of the curves, so the three made here are freed whether or not
// it was created.
cmsHPROFILE BuildProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, TCurveBuilder curve,
                         const char* description) {
  cmsToneCurve* curves[3] = {curve(), curve(), curve()};
  cmsHPROFILE profile = nullptr;
  if (curves[0] && curves[1] && curves[2]) {
    profile = cmsCreateRGBProfile(&white, &primaries, curves);
    if (profile) SetProfileDescription(profile, description);
  }
  // Some entries may be null when a curve could not be built, hence the test for each.
  for (cmsToneCurve* c : curves)
    if (c) cmsFreeToneCurve(c);
  // Callers expect a usable handle; sRGB is the least surprising stand-in
  // should Little CMS ever refuse one of these well-formed definitions.
  if (!profile) {
    ShowMessageProc(std::string("Error in building profile ") + description);
    profile = cmsCreate_sRGBProfile();
  }
  return profile;
}

const cmsCIExyY kD50xy{0.3457, 0.3585, 1.0};
const cmsCIExyY kD65xy{0.3127, 0.329, 1.0};

cmsCIExyYTRIPLE ProPhotoPrimaries() { return Primaries(0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001); }
cmsCIExyYTRIPLE Rec709Primaries() { return Primaries(0.64, 0.33, 0.3, 0.6, 0.15, 0.06); }
cmsCIExyYTRIPLE P3Primaries() { return Primaries(0.68, 0.32, 0.265, 0.69, 0.15, 0.06); }
cmsCIExyYTRIPLE AP1Primaries() { return Primaries(0.713, 0.293, 0.165, 0.83, 0.128, 0.044); }

// Little CMS takes wide text; wchar_t holds whole code points here.
std::wstring ToWide(const std::string& utf8) {
  const std::u16string units = UTF8ToUTF16(utf8);
  std::wstring out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The extra increment steps over the second half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

cmsCIExyY XYZToxyY(const double* xyz) {
  cmsCIEXYZ v{xyz[0], xyz[1], xyz[2]};
  cmsCIExyY out{};
  cmsXYZ2xyY(&out, &v);
  return out;
}

// A transform from the profile's RGB to XYZ in doubles, uncached and
// unoptimised so that it measures the profile itself.
cmsHTRANSFORM CreateMeasuringTransform(cmsHPROFILE profile, cmsUInt32Number intent) {
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  if (!xyz) return nullptr;
  cmsHTRANSFORM t =
      cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, intent, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  // A finished transform no longer needs its profiles, so the XYZ profile can be closed at once,
  // also when the transform failed.
  cmsCloseProfile(xyz);
  return t;
}

}  // namespace

// Parametric type 5 is a power above a break and a straight line below it. With the break at 0 the
// whole range 0..1 follows the pure power, and the slope of 1e9 applies to negative input only.
cmsToneCurve* BuildGamma22ToneCurve() { return BuildParametric(5, {2.2, 1, 0, 1e9, 0, 0, 0}); }
cmsToneCurve* BuildGamma18ToneCurve() { return BuildParametric(5, {1.8, 1, 0, 1e9, 0, 0, 0}); }
cmsToneCurve* BuildGamma26ToneCurve() { return BuildParametric(5, {2.6, 1, 0, 1e9, 0, 0, 0}); }
cmsToneCurve* BuildSRGBToneCurve() { return BuildParametric(4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}); }
cmsToneCurve* BuildRec709ToneCurve() {
  return BuildParametric(4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081});
}
cmsToneCurve* BuildACESccToneCurve() { return BuildTabulated(&ACESccToLinear); }
cmsToneCurve* BuildACEScctToneCurve() { return BuildTabulated(&ACEScctToLinear); }

cmsHPROFILE CreateAdobeRGBProfile() {
  return BuildProfile(WhiteFromTemperature(6504), Primaries(0.64, 0.33, 0.21, 0.71, 0.15, 0.06), &BuildGamma22ToneCurve,
                      "AdobeRGB (1998)");
}
cmsHPROFILE CreateProPhotoProfile() {
  return BuildProfile(kD50xy, ProPhotoPrimaries(), &BuildGamma18ToneCurve, "ProPhoto RGB");
}
cmsHPROFILE CreateProPhotoLinearProfile() {
  return BuildProfile(kD50xy, ProPhotoPrimaries(), &BuildLinearToneCurve, "ProPhoto RGB Linear");
}
cmsHPROFILE CreateMelissaRGBProfile() {
  return BuildProfile(kD50xy, ProPhotoPrimaries(), &BuildSRGBToneCurve, "Melissa RGB");
}
cmsHPROFILE CreateSRGBLinearProfile() {
  return BuildProfile(kD65xy, Rec709Primaries(), &BuildLinearToneCurve, "SRGB Linear");
}
cmsHPROFILE CreateRec709Profile() {
  return BuildProfile(kD65xy, Rec709Primaries(), &BuildRec709ToneCurve, "Rec 709 (HDTV)");
}
cmsHPROFILE CreateRec601Profile() {
  return BuildProfile(kD65xy, Primaries(0.63, 0.34, 0.31, 0.595, 0.155, 0.07), &BuildLinearToneCurve, "Rec 601-5");
}
cmsHPROFILE CreateDCIP3Profile() {
  return BuildProfile({0.314, 0.351, 1.0}, P3Primaries(), &BuildGamma26ToneCurve, "DCI-P3");
}
// Display P3 is a D65 space; a 6000 K white would tint every converted image.
cmsHPROFILE CreateDisplayP3Profile() { return BuildProfile(kD65xy, P3Primaries(), &BuildSRGBToneCurve, "Display P3"); }
cmsHPROFILE CreateACESLinearProfile() {
  return BuildProfile(WhiteFromTemperature(6000), Primaries(0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.077),
                      &BuildLinearToneCurve, "ACES Linear");
}
cmsHPROFILE CreateACESccProfile() {
  return BuildProfile(WhiteFromTemperature(6000), AP1Primaries(), &BuildACESccToneCurve, "ACEScc AP1");
}
cmsHPROFILE CreateACEScctProfile() {
  return BuildProfile(WhiteFromTemperature(6000), AP1Primaries(), &BuildACEScctToneCurve, "ACEScct AP1");
}

// Each step runs only if the ones before it succeeded, so a failure leaves the later tags
// unwritten.
bool SetProfileDescription(cmsHPROFILE profile, const std::string& description) {
  if (!profile) return false;
  cmsContext ctx = cmsGetProfileContextID(profile);
  cmsMLU* desc = cmsMLUalloc(ctx, 1);
  cmsMLU* copyright = cmsMLUalloc(ctx, 1);
  bool ok = desc && copyright;
  // The description is UTF-8 in memory; lcms stores wide text.
  ok = ok && cmsMLUsetWide(desc, "en", "US", ToWide(description).c_str());
  ok = ok && cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
  ok = ok && cmsWriteTag(profile, cmsSigProfileDescriptionTag, desc);
  ok = ok && cmsWriteTag(profile, cmsSigCopyrightTag, copyright);
  // cmsWriteTag copies the text into the profile, so both objects are released here on success and
  // on failure alike.
  if (desc) cmsMLUfree(desc);
  if (copyright) cmsMLUfree(copyright);
  return ok;
}

std::string GetProfileDescription(cmsHPROFILE profile) {
  if (!profile) return {};
  // Room for 128 characters and the terminator; the zero fill makes the result empty when Little
  // CMS writes nothing.
  char buffer[129] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer);
  buffer[128] = '\0';
  return buffer;
}

bool ProfileConverts(cmsHPROFILE profile, bool fromDevice, bool toDevice) {
  if (!profile) return false;
  // A 16-bit layout matching the profile's own colour space, so that CMYK or grey profiles can be
  // probed too; 0 means that no layout exists for it.
  const cmsUInt32Number device = cmsFormatterForColorspaceOfProfile(profile, 2, FALSE);
  if (device == 0) return false;
  TProfileHolder lab(cmsCreateLab4Profile(nullptr));
  if (!lab) return false;
  const cmsUInt32Number intent = INTENT_PERCEPTUAL;
  // The holder is a temporary: the transform is made, tested for null and released within the
  // condition.
  if (fromDevice && !TTransformHolder(cmsCreateTransform(profile, device, lab.get(), TYPE_Lab_16, intent, 0)))
    return false;
  if (toDevice && !TTransformHolder(cmsCreateTransform(lab.get(), TYPE_Lab_16, profile, device, intent, 0)))
    return false;
  return true;
}

bool ProfileTakesRGB(cmsHPROFILE profile, bool fromDevice, bool toDevice) {
  // The null test must come first, as the colour space is read from the profile's header.
  return profile && cmsGetColorSpace(profile) == cmsSigRgbData && ProfileConverts(profile, fromDevice, toDevice);
}

bool GetProfilePrimaries(cmsHPROFILE profile, cmsCIExyYTRIPLE& primaries, cmsUInt32Number intent) {
  cmsHTRANSFORM t = CreateMeasuringTransform(profile, intent);
  if (!t) return false;
  // Three pixels, pure red, green and blue, converted in one call; each then takes three
  // consecutive doubles of xyz.
  const double rgb[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double xyz[9] = {};
  cmsDoTransform(t, rgb, xyz, 3);
  cmsDeleteTransform(t);
  primaries.Red = XYZToxyY(xyz);
  primaries.Green = XYZToxyY(xyz + 3);
  primaries.Blue = XYZToxyY(xyz + 6);
  return true;
}

bool GetProfileWhitePoint(cmsHPROFILE profile, cmsCIExyY& white, cmsUInt32Number intent) {
  // Same method as the primaries, with a single pixel of full R, G and B. The output is assigned
  // only after the transform was made, so a failure leaves it untouched.
  cmsHTRANSFORM t = CreateMeasuringTransform(profile, intent);
  if (!t) return false;
  const double rgb[3] = {1, 1, 1};
  double xyz[3] = {};
  cmsDoTransform(t, rgb, xyz, 1);
  cmsDeleteTransform(t);
  white = XYZToxyY(xyz);
  return true;
}

uint32_t cmsProcessTColor(uint32_t color, cmsHTRANSFORM transform) {
  if (!transform) return color;
  // In memory B, G, R, 0: the byte order the transform expects.
  uint8_t px[4] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color), 0};
  cmsDoTransform(transform, px, px, 1);
  // Puts the bytes back in GDI order: px[0] is blue and goes to bits 16 to 23, px[2] is red and
  // goes to the lowest byte. The fourth byte is not read back.
  return static_cast<uint32_t>(px[2]) | (static_cast<uint32_t>(px[1]) << 8) | (static_cast<uint32_t>(px[0]) << 16);
}
