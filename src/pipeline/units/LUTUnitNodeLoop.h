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

#include "lut/LUTColorOperations.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/units/LUTProcessing_NodeLoop.h"

namespace vantorel::detail {

// False, after reporting "Error in <Where>: In=nil" (or Out), when a LUT is
// missing.
bool HaveInAndOut(const char* Where, const TLut* In, const TLut* Out);

// "<red index> G=<green index> B=<blue index>" of node Node of a cubic LUT
// of Levels levels (red is the innermost index): what follows a report's
// " R=".
std::string NodeIndexText(int64_t Node, int32_t Levels);

// What one worker saw fail. Fail records a failure of node Node; Text is
// the report's beginning ("Exception in ProcessCL1 R="), the node indices
// follow (none when Levels is 0), and with In " InR=", " InG=" and " InB="
// with the three input values. EndsCall stops the loop after Node (see
// Stopped).
class TNodeFaults {
public:
  TNodeFaults(int32_t Levels, std::atomic<int64_t>& StopAfter) : FLevels(Levels), FStopAfter(StopAfter) {}

  void Fail(int64_t Node, const char* Text, bool EndsCall, const float* In = nullptr);
  // Whether a failure that ends the call came before Node. The nodes before
  // it are all worked, as on one thread; the workers stop at their next
  // node after it (so nodes after it that another worker had reached are
  // worked too).
  bool Stopped(int64_t Node) const { return Node > FStopAfter.load(std::memory_order_relaxed); }

