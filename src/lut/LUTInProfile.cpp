/*
 * Runs image processing on a profile RGB form of the LUT, obtained once per call from
 * WithLutInProfileRGB, with the variable-bit path cutting the rows into ranges that are processed
 * through band views of the source and destination.
 */
#include "lut/LUTInProfile.h"

#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/Images.h"
#include "base/ImagesVariableBits.h"
#include "lut/LUTColorOperations.h"

using vantorel::detail::WithLutInProfileRGB;

void ProcessImageInProfile(const T3DLut& Lut, const TImage32& Src, TImage32& Dest, bool Dither) {
  WithLutInProfileRGB(Lut, [&](const T3DLut& l) { l.ProcessImage(Src, Dest, Dither); });
}

void ProcessImageVBPPInProfile(const T3DLut& Lut, const TImageVBPP& Src, TImage32& Dest, bool Dither, bool UseAlpha) {
  WithLutInProfileRGB(Lut, [&](const T3DLut& l) {
    const int32_t w = Src.GetWidth(), h = Src.GetHeight();
    // Images of different shapes go whole to the plain operation, which
    // tells what is wrong with them.
    if (Src.IsEmpty() || !Dest.Data || Dest.Width != w || Dest.Height != h) {
      l.ProcessImageVBPP(Src, Dest, Dither, UseAlpha);
      return;
    }
    const std::vector<int64_t> bounds = vantorel::detail::SplitRowRanges(h, Src.GetSize());
    // A range covers rows first to end - 1 of both images, so the calls write disjoint rows of
    // Dest and share just the read-only l and Src.
    vantorel::detail::ForEachRange(bounds, [&](int64_t first, int64_t end) {
      const auto row = static_cast<int32_t>(first), rows = static_cast<int32_t>(end - first);
      TImageVBPP band;
      TImageVBPP::GetBand(band, Src, row, rows);
      TImage32 view{};
      TImage32::AliasRows(view, Dest, row, rows);
      l.ProcessImageVBPP(band, view, Dither, UseAlpha);
      band.ReleaseView();
    });
  });
}
