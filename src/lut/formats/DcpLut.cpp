#include "lut/formats/DcpLut.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <initializer_list>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorHSL.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "colour/LogGamma.h"
#include "lut/dng_camera_profile.h"
#include "lut/dng_tone_curve.h"
#include "platform/PlatformMessages.h"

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

}  // namespace

bool LoadFromDCPXML(T3DLut& Lut, const TDNGCameraProfile& Profile, bool UseHueSatMap, cmsHPROFILE WorkProfile,
                    double ForwardMatrix[9]) {
  TProfileHolder ownWork;
  if (!WorkProfile) {
    ownWork.reset(cmsCreate_sRGBProfile());
    WorkProfile = ownWork.get();
  }
  TTransformHolder toPP, fromPP;
  {
    TProfileHolder proPhoto(CreateProPhotoLinearProfile());
    if (proPhoto && WorkProfile) {
      toPP.reset(
          cmsCreateTransform(WorkProfile, TYPE_RGB_FLT, proPhoto.get(), TYPE_RGB_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
      fromPP.reset(
          cmsCreateTransform(proPhoto.get(), TYPE_RGB_FLT, WorkProfile, TYPE_RGB_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
    }
  }
  if (!toPP) {
    PlainMessageBox("LoadFromDCPXML error: Failed to create transform to XYZ");
    return false;
  }
  if (!fromPP) {
    PlainMessageBox("LoadFromDCPXML error: Failed to create transform from XYZ");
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
    auto curve = [&](float x) {
      if (!ownCurve) return dng_tone_curve_acr3_calc(x);
      return ascending ? Profile.ToneCurve.EvaluateAscending(x) : Profile.ToneCurve.Evaluate(x);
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
      PlainMessageBox("Error in LoadFromDCPXML: the profile gives colours that are not finite numbers, " +
                      Profile.ProfileName);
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
    PlainMessageBox("Exception in LoadFromDCPXML " + Lut.Name);
    return false;
  }
}

bool LoadFromDCP(T3DLut& Lut, std::istream& Stream, const std::string& FileName, bool UseHueSatMap,
                 cmsHPROFILE WorkProfile, double ForwardMatrix[9]) {
  try {
    TDNGCameraProfile profile;
    if (!profile.LoadFromStream(Stream)) {
      if (!profile.FailureReported) {
        const std::string why =
            profile.HeaderReport.empty() ? std::string("File corrupt?") : profile.HeaderReport.back();
        ShowMessageProc("Can't load DNG profile from " + FileName + ": " + why);
      }
      return false;
    }
    if (!LoadFromDCPXML(Lut, profile, UseHueSatMap, WorkProfile, ForwardMatrix)) return false;
    Lut.Name = FileName;
    return true;
  } catch (...) {
    ShowMessageProc("Exception in LoadFromDCP, FN=" + FileName);
    return false;
  }
}

bool LoadFromDCP(T3DLut& Lut, std::string_view Bytes, const std::string& FileName, bool UseHueSatMap,
                 cmsHPROFILE WorkProfile, double ForwardMatrix[9]) {
  std::istringstream in(std::string(Bytes), std::ios::binary);
  return LoadFromDCP(Lut, in, FileName, UseHueSatMap, WorkProfile, ForwardMatrix);
}

bool LoadFromDCPFile(T3DLut& Lut, const std::filesystem::path& FileName, bool UseHueSatMap, cmsHPROFILE WorkProfile,
                     double ForwardMatrix[9]) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) {
    ShowMessageProc("Can't load DNG profile from " + FileName.string() + ": File can not be opened");
    return false;
  }
  return LoadFromDCP(Lut, in, FileName.string(), UseHueSatMap, WorkProfile, ForwardMatrix);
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

}  // namespace

TDcpLookDims DcpLookTableDims(int32_t index) {
  static constexpr TDcpLookDims kDims[] = {{36, 16, 16}, {36, 16, 32},  {36, 32, 16},
                                           {36, 32, 32}, {120, 16, 32}, {180, 16, 64}};
  return kDims[std::clamp(index, 0, 5)];
}

bool SaveToDCP(const T3DLut& lut, const TDNGCameraProfile& base, const TDcpLutWriteOptions& o, std::string& bytes,
               double& greyCast) {
  TProfileHolder ownWork;
  cmsHPROFILE work = o.WorkProfile;
  if (!work) {
    ownWork.reset(cmsCreate_sRGBProfile());
    work = ownWork.get();
  }
  TTransformHolder toPP, fromPP;
  {
    TProfileHolder proPhoto(CreateProPhotoLinearProfile());
    if (!proPhoto) return false;
    toPP.reset(cmsCreateTransform(work, TYPE_RGB_FLT, proPhoto.get(), TYPE_RGB_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
    fromPP.reset(cmsCreateTransform(proPhoto.get(), TYPE_RGB_FLT, work, TYPE_RGB_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
  }
  if (!toPP || !fromPP || !lut.R || lut.NumLevels < 2) return false;

  // What a colour leaving the hue/saturation map should become, in linear
  // ProPhoto: the base's inherited look table and tone curve, then the LUT
  // in the work space.
  const TDNGHSVTable* baseLook = o.InheritLookTable ? base.LookTable.get() : nullptr;
  const bool baseCurve = o.InheritToneCurve;
  const bool ownCurve = base.ToneCurve.Points.size() > 1;
  auto target = [&](float c[3]) {
    if (baseLook) baseLook->ProcessRGB(c[0], c[1], c[2], base.LookTableEncoding);
    if (baseCurve)
      for (int ch = 0; ch < 3; ++ch)
        c[ch] = ownCurve ? base.ToneCurve.Evaluate(c[ch]) : dng_tone_curve_acr3_calc(c[ch]);
    float w[3];
    cmsDoTransform(fromPP.get(), c, w, 1);
    if (o.LogC)
      for (float& x : w) x = LinearToLogC(GammaToLinear(o.GammaId, x));
    lut.ProcessColorTetrahedralSingle(w[0], w[1], w[2]);
    cmsDoTransform(toPP.get(), w, c, 1);
  };

  // The tone curve: the mean of what greys become, on points spaced evenly
  // in sRGB coding so that the shadows get their share. The grey cast it
  // cannot carry is measured in the work space.
  constexpr int kCurvePoints = 1024;
  std::vector<float> curve;
  curve.reserve(2 * kCurvePoints);
  greyCast = 0;
  float running = -1e30f;
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < kCurvePoints; ++i) {
    const float x = GammaSRGBToLinear(i / float(kCurvePoints - 1));
    float c[3] = {x, x, x};
    target(c);
    // Kept rising, so that the look table can invert it.
    const float y = std::max((c[0] + c[1] + c[2]) / 3.0f, running + 1e-7f);
    running = y;
    points.push_back({x, y});
    float w[3];
    cmsDoTransform(fromPP.get(), c, w, 1);
    greyCast = std::max(
        {greyCast, 255.0 * std::fabs(w[0] - w[1]), 255.0 * std::fabs(w[1] - w[2]), 255.0 * std::fabs(w[0] - w[2])});
  }
  for (auto [x, y] : points) curve.insert(curve.end(), {x, y});
  auto inverseCurve = [&](float y) {
    if (y <= points.front().second)
      return points.front().first * (points.front().second > 0 ? y / points.front().second : 0.0f);
    if (y >= points.back().second) {
      const auto& a = points[points.size() - 2];
      const auto& b = points.back();
      return b.first + (y - b.second) * (b.first - a.first) / (b.second - a.second);
    }
    const auto it = std::lower_bound(points.begin(), points.end(), y,
                                     [](const std::pair<float, float>& p, float v) { return p.second < v; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    return a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second);
  };

  // The look table: at each entry's colour, what is left of the target once
  // the tone curve is undone, as a hue shift and saturation and value
  // scales (value in sRGB coding, encoding 1).
  const TDcpLookDims d = o.Dims;
  std::vector<float> look;
  look.reserve(static_cast<size_t>(d.Hues) * d.Sats * d.Vals * 3);
  for (int32_t v = 0; v < d.Vals; ++v)
    for (int32_t h = 0; h < d.Hues; ++h)
      for (int32_t s = 0; s < d.Sats; ++s) {
        const float H = h * 360.0f / d.Hues, S = s / float(d.Sats - 1), Venc = v / float(d.Vals - 1);
        float c[3];
        HSVToRGB(c[0], c[1], c[2], H, S, GammaSRGBToLinear(Venc));
        target(c);
        for (float& x : c) x = inverseCurve(x);
        float H2, S2, V2;
        RGBToHSV(H2, S2, V2, c[0], c[1], c[2]);
        float shift = S > 0 && S2 > 0 ? H2 - H : 0.0f;
        if (shift > 180) shift -= 360;
        if (shift <= -180) shift += 360;
        const float satScale = S > 0 ? S2 / S : 1.0f;
        const float valScale = Venc > 0 ? LinearToGammaSRGB(std::max(V2, 0.0f)) / Venc : 1.0f;
        look.insert(look.end(), {shift, satScale, valScale});
      }
  for (float x : look)
    if (!std::isfinite(x)) return false;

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
  w.Floats(50982, look);
  w.Longs(51108, {1});
  if (base.BaselineExposureOffsetD != 0) w.SRational(51109, base.BaselineExposureOffsetN, base.BaselineExposureOffsetD);
  if (base.DefaultBlackRender) w.Longs(51110, {static_cast<uint32_t>(base.DefaultBlackRender)});
  bytes = w.Build();
  return true;
}
