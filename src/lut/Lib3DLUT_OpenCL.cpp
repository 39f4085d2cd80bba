/*
 * Colours a 16-bit image through a cubic LUT on an OpenCL device and delivers 8-bit pixels. The
 * constructor builds the kernel once; each call then packs the LUT's planes into one float4 array,
 * creates the device objects, binds them, runs the kernel over the source's width and height and
 * reads the result into Dest. The packed array and the device objects are members that live for a
 * single call and are released together at its end. Failures come back as false, several with a
 * step-specific code in LastError, which the next call tests before it starts.
 */
#include "lut/Lib3DLUT_OpenCL.h"

#include "base/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"

// Mirrors the CPU path: the same index split (index capped at N-2 with a
// fraction of 1 at the top), the same tetrahedron choice, the 8-bit rounding
// half to even, and the integer alpha blend of ProcessImage64To32 with
// UseAlpha, so that the two paths differ only by float rounding in the mix.
// Alpha comes out as the source alpha's high byte, exactly as on the CPU.
const char* const ApplyLutKernelSource = R"CLC(
__constant sampler_t srcSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST;

__kernel void apply_lut(__read_only image2d_t src, __write_only image2d_t dest,
                        __global const float4* lut, int N)
{
  const int2 pos = (int2)(get_global_id(0), get_global_id(1));
  const float4 px = read_imagef(src, srcSampler, pos);
  const uint4 w = convert_uint4_sat(rint(px * 65535.0f));
  const float3 x = clamp((float3)((float)w.x, (float)w.y, (float)w.z) / 65535.0f, 0.0f, 1.0f);

  const float3 p = x * (float)(N - 1);
  int3 i0 = convert_int3_rtz(p);
  i0 = min(i0, (int3)(N - 2));
  const float3 f = p - convert_float3(i0);
  const float fr = f.x, fg = f.y, fb = f.z;
  const int sR = 1, sG = N, sB = N * N;
  const int base = i0.x + sG * i0.y + sB * i0.z;

  int s1, s2;
  float fMax, fMid, fMin;
  if (fb > fg) {
    if (fg > fr)      { fMax = fb; fMid = fg; fMin = fr; s1 = sB; s2 = sG; }
    else if (fb > fr) { fMax = fb; fMid = fr; fMin = fg; s1 = sB; s2 = sR; }
    else              { fMax = fr; fMid = fb; fMin = fg; s1 = sR; s2 = sB; }
  } else if (fr > fg) { fMax = fr; fMid = fg; fMin = fb; s1 = sR; s2 = sG; }
  else if (fr > fb)   { fMax = fg; fMid = fr; fMin = fb; s1 = sG; s2 = sR; }
  else                { fMax = fg; fMid = fb; fMin = fr; s1 = sG; s2 = sB; }

  const float4 y = lut[base] * (1.0f - fMax) + lut[base + s1] * (fMax - fMid)
                 + lut[base + s1 + s2] * (fMid - fMin) + lut[base + sR + sG + sB] * fMin;

  const uint3 n = convert_uint3_sat(clamp(rint(y.xyz * 255.0f), 0.0f, 255.0f));
  const uint A = w.w, a8 = A >> 8, inv = 255u - a8;
  const uint r = (inv * w.x + A * n.x) / 65535u;
  const uint g = (inv * w.y + A * n.y) / 65535u;
  const uint b = (inv * w.z + A * n.z) / 65535u;
  // The destination's bytes are B, G, R, A.
  write_imagef(dest, pos, (float4)((float)b, (float)g, (float)r, (float)a8) / 255.0f);
}
)CLC";

TCLLUTProcessor::TCLLUTProcessor() {
  try {
    // A failed build that left no negative code gets one here, because ProcessImage32WithLUT
    // recognises an unusable context by LastError < 0.
    if (!SetShader(ApplyLutKernelSource, "apply_lut") && LastError >= 0) LastError = CL_BUILD_PROGRAM_FAILURE;
  } catch (...) {
    ShowMessageProc("Exception in TCLLUTProcessor.Create 2");
  }
}

