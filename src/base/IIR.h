#pragma once
// Cascaded biquad filtering of float sample arrays: every stage of a channel
// uses the same five coefficients, y = c0 x + c1 x1 + c2 x2 - d1 y1 - d2 y2,
// and feeds the next stage. The histories stay in the record, so a long
// signal can be filtered block by block.

#include <cstdint>

constexpr int32_t BiquadMaxStages = 24;

// One channel: coefficients, per-stage histories and the samples it filters
// in place (not owned). Unused1 and Unused2 keep the coefficient layout of
// the design side; the filter does not read them.
struct TBiquadChannel {
  float C0 = 1.0f;
  float Unused1 = 0.0f;
  float Unused2 = 0.0f;
  float C1 = 0.0f;
  float C2 = 0.0f;
  float D1 = 0.0f;
  float D2 = 0.0f;
  float X1[BiquadMaxStages] = {};
  float X2[BiquadMaxStages] = {};
  float Y1[BiquadMaxStages] = {};
  float Y2[BiquadMaxStages] = {};
  int32_t Count = 0;
  float* Data = nullptr;
  int32_t Stages = 1;
};

struct TBiquadStereo {
  TBiquadChannel Left;
  TBiquadChannel Right;
};

// The design side: b0, b1, b2, a0, a1, a2 and a stage count.
struct TBiquadCoefficients {
  float B0 = 1.0f;
  float B1 = 0.0f;
  float B2 = 0.0f;
  float A0 = 1.0f;
  float A1 = 0.0f;
  float A2 = 0.0f;
  int32_t Stages = 1;
};

// The identity filter (1, 0, 0, 1, 0, 0, one stage).
void BiquadInit(TBiquadCoefficients& coefficients);
// Filters Data[0 .. Count - 1] in place through Stages stages (limited to
// 0 .. BiquadMaxStages; 0 leaves the samples as they are).
void BiquadProcess(TBiquadChannel& channel);
// Copies Left's coefficients and stage count to Right, filters Left, then
// Right when it has samples.
void BiquadProcessStereo(TBiquadStereo& filter);
