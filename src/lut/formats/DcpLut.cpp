#include "lut/formats/DcpLut.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <initializer_list>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <type_traits>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/LargeBlocks.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorHSL.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "colour/LogGamma.h"
#include "colour/UnitGammaTransforms.h"
#include "lut/dng_camera_profile.h"
#include "lut/dng_tone_curve.h"
#include "lut/formats/LutReaderSupport.h"
#include "lut/formats/LutWriterSupport.h"
#include "platform/PlatformPaths.h"

using vantorel::detail::TFilledLaterVector;
using vantorel::detail::TScratchArray;
using vantorel::detail::TScratchPool;

namespace {

constexpr int32_t kDefaultLevels = 33;
constexpr int32_t kMaxLevels = 128;
constexpr size_t kNodesWorthSplitting = 4096;

int32_t LevelsFor(const TDNGCameraProfile& p) {
  if (p.LookTableHues == 0) return kDefaultLevels;
  const int64_t m = std::max({int64_t(p.HueSatMapHues), int64_t(p.HueSatMapSats), int64_t(p.HueSatMapVals),
                              int64_t(p.LookTableHues), int64_t(p.LookTableSats), int64_t(p.LookTableVals)});
  // Divisions come from the file: a negative or one-node size still gives a
  // usable cube.
  return static_cast<int32_t>(std::clamp<int64_t>(2 * m, 2, kMaxLevels));
}

// The work space to linear ProPhoto and back, as float transforms; either
// is left empty when it cannot be made. Linear ProPhoto's straight curves
// cost no power function per channel.
void MakeProPhotoTransforms(cmsHPROFILE work, TTransformHolder& toPP, TTransformHolder& fromPP) {
  TProfileHolder proPhoto(CreateProPhotoLinearProfile());
  if (!proPhoto || !work) return;
  toPP.reset(CreateUnitGammaFloatTransform(work, TYPE_RGB_FLT, proPhoto.get(), TYPE_RGB_FLT,
                                           INTENT_ABSOLUTE_COLORIMETRIC, 0));
  fromPP.reset(CreateUnitGammaFloatTransform(proPhoto.get(), TYPE_RGB_FLT, work, TYPE_RGB_FLT,
                                             INTENT_ABSOLUTE_COLORIMETRIC, 0));
}

}  // namespace

bool LoadFromDCPXML(T3DLut& Lut, const TDNGCameraProfile& Profile, bool UseHueSatMap, cmsHPROFILE WorkProfile,
                    double ForwardMatrix[9], TReport& report, const std::string& fileName) {
  TProfileHolder ownWork;
  if (!WorkProfile) {
    ownWork.reset(cmsCreate_sRGBProfile());
    WorkProfile = ownWork.get();
  }
  TTransformHolder toPP, fromPP;
  MakeProPhotoTransforms(WorkProfile, toPP, fromPP);
  if (!toPP) {
    report.Add(fileName, 0, "LoadFromDCPXML error: Failed to create transform to XYZ");
    return false;
  }
  if (!fromPP) {
    report.Add(fileName, 0, "LoadFromDCPXML error: Failed to create transform from XYZ");
    return false;
  }
  try {
    const int32_t n = LevelsFor(Profile);
    const size_t count = static_cast<size_t>(n) * n * n;
    // Built aside in planes of its own (left uninitialised: the workers
    // write every node, touching the pages in parallel); only a complete
    // result replaces the LUT held before.
    std::unique_ptr<float[]> builtR(new float[count]), builtG(new float[count]), builtB(new float[count]);

    const TDNGHSVTable* hueSat = UseHueSatMap ? Profile.HueSatMap1.get() : nullptr;
    const TDNGHSVTable* look = Profile.LookTable.get();
    const bool ownCurve = Profile.ToneCurve.Points.size() > 1;
    const bool ascending = Profile.ToneCurve.IsAscending();
    const TDNGCurveLookup lookup(Profile.ToneCurve);
    auto curve = [&](float x) {
      if (!ownCurve) return dng_tone_curve_acr3_calc(x);
      return ascending ? lookup.Evaluate(x) : Profile.ToneCurve.Evaluate(x);
    };
    std::atomic<bool> finite{true};
    // Blue planes [b0, b1) of the cube, one plane at a time, each node on its
    // own: the parts never share a node, so any split gives the same bytes.
    // The float transforms keep no cache and may run on several threads at
    // once.
    auto planes = [&](int64_t b0, int64_t b1) {
      const size_t plane = static_cast<size_t>(n) * n;
      // Interleaved pixels for the transforms.
      std::vector<float> work(3 * plane), pp(3 * plane);
      bool allFinite = true;
      for (int64_t b = b0; b < b1; ++b) {
        size_t k = 0;
        for (int32_t g = 0; g < n; ++g)
          for (int32_t r = 0; r < n; ++r, ++k) {
            // The identity node values as the LUT's own identity makes them.
            work[3 * k] = static_cast<float>(static_cast<double>(r) / (n - 1));
            work[3 * k + 1] = static_cast<float>(static_cast<double>(g) / (n - 1));
            work[3 * k + 2] = static_cast<float>(static_cast<double>(b) / (n - 1));
          }
        cmsDoTransform(toPP.get(), work.data(), pp.data(), static_cast<cmsUInt32Number>(plane));
        for (k = 0; k < plane; ++k) {
          float* c = &pp[3 * k];
          // The hue/sat map honours its own encoding as the look table does.
          if (hueSat) hueSat->ProcessRGB(c[0], c[1], c[2], Profile.HueSatMapEncoding);
          if (look) look->ProcessRGB(c[0], c[1], c[2], Profile.LookTableEncoding);
          for (int ch = 0; ch < 3; ++ch) c[ch] = curve(c[ch]);
        }
        cmsDoTransform(fromPP.get(), pp.data(), work.data(), static_cast<cmsUInt32Number>(plane));
        const size_t first = static_cast<size_t>(b) * plane;
        for (k = 0; k < plane; ++k) {
          const float* c = &work[3 * k];
          allFinite = allFinite && std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
          builtR[first + k] = c[0];
          builtG[first + k] = c[1];
          builtB[first + k] = c[2];
        }
      }
      if (!allFinite) finite = false;
    };
    // A node costs as much as hundreds of image pixels (two colour
    // transforms, an HSV round trip, table lookups): every LUT but the
    // smallest is worth the worker threads.
    const int64_t weight = count >= kNodesWorthSplitting ? vantorel::detail::ImageFilterParallelMinPixels() : 0;
    vantorel::detail::ForEachRowRange(n, weight, planes);
    // The tables are finite and the tone curve bounds what leaves them, but
    // the work profile's transform is not ours to trust: a LUT with a
    // non-number node is never handed out.
    if (!finite) {
      report.Add(fileName, 0,
                 "Error in LoadFromDCPXML: the profile gives colours that are not finite numbers, " +
                     (fileName.empty() ? Profile.ProfileName : fileName));
      return false;
    }

    T3DLut& out = Lut;
    out.FreeData();
    if (!out.SetSize(n)) throw std::bad_alloc();
    out.SetDefault();
    // The planes change hands rather than being copied.
    out.R.swap(builtR);
    out.G.swap(builtG);
    out.B.swap(builtB);
    out.IsDefault = 0;
    out.Name = Profile.ProfileName;
    if (ForwardMatrix) std::copy(Profile.ForwardMatrix1.M, Profile.ForwardMatrix1.M + 9, ForwardMatrix);
    return true;
  } catch (...) {
    report.Add(fileName, 0, "Exception in LoadFromDCPXML " + Lut.Name);
    return false;
  }
}

