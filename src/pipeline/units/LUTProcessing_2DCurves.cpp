/*
 * Curves each colour channel by a lattice laid over the other two, in up to three stages that pass
 * one node's channels along. Process2i converts the input into Out, takes resampled lattices from
 * a cache kept in the unit or makes them, and then runs Curves2DNode over the nodes of Out in
 * place. Curves2DNode scales a node to 0..1000, calls RunStage for each pair in use and blends the
 * result with the converted node. Stage LUTs, when given, receive the channels as they stand after
 * the first and second stage, before that blend.
 */
#include "pipeline/units/LUTProcessing_2DCurves.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/MiscPortable.h"
#include "lut/LUTColorOperations.h"
#include "lut/Lib3DLUTKernel.h"
#include "pipeline/units/LUTProcessing_NodeLoop.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::Clamp01;
using vantorel::detail::ForEachNodeRange;
using vantorel::detail::OutTakesNodesOf;
using vantorel::detail::TNodeLoopFailure;

namespace {

// The lattices are resampled this finely for the node loop.
constexpr int32_t kWorkSide = 14;

// One stage: which channels span its plane (X, Y) and which it curves.
struct TStage {
  int X, Y, Third;
  uint8_t FirstPreviewStep;  // this step and the next show its lattice
  bool CapProportion;        // the last stage keeps its factor at most 2
};
// Channels count 0 red, 1 green, 2 blue, so the rows are the pairs RB, RG, GB and curve green,
// blue, red. The order must match grids and used in Process2i, and it shapes the result, since a
// later stage reads channels an earlier one has changed.
constexpr TStage kStages[3] = {{2, 0, 1, 8, false}, {0, 1, 2, 10, false}, {2, 1, 0, 12, true}};

struct TCurves2DSettings {
  const T2DEnvelopeDots* Work[3] = {nullptr, nullptr, nullptr};  // null: pair not used
  const T2DEnvelopeDots* Preview[3] = {nullptr, nullptr, nullptr};
  bool Proportional = false;
  float K = 1;
  float* Stage[2] = {nullptr, nullptr};  // three planes each, R G B, or null
  float* StageG[2] = {nullptr, nullptr};
  float* StageB[2] = {nullptr, nullptr};
};

// Runs one stage on the node's channels (0..1000); false when the stage
// showed its preview instead, which ends the node.
bool RunStage(const TCurves2DSettings& S, int Index, float c[3], float Out[3]) {
  const TStage& st = kStages[Index];
  float x = c[st.X], y = c[st.Y];
  const float x0 = x, y0 = y, t0 = c[st.Third];
  if (const T2DEnvelopeDots* preview = S.Preview[Index]) {
    float px = x, py = y, z = 0, w = 0;
    preview->InterpolationDotWeight(px, py, z, w, preview->EditCol, preview->EditRow);
    for (int i = 0; i < 3; ++i) Out[i] = Clamp01(w * (2 * c[i] + 1) / 1000.0f);
    return false;
  }
  float z = 0;
  S.Work[Index]->Interpolation(x, y, z);
  float t = t0;
  if (S.Proportional) {
    // p is how far the lattice scaled the pair's sum: 400 to 600 gives 1.5. A pair near black has
    // no usable ratio and counts as unchanged.
    float p = x0 + y0 <= 0.001f ? 1.0f : (x + y) / (x0 + y0);
    const float m = (c[0] + c[1] + c[2]) / 3;
    // A black node has no colour to keep in step: it counts as grey.
    const float s = m == 0 ? 0.0f : (std::fabs(c[0] - m) + std::fabs(c[1] - m) + std::fabs(c[2] - m)) / m / 3;
    // The more saturated the node, the less the third channel follows: grey has s 0 and keeps p
    // whole, while pure red has s 4/3 and ends at p 1.
    p = 1 + (p - 1) * std::max(1 - s, 0.0f);
    if (st.CapProportion && p > 2) p = 2;
    t *= p;
    float T = 1000 - std::max(x, y) + std::min(x, y);
    float U = T / (p + 0.000001f);
    U = std::min(U, 999.0f);
    T = std::min(T, 999.0f);
    // Past T the gain is bent so that t0 1000 still ends at 1000. With x 700 and y 300, T is 600;
    // p 1.5 makes U 400, and t0 800 gives 600 + 400 / 600 * 400, about 867, where plain scaling
    // gives 1200. The cap at 999 keeps 1000 - U above zero.
    if (t > T && p > 1) t = T + (t0 - U) / (1000 - U) * (1000 - T);
  }
  // z bends the channel but leaves 0 and 1000 in place: z 64 lifts 500 to 750 - 125 = 625.
  t = (z / 128 + 1) * t - (t * t / 1000) * z / 128;
  c[st.X] = x;
  c[st.Y] = y;
  c[st.Third] = t;
  return true;
}

void Curves2DNode(const TCurves2DSettings& S, int32_t i, float& R, float& G, float& B) {
  const float before[3] = {R, G, B};
  float c[3];
  for (int k = 0; k < 3; ++k) c[k] = before[k] < 0 ? 0.0f : before[k] * 1000;
  float out[3];
  for (int stage = 0; stage < 3; ++stage) {
    if (!S.Work[stage]) continue;
    if (!RunStage(S, stage, c, out)) {
      R = out[0];
      G = out[1];
      B = out[2];
      return;
    }
    if (stage < 2 && S.Stage[stage]) {
      S.Stage[stage][i] = c[0] / 1000;
      S.StageG[stage][i] = c[1] / 1000;
      S.StageB[stage][i] = c[2] / 1000;
    }
  }
  // K 1 takes the curves in full, 0 keeps the node and 2 doubles the change: 0.4 curved to 0.5
  // comes out at 0.6.
  for (int k = 0; k < 3; ++k) out[k] = Clamp01((1 - S.K) * before[k] + S.K * c[k] / 1000);
  R = out[0];
  G = out[1];
  B = out[2];
}

}  // namespace

