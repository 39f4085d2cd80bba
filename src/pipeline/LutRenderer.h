#pragma once
// The thread that applies the current LUT to the host's processing image,
// has the host analyse and display the result, and then has the GUI thread
// repaint the viewer, the analyser window and the colour picker. Each pass
// holds the current LUT as the calculator published it (immutable, shared:
// nothing is copied), so the calculator may publish a new one meanwhile.
// The LUT is applied through OpenCL or in eight stripes of rows, which run
// on the program's worker pool.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Images.h"
#include "base/ImagesVariableBits.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/LutHost.h"
#include "pipeline/RequestThread.h"

class TCLLUTProcessor;

// Applies a LUT to one band; the default is T3DLut::ProcessImageVBPP (8-bit
// bands without dithering, 16-bit bands with the alpha blend).
using TStripeProcessor = std::function<void(const T3DLut& lut, const TImageVBPP& source, TImage32& result)>;

// The rows of stripe Index (0..Count-1) of an image of Height rows.
struct TStripeRows {
  int32_t First = 0;
  int32_t Count = 0;
};
TStripeRows StripeRows(int32_t height, int32_t index, int32_t count);

class TLutRenderer : public TRequestThread {
public:
  static constexpr int StripeCount = 8;

  TLutRenderer(ILutHost& host, ILutView& view, bool useOpenCL);
  ~TLutRenderer() override;

  // GUI thread: asks for a pass (the thread starts at the first request).
  // Pause waits at most five seconds; the host pauses the renderer before it
  // replaces the images.
  void RequestPass(bool useOpenCL);

  int32_t StageCounter() const { return FStage; }
  uint64_t Passes() const { return Runs(); }
  // The OpenCL processor when one was made (the preferences show its state).
  TCLLUTProcessor* OpenCLProcessor() const { return FOpenCL.get(); }
  // Replaces the stripe processing (tests that make a stripe fail); set
  // while no pass runs.
  void SetStripeProcessor(TStripeProcessor processor);

protected:
  void Run() override;

private:
  bool ApplyOpenCL(const T3DLut& lut, const TImageVBPP& source, TImage32& result);
  bool ApplyStripes(const T3DLut& lut, const TImageVBPP& source, TImage32& result);
  void Report(const std::string& text);

  ILutHost& FHost;
  ILutView& FView;
  TStripeProcessor FProcessor;
  std::unique_ptr<TCLLUTProcessor> FOpenCL;
  bool FOpenCLTried = false;
  std::atomic<bool> FUseOpenCL{false};
  std::atomic<int32_t> FStage{0};
};
