#pragma once
// TChannelMixerAdjustments (effect type 5): mixes the three RGB channels of
// every node through a 3 by 3 matrix that the user edits as three dots in the
// chroma plane (dot 0 output R, dot 1 G, dot 2 B; a dot's brightness is a
// per-channel tone adjustment), with lighten/darken limits, a saturation
// limit and two guards against negative results.

#include <cstdint>

#include "colour/ColorMatrices.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/units/LUTProcessingUnit.h"

class TChannelMixerAdjustments : public TLUTProcessingUnit {
public:
  // Section "ChannelMixer" / "CM"; the three dots start 120 degrees apart on
  // a circle of radius 1000, red at the top.
  TChannelMixerAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterInteger* Enabled = nullptr;
  TControlledParameterSingle* Darken = nullptr;             // factor 2 * value on lowered channels
  TControlledParameterSingle* Lighten = nullptr;            // factor 2 * value on raised channels
  TControlledParameterSingle* ChannelMixerGamma = nullptr;  // exponent 3.5 * value + 0.5 without AutoGamma
  TControlledParameterGrid* ChannelMixerGrid = nullptr;     // 3 columns by 1 row
  // Offsets 2 * value - 1 that the preset calculator hands to the basic unit.
  TControlledParameterSingle* OffsetR = nullptr;
  TControlledParameterSingle* OffsetG = nullptr;
  TControlledParameterSingle* OffsetB = nullptr;
  TControlledParameterSingle* SaturationLimit = nullptr;     // largest (max - min) / max kept; 1.0 no limit
  TControlledParameterInteger* AutoGamma = nullptr;          // on: mix in linear RGB
  TControlledParameterInteger* LumaMode = nullptr;           // 0 "Gamma", 1 "Multiply", 2 "Add"
  TControlledParameterInteger* CameraCalibration = nullptr;  // 0 "RGB Matrix", 1 "Camera calibration"
  TControlledParameterInteger* ClipProtect = nullptr;        // pull negative channels toward the mean
  TControlledParameterInteger* NegativeMasking = nullptr;    // fall back toward the input where negative

  // Set by the preset calculator before each computation. LogDecoded: the
  // log decoder is on, and the "Add" mode's offsets stay off. OwnOffsets: the
  // "Add" offsets start from this unit's Offset parameters rather than 0.
  uint8_t LogDecoded = 0;
  uint8_t OwnOffsets = 0;

  // Out is in linear RGB with AutoGamma, in profile RGB without.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return Enabled->GetBoolean(); }
  void SetActive(bool Active) override { Enabled->SetBoolean(Active); }

  // The matrix of the three current dots.
  void ApplyWheel(TMixerMatrix& Matrix);
  // Places the three dots so that ApplyWheel gives Matrix back.
  void LoadGridDots(TMixerMatrix Matrix);
  // The unit's matrix as the editors and fits read and write it: the nine
  // coefficients of the three dots (offsets 0; the unit keeps its offsets in
  // OffsetR/G/B). The dots hold the matrix as integers, so a matrix written
  // comes back to within the lattice's resolution; writing notifies the
  // lattice's listeners.
  void GetMatrix(TMixerMatrix& Matrix) {
    Matrix = TMixerMatrix{};
    ApplyWheel(Matrix);
  }
  void SetMatrix(const TMixerMatrix& Matrix) { LoadGridDots(Matrix); }

  std::string ClassName() const override { return "TChannelMixerAdjustments"; }
};
