#pragma once
// Separable Gaussian blur of the 16-bit image: a one-dimensional kernel (a
// TSample32 of odd length 2h + 1 summing to 1, element h the centre) run
// down the columns and then along the rows. All four words of a pixel are
// filtered alike; samples beyond the image repeat the edge sample. Large
// images are split across worker threads with identical results.

#include "base/Images64.h"
#include "base/Samples.h"

// Allocates and fills Kernel for Radius (> 0): h = Round((Radius + 1) * 1.75),
// weights exp(-(i - h)^2 / 2r^2) less the weight one step beyond the end,
// normalised. A radius of 0 or less gives the one-weight identity kernel.
void Init1DGaussianBlurKernel(TSample32& kernel, float radius);

// Nothing for an empty image; otherwise the vertical then the horizontal
// pass with the kernel of Radius.
void GaussianBlur(TImage64& image, float radius);

// One pass each, in place; each word the rounded float sum of the weighted
// samples (the middle part adds symmetric sample pairs before weighting).
void ConvoluteVerticalNormalized(TImage64& image, const TSample32& kernel);
void ConvoluteHorizontalNormalized(TImage64& image, const TSample32& kernel);
