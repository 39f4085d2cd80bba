// The RGB-domain processing units, each active with settings away from
// neutral, at 33 and 65 levels on 1 and 8 workers (second argument). Target:
// every unit under 2.5 ms at 33 levels on 8 workers, so that a chain of all
// of them stays a small part of one LUT computation.

#include <benchmark/benchmark.h>

#include <memory>

#include "UnitBench.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Clipping.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_LogEncoder.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"

namespace {

using vantorel::bench::RunUnit;
using vantorel::bench::SizesAndWorkers;

// Builds a three-point curve from (0, 0) through (x, y) to (16384, 32767). A straight line between
// those ends has y close to 2x, so the middle point must leave that line to bend the curve: x =
// 8000 with y = 20000 lies about 4000 above it. Keep x strictly between 0 and 16384 so the points
// stay in order.
void Bend(TEnvelopeDots& curve, int32_t x, int32_t y) {
  curve.SetCount(3);
  curve.SetPoint(0, 0, 0);
  curve.SetPoint(1, x, y);
  curve.SetPoint(2, 16384, 32767);
}

// The settings are made before RunUnit receives the state, so the setup stays outside the measured
// rounds. The other benchmarks here keep the same order.
void BM_LogDecoder(benchmark::State& state) {
  TLogDecoderAdjustments unit(nullptr, nullptr);
  unit.InputLog->SetValue(1);
  unit.MaxColor->SetValue(0xE0F0F8);
  RunUnit(state, unit);
}

void BM_LogEncoder(benchmark::State& state) {
  TLogEncoderAdjustments unit(nullptr, nullptr);
  unit.OutputLog->SetValue(11);
  RunUnit(state, unit, lcsLinearRGB);
}

void BM_Clipping(benchmark::State& state) {
  TClippingAdjustments unit(nullptr, nullptr);
  unit.HighlightRecovery->SetValue(0.3f);
  unit.ColorRecovery->SetValue(0.4f);
  RunUnit(state, unit, lcsLinearRGB);
}

void BM_ChannelMixer(benchmark::State& state) {
  TChannelMixerAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.LumaMode->SetValue(0);
  unit.ClipProtect->SetValue(1);
  unit.NegativeMasking->SetValue(1);
  unit.SaturationLimit->SetValue(0.7f);
  unit.ChannelMixerGrid->Lattice->Dots[1][0].X = -1200;
  unit.ChannelMixerGrid->Lattice->Dots[0][0].Z = 40;
  RunUnit(state, unit);
}

void BM_Volume(benchmark::State& state) {
  TVolumeAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.Mode->SetValue(1);
  unit.Limit->SetValue(0.3f);
  unit.ClipToWhite = 1;
  // A reference, so the dot edits below reach the unit's own lattice and not a copy.
  T2DEnvelopeDots& grid = *unit.VolumeGrid->Lattice;
  grid.SetNumberOfDotsCol(2);
  grid.Dots[0][0].X = 500;
  grid.Dots[0][0].Z = 60;
  grid.Dots[1][0].Y = -600;
  grid.Dots[1][0].Z = -50;
  RunUnit(state, unit);
}

// Reads a third argument, the curve mode, so a registration has to supply levels, workers and
// mode.
void BM_RGBCurves(benchmark::State& state) {
  TRGBCurvesAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.CurveMode->SetValue(static_cast<int>(state.range(2)));
  unit.MasterEnabled->SetValue(1);
  unit.RGBEnabled->SetValue(1);
  unit.HueRotation->SetValue(0.55f);
  unit.RGBGamutExtension->SetValue(0.6f);
  // The middle points differ per curve: red (8000, 18000) and blue (7000, 15000) lie above the
  // straight line, green (9000, 17000) below it.
  Bend(*unit.Master->Dots, 8000, 20000);
  Bend(*unit.Red->Dots, 8000, 18000);
  Bend(*unit.Green->Dots, 9000, 17000);
  Bend(*unit.Blue->Dots, 7000, 15000);
  unit.Gain->Point.Brightness = 30;
  RunUnit(state, unit);
}

// Three edited lattices; EditEachRound: the RB lattice changes before every
// call (as while the user drags a dot), so it is resampled every time.
void Run2DCurves(benchmark::State& state, bool EditEachRound) {
  T2DCurvesAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.RBEnabled->SetValue(1);
  unit.RGEnabled->SetValue(1);
  unit.GBEnabled->SetValue(1);
  unit.Proportional->SetValue(1);
  // The dot is moved and pinned before InterpolateUntouchedDots, so that call works from the
  // edited lattice.
  for (TControlledParameterGrid* p : {unit.RB, unit.RG, unit.GB}) {
    TDotPoint& d = p->Lattice->Dots[3][3];
    d.X += 70;
    d.Z = 60;
    d.Pinned = 1;
    p->Lattice->InterpolateUntouchedDots();
  }
  // Starts at the Z the loop above gave the dot. Each edit stores 121 - z, giving 61, 60, 61 and
  // so on, so even the first edit changes the value and no two rounds in a row see the same one.
  int32_t z = 60;
  if (EditEachRound)
    RunUnit(state, unit, lcsProfileRGB, [&] { unit.RB->Lattice->Dots[3][3].Z = z = 121 - z; });
  else
    RunUnit(state, unit);
}

// The lattices stay fixed for the whole run here, so the gap to the edited variant shows what a
// changed RB lattice costs.
void BM_2DCurves(benchmark::State& state) { Run2DCurves(state, false); }
void BM_2DCurvesEditedLattice(benchmark::State& state) { Run2DCurves(state, true); }

// SizesAndWorkers fits the units without a further argument; BM_RGBCurves needs its own product of
// 2 x 2 x 4 = 16 cases.
BENCHMARK(BM_LogDecoder)->Apply(SizesAndWorkers);
BENCHMARK(BM_LogEncoder)->Apply(SizesAndWorkers);
BENCHMARK(BM_Clipping)->Apply(SizesAndWorkers);
BENCHMARK(BM_ChannelMixer)->Apply(SizesAndWorkers);
BENCHMARK(BM_Volume)->Apply(SizesAndWorkers);
BENCHMARK(BM_2DCurves)->Apply(SizesAndWorkers);
BENCHMARK(BM_2DCurvesEditedLattice)->Apply(SizesAndWorkers);
// Modes 0 "Normal", 1 "Uniform", 3 "CMYK", 7 "3-Way".
BENCHMARK(BM_RGBCurves)->ArgsProduct({{33, 65}, {1, 8}, {0, 1, 3, 7}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