bool LoadFromDCP(T3DLut& Lut, std::istream& Stream, const std::string& FileName, bool UseHueSatMap,
                 cmsHPROFILE WorkProfile, double ForwardMatrix[9], TReport& report) {
  try {
    TDNGCameraProfile profile;
    if (!profile.LoadFromStream(Stream)) {
      report.Add(FileName, 0, "Can't load DNG profile from " + FileName + ": " + profile.RefusalReason());
      return false;
    }
    if (!LoadFromDCPXML(Lut, profile, UseHueSatMap, WorkProfile, ForwardMatrix, report, FileName)) return false;
    Lut.Name = FileName;
    return true;
  } catch (...) {
    report.Add(FileName, 0, "Exception in LoadFromDCP, FN=" + FileName);
    return false;
  }
}

bool LoadFromDCP(T3DLut& Lut, std::string_view Bytes, const std::string& FileName, bool UseHueSatMap,
                 cmsHPROFILE WorkProfile, double ForwardMatrix[9], TReport& report) {
  std::istringstream in(std::string(Bytes), std::ios::binary);
  return LoadFromDCP(Lut, in, FileName, UseHueSatMap, WorkProfile, ForwardMatrix, report);
}

bool LoadFromDCPFile(T3DLut& Lut, const std::filesystem::path& FileName, bool UseHueSatMap, cmsHPROFILE WorkProfile,
                     double ForwardMatrix[9], TReport& report) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) {
    report.Add(FileName.string(), 0, "Can't load DNG profile from " + FileName.string() + ": File can not be opened");
    return false;
  }
  return LoadFromDCP(Lut, in, FileName.string(), UseHueSatMap, WorkProfile, ForwardMatrix, report);
}

namespace {

// The entry points of callers that pass no report: what fails goes to the
// report procedure.
bool ReportThroughHook(const std::function<bool(TReport& report)>& read) {
  return vantorel::detail::RunWithReport(&ShowMessageProc, false, read);
}

}  // namespace

bool LoadFromDCP(T3DLut& Lut, std::string_view Bytes, const std::string& FileName, bool UseHueSatMap,
                 cmsHPROFILE WorkProfile, double ForwardMatrix[9]) {
  return ReportThroughHook([&](TReport& report) {
    return LoadFromDCP(Lut, Bytes, FileName, UseHueSatMap, WorkProfile, ForwardMatrix, report);
  });
}

// ----- writing ---------------------------------------------------------------

