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
  FHost.CalcLut();
  try {
    // The calculation ends only when its completion has run.
    CallOnGuiThreadAndWait([this] { FHost.LUTCalculationFinished(); });
  } catch (...) {
    // The handler reports its own failures; the thread carries on.
  }
}
