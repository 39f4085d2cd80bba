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
#include "lut/formats/LutReaderSupport.h"
#include "lut/formats/LutWriterSupport.h"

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
                          TReport& report, TGammaProfileId gammaId, bool gamma18) {
  auto fail = [&](const char* pattern) {
    report.Add(fileName, 0, Format(pattern, fileName));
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

bool ICCTo3DLUTFromStream(std::string_view bytes, const std::string& fileName, T3DLut& lut, cmsHPROFILE workProfile,
                          bool showMessages, TGammaProfileId gammaId, bool gamma18) {
  return vantorel::detail::ReportInPlainBoxes(showMessages, [&](TReport& report) {
    return ICCTo3DLUTFromStream(bytes, fileName, lut, workProfile, report, gammaId, gamma18);
  });
}

bool ICCTo3DLUT(const std::filesystem::path& fileName, T3DLut& lut, cmsHPROFILE workProfile, TReport& report,
                TGammaProfileId gammaId, bool gamma18) {
  if (fileName.empty()) return false;
  const std::string name = fileName.string();
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) {
    report.Add(name, 0, "Can't load profile from " + name + ": File not found");
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    report.Add(name, 0, "Can't load profile from " + name + ": File can not be opened");
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ICCTo3DLUTFromStream(bytes, name, lut, workProfile, report, gammaId, gamma18);
}

bool ICCTo3DLUT(const std::filesystem::path& fileName, T3DLut& lut, cmsHPROFILE workProfile, bool showMessages,
                TGammaProfileId gammaId, bool gamma18) {
  return vantorel::detail::ReportInPlainBoxes(showMessages, [&](TReport& report) {
    return ICCTo3DLUT(fileName, lut, workProfile, report, gammaId, gamma18);
  });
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

// Table units (0..65535 once rounded) of version 2 Lab, not yet rounded.
void V2UnitsFromLab(const double lab[3], double w[3]) {
  w[0] = lab[0] * 652.8;
  w[1] = (lab[1] + 128.0) * 256.0;
  w[2] = (lab[2] + 128.0) * 256.0;
}

// The node values of a lut16 grid of N points in table units, first input
// slowest, as Little CMS lays out its tables; Fill gets each node's input
// words.
template <typename Fill>
std::vector<double> SampleGrid(int32_t n, int outputs, Fill fill) {
  const size_t count = static_cast<size_t>(n) * n * n;
  std::vector<double> values(count * outputs);
  for (size_t k = 0; k < count; ++k) {
    const size_t idx[3] = {k / (static_cast<size_t>(n) * n), (k / n) % n, k % n};
    cmsUInt16Number in[3];
    for (int a = 0; a < 3; ++a) in[a] = static_cast<cmsUInt16Number>(std::floor(idx[a] * 65535.0 / (n - 1) + 0.5));
    fill(in, &values[k * outputs]);
  }
  return values;
}

cmsStage* Clut16(cmsContext ctx, int32_t n, int outputs, const std::vector<double>& values) {
  std::vector<cmsUInt16Number> table(values.size());
  for (size_t k = 0; k < values.size(); ++k) table[k] = RoundHalfEven<uint16_t>(std::clamp(values[k], 0.0, 65535.0));
  return cmsStageAllocCLut16bit(ctx, static_cast<cmsUInt32Number>(n), 3, static_cast<cmsUInt32Number>(outputs),
                                table.data());
}

template <typename Fill>
cmsStage* Grid(cmsContext ctx, int32_t n, int outputs, Fill fill) {
  return Clut16(ctx, n, outputs, SampleGrid(n, outputs, fill));
}

// ----- fitting a Lab grid to the work space --------------------------------
//
// Little CMS interpolates tables indexed by Lab trilinearly. Across one cell
// of a Lab grid a work-space colour with a dark channel changes that channel
// by tens of codes, and the work curve bends sharply there, so nodes that
// merely sample the LUT let the colours between them miss it by 7 to 11
// codes at 64 or 65 points, and by 30 at 17. The nodes are instead fitted, by
// least squares, to the LUT over a dense cube of work-space colours: a node
// beyond the gamut is free to take the value that serves the colours inside
// best. Each colour's error is weighed by what it costs in output codes; a
// weak pull toward the sampled values holds the nodes no colour reaches.

// Work-space colours a channel: at least one a cell. Grids of more than
// kFitLargest points keep their sampled nodes; a cube as fine as theirs
// would cost too much memory, and a coarser one leaves cells without
// colours, whose nodes the fit then moves blindly.
constexpr int kFitSteps = 64;
constexpr int32_t kFitLargest = 65;
constexpr double kFitPull = 0.1;    // toward the sampled values, against the colours' mean weight
constexpr int kFitIterations = 60;  // conjugate gradient steps
// A channel the output clips counts a little: its error shows only where it
// comes back into range.
constexpr double kClippedShare = 0.3;

// A work-space colour: where it lies in the grid (node units), the table
// values the profile should give there, and the cost of an error (3 x 3,
// squared output codes per squared table unit).
struct TFitSample {
  double Pos[3];
  double Target[3];
  double Weight[9];
};

// The work space's cube of colours and their Lab, as the grid indexes them.
struct TWorkCube {
  std::vector<double> Rgb, Lab;
  size_t Count() const { return Rgb.size() / 3; }
};

// Empty for grids too large to fit.
TWorkCube MakeWorkCube(cmsHTRANSFORM toLab, int32_t n) {
  TWorkCube cube;
  if (n > kFitLargest) return cube;
  const int steps = std::max(kFitSteps, n + 1);
  cube.Rgb.reserve(static_cast<size_t>(steps) * steps * steps * 3);
  for (int b = 0; b < steps; ++b)
    for (int g = 0; g < steps; ++g)
      for (int r = 0; r < steps; ++r)
        for (int v : {r, g, b}) cube.Rgb.push_back(v / double(steps - 1));
  cube.Lab.resize(cube.Rgb.size());
  cmsDoTransform(toLab, cube.Rgb.data(), cube.Lab.data(), static_cast<cmsUInt32Number>(cube.Count()));
  return cube;
}

void GridPosition(const double lab[3], int32_t n, double pos[3]) {
  double w[3];
  V2UnitsFromLab(lab, w);
  for (int a = 0; a < 3; ++a) pos[a] = w[a] / 65535.0 * (n - 1);
}

// Least squares over the samples, under trilinear interpolation, with the
// pull toward the sampled values; conjugate gradients from the sampled
// values. Values: N^3 nodes of Outputs (at most 3) table units, in place.
void FitTrilinearNodes(int32_t n, int outputs, std::vector<double>& values, const std::vector<TFitSample>& samples) {
  if (samples.empty() || n < 2) return;
  const size_t count = static_cast<size_t>(n) * n * n, dim = count * outputs;
  const size_t stride[3] = {static_cast<size_t>(n) * n, static_cast<size_t>(n), 1};
  size_t corner[8];
  for (int d = 0; d < 8; ++d) corner[d] = (d & 1 ? stride[0] : 0) + (d & 2 ? stride[1] : 0) + (d & 4 ? stride[2] : 0);
  struct TCell {
    size_t Base;
    double W[8];
  };
  std::vector<TCell> cells(samples.size());
  double meanWeight = 0;
  for (size_t s = 0; s < samples.size(); ++s) {
    int32_t i[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
      i[a] = std::clamp(static_cast<int32_t>(std::floor(samples[s].Pos[a])), 0, n - 2);
      f[a] = std::clamp(samples[s].Pos[a] - i[a], 0.0, 1.0);
    }
    cells[s].Base = i[0] * stride[0] + i[1] * stride[1] + i[2] * stride[2];
    for (int d = 0; d < 8; ++d) {
      double w = 1;
      for (int a = 0; a < 3; ++a) w *= (d >> a) & 1 ? f[a] : 1 - f[a];
      cells[s].W[d] = w;
    }
    for (int c = 0; c < outputs; ++c) meanWeight += samples[s].Weight[c * 4];
  }
  meanWeight /= static_cast<double>(samples.size() * outputs);
  // The pull weighs like the colours one node serves on average.
  const double pull = kFitPull * meanWeight * static_cast<double>(samples.size()) / static_cast<double>(count);
  if (!(pull > 0)) return;
  // y := A x, A = sum over samples of B^T W B plus the pull.
  auto apply = [&](const std::vector<double>& x, std::vector<double>& y) {
    for (size_t k = 0; k < dim; ++k) y[k] = pull * x[k];
    for (size_t s = 0; s < samples.size(); ++s) {
      const TCell& cell = cells[s];
      double at[3] = {0, 0, 0}, q[3] = {0, 0, 0};
      for (int d = 0; d < 8; ++d)
        for (int c = 0; c < outputs; ++c) at[c] += cell.W[d] * x[(cell.Base + corner[d]) * outputs + c];
      for (int c = 0; c < outputs; ++c)
        for (int e = 0; e < outputs; ++e) q[c] += samples[s].Weight[c * 3 + e] * at[e];
      for (int d = 0; d < 8; ++d)
        for (int c = 0; c < outputs; ++c) y[(cell.Base + corner[d]) * outputs + c] += cell.W[d] * q[c];
    }
  };
  std::vector<double> rhs(dim);
  for (size_t k = 0; k < dim; ++k) rhs[k] = pull * values[k];
  for (size_t s = 0; s < samples.size(); ++s) {
    double q[3] = {0, 0, 0};
    for (int c = 0; c < outputs; ++c)
      for (int e = 0; e < outputs; ++e) q[c] += samples[s].Weight[c * 3 + e] * samples[s].Target[e];
    for (int d = 0; d < 8; ++d)
      for (int c = 0; c < outputs; ++c) rhs[(cells[s].Base + corner[d]) * outputs + c] += cells[s].W[d] * q[c];
  }
  std::vector<double> r(dim), p(dim), ap(dim);
  apply(values, ap);
  for (size_t k = 0; k < dim; ++k) r[k] = rhs[k] - ap[k];
  p = r;
  double rr = 0;
  for (double v : r) rr += v * v;
  const double rr0 = rr;
  for (int it = 0; it < kFitIterations && rr > 1e-24 * rr0; ++it) {
    apply(p, ap);
    double pap = 0;
    for (size_t k = 0; k < dim; ++k) pap += p[k] * ap[k];
    if (!(pap > 0)) break;
    const double alpha = rr / pap;
    for (size_t k = 0; k < dim; ++k) {
      values[k] += alpha * p[k];
      r[k] -= alpha * ap[k];
    }
    double next = 0;
    for (double v : r) next += v * v;
    for (size_t k = 0; k < dim; ++k) p[k] = r[k] + next / rr * p[k];
    rr = next;
  }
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

// Table units, not yet rounded or clipped.
double OffsetDeviceUnits(double linear) { return (linear + kDeviceOffset) / (1 + 2 * kDeviceOffset) * 65535.0; }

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

// The abstract grid's samples: the LUT's Lab for each work-space colour;
// an error in Lab costs the codes it moves the colour in the work space.
std::vector<TFitSample> AbstractFitSamples(const T3DLut& lut, cmsHTRANSFORM toLab, const TWorkCube& cube, int32_t n) {
  constexpr double kNudge = 1e-4;
  const size_t count = cube.Count();
  if (count == 0) return {};
  // Per colour the graded colour and three nudged copies.
  std::vector<double> graded(count * 12), lab(count * 12);
  for (size_t i = 0; i < count; ++i) {
    double g[3];
    ApplyExtrapolated(lut, &cube.Rgb[3 * i], g);
    for (int v = 0; v < 4; ++v)
      for (int c = 0; c < 3; ++c) graded[12 * i + 3 * v + c] = g[c] + (v == c + 1 ? kNudge : 0);
  }
  cmsDoTransform(toLab, graded.data(), lab.data(), static_cast<cmsUInt32Number>(count * 4));
  std::vector<TFitSample> samples;
  samples.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    TFitSample s{};
    GridPosition(&cube.Lab[3 * i], n, s.Pos);
    double units[4][3];
    for (int v = 0; v < 4; ++v) V2UnitsFromLab(&lab[12 * i + 3 * v], units[v]);
    // D: table units per work-space unit; its inverse turns a table error
    // into a work-space one.
    double d[9], j[9];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) d[r * 3 + c] = (units[c + 1][r] - units[0][r]) / kNudge;
    if (!vantorel::detail::InvertMatrix3(d, j)) continue;
    for (int r = 0; r < 3; ++r) {
      const double g = graded[12 * i + r];
      const double share = g < 0 || g > 1 ? kClippedShare : 1.0;
      for (int c = 0; c < 3; ++c) j[r * 3 + c] *= 255.0 * share;
    }
    for (int c = 0; c < 3; ++c) {
      s.Target[c] = units[0][c];
      for (int e = 0; e < 3; ++e)
        for (int r = 0; r < 3; ++r) s.Weight[c * 3 + e] += j[r * 3 + c] * j[r * 3 + e];
    }
    samples.push_back(s);
  }
  return samples;
}

// The device grid's samples: the LUT's offset linear device values for each
// work-space colour; an error costs the codes the output curves make of it.
std::vector<TFitSample> DeviceFitSamples(const T3DLut& lut, const cmsToneCurve* curve, const TWorkCube& cube,
                                         int32_t n) {
  constexpr double kStep = 1e-3;
  std::vector<TFitSample> samples(cube.Count());
  for (size_t i = 0; i < cube.Count(); ++i) {
    TFitSample& s = samples[i];
    GridPosition(&cube.Lab[3 * i], n, s.Pos);
    double g[3];
    ApplyExtrapolated(lut, &cube.Rgb[3 * i], g);
    for (int c = 0; c < 3; ++c) {
      s.Target[c] = OffsetDeviceUnits(DeviceLinear(curve, g[c]));
      const double at = std::clamp(g[c], kStep, 1 - kStep);
      const double linearPerCode = (DeviceLinear(curve, at + kStep) - DeviceLinear(curve, at - kStep)) / (2 * kStep);
      double codesPerUnit = linearPerCode > 0 ? 255.0 * (1 + 2 * kDeviceOffset) / 65535.0 / linearPerCode : 0.0;
      if (g[c] < 0 || g[c] > 1) codesPerUnit *= kClippedShare;
      s.Weight[c * 4] = codesPerUnit * codesPerUnit;
    }
  }
  return samples;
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
  auto lutToLab = [&](const double rgb[3], double* w) {
    double graded[3], labOut[3];
    ApplyExtrapolated(lut, rgb, graded);
    cmsDoTransform(toLab.get(), graded, labOut, 1);
    V2UnitsFromLab(labOut, w);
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
      std::vector<double> nodes = SampleGrid(n, 3, [&](const cmsUInt16Number* in, double* w) {
        double rgb[3];
        labToWork(in, rgb);
        lutToLab(rgb, w);
      });
      FitTrilinearNodes(n, 3, nodes, AbstractFitSamples(lut, toLab.get(), MakeWorkCube(toLab.get(), n), n));
      if (!WritePipeline(p, cmsSigAToB0Tag, PipelineOf(ctx, 3, {Clut16(ctx, n, 3, nodes)}))) return false;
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
      // The grid is indexed by device values, which Little CMS interpolates
      // tetrahedrally: the sampled nodes serve.
      cmsStage* grid = Grid(ctx, n, 3, [&](const cmsUInt16Number* in, double* w) {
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
      cmsStage* a2b = Grid(ctx, n, 3, [&](const cmsUInt16Number* in, double* w) {
        double rgb[3], labOut[3];
        deviceRgb(in, rgb);
        cmsDoTransform(toLab.get(), rgb, labOut, 1);
        V2UnitsFromLab(labOut, w);
      });
      if (!WritePipeline(p, cmsSigAToB0Tag, PipelineOf(ctx, 3, {a2b}))) return false;
      std::vector<double> nodes = SampleGrid(n, 3, [&](const cmsUInt16Number* in, double* w) {
        double rgb[3], graded[3];
        labToWork(in, rgb);
        ApplyExtrapolated(lut, rgb, graded);
        for (int c = 0; c < 3; ++c) w[c] = OffsetDeviceUnits(DeviceLinear(workCurve, graded[c]));
      });
      FitTrilinearNodes(n, 3, nodes, DeviceFitSamples(lut, workCurve, MakeWorkCube(toLab.get(), n), n));
      if (!WritePipeline(p, cmsSigBToA0Tag,
                         PipelineOf(ctx, 3, {Clut16(ctx, n, 3, nodes), DeviceOutputCurves(ctx, workCurve)})))
        return false;
      if (o.Class == TIccLutClass::Printer) {
        // 0 at nodes inside the work space, 65535 at nodes outside it.
        cmsStage* gamut = Grid(ctx, n, 1, [&](const cmsUInt16Number* in, double* w) {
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