T2DCurvesAdjustments::T2DCurvesAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "2DCurves", "2D") {
  ProcessingKind = pkProcess2i;
  ColorModel = lcsProfileRGB;
  Enabled = CreateParameter<TControlledParameterInteger>("Enabled", 0);
  Blend = CreateParameter<TControlledParameterSingle>("Blend", 0.5f);
  RBEnabled = CreateParameter<TControlledParameterInteger>("RBEnabled", 0);
  RGEnabled = CreateParameter<TControlledParameterInteger>("RGEnabled", 0);
  GBEnabled = CreateParameter<TControlledParameterInteger>("GBEnabled", 0);
  Proportional = CreateParameter<TControlledParameterInteger>("Proportional", 0);
  RB = CreateParameter<TControlledParameterGrid>("RB", 7, 7, 0, 1000, 0, 1000);
  RG = CreateParameter<TControlledParameterGrid>("RG", 7, 7, 0, 1000, 0, 1000);
  GB = CreateParameter<TControlledParameterGrid>("GB", 7, 7, 0, 1000, 0, 1000);
}

bool T2DCurvesAdjustments::IsActive() {
  return Enabled->GetBoolean() && (RGEnabled->GetBoolean() || RBEnabled->GetBoolean() || GBEnabled->GetBoolean());
}