namespace {

// Little-endian TIFF directory of the profile's tags, values after it.
class TDcpWriter {
public:
  void Text(uint16_t tag, const std::string& s) { Add(tag, 2, static_cast<uint32_t>(s.size() + 1), s + '\0'); }
  void Short(uint16_t tag, uint16_t v) { Add(tag, 3, 1, U16(v)); }
  void Longs(uint16_t tag, std::initializer_list<uint32_t> v) {
    std::string d;
    for (uint32_t x : v) d += U32(x);
    Add(tag, 4, static_cast<uint32_t>(v.size()), d);
  }
  void Floats(uint16_t tag, const std::vector<float>& v) {
    std::string d;
    d.reserve(v.size() * 4);
    for (float f : v) d += U32(std::bit_cast<uint32_t>(f));
    Add(tag, 11, static_cast<uint32_t>(v.size()), d);
  }
  void Matrix(uint16_t tag, const TDNGMatrix& m) {
    std::string d;
    for (int i = 0; i < 9; ++i) {
      // The rationals the base was read from when it had them, else the
      // value over 10000.
      const TDNGSRational& r = m.Rational[i];
      const bool given = r.Denominator != 0;
      d += U32(static_cast<uint32_t>(given ? r.Numerator : RoundHalfEven<int32_t>(m.M[i] * 10000)));
      d += U32(static_cast<uint32_t>(given ? r.Denominator : 10000));
    }
    Add(tag, 10, 9, d);
  }
  void SRational(uint16_t tag, int32_t numerator, int32_t denominator) {
    Add(tag, 10, 1, U32(static_cast<uint32_t>(numerator)) + U32(static_cast<uint32_t>(denominator)));
  }
  std::string Build() {
    std::sort(FEntries.begin(), FEntries.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    std::string out = "IIRC" + U32(8);
    const uint32_t directory = 2 + 12 * static_cast<uint32_t>(FEntries.size()) + 4;
    uint32_t data = 8 + directory;
    std::string values;
    out += U16(static_cast<uint16_t>(FEntries.size()));
    for (const TEntry& e : FEntries) {
      out += U16(e.Tag) + U16(e.Type) + U32(e.Count);
      if (e.Data.size() <= 4) {
        out += e.Data + std::string(4 - e.Data.size(), '\0');
      } else {
        out += U32(data + static_cast<uint32_t>(values.size()));
        values += e.Data;
        // Values start on word boundaries.
        if (values.size() % 2) values += '\0';
      }
    }
    out += U32(0);
    return out + values;
  }

private:
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count;
    std::string Data;
  };
  static std::string U16(uint16_t v) { return {static_cast<char>(v & 255), static_cast<char>(v >> 8)}; }
  static std::string U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v & 0xFFFF)) + U16(static_cast<uint16_t>(v >> 16));
  }
  void Add(uint16_t tag, uint16_t type, uint32_t count, std::string data) {
    FEntries.push_back({tag, type, count, std::move(data)});
  }
  std::vector<TEntry> FEntries;
};

std::vector<float> TableValues(const TDNGHSVTable& t) {
  std::vector<float> v;
  v.reserve(t.Entries.size() * 3);
  for (const TDNGHSVEntry& e : t.Entries) v.insert(v.end(), {e.HueShift, e.SatScale, e.ValScale});
  return v;
}

// Fitting a look table to what it should render. Readers blend the eight
// entries around a colour trilinearly in hue, saturation and encoded value,
// while what the LUT does in those coordinates bends sharply where a work
// space channel nears 0 (its transfer curve is steep there, and outside the
// work space's cube the LUT clips). Entries that each render only their own
// colour then miss the colours between them by many codes, so the entries are
// fitted by least squares to samples inside every cell instead, the misses
// counted in the work space's codes.

// Samples per cell along hue, saturation and value, at the centres of equal
// parts.
constexpr int kSubH = 1, kSubS = 8, kSubV = 1;
constexpr int kSubs = kSubH * kSubS * kSubV;
constexpr int kFitPasses = 16;
// Over-relaxation of each pass's step (below 2 it still never diverges).
constexpr double kOverRelax = 1.6;
// Each entry is also pulled toward the values that render its own colour, as
// weakly as a tenth of one sample of typical sensitivity (squared codes per
// degree of hue and per unit of each scale): entries that few samples see,
// near grey, black or the cube's edge, keep sensible values.
constexpr double kPrior = 0.1;
constexpr double kNominal[3] = {1.0, 1e4, 1e4};

