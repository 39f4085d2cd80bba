#include "lut/formats/IccLut.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include <lcms2_plugin.h>

#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/Rounding.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "colour/LogGamma.h"
#include "colour/LogGammaImg.h"
#include "lut/formats/ImageLut.h"
#include "platform/PlatformMessages.h"

namespace {

std::string Format(const char* pattern, const std::string& fileName) {
  std::string s = pattern;
  const size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, fileName);
  return s;
}

// Little CMS's default optimisation of a 16-bit transform resamples the
// chain into a grid of 16-bit nodes, clipping every colour outside the work
// space before it interpolates; camera profiles put much of their range
// there (a Sigma profile missed by tens of 8-bit code values). Without it
// each pixel runs through the whole chain in floating point and is clipped
// once, at the end.
constexpr cmsUInt32Number kExact = cmsFLAGS_NOOPTIMIZE;

}  // namespace

void PrepareIccCameraData(TImage64& q, TGammaProfileId gammaId, bool gamma18) {
  Image64GammaToLinear(q, gammaId);
  if (gamma18) Image64ProfileLinearToGamma(q, 10);
  for (int64_t i = 0; i < q.Size; ++i) {
    uint16_t* c[3] = {&q.Data[i].R, &q.Data[i].G, &q.Data[i].B};
    for (uint16_t* v : c) {
      *v = RoundHalfEven<uint16_t>(65535.0 * SaturatingExposureCurve(*v / 65535.0f));
    }
  }
}