void T2DCurvesAdjustments::Process2i(T3DLut* In, void* Stage1, void* Stage2, T3DLut* Out,
                                     const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!In || !Out) return;
  ProcessColorModelConversion(In, Out, lcsProfileRGB, Prefs);
  if (!OutTakesNodesOf(*In, *Out)) return;
  T3DLut* stages[2] = {static_cast<T3DLut*>(Stage1), static_cast<T3DLut*>(Stage2)};
  TCurves2DSettings S;
  for (int k = 0; k < 2; ++k) {
    T3DLut* stage = stages[k];
    if (!stage) continue;
    stage->ColorSpace = In->ColorSpace;
    // A stage LUT of another size cannot take the nodes.
    if (!OutTakesNodesOf(*In, *stage)) continue;
    S.Stage[k] = stage->R.get();
    S.StageG[k] = stage->G.get();
    S.StageB[k] = stage->B.get();
  }
  S.K = 2 * Blend->Value;
  S.Proportional = Proportional->GetBoolean();
  if (!PreviewLattice) PreviewStep = 0;

  TControlledParameterGrid* grids[3] = {RB, RG, GB};
  const bool used[3] = {RBEnabled->GetBoolean(), RGEnabled->GetBoolean(), GBEnabled->GetBoolean()};
  // These pointers keep the lattices alive through the node loop, where S holds bare ones, even if
  // another call replaces an FWork entry.
  std::shared_ptr<const T2DEnvelopeDots> work[3];
  try {
    std::string source[3];
    std::shared_ptr<T2DEnvelopeDots> fresh[3];
    std::vector<int> stale;
    {
      std::lock_guard<std::mutex> lock(FWorkLock);
      for (int k = 0; k < 3; ++k) {
        const T2DEnvelopeDots& lattice = *grids[k]->Lattice;
        if (!used[k] || !lattice.HasDots()) continue;
        std::ostringstream stored;
        lattice.SaveToStream(stored, lattice.Name);
        source[k] = stored.str();
        if (FWork[k].Lattice && FWork[k].Source == source[k]) {
          work[k] = FWork[k].Lattice;
          continue;
        }
        // Copied together with its stored form, so that a kept lattice
        // always belongs to the form it is found by.
        fresh[k] = std::make_shared<T2DEnvelopeDots>();
        fresh[k]->Assign(lattice);
        stale.push_back(k);
      }
    }
    // Each changed lattice is resampled on a worker of its own.
    std::vector<int64_t> bounds(stale.size() + 1);
    // Bounds one apart make each range a single lattice: two stale ones give {0, 1, 2}. The
    // resampling runs between the two locks, so FWorkLock is not held meanwhile.
    for (size_t p = 0; p < bounds.size(); ++p) bounds[p] = static_cast<int64_t>(p);
    vantorel::detail::ForEachRange(bounds, [&](int64_t Begin, int64_t End) {
      for (int64_t p = Begin; p < End; ++p)
        fresh[stale[static_cast<size_t>(p)]]->Resize(kWorkSide, kWorkSide, false, 0);
    });
    std::lock_guard<std::mutex> lock(FWorkLock);
    for (int k : stale) {
      work[k] = fresh[k];
      FWork[k] = {std::move(source[k]), work[k]};
    }
  } catch (const std::exception&) {
    // Pairs not yet placed in work stay null, and the node loop skips their stages.
    PlainMessageBox("Exception in Process2DCurves 1");
  }
  for (int k = 0; k < 3; ++k) {
    S.Work[k] = work[k].get();
    const uint8_t first = kStages[k].FirstPreviewStep;
    // The preview shows the lattice itself, not its resampled copy, and only for a pair in use.
    if (S.Work[k] && (PreviewStep == first || PreviewStep == first + 1) && PreviewLattice == grids[k]->Lattice.get())
      S.Preview[k] = PreviewLattice;
  }

  float *r = Out->R.get(), *g = Out->G.get(), *b = Out->B.get();
  try {
    ForEachNodeRange(In->NodeCount, [&](int32_t Begin, int32_t End) {
      // i is declared outside the inner try so that the report can quote the node that failed.
      // Curves2DNode writes R, G and B only as it finishes, so the quoted values are that node's
      // input.
      int32_t i = Begin;
      try {
        for (; i < End; ++i) Curves2DNode(S, i, r[i], g[i], b[i]);
      } catch (const std::exception&) {
        throw TNodeLoopFailure("Exception in Process2DCurves, TmpR=" + FloatToStrDec1(r[i] * 1000) +
                               ", ResR=" + FloatToStrDec1(r[i]) + ", ResG=" + FloatToStrDec1(g[i]) +
                               ", ResB=" + FloatToStrDec1(b[i]));
      }
    });
  } catch (const TNodeLoopFailure& e) {
    PlainMessageBox(e.what());
  }
}
