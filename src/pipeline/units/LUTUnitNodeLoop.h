#pragma once
// The node loop of the working-model units: every node of a LUT, split into
// contiguous node ranges across the image workers, with the per-node
// failure report that those units share. A failing node is not shown on
// its own (a 65-level LUT has 274,625 nodes, and the loop runs on the
// calculator thread): the call collects its failures and shows the first
// one, in node order, with the count of the others, in one plain message
// box after the loop.
//
// The workers only ever write the node they work on, so a body that reads
// and writes node i alone gives the same LUT on any number of threads, also
// when the input and the output are the same LUT.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "lut/LibLUT.h"

namespace vantorel::detail {

// Out has planes of In's node count, so a loop over In's nodes stays inside
// it. A conversion that refused the pair has reported already.
inline bool HoldsNodesOf(const TLut& Out, const TLut& In) {
  return In.R && In.G && In.B && Out.R && Out.G && Out.B && Out.NodeCount == In.NodeCount && In.NodeCount > 0;
}

// False, after reporting "Error in <Where>: In=nil" (or Out), when a LUT is
// missing.
bool HaveInAndOut(const char* Where, const TLut* In, const TLut* Out);

// "<red index> G=<green index> B=<blue index>" of node Node of a cubic LUT
// of Levels levels (red is the innermost index): what follows a report's
// " R=".
std::string NodeIndexText(int64_t Node, int32_t Levels);

// What one worker saw fail. Fail records a failure of node Node; Text is
// the report's beginning ("Exception in ProcessCL1 R="), the node indices
// follow (none when Levels is 0). With In, " InR=", " InG=" and " InB=" and the three input values
// follow as well. EndsCall stops every worker before its next node.
class TNodeFaults {
 public:
  TNodeFaults(int32_t Levels, std::atomic<bool>& Stop) : FLevels(Levels), FStop(Stop) {}

  void Fail(int64_t Node, const char* Text, bool EndsCall, const float* In = nullptr);
  // A failure that ended the call has been seen by some worker.
  bool Stopped() const { return FStop.load(std::memory_order_relaxed); }

  int64_t FirstNode = -1;
  std::string FirstText;
  int64_t Count = 0;

 private:
  int32_t FLevels;
  std::atomic<bool>& FStop;
};

// Runs Step; when it throws, records a failure of Node (see Fail) and
// gives false.
template <class Step>
inline bool GuardedStep(TNodeFaults& Faults, int64_t Node, const char* Text, bool EndsCall, Step&& step) {
  try {
    step();
    return true;
  } catch (...) {
    Faults.Fail(Node, Text, EndsCall);
    return false;
  }
}

// Threads that a loop of Nodes nodes is split into: one below a few
// thousand nodes (the threads would cost more than they save), otherwise
// the image workers' thread count.
int NodeLoopParts(int64_t Nodes);

// Runs Body(begin, end, faults) over contiguous parts of 0 .. Nodes - 1 and
// returns when all are done, then shows the call's failures (if any) in one
// plain message box. The bodies guard their own steps; anything that still
// escapes one ends the call and is reported with the text Escaped and the
// indices of the first node of that part.
template <class Body>
void RunNodeLoop(int64_t Nodes, int32_t Levels, const char* Escaped, Body body);

// Shows the first failure (lowest node) of the parts with the count of the
// further ones; nothing when there was none.
void ReportNodeFaults(const std::vector<TNodeFaults>& Parts);

// The parts' bounds and the worker run, apart from the template.
std::vector<int64_t> NodeLoopBounds(int64_t Nodes);
void RunNodeParts(const std::vector<int64_t>& Bounds, void (*Part)(void*, size_t), void* Context);

template <class Body>
void RunNodeLoop(int64_t Nodes, int32_t Levels, const char* Escaped, Body body) {
  if (Nodes <= 0) return;
  const std::vector<int64_t> bounds = NodeLoopBounds(Nodes);
  std::atomic<bool> stop{false};
  std::vector<TNodeFaults> faults(bounds.size() - 1, TNodeFaults(Levels, stop));
  struct TContext {
    const std::vector<int64_t>& Bounds;
    std::vector<TNodeFaults>& Faults;
    Body& Fn;
    const char* Escaped;
  } context{bounds, faults, body, Escaped};
  RunNodeParts(
      bounds,
      [](void* c, size_t part) {
        auto& ctx = *static_cast<TContext*>(c);
        TNodeFaults& f = ctx.Faults[part];
        try {
          ctx.Fn(ctx.Bounds[part], ctx.Bounds[part + 1], f);
        } catch (...) {
          f.Fail(ctx.Bounds[part], ctx.Escaped, true);
        }
      },
      &context);
  ReportNodeFaults(faults);
}

}  // namespace vantorel::detail