// Rejects a LUT before touching LutData. The kernel steps by 1, N and N * N and caps its cell
// index at N - 2, so the axes must be equal and hold at least 2 levels. Plane index i is kept as
// the array index: with N = 33, node (1, 2, 0) is element 1 + 33 * 2 = 67 of 35937.
bool TCLLUTProcessor::PrepareLUTData(const T3DLut& LUT) {
  const int32_t n = LUT.NumLevels;
  if (n < 2 || !LUT.R || !LUT.G || !LUT.B || LUT.NLRH != n || LUT.NLGS != n || LUT.NLBL != n) return false;
  LutLevels = n;
  const size_t count = static_cast<size_t>(n) * n * n;
  LutData.resize(count);
  for (size_t i = 0; i < count; ++i) {
    LutData[i].s[0] = LUT.R[i];
    LutData[i].s[1] = LUT.G[i];
    LutData[i].s[2] = LUT.B[i];
    LutData[i].s[3] = 1.0f;
  }
  return true;
}

// LUTBuffer must go before LutData, since it was created over the vector's own memory. clear()
// alone would keep the capacity, hence shrink_to_fit.
void TCLLUTProcessor::ReleaseCallObjects() {
  SourceImage.reset();
  DestImage.reset();
  LUTBuffer.reset();
  LutData.clear();
  LutData.shrink_to_fit();
}

bool TCLLUTProcessor::ProcessImage32WithLUT(const TImage64& Src, TImage32& Dest, const T3DLut& LUT) {
  try {
    SrcHeader = Src;
    DestHeader = Dest;
    // An empty source counts as done even without a usable device, and Dest's pixels stay as they
    // are.
    if (Src.Width == 0 || Src.Height == 0) return true;
    if (!OpenCLAvailable || LastError < 0 || !Kernel) return false;
    if (Src.Width != Dest.Width || Src.Height != Dest.Height) {
      ShowMessageProc("Error in TCLLUTProcessor.ProcessImage32WithLUT - sizes differ");
      return false;
    }
    if (!Src.Data || !Dest.Data || !PrepareLUTData(LUT)) return false;
    // Releases the call's objects on every exit below, exceptions included.
    struct TRelease {
      TCLLUTProcessor& P;
      ~TRelease() { P.ReleaseCallObjects(); }
    } release{*this};

    SourceImage = CreateSourceImage16(Src);
    if (!SourceImage || !SourceImage->Mem) {
      LastError = CLErrorSourceImage;
      return false;
    }
    DestImage = CreateImage8(Dest);
    if (!DestImage || !DestImage->Mem) {
      LastError = CLErrorDestImage;
      return false;
    }
    // CL_MEM_USE_HOST_PTR ties the buffer to LutData's storage, so the vector must not be resized
    // or freed while the buffer exists.
    LUTBuffer = std::make_unique<TCLBuffer>(Context, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR,
                                            LutData.size() * sizeof(cl_float4), LutData.data());
    if (!LUTBuffer->Mem) {
      LastError = CLErrorLUTBuffer;
      return false;
    }
    // Argument numbers follow the parameter order of apply_lut: src, dest, lut, N.
    if (!SetKernelArgImage(0, SourceImage.get()) || !SetKernelArgImage(1, DestImage.get())) return false;
    if (!SetKernelArgImage(2, LUTBuffer.get())) {
      LastError = CLErrorLUTBuffer;
      return false;
    }
    if (!SetKernelArgInt(3, LutLevels)) return false;
    if (!Run2D(Src.Width, Src.Height)) {
      LastError = CLErrorKernelStart;
      return false;
    }
    if (!ReadImage(Dest, *DestImage)) return false;
    // Finish is evaluated before the guard's destructor runs, so the images and the buffer still
    // exist during it.
    return Finish();
  } catch (...) {
    ShowMessageProc("Exception in TCLLUTProcessor.Process 1");
    // Needed when PrepareLUTData throws, for instance on a failed resize, as the guard does not
    // exist yet; after a later exception it finds everything already released.
    ReleaseCallObjects();
    return false;
  }
}
