#pragma once
// A document without a window: what the renderer hands its view is counted
// and answered with the plain values a window shows before any image is
// open.

#include <atomic>
#include <cstdint>

#include "app/document/VantorelDocument.h"

namespace vantorel::test {

class TLutViewStandIn : public ILutView {
public:
  void DisplayResult(const TImage32&) override { ++Displayed; }
  bool CalcAnalyzer(bool) override { return true; }
  uint8_t ViewChannelsMode() const override { return 0; }
  int32_t MainBitmapWidth() const override { return 0; }
  void RepaintImageView() override { ++Repainted; }
  void UpdateAnalyzerWindow() override {}
  void UpdatePicker() override {}

  std::atomic<int32_t> Displayed{0};
  std::atomic<int32_t> Repainted{0};
};

// A document without a window has no grid box for its previews.
inline const T2DEnvelopeDots* NoPreviewedLattice() { return nullptr; }

// Holds the stand-in ahead of the document that refers to it.
struct TLutViewStandInHolder {
  TLutViewStandIn View;
};

}  // namespace vantorel::test
