#pragma once
// Small units and helpers for the effect chain tests: each unit counts its
// calls and leaves a visible, order-dependent mark on the LUT, so that a test
// sees which blocks were computed and in what order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lut/Lib3DLUT.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/units/LUTProcessingUnit.h"

namespace vantorel::test {

// R := R * Scale + Offset; active while "Active" is above 0. Carries the
// type of an ordinary single-input unit (type 0 is the input block).
class TAffineTestUnit : public TLUTProcessingUnit {
public:
  TAffineTestUnit(TSectionPreset* Owner, const std::string& Name, float Scale, float Offset)
      : TLUTProcessingUnit(Owner, nullptr, Name) {
    EffectType = 11;
    this->Scale = CreateParameter<TControlledParameterSingle>("Scale", Scale);
    this->Offset = CreateParameter<TControlledParameterSingle>("Offset", Offset);
    Active = CreateParameter<TControlledParameterInteger>("Active", 1);
  }
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences*) override {
    ++Calls;
    Out->CopyFrom(In);
    for (int32_t i = 0; i < Out->NodeCount; ++i) Out->R[i] = Out->R[i] * Scale->Value + Offset->Value;
  }
  bool IsActive() override { return Active->GetBoolean(); }

  TControlledParameterSingle* Scale = nullptr;
  TControlledParameterSingle* Offset = nullptr;
  TControlledParameterInteger* Active = nullptr;
  int Calls = 0;
};

// Kind 3: R := Wet.R + 2 * Dry.R, G and B from Wet.
class TCombineTestUnit : public TLUTProcessingUnit {
public:
  explicit TCombineTestUnit(TSectionPreset* Owner) : TLUTProcessingUnit(Owner, nullptr, "Combine") {
    ProcessingKind = pkProcessCombine;
    EffectType = 15;
  }
  void ProcessCombine(T3DLut* Wet, T3DLut* Dry, T3DLut* Out, const TColorModelPreferences*) override {
    ++Calls;
    Out->CopyFrom(Wet);
    for (int32_t i = 0; i < Out->NodeCount; ++i) Out->R[i] = Wet->R[i] + 2 * Dry->R[i];
  }
  int Calls = 0;
};

// Kind 4: remembers the LUTs it was handed; the output copies input 1.
class TMaskTestUnit : public TLUTProcessingUnit {
public:
  explicit TMaskTestUnit(TSectionPreset* Owner) : TLUTProcessingUnit(Owner, nullptr, "MaskTest") {
    ProcessingKind = pkProcessMask;
    EffectType = 17;
  }
  void ProcessMask(T3DLut* In, T3DLut* In2, T3DLut* In3, T3DLut* Mask, T3DLut* Out,
                   const TColorModelPreferences*) override {
    ++Calls;
    Seen = {In, In2, In3, Mask};
    MaskLevels = Mask != nullptr ? Mask->NumLevels : -1;
    Out->CopyFrom(In);
  }
  std::vector<T3DLut*> Seen;
  int32_t MaskLevels = -1;
  int Calls = 0;
};

// Appends a unit as InsertEffect does; returns it.
template <class T, class... Args>
T* AppendTestUnit(TLUTEffectChain& chain, Args&&... args) {
  auto unit = std::make_unique<T>(&chain, std::forward<Args>(args)...);
  T* raw = unit.get();
  chain.InsertBlock(std::move(unit), 999);
  return raw;
}

// "0>1>2" style: for each block, its input 1 (".." for none), then the output.
inline std::string Input1s(const TLUTEffectChain& chain) {
  std::string s;
  for (const TLUTEffectBlock& b : chain.Blocks) s += (s.empty() ? "" : " ") + std::to_string(b.Input1);
  return s + " | out " + std::to_string(chain.OutputBlockIndex);
}

// Every link of every block, then the output: a snapshot to compare.
inline std::vector<int32_t> Layout(const TLUTEffectChain& chain) {
  std::vector<int32_t> v;
  for (const TLUTEffectBlock& b : chain.Blocks) v.insert(v.end(), {b.EffectType, b.Input1, b.Input2, b.Input3});
  v.push_back(chain.OutputBlockIndex);
  return v;
}

}  // namespace vantorel::test
