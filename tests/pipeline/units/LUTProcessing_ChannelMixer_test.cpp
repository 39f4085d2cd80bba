#include "pipeline/units/LUTProcessing_ChannelMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "lut/LUTColorOperations.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

// A linear-RGB input, so that the unit's conversion is a plain copy and the
// expected values follow from the matrix alone.
void LinearEdgeLut(T3DLut& Lut, int32_t N) {
  MakeEdgeLut(Lut, N);
  Lut.ColorSpace = lcsLinearRGB;
  Lut.IsDefault = 0;
}

float Row(const TMixerMatrix& M, int c, const T3DLut& L, int32_t i) {
  return static_cast<float>(M.At(c, 0) * L.R[i] + M.At(c, 1) * L.G[i] + M.At(c, 2) * L.B[i]);
}

void RunUnit(TChannelMixerAdjustments& unit, T3DLut& in, T3DLut& out) {
  ASSERT_TRUE(out.SetSize(in.NumLevels));
  const TColorModelPreferences prefs = DefaultPrefs();
  unit.Process(&in, &out, &prefs);
}

TEST(ChannelMixer, SectionParametersAndStartDots) {
  TChannelMixerAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "ChannelMixer");
  EXPECT_EQ(unit.ShortName, "CM");
  const char* order[] = {"Enabled",          "Darken",         "Lighten",  "ChannelMixerGamma",
                         "ChannelMixerGrid", "OffsetR",        "OffsetG",  "OffsetB",
                         "SaturationLimit",  "AutoGamma",      "LumaMode", "CameraCalibration",
                         "ClipProtect",      "NegativeMasking"};
  ASSERT_EQ(unit.Count(), 14);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(unit.Items(i)->Name, order[i]);
  EXPECT_EQ(std::bit_cast<uint32_t>(unit.ChannelMixerGamma->Value), 0x3F0AC083u);
  EXPECT_EQ(unit.SaturationLimit->Value, 1.0f);
  EXPECT_EQ(unit.AutoGamma->Value, 1);
  EXPECT_EQ(unit.LumaMode->Value, 1);
  const T2DEnvelopeDots& grid = *unit.ChannelMixerGrid->Lattice;
  ASSERT_EQ(grid.Cols, 3);
  ASSERT_EQ(grid.Rows, 1);
  EXPECT_EQ(grid.MinX, -2000);
  EXPECT_EQ(grid.MaxX, 2000);
  EXPECT_EQ(grid.MinY, -1732);
  EXPECT_EQ(grid.MaxY, 2000);
  EXPECT_FALSE(grid.RestoreOnReset);
  const int32_t want[3][3] = {{0, 1000, 0x0000FF}, {-866, -500, 0x00FF00}, {866, -500, 0xFF0000}};
  for (int c = 0; c < 3; ++c) {
    const TDotPoint& s = grid.StartDots[static_cast<size_t>(c)][0];
    const TDotPoint& d = grid.Dots[static_cast<size_t>(c)][0];
    EXPECT_EQ(s.X, want[c][0]);
    EXPECT_EQ(s.Y, want[c][1]);
    EXPECT_EQ(s.Color, want[c][2]);
    EXPECT_EQ(s.Pinned, 1);
    EXPECT_EQ(d.X, s.X);
    EXPECT_EQ(d.Y, s.Y);
    EXPECT_EQ(d.Color, s.Color);
    EXPECT_EQ(d.Pinned, 1);
  }
  EXPECT_FALSE(unit.IsActive());
  unit.SetActive(true);
  EXPECT_EQ(unit.Enabled->Value, 1);
}

TEST(ChannelMixer, OffGivesAnIdenticalLut) {
  for (bool inPlace : {true, false}) {
    TChannelMixerAdjustments unit(nullptr, nullptr);
    unit.ChannelMixerGrid->Lattice->Dots[0][0].X = 400;  // would change colours if it ran
    T3DLut in, out, reference;
    LinearEdgeLut(in, 5);
    in.GainR = 3.0f;
    reference.CopyFrom(&in);
    ASSERT_TRUE(out.SetSize(2));
    T3DLut* target = inPlace ? &in : &out;
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, target, &prefs);
    EXPECT_TRUE(SameNodes(*target, reference));
    EXPECT_EQ(target->GainR, 3.0f);
    EXPECT_EQ(target->ColorSpace, lcsLinearRGB);
    EXPECT_EQ(target->IsDefault, 0);
  }
}

// At their starts the dots give the identity mix: the input comes back in
// linear RGB (AutoGamma) or in profile RGB (without).
TEST(ChannelMixer, StartDotsReturnTheInput) {
  for (int autoGamma : {1, 0}) {
    TChannelMixerAdjustments unit(nullptr, nullptr);
    unit.Enabled->SetValue(1);
    unit.AutoGamma->SetValue(autoGamma);
    T3DLut in, out, want;
    MakeIdentity(in, 9);
    ASSERT_TRUE(want.SetSize(9));
    const TColorModelPreferences prefs = DefaultPrefs();
    ProcessColorModelConversion(&in, &want, autoGamma ? lcsLinearRGB : lcsProfileRGB, &prefs);
    RunUnit(unit, in, out);
    EXPECT_LT(MaxNodeDiff(out, want), 0.005) << autoGamma;
    EXPECT_EQ(out.ColorSpace, autoGamma ? lcsLinearRGB : lcsProfileRGB);
  }
}

