#pragma once
// A document without a window: what it asks of its view is counted and
// answered with the plain values a window shows before any image is open.

#include <atomic>
#include <cstdint>

#include "app/document/VantorelDocument.h"

namespace vantorel::test {

class TDocumentViewStandIn : public TDocumentView {
public:
  void DisplayResult(const TImage32&) override { ++Displayed; }
  bool CalcAnalyzer(bool) override { return true; }
  uint8_t ViewChannelsMode() const override { return 0; }
  int32_t MainBitmapWidth() const override { return 0; }
  void RepaintImageView() override { ++Repainted; }
  void UpdateAnalyzerWindow() override {}
  void UpdatePicker() override {}
  int GetWorkingColorSpace() const override { return 0; }
  const T2DEnvelopeDots* ActiveGridLattice() const override { return nullptr; }
  void AfterLutCalculation() override { ++Calculated; }
  void ShowResultView() override {}

  std::atomic<int32_t> Displayed{0};
  std::atomic<int32_t> Repainted{0};
  std::atomic<int32_t> Calculated{0};
};

// Holds the stand-in ahead of the document that refers to it.
struct TDocumentViewStandInHolder {
  TDocumentViewStandIn View;
};

}  // namespace vantorel::test
