// Colouring an 8-bit image through a T1DLut.

#include "base/Images.h"
#include "base/Rounding.h"
#include "lut/Lib1DLUT.h"
#include "platform/PlatformMessages.h"

void T1DLut::ProcessImage(const TImage32& Src, TImage32& Dest, bool Dither) const {
  if (NumLevels < 1 || !R || !G || !B) {
    ErrorMessageBox("T1DLUT.ProcessImage: LUT not initialized! Processing canceled!");
    return;
  }
  if (Dest.Data == nullptr) {
    ErrorMessageBox("T1DLUT.ProcessImage: Image not initialized! Processing canceled!");
    return;
  }
  const int64_t count = static_cast<int64_t>(Dest.Width) * Dest.Height;
  if (Src.Data == nullptr || static_cast<int64_t>(Src.Width) * Src.Height < count) {
    PlainMessageBox("Error T1DLut.ProcessImage - different image sizes!");
    return;
  }
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t px = Src.Data[i];
    const uint32_t a = px >> 24;
    if (a == 0) {
      Dest.Data[i] = px;
      continue;
    }
    const uint32_t bytes[3] = {(px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF};
    float x[3];
    for (int c = 0; c < 3; ++c) {
      x[c] = static_cast<float>(bytes[c] / 255.0);
      if (Dither && bytes[c] != 255) {
        const double u = vantorel::detail::ImageRandom(1 << 24) / 16777216.0;
        x[c] = static_cast<float>(x[c] + u / 255.0);
      }
    }
    float y[3] = {x[0], x[1], x[2]};
    ProcessColor1DSingle(y[0], y[1], y[2]);
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) out[c] = RoundHalfEven<uint8_t>(static_cast<double>(a) * y[c] + (255.0 - a) * x[c]);
    Dest.Data[i] = a << 24 | out[0] << 16 | out[1] << 8 | out[2];
  }
  Dest.MarginLeft = Src.MarginLeft;
  Dest.MarginRight = Src.MarginRight;
  Dest.MarginTop = Src.MarginTop;
  Dest.MarginBottom = Src.MarginBottom;
}
