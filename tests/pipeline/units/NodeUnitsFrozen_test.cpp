// The three units that run per node on every calculation (basic, A/B grid,
// master) against frozen copies of their node arithmetic, taken when each
// was one long routine: the same inputs must give the same bits, node for
// node. The copies run on one thread; the units split their loops across
// the workers, which must not change a bit either. When a unit's arithmetic
// is meant to change, its copy here changes with it in the same commit.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "colour/ColorLab.h"
#include "colour/ColorModelsHSP.h"
#include "colour/LibColorModels.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTSmoothing.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/UnitTestSupport.h"

using vantorel::test::BentIdentity;
using vantorel::test::DefaultPrefs;
using vantorel::test::MakeIdentity;

namespace {

// ---------------------------------------------------------------------------
// Inputs

// A small deterministic generator: the cases must be the same everywhere.
class TSequence {
public:
  explicit TSequence(uint32_t Seed) : FState(Seed) {}
  uint32_t Next() {
    FState = FState * 1664525u + 1013904223u;
    return FState >> 8;
  }
  // Uniform in Low .. High (inclusive).
  int32_t Int(int32_t Low, int32_t High) {
    return Low + static_cast<int32_t>(Next() % static_cast<uint32_t>(High - Low + 1));
  }
  float Unit() { return static_cast<float>(Next() % 1000001u) / 1000000.0f; }

private:
  uint32_t FState;
};

// A scene-linear LUT (values up to about 4, not flagged as the identity)
// with the white limits Gains, in linear RGB.
void SceneLinear(T3DLut& Lut, int32_t N, const float (&Gains)[3]) {
  MakeIdentity(Lut, N);
  for (int32_t i = 0; i < Lut.NodeCount; ++i) {
    const float r = Lut.R[i], g = Lut.G[i], b = Lut.B[i];
    Lut.R[i] = 4.0f * r * r + 0.1f * b;
    Lut.G[i] = 3.0f * g * (0.5f + 0.5f * r);
    Lut.B[i] = 2.5f * b * b * b + 0.3f * g - 0.02f;
  }
  Lut.IsDefault = 0;
  Lut.ColorSpace = lcsLinearRGB;
  Lut.GainR = Gains[0];
  Lut.GainG = Gains[1];
  Lut.GainB = Gains[2];
}

// Every dot moved at random with a brightness, some selected.
void Scramble(T2DEnvelopeDots& Lattice, TSequence& Seq) {
  for (auto& column : Lattice.Dots)
    for (TDotPoint& d : column) {
      d.X += Seq.Int(-90, 90);
      d.Y += Seq.Int(-90, 90);
      d.Z = Seq.Int(-128, 128);
      d.Selected = Seq.Int(0, 3) == 0 ? 1 : 0;
    }
}

// Node for node the same bits, and the same colour space.
void ExpectSameBits(const T3DLut& Got, const T3DLut& Want, const std::string& What) {
  ASSERT_EQ(Got.NodeCount, Want.NodeCount) << What;
  EXPECT_EQ(Got.ColorSpace, Want.ColorSpace) << What;
  const float* got[3] = {Got.R.get(), Got.G.get(), Got.B.get()};
  const float* want[3] = {Want.R.get(), Want.G.get(), Want.B.get()};
  for (int c = 0; c < 3; ++c)
    for (int32_t i = 0; i < Got.NodeCount; ++i)
      ASSERT_EQ(std::bit_cast<uint32_t>(got[c][i]), std::bit_cast<uint32_t>(want[c][i]))
          << What << ": channel " << c << " node " << i << " " << got[c][i] << " against " << want[c][i];
}

// The units on one worker and on several.
class NodeUnitsFrozen : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override { vantorel::detail::SetImageFilterThreads(GetParam()); }
  void TearDown() override { vantorel::detail::SetImageFilterThreads(0); }
};

// ---------------------------------------------------------------------------
// The basic unit, frozen

