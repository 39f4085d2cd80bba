#pragma once
// A document without a window, for the benchmarks that time the document
// alone: what the renderer hands its view is answered at once with the plain values
// a window shows before any image is open, so the figures hold the
// document's work and nothing of a window's.

#include <cstdint>

#include "app/document/VantorelDocument.h"

namespace vantorel::bench {

class TBenchDocumentView : public ILutView {
public:
  void DisplayResult(const TImage32&) override {}
  bool CalcAnalyzer(bool) override { return true; }
  uint8_t ViewChannelsMode() const override { return 0; }
  int32_t MainBitmapWidth() const override { return 0; }
  void RepaintImageView() override {}
  void UpdateAnalyzerWindow() override {}
  void UpdatePicker() override {}
};

// The document with its controllers and its default preset, as the window's
// creation leaves them; the view is made ahead of the document that refers
// to it.
struct TBenchDocument {
  TBenchDocumentView View;
  TVantorelDocument Doc{View, [] { return static_cast<const T2DEnvelopeDots*>(nullptr); }};
  TBenchDocument() {
    Doc.CreateControllersArray();
    Doc.CreatePreset();
  }
};

}  // namespace vantorel::bench
