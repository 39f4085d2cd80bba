#pragma once
// TLut: the storage shared by the 1-D and 3-D LUTs: a name, four float32
// planes of NodeCount entries (R, G, B and the work plane W), three channel
// gains, the effect units' cache flag and a change event.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TLut;
using TLutChangeEvent = std::function<void(TLut&)>;

class TLut {
public:
  TLut() = default;
  virtual ~TLut();
  TLut(const TLut&) = delete;
  TLut& operator=(const TLut&) = delete;

  // Releases the planes; NumLevels and NodeCount become 0, nothing else changes.
  void FreeData();
  // Empties a freshly made LUT: NumLevels and NodeCount 0, no planes.
  // Reports a null Lut and does nothing else.
  static void SetNil(TLut* Lut);
  // Zeroes R, G and B (W is kept) and calls OnChange; nothing without planes.
  void Clear();

  // Whether all four planes are allocated.
  bool HasPlanes() const { return R && G && B && W; }

  std::string Name;  // UTF-8 in memory, UTF-16 in the LUT blocks
  std::string Author;
  int32_t NumLevels = 0;
  uint8_t KeepOnLoad = 0;
  int32_t NodeCount = 0;
  std::unique_ptr<float[]> R, G, B, W;
  float GainR = 0.0f, GainG = 0.0f, GainB = 0.0f;
  uint8_t Computed = 0;
  TLutChangeEvent OnChange;

protected:
  // Allocates the four planes of Count entries, zero-filled; false (and no
  // planes) when memory runs out. Releases planes held before.
  bool AllocPlanes(int32_t Count);
  void NotifyChange() {
    if (OnChange) OnChange(*this);
  }
};