namespace frozen_basic {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoOverPi = 2.0 / kPi;
inline double Power(double a, double b) { return b == 0 ? 1.0 : std::pow(a, b); }
inline float F(double v) { return static_cast<float>(v); }

void Process(const TBasicAdjustments& U, T3DLut* Src, T3DLut* Dest, const TColorModelPreferences* Prefs) {
  const double exposure = U.Exposure->Value, temperature = U.Temperature->Value, tint = U.Tint->Value,
               blacks = U.Blacks->Value, dynamicRange = U.DynamicRange->Value;
  const float E = U.ExposureOff != 0 ? 1.0f : F(Power(2.0, 10.0 * exposure - 5.0 + U.ExposureShift));
  const float D = F(Power(2.0, 2.0 * dynamicRange - 1.0));
  const float K = F(0.4 * blacks - 0.2);
  ProcessColorModelConversion(Src, Dest, lcsLinearRGB, Prefs);
  float T = 1.0f, V = 1.0f;
  if (U.WhiteBalanceOff == 0) {
    T = F(Power(2.0, (temperature - 0.5) * 4.6));
    V = F(Power(2.0, (tint - 0.5) * 2.4));
  }
  float gain[3];
  GainsFromRatio(gain[0], gain[1], gain[2], T, V);
  float high[3], limit[3], knee[3];
  const float srcGains[3] = {Src->GainR, Src->GainG, Src->GainB};
  const bool unitGains = srcGains[0] == 1.0f && srcGains[1] == 1.0f && srcGains[2] == 1.0f;
  for (int c = 0; c < 3; ++c) {
    high[c] = gain[c] >= 1.0f ? gain[c] : 1.0f;
    limit[c] = unitGains ? 1000.0f : srcGains[c];
    knee[c] = F(0.6 * limit[c]);
  }
  const float offset[3] = {U.OffsetR, U.OffsetG, U.OffsetB};
  const bool identityInput = Src->IsDefault != 0;
  const float crushScale = K < 0 ? (identityInput ? F(1.0 / (1.0 + K)) : 1.0f) : F(1.0 / (1.0 + K));
  const float theta = K < 0 ? F(-K / (1.0 - kTwoOverPi)) : 0.0f;
  float* planes[3] = {Dest->R.get(), Dest->G.get(), Dest->B.get()};
  for (int32_t i = 0; i < Dest->NodeCount; ++i) {
    float v[3] = {planes[0][i], planes[1][i], planes[2][i]};
    if (identityInput) {
      for (int c = 0; c < 3; ++c) {
        const float w = F((0.5 - 0.5 * std::cos(kPi * v[c])) * (0.5 * v[c] + 0.5));
        v[c] = F(static_cast<double>(v[c]) * gain[c] * E * (1.0 - w) + static_cast<double>(v[c]) * w);
        v[c] = F(static_cast<double>(v[c]) + offset[c]);
      }
    } else {
      float t[3];
      for (int c = 0; c < 3; ++c) {
        const float x = F((static_cast<double>(v[c]) - limit[c] + knee[c]) / knee[c]);
        t[c] = !(x > 0) ? 0.0f : (x > 1 ? 1.0f : x);
      }
      const float m = std::max({t[0], t[1], t[2]});
      for (int c = 0; c < 3; ++c) {
        v[c] = F(static_cast<double>(v[c]) + offset[c]);
        v[c] = F(((1.0 - t[c]) * gain[c] + static_cast<double>(t[c]) * high[c]) * v[c]);
        if (v[c] > limit[c]) v[c] = limit[c];
        v[c] = F(static_cast<double>(v[c]) * E);
      }
      if (m > 0) {
        const float Y = F(0.299 * v[0] + 0.487 * v[1] + 0.214 * v[2]);
        const float k = F(1.0 - static_cast<double>(m) * m);
        for (float& x : v) x = F(static_cast<double>(x) * k + (1.0 - k) * Y);
      }
    }
    for (float& x : v) {
      if (!(x >= 0)) x = 0;
      if (D != 1.0f) x = F(0.18 * Power(x / 0.18, D));
    }
    if (K < 0) {
      for (float& x : v)
        x = x < theta ? F(theta * kTwoOverPi * (1.0 - std::cos(kPi * x / (2.0 * theta))))
                      : F(static_cast<double>(x) + K);
      for (float& x : v) x = F(static_cast<double>(x) * crushScale);
    } else if (K > 0) {
      for (float& x : v) x = x <= K ? F(x + K * std::sin(kPi * x / (2.0 * K))) : F(static_cast<double>(x) + K);
      for (float& x : v) x = F(static_cast<double>(x) * crushScale);
    }
    for (int c = 0; c < 3; ++c) planes[c][i] = !(v[c] >= 0) ? 0.0f : v[c];
  }
  Dest->ColorSpace = lcsLinearRGB;
}

}  // namespace frozen_basic

struct TBasicCase {
  const char* What;
  float Exposure, Temperature, Tint, Blacks, DynamicRange;
  float Offsets[3];
  float ExposureShift;
  uint8_t WhiteBalanceOff, ExposureOff;
};

