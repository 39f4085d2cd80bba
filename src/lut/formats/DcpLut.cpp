#include "lut/formats/DcpLut.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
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
