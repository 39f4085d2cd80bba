#include "lut/LUTInProfile.h"

#include "lut/LUTColorOperations.h"

namespace {

// Calls Apply with the LUT itself when it is in profile RGB, otherwise with
// a temporary copy converted into profile RGB.
template <class Apply>
void InProfile(const T3DLut& Lut, Apply apply) {
  if (Lut.ColorSpace == lcsProfileRGB) {
    apply(Lut);
    return;
  }
  T3DLut profile;
  if (!profile.SetSize(Lut.NumLevels)) {
    // The plain operation reports a LUT that is not initialised.
    apply(profile);
    return;
  }
  ProcessColorModelConversion(&Lut, &profile, lcsProfileRGB, &Lut.ColorModel);
  apply(profile);
}

}  // namespace

void ProcessImageInProfile(const T3DLut& Lut, const TImage32& Src, TImage32& Dest, bool Dither) {
  InProfile(Lut, [&](const T3DLut& l) { l.ProcessImage(Src, Dest, Dither); });
}

void ProcessImageVBPPInProfile(const T3DLut& Lut, const TImageVBPP& Src, TImage32& Dest, bool Dither,
                               bool UseAlpha) {
  InProfile(Lut, [&](const T3DLut& l) { l.ProcessImageVBPP(Src, Dest, Dither, UseAlpha); });
}