const TBasicCase kBasicCases[] = {
    {"neutral", 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, {0, 0, 0}, 0, 0, 0},
    {"warm, brighter, crushed blacks", 0.62f, 0.71f, 0.44f, 0.1f, 0.5f, {0, 0, 0}, 0, 0, 0},
    {"cool, darker, lifted blacks, more range", 0.35f, 0.22f, 0.63f, 0.85f, 0.8f, {0, 0, 0}, 0, 0, 0},
    {"offsets and shift", 0.55f, 0.5f, 0.5f, 0.5f, 0.3f, {0.04f, -0.03f, 0.02f}, -1, 0, 0},
    {"white balance and exposure off", 0.9f, 0.9f, 0.1f, 0.0f, 1.0f, {0, 0, 0}, 0, 1, 1},
    {"extremes", 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, {-0.1f, 0.1f, 0}, -2, 0, 0},
};

TEST_P(NodeUnitsFrozen, BasicGivesTheFrozenBits) {
  const TColorModelPreferences prefs = DefaultPrefs();
  const float gains[][3] = {{1, 1, 1}, {2.5f, 3.0f, 1.8f}};
  for (const TBasicCase& c : kBasicCases) {
    TBasicAdjustments unit(nullptr, nullptr);
    unit.Exposure->SetValue(c.Exposure);
    unit.Temperature->SetValue(c.Temperature);
    unit.Tint->SetValue(c.Tint);
    unit.Blacks->SetValue(c.Blacks);
    unit.DynamicRange->SetValue(c.DynamicRange);
    unit.OffsetR = c.Offsets[0];
    unit.OffsetG = c.Offsets[1];
    unit.OffsetB = c.Offsets[2];
    unit.ExposureShift = c.ExposureShift;
    unit.WhiteBalanceOff = c.WhiteBalanceOff;
    unit.ExposureOff = c.ExposureOff;
    for (int input = 0; input < 4; ++input) {
      T3DLut src;
      if (input == 0) MakeIdentity(src, 17);
      if (input == 1) BentIdentity(src, 17);
      if (input >= 2) SceneLinear(src, 17, gains[input - 2]);
      T3DLut got, want;
      ASSERT_TRUE(got.SetSize(17));
      ASSERT_TRUE(want.SetSize(17));
      unit.Process(&src, &got, &prefs);
      frozen_basic::Process(unit, &src, &want, &prefs);
      ExpectSameBits(got, want, std::string(c.What) + ", input " + std::to_string(input));
    }
  }
}

// ---------------------------------------------------------------------------
// The A/B grid unit, frozen

