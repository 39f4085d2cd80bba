#include "pipeline/LUTCalculator.h"

#include "base/DebugLog.h"
#include "platform/GuiCalls.h"

TLUTCalculator::TLUTCalculator(ILutHost& host)
    : TRequestThread(std::chrono::seconds(3), "TLUTCalculator Finished"), FHost(host) {}

TLUTCalculator::~TLUTCalculator() {
  Terminate();
  if (DebugMode) DebugLogAdd("TLUTCalculator.Destroy");
}

void TLUTCalculator::Run() {
  // A calculation given up for a newer one has nothing to hand over: the
  // newer one's completion follows.
  if (!FHost.CalcLut()) return;
  // The new LUT and stages are published whole: the completion shares
  // nothing with the next calculation, so this thread goes on at once (a
  // GUI thread busy with a drag never holds the next calculation back).
  PostToGuiThread([this] {
    try {
      FHost.LUTCalculationFinished();
    } catch (...) {
      // The handler reports its own failures.
    }
  });
}
