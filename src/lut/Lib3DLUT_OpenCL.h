#pragma once
// The GPU LUT processor: uploads a 16-bit image and a cubic LUT, runs the
// kernel "apply_lut" (tetrahedral interpolation and the alpha blend of the
// CPU's ProcessImage64To32 with UseAlpha) and reads an 8-bit image back.

#include <memory>
#include <vector>

#include "base/Images.h"
#include "base/Images64.h"
#include "lut/LibMyOpenCL.h"

class T3DLut;

// The kernel's source text.
extern const char* const ApplyLutKernelSource;

class TCLLUTProcessor : public TOpenCLContext {
public:
  TCLLUTProcessor();
  // True when Dest holds the LUT-coloured Src (or Src is empty); false tells
  // the caller to take the CPU path.
  bool ProcessImage32WithLUT(const TImage64& Src, TImage32& Dest, const T3DLut& LUT);

  TImage64 SrcHeader;
  TImage32 DestHeader;
  // The LUT as N^3 float4 (R, G, B, 1), node order red fastest.
  int32_t LutLevels = 0;
  std::vector<cl_float4> LutData;
  std::unique_ptr<TCLImage2D> SourceImage;
  std::unique_ptr<TCLImage2D> DestImage;
  std::unique_ptr<TCLBuffer> LUTBuffer;

private:
  bool PrepareLUTData(const T3DLut& LUT);
  void ReleaseCallObjects();
};