namespace frozen_abgrid {

constexpr double kPi = std::numbers::pi;

double LumaModeLightness(int32_t Mode, double L, double d) {
  switch (Mode) {
    case 0:
      if (d > 0) {
        const double t = L - 100;
        L = (1 - d) * L + d * (t * t * t / 10000 + 100);
      } else {
        L = 100 - (100 - L) * (1 + d) + d * (100 - L * L * L / 10000);
      }
      return L < 0 ? 0 : L;
    case 1:
      return std::clamp(L * std::exp2(d / 1.5), 0.0, 100.0);
    case 2:
      L += 20 * d;
      return L < 0 ? 0 : L;
    case 3:
      if (d < 0 && 100 * d + 100 < L) return 0.5 * (100 * d + 100) + 0.5 * L;
      if (d > 0 && 100 * d > L) return 0.5 * 100 * d + 0.5 * L;
      return L;
    default:
      return L;
  }
}

struct TQuery {
  float X, Y, Z = 0, S = 0;
};
enum class TQueryKind { Plain, DotWeight, Selection };

TQuery QueryLattice(const T2DEnvelopeDots& L, TQueryKind Kind, float X, float Y, int32_t Col, int32_t Row) {
  TQuery q{X, Y};
  if (Kind == TQueryKind::Plain) L.Interpolation(q.X, q.Y, q.Z);
  if (Kind == TQueryKind::DotWeight) L.InterpolationDotWeight(q.X, q.Y, q.Z, q.S, Col, Row);
  if (Kind == TQueryKind::Selection) L.InterpolationSelection(q.X, q.Y, q.Z, q.S);
  return q;
}

void Process(const TABGridAdjustments& U, T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ProcessColorModelConversion(In, Out, lcsCustom, Prefs);
  bool S = U.AffectShadows->GetBoolean() && U.Enabled->GetBoolean();
  bool H = U.AffectHighlights->GetBoolean() && U.Enabled->GetBoolean();
  const double bOff = U.UseBrightness ? 1 - 2 * static_cast<double>(U.Brightness->Value) : 0.0;
  const double e = std::pow(4.0, 2 * static_cast<double>(U.HSThreshold->Value) - 1);
  int32_t col = -1, row = -1;
  if (U.PreviewLattice != nullptr && U.PreviewLattice->EditCol >= 0) {
    col = U.PreviewLattice->EditCol;
    row = U.PreviewLattice->EditRow;
  }
  if (U.PreviewStep == 2 || U.PreviewStep == 5) S = H = true;
  const int32_t mode = U.LumaMode->Value;
  const bool dbl = U.Double->GetBoolean();
  const uint8_t step = U.PreviewStep;
  const bool needWeight = dbl || step == 14 || S != H;
  const TQueryKind kind = step == 5 ? TQueryKind::DotWeight : step == 2 ? TQueryKind::Selection : TQueryKind::Plain;
  const T2DEnvelopeDots& high = *U.Highlights->Lattice;
  const T2DEnvelopeDots& shad = *U.Shadows->Lattice;
  for (int32_t i = 0; i < In->NodeCount; ++i) {
    double L = Out->R[i], a = Out->G[i], b = Out->B[i];
    const double L0 = L, a0 = a, b0 = b;
    double h = 0, p = 0;
    if (needWeight) {
      const double x = std::max(L0, 0.0) / 100;
      h = std::sin(-std::cos(kPi * (e == 1 ? x : std::pow(x, e))) * kPi / 2) / 2 + 0.5;
    }
    if (step == 14) {
      Out->R[i] = static_cast<float>(h);
      Out->G[i] = static_cast<float>(0.5);
      Out->B[i] = static_cast<float>(1 - h);
      continue;
    }
    p = dbl ? 1.0 : h;
    if (S && !H) p = 1 - p;
    if (S && H) p = 1;
    if (!S && !H) p = 0;
    double px = 10 * a0, py = 10 * b0, z = 0, s = 0;
    const float x = static_cast<float>(px), y = static_cast<float>(py);
    if (!dbl) {
      TQuery q{x, y};
      if (kind != TQueryKind::Plain || S || H) q = QueryLattice(high, kind, x, y, col, row);
      s = q.S;
      px = p * q.X + (1 - p) * px;
      py = p * q.Y + (1 - p) * py;
      z = p * q.Z;
    } else {
      TQuery qh{x, y}, qs{x, y};
      if (kind != TQueryKind::Plain || H) qh = QueryLattice(high, kind, x, y, col, row);
      if (kind != TQueryKind::Plain || S) qs = QueryLattice(shad, kind, x, y, col, row);
      px = h * qh.X + (1 - h) * qs.X;
      py = h * qh.Y + (1 - h) * qs.Y;
      z = h * qh.Z + (1 - h) * qs.Z;
      s = h * qh.S + (1 - h) * qs.S;
    }
    a = px / 10;
    b = py / 10;
    const double d = z / 127 - bOff;
    L = (step == 2 || step == 5) ? 100 * s : LumaModeLightness(mode, L0, d);
    Out->R[i] = static_cast<float>(L);
    Out->G[i] = static_cast<float>(a);
    Out->B[i] = static_cast<float>(b);
  }
  if (step == 14) Out->ColorSpace = lcsProfileRGB;
}

}  // namespace frozen_abgrid

struct TABGridCase {
  const char* What;
  int32_t Enabled, AffectShadows, AffectHighlights, Double, LumaMode;
  float HSThreshold, Brightness;
  uint8_t UseBrightness, PreviewStep;
  bool EditedDot;
};

