#pragma once
// The grid parameter, which keeps a lattice of control dots inside presets,
// undo snapshots and .lux text; reshaping a lattice through two curves; and
// the channel-mixer preset file (.cha), 44 bytes of big-endian 16-bit
// hundredths read into and written from the channel-mixer lattice.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "colour/ColorMatrices.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/Envelope2DDots.h"
#include "lut/EnvelopeDots.h"

class TControlledParameterGrid : public TControlledParameter {
public:
  TControlledParameterGrid(TSectionPreset* Owner, TParameterList* List, const std::string& Name, int32_t Cols,
                           int32_t Rows, int32_t MinX, int32_t MaxX, int32_t MinY, int32_t MaxY);
  // Lets the grid editor showing the lattice go before the lattice is freed.
  ~TControlledParameterGrid() override;

  // Named like the parameter; its OnChange is LatticeChanged.
  const std::unique_ptr<T2DEnvelopeDots> Lattice;

  std::string GetTag() const override;
  std::string GetXML() const override;
  // Counts outside 1..T2DEnvelopeDots::kMaxSide, or more dots than the text
  // can describe, are refused with the lattice unchanged.
  bool SetFromXML(const std::string& Text) override;
  bool LoadFromStream(std::istream& Stream) override;
  int32_t SaveToStream(std::ostream& Stream) override;
  std::string ClassName() const override { return "TControlledParameterGrid"; }
  bool HoldsValue(const TParameterValue& Value) const override;
  TParameterValue CaptureValue(const TParameterValue* Previous) const override;
  void ApplyValue(const TParameterValue& Value) override;

  // The lattice's change handler: the parameter's OnChange, then the owner's.
  void LatticeChanged();
};

// Maps every dot through CurveX (X) and CurveY (Y) and pins it; no
// interpolation or event follows.
void ProcessGridByCurve(T2DEnvelopeDots& Lattice, const TEnvelopeDots& CurveX, const TEnvelopeDots& CurveY);

// Mode selects the column form of the channel-mixer lattice. Loading writes
// the matrix into the lattice (and into *Loaded, offsets included, when
// given); saving reads it back from the lattice and writes the file
// atomically, so a failed save keeps the earlier file. Both use the
// triangular plane.
bool LoadGridPreset(T2DEnvelopeDots* Lattice, const std::filesystem::path& FileName, int32_t Mode,
                    TMixerMatrix* Loaded = nullptr);
bool SaveGridPreset(T2DEnvelopeDots* Lattice, const std::filesystem::path& FileName, int32_t Mode);

// The 44 bytes of a .cha file for a matrix and its offsets; values beyond
// the 16-bit range are clamped to it.
std::string ChannelMixerPresetBytes(const TMixerMatrix& M);
// Reads the 44 bytes back (values divided by 100); false for another size.
bool ParseChannelMixerPreset(const std::string& Bytes, TMixerMatrix& M);
