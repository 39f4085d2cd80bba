#pragma once
// TLUTProcessingUnit: the base of every adjustment stage. A unit is a
// section whose parameters are the stage's settings; the effect chain asks
// it whether it is active, brings its input into the colour space that
// ColorModel names, and calls the one processing operation that
// ProcessingKind names, with the inputs first, then the outputs, then the
// colour-model preferences. An input the block does not have is null. The
// base operations only report that they were not overridden; Out is left
// as it was. The plain class is the chain's "Input" unit.

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "colour/ColorModelPreferences.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/ControlledParameters.h"

// The TLUTEffectType codes of the units (0..17).
using TLUTEffectType = int32_t;

// Which processing operation the chain calls.
enum : uint8_t {
  pkProcess = 0,
  pkProcess1i = 1,
  pkProcess2i = 2,
  pkProcessCombine = 3,
  pkProcessMask = 4,
};

class TLUTProcessingUnit : public TSectionPreset {
public:
  // A unit is made with the section constructor of its class.
  using TSectionPreset::TSectionPreset;

  uint8_t ProcessingKind = pkProcess;
  TLUTEffectType EffectType = 0;
  // 0: the input is handed over unchanged; otherwise the chain first converts
  // it in place into this colour space.
  TLutColorSpace ColorModel = 0;
  // How often one of the processing operations ran: what a caller that
  // caches stages (the preset calculator, the chain) decided to recompute.
  std::atomic<uint32_t> ProcessCalls{0};

  virtual void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs);
  virtual void Process1i(T3DLut* In, void* Aux, T3DLut* Out, const TColorModelPreferences* Prefs);
  virtual void Process2i(T3DLut* In, void* Aux1, void* Aux2, T3DLut* Out, const TColorModelPreferences* Prefs);
  virtual void ProcessCombine(T3DLut* Wet, T3DLut* Dry, T3DLut* Out, const TColorModelPreferences* Prefs);
  // Mask is the block's own mask LUT, sized like Out by the chain.
  virtual void ProcessMask(T3DLut* In, T3DLut* In2, T3DLut* In3, T3DLut* Mask, T3DLut* Out,
                           const TColorModelPreferences* Prefs);
  // The mask unit's own entry, which the preset calculator calls; the chain
  // never does.
  virtual void ProcessMask1(T3DLut* Src, T3DLut* MaskSource, T3DLut* MaskOut, T3DLut* RefA, T3DLut* RefB,
                            const TColorModelPreferences* Prefs);
  virtual bool IsActive();
  // Units with an on/off switch set it here; the base does nothing.
  virtual void SetActive(bool Active);

  std::string ClassName() const override { return "TLUTProcessingUnit"; }

protected:
  // The stream form of a unit that carries a LUT of its own: the section's
  // "^Sec" block directly followed by the LUT's "3DLB" block without its
  // settings. Returns the bytes written.
  int32_t SaveSectionWithLut(std::ostream& Stream, T3DLut& Lut);
  // Reads the two blocks in that order; the LUT only when the section was
  // read. True when both were.
  bool LoadSectionWithLut(std::istream& Stream, T3DLut& Lut);
};
