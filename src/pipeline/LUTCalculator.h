#pragma once
// The thread that computes the adjustment LUT away from the GUI thread. The
// GUI raises a request after an edit and kicks the thread; requests that
// arrive during a calculation coalesce into exactly one more. Each
// calculation runs the host's CalcLut here and its completion handler on the
// GUI thread. The GUI thread pauses the thread (Pause, which waits at most
// three seconds and says whether the thread is idle) around a calculation
// it runs itself. A calculation the host gives up for a newer request
// hands nothing to the GUI thread.

#include <cstdint>

#include "pipeline/LutHost.h"
#include "pipeline/RequestThread.h"

class TLUTCalculator : public TRequestThread {
public:
  // The thread starts at the first Kick.
  explicit TLUTCalculator(ILutHost& host);
  ~TLUTCalculator() override;

  // Kick alone asks for nothing: the host calls Request just before.
  void Kick() { Wake(); }
  uint64_t Calculations() const { return Runs(); }

protected:
  void Run() override;

private:
  ILutHost& FHost;
};