  int64_t FirstNode = -1;
  std::string FirstText;
  int64_t Count = 0;

private:
  int32_t FLevels;
  std::atomic<int64_t>& FStopAfter;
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

// How a node loop may be split: parts start at multiples of Align nodes (a
// LUT's n * n nodes keep whole blue planes together), and a loop that only
// scales a value or two is better left on the caller's thread.
struct TNodeSplit {
  int64_t Align = 1;
  bool Parallel = true;
};
inline constexpr TNodeSplit kOneThread{1, false};

// Parts that a loop of Nodes nodes is split into: a few a worker when that
// much work (kUnitNodeWork a node) is worth splitting, at most one per
// aligned block. The workers take them in turn.
int NodeLoopParts(int64_t Nodes, TNodeSplit Split = {});

// Runs Body(begin, end, faults) over contiguous parts of 0 .. Nodes - 1 and
// returns when all are done, then shows the call's failures (if any) in one
// plain message box. The bodies guard their own steps; anything that still
// escapes one ends the call and is reported with the text Escaped and the
// indices of the first node of that part.
template <class Body>
void RunNodeLoop(int64_t Nodes, int32_t Levels, const char* Escaped, Body body, TNodeSplit Split = {});

// Shows the first failure (lowest node) of the parts with the count of the
// further ones; nothing when there was none.
void ReportNodeFaults(const std::vector<TNodeFaults>& Parts);

// The parts' bounds and the worker run, apart from the template.
std::vector<int64_t> NodeLoopBounds(int64_t Nodes, TNodeSplit Split = {});
void RunNodeParts(const std::vector<int64_t>& Bounds, void (*Part)(void*, size_t), void* Context);

// Whole-LUT operations of the LUT core on part of a cubic LUT: Slice
// becomes a LUT of its own holding nodes Begin .. End - 1 of Lut (whole
// blue planes: Begin and End are multiples of n * n), with Lut's colour
// space, preferences and gains; StoreSlice writes its nodes back from
// Begin. A node-wise operation on the slices gives the nodes it gives on
// the whole LUT. False when the slice cannot be allocated.
bool MakeSlice(const T3DLut& Lut, int64_t Begin, int64_t End, T3DLut& Slice);
void StoreSlice(const T3DLut& Slice, T3DLut& Lut, int64_t Begin);

// The loop of the units that change the nodes (L, a, b) of the working
// colour model in place in Lut (Nodes nodes of a LUT of Levels levels):
// Step(i, L, a, b, faults) changes node i's three values, which are then
// stored; a Step that gives false has reported a failure that ends the
// call, and its node is not stored. A node that cannot be read is reported
// with ReadFailure and its values (with Elsewhere alone when ReadFailure is
// null), a failure anywhere else in a node with Elsewhere; both end the
// call.
template <class Step>
void ForEachModelNode(T3DLut& Lut, int64_t Nodes, int32_t Levels, const char* ReadFailure, const char* Elsewhere,
                      Step step);

// ProcessColorModelConversion (In, Out, Target, Prefs) into profile or
// linear RGB, then Then(Lut, Begin, Faults) on the converted nodes, both run
// on slices of whole blue planes across the image workers: Then changes
// Lut, whose first node is node Begin of Out, in place. Out ends with the
// nodes, tags, preferences and gains of the whole-LUT conversion. A pair
// the conversion refuses, or only copies, goes to it whole first. Failures
// are reported with their text alone, naming no node.
template <class Then>
void ConvertToRGBInSlices(const T3DLut* In, T3DLut* Out, TLutColorSpace Target, const TColorModelPreferences* Prefs,
                          const char* Escaped, Then then);

template <class Body>
void RunNodeLoop(int64_t Nodes, int32_t Levels, const char* Escaped, Body body, TNodeSplit Split) {
  if (Nodes <= 0) return;
  const std::vector<int64_t> bounds = NodeLoopBounds(Nodes, Split);
  std::atomic<int64_t> stop{INT64_MAX};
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

template <class Step>
void ForEachModelNode(T3DLut& Lut, int64_t Nodes, int32_t Levels, const char* ReadFailure, const char* Elsewhere,
                      Step step) {
  float* const R = Lut.R.get();
  float* const G = Lut.G.get();
  float* const B = Lut.B.get();
  RunNodeLoop(Nodes, Levels, Elsewhere, [&](int64_t begin, int64_t end, TNodeFaults& f) {
    for (int64_t i = begin; i < end && !f.Stopped(i); ++i) {
      float in[3] = {0, 0, 0};
      try {
        in[0] = R[i];
        in[1] = G[i];
        in[2] = B[i];
      } catch (...) {
        if (ReadFailure != nullptr)
          f.Fail(i, ReadFailure, true, in);
        else
          f.Fail(i, Elsewhere, true);
        return;
      }
      try {
        double L = in[0], a = in[1], b = in[2];
        if (!step(i, L, a, b, f)) return;
        R[i] = static_cast<float>(L);
        G[i] = static_cast<float>(a);
        B[i] = static_cast<float>(b);
      } catch (...) {
        f.Fail(i, Elsewhere, true);
        return;
      }
    }
  });
}

// The pairs that the conversion changes node by node without copying the
// LUT first: into profile RGB from the working model or linear RGB, into
// linear RGB from profile RGB or the working model.
inline bool ConvertsNodeByNode(TLutColorSpace From, TLutColorSpace To) {
  return (To == lcsProfileRGB && (From == lcsCustom || From == lcsLinearRGB)) ||
         (To == lcsLinearRGB && (From == lcsProfileRGB || From == lcsCustom));
}

template <class Then>
void ConvertToRGBInSlices(const T3DLut* In, T3DLut* Out, TLutColorSpace Target, const TColorModelPreferences* Prefs,
                          const char* Escaped, Then then) {
  const int32_t n = In->NumLevels;
  const bool sliced = ConvertsNodeByNode(In->ColorSpace, Target) && n >= 1 && Out->NumLevels == n && In->NLRH == n &&
                      Out->NLRH == n && OutTakesNodesOf(*In, *Out);
  const T3DLut* source = In;
  if (!sliced) {
    ProcessColorModelConversion(In, Out, Target, Prefs);
    if (!OutTakesNodesOf(*In, *Out)) return;
    source = Out;
    if (n < 1) {
      // A LUT that is not cubic cannot be cut into planes.
      RunNodeLoop(
          Out->NodeCount, 0, Escaped, [&](int64_t, int64_t, TNodeFaults& f) { then(*Out, 0, f); }, kOneThread);
      return;
    }
  }
  const float gains[3] = {In->GainR, In->GainG, In->GainB};
  RunNodeLoop(
      In->NodeCount, 0, Escaped,
      [&](int64_t begin, int64_t end, TNodeFaults& f) {
        // Each thread keeps its slice for the next part of the same shape.
        thread_local T3DLut slice;
        if (!MakeSlice(*source, begin, end, slice)) {
          f.Fail(begin, Escaped, true);
          return;
        }
        if (sliced) ProcessColorModelConversion(&slice, &slice, Target, Prefs);
        then(slice, begin, f);
        StoreSlice(slice, *Out, begin);
      },
      TNodeSplit{int64_t(n) * n});
  if (sliced) {
    Out->ColorSpace = Target;
    Out->GainR = gains[0];
    Out->GainG = gains[1];
    Out->GainB = gains[2];
    if (Prefs != nullptr) Out->ColorModel = *Prefs;
  }
}

}  // namespace vantorel::detail
