#pragma once
// What a 3D LUT does to colours, measured and put into words: TLutStatistics
// holds twenty measures of a cubic LUT (gains of lightness and colour
// differences, clipping, how far colours move, saturation, contrast, skin
// tones and hue changes) and prints them as a ten-line report;
// T3DLUTWithStatistics is the LUT that also carries tag classes derived from
// them, whose tag text labels LUTs in the browser; the finders read the tags
// back from such a text.

#include <cstdint>
#include <string>

#include "base/Images128.h"
#include "lut/Lib3DLUT.h"

class T3DLUTWithStatistics;

struct TLutStatistics {
  float LAmplificationMax = 0;          // largest lightness gain along cell diagonals
  float AmplificationMax = 0;           // largest colour-difference gain along them
  float AmplificationMin = 0;           // smallest colour-difference gain
  float LAmplificationAvg = 0;          // mean lightness gain away from clipping
  float ClippedBlack = 0;               // share of nodes mapped to black
  float ClippedWhite = 0;               // share of nodes mapped to white
  float ClippedSaturation = 0;          // share of inner nodes with a channel at 0
  float ChangeMax = 0;                  // largest output-input distance / sqrt(3)
  float ChangeAvg = 0;                  // mean of that distance
  float Darkened = 0;                   // share of nodes made darker
  float Lightened = 0;                  // share of nodes made lighter
  uint32_t LAmplificationMaxColor = 0;  // 0x00BBGGRR of the cell of LAmplificationMax
  float Contrast = 0;                   // weighted slope of the grey axis
  float NeutralsSaturation = 0;         // mean chroma of the grey axis
  TBGRAPixel128 NeutralsCast;           // mean colour of the grey axis (A = 0)
  float OverallSaturation = 0;          // saturation gain of the whole cube
  float SkinSaturation = 0;             // saturation gain over skin tones
  float SkinLightness = 0;              // lightness gain over skin tones
  float HueChangeAvg = 0;               // weighted mean hue shift (1 = opposite hue)
  float HueChangeMax = 0;               // largest hue shift among saturated colours

  // Fills every field and the LUT's six HueAmount bytes. The LUT must be
  // cubic with at least 2 levels and planes R, G, B; any other LUT leaves
  // Stats all zero and the amounts as they were.
  static void Calculate(TLutStatistics& Stats, T3DLUTWithStatistics& LUT);
  // The ten-line report, lines joined by line feeds.
  static std::string AsString(const TLutStatistics& Stats);
};

// Tag name lists, in index order.
extern const char* const SaturationTagNames[4];
extern const char* const CastTagNames[4];
extern const char* const ContrastTagNames[4];
extern const char* const SkinSaturationTagNames[3];
extern const char* const SkinLightnessTagNames[3];
extern const char* const HueChangeTagNames[4];
extern const char* const HueColorNames[6];
extern const char* const HueAmountNames[4];

class T3DLUTWithStatistics : public T3DLut {
public:
  // Computes the statistics of this LUT and sets the six tags (and, through
  // Calculate, the amounts); nothing without plane R or below 2 levels.
  void Calctags();
  // The tag words joined by single blanks.
  std::string TagsText() const;

  uint8_t SaturationTag = 0;      // 0..3
  uint8_t SkinSaturationTag = 0;  // 0..2
  uint8_t SkinLightnessTag = 0;   // 0..2
  uint8_t CastTag = 0;            // 0..3
  uint8_t ContrastTag = 0;        // 0..3
  uint8_t HueChangeTag = 0;       // 0..3
  // Red, Yellow, Green, Cyan, Blue, Purple: indices into HueAmountNames.
  uint8_t HueAmount[6] = {0, 0, 0, 0, 0, 0};
};

// Finders: the index of the first name of the list that stands in Text as a
// whole word (no letter or digit either side), else the default.
int32_t FindSaturationTag(const std::string& Text);  // default 2
int32_t FindSkinSatTag(const std::string& Text);     // default 0
int32_t FindSkinLumTag(const std::string& Text);     // default 0
int32_t FindCastTag(const std::string& Text);        // default 3
int32_t FindContrastTag(const std::string& Text);    // default 2
int32_t FindHueChangeTag(const std::string& Text);   // default 0
// Looks for amount + "-" + colour name of ColorIndex (0..5); default 2.
int32_t FindHueAmountTag(const std::string& Text, int32_t ColorIndex);

// The rest of the line after "Input curve: " (leading blanks skipped, up to
// a line break or "<").
std::string ParseInputCurveTag(const std::string& Text);
