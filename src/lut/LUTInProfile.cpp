#include "lut/LUTInProfile.h"

#include "lut/LUTColorOperations.h"

using vantorel::detail::WithLutInProfileRGB;

void ProcessImageInProfile(const T3DLut& Lut, const TImage32& Src, TImage32& Dest, bool Dither) {
  WithLutInProfileRGB(Lut, [&](const T3DLut& l) { l.ProcessImage(Src, Dest, Dither); });
}