// Solves (A + damping) x = b for a symmetric A given as xx, xy, xz, yy, yz,
// zz; with Frozen the third unknown stays 0.
void SolveEntryStep(const double a[6], const double b[3], bool frozen, double x[3]) {
  double m[3][3] = {{a[0], a[1], a[2]}, {a[1], a[3], a[4]}, {a[2], a[4], a[5]}};
  double r[3] = {b[0], b[1], b[2]};
  // A small relative damping keeps directions the samples hardly see (hue
  // near grey, colours the tone curve flattens) from wandering.
  for (int i = 0; i < 3; ++i) m[i][i] = m[i][i] * (1.0 + 1e-4) + 1e-6;
  if (frozen) {
    m[0][2] = m[1][2] = m[2][0] = m[2][1] = 0;
    m[2][2] = 1;
    r[2] = 0;
  }
  const double flat[9] = {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
  double inv[9];
  if (!vantorel::detail::InvertMatrix3(flat, inv)) {
    x[0] = x[1] = x[2] = 0;
    return;
  }
  for (int i = 0; i < 3; ++i) x[i] = inv[3 * i] * r[0] + inv[3 * i + 1] * r[1] + inv[3 * i + 2] * r[2];
}

// Look holds the entries (value outermost, then hue, then saturation; shift,
// saturation scale, value scale each), rendering their own colours; Target
// turns colours (linear ProPhoto, in place) into what they should become and
// flags those inside the LUT's cube (with room for three floats a colour to
// work in); EntryFor gives the entry that renders
// one colour exactly; Curve is the profile's tone curve; FromPP leads from
// linear ProPhoto to the work space.
template <class Target, class EntryFor>
void FitLookTable(std::vector<double>& look, const TDcpLookDims& d, const Target& target, const EntryFor& entryFor,
                  const TDNGHVTable& curve, cmsHTRANSFORM fromPP) {
  const int32_t hd = d.Hues, sd = d.Sats, vd = d.Vals;
  if (sd < 2 || vd < 2 || hd < 1) return;
  // Each sample's place in its cell and its weights for the cell's corners
  // (corner bits: hue 1, saturation 2, value 4).
  double place[kSubs][3], corner[kSubs][8];
  for (int k = 0; k < kSubs; ++k) {
    const double f[3] = {(k % kSubH + 0.5) / kSubH, ((k / kSubH) % kSubS + 0.5) / kSubS,
                         (k / (kSubH * kSubS) + 0.5) / kSubV};
    std::copy(f, f + 3, place[k]);
    for (int c = 0; c < 8; ++c)
      corner[k][c] = (c & 1 ? f[0] : 1 - f[0]) * (c & 2 ? f[1] : 1 - f[1]) * (c & 4 ? f[2] : 1 - f[2]);
  }
  const size_t cellsPerPlane = static_cast<size_t>(hd) * (sd - 1);
  const size_t perPlane = cellsPerPlane * kSubs;
  const size_t samples = perPlane * static_cast<size_t>(vd - 1);
  // Per sample: the entry that renders it exactly, J^T J of the work space
  // codes over the entry's three values (0 outside the cube), and a pass's
  // residual times that matrix. Left uninitialised: every value is written
  // before it is read.
  TFilledLaterVector<float> want(3 * samples), metric(6 * samples), pull(3 * samples);
  auto entryIndex = [&](int64_t v, int64_t h, int64_t s) {
    return static_cast<size_t>(s + sd * (((h % hd) + hd) % hd + static_cast<int64_t>(hd) * v));
  };
  auto sampleColour = [&](int64_t v, int64_t h, int64_t s, int k, float& H, float& S, float& Venc) {
    H = static_cast<float>((h + place[k][0]) * 360.0 / hd);
    S = static_cast<float>((s + place[k][1]) / (sd - 1));
    Venc = static_cast<float>((v + place[k][2]) / (vd - 1));
  };
  // What a reader makes of a colour with the entry values e, in linear
  // ProPhoto after the tone curve.
  const bool ascending = curve.IsAscending();
  const TDNGCurveLookup lookup(curve);
  // Value is the scaled value decoded, or below 0 to decode here.
  auto render = [&](float H, float S, float Venc, const double e[3], float value, float* out) {
    double h = H + e[0];
    if (h > 360.0) h -= 360.0;
    const float s = static_cast<float>(S * e[1]);
    const float v = value >= 0 ? value : GammaSRGBToLinear(static_cast<float>(Venc * e[2]));
    HSVToRGB(out[0], out[1], out[2], static_cast<float>(h), s, v);
    for (int ch = 0; ch < 3; ++ch) out[ch] = ascending ? lookup.Evaluate(out[ch]) : curve.Evaluate(out[ch]);
  };

  // The samples, one value plane of cells at a time. A plane's colours, what
  // the reader renders of them and whether they are fitted, each written
  // whole before it is read.
  struct TPlaneScratch {
    TScratchArray<float> Colours, Rendered, Coded, Work;
    TScratchArray<uint8_t> Inside;
  };
  TScratchPool<TPlaneScratch> scratchPool;
  constexpr double kStep[3] = {0.02, 1e-3, 1e-3};
  auto sampleCells = [&](int64_t v0, int64_t v1) {
    scratchPool.With([&](TPlaneScratch& scratch) {
      float* const c = scratch.Colours.Get(3 * perPlane);
      float* const rendered = scratch.Rendered.Get(12 * perPlane);
      float* const coded = scratch.Coded.Get(12 * perPlane);
      float* const work = scratch.Work.Get(3 * perPlane);
      uint8_t* const inside = scratch.Inside.Get(perPlane);
      for (int64_t v = v0; v < v1; ++v) {
        float values[kSubs];
        for (int k = 0; k < kSubs; ++k) values[k] = GammaSRGBToLinear(static_cast<float>((v + place[k][2]) / (vd - 1)));
        size_t i = 0;
        for (int64_t h = 0; h < hd; ++h)
          for (int64_t s = 0; s < sd - 1; ++s)
            for (int k = 0; k < kSubs; ++k, ++i) {
              float H, S, Venc;
              sampleColour(v, h, s, k, H, S, Venc);
              HSVToRGB(c[3 * i], c[3 * i + 1], c[3 * i + 2], H, S, values[k]);
            }
        target(c, perPlane, inside, work);
        const size_t first = static_cast<size_t>(v) * perPlane;
        // Only colours inside the LUT's cube are fitted (outside it the LUT
        // clips, and no colour of the work space goes there): the reader's
        // codes for each, and for the entry values moved a little.
        size_t fitted = 0;
        i = 0;
        for (int64_t h = 0; h < hd; ++h)
          for (int64_t s = 0; s < sd - 1; ++s)
            for (int k = 0; k < kSubs; ++k, ++i) {
              float H, S, Venc, e[3];
              sampleColour(v, h, s, k, H, S, Venc);
              entryFor(H, S, Venc, &c[3 * i], e);
              std::copy(e, e + 3, &want[3 * (first + i)]);
              // A colour the target cannot render (not a number) is left out.
              if (!std::isfinite(e[0]) || !std::isfinite(e[1]) || !std::isfinite(e[2])) inside[i] = 0;
              if (!inside[i]) continue;
              // Only the last move changes the value.
              const float value = GammaSRGBToLinear(Venc * e[2]);
              for (int j = 0; j < 4; ++j) {
                double moved[3] = {e[0], e[1], e[2]};
                if (j > 0) moved[j - 1] += kStep[j - 1];
                render(H, S, Venc, moved, j < 3 ? value : -1.0f, &rendered[12 * fitted + 3 * j]);
              }
              ++fitted;
            }
        cmsDoTransform(fromPP, rendered, coded, static_cast<cmsUInt32Number>(4 * fitted));
        fitted = 0;
        for (i = 0; i < perPlane; ++i) {
          float* m = &metric[6 * (first + i)];
          if (!inside[i]) {
            std::fill_n(m, 6, 0.0f);
            continue;
          }
          // The work space codes' change per unit of each entry value.
          const float* y = &coded[12 * fitted++];
          double jac[3][3];
          for (int ch = 0; ch < 3; ++ch)
            for (int j = 0; j < 3; ++j) jac[ch][j] = 255.0 * (y[3 * (j + 1) + ch] - y[ch]) / kStep[j];
          const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
          for (int t = 0; t < 6; ++t) {
            double sum = 0;
            for (int ch = 0; ch < 3; ++ch) sum += jac[ch][pairs[t][0]] * jac[ch][pairs[t][1]];
            m[t] = static_cast<float>(std::isfinite(sum) ? sum : 0.0);
          }
        }
      }
    });
  };
  vantorel::detail::ForEachSliceShared(vd - 1, sampleCells);

  // For each entry (v, h, s) its (up to) eight cells, in the order of the
  // corners' bits (value, hue, saturation, each the near side first): the
  // first sample of the cell and which corner of it the entry is.
  struct TEntryCells {
    uint32_t First[8];
    uint8_t Corner[8];
    uint8_t Count = 0;
  };
  // Each entry's count starts at 0; its cells are written by the workers.
  TFilledLaterVector<TEntryCells> cellsOfEntry(static_cast<size_t>(hd) * sd * vd);
  vantorel::detail::ForEachSliceShared(vd, [&](int64_t v0, int64_t v1) {
    for (int64_t v = v0; v < v1; ++v)
      for (int64_t h = 0; h < hd; ++h)
        for (int64_t s = 0; s < sd; ++s) {
          TEntryCells& cells = cellsOfEntry[entryIndex(v, h, s)];
          for (int dv = 0; dv < 2; ++dv) {
            const int64_t cv = v - dv;
            if (cv < 0 || cv > vd - 2) continue;
            for (int dh = 0; dh < 2; ++dh) {
              const int64_t ch = ((h - dh) % hd + hd) % hd;
              for (int ds = 0; ds < 2; ++ds) {
                const int64_t cs = s - ds;
                if (cs < 0 || cs > sd - 2) continue;
                cells.First[cells.Count] =
                    static_cast<uint32_t>(((static_cast<size_t>(cv) * hd + ch) * (sd - 1) + cs) * kSubs);
                cells.Corner[cells.Count++] = static_cast<uint8_t>(dh | (ds << 1) | (dv << 2));
              }
            }
          }
        }
  });
  // For the entry E: the sum over the samples of its cells of its corner
  // weight times a per-sample quantity of Width floats. The sums are kept
  // in registers (the loops unrolled) and stored once.
  auto gather = [&](size_t e, const float* per, auto width, double* sum) {
    constexpr int Width = decltype(width)::value;
    double at[Width] = {};
    const TEntryCells& cells = cellsOfEntry[e];
    for (int j = 0; j < cells.Count; ++j) {
      const int c = cells.Corner[j];
#pragma GCC unroll 8
      for (int k = 0; k < kSubs; ++k) {
        const float* p = &per[static_cast<size_t>(Width) * (cells.First[j] + k)];
#pragma GCC unroll 6
        for (int t = 0; t < Width; ++t) at[t] += corner[k][c] * p[t];
      }
    }
    std::copy_n(at, Width, sum);
  };
  // For each cell the entries at its corners (every one written).
  TFilledLaterVector<uint32_t> entriesOfCell(8 * cellsPerPlane * (vd - 1));
  vantorel::detail::ForEachSliceShared(vd - 1, [&](int64_t v0, int64_t v1) {
    for (int64_t v = v0; v < v1; ++v) {
      size_t cell = static_cast<size_t>(v) * cellsPerPlane;
      for (int64_t h = 0; h < hd; ++h)
        for (int64_t s = 0; s < sd - 1; ++s, ++cell)
          for (int c = 0; c < 8; ++c)
            entriesOfCell[8 * cell + c] =
                static_cast<uint32_t>(entryIndex(v + (c >> 2 & 1), h + (c & 1), s + (c >> 1 & 1)));
    }
  });
  const std::vector<double> start = look;
  TFilledLaterVector<double> lumped(6 * look.size() / 3);
  vantorel::detail::ForEachSliceShared(vd, [&](int64_t v0, int64_t v1) {
    for (int64_t v = v0; v < v1; ++v)
      for (int64_t h = 0; h < hd; ++h)
        for (int64_t s = 0; s < sd; ++s) {
          const size_t e = entryIndex(v, h, s);
          gather(e, metric.data(), std::integral_constant<int, 6>{}, &lumped[6 * e]);
        }
  });

  // Passes of a block Jacobi step with the lumped matrix: as the corner
  // weights of a sample sum to 1, the lumped matrix bounds the true one, so
  // that the plain step never overshoots and the over-relaxed one still
  // converges. Each entry's step depends only on the previous pass, so any
  // split across workers gives the same table. The value scale of the grey
  // entries stays as it is: greys belong to the tone curve.
  for (int pass = 0; pass < kFitPasses; ++pass) {
    vantorel::detail::ForEachSliceShared(vd - 1, [&](int64_t v0, int64_t v1) {
      for (int64_t v = v0; v < v1; ++v) {
        size_t i = static_cast<size_t>(v) * perPlane;
        for (size_t cell = static_cast<size_t>(v) * cellsPerPlane; cell < static_cast<size_t>(v + 1) * cellsPerPlane;
             ++cell) {
          const uint32_t* at = &entriesOfCell[8 * cell];
          for (int k = 0; k < kSubs; ++k, ++i) {
            const float* m = &metric[6 * i];
            if (m[0] == 0 && m[3] == 0 && m[5] == 0) {
              // Left out of the fit.
              std::fill_n(&pull[3 * i], 3, 0.0f);
              continue;
            }
            double r[3] = {want[3 * i], want[3 * i + 1], want[3 * i + 2]};
#pragma GCC unroll 8
            for (int c = 0; c < 8; ++c)
#pragma GCC unroll 3
              for (int t = 0; t < 3; ++t) r[t] -= corner[k][c] * look[3 * static_cast<size_t>(at[c]) + t];
            pull[3 * i] = static_cast<float>(m[0] * r[0] + m[1] * r[1] + m[2] * r[2]);
            pull[3 * i + 1] = static_cast<float>(m[1] * r[0] + m[3] * r[1] + m[4] * r[2]);
            pull[3 * i + 2] = static_cast<float>(m[2] * r[0] + m[4] * r[1] + m[5] * r[2]);
          }
        }
      }
    });
    vantorel::detail::ForEachSliceShared(vd, [&](int64_t v0, int64_t v1) {
      for (int64_t v = v0; v < v1; ++v)
        for (int64_t h = 0; h < hd; ++h)
          for (int64_t s = 0; s < sd; ++s) {
            const size_t e = entryIndex(v, h, s);
            double g[3], step[3];
            gather(e, pull.data(), std::integral_constant<int, 3>{}, g);
            double a[6];
            std::copy_n(&lumped[6 * e], 6, a);
            for (int t = 0; t < 3; ++t) {
              const double prior = kPrior * kNominal[t];
              a[t == 0 ? 0 : t == 1 ? 3 : 5] += prior;
              g[t] += prior * (start[3 * e + t] - look[3 * e + t]);
            }
            SolveEntryStep(a, g, s == 0, step);
            for (int t = 0; t < 3; ++t) look[3 * e + t] += kOverRelax * step[t];
          }
    });
  }
}

}  // namespace

