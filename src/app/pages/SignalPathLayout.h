#pragma once
// The picture of the fixed pipeline under the pages: which blocks are shown,
// in which cell of the 45 x 30 grid, lit or dimmed, and the links between
// them. It depends only on the settings listed in TSignalPathInputs, so it is
// computed (and tested) without a window; the window draws the result with
// the diagram primitives.

#include <cstdint>
#include <string>
#include <vector>

// What the fixed picture shows. Positions are those of the selectors:
// ExtLutPosition "Input;After WB;Middle;Output;Mask;Masked alt.",
// MaskDestination "All;Channel mixer;CM+Vol;CM-CL;CM-Curves;Curves;All except
// ExtLUT;To Image Input;To Image Output".
struct TSignalPathInputs {
  int32_t ExtLutPosition = 3;
  bool ExtLutOn = false;
  int32_t MaskDestination = 0;
  bool InputLog = false;      // an input log curve is chosen
  bool OutputLog = false;     // an output log curve is chosen
  bool WhiteBalance = false;  // "Temp." or "Tint" is not at zero
  // The page switches "Channels", "Volume", "A/B", "C/L", "Curves",
  // "2DCurves", "Mask".
  bool Channels = false, Volume = false, AB = false, CL = false, Curves = false, Curves2D = false, Mask = false;
  // At least one of the master curve, the red curve or the second model curve
  // is on (the Curves block is lit only then).
  bool AnyCurve = false;
  bool Master = false;
};

struct TSignalPathBlock {
  int32_t Col = 0, Row = 1;
  std::string Label;  // translated, except the black "ExtLUT" of Middle
  bool Bright = false;
  bool Tall = false;  // 36 x 58, two rows
  uint32_t Border = 0x90A0C0;
  uint32_t Fill = 0x303030;
  // The effect type of the unit the block stands for (the Curves block:
  // the RGB curves, whose page also holds the model curves).
  uint8_t EffectType = 0;
};

struct TSignalPathLink {
  int32_t FromCol = 0, FromRow = 1, ToCol = 0, ToRow = 1;
  int32_t Kind = 0;  // 0 from the left, 1 from below, -1 from above
};

struct TSignalPathLayout {
  std::vector<TSignalPathBlock> Blocks;
  std::vector<TSignalPathLink> Links;
  // The block labelled Label (the first), or nullptr.
  const TSignalPathBlock* Find(const std::string& Label) const;
  // The index of the block of effect type Type, or -1.
  int32_t IndexOfType(uint8_t Type) const;
};

// Translate: the texts of the captions (identity by default).
TSignalPathLayout LayoutFixedSignalPath(const TSignalPathInputs& In,
                                        std::string (*Translate)(const std::string&) = nullptr);
