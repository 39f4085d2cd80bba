#pragma once
// The reference table of one colour chart: its patches (reference L*a*b*,
// weight, a measured RGB, a name, neutral and no-data flags, the patch
// centre within the card), the lattice of columns and rows it is laid out
// on, and the per-cell black and white levels of the black/white
// compensation. The chart file reader and writer live in ChartFiles.cpp.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images128.h"

struct TTessellonPatch {
  float LabL = 0, LabA = 0, LabB = 0;  // LabL 0: the cell holds no data
  float ExtraWeight = 0;               // the pair weighs round(ExtraWeight) + 1
  float R = 0, G = 0, B = 0;           // a measured colour 0..1 kept with the patch
  std::string Name;                    // at most 7 characters
  bool Neutral = false;
  bool NoData = false;
  float X = 0, Y = 0;  // centre as fractions of the card; (0, 0) means none, but for patch 0
  uint32_t DotFlag = 0;
  int32_t BlackIndex[3] = {-1, -1, -1};  // cells of the black triangle covering this cell
  int32_t WhiteIndex[3] = {-1, -1, -1};

  bool HasPosition() const { return X != 0 || Y != 0; }
};

// A template record: what the built-in cards are compiled as.
struct TTessellonTemplatePatch {
  float LabL, LabA, LabB;
  float ExtraWeight = 0;
  bool Neutral = false;
  bool NoData = false;
  float X = 0, Y = 0;
  uint32_t DotFlag = 0;
};

class TTessellonTable {
public:
  int32_t Count = 0;
  std::vector<TTessellonPatch> Patches;  // row-major: row r, column c is r * Columns + c
  TImage128Holder BlackMap, WhiteMap;    // Columns x Rows, empty until first computed
  int32_t Columns = 0, Rows = 0;
  float MeanBlack[3] = {0, 0, 0};  // R, G, B
  float MeanWhite[3] = {0, 0, 0};
  bool MapValid = false;

  TTessellonTable() = default;
  TTessellonTable(const TTessellonTable&) = delete;
  TTessellonTable& operator=(const TTessellonTable&) = delete;

  void Clear();
  // n zero-filled patches.
  void SetCount(int32_t n);
  // The first LastIndex + 1 template records on a Columns x Rows lattice,
  // with the positions between given ones interpolated along rows and columns.
  void SetFromTemplate(const TTessellonTemplatePatch* records, int32_t lastIndex, int32_t columns, int32_t rows);
  void Transpose();
  void MirrorRows();
  void Resize(int32_t n);
  // Count, patches, columns and rows; not the maps.
  void Assign(const TTessellonTable& other);
  void ClearPatches();
  // The lightness ramp of the "Custom" lattice.
  void FillCustom();
  void MarkNeutralByColour();
  int32_t CountNeutral() const;
  // R, G, B of every cell into the pixel of the same index; alpha untouched.
  void CopyBlackMap(TImage128& image) const;
  void CopyWhiteMap(TImage128& image) const;

  // The chart file reader: a refused file leaves the table as it was.
  bool LoadTessellon(const std::filesystem::path& fileName, bool showErrors = true);
  // Writes the chart file atomically.
  bool SaveTessellon(const std::filesystem::path& fileName, const std::string& infoText) const;

  bool ValidIndex(int64_t index) const { return index >= 0 && index < Count; }
};

// The column's letters ("A".."Z", then "AA".."ZZ") and row + 1.
std::string TessellonCellName(int32_t column, int32_t row);
// "-" for a negative index; the number itself for swatches or a table
// without columns; otherwise the cell name.
std::string TessellonPatchIndexToName(const TTessellonTable& table, int32_t index, bool swatches);

// The number of true entries.
int32_t CountTrue(const std::vector<bool>& flags);
// Sets every entry to Value.
void FillBooleans(std::vector<bool>& flags, bool value);
