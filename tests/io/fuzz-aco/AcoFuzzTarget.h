#pragma once
// One fuzz input through the .aco reader. A refusal leaves the caller's list
// exactly as it was; an acceptance hands over one row of 1..768 colours whose
// encoding reads back to the same pixels.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Images.h"
#include "io/LibACO.h"
#include "platform/PlatformMessages.h"

namespace acofuzz {

class TSilentSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest&) override { return false; }
};

inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline int FuzzAcoReader(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TImage32 colors;
  TImage32::Alloc(colors, 2, 1);
  colors.Data[0] = 0x01020304u, colors.Data[1] = 0x05060708u;
  if (LoadACOPaletteFromBytes(bytes, "fuzz", colors)) {
    Check(colors.Height == 1 && colors.Width >= 1 && colors.Width <= ACOMaxColors && colors.Size == colors.Width);
    const std::string again = ACOPaletteBytes(colors);
    TImage32 back;
    Check(LoadACOPaletteFromBytes(again, "again", back));
    Check(back.Size == colors.Size);
    for (int64_t i = 0; i < colors.Size; ++i) Check(back.Data[i] == colors.Data[i]);
    TImage32::Dispose(back);
  } else {
    Check(colors.Width == 2 && colors.Height == 1 && colors.Data[0] == 0x01020304u && colors.Data[1] == 0x05060708u);
  }
  TImage32::Dispose(colors);
  return 0;
}

}  // namespace acofuzz
