#pragma once
// T1DLut: three float tables R, G, B of NumLevels entries (entry i is the
// output for input i/(NumLevels-1)), each channel through its own curve.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "lut/LibLUT.h"

struct TImage32;

class T1DLut : public TLut {
public:
  // Allocates four tables of N entries; R, G, B zeroed. False when N < 1 or
  // memory runs out (then no tables).
  bool SetSize(int32_t N);
  // New zeroed tables of N entries (Computed cleared) when N differs from
  // NumLevels; otherwise nothing, the tables keep their contents. False when
  // memory runs out, the LUT then as it was.
  bool SetSizeIfDifferent(int32_t N);
  // Identity: entry i := i/(NumLevels-1); clears Computed and Name.
  void SetDefault();
  // Maps one colour in place (inputs clamped to 0..1).
  void ProcessColor1DSingle(float& Rv, float& Gv, float& Bv) const;
  // Colours an 8-bit image; alpha blends toward the input; Src may be Dest.
  void ProcessImage(const TImage32& Src, TImage32& Dest, bool Dither) const;
  // Writes one "1DLB" block.
  void SaveToStream(std::ostream& Stream);
  // Reads one "1DLB" block; on any failure the LUT is left as it was, the
  // stream is back at the block's start and the result is false.
  bool LoadFromStream(std::istream& Stream, bool& Changed);
  // Reads a 1-D .cube text file. A file that cannot be read leaves the LUT
  // as it was; one that loads holds finite entries only.
  bool LoadFromCUBE(const std::filesystem::path& FileName, bool ShowMessages);
  // The same for the file's bytes, FileName naming it in messages and as
  // the LUT's Name.
  bool LoadFromCUBEText(std::string_view Bytes, const std::string& FileName, bool ShowMessages);
};
