#pragma once
// One input through the readers of lattices: the "DGRD" block, the grid
// value (tag and block) and the grid text. Shared by the libFuzzer target
// (fuzz/GridReaders_fuzz.cpp) and the test that replays its corpus.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/Envelope2DDots.h"

namespace vantorel::test {

inline void GridFuzzQuiet(const std::string&) {}

// A sink that drops the boxes of ShowMessageAppend and the plain message box.
class GridFuzzSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest&) override { return false; }
};

// Exercises what a successfully read lattice is used for, so that a reader
// that accepts an inconsistent lattice shows up as a crash here.
inline void GridFuzzUse(T2DEnvelopeDots& L) {
  for (float x = -1200; x <= 1200; x += 600)
    for (float y = -1200; y <= 1200; y += 600) {
      float px = x, py = y, z = 0, s = 0;
      L.Interpolation(px, py, z);
      px = x, py = y;
      L.InterpolationSelection(px, py, z, s);
    }
  if (int64_t(L.Cols) * L.Rows <= 400) L.InterpolateUntouchedDots();
  std::ostringstream out;
  L.SaveToStream(out, L.Name);
}

inline int GridReadersFuzzOne(const uint8_t* data, size_t size) {
  const TShowMessageProc previous = SetShowMessageProc(&GridFuzzQuiet);
  auto prevSink = SetMessageSink(std::make_shared<GridFuzzSink>());
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    T2DEnvelopeDots L;
    L.SetBounds(-1000, -1000, 1000, 1000);
    L.SetNumberOfDotsCol(4);
    L.SetNumberOfDotsRow(3);
    L.InitializeRectangular(true);
    std::istringstream s(bytes);
    if (L.LoadFromStream(s, true)) GridFuzzUse(L);
  }
  {
    TControlledParameterGrid g(nullptr, nullptr, "Grid", 3, 3, -1000, 1000, -1000, 1000);
    std::istringstream s(bytes);
    if (g.LoadFromStream(s)) GridFuzzUse(*g.Lattice);
  }
  {
    TControlledParameterGrid g(nullptr, nullptr, "Grid", 3, 3, -1000, 1000, -1000, 1000);
    if (bytes.size() <= 65536 && g.SetFromXML(bytes)) GridFuzzUse(*g.Lattice);
  }
  SetMessageSink(prevSink);
  SetShowMessageProc(previous);
  ResetShowMessageState();
  return 0;
}

}  // namespace vantorel::test
