/*
 * Splits a LUT's nodes into ranges, runs a part function on them across the image workers and
 * turns the failures into one message. NodeLoopBounds makes the ranges, RunNodeParts hands them
 * out by index, and ReportNodeFaults reads the fault records once the parts are done. Fail can
 * lower the shared stop node but never raise it. MakeSlice and StoreSlice copy a range of blue
 * planes into a separate LUT and back.
 */
#include "pipeline/units/LUTUnitNodeLoop.h"

#include <algorithm>

#include "base/ImageRowWorkers.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"

namespace vantorel::detail {

bool HaveInAndOut(const char* Where, const TLut* In, const TLut* Out) {
  if (In != nullptr && Out != nullptr) return true;
  ShowMessageProc(std::string("Error in ") + Where + (In == nullptr ? ": In=nil" : ": Out=nil"));
  return false;
}

// With 33 levels, node 1200 gives "12 G=3 B=1". A level count below 1 is read as 1 to avoid
// dividing by zero.
std::string NodeIndexText(int64_t Node, int32_t Levels) {
  const int64_t n = std::max<int64_t>(Levels, 1);
  return std::to_string(Node % n) + " G=" + std::to_string(Node / n % n) + " B=" + std::to_string(Node / n / n);
}

void TNodeFaults::Fail(int64_t Node, const char* Text, bool EndsCall, const float* In) {
  if (EndsCall) {
    int64_t at = FStopAfter.load(std::memory_order_relaxed);
    // A failed exchange reloads at, so the loop ends once this node is stored or another worker
    // has stored one as low.
    while (Node < at && !FStopAfter.compare_exchange_weak(at, Node, std::memory_order_relaxed)) {
    }
  }
  ++Count;
  // A worker walks its nodes in order: its first failure is its lowest node.
  if (FirstNode >= 0) return;
  FirstNode = Node;
  std::string text = Text;
  if (FLevels > 0) text += NodeIndexText(Node, FLevels);
  if (In != nullptr)
    text +=
        " InR=" + FloatToStrGeneral(In[0]) + " InG=" + FloatToStrGeneral(In[1]) + " InB=" + FloatToStrGeneral(In[2]);
  FirstText = std::move(text);
}

int NodeLoopParts(int64_t Nodes, TNodeSplit Split) { return static_cast<int>(NodeLoopBounds(Nodes, Split).size()) - 1; }

std::vector<int64_t> NodeLoopBounds(int64_t Nodes, TNodeSplit Split) {
  if (Nodes <= 0) return {};
  const int64_t align = std::max<int64_t>(Split.Align, 1);
  const int64_t blocks = std::max<int64_t>(Nodes / align, 1);
  std::vector<int64_t> bounds = {0, blocks};
  if (Split.Parallel) bounds = SplitSharedRanges(blocks, Nodes * kUnitNodeWork);
  for (int64_t& b : bounds) b *= align;
  // Nodes beyond the last whole block join the last part: 10 nodes with Align 4 make two blocks,
  // and the end moves from 8 to 10.
  bounds.back() = Nodes;
  return bounds;
}

bool MakeSlice(const T3DLut& Lut, int64_t Begin, int64_t End, T3DLut& Slice) {
  const int32_t n = Lut.NumLevels;
  const int64_t plane = int64_t(n) * n;
  if (n < 1 || Begin % plane != 0 || End % plane != 0 || End <= Begin) return false;
  const int32_t planes = static_cast<int32_t>((End - Begin) / plane);
  // A slice of this shape already (a worker's, from its last part) is
  // overwritten rather than allocated and zeroed again.
  if (Slice.NumLevels == 0 && Slice.NLRH == n && Slice.NLGS == n && Slice.NLBL == planes && Slice.R && Slice.G &&
      Slice.B) {
    Slice.IsDefault = 0;
    Slice.Computed = 0;
  } else if (!Slice.SetSize3(n, n, planes)) {
    return false;
  }
  const size_t count = static_cast<size_t>(End - Begin);
  std::copy_n(Lut.R.get() + Begin, count, Slice.R.get());
  std::copy_n(Lut.G.get() + Begin, count, Slice.G.get());
  std::copy_n(Lut.B.get() + Begin, count, Slice.B.get());
  Slice.ColorSpace = Lut.ColorSpace;
  Slice.ColorModel = Lut.ColorModel;
  Slice.GainR = Lut.GainR;
  Slice.GainG = Lut.GainG;
  Slice.GainB = Lut.GainB;
  return true;
}

// Begin plus the slice's node count must stay within Lut. Only node values are written; tags and
// gains are left to the caller.
void StoreSlice(const T3DLut& Slice, T3DLut& Lut, int64_t Begin) {
  const size_t count = static_cast<size_t>(Slice.NodeCount);
  std::copy_n(Slice.R.get(), count, Lut.R.get() + Begin);
  std::copy_n(Slice.G.get(), count, Lut.G.get() + Begin);
  std::copy_n(Slice.B.get(), count, Lut.B.get() + Begin);
}

void RunNodeParts(const std::vector<int64_t>& Bounds, void (*Part)(void*, size_t), void* Context) {
  // The workers take the parts in turn, handed out as their bounds; the
  // part's index is found from its first node.
  ForEachRangeShared(Bounds, ImageFilterThreads(), [&](int64_t begin, int64_t) {
    // The bounds ascend and begin is one of them, so the search hits it exactly: with bounds 0, 4,
    // 10, a begin of 4 is part 1.
    const size_t part = static_cast<size_t>(std::lower_bound(Bounds.begin(), Bounds.end(), begin) - Bounds.begin());
    Part(Context, part);
  });
}

void ReportNodeFaults(const std::vector<TNodeFaults>& Parts) {
  const TNodeFaults* first = nullptr;
  int64_t total = 0;
  for (const TNodeFaults& f : Parts) {
    total += f.Count;
    // Parts that failed at nodes 70 and 12, with counts 2 and 1, show node 12 and 2 further
    // failures.
    if (f.FirstNode >= 0 && (first == nullptr || f.FirstNode < first->FirstNode)) first = &f;
  }
  if (first == nullptr) return;
  std::string text = first->FirstText;
  if (total > 1) text += " (further failures: " + std::to_string(total - 1) + ")";
  PlainMessageBox(text);
}

}  // namespace vantorel::detail
