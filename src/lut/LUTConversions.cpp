#include "lut/LUTConversions.h"

#include <memory>
#include <string>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorHSL.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorModels.h"
#include "lut/LUTNodeLoops.h"
#include "lut/Lib3DLUTKernel.h"

using vantorel::detail::Clamp01;
using vantorel::detail::ForEachNode;
using vantorel::detail::HasNodes;

namespace {

// Every node through Convert(out x, y, z; in a, b, c), the input scaled by
// InScale and the output by OutScale.
void ConvertNodes(const T3DLut& Src, T3DLut& Dest, const char* Routine, TColorModelConverter Convert, float InScale,
                  float OutScale) {
  if (Src.NLRH != Dest.NLRH || !HasNodes(Src) || !HasNodes(Dest) || Src.NodeCount != Dest.NodeCount) {
    ShowMessageProc(std::string("Error in ") + Routine + ": Sizes differ");
    return;
  }
  ForEachNode(Src, Dest, [=](float& r, float& g, float& b) {
    float x, y, z;
    Convert(x, y, z, r * InScale, g * InScale, b * InScale);
    r = x * OutScale;
    g = y * OutScale;
    b = z * OutScale;
  });
}

}  // namespace

void ConvertLUT_RGBtoSXY(const T3DLut& Src, T3DLut& Dest) {
  ConvertNodes(Src, Dest, "ConvertLUT_RGBtoSXY", RGBToSXYe, 1.0f, 0.01f);
}

void ConvertLUT_SXYtoRGB(const T3DLut& Src, T3DLut& Dest) {
  ConvertNodes(Src, Dest, "ConvertLUT_SXYtoRGB", SXYeToRGB, 100.0f, 1.0f);
}

void ConvertLUT_RGBtoPolarABL(const T3DLut& Src, T3DLut& Dest) {
  ConvertNodes(Src, Dest, "ConvertLUT_RGBtoPolarABL", RGBToPolarABL, 1.0f, 0.01f);
}

void ConvertLUT_PolarABLtoRGB(const T3DLut& Src, T3DLut& Dest) {
  ConvertNodes(Src, Dest, "ConvertLUT_PolarABLtoRGB", PolarABLToRGB, 100.0f, 1.0f);
}

void ConvertLUTProfile(T3DLut& LUT, cmsHPROFILE ProfileA, cmsHPROFILE ProfileB) {
  TTransformHolder toB, toA;
  if (ProfileA && ProfileB) {
    toB.reset(cmsCreateTransform(ProfileA, TYPE_RGBA_FLT, ProfileB, TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC, 0));
    toA.reset(cmsCreateTransform(ProfileB, TYPE_RGBA_FLT, ProfileA, TYPE_RGBA_FLT, INTENT_RELATIVE_COLORIMETRIC, 0));
  }
  if (toA && toB && HasNodes(LUT)) {
    T3DLut copy;
    copy.CopyFrom(&LUT);
    LUT.SetDefault();
    // Runs of the identity go through each transform at once, on the image
    // workers: per node the result is the same as one colour at a time, and
    // the float transforms keep no cache that the runs could share.
    vantorel::detail::ForEachSlice(LUT.NodeCount, [&](int64_t first, int64_t last) {
      const size_t n = static_cast<size_t>(last - first);
      std::vector<float> px(4 * n);
      for (size_t i = 0; i < n; ++i) {
        px[4 * i] = LUT.R[first + i];
        px[4 * i + 1] = LUT.G[first + i];
        px[4 * i + 2] = LUT.B[first + i];
        px[4 * i + 3] = 0.0f;
      }
      cmsDoTransform(toA.get(), px.data(), px.data(), static_cast<cmsUInt32Number>(n));
      for (size_t i = 0; i < n; ++i) {
        float* p = &px[4 * i];
        copy.ProcessColorTetrahedralSingle(p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c)
          if (!(p[c] >= 0)) p[c] = 0.0f;
      }
      cmsDoTransform(toB.get(), px.data(), px.data(), static_cast<cmsUInt32Number>(n));
      for (size_t i = 0; i < n; ++i) {
        LUT.R[first + i] = px[4 * i];
        LUT.G[first + i] = px[4 * i + 1];
        LUT.B[first + i] = px[4 * i + 2];
      }
    });
  }
  if (HasNodes(LUT))
    ForEachNode(LUT, LUT, [](float& r, float& g, float& b) {
      r = Clamp01(r);
      g = Clamp01(g);
      b = Clamp01(b);
    });
}
