#pragma once
// The external LUT's folder commands and read-out without the window:
// stepping to the previous, next or a random LUT of the folder of the last
// file loaded, and the name read-out of the Ext. LUT panel.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "base/MiscPortableGUI.h"

// The LUT files the folder commands step through.
inline constexpr const char* ExtLutFolderMasks = "*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp";

enum class TExtLutStep { Previous, Next, Random };

// Random draws at most this many times while it keeps drawing the current file.
inline constexpr int32_t ExtLutRandomDraws = 4;

// An index below N (N at least 1).
using TIndexDraw = std::function<size_t(size_t n)>;
// A draw from a generator the caller owns and may seed.
TIndexDraw IndexDrawFrom(std::mt19937_64& engine);

struct TExtLutStepResult {
  // The file to load; empty when none differs from the current one.
  std::string File;
  // Random: how many draws were made.
  int32_t Draws = 0;
};

// The file before or after Current (name-sorted, ASCII case ignored) among
// the LUT files of its folder, or a random one of them; a file equal to
// Current (upper-cased) counts as none. Nothing is found without Current.
TExtLutStepResult StepExtLutFolder(const std::string& current, TExtLutStep step, const TIndexDraw& draw);

// The notification when nothing was found.
std::string ExtLutStepFailureText(TExtLutStep step);

// What the panel shows of the external LUT.
struct TExtLutReadout {
  std::string Caption;
  std::string Hint;
  // "Delete External LUT Preset" is offered.
  bool HasPreset = false;
};

// Name: the LUT's name; Empty: it holds no nodes; PresetBytes: the size of
// the preset it carries, negative when none. The caption is the name, then
// " [Preset N kb]" (whole KiB) or " [No preset]", the name shortened so
// that the whole caption is at most MaxWidth wide by TextWidth. With
// SuffixOwnLine the note goes on a second line and the name has the whole
// width.
TExtLutReadout ExtLutReadout(const std::string& name, bool empty, int64_t presetBytes, const TTextWidthFunc& textWidth,
                             int maxWidth, bool suffixOwnLine = false);
