#pragma once
// TMaskAdjustments (effect type 17): makes a mask LUT from a source LUT (a
// channel, a colour distance, the difference of two LUTs, a hue/saturation/
// lightness selection, ...), shapes it with curves, may invert it, and
// combines two inputs with it: where the mask is full the first input shows,
// where it is empty the second. Colours picked on the image set, widen or
// narrow the selected hue, saturation and lightness ranges.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/units/LUTProcessingUnit.h"

// The picked ranges, each 0..1; an emptied saturation range is (2, -1).
struct TPickedRanges {
  float HueLow = 0, HueHigh = 0;
  float SatLow = 0, SatHigh = 0;
  float LumLow = 0, LumHigh = 0;
};

class TMaskAdjustments : public TLUTProcessingUnit {
public:
  // Section "Mask" (short name "Mask" in the diagram); the chain hands inputs
  // 1 and 2 in profile RGB.
  TMaskAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterInteger* Enabled = nullptr;
  // Shaping curve of the mask; in types 20 and 21 the hue, saturation and
  // lightness windows. Flat at the top: the mask passes as it is measured.
  TControlledParameterCurve* Curve1 = nullptr;
  TControlledParameterCurve* Curve2 = nullptr;
  TControlledParameterCurve* Curve3 = nullptr;
  TControlledParameterInteger* Curve1Enable = nullptr;
  TControlledParameterInteger* Curve2Enable = nullptr;
  TControlledParameterInteger* Curve3Enable = nullptr;
  TControlledParameterInteger* MaskType = nullptr;    // 0..22, see MaskTypeNames; default 8 "Luminance"
  TControlledParameterInteger* MaskMethod = nullptr;  // 0 "Fade", 1 "Limit", 2 "Fit"
  TControlledParameterInteger* Preview = nullptr;     // output the mask itself
  TControlledParameterInteger* Invert = nullptr;
  TControlledParameterInteger* ReferenceColor = nullptr;  // 0x00BBGGRR of the distance types

  // The hue x saturation x lightness selection of type 22, 144 x 10 x 16
  // nodes, named "3D Mask".
  T3DLut Mask3D;
  // Kept in memory only.
  TPickedRanges Picked;

  // Computes the mask into MaskOut. Src, MaskSource, RefA and RefB may be
  // null; RefA and RefB feed the difference types. Without MaskSource,
  // MaskOut is the source, measured afresh; a MaskSource already marked
  // Computed holds the measured mask and is not measured again.
  void ProcessMask1(T3DLut* Src, T3DLut* MaskSource, T3DLut* MaskOut, T3DLut* RefA, T3DLut* RefB,
                    const TColorModelPreferences* Prefs) override;
  // The chain's call: In3 is measured (the identity when it is not
  // connected) into MaskLut, which then combines In1 with In2.
  void ProcessMask(T3DLut* In1, T3DLut* In2, T3DLut* In3, T3DLut* MaskLut, T3DLut* Out,
                   const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return Enabled->GetBoolean(); }
  void SetActive(bool Active) override { Enabled->SetBoolean(Active); }

  // A colour picked on the image (each 0..1): Mode 0 sets the ranges around
  // it, 1 widens them to take it in, 2 narrows them to leave it out (bit 1
  // is tested first); the three curves become windows over the ranges.
  void AddPickedColor(int32_t Mode, float H, float S, float L);
  // While locked, reading a preset leaves what the mask selects as it is:
  // the type, the inversion, the curves, the reference colour and the 3D
  // mask.
  void SetLocked(bool Locked);

  // "^Sec" with the parameters, then the 3D mask's "3DLB" block.
  int32_t SaveToStream(std::ostream& Stream) override;
  bool LoadFromStream(std::istream& Stream) override;

  std::string ClassName() const override { return "TMaskAdjustments"; }

  // The 3D mask the mask types read: the one taken over with the unit's
  // value (shared with that value), else Mask3D.
  const T3DLut& Mask3DTable() const { return FSharedMask3D ? *FSharedMask3D : Mask3D; }

protected:
  // The extra is the 3D mask, shared: it is copied only when it changed.
  bool HoldsExtras(const std::vector<TParameterValue>& Extras) const override;
  void CaptureExtras(std::vector<TParameterValue>& Extras, const std::vector<TParameterValue>* Previous) const override;
  void ApplyExtras(const std::vector<TParameterValue>& Extras) override;

private:
  std::shared_ptr<const T3DLut> FSharedMask3D;

  void BuildMask(T3DLut* Src, T3DLut* MaskSource, T3DLut* MaskOut, T3DLut* RefA, T3DLut* RefB,
                 const TColorModelPreferences* Prefs);
};
