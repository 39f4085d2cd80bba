#pragma once
// Automatic skin smoothing of a 16-bit image. A mask of detail (edges,
// features, dark areas) is built from the image, small isolated points are
// removed from it (blemishes are not detail) and the rest is grown; every
// pixel then gets the distance to the nearest detail as its "black radius"
// (stored as radius x 100 in its alpha word) and is averaged over a disc of
// that radius. Areas far from detail are smoothed strongly, pixels at edges
// and features stay sharp.

#include <cstdint>
#include <functional>

#include "base/Images64.h"

// Called with the step numbers 0 .. 6 as the pass advances.
using TRetouchProgress = std::function<void(int32_t step)>;

// The kernel's name and source text; the CPU form computes the same values.
extern const char* const GaussianBlurKernelName;
extern const char* const GaussianBlurKernelSource;

// The largest disc radius of the blur, in pixels.
constexpr int32_t VariableBlurMaxRadius = 125;
// The largest radius the alpha word can hold as radius x 100.
constexpr int32_t RetouchMaxRadius = 655;

// The whole pass, in place. Mode 0: full processing (progress 0 .. 6);
// Mode 1: the image becomes the thresholded detail mask after the point
// removal (progress 0 .. 3); Mode 2: R = G = B = alpha = radius x 100
// (progress 0 .. 4). DarkAmount is what a black channel adds to the mask,
// Threshold the mask level that counts as detail, MaxRadius the largest
// radius (limited to 0 .. 655). An image without pixels is left alone.
void RetouchProcess(TImage64& image, int32_t darkAmount, int32_t threshold, int32_t maxRadius, int32_t mode,
                    const TRetouchProgress& onProgress = nullptr);

// Alpha of every pixel := 100 x the distance to the nearest detail pixel (R
// above 20000), limited to the distance to the border and to MaxRadius; the
// border ring gets 0. Integer rings searched from the previous pixel's answer.
void FindBlackRadius(TImage64& mask, int32_t maxRadius);

// Detail := Image; Image is blurred with Radius; Detail := 32768 +
// Round((Detail - blurred) / 2), the fine texture the blur took away.
void SplitDetailLayer(TImage64& image, TImage64& detail, int32_t radius);

// How a variable blur ended.
enum class TVariableBlurResult {
  Done,      // the image holds the blurred pixels
  NoOpenCL,  // no OpenCL library or no usable device; the image is unchanged
  Failed     // the kernel did not build or run (reported); the image is unchanged
};

// Disc average of every pixel (all four words) over the pixels within
// r = min(alpha / 65535 * Round(Amount * 65535), 125) of it, the image's edge
// pixels repeated beyond it; r below 1 keeps the pixel. Runs the kernel when
// OpenCL is there, otherwise the CPU form; both give the same values.
void VariableBlur(TImage64& image, float amount);
// The kernel alone, in a context made for the call.
TVariableBlurResult VariableBlurOpenCL(TImage64& image, float amount);
// The CPU form alone.
void VariableBlurCPU(TImage64& image, float amount);
