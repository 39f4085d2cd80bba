#include "lut/LibLUT.h"

#include <algorithm>
#include <new>

#include "platform/PlatformMessages.h"

TLut::~TLut() { FreeData(); }

void TLut::FreeData() {
  R.reset();
  G.reset();
  B.reset();
  W.reset();
  NumLevels = 0;
  NodeCount = 0;
}

void TLut::SetNil(TLut* Lut) {
  if (Lut == nullptr) {
    PlainMessageBox("TLUT.SetNil Error! T3DLut not created!");
    return;
  }
  // A fresh LUT owns no planes; should one hold some, the planes are owned
  // here and go with their references rather than being left behind.
  Lut->NumLevels = 0;
  Lut->NodeCount = 0;
  Lut->R.reset();
  Lut->G.reset();
  Lut->B.reset();
  Lut->W.reset();
}

void TLut::Clear() {
  if (!R) return;
  std::fill_n(R.get(), NodeCount, 0.0f);
  if (G) std::fill_n(G.get(), NodeCount, 0.0f);
  if (B) std::fill_n(B.get(), NodeCount, 0.0f);
  NotifyChange();
}

bool TLut::AllocPlanes(int32_t Count) {
  R.reset();
  G.reset();
  B.reset();
  W.reset();
  if (Count <= 0) return false;
  try {
    R = std::make_unique<float[]>(static_cast<size_t>(Count));
    G = std::make_unique<float[]>(static_cast<size_t>(Count));
    B = std::make_unique<float[]>(static_cast<size_t>(Count));
    W = std::make_unique<float[]>(static_cast<size_t>(Count));
  } catch (const std::bad_alloc&) {
    R.reset();
    G.reset();
    B.reset();
    W.reset();
    return false;
  }
  return true;
}
