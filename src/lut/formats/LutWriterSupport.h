#pragma once
// What the LUT writers share: values with six decimals, the tag lines, the
// preset carried after the data, the nodes in either order, and the scratch
// memory of the profile writers' parallel loops.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lut/Lib3DLUT.h"

namespace vantorel::detail {

// Appends "v" with six decimals (correctly rounded, no exponent).
void AppendLutFloat(std::string& out, float v);
// Appends an integer in decimal.
void AppendLutInt(std::string& out, int64_t v);

// The "#IMAGEPROFILE" and "#INPUTGAMMA" lines of the LUT's tags, each only
// when set. BlankAfterKeyword: the .cube reader trims what follows the
// keyword, the .3dl reader keeps it as it stands, so .3dl files get none.
void AppendTagLines(std::string& out, const T3DLut& lut, bool blankAfterKeyword);

// A "#64BLOB" line and the preset as "#" + base64 lines of 76 characters;
// nothing for an empty preset.
void AppendPresetLines(std::string& out, std::string_view preset);

// The head of a .cube-shaped file: TITLE, the tag lines, "LUT_3D_SIZE N".
void AppendCubeHead(std::string& out, const T3DLut& lut);

// Every node as "R G B" lines of six decimals, red fastest.
void AppendFloatNodesRedFastest(std::string& out, const T3DLut& lut);

// The LUT's name without folder and extension, for TITLE lines; quotes
// become apostrophes so the line stays one quoted text.
std::string LutTitle(const T3DLut& lut);

// Scratch memory for the parts of parallel loops: a part takes a scratch no
// other part holds, made the first time none is free, and hands it back when
// done. A loop cut into many more parts than there are workers then touches
// fresh memory once a worker rather than once a part: new pages are faulted
// in and cleared by the system, and with several threads the memory handed
// back in between is unmapped with every core's address cache flushed.
template <class Scratch>
class TScratchPool {
public:
  template <class Body>
  void With(Body&& body) {
    std::unique_ptr<Scratch> scratch;
    {
      const std::lock_guard<std::mutex> hold(FLock);
      if (!FFree.empty()) {
        scratch = std::move(FFree.back());
        FFree.pop_back();
      }
    }
    if (!scratch) scratch = std::make_unique<Scratch>();
    std::forward<Body>(body)(*scratch);
    const std::lock_guard<std::mutex> hold(FLock);
    FFree.push_back(std::move(scratch));
  }

private:
  std::mutex FLock;
  std::vector<std::unique_ptr<Scratch>> FFree;
};

// An array of at least N values, left as they come: grown (never shrunk)
// when a part needs more, for scratch that every part writes before it reads.
template <class T>
class TScratchArray {
public:
  T* Get(size_t n) {
    if (n > FSize) {
      FData = std::make_unique_for_overwrite<T[]>(n);
      FSize = n;
    }
    return FData.get();
  }

private:
  std::unique_ptr<T[]> FData;
  size_t FSize = 0;
};

// The inverse of a 3 x 3 matrix (rows one after another), by cofactors;
// false when the matrix is singular or not finite.
bool InvertMatrix3(const double m[9], double inv[9]);

}  // namespace vantorel::detail

// The LUT with a per-channel gain that keeps its mid grey neutral (the
// grey's mean kept): "Reset White Balance" of the profile exports.
void ResetLutWhiteBalance(T3DLut& lut);