TDcpLookDims DcpLookTableDims(int32_t index) {
  static constexpr TDcpLookDims kDims[] = {{36, 16, 16}, {36, 16, 32},  {36, 32, 16},
                                           {36, 32, 32}, {120, 16, 32}, {180, 16, 64}};
  return kDims[std::clamp(index, 0, 5)];
}

bool SaveToDCP(const T3DLut& lut, const TDNGCameraProfile& base, const TDcpLutWriteOptions& o, std::string& bytes,
               double& greyCast) {
  // The fit's arrays come and go in turn, tens of megabytes at the largest.
  const vantorel::detail::TLargeBlockReuse reuse;
  TProfileHolder ownWork;
  cmsHPROFILE work = o.WorkProfile;
  if (!work) {
    ownWork.reset(cmsCreate_sRGBProfile());
    work = ownWork.get();
  }
  TTransformHolder toPP, fromPP;
  MakeProPhotoTransforms(work, toPP, fromPP);
  if (!toPP || !fromPP || !lut.R || lut.NumLevels < 2) return false;

  // What colours leaving the hue/saturation map should become, in linear
  // ProPhoto, in place: the base's inherited look table and tone curve, then
  // the LUT in the work space. Inside (may be null) tells for each colour
  // whether the LUT sees it within its cube, where nothing clips.
  const TDNGHSVTable* baseLook = o.InheritLookTable ? base.LookTable.get() : nullptr;
  const bool baseCurve = o.InheritToneCurve;
  const bool ownCurve = base.ToneCurve.Points.size() > 1;
  auto target = [&](float* c, size_t count, uint8_t* inside, float* w) {
    for (size_t i = 0; i < count; ++i) {
      float* p = c + 3 * i;
      if (baseLook) baseLook->ProcessRGB(p[0], p[1], p[2], base.LookTableEncoding);
      if (baseCurve)
        for (int ch = 0; ch < 3; ++ch)
          p[ch] = ownCurve ? base.ToneCurve.Evaluate(p[ch]) : dng_tone_curve_acr3_calc(p[ch]);
    }
    cmsDoTransform(fromPP.get(), c, w, static_cast<cmsUInt32Number>(count));
    for (size_t i = 0; i < count; ++i) {
      float* p = &w[3 * i];
      if (inside) inside[i] = std::all_of(p, p + 3, [](float x) { return x >= 0.0f && x <= 1.0f; });
      if (o.LogC)
        for (int ch = 0; ch < 3; ++ch) p[ch] = LinearToLogC(GammaToLinear(o.GammaId, p[ch]));
      lut.ProcessColorTetrahedralSingle(p[0], p[1], p[2]);
    }
    cmsDoTransform(toPP.get(), w, c, static_cast<cmsUInt32Number>(count));
  };

  // The tone curve: the mean of what greys become, on points spaced evenly
  // in sRGB coding so that the shadows get their share. The grey cast it
  // cannot carry is measured in the work space.
  constexpr int kCurvePoints = 1024;
  std::vector<float> greys(3 * kCurvePoints), ins(3 * kCurvePoints);
  for (int i = 0; i < kCurvePoints; ++i)
    std::fill_n(&ins[3 * i], 3, GammaSRGBToLinear(i / float(kCurvePoints - 1)));
  greys = ins;
  {
    std::vector<float> work(3 * kCurvePoints);
    target(greys.data(), kCurvePoints, nullptr, work.data());
  }
  std::vector<float> greysWork(3 * kCurvePoints);
  cmsDoTransform(fromPP.get(), greys.data(), greysWork.data(), kCurvePoints);
  std::vector<float> curve;
  curve.reserve(2 * kCurvePoints);
  greyCast = 0;
  float running = -1e30f;
  // The curve as readers of the profile evaluate it.
  TDNGHVTable written;
  for (int i = 0; i < kCurvePoints; ++i) {
    const float* c = &greys[3 * i];
    // Kept rising, so that the look table can invert it.
    const float y = std::max((c[0] + c[1] + c[2]) / 3.0f, running + 1e-7f);
    running = y;
    written.Points.push_back({ins[3 * i], y});
    const float* w = &greysWork[3 * i];
    greyCast = std::max(
        {greyCast, 255.0 * std::fabs(w[0] - w[1]), 255.0 * std::fabs(w[1] - w[2]), 255.0 * std::fabs(w[0] - w[2])});
  }
  for (const TDNGHVPoint& q : written.Points) curve.insert(curve.end(), {q.X, q.Y});
  const std::vector<TDNGHVPoint>& points = written.Points;
  std::vector<float> ys(points.size());
  for (size_t i = 0; i < points.size(); ++i) ys[i] = points[i].Y;
  const TAscendingSteps ySteps(std::move(ys), 0);
  auto inverseCurve = [&](float y) {
    if (y <= points.front().Y) return points.front().X * (points.front().Y > 0 ? y / points.front().Y : 0.0f);
    if (y >= points.back().Y) {
      const auto& a = points[points.size() - 2];
      const auto& b = points.back();
      return b.X + (y - b.Y) * (b.X - a.X) / (b.Y - a.Y);
    }
    const auto it = points.begin() + static_cast<ptrdiff_t>(ySteps.FirstReaching(y));
    const auto& b = *it;
    const auto& a = *(it - 1);
    return a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
  };

  // The entry values that render the colour (H, S, V encoded) of a look
  // table's input as wanted: what is left of the target once the tone curve
  // is undone, as a hue shift and saturation and value scales (value in sRGB
  // coding, encoding 1). Wanted is the target in linear ProPhoto.
  auto entryFor = [&](float H, float S, float Venc, const float wanted[3], float e[3]) {
    float c[3];
    for (int ch = 0; ch < 3; ++ch) c[ch] = inverseCurve(wanted[ch]);
    float H2, S2, V2;
    RGBToHSV(H2, S2, V2, c[0], c[1], c[2]);
    float shift = S > 0 && S2 > 0 ? H2 - H : 0.0f;
    if (shift > 180) shift -= 360;
    if (shift <= -180) shift += 360;
    e[0] = shift;
    e[1] = S > 0 ? S2 / S : 1.0f;
    e[2] = Venc > 0 ? LinearToGammaSRGB(std::max(V2, 0.0f)) / Venc : 1.0f;
  };

  // First every entry renders its own colour exactly.
  const TDcpLookDims d = o.Dims;
  if (d.Hues < 1 || d.Sats < 1 || d.Vals < 1) return false;
  const size_t entries = static_cast<size_t>(d.Hues) * d.Sats * d.Vals;
  std::vector<double> look(3 * entries);
  vantorel::detail::ForEachSliceShared(static_cast<int64_t>(entries), [&](int64_t first, int64_t last) {
    const size_t part = static_cast<size_t>(last - first);
    std::vector<float> c(3 * part), hsv(3 * part), work(3 * part);
    for (size_t i = 0; i < part; ++i) {
      const size_t k = first + i;
      const auto s = static_cast<int32_t>(k % d.Sats), h = static_cast<int32_t>(k / d.Sats % d.Hues),
                 v = static_cast<int32_t>(k / (static_cast<size_t>(d.Sats) * d.Hues));
      const float H = h * 360.0f / d.Hues, S = d.Sats > 1 ? s / float(d.Sats - 1) : 0.0f;
      const float Venc = d.Vals > 1 ? v / float(d.Vals - 1) : 1.0f;
      hsv[3 * i] = H, hsv[3 * i + 1] = S, hsv[3 * i + 2] = Venc;
      HSVToRGB(c[3 * i], c[3 * i + 1], c[3 * i + 2], H, S, GammaSRGBToLinear(Venc));
    }
    target(c.data(), part, nullptr, work.data());
    for (size_t i = 0; i < part; ++i) {
      float e[3];
      entryFor(hsv[3 * i], hsv[3 * i + 1], hsv[3 * i + 2], &c[3 * i], e);
      std::copy(e, e + 3, &look[3 * (first + i)]);
    }
  });
  // Then the entries are fitted so that readers' trilinear blend of them
  // renders the colours between them too.
  FitLookTable(look, d, target, entryFor, written, fromPP.get());

  for (double x : look)
    if (!std::isfinite(x) || std::fabs(x) > 1e30) return false;

  TDcpWriter w;
  w.Text(50708, base.CameraModel.empty() ? "Vantorel" : base.CameraModel);
  if (base.ColorPlanes >= 3) {
    w.Matrix(50721, base.ColorMatrix1);
    if (base.ColorMatrix2.Rational[0].Denominator != 0 || base.ColorMatrix2.M[0] != 0)
      w.Matrix(50722, base.ColorMatrix2);
    if (base.ForwardMatrix1.Rational[0].Denominator != 0) w.Matrix(50964, base.ForwardMatrix1);
    if (base.ForwardMatrix2.Rational[0].Denominator != 0) w.Matrix(50965, base.ForwardMatrix2);
  }
  if (base.CalibrationIlluminant1) w.Short(50778, static_cast<uint16_t>(base.CalibrationIlluminant1));
  if (base.CalibrationIlluminant2) w.Short(50779, static_cast<uint16_t>(base.CalibrationIlluminant2));
  w.Text(50936, o.ProfileName.empty() ? base.ProfileName : o.ProfileName);
  if (!base.Copyright.empty()) w.Text(50942, base.Copyright);
  if (!base.CalibrationSignature.empty()) w.Text(50932, base.CalibrationSignature);
  w.Longs(50941, {static_cast<uint32_t>(base.EmbedPolicy)});
  if (o.InheritHSV && base.HueSatMap1) {
    w.Longs(50937, {static_cast<uint32_t>(base.HueSatMapHues), static_cast<uint32_t>(base.HueSatMapSats),
                    static_cast<uint32_t>(base.HueSatMapVals)});
    w.Floats(50938, TableValues(*base.HueSatMap1));
    if (base.HueSatMap2) w.Floats(50939, TableValues(*base.HueSatMap2));
    if (base.HueSatMapEncoding) w.Longs(51107, {static_cast<uint32_t>(base.HueSatMapEncoding)});
  }
  w.Floats(50940, curve);
  w.Longs(50981, {static_cast<uint32_t>(d.Hues), static_cast<uint32_t>(d.Sats), static_cast<uint32_t>(d.Vals)});
  w.Floats(50982, std::vector<float>(look.begin(), look.end()));
  w.Longs(51108, {1});
  if (base.BaselineExposureOffsetD != 0) w.SRational(51109, base.BaselineExposureOffsetN, base.BaselineExposureOffsetD);
  if (base.DefaultBlackRender) w.Longs(51110, {static_cast<uint32_t>(base.DefaultBlackRender)});
  bytes = w.Build();
  return true;
}

