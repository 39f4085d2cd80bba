#pragma once
// A preset with its own controllers array and test controls standing in for
// the main window's: each control has a controller number and is bound to a
// parameter of the preset (or to none), its normalised value mapped onto an
// integer parameter by a number of steps. Used by the preset stream tests.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/Report.h"
#include "pipeline/Controllers.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/VantorelPreset.h"
#include "platform/PlatformMessages.h"

namespace vantorel::test {

// The stream readers as the document calls them: what they report is shown
// in plain boxes.
inline bool ReadV1Shown(TVantorelPreset& Preset, std::istream& Stream, const std::string& Name, int32_t& Version,
                        bool Lock) {
  TReport report;
  const bool read = Preset.LoadPresetFromStream(Stream, Name, Version, Lock, report);
  report.HandTo(&PlainMessageBox);
  return read;
}
inline bool ReadV2Shown(TVantorelPreset& Preset, std::istream& Stream, const std::string& Name, int32_t& Version) {
  TReport report;
  const bool read = Preset.LoadV2PresetFromStream(Stream, Name, Version, report);
  report.HandTo(&PlainMessageBox);
  return read;
}

class TPresetTestControl : public TController {
public:
  TPresetTestControl(int32_t Number, int32_t Steps) : FSteps(Steps) {
    ControllerNumber = Number;
    Name = "Control" + std::to_string(Number);
  }
  std::string ClassName() const override { return "TPresetTestControl"; }
  float GetControllerValueS() override { return FValue; }
  void SetControllerValueSSilent(float V) override { FValue = V; }
  void SetControllerValueS(float V) override {
    FValue = V;
    Write();
  }
  int32_t GetControllerValue() override { return static_cast<int32_t>(std::lround(FValue * static_cast<float>(FSteps))); }
  void SetControllerValueSilent(int32_t V) override { FValue = static_cast<float>(V) / static_cast<float>(FSteps); }
  void SetControllerValue(int32_t V) override {
    SetControllerValueSilent(V);
    Write();
  }

private:
  void Write() {
    ++ChangeLock;
    if (auto* s = dynamic_cast<TControlledParameterSingle*>(Parameter)) s->SetValue(FValue);
    if (auto* i = dynamic_cast<TControlledParameterInteger*>(Parameter)) i->SetValue(GetControllerValue());
    --ChangeLock;
  }
  int32_t FSteps;
  float FValue = 0.0f;
};

struct TPresetRig {
  TControllersArray Array;
  TVantorelPreset Preset{&Array};
  std::vector<std::unique_ptr<TPresetTestControl>> Controls;

  TPresetRig() = default;
  TPresetRig(const TPresetRig&) = delete;
  TPresetRig& operator=(const TPresetRig&) = delete;
  ~TPresetRig() { Controls.clear(); }

  // Registers a control under Number, bound to P (which may be null).
  TPresetTestControl* Bind(int32_t Number, TControlledParameter* P, int32_t Steps = 1) {
    Controls.push_back(std::make_unique<TPresetTestControl>(Number, Steps));
    TPresetTestControl* c = Controls.back().get();
    c->SetControllersArray(&Array);
    if (P != nullptr) c->ConnectToParameter(P, true);
    return c;
  }
  TController* Control(int32_t Number) const { return Array.Slot(Number); }

  std::string SaveV1(bool WithSettings = false) {
    std::ostringstream s;
    Preset.SavePresetToStream(s, WithSettings);
    return s.str();
  }
  bool LoadV1(const std::string& Bytes, int32_t& Version, bool Lock = false, const std::string& Name = "test.vrp") {
    std::istringstream s(Bytes);
    return ReadV1Shown(Preset, s, Name, Version, Lock);
  }
};

}  // namespace vantorel::test
