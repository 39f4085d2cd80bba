#pragma once
// TRGBCurvesAdjustments (effect type 13): the curves tool. A master curve
// and three channel curves on profile-RGB values, in one of nine modes that
// decide what the curves act on (plain channels, channels with saturation
// held down, luminance-keeping colour curves, CMYK-like or RGBW-like
// decompositions) or that replace the channel curves by the three colour
// wheels. A hue turn and a gamut extension wrap the node loop in a matrix
// and its inverse.

#include <cstdint>

#include "colour/ColorMatrices.h"
#include "lut/ColorWheelRecords.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/units/LUTProcessingUnit.h"

class TRGBCurvesAdjustments : public TLUTProcessingUnit {
public:
  // Section "Curves", no short name.
  TRGBCurvesAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterCurve* Master = nullptr;
  TControlledParameterCurve* Red = nullptr;
  TControlledParameterCurve* Green = nullptr;
  TControlledParameterCurve* Blue = nullptr;
  TControlledParameterInteger* Enabled = nullptr;
  // 0 "Normal", 1 "Uniform", 2 "Color", 3 "CMYK", 4 "CMYK2", 5 "RGBW",
  // 6 "RGBW2", 7 "3-Way", 8 "S/M/H".
  TControlledParameterInteger* CurveMode = nullptr;
  TControlledParameterInteger* MasterBefore = nullptr;  // 0: master curve first; 1: channel curves first
  TControlledParameterInteger* MasterEnabled = nullptr;
  TControlledParameterInteger* RGBEnabled = nullptr;        // channel curves (modes 0..6) or wheels (7, 8)
  TControlledParameterSingle* RGBDepth = nullptr;           // strength 2 * value
  TControlledParameterSingle* HueRotation = nullptr;        // 360 * value - 180 degrees
  TControlledParameterSingle* RGBGamutExtension = nullptr;  // G = 8 ^ (2 * value - 1)
  TControlledParameterColorWheel* Offset = nullptr;
  TControlledParameterColorWheel* Gamma = nullptr;
  TControlledParameterColorWheel* Gain = nullptr;
  TControlledParameterIntegerArray* Ranges = nullptr;  // tonal limits in thousandths (mode 7)

  // Out is in profile RGB. In and Out must have one size.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return Enabled->GetBoolean(); }
  void SetActive(bool Active) override { Enabled->SetBoolean(Active); }

  // The tonal limits of Ranges in thousandths. A stored array may be shorter
  // than the three entries the editor makes: low is the first entry (0 when
  // none), high the third, or the last when there are fewer (1000 when none),
  // middle the second when there are three, else halfway.
  void RangeLimits(int32_t& Low, int32_t& Middle, int32_t& High) const;
  // G = 8 ^ (2 * RGBGamutExtension - 1): 1/8 .. 8, 1 at the default.
  float GamutExtension() const;
  // The hue and gamut matrix and its inverse; false when both are the identity.
  bool HueGamutMatrix(TMixerMatrix& M, TMixerMatrix& Inverse) const;

  std::string ClassName() const override { return "TRGBCurvesAdjustments"; }
};
