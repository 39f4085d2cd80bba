#pragma once
// One input through every reader of the parameter data model: the "EnvG"
// curve block, the "^Sec" section block, the "CtrV" controller block and the
// section text. Shared by the libFuzzer target (fuzz/ParamsReaders_fuzz.cpp)
// and the test that replays its corpus.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/Controllers.h"
#include "lut/EnvelopeDots.h"

namespace vantorel::test {

class FuzzUnit : public TSectionPreset {
public:
  FuzzUnit() : TSectionPreset(nullptr, nullptr, "Unit") {
    CreateParameter<TControlledParameterSingle>("Exposure", 0.5f);
    CreateParameter<TControlledParameterInteger>("Mode", 1);
    auto* inner = CreateParameter<TSectionPreset>("Inner");
    inner->CreateParameter<TControlledParameterSingle>("Gain", 1.0f);
    inner->CreateParameter<TSectionPreset>("Deeper")->CreateParameter<TControlledParameterInteger>("Flag", 0);
  }
};

class FuzzControl : public TController {
public:
  FuzzControl(int32_t number, int32_t count) {
    ControllerNumber = number;
    ControllersCount = count;
    Sub.assign(static_cast<size_t>(count), 0.0f);
  }
  float GetControllerValueS() override { return ControllersCount > 1 ? TController::GetControllerValueS() : Value; }
  void SetControllerValueS(float V) override {
    Value = V;
    TController::SetControllerValueS(V);
  }
  void SetControllerValueSSilent(float V) override { Value = V; }
  float GetSubValueS(int32_t I) override { return Sub.at(static_cast<size_t>(I)); }
  void SetSubValueS(int32_t I, float V) override { Sub.at(static_cast<size_t>(I)) = V; }
  float Value = 0.0f;
  std::vector<float> Sub;
};

inline void FuzzQuiet(const std::string&) {}

inline int ParamsReadersFuzzOne(const uint8_t* data, size_t size) {
  const TShowMessageProc previous = SetShowMessageProc(&FuzzQuiet);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    TEnvelopeDots curve;
    curve.SetKind(0);
    std::istringstream s(bytes);
    if (curve.LoadFromStream(s)) {
      for (int x = -100; x <= 16500; x += 97) (void)curve.GetValueS(static_cast<float>(x));
      curve.SetCyclic(true);
      for (int x = 0; x <= 16384; x += 211) (void)curve.GetValueS(static_cast<float>(x));
      curve.NaturalSpline = 1;
      curve.Changed();
      for (int x = 0; x <= 16384; x += 211) (void)curve.GetValueS(static_cast<float>(x));
      curve.SortAndFix();
      curve.MakeMonotonous();
    }
  }
  {
    FuzzUnit unit;
    std::istringstream s(bytes);
    unit.LoadFromStream(s);
    unit.SetFromXML(bytes);
  }
  {
    TControllersArray array;
    FuzzControl a(1, 1), b(3, 4), c(1499, 1);
    a.SetControllersArray(&array);
    b.SetControllersArray(&array);
    c.SetControllersArray(&array);
    std::istringstream s(bytes);
    array.LoadFromStream(s);
  }
  SetShowMessageProc(previous);
  return 0;
}

}  // namespace vantorel::test
