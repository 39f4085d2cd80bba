#pragma once
// T3DLut: the three-dimensional colour look-up table. Node (r, g, b) is entry
// r + NLRH*(g + NLGS*b) of each plane (red fastest); its input colour is
// (r/(NLRH-1), g/(NLGS-1), b/(NLBL-1)). A cubic LUT has NLRH = NLGS = NLBL =
// NumLevels; a free-shape LUT (SetSize3) has NumLevels 0 and a circular first
// axis (HueWraps 1).

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>

#include "lut/LibLUT.h"
#include "colour/ColorModelPreferences.h"

struct TImage32;
struct TImage64;
struct TImage128;
struct TBGRAPixel128;
class TImageVBPP;

class T3DLut : public TLut {
public:
  T3DLut();
  ~T3DLut() override;

  // --- sizing, identity, copies ---
  // Cubic LUT of N levels, all four planes zero; false (no planes) when
  // memory runs out or N is below 1.
  bool SetSize(int32_t N);
  // Free-shape LUT of NR x NG x NB nodes.
  bool SetSize3(int32_t NR, int32_t NG, int32_t NB);
  void SetSizeIfDifferent(int32_t N);
  void SetDefault();
  static bool IsEmpty(const T3DLut* Lut);
  // Plane[N*N*X + N*Y + Z] := Value (X blue, Y green, Z red); unchecked.
  void SetVal(float* Plane, int32_t X, int32_t Y, int32_t Z, float Value) {
    Plane[NumLevels * NumLevels * X + NumLevels * Y + Z] = Value;
  }
  void CopyFrom(const T3DLut* Src);
  void CopyRGBFrom(const T3DLut& Src);
  void CopyMaskedFrom(const T3DLut& Src);
  // Everything but the name and the change event: the shape (cubic or free),
  // the four planes, gains, tags, settings and the cache flag; free-shape
  // LUTs too, which CopyFrom leaves out. False (and no planes) when memory
  // runs out.
  bool CopyWhole(const T3DLut& Src);
  // Exchanges everything but the name and the change event with Other in
  // constant time: the planes change hands, nothing is copied.
  void SwapContents(T3DLut& Other);
  // Same shape, planes, gains and colour-space tags: what applying the LUT
  // reads.
  bool SameTable(const T3DLut& Other) const;

  // --- samplers ---
  // Tetrahedral interpolation of one colour, in place (inputs clamped to 0..1).
  void ProcessColorTetrahedralSingle(float& R, float& G, float& B) const;
  // One plane at a point in node units (X blue, Y green, Z red), clamped 0..1.
  float TetrahedralInterpolation(const float* Plane, float X, float Y, float Z) const;
  float SampleW(float X, float Y, float Z) const;
  void ProcessColorTricubicSingle(float& R, float& G, float& B) const;

  // --- images and single colours ---
  void ProcessImage(const TImage32& Src, TImage32& Dest, bool Dither) const;
  // Dest takes Src's alpha; with UseAlpha it blends the LUT's colour with
  // Src's by that alpha.
  void ProcessImage64(const TImage64& Src, TImage64& Dest, bool UseAlpha) const;
  // The same, the pixels shared among the image workers: for a whole image,
  // from the thread that holds it (not from within a worker's band).
  void ProcessImage64OnWorkers(const TImage64& Src, TImage64& Dest, bool UseAlpha) const;
  void ProcessImage64To32(const TImage64& Src, TImage32& Dest, bool UseAlpha) const;
  void ProcessImageVBPP(const TImageVBPP& Src, TImage32& Dest, bool Dither, bool UseAlpha) const;
  static void ProcessImage128(const T3DLut* Lut, const TImage128& Src, TImage128& Dest, float Amount, bool Quiet);
  void ProcessImage128(const TImage128& Src, TImage128& Dest, float Amount, bool Quiet) const {
    ProcessImage128(this, Src, Dest, Amount, Quiet);
  }
  void ProcessMaskAlphaInverted(const TImage32& Qualifier, const TImage32& Src, TImage32& Dest) const;
  void ProcessMaskAlpha64(const TImage64& Qualifier, const TImage32& Src, TImage32& Dest) const;
  void ProcessMaskAlphaInverted64(const TImage64& Qualifier, const TImage32& Src, TImage32& Dest) const;
  void ProcessImage64InGammaProfile(const TImage64& Src, TImage64& Dest) const;
  // A mask LUT made into an alpha channel: Dest's alpha := the LUT's red
  // output at Src's colour; Dest's colours stay.
  void ProcessImage64ToAlpha(const TImage64& Src, TImage64& Dest) const { ProcessImage64InGammaProfile(Src, Dest); }
  uint32_t ProcessColor(uint32_t Color) const;
  // The 0xAARRGGBB colour through the nodes as ProcessColor does, its alpha
  // kept; a LUT not in profile RGB is cautioned about, and still used.
  uint32_t ProcessColorBGRA32(uint32_t Color) const;
  uint32_t ProcessColorBGRA32InGammaProfile(uint32_t Color) const;
  void ProcessColorRecord(const TBGRAPixel128& Src, TBGRAPixel128& Dest) const;

  // --- binary blocks ---
  // Writes one "3DLB" block (version 3).
  void SaveToStream(std::ostream& Stream, bool StoreSettings);
  // Reads one "3DLB" block (versions 1 to 3). On any failure the LUT is left
  // as it was, the stream is back at the block's start and the result is false.
  bool LoadFromStream(std::istream& Stream, bool& Changed);
  // "3DLA": plane R only.
  void SaveToStreamSingleChannel(std::ostream& Stream);
  bool LoadFromStreamSingleChannel(std::istream& Stream, bool& Changed);
  // "VRBl": compact 8- or 16-bit LUT, read only.
  bool LoadFromLCBStream(std::istream& Stream);

  std::string ImageProfile;
  std::string InputGamma;
  int32_t NLRH = 0;
  int32_t NLGS = 0;
  int32_t NLBL = 0;
  uint8_t HueWraps = 0;
  // The settings blob kept with the LUT ("LPRS"); null when there is none.
  std::unique_ptr<std::stringstream> Settings;
  TLutColorSpace ColorSpace = 1;
  TColorModelPreferences ColorModel;
  uint8_t IsDefault = 0;
  std::string UserTags;
  std::string Comment;
  int32_t UseCount = 0;
};

// One plane sampled trilinearly at a point in node units (X blue, Y green,
// Z red); edge nodes repeat outside the grid.
float TrilinearInterpolation(const T3DLut& Lut, const float* Plane, float X, float Y, float Z);