bool ICCTo3DLUTFromStream(std::string_view bytes, const std::string& fileName, T3DLut& lut, cmsHPROFILE workProfile,
                          bool showMessages, TGammaProfileId gammaId, bool gamma18) {
  auto fail = [&](const char* pattern) {
    if (showMessages) PlainMessageBox(Format(pattern, fileName));
    return false;
  };
  TProfileHolder ownWork;
  if (!workProfile) {
    ownWork.reset(cmsCreate_sRGBProfile());
    workProfile = ownWork.get();
  }
  TProfileHolder lab(cmsCreateLab2Profile(cmsD50_xyY()));
  TProfileHolder profile(
      bytes.empty() ? nullptr : cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (!profile) return fail("Can't load profile from %s: File corrupt?");
  if (!lab) return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  const cmsProfileClassSignature cls = cmsGetDeviceClass(profile.get());
  const bool abstract = cls == cmsSigAbstractClass;
  if (!abstract && cls != cmsSigInputClass) return fail("Can't load profile from %s: not Abstract or Input class!");

  TTransformHolder t1, t2;
  if (abstract) {
    t1.reset(
        cmsCreateTransform(workProfile, TYPE_RGBA_16, lab.get(), TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC, kExact));
    if (!t1) return fail("Can't create transform from profile %s: Wrong profile type?");
    cmsHPROFILE chain[3] = {lab.get(), profile.get(), lab.get()};
    t2.reset(cmsCreateMultiprofileTransform(chain, 3, TYPE_Lab_16, TYPE_Lab_16, INTENT_ABSOLUTE_COLORIMETRIC, kExact));
    if (!t2) return fail("Can't create transform 2 from profile %s: Wrong profile type?");
  } else {
    t1.reset(cmsCreateTransform(profile.get(), TYPE_RGBA_16, workProfile, TYPE_RGBA_16, INTENT_PERCEPTUAL, kExact));
    if (!t1) return fail("Can't create transform from profile %s: Wrong profile type?");
  }

  TImage64Holder q, r;
  TImage64::MakeHaldIdentity(q.I, 9);
  if (!q.I.Data || !TImage64::Alloc(r.I, q.I.Width, q.I.Height))
    return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  if (!abstract) PrepareIccCameraData(q.I, gammaId, gamma18);
  // Lab pixels are three words; RGBA pixels four. R is sized for the larger.
  cmsDoTransform(t1.get(), q.I.Data, r.I.Data, static_cast<cmsUInt32Number>(q.I.Size));
  if (abstract) {
    cmsDoTransform(t2.get(), r.I.Data, r.I.Data, static_cast<cmsUInt32Number>(r.I.Size));
    TTransformHolder t3(
        cmsCreateTransform(lab.get(), TYPE_Lab_16, workProfile, TYPE_RGBA_16, INTENT_ABSOLUTE_COLORIMETRIC, kExact));
    if (!t3) return fail("Can't create transform 3 from profile %s: Wrong profile type?");
    cmsDoTransform(t3.get(), r.I.Data, q.I.Data, static_cast<cmsUInt32Number>(r.I.Size));
  } else {
    std::swap(q.I, r.I);
  }
  T3DLut fresh;
  if (!LoadFromHaldImage(fresh, q.I, false)) return fail("Exception in ICCTo3DLUTFromStream, FN=%s");
  lut.SetSizeIfDifferent(fresh.NumLevels);
  lut.CopyRGBFrom(fresh);
  lut.Name = fileName;
  return true;
}

bool ICCTo3DLUT(const std::filesystem::path& fileName, T3DLut& lut, cmsHPROFILE workProfile, bool showMessages,
                TGammaProfileId gammaId, bool gamma18) {
  if (fileName.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) {
    if (showMessages) PlainMessageBox("Can't load profile from " + fileName.string() + ": File not found");
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    if (showMessages) PlainMessageBox("Can't load profile from " + fileName.string() + ": File can not be opened");
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ICCTo3DLUTFromStream(bytes, fileName.string(), lut, workProfile, showMessages, gammaId, gamma18);
}

// ----- writing ---------------------------------------------------------------

namespace {

// The LUT at any point: inside the cube tetrahedral, outside it the value at
// the nearest face plus the edge cell's slope along each axis that left it,
// so colours beyond the work space keep their direction instead of piling
// up on the border.
void ApplyExtrapolated(const T3DLut& lut, const double in[3], double out[3]) {
  const double h = 1.0 / (lut.NumLevels - 1);
  float inside[3];
  for (int a = 0; a < 3; ++a) inside[a] = static_cast<float>(std::clamp(in[a], 0.0, 1.0));
  float base[3] = {inside[0], inside[1], inside[2]};
  lut.ProcessColorTetrahedralSingle(base[0], base[1], base[2]);
  for (int c = 0; c < 3; ++c) out[c] = base[c];
  for (int a = 0; a < 3; ++a) {
    const double beyond = in[a] - inside[a];
    if (beyond == 0) continue;
    float step[3] = {inside[0], inside[1], inside[2]};
    step[a] = static_cast<float>(in[a] > 1 ? 1 - h : h);
    lut.ProcessColorTetrahedralSingle(step[0], step[1], step[2]);
    // (base - step) / h is the slope toward the face that was crossed.
    for (int c = 0; c < 3; ++c) out[c] += (base[c] - step[c]) / h * std::fabs(beyond);
  }
}

// Version 2 16-bit Lab, as lut16 tables hold it: L 0..100 on 0..0xFF00,
// a and b -128..127.996 on 0..0xFFFF.
void LabFromV2Words(const cmsUInt16Number w[3], double lab[3]) {
  lab[0] = w[0] * 100.0 / 65280.0;
  lab[1] = w[1] / 256.0 - 128.0;
  lab[2] = w[2] / 256.0 - 128.0;
}

void V2WordsFromLab(const double lab[3], cmsUInt16Number w[3]) {
  w[0] = RoundHalfEven<uint16_t>(std::clamp(lab[0] * 652.8, 0.0, 65535.0));
  w[1] = RoundHalfEven<uint16_t>(std::clamp((lab[1] + 128.0) * 256.0, 0.0, 65535.0));
  w[2] = RoundHalfEven<uint16_t>(std::clamp((lab[2] + 128.0) * 256.0, 0.0, 65535.0));
}

// The node words of a lut16 grid of N points, first input slowest, as
// Little CMS lays out its tables.
template <typename Fill>
cmsStage* Grid(cmsContext ctx, int32_t n, int outputs, Fill fill) {
  const size_t count = static_cast<size_t>(n) * n * n;
  std::vector<cmsUInt16Number> table(count * outputs);
  for (size_t k = 0; k < count; ++k) {
    const size_t idx[3] = {k / (static_cast<size_t>(n) * n), (k / n) % n, k % n};
    cmsUInt16Number in[3];
    for (int a = 0; a < 3; ++a) in[a] = static_cast<cmsUInt16Number>(std::floor(idx[a] * 65535.0 / (n - 1) + 0.5));
    fill(in, &table[k * outputs]);
  }
  return cmsStageAllocCLut16bit(ctx, static_cast<cmsUInt32Number>(n), 3, static_cast<cmsUInt32Number>(outputs),
                                table.data());
}

// Camera data y as the reader prepares it from x: y = E(G18(decode(x))).
double PreparedCameraValue(const TIccLutWriteOptions& o, double x) {
  double v = o.LogC ? LogCToLinear(static_cast<float>(x)) : GammaToLinear(o.GammaId, static_cast<float>(x));
  if (o.Gamma18) v = LinearToGamma(10, static_cast<float>(v));
  return static_cast<double>(SaturatingExposureCurve(static_cast<float>(v)));
}

// The input curve gives x back for y, by bisection on the rising chain.
cmsToneCurve* InputCurve(const TIccLutWriteOptions& o) {
  auto prepare = [&](double x) { return PreparedCameraValue(o, x); };
  constexpr int kEntries = 4096;
  std::vector<cmsUInt16Number> table(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    const double y = i / double(kEntries - 1);
    double lo = 0, hi = 1;
    for (int step = 0; step < 40; ++step) {
      const double mid = 0.5 * (lo + hi);
      (prepare(mid) < y ? lo : hi) = mid;
    }
    table[i] = RoundHalfEven<uint16_t>(65535.0 * 0.5 * (lo + hi));
  }
  return cmsBuildTabulatedToneCurve16(nullptr, kEntries, table.data());
}

// Device values leave the grid in linear light, offset so that the nodes
// beyond the gamut keep their negative (or above-white) values: the work
// curve is steep near black, and interpolating coded values across the
// gamut border missed dark channels by tens of codes. The output curves
// remove the offset, clip, and code the value with the work curve.
constexpr double kDeviceOffset = 0.125;

cmsUInt16Number OffsetDeviceWord(double linear) {
  return RoundHalfEven<uint16_t>(std::clamp((linear + kDeviceOffset) / (1 + 2 * kDeviceOffset), 0.0, 1.0) * 65535.0);
}

// The work space's curve, coded to linear; null when it has none (its
// device values then stay coded).
const cmsToneCurve* WorkCurve(cmsHPROFILE work) {
  return static_cast<const cmsToneCurve*>(cmsReadTag(work, cmsSigRedTRCTag));
}

double DeviceLinear(const cmsToneCurve* curve, double coded) {
  return curve ? cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(coded)) : coded;
}

cmsStage* DeviceOutputCurves(cmsContext ctx, const cmsToneCurve* curve) {
  constexpr int kEntries = 4096;
  TToneCurveHolder encode(curve ? cmsReverseToneCurve(curve) : nullptr);
  std::vector<cmsUInt16Number> table(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    const double u = i / double(kEntries - 1);
    const double linear = std::clamp(u * (1 + 2 * kDeviceOffset) - kDeviceOffset, 0.0, 1.0);
    const double coded = encode ? cmsEvalToneCurveFloat(encode.get(), static_cast<cmsFloat32Number>(linear)) : linear;
    table[i] = RoundHalfEven<uint16_t>(std::clamp(coded, 0.0, 1.0) * 65535.0);
  }
  TToneCurveHolder out(cmsBuildTabulatedToneCurve16(ctx, kEntries, table.data()));
  if (!out) return nullptr;
  cmsToneCurve* curves[3] = {out.get(), out.get(), out.get()};
  return cmsStageAllocToneCurves(ctx, 3, curves);
}

bool WritePipeline(cmsHPROFILE profile, cmsTagSignature tag, cmsPipeline* pipe) {
  const bool ok = pipe && cmsWriteTag(profile, tag, pipe);
  if (pipe) cmsPipelineFree(pipe);
  return ok;
}

cmsPipeline* PipelineOf(cmsContext ctx, cmsUInt32Number outputs, std::initializer_list<cmsStage*> stages) {
  cmsPipeline* pipe = cmsPipelineAlloc(ctx, 3, outputs);
  bool ok = pipe != nullptr;
  for (cmsStage* s : stages) {
    if (ok && s && cmsPipelineInsertStage(pipe, cmsAT_END, s)) continue;
    ok = false;
    if (s) cmsStageFree(s);
  }
  if (!ok && pipe) {
    cmsPipelineFree(pipe);
    return nullptr;
  }
  return pipe;
}

}  // namespace

// The grid points of the first CLUT of the profile's A2B0, 0 without one.
int32_t BaseGridPoints(cmsHPROFILE base) {
  const auto* pipe = static_cast<const cmsPipeline*>(cmsReadTag(base, cmsSigAToB0Tag));
  if (!pipe) return 0;
  for (cmsStage* s = cmsPipelineGetPtrToFirstStage(pipe); s; s = cmsStageNext(s)) {
    if (cmsStageType(s) != cmsSigCLutElemType) continue;
    const auto* clut = static_cast<const _cmsStageCLutData*>(cmsStageData(s));
    return clut && clut->Params ? static_cast<int32_t>(clut->Params->nSamples[0]) : 0;
  }
  return 0;
}

bool SaveToICCProfile(const T3DLut& lut, const TIccLutWriteOptions& o, std::string& bytes) {
  const bool based = o.Class == TIccLutClass::Input && o.BaseProfile;
  const int32_t baseGrid = based ? BaseGridPoints(o.BaseProfile) : 0;
  const int32_t n = baseGrid >= 2 && baseGrid <= 255 ? baseGrid : lut.NumLevels;
  if (!lut.R || n < 2 || n > 255) return false;
  TProfileHolder ownWork;
  cmsHPROFILE work = o.WorkProfile;
  if (!work) {
    ownWork.reset(cmsCreate_sRGBProfile());
    work = ownWork.get();
  }
  TProfileHolder lab(cmsCreateLab4Profile(nullptr));
  // The abstract path runs absolute colorimetric, as the reader does; the
  // device classes meet the PCS relative to their white.
  const cmsUInt32Number intent =
      o.Class == TIccLutClass::Abstract ? INTENT_ABSOLUTE_COLORIMETRIC : INTENT_RELATIVE_COLORIMETRIC;
  TTransformHolder toLab(
      cmsCreateTransform(work, TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, intent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  TTransformHolder fromLab(
      cmsCreateTransform(lab.get(), TYPE_Lab_DBL, work, TYPE_RGB_DBL, intent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  TProfileHolder out(cmsCreateProfilePlaceholder(nullptr));
  if (!lab || !toLab || !fromLab || !out) return false;
  cmsHPROFILE p = out.get();
  cmsSetProfileVersion(p, 2.1);
  cmsSetPCS(p, cmsSigLabData);
  cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);
  static constexpr cmsProfileClassSignature kClass[] = {cmsSigAbstractClass, cmsSigOutputClass, cmsSigDisplayClass,
                                                        cmsSigInputClass};
  cmsSetDeviceClass(p, kClass[static_cast<int>(o.Class)]);
  cmsSetColorSpace(p, o.Class == TIccLutClass::Abstract ? cmsSigLabData : cmsSigRgbData);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  if (!SetProfileDescription(p, o.Description.empty() ? "Vantorel LUT" : o.Description)) return false;

  cmsContext ctx = cmsGetProfileContextID(p);
  auto lutToLab = [&](const double rgb[3], cmsUInt16Number* w) {
    double graded[3], labOut[3];
    ApplyExtrapolated(lut, rgb, graded);
    cmsDoTransform(toLab.get(), graded, labOut, 1);
    V2WordsFromLab(labOut, w);
  };
  auto labToWork = [&](const cmsUInt16Number* w, double rgb[3]) {
    double labIn[3];
    LabFromV2Words(w, labIn);
    cmsDoTransform(fromLab.get(), labIn, rgb, 1);
  };
  auto deviceRgb = [](const cmsUInt16Number* w, double rgb[3]) {
    for (int c = 0; c < 3; ++c) rgb[c] = w[c] / 65535.0;
  };

  switch (o.Class) {
    case TIccLutClass::Abstract: {
      cmsStage* grid = Grid(ctx, n, 3, [&](const cmsUInt16Number* in, cmsUInt16Number* w) {
        double rgb[3];
        labToWork(in, rgb);
        lutToLab(rgb, w);
      });
      if (!WritePipeline(p, cmsSigAToB0Tag, PipelineOf(ctx, 3, {grid}))) return false;
      break;
    }
    case TIccLutClass::Input: {
      // With a base, the grid's colour x is camera data as the reader
      // prepares it from x, through the base as the reader renders it.
      TTransformHolder fromBase;
      if (based) {
        fromBase.reset(cmsCreateTransform(o.BaseProfile, TYPE_RGB_DBL, work, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                          cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
        if (!fromBase) return false;
      }
      TToneCurveHolder curve(InputCurve(o));
      if (!curve) return false;
      cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
      cmsStage* shaper = cmsStageAllocToneCurves(ctx, 3, curves);
      cmsStage* grid = Grid(ctx, n, 3, [&](const cmsUInt16Number* in, cmsUInt16Number* w) {
        double rgb[3];
        deviceRgb(in, rgb);
        if (based) {
          double camera[3];
          for (int c = 0; c < 3; ++c) camera[c] = PreparedCameraValue(o, rgb[c]);
          cmsDoTransform(fromBase.get(), camera, rgb, 1);
        }
        lutToLab(rgb, w);
      });
      if (!WritePipeline(p, cmsSigAToB0Tag, PipelineOf(ctx, 3, {shaper, grid}))) return false;
      break;
    }
    case TIccLutClass::Display:
    case TIccLutClass::Printer: {
      const cmsToneCurve* workCurve = WorkCurve(work);
      cmsStage* a2b = Grid(ctx, n, 3, [&](const cmsUInt16Number* in, cmsUInt16Number* w) {
        double rgb[3], labOut[3];
        deviceRgb(in, rgb);
        cmsDoTransform(toLab.get(), rgb, labOut, 1);
        V2WordsFromLab(labOut, w);
      });
      if (!WritePipeline(p, cmsSigAToB0Tag, PipelineOf(ctx, 3, {a2b}))) return false;
      cmsStage* b2a = Grid(ctx, n, 3, [&](const cmsUInt16Number* in, cmsUInt16Number* w) {
        double rgb[3], graded[3];
        labToWork(in, rgb);
        ApplyExtrapolated(lut, rgb, graded);
        for (int c = 0; c < 3; ++c) w[c] = OffsetDeviceWord(DeviceLinear(workCurve, graded[c]));
      });
      if (!WritePipeline(p, cmsSigBToA0Tag, PipelineOf(ctx, 3, {b2a, DeviceOutputCurves(ctx, workCurve)})))
        return false;
      if (o.Class == TIccLutClass::Printer) {
        // 0 inside the work space, the more outside the farther it lies.
        cmsStage* gamut = Grid(ctx, n, 1, [&](const cmsUInt16Number* in, cmsUInt16Number* w) {
          double rgb[3];
          labToWork(in, rgb);
          double off = 0;
          for (double v : rgb) off = std::max({off, -v, v - 1.0});
          w[0] = off > 1e-3 ? 65535 : 0;
        });
        if (!WritePipeline(p, cmsSigGamutTag, PipelineOf(ctx, 1, {gamut}))) return false;
      }
      break;
    }
  }
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(p, nullptr, &size) || size == 0) return false;
  std::string fresh(size, '\0');
  if (!cmsSaveProfileToMem(p, fresh.data(), &size)) return false;
  bytes = std::move(fresh);
  return true;
}
