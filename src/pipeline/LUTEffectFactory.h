#pragma once
// The effect types: every adjustment stage is made by CreateLUTEffect from
// its code (0..17), and the code is what the chain's blocks, its "Chai"
// stream and its text form store. The table fixes, per code, the class, the
// section name under which the unit's settings are stored, the diagram label
// and how the chain feeds and calls the unit.

#include <array>
#include <cstdint>

#include "pipeline/units/LUTProcessingUnit.h"

class TLUTEffectChain;

inline constexpr int32_t LUTEffectTypeCount = 18;

struct TLUTEffectTypeInfo {
  const char* ClassName;
  const char* SectionName;
  const char* ShortName;  // the block's label in the diagram; empty: the section name
  uint8_t ProcessingKind;
  TLutColorSpace ColorModel;
};

// Indexed by the effect type code.
extern const std::array<TLUTEffectTypeInfo, LUTEffectTypeCount> LUTEffectTypes;

// Types that have an editor page of their own; only their blocks can be the
// chain's active block, and the diagram marks them.
inline constexpr std::array<bool, LUTEffectTypeCount> EffectHasEditor = {
    false, false, false, false, false, true, true, true, true, true, false, false, false, true, true, true, true, true};

// A new unit of the type, owned by the caller, with Owner as its owner and in
// no parameter list (the chain puts it into its own list); its EffectType is
// Type. A code outside 0..17 shows "Error in CreateLUTEffect, et=<code>" in a
// plain message box and gives nullptr.
TLUTProcessingUnit* CreateLUTEffect(TLUTEffectType Type, TLUTEffectChain* Owner);
