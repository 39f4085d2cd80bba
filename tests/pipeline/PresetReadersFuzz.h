#pragma once
// One input through the preset's readers: the "VRPS" stream, the "VRP2"
// stream and the .lux text, each read into a preset that already holds its
// fixed pipeline. Shared by the libFuzzer target (fuzz/PresetReaders_fuzz.cpp)
// and the test that replays its corpus. Besides memory faults it checks what
// the readers promise: the mask is unlocked after every read, the unit
// references point at the chain's units, a "VRP2" stream the chain refused
// leaves the chain as it was, and the preset still evaluates.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/Report.h"
#include "base/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "platform/PlatformMessages.h"

namespace vantorel::test {

inline std::vector<std::string>& PresetFuzzReports() {
  static std::vector<std::string> reports;
  return reports;
}

inline void PresetFuzzRecord(const std::string& text) { PresetFuzzReports().push_back(text); }

inline std::string PresetFuzzChainBytes(TVantorelPreset& p) {
  std::ostringstream s;
  p.Chain->SaveToStream(s);
  return s.str();
}

inline std::string PresetFuzzReferences(TVantorelPreset& p) {
  const TLUTEffectChain& c = *p.Chain;
  auto same = [&](const void* ref, TLUTEffectType type) { return ref == static_cast<const void*>(c.FindUnitOfType(type)); };
  if (!same(p.Master, 15) || !same(p.Mask, 17) || !same(p.ExternalLUT, 16) || !same(p.ABGrid, 7) ||
      !same(p.Curves2D, 14))
    return "unit references out of step with the chain";
  if (p.Chain->BlockCount() != p.Chain->Count()) return "units and blocks out of step";
  return {};
}

inline std::string PresetFuzzEvaluate(TVantorelPreset& p) {
  p.Chain->SetLutSize(3);
  T3DLut result;
  p.Chain->Process(result, nullptr);
  if (result.NumLevels != 3) return "no result LUT";
  return {};
}

inline std::string PresetFuzzMaskUnlocked(TVantorelPreset& p) {
  if (p.Mask == nullptr) return {};
  if (p.Mask->MaskType->Isolate != 0 || p.Mask->Curve1->Isolate != 0 || p.Mask->ReferenceColor->Isolate != 0 ||
      p.Mask->Mask3D.KeepOnLoad != 0)
    return "mask left locked";
  return {};
}

inline std::string PresetReadersFuzzCheck(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    TVantorelPreset p(nullptr);
    std::istringstream s(bytes);
    int32_t version = 0;
    TReport report;
    p.LoadPresetFromStream(s, "fuzz.vrp", version, (size & 1) != 0, report);
    if (std::string e = PresetFuzzMaskUnlocked(p); !e.empty()) return "VRPS: " + e;
    if (p.Mode != 1) return "VRPS: not the fixed pipeline";
    if (std::string e = PresetFuzzReferences(p); !e.empty()) return "VRPS: " + e;
    if (std::string e = PresetFuzzEvaluate(p); !e.empty()) return "VRPS: " + e;
  }
  {
    TVantorelPreset p(nullptr);
    const std::string before = PresetFuzzChainBytes(p);
    PresetFuzzReports().clear();
    std::istringstream s(bytes);
    int32_t version = 0;
    TReport report;
    const bool read = p.LoadV2PresetFromStream(s, "fuzz.vrp", version, report);
    if (std::string e = PresetFuzzReferences(p); !e.empty()) return "VRP2: " + e;
    // A graph the chain refused leaves the chain as it was.
    const bool refused = !read && PresetFuzzReports().size() == 1 &&
                         PresetFuzzReports()[0].rfind("Failed to read EffectChain from stream", 0) == 0;
    if (refused && PresetFuzzChainBytes(p) != before) return "VRP2: refused chain changed";
    if (std::string e = PresetFuzzEvaluate(p); !e.empty()) return "VRP2: " + e;
  }
  {
    TVantorelPreset p(nullptr);
    p.SetFromXML(bytes);
    p.BindUnits();
    if (std::string e = PresetFuzzReferences(p); !e.empty()) return "lux: " + e;
    if (std::string e = PresetFuzzEvaluate(p); !e.empty()) return "lux: " + e;
  }
  return {};
}

// The libFuzzer entry's body: reports and message boxes stay quiet.
inline std::string PresetReadersFuzzOne(const uint8_t* data, size_t size) {
  const TShowMessageProc previous = SetShowMessageProc(&PresetFuzzRecord);
  ScopedRecordingSink boxes;
  std::string problem = PresetReadersFuzzCheck(data, size);
  SetShowMessageProc(previous);
  return problem;
}

}  // namespace vantorel::test
