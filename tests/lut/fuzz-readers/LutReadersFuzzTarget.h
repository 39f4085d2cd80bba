#pragma once
// One fuzz input through the .cube (3D and 1D), .3dl and DCP readers. A
// reader that refuses must leave the LUT as it was; one that accepts must
// leave finite nodes in a LUT the sampler can use. The DCP parser's tables
// must hold exactly their grid of finite values and answer lookups for any
// colour.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "base/ShowMessageUniversal.h"
#include "lut/Lib1DLUT.h"
#include "lut/formats/DcpLut.h"
#include "lut/Lib3DLUTReaders.h"
#include "lut/dng_camera_profile.h"
#include "platform/PlatformMessages.h"

namespace readerfuzz {

class TSilentSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest&) override { return false; }
};

inline void SilentReport(const std::string&) {}

// Refusals report through message boxes and the report procedure; a fuzzer
// wants none of them. Once per process.
inline void SilenceReportsOnce() {
  static const bool silenced = [] {
    SetMessageSink(std::make_shared<TSilentSink>());
    SetShowMessageProc(&SilentReport);
    return true;
  }();
  (void)silenced;
}

inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline void Seed(T3DLut& lut) {
  lut.SetSize(3);
  lut.SetDefault();
  lut.Name = "seed";
}

inline bool Unchanged(const T3DLut& lut) {
  T3DLut seed;
  Seed(seed);
  if (lut.Name != "seed" || lut.NumLevels != 3 || !lut.R) return false;
  if (!lut.ImageProfile.empty() || !lut.InputGamma.empty()) return false;
  const size_t bytes = size_t(lut.NodeCount) * 4;
  return std::memcmp(lut.R.get(), seed.R.get(), bytes) == 0 && std::memcmp(lut.G.get(), seed.G.get(), bytes) == 0 &&
         std::memcmp(lut.B.get(), seed.B.get(), bytes) == 0;
}

inline bool AllFinite(const float* values, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

inline void CheckUsable(const T3DLut& lut, int32_t minLevels, int32_t maxLevels) {
  Check(lut.R && lut.G && lut.B && lut.NumLevels >= minLevels && lut.NumLevels <= maxLevels);
  Check(int64_t(lut.NodeCount) == int64_t(lut.NumLevels) * lut.NumLevels * lut.NumLevels);
  Check(AllFinite(lut.R.get(), lut.NodeCount) && AllFinite(lut.G.get(), lut.NodeCount) &&
        AllFinite(lut.B.get(), lut.NodeCount));
  for (float x : {0.0f, 0.37f, 1.0f}) {
    float r = x, g = 1.0f - x, b = 0.5f;
    lut.ProcessColorTetrahedralSingle(r, g, b);
  }
}

inline int FuzzTextReaders(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int kind = 0; kind < 2; ++kind) {
    T3DLut lut;
    Seed(lut);
    TBlobList blob;
    const bool ok = kind == 0 ? LoadFromCube(&lut, bytes, "fuzz.cube", true, true, blob)
                              : LoadFrom3DL(&lut, bytes, "fuzz.3dl", true, true, blob);
    if (ok)
      CheckUsable(lut, 2, 256);
    else
      Check(Unchanged(lut));
    // Only the "#64BLOB" lines, without a LUT.
    TBlobList only;
    if (kind == 0)
      LoadFromCube(nullptr, bytes, "fuzz.cube", false, true, only);
    else
      LoadFrom3DL(nullptr, bytes, "fuzz.3dl", false, true, only);
  }
  // The 1D reader: a refusal keeps the identity of four entries it had.
  T1DLut curve;
  curve.SetSize(4);
  curve.SetDefault();
  curve.Name = "seed";
  if (curve.LoadFromCUBEText(bytes, "fuzz.cube", true)) {
    Check(curve.R && curve.G && curve.B && curve.NumLevels >= 2 && curve.NumLevels <= 65537);
    Check(AllFinite(curve.R.get(), curve.NumLevels) && AllFinite(curve.G.get(), curve.NumLevels) &&
          AllFinite(curve.B.get(), curve.NumLevels));
  } else {
    Check(curve.NumLevels == 4 && curve.Name == "seed");
    for (int i = 0; i < 4; ++i) Check(curve.R[i] == i / 3.0f && curve.G[i] == i / 3.0f && curve.B[i] == i / 3.0f);
  }
  return 0;
}

// Colours for the table lookups, edge cases included.
inline void ProbeTables(const TDNGCameraProfile& p) {
  const float hsv[][3] = {{0, 0, 0},       {359.9f, 0.5f, 0.5f},   {360, 1, 1},          {-30, 2, -1},
                          {NAN, NAN, NAN}, {1e30f, -1e30f, 1e30f}, {180, 0.999f, 0.001f}};
  for (const auto* t : {p.HueSatMap1.get(), p.HueSatMap2.get(), p.LookTable.get()}) {
    if (!t) continue;
    Check(int64_t(t->Entries.size()) == t->GridSize() && t->AllFinite());
    for (const auto& c : hsv) {
      float h = c[0], s = c[1], v = c[2];
      t->Lookup(h, s, v);
      float r = c[1], g = c[2], b = c[0] / 360;
      t->ProcessRGB(r, g, b, 1);
    }
  }
  Check(p.ToneCurve.AllFinite());
  for (float x : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f, float(NAN)}) p.ToneCurve.Evaluate(x);
}

// BuildLimit: the largest level count worth building for this input (the
// LUT has up to 128^3 nodes, too slow for every fuzz input).
inline int FuzzDcpReader(const uint8_t* data, size_t size, int32_t buildLimit = 33) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TDNGCameraProfile p;
  std::istringstream in(bytes, std::ios::binary);
  const bool parsed = p.LoadFromStream(in);
  if (parsed) ProbeTables(p);
  int64_t levels = 33;
  if (p.LookTableHues != 0) {
    int64_t m = p.LookTableHues;
    for (int64_t d : {p.HueSatMapHues, p.HueSatMapSats, p.HueSatMapVals, p.LookTableSats, p.LookTableVals})
      m = d > m ? d : m;
    levels = 2 * m < 2 ? 2 : 2 * m > 128 ? 128 : 2 * m;
  }
  if (parsed && levels > buildLimit) return 0;
  T3DLut lut;
  Seed(lut);
  double fm[9];
  if (LoadFromDCP(lut, bytes, "fuzz.dcp", true, nullptr, fm)) {
    Check(parsed && lut.NumLevels == levels);
    CheckUsable(lut, 2, 128);
  } else {
    // The builder may still refuse a parsed profile whose colours are not
    // finite; either way the LUT is as it was.
    Check(Unchanged(lut));
  }
  return 0;
}

}  // namespace readerfuzz
