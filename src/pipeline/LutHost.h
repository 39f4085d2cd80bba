#pragma once
// What the LUT calculator and renderer threads need of their host (the
// document: the LUT and the images) and of the view that shows the result
// (the image view's feed). The viewer and the display transforms live in
// higher layers and are reached only through ILutView; tests use fakes.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/Images.h"
#include "base/ImagesVariableBits.h"
#include "lut/Lib3DLUT.h"

class ILutHost {
public:
  virtual ~ILutHost() = default;

  // Start-up is complete.
  virtual bool Ready() const = 0;
  // Computes the current preset's LUT and publishes it as the current LUT
  // (on the calculator thread, or on the GUI thread between Pause and
  // Unpause). Reports its own failures. False when it stopped for a newer
  // calculation asked for meanwhile and published nothing.
  virtual bool CalcLut() = 0;
  // GUI thread: a calculation is complete; requests a render.
  virtual void LUTCalculationFinished() = 0;
  // The current LUT as published whole; nullptr before the first.
  virtual std::shared_ptr<const T3DLut> CurrentLut() const = 0;
  // The viewport-sized image to render and the image the LUT writes; the
  // GUI thread replaces them only while the renderer is paused.
  virtual TImageVBPP& ProcessingImage() = 0;
  virtual TImage32& ResultImage() = 0;
};

// What the renderer hands each finished pass to.
class ILutView {
public:
  virtual ~ILutView() = default;

  // The analysis of the result (renderer thread); false when it failed.
  virtual bool CalcAnalyzer(bool vectorscopeOnly) = 0;
  virtual uint8_t ViewChannelsMode() const = 0;
  // Width of the viewer's processed-view bitmap (for the debug log).
  virtual int32_t MainBitmapWidth() const = 0;
  // Renderer thread: converts the result into the viewer's processed-view
  // bitmap through the proofing or monitor transform and marks the viewer
  // ready to paint, both in one step.
  virtual void DisplayResult(const TImage32& result) = 0;
  // GUI thread refreshes, called by the renderer in this order.
  virtual void RepaintImageView() = 0;
  virtual void UpdateAnalyzerWindow() = 0;
  virtual void UpdatePicker() = 0;
};

// The current LUT: replaced whole by the calculator, read whole by the
// renderer, never half-written.
class TCurrentLut {
public:
  std::shared_ptr<const T3DLut> Load() const { return FLut.load(); }
  void Store(std::shared_ptr<const T3DLut> lut) { FLut.store(std::move(lut)); }

private:
  std::atomic<std::shared_ptr<const T3DLut>> FLut;
};