// Mode 0 with every brightness 0: the tone step is the identity, but a
// negative mix is clamped to 0.
TEST(ChannelMixer, GammaModeAtZeroBrightnessOnlyClampsNegatives) {
  TChannelMixerAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.LumaMode->SetValue(0);
  unit.ChannelMixerGrid->Lattice->Dots[1][0].X = -1300;  // green takes some red away
  T3DLut in, out;
  LinearEdgeLut(in, 5);
  RunUnit(unit, in, out);
  TMixerMatrix M;
  MatrixIdentity(M);
  unit.ApplyWheel(M);
  int negatives = 0;
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    const float* got[3] = {out.R.get(), out.G.get(), out.B.get()};
    for (int c = 0; c < 3; ++c) {
      const float mix = Row(M, c, in, i);
      negatives += mix < 0;
      EXPECT_NEAR(got[c][i], std::max(mix, 0.0f), 1e-6) << i << " " << c;
    }
  }
  EXPECT_GT(negatives, 0);
}

// Mode 2: a brightness of 128 asks for an offset of 1.28, which stops at
// 0.99, and the row is scaled by 1 - 0.99; after a log decoder there are no
// offsets.
TEST(ChannelMixer, AddModeCapsTheOffset) {
  for (uint8_t logDecoded : {0, 1}) {
    TChannelMixerAdjustments unit(nullptr, nullptr);
    unit.Enabled->SetValue(1);
    unit.LumaMode->SetValue(2);
    unit.Lighten->SetValue(0.5f);
    unit.ChannelMixerGrid->Lattice->Dots[0][0].Z = 128;
    unit.LogDecoded = logDecoded;
    T3DLut in, out;
    LinearEdgeLut(in, 5);
    RunUnit(unit, in, out);
    TMixerMatrix M;
    MatrixIdentity(M);
    unit.ApplyWheel(M);
    for (int32_t i = 0; i < in.NodeCount; ++i) {
      const float want = logDecoded ? Row(M, 0, in, i) : static_cast<float>(0.01 * Row(M, 0, in, i) + 0.99);
      EXPECT_NEAR(out.R[i], want, 1e-5) << i;
      EXPECT_NEAR(out.G[i], Row(M, 1, in, i), 1e-6) << i;
    }
  }
}

// A limit of 1.0 leaves every colour, even one whose measured saturation
// exceeds 1 (a negative channel); a lower limit keeps the mean and lowers
// the saturation.
TEST(ChannelMixer, SaturationLimit) {
  TChannelMixerAdjustments plain(nullptr, nullptr), limited(nullptr, nullptr);
  for (TChannelMixerAdjustments* u : {&plain, &limited}) {
    u->Enabled->SetValue(1);
    u->LumaMode->SetValue(1);
    u->ChannelMixerGrid->Lattice->Dots[1][0].X = -1300;
  }
  T3DLut in, a, b;
  LinearEdgeLut(in, 5);
  plain.SaturationLimit->SetValue(1.0f);
  RunUnit(plain, in, a);
  TMixerMatrix M;
  MatrixIdentity(M);
  plain.ApplyWheel(M);
  for (int32_t i = 0; i < in.NodeCount; ++i) EXPECT_NEAR(a.R[i], Row(M, 0, in, i), 1e-6) << i;

  limited.SaturationLimit->SetValue(0.3f);
  RunUnit(limited, in, b);
  int lowered = 0;
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    const float ya[3] = {a.R[i], a.G[i], a.B[i]}, yb[3] = {b.R[i], b.G[i], b.B[i]};
    const float H = std::max({ya[0], ya[1], ya[2]}), m = std::min({ya[0], ya[1], ya[2]});
    const float sat = H > 1e-6f ? (H - m) / H : 0.0f;
    if (sat <= 0.3f) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(yb[c], ya[c]) << i;
      continue;
    }
    ++lowered;
    const float mean = (ya[0] + ya[1] + ya[2]) / 3;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(yb[c], std::max(mean + (ya[c] - mean) / sat * 0.3f, 0.0f), 1e-5) << i;
  }
  EXPECT_GT(lowered, 10);
}

