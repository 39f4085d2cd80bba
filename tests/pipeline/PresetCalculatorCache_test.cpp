// The calculator as the calculator thread drives it: its own preset takes
// over the values the GUI thread hands it, and its cached stages follow the
// revisions of the units they cover.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "lut/formats/CubeLut.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/PresetValuesTestSupport.h"
#include "pipeline/VantorelPresetCalculator.h"

using namespace vantorel::test;

namespace {

using TValue = std::shared_ptr<const TSectionValue>;

constexpr int32_t kLevels = 9;
// FNV-1a of the .cube text of the every-unit grade compiled at 33 levels.
constexpr uint64_t kFixedGradeCubeHash = 7818368573603717097ull;

// The GUI thread's preset, the calculator's own copy and the calculator.
struct TRoad {
  TVantorelPreset Gui{nullptr};
  TVantorelPreset Own{nullptr};
  TVantorelPresetCalculator Calc;
  TValue Handed;
  T3DLut Result;
  TColorModelPreferences Context = DefaultPrefs();

  TRoad() {
    Calc.Preset = &Own;
    Calc.SetSize(kLevels);
  }
  // One hand-off and one calculation, nothing marked stale by hand.
  void Step(TPreviewStep Preview = 0) {
    Handed = Gui.Values(Handed);
    Own.ApplyValue(Handed);
    TColorModelPreferences context = Context;
    Calc.Calculate(Result, kLevels, context, Preview, nullptr);
  }
};

// What a calculator that never calculated before gives for Value.
void FreshResult(const TValue& Value, bool BlockDiagram, T3DLut& Result) {
  TVantorelPreset preset(nullptr);
  preset.ApplyValue(Value);
  TVantorelPresetCalculator calc;
  calc.Preset = &preset;
  calc.BlockDiagram = BlockDiagram;
  calc.SetSize(kLevels);
  TColorModelPreferences context = DefaultPrefs();
  calc.Calculate(Result, kLevels, context, 0, nullptr);
}

bool SameNodeBits(const T3DLut& A, const T3DLut& B) {
  if (A.NodeCount != B.NodeCount || A.NodeCount == 0) return false;
  const size_t bytes = static_cast<size_t>(A.NodeCount) * sizeof(float);
  return std::memcmp(A.R.get(), B.R.get(), bytes) == 0 && std::memcmp(A.G.get(), B.G.get(), bytes) == 0 &&
         std::memcmp(A.B.get(), B.B.get(), bytes) == 0;
}

using TUnitOf = TLUTProcessingUnit* (*)(TVantorelPreset&);

struct TCacheCase {
  std::string Name;
  std::function<void(TVantorelPreset&)> Edit;
  std::vector<TUnitOf> Recomputed;  // run again
  std::vector<TUnitOf> Kept;        // taken from the cache: not run
};

TLUTProcessingUnit* LogDecoder(TVantorelPreset& p) { return p.LogDecoder; }
TLUTProcessingUnit* Basic(TVantorelPreset& p) { return p.Basic; }
TLUTProcessingUnit* ChannelMixer(TVantorelPreset& p) { return p.ChannelMixer; }
TLUTProcessingUnit* Clipping(TVantorelPreset& p) { return p.Clipping; }
TLUTProcessingUnit* Volume(TVantorelPreset& p) { return p.Volume; }
TLUTProcessingUnit* Mask(TVantorelPreset& p) { return p.Mask; }
TLUTProcessingUnit* RGBContrast(TVantorelPreset& p) { return p.RGBContrast; }
TLUTProcessingUnit* ABGrid(TVantorelPreset& p) { return p.ABGrid; }
TLUTProcessingUnit* CLGrid(TVantorelPreset& p) { return p.CLGrid; }
TLUTProcessingUnit* ModelCurves(TVantorelPreset& p) { return p.ModelCurves; }
TLUTProcessingUnit* ModelSaturation(TVantorelPreset& p) { return p.ModelSaturation; }
TLUTProcessingUnit* RGBCurves(TVantorelPreset& p) { return p.RGBCurves; }

void PrintTo(const TCacheCase& c, std::ostream* os) { *os << c.Name; }

class StageCache : public ::testing::TestWithParam<TCacheCase> {};

TEST_P(StageCache, RecomputesAStageWhenAndOnlyWhenOneOfItsUnitsChanged) {
  const TCacheCase& c = GetParam();
  TRoad road;
  GradeEveryUnit(road.Gui, 9);
  road.Step();
  road.Step();  // a hand-off of the same preset computes no stage again
  std::vector<uint32_t> before;
  const auto calls = [&](TUnitOf unit) { return unit(road.Own)->ProcessCalls.load(); };
  for (TUnitOf u : c.Kept) before.push_back(calls(u));
  std::vector<uint32_t> beforeRun;
  for (TUnitOf u : c.Recomputed) beforeRun.push_back(calls(u));
  c.Edit(road.Gui);
  road.Step();
  for (size_t i = 0; i < c.Kept.size(); ++i)
    EXPECT_EQ(calls(c.Kept[i]), before[i]) << c.Name << ": " << c.Kept[i](road.Own)->SectionName << " ran";
  for (size_t i = 0; i < c.Recomputed.size(); ++i)
    EXPECT_GT(calls(c.Recomputed[i]), beforeRun[i])
        << c.Name << ": " << c.Recomputed[i](road.Own)->SectionName << " did not run";
  T3DLut fresh;
  FreshResult(road.Handed, false, fresh);
  EXPECT_TRUE(SameNodeBits(road.Result, fresh)) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Edits, StageCache,
    ::testing::Values(TCacheCase{"Nothing",
                                 [](TVantorelPreset&) {},
                                 {RGBContrast},
                                 {LogDecoder, Basic, ChannelMixer, Clipping, Volume, Mask}},
                      TCacheCase{"LateKnob",
                                 [](TVantorelPreset& p) { p.RGBContrast->Contrast->SetValue(0.4f); },
                                 {RGBContrast},
                                 {LogDecoder, Basic, ChannelMixer, Clipping, Volume, Mask}},
                      TCacheCase{"VolumeLatticeInPlace",
                                 [](TVantorelPreset& p) { p.Volume->VolumeGrid->Lattice->Dots[0][0].Z = -20; },
                                 {Volume, Clipping, RGBContrast},
                                 {LogDecoder, Basic, ChannelMixer, Mask}},
                      TCacheCase{"InputStageKnob",
                                 [](TVantorelPreset& p) { p.Basic->Temperature->SetValue(0.45f); },
                                 {Basic, ChannelMixer, Clipping, Volume, Mask},
                                 {}},
                      TCacheCase{"MaskCurve",
                                 [](TVantorelPreset& p) { p.Mask->Curve1->Dots->AddPoint(9000, 20000, 10); },
                                 {Mask},
                                 {LogDecoder, Basic, ChannelMixer, Clipping, Volume}},
                      TCacheCase{"ToneKnobKeepsTheGrids",
                                 [](TVantorelPreset& p) { p.RGBContrast->Contrast->SetValue(0.42f); },
                                 {RGBContrast, RGBCurves},
                                 {Clipping, Volume, ABGrid, CLGrid, ModelCurves, ModelSaturation}},
                      TCacheCase{"ABGridDotInPlace",
                                 [](TVantorelPreset& p) { p.ABGrid->Highlights->Lattice->Dots[1][1].X += 25; },
                                 {ABGrid, CLGrid, ModelCurves, ModelSaturation, RGBContrast},
                                 {Basic, ChannelMixer, Clipping, Volume}},
                      TCacheCase{"SaturationKnobKeepsTheGrids",
                                 [](TVantorelPreset& p) { p.ModelSaturation->Saturation->SetValue(0.6f); },
                                 {ModelCurves, ModelSaturation, RGBContrast},
                                 {Clipping, Volume, ABGrid, CLGrid}},
                      TCacheCase{"PlacingTheExternalLutEarlier",
                                 [](TVantorelPreset& p) { p.ExternalLUTPosition->SetValue(elpBeforeChannelMixer); },
                                 {Basic, Clipping, Volume},
                                 {}}),
    [](const ::testing::TestParamInfo<TCacheCase>& info) { return info.param.Name; });

// The compile of a preset in which every unit works gives the same bits on
// one worker as on eight: stages and node loops are split so that each node
// is worked from its own values alone.
TEST(PresetCompile, GivesTheSameBitsOnOneWorkerAndOnEight) {
  const int64_t minPixels = vantorel::detail::ImageFilterParallelMinPixels();
  vantorel::detail::SetImageFilterParallelMinPixels(0);
  for (const bool blockDiagram : {false, true}) {
    TVantorelPreset preset(nullptr);
    GradeEveryUnit(preset, 17);
    if (blockDiagram) preset.ConvertToV2();
    T3DLut results[2];
    for (int k = 0; k < 2; ++k) {
      vantorel::detail::SetImageFilterThreads(k == 0 ? 1 : 8);
      preset.Chain->ResetCache(nullptr);
      TVantorelPresetCalculator calc;
      calc.Preset = &preset;
      calc.BlockDiagram = blockDiagram;
      calc.SetSize(kLevels * 2 - 1);
      TColorModelPreferences context = DefaultPrefs();
      calc.Calculate(results[k], kLevels * 2 - 1, context, 0, nullptr);
    }
    EXPECT_TRUE(SameNodeBits(results[0], results[1])) << (blockDiagram ? "graph" : "fixed pipeline");
  }
  vantorel::detail::SetImageFilterThreads(0);
  vantorel::detail::SetImageFilterParallelMinPixels(minPixels);
}

// The bytes an export of a fixed grade writes (the compile at an export's
// size, on one worker and on eight, written as .cube text) are the ones
// recorded here: a change that moves any of them is a fault, however fast.
TEST(PresetCompile, AnExportOfAFixedGradeKeepsItsBytes) {
  const auto fnv = [](const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  TVantorelPreset preset(nullptr);
  GradeEveryUnit(preset, 17);
  for (const int workers : {1, 8}) {
    vantorel::detail::SetImageFilterThreads(workers);
    TVantorelPresetCalculator calc;
    calc.Preset = &preset;
    calc.SetSize(33);
    TColorModelPreferences context = DefaultPrefs();
    T3DLut result;
    calc.CalcLutTransform(result, 33, context, 0, nullptr);
    const std::string cube = SaveToCube(result, "");
    EXPECT_EQ(fnv(cube), kFixedGradeCubeHash) << workers << " workers, " << cube.size() << " bytes";
  }
  vantorel::detail::SetImageFilterThreads(0);
}

// ---------------------------------------------------------------------------
// Random edits over every unit

// Changes one part of Unit at random: a number, a switch, a curve point, a
// lattice dot (in place, as an editor does), a colour-wheel point.
void EditSomePart(TSectionPreset& Unit, std::mt19937& Rng) {
  if (Unit.Count() == 0) return;
  TControlledParameter* p = Unit.Items(static_cast<int32_t>(Rng() % static_cast<uint32_t>(Unit.Count())));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  if (auto* s = dynamic_cast<TControlledParameterSingle*>(p)) {
    s->SetValue(0.3f + 0.4f * unit(Rng));
  } else if (auto* i = dynamic_cast<TControlledParameterInteger*>(p)) {
    i->SetValue(static_cast<int32_t>(Rng() % 3));
  } else if (auto* c = dynamic_cast<TControlledParameterCurve*>(p)) {
    c->Dots->AddPoint(static_cast<int32_t>(Rng() % 16384), static_cast<int32_t>(Rng() % 32767), 10);
  } else if (auto* g = dynamic_cast<TControlledParameterGrid*>(p)) {
    T2DEnvelopeDots& l = *g->Lattice;
    if (l.Cols > 2 && l.Rows > 2) {
      TDotPoint& d =
          l.Dots[1 + Rng() % static_cast<uint32_t>(l.Cols - 2)][1 + Rng() % static_cast<uint32_t>(l.Rows - 2)];
      d.X += static_cast<int32_t>(Rng() % 61) - 30;
      d.Y += static_cast<int32_t>(Rng() % 61) - 30;
      d.Z = static_cast<int32_t>(Rng() % 41) - 20;
    }
  } else if (auto* w = dynamic_cast<TControlledParameterSwitchesArray*>(p)) {
    if (!w->Switches.empty()) w->Switches[Rng() % w->Switches.size()].flip();
  } else if (auto* a = dynamic_cast<TControlledParameterIntegerArray*>(p)) {
    if (!a->Values.empty()) a->Values[Rng() % a->Values.size()] += static_cast<int32_t>(Rng() % 21) - 10;
  } else if (auto* cw = dynamic_cast<TControlledParameterColorWheel*>(p)) {
    cw->Point.X = static_cast<int32_t>(Rng() % 41) - 20;
    cw->Point.Y = static_cast<int32_t>(Rng() % 41) - 20;
  }
}

// One random edit: a part of a random unit, a unit's LUT written in place,
// or a preset parameter that moves the external LUT or the mask.
void RandomEdit(TVantorelPreset& P, std::mt19937& Rng) {
  switch (Rng() % 8) {
    case 0:
      P.ExternalLUTPosition->SetValue(static_cast<int32_t>(Rng() % 6));
      break;
    case 1:
      P.MaskDestination->SetValue(static_cast<int32_t>(Rng() % 9));
      break;
    case 2: {
      T3DLut& ext = P.ExternalLUT->Lut;
      ext.R[Rng() % static_cast<uint32_t>(ext.NodeCount)] = 0.5f;
      break;
    }
    case 3:
      P.Mask->Mask3D.R[Rng() % static_cast<uint32_t>(P.Mask->Mask3D.NodeCount)] = 1.0f;
      break;
    default:
      EditSomePart(
          *P.Chain->GetUnit(1 + static_cast<int32_t>(Rng() % static_cast<uint32_t>(P.Chain->BlockCount() - 1))), Rng);
      break;
  }
  P.Rebuild();
}

class RandomEdits : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {};

// After every edit of a random sequence the calculator, keeping whatever
// its keys allow, gives the bits of a calculator that never calculated
// before.
TEST_P(RandomEdits, GiveTheLutOfAFreshCalculation) {
  const auto [seed, blockDiagram] = GetParam();
  std::mt19937 rng(seed);
  TRoad road;
  GradeEveryUnit(road.Gui, 9);
  if (blockDiagram) road.Gui.ConvertToV2();
  road.Calc.BlockDiagram = blockDiagram;
  T3DLut fresh;
  for (int step = 0; step < 40; ++step) {
    RandomEdit(road.Gui, rng);
    if (blockDiagram) road.Gui.Rebuild();
    road.Step();
    FreshResult(road.Handed, blockDiagram, fresh);
    ASSERT_TRUE(SameNodeBits(road.Result, fresh)) << "seed " << seed << ", edit " << step;
    // And the value holds all the preset holds: the preset itself gives
    // the same bits.
    TVantorelPresetCalculator direct;
    direct.Preset = &road.Gui;
    road.Gui.Chain->ResetCache(nullptr);  // a fresh calculation of the graph too
    direct.BlockDiagram = blockDiagram;
    direct.SetSize(kLevels);
    TColorModelPreferences context = DefaultPrefs();
    direct.Calculate(fresh, kLevels, context, 0, nullptr);
    ASSERT_TRUE(SameNodeBits(road.Result, fresh)) << "seed " << seed << ", edit " << step << ", the preset itself";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 5u), ::testing::Bool()));

}  // namespace
