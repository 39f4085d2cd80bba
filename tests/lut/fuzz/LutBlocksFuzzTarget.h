#pragma once
// One fuzz input through every LUT block reader. A reader that accepts the
// input must leave finite nodes in a LUT whose own block reads back to the
// same planes; a reader that refuses must leave the LUT as it was and (but
// for "VRBl", whose wrong magic stays read) the stream at the block's start.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"
#include "platform/PlatformMessages.h"

namespace lutfuzz {

class TSilentSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest&) override { return false; }
};

inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline bool SamePlanes3D(const T3DLut& a, const T3DLut& b) {
  if (a.NodeCount != b.NodeCount || bool(a.R) != bool(b.R)) return false;
  if (!a.R) return true;
  const size_t bytes = size_t(a.NodeCount) * 4;
  return std::memcmp(a.R.get(), b.R.get(), bytes) == 0 && std::memcmp(a.G.get(), b.G.get(), bytes) == 0 &&
         std::memcmp(a.B.get(), b.B.get(), bytes) == 0;
}

inline bool AllFinite(const std::unique_ptr<float[]>& plane, int32_t count) {
  for (int32_t i = 0; plane && i < count; ++i)
    if (!std::isfinite(plane[i])) return false;
  return true;
}

inline void Seed(T3DLut& lut) {
  lut.SetSize(3);
  lut.SetDefault();
  lut.Name = "seed";
}

inline int FuzzLutBlocks(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool changed = false;

  for (int kind = 0; kind < 3; ++kind) {
    T3DLut lut, before;
    Seed(lut);
    Seed(before);
    std::stringstream in(bytes);
    bool ok = false;
    if (kind == 0) ok = lut.LoadFromStream(in, changed);
    if (kind == 1) ok = lut.LoadFromStreamSingleChannel(in, changed);
    if (kind == 2) ok = lut.LoadFromLCBStream(in);
    if (!ok) {
      Check(SamePlanes3D(lut, before));
      Check(lut.Name == "seed");
      if (kind != 2) Check(in.tellg() == std::streampos(0));
      continue;
    }
    // Plane R is all a "3DLA" block carries.
    Check(AllFinite(lut.R, lut.NodeCount));
    if (kind != 1) Check(AllFinite(lut.G, lut.NodeCount) && AllFinite(lut.B, lut.NodeCount));
    // What was read writes and reads back unchanged.
    std::stringstream again;
    T3DLut back;
    if (kind == 1) {
      lut.SaveToStreamSingleChannel(again);
      Check(back.LoadFromStreamSingleChannel(again, changed));
      Check(back.NodeCount == lut.NodeCount);
      // An all-zero plane is stored as a flag, so -0.0 comes back as 0.0.
      for (int32_t i = 0; lut.R && i < lut.NodeCount; ++i)
        Check(back.R[i] == lut.R[i] || std::memcmp(&back.R[i], &lut.R[i], 4) == 0);
    } else {
      lut.SaveToStream(again, true);
      Check(back.LoadFromStream(again, changed));
      Check(SamePlanes3D(back, lut));
    }
    // A cubic result is usable by the sampler.
    if (lut.R && lut.NLRH >= 2 && lut.NLGS >= 2 && lut.NLBL >= 2) {
      float r = 0.3f, g = 0.7f, b = 1.0f;
      lut.ProcessColorTetrahedralSingle(r, g, b);
    }
  }

  {
    T1DLut lut;
    lut.SetSize(4);
    lut.SetDefault();
    std::stringstream in(bytes);
    if (lut.LoadFromStream(in, changed)) {
      Check(AllFinite(lut.R, lut.NumLevels) && AllFinite(lut.G, lut.NumLevels) && AllFinite(lut.B, lut.NumLevels));
      std::stringstream again;
      lut.SaveToStream(again);
      T1DLut back;
      Check(back.LoadFromStream(again, changed));
      Check(back.NumLevels == lut.NumLevels);
      if (lut.R) Check(std::memcmp(back.B.get(), lut.B.get(), size_t(lut.NumLevels) * 4) == 0);
      float r = 0.5f, g = 0.5f, b = 0.5f;
      lut.ProcessColor1DSingle(r, g, b);
    } else {
      Check(lut.NumLevels == 4 && in.tellg() == std::streampos(0));
      for (int i = 0; i < 4; ++i) Check(lut.R[i] == i / 3.0f && lut.G[i] == i / 3.0f && lut.B[i] == i / 3.0f);
    }
  }

  {
    // The mask path that keeps the current LUT.
    T3DLut keep;
    Seed(keep);
    keep.KeepOnLoad = 1;
    std::stringstream in(bytes);
    keep.LoadFromStreamSingleChannel(in, changed);
    Check(keep.NumLevels == 3 && keep.Name == "seed");
  }
  return 0;
}

}  // namespace lutfuzz