// Masking falls back toward the input only where the result is below the
// input's smallest channel and negative.
TEST(ChannelMixer, NegativeMasking) {
  TChannelMixerAdjustments plain(nullptr, nullptr), masked(nullptr, nullptr);
  for (TChannelMixerAdjustments* u : {&plain, &masked}) {
    u->Enabled->SetValue(1);
    u->ChannelMixerGrid->Lattice->Dots[1][0].X = -1300;
  }
  masked.NegativeMasking->SetValue(1);
  T3DLut in, a, b;
  LinearEdgeLut(in, 5);
  RunUnit(plain, in, a);
  RunUnit(masked, in, b);
  int changed = 0;
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    const float q = std::min({a.R[i], a.G[i], a.B[i]}), n = std::min({in.R[i], in.G[i], in.B[i]});
    if (q >= 0 || q >= n) {
      EXPECT_EQ(b.R[i], a.R[i]) << i;
      EXPECT_EQ(b.G[i], a.G[i]) << i;
      continue;
    }
    ++changed;
    const float w = std::clamp(q / (q - n), 0.0f, 1.0f);
    EXPECT_NEAR(b.G[i], (1 - w) * a.G[i] + w * in.G[i], 1e-6) << i;
  }
  EXPECT_GT(changed, 0);
}

// Clip protection lands a negative channel on 0 and keeps the others in
// their order.
TEST(ChannelMixer, ClipProtectLiftsNegativeChannelsToZero) {
  TChannelMixerAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.ClipProtect->SetValue(1);
  unit.ChannelMixerGrid->Lattice->Dots[1][0].X = -1300;
  T3DLut in, out;
  MakeIdentity(in, 5);
  in.ColorSpace = lcsLinearRGB;
  RunUnit(unit, in, out);
  for (int32_t i = 0; i < in.NodeCount; ++i) {
    EXPECT_GE(out.R[i], -1e-6f) << i;
    EXPECT_GE(out.G[i], -1e-6f) << i;
    EXPECT_GE(out.B[i], -1e-6f) << i;
  }
}

TEST(ChannelMixer, LoadGridDotsGivesTheMatrixBack) {
  for (int calibration : {0, 1}) {
    TChannelMixerAdjustments unit(nullptr, nullptr);
    unit.CameraCalibration->SetValue(calibration);
    TMixerMatrix M;
    MatrixIdentity(M);
    M.At(0, 1) = 0.2;
    M.At(0, 0) = 0.8;
    M.At(2, 2) = 0.7;
    M.At(2, 0) = 0.3;
    unit.LoadGridDots(M);
    TMixerMatrix back;
    MatrixZero(back);
    unit.ApplyWheel(back);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.At(r, c), M.At(r, c), 0.01) << calibration << r << c;
  }
}

// The matrix as the matching and the picker tools read and write it: with
// the "Multiply" luma mode the row sums (the dots' brightness) come back, in
// either layout of the dots; in the other luma modes every row sums to 1.
TEST(ChannelMixer, SetMatrixThenGetMatrixGivesItBackWithItsRowSums) {
  TMixerMatrix M;
  M.m00 = 0.9, M.m01 = 0.15, M.m02 = -0.05;
  M.m10 = -0.1, M.m11 = 1.2, M.m12 = 0.1;
  M.m20 = 0.05, M.m21 = -0.2, M.m22 = 1.4;
  for (int calibration : {0, 1}) {
    TChannelMixerAdjustments unit(nullptr, nullptr);
    unit.LumaMode->SetValue(1);
    unit.CameraCalibration->SetValue(calibration);
    int changes = 0;
    unit.ChannelMixerGrid->Lattice->OnChange = [&](T2DEnvelopeDots*) { ++changes; };
    unit.SetMatrix(M);
    EXPECT_GE(changes, 1) << calibration;
    TMixerMatrix back;
    back.OffsetR = 5;  // an out value: nothing of it survives
    unit.GetMatrix(back);
    EXPECT_EQ(back.OffsetR, 0.0f);
    for (int r = 0; r < 3; ++r) {
      double sum = 0, expectedSum = 0;
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(back.At(r, c), M.At(r, c), 0.012) << calibration << r << c;
        sum += back.At(r, c);
        expectedSum += M.At(r, c);
      }
      EXPECT_NEAR(sum, expectedSum, 0.01) << calibration << r;
    }
    // Another luma mode leaves the brightness out.
    unit.LumaMode->SetValue(0);
    unit.GetMatrix(back);
    if (calibration == 0) {
      for (int r = 0; r < 3; ++r) EXPECT_NEAR(back.At(r, 0) + back.At(r, 1) + back.At(r, 2), 1.0, 1e-4) << r;
    }
  }
}

TEST(ChannelMixer, InPlaceAndSplitAcrossWorkersGiveTheSameBits) {
  TChannelMixerAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.ClipProtect->SetValue(1);
  unit.SaturationLimit->SetValue(0.6f);
  unit.ChannelMixerGrid->Lattice->Dots[0][0].X = 300;
  unit.ChannelMixerGrid->Lattice->Dots[2][0].Z = -40;
  ExpectSameBitsInPlaceAndAcrossWorkers([&unit](T3DLut& in, T3DLut& out) {
    const TColorModelPreferences prefs = DefaultPrefs();
    unit.Process(&in, &out, &prefs);
  });
}

}  // namespace