const TABGridCase kABGridCases[] = {
    {"defaults", 0, 1, 1, 0, 0, 0.5f, 0.5f, 0, 0, false},
    {"both sides, gamma", 1, 1, 1, 0, 0, 0.5f, 0.5f, 1, 0, false},
    {"brightness alone, multiply", 0, 1, 1, 0, 1, 0.5f, 0.3f, 1, 0, false},
    {"shadows only, add, threshold", 1, 1, 0, 0, 2, 0.7f, 0.62f, 1, 0, false},
    {"highlights only, compress", 1, 0, 1, 0, 3, 0.25f, 0.4f, 1, 0, false},
    {"neither side, unknown luma mode", 1, 0, 0, 0, 7, 0.5f, 0.45f, 1, 0, false},
    {"double", 1, 1, 1, 1, 0, 0.6f, 0.55f, 0, 0, false},
    {"double, highlights only", 1, 0, 1, 1, 3, 0.5f, 0.5f, 1, 0, false},
    {"preview 14", 1, 1, 0, 0, 0, 0.8f, 0.5f, 1, 14, false},
    {"preview 5, edited dot", 0, 1, 1, 0, 0, 0.5f, 0.5f, 1, 5, true},
    {"preview 5, no edited dot", 1, 1, 1, 1, 0, 0.5f, 0.5f, 1, 5, false},
    {"preview 2, selection", 1, 1, 1, 0, 1, 0.5f, 0.5f, 1, 2, true},
    {"preview 2, double", 1, 1, 1, 1, 2, 0.3f, 0.5f, 1, 2, true},
};

TEST_P(NodeUnitsFrozen, ABGridGivesTheFrozenBits) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TSequence seq(7);
  for (const TABGridCase& c : kABGridCases) {
    TABGridAdjustments unit(nullptr, nullptr);
    Scramble(*unit.Highlights->Lattice, seq);
    Scramble(*unit.Shadows->Lattice, seq);
    unit.Enabled->SetValue(c.Enabled);
    unit.AffectShadows->SetValue(c.AffectShadows);
    unit.AffectHighlights->SetValue(c.AffectHighlights);
    unit.Double->SetValue(c.Double);
    unit.LumaMode->SetValue(c.LumaMode);
    unit.HSThreshold->SetValue(c.HSThreshold);
    unit.Brightness->SetValue(c.Brightness);
    unit.UseBrightness = c.UseBrightness;
    unit.PreviewStep = c.PreviewStep;
    T2DEnvelopeDots& edited = *unit.Highlights->Lattice;
    edited.EditCol = c.EditedDot ? 3 : -1;
    edited.EditRow = 5;
    unit.PreviewLattice = &edited;
    T3DLut src;
    BentIdentity(src, 13);
    ProcessColorModelConversion(&src, &src, lcsCustom, &prefs);
    T3DLut got, want, inPlace;
    ASSERT_TRUE(got.SetSize(13));
    ASSERT_TRUE(want.SetSize(13));
    unit.Process(&src, &got, &prefs);
    frozen_abgrid::Process(unit, &src, &want, &prefs);
    ExpectSameBits(got, want, c.What);
    inPlace.CopyFrom(&src);
    unit.Process(&inPlace, &inPlace, &prefs);
    ExpectSameBits(inPlace, want, std::string(c.What) + ", in place");
  }
}

// ---------------------------------------------------------------------------
// The master unit, frozen