// ----- the format --------------------------------------------------------------

namespace {

std::mutex& FoldersMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::filesystem::path>& FolderSetting() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

std::vector<std::filesystem::path> DcpProfileFolders() {
  {
    std::lock_guard lock(FoldersMutex());
    if (!FolderSetting().empty()) return FolderSetting();
  }
  std::vector<std::filesystem::path> folders;
  for (const std::filesystem::path& data : DataFolders()) folders.push_back(data / "rawtherapee" / "dcpprofiles");
  return folders;
}

bool ReadDcp(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions& options,
             const TLutImageIO&) {
  return LoadFromDCPFile(lut, fileName, options.UseHueSatMap, static_cast<cmsHPROFILE>(options.WorkProfile),
                         options.ForwardMatrix, report);
}

bool WriteDcp(const T3DLut& lut, const TDcpLutExportOptions& dcp, const TLutWriteJob& job, TLutFileContent& content,
              TReport& report) {
  const std::string fileName = job.FileName.string();
  auto refuse = [&](const std::string& text) {
    report.Add(fileName, 0, text);
    return false;
  };
  std::filesystem::path basePath = dcp.BaseProfile;
  if (basePath.empty()) {
    const TDcpBaseSearch found = FindDefaultDcpBaseProfile();
    if (found.Profile.empty()) return refuse(MissingDcpBaseProfileText(found));
    basePath = found.Profile;
  }
  std::ifstream in(basePath, std::ios::binary);
  if (!in) return refuse("Base profile " + basePath.string() + " not found");
  TDNGCameraProfile base;
  if (!base.LoadFromStream(in))
    return refuse("Can't load DNG profile from " + basePath.string() + ": " + base.RefusalReason());
  TDcpLutWriteOptions write;
  write.InheritHSV = dcp.InheritHSV;
  write.InheritLookTable = dcp.InheritLookTable;
  write.InheritToneCurve = dcp.InheritToneCurve;
  write.Dims = DcpLookTableDims(dcp.Dimensions);
  write.WorkProfile = static_cast<cmsHPROFILE>(job.WorkProfile);
  write.LogC = dcp.LogC;
  write.GammaId = job.GammaId;
  write.ProfileName = job.FileName.stem().string();
  T3DLut balanced;
  balanced.CopyFrom(&lut);
  if (dcp.ResetWhiteBalance) ResetLutWhiteBalance(balanced);
  double greyCast = 0;
  if (!SaveToDCP(balanced, base, write, content.Bytes, greyCast))
    return refuse("Failed to create DCP profile " + fileName);
  // Written all the same: the rest of the grade is there.
  if (!dcp.ResetWhiteBalance && greyCast > 2)
    report.Add(fileName, 0,
               "The DCP profile loses the LUT's grey cast of up to " + std::to_string(RoundHalfEven(greyCast)) +
                   " codes: DNG look tables cannot tint greys. " + fileName);
  return true;
}

}  // namespace

