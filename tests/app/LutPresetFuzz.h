#pragma once
// One input through the road a LUT file's preset takes: the "#64BLOB" lines
// collected by both LUT text readers, decoded, and the bytes read by the
// preset's readers with their own checks. Shared by the libFuzzer target
// (fuzz/LutPreset_fuzz.cpp) and the test that replays its corpus.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/document/PresetFiles.h"
#include "pipeline/PresetReadersFuzz.h"

namespace vantorel::test {

inline std::string LutPresetFuzzOne(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (TLutPresetReader reader : {TLutPresetReader::Cube, TLutPresetReader::ThreeDL}) {
    const std::optional<std::string> preset = ExtractLutPreset(text, "fuzz", reader);
    // The lines are collected the same way every time.
    if (preset != ExtractLutPreset(text, "fuzz", reader)) return "extraction not repeatable";
    if (!preset) continue;
    const std::string problem =
        PresetReadersFuzzOne(reinterpret_cast<const uint8_t*>(preset->data()), preset->size());
    if (!problem.empty()) return (reader == TLutPresetReader::Cube ? "cube: " : "3dl: ") + problem;
  }
  return {};
}

}  // namespace vantorel::test