namespace frozen_master {

struct TConverterPair {
  TColorModelConverter Forward;
  TColorModelConverter Inverse;
};

TConverterPair ConvertersOf(int32_t Model) {
  if (Model == 1) return {RGBToSXYe, SXYeToRGB};
  if (Model == 2) return {RGBtoHSP3XYSingle, HSP3XYToRGB};
  if (Model == 3) return {RGBToYUV, YUVToRGB};
  return {RGBToLab, LabToRGB};
}

float Factor(const TControlledParameterSingle* P) { return 4 * P->Value - 2; }

void Node(int32_t Mode, float kB, float kL, float kH, float kS, const TConverterPair& Model, float w[3],
          const float d[3]) {
  for (int c = 0; c < 3; ++c) w[c] = BlendChannel(Mode, w[c], d[c]);
  float Lw, xw, yw, Ld, xd, yd;
  Model.Forward(Lw, xw, yw, w[0], w[1], w[2]);
  Model.Forward(Ld, xd, yd, d[0], d[1], d[2]);
  const float L = Ld + kL * (Lw - Ld);
  float Cw = std::sqrt(xw * xw + yw * yw);
  float x = xd + kH * (xw - xd);
  float y = yd + kH * (yw - yd);
  const float Cd = std::sqrt(xd * xd + yd * yd);
  if (Mode == bmMoreSat) Cw = std::max(Cw, Cd);
  if (Mode == bmLessSat) Cw = std::min(Cw, Cd);
  const float C = Cd + kS * (Cw - Cd);
  const float Cx = std::sqrt(x * x + y * y);
  const float f = std::clamp(Cx > 0 ? C / Cx : 1.0f, 0.0f, 10.0f);
  x *= f;
  y *= f;
  float o[3];
  Model.Inverse(o[0], o[1], o[2], L, x, y);
  for (int c = 0; c < 3; ++c) w[c] = std::clamp(kB * o[c] + (1 - kB) * d[c], 0.0f, 1.0f);
}

void ProcessCombine(const TMasterAdjustments& U, const T3DLut* Wet, const T3DLut* Dry, T3DLut* Out) {
  const int32_t mode = U.BlendingMode->Value;
  const float kB = Factor(U.Blend), kL = Factor(U.Luminance), kH = Factor(U.Hue), kS = Factor(U.Saturation);
  const TConverterPair model = ConvertersOf(U.MixModel->Value);
  if (mode == bmNormal && kB == 1 && kL == 1 && kH == 1 && kS == 1 && !U.Smooth->GetBoolean()) {
    Out->CopyFrom(Wet);
    return;
  }
  const int32_t n = Wet->NumLevels;
  const float step = 1.0f / static_cast<float>(n - 1);
  for (int32_t i = 0; i < Wet->NodeCount; ++i) {
    float d[3];
    if (Dry != nullptr) {
      d[0] = Dry->R[i];
      d[1] = Dry->G[i];
      d[2] = Dry->B[i];
    } else {
      d[0] = static_cast<float>(i % n) * step;
      d[1] = static_cast<float>((i / n) % n) * step;
      d[2] = static_cast<float>(i / (n * n)) * step;
    }
    float w[3] = {Wet->R[i], Wet->G[i], Wet->B[i]};
    Node(mode, kB, kL, kH, kS, model, w, d);
    Out->R[i] = w[0];
    Out->G[i] = w[1];
    Out->B[i] = w[2];
  }
  Out->ColorSpace = lcsProfileRGB;
  if (U.Smooth->GetBoolean()) {
    T3DLut copy;
    copy.CopyFrom(Out);
    SXYBlend(copy, 1.0f);
    Out->CopyFrom(&copy);
  }
}

}  // namespace frozen_master

TEST_P(NodeUnitsFrozen, MasterGivesTheFrozenBits) {
  TColorModelPreferences prefs = DefaultPrefs();
  T3DLut wet, dry;
  BentIdentity(wet, 9);
  MakeIdentity(dry, 9);
  for (int32_t i = 0; i < dry.NodeCount; ++i) {
    dry.R[i] = 0.9f * dry.R[i] + 0.05f;
    dry.G[i] = 0.85f * dry.G[i] + 0.1f * dry.B[i];
  }
  TSequence seq(11);
  // Every blending mode in every mixing model (7: an unknown one), with and
  // without a dry LUT, the factors away from 1; then the plain copy and the
  // smoothing pass.
  for (int32_t model : {0, 1, 2, 3, 7})
    for (int32_t mode = 0; mode <= 10; ++mode)
      for (int32_t smooth : {0, 1}) {
        if (smooth == 1 && mode % 5 != 0) continue;
        TMasterAdjustments unit(nullptr, nullptr);
        unit.MasterSwitch->SetBoolean(true);
        unit.MixModel->SetValue(model);
        unit.BlendingMode->SetValue(mode);
        unit.Smooth->SetValue(smooth);
        const bool factors = mode != 0 || model != 7;
        for (TControlledParameterSingle* p : {unit.Blend, unit.Luminance, unit.Hue, unit.Saturation})
          p->SetValue(factors ? 0.55f + 0.4f * seq.Unit() : 0.75f);
        for (T3DLut* d : {static_cast<T3DLut*>(nullptr), &dry}) {
          const std::string what = "model " + std::to_string(model) + " mode " + std::to_string(mode) +
                                   (smooth != 0 ? " smoothed" : "") + (d != nullptr ? " with dry" : " on identity");
          T3DLut got, want;
          ASSERT_TRUE(got.SetSize(9));
          ASSERT_TRUE(want.SetSize(9));
          unit.ProcessCombine(&wet, d, &got, &prefs);
          frozen_master::ProcessCombine(unit, &wet, d, &want);
          ExpectSameBits(got, want, what);
          // Again: the identity in the mixing model now comes from the unit's
          // own store.
          unit.ProcessCombine(&wet, d, &got, &prefs);
          ExpectSameBits(got, want, what + ", second call");
        }
      }
}

INSTANTIATE_TEST_SUITE_P(Workers, NodeUnitsFrozen, ::testing::Values(1, 4));

}  // namespace