std::vector<std::filesystem::path> SetDcpProfileFolders(std::vector<std::filesystem::path> folders) {
  std::lock_guard lock(FoldersMutex());
  std::vector<std::filesystem::path> previous = std::move(FolderSetting());
  FolderSetting() = std::move(folders);
  return previous;
}

TDcpBaseSearch FindDefaultDcpBaseProfile() {
  TDcpBaseSearch search;
  search.Searched = DcpProfileFolders();
  for (const std::filesystem::path& folder : search.Searched) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (UpperAscii(it->path().extension().string()) == ".DCP" && it->is_regular_file(kind))
        found.push_back(it->path());
    }
    if (found.empty()) continue;
    std::sort(found.begin(), found.end());
    const auto preferred = std::find_if(found.begin(), found.end(), [](const std::filesystem::path& p) {
      return p.filename() == "Canon EOS 5D Mark II.dcp";
    });
    search.Profile = preferred != found.end() ? *preferred : found.front();
    return search;
  }
  return search;
}

std::string MissingDcpBaseProfileText(const TDcpBaseSearch& search) {
  std::string folders;
  for (const std::filesystem::path& f : search.Searched) folders += (folders.empty() ? "" : ", ") + f.string();
  return "No base profile for the DCP export: choose a camera's DNG profile (.dcp) as \"Base profile:\", "
         "or install the camera profiles of the rawtherapee-data package (none found in " +
         (folders.empty() ? std::string("no folder") : folders) + ")";
}

const TLutFormat& DcpLutFormat() {
  static const TLutFormat format{.Number = 7,
                                 .Name = "DNG Profile (DCP)",
                                 .Extensions = {".DCP"},
                                 .Writer = LutWriterTaking<TDcpLutExportOptions>(&WriteDcp),
                                 .Read = &ReadDcp};
  return format;
}
