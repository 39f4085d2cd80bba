#include "matching/ChartSampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "MatchingTestSupport.h"
#include "base/ImageRowWorkers.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "colour/LibColorSpaces.h"
#include "io/Images_FreeImage.h"
#include "matching/ChartCommands.h"
#include "matching/ChartDeltaE.h"
#include "matching/ChartTemplates.h"
#include "pipeline/LutHost.h"
#include "support/TestSupport.h"

using vantorel::test::MatchingReportRecorder;

namespace {

constexpr int32_t kCell = 40;  // pixels a patch

// A lattice of Columns x Rows dots on the centres of kCell-pixel patches.
void LayLattice(T2DEnvelopeDots& lattice, int32_t columns, int32_t rows) {
  lattice.SetBounds(0, 0, columns * kCell, rows * kCell);
  lattice.SetNumberOfDotsCol(columns);
  lattice.SetNumberOfDotsRow(rows);
  lattice.InitializeRectangular(true);
  for (int32_t c = 0; c < columns; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      lattice.Dots[size_t(c)][size_t(r)].X = c * kCell + kCell / 2;
      lattice.Dots[size_t(c)][size_t(r)].Y = r * kCell + kCell / 2;
      lattice.Dots[size_t(c)][size_t(r)].Enabled = 1;
    }
}

uint16_t ToWord(float v) { return uint16_t(std::clamp<int64_t>(RoundHalfEven(double(v) * 65535), 0, 65535)); }

// The chart photographed: every patch painted with its reference through the
// Lab transform, Stops of exposure away.
void PaintChart(TImage64Holder& image, const TTessellonTable& table, const TChartColourSpace& colour, double stops) {
  TImage64::Alloc(image.I, table.Columns * kCell, table.Rows * kCell);
  for (int32_t i = 0; i < table.Count; ++i) {
    TBGRAPixel128 rgb;
    const TTessellonPatch& p = table.Patches[size_t(i)];
    colour.LabToRGB(p.LabL, p.LabA, p.LabB, rgb);
    colour.ScaleExposure(rgb, stops);
    const TRGBAPixel64 px{ToWord(rgb.R), ToWord(rgb.G), ToWord(rgb.B), 65535};
    const int32_t x0 = (i % table.Columns) * kCell, y0 = (i / table.Columns) * kCell;
    for (int32_t y = y0; y < y0 + kCell; ++y)
      for (int32_t x = x0; x < x0 + kCell; ++x) image.I.Data[int64_t(y) * image.I.Width + x] = px;
  }
}

// A working space that holds every ColorChecker patch (sRGB does not hold its cyan).
cmsHPROFILE AdobeRGB() {
  static TProfileHolder profile(CreateAdobeRGBProfile());
  return profile.get();
}

struct TChartScene {
  TTessellonTable Table;
  TChartColourSpace Colour{*cmsD50_xyY(), AdobeRGB()};
  T2DEnvelopeDots Lattice;
  TImage64Holder Image;
  TChartSampling Options;
  TColorPairs Pairs;
  TChartDeviation Deviation;
  TChartSamplingResult Result;

  explicit TChartScene(double stops) {
    SetChartFromTemplate(Table, 0);
    LayLattice(Lattice, Table.Columns, Table.Rows);
    PaintChart(Image, Table, Colour, stops);
    Options.Colour = &Colour;
  }
  void Sample() { UpdateColorCheckerStatistics(Image.I, Table, Lattice, Options, Pairs, Deviation, Result); }
  TChartDeltaEReadout DeltaE(std::shared_ptr<const T3DLut> lut = nullptr) {
    TChartDeltaEInput in;
    in.Pairs = &Pairs, in.Table = &Table, in.Colour = &Colour, in.Lut = std::move(lut);
    in.Deviation = Deviation;
    TChartDeltaEReadout out;
    CalculateColorCheckerDeltaE(in, out);
    return out;
  }
};

double AverageDeltaE(const std::string& text) { return StrToFloatLoose(text.substr(text.find(": ") + 2)); }

}  // namespace

// A chart painted from its references reads back as itself.
TEST(ChartReadouts, PaintedChartMatchesItsReferences) {
  MatchingReportRecorder reports;
  TChartScene scene(0);
  ASSERT_TRUE(scene.Colour.Valid());
  scene.Sample();
  EXPECT_EQ(scene.Result.NoiseText, "Noise: 0.0%");
  const TChartDeltaEReadout out = scene.DeltaE();
  ASSERT_TRUE(out.Computed);
  EXPECT_EQ(out.DeltaE.substr(0, 9), "AvgDE76: ");
  EXPECT_LT(AverageDeltaE(out.DeltaE), 0.05) << out.DeltaE;
  EXPECT_EQ(out.Deviation, "Deviation: --- B:0(-) W:0(-)");
  EXPECT_EQ(out.Exposure, "Exposure: 0.0 (0.0..0.0)");
  EXPECT_EQ(out.MaxDeltaE.substr(0, 7), "MaxDE: ");
  // The ColorChecker has one black patch: no compensation map.
  EXPECT_FALSE(scene.Table.MapValid);
  EXPECT_TRUE(reports.Texts().empty());
}

// One stop darker reads as -1 stop; taking that into the references (the
// Shift double click) brings Delta E back down.
TEST(ChartReadouts, ExposureReadoutAndReferenceShift) {
  MatchingReportRecorder reports;
  TChartScene scene(-1);
  scene.Sample();
  TChartDeltaEReadout out = scene.DeltaE();
  EXPECT_EQ(out.Exposure, "Exposure: -1.0 (-1.0..-1.0)");
  EXPECT_GT(AverageDeltaE(out.DeltaE), 5);
  const double stops = ExposureFromReadout(out.Exposure);
  EXPECT_DOUBLE_EQ(stops, -1.0);
  scene.Options.ExposureShift += stops;
  EXPECT_EQ(FloatToStrDec2(float(scene.Options.ExposureShift)), "-1.00");
  scene.Sample();
  out = scene.DeltaE();
  EXPECT_LT(AverageDeltaE(out.DeltaE), 0.05) << out.DeltaE;
}

TEST(ChartReadouts, FormulasDisplayModesAndSelection) {
  MatchingReportRecorder reports;
  TChartScene scene(-0.5);
  scene.Sample();
  TChartDeltaEInput in;
  in.Pairs = &scene.Pairs, in.Table = &scene.Table, in.Colour = &scene.Colour;
  in.CurrentDot = 5;
  in.MarkBigDeltaE = true;
  struct Case {
    TDeltaEFormula Formula;
    int32_t Display;
    const char* First;
    const char* Second;
  };
  const Case cases[] = {{TDeltaEFormula::CIE76, 0, "AvgDE76: ", "MaxDE: "},
                        {TDeltaEFormula::CIE94, 0, "AvgDE94: ", "MaxDE: "},
                        {TDeltaEFormula::CIEDE2000, 1, "ColDE00: ", "GreyDE00: "}};
  for (const Case& c : cases) {
    in.Formula = c.Formula, in.Display = c.Display;
    TChartDeltaEReadout out;
    CalculateColorCheckerDeltaE(in, out);
    EXPECT_EQ(out.DeltaE.rfind(c.First, 0), 0u) << out.DeltaE;
    EXPECT_EQ(out.MaxDeltaE.rfind(c.Second, 0), 0u) << out.MaxDeltaE;
    EXPECT_TRUE(out.SelectedVisible);
    EXPECT_NE(out.Selected.find("(F1)"), std::string::npos) << out.Selected;
    EXPECT_EQ(out.Markers[5], out.CurrentDeltaE > 1.5f ? 255 : 0);
  }
  EXPECT_EQ(LightenedLabelColour(TBGRAPixel128{0, 0, 1, 1}), 0x3F3F3Fu + 0x7Fu + 0x3Fu);
}

// An excluded patch has a zero target and takes no part.
TEST(ChartSampling, MarkedDotExcludesItsPatch) {
  MatchingReportRecorder reports;
  TChartScene scene(0);
  scene.Lattice.Dots[2][1].Mark = 1;
  scene.Sample();
  const int64_t i = 1 * 6 + 2;
  EXPECT_EQ(scene.Pairs.Target.I.Data[i].A, 0.0f);
  EXPECT_EQ(scene.Pairs.Source.I.Data[i].A, 0.0f);
  EXPECT_EQ(scene.Pairs.Target.I.Data[23].A, 6.0f);  // the black patch weighs 5 + 1
  EXPECT_EQ(scene.Pairs.Target.I.Data[0].A, 1.0f);
}

// Automatic exposure: the greys below white say how far the image is off.
TEST(ChartSampling, AutoPreserveExposureFindsTheShift) {
  MatchingReportRecorder reports;
  TChartScene scene(-1);
  scene.Options.AutoPreserveExposure = true;
  scene.Sample();
  EXPECT_TRUE(scene.Result.ExposureShifted);
  EXPECT_NEAR(scene.Options.ExposureShift, -1.0, 0.02);
}

TEST(ChartSampling, WindowNoise) {
  TImage64Holder image(8, 8);
  TImage64::Fill(image.I, TRGBAPixel64{0, 0, 0, 65535});
  TRGBAPixel64 mean;
  bool qualifying = false;
  // A black window has no noise and no division by its zero mean.
  EXPECT_EQ(ChartWindowNoise(image.I, 4, 4, 2, mean, qualifying), 0);
  EXPECT_TRUE(qualifying);
  TImage64::SetAlpha(image.I, 100);
  EXPECT_EQ(ChartWindowNoise(image.I, 4, 4, 2, mean, qualifying), -1);
  EXPECT_FALSE(qualifying);
  TImage64::Fill(image.I, TRGBAPixel64{1000, 1000, 1000, 65535});
  image.I.Data[0].R = 1300;
  // Ranges 300 + 0 + 0, times 1000, over 1000 + 1000 + 1000 (the mean of R rounds down to 1012).
  EXPECT_EQ(ChartWindowNoise(image.I, 1, 1, 1, mean, qualifying), 300 * 1000 / (1033 + 1000 + 1000));
}

// ---------------------------------------------------------------------------
// Black/white compensation

namespace {

enum TKind { kWhite, kBlack, kGrey, kInner };

// A 14 x 10 test card: white, black and grey alternating round the border,
// equal greys inside.
void MakeTestCard(TTessellonTable& table, std::vector<TKind>& kinds) {
  const int32_t columns = 14, rows = 10;
  table.Clear();
  table.SetCount(columns * rows);
  table.Columns = columns, table.Rows = rows;
  kinds.assign(size_t(columns * rows), kInner);
  std::vector<int32_t> ring;
  for (int32_t c = 0; c < columns; ++c) ring.push_back(c);
  for (int32_t r = 1; r < rows; ++r) ring.push_back(r * columns + columns - 1);
  for (int32_t c = columns - 2; c >= 0; --c) ring.push_back((rows - 1) * columns + c);
  for (int32_t r = rows - 2; r >= 1; --r) ring.push_back(r * columns);
  for (size_t k = 0; k < ring.size(); ++k) kinds[size_t(ring[k])] = TKind(k % 3);
  const float lightness[] = {96, 20, 50, 60};
  for (int32_t i = 0; i < table.Count; ++i) {
    table.Patches[size_t(i)].LabL = lightness[kinds[size_t(i)]];
    table.Patches[size_t(i)].LabA = 0.2f;
    table.Patches[size_t(i)].LabB = -0.3f;
  }
}

// Samples of the card under light falling linearly from 1.0 to Far, by
// default from the left edge to the right one; Across and Down share the
// fall between the columns and the rows.
const float kReflectance[] = {0.9f, 0.03f, 0.2f, 0.3f};

float LightAt(const TTessellonTable& table, int32_t i, float far, float across, float down) {
  const float x = float(i % table.Columns) / float(table.Columns - 1);
  const float y = float(i / table.Columns) / float(table.Rows - 1);
  return 1.0f - (1.0f - far) * (across * x + down * y);
}

void LightCard(const TTessellonTable& table, const std::vector<TKind>& kinds, float far, TImage128& samples,
               float across = 1, float down = 0) {
  const float* reflectance = kReflectance;
  TImage128::Realloc(samples, table.Columns * table.Rows, 1);
  for (int32_t i = 0; i < table.Count; ++i) {
    const float light = LightAt(table, i, far, across, down);
    const float v = reflectance[kinds[size_t(i)]] * light;
    PixelSetF(samples.Data[i], v, v * 0.95f, v * 0.9f, 1);
  }
}

double InnerSpread(const TImage128& samples, const std::vector<TKind>& kinds) {
  float lo = 1e9f, hi = -1e9f;
  for (int64_t i = 0; i < samples.Size; ++i)
    if (kinds[size_t(i)] == kInner) lo = std::min(lo, samples.Data[i].G), hi = std::max(hi, samples.Data[i].G);
  return (hi - lo) / lo;
}

}  // namespace

TEST(ChartCompensation, UnevenLightIsEvenedOut) {
  struct TCase {
    const char* Name;
    float Across, Down;
  };
  const TCase cases[] = {{"left to right", 1, 0}, {"right to left", -1, 0}, {"top to bottom", 0, 1},
                         {"corner to corner", 0.5f, 0.5f}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MatchingReportRecorder reports;
    ResetChartMapFailureMessage();
    TTessellonTable table;
    std::vector<TKind> kinds;
    MakeTestCard(table, kinds);
    TImage128Holder samples;
    // Light falling from 1.0 to 0.6 (rising to 1.4 the other way).
    LightCard(table, kinds, 0.6f, samples.I, c.Across, c.Down);
    EXPECT_GT(InnerSpread(samples.I, kinds), 0.15);
    TChartDeviation deviation;
    CompensateDeviations(table, samples.I, deviation);
    ASSERT_TRUE(table.MapValid);
    EXPECT_LT(InnerSpread(samples.I, kinds), 0.02);
    // The maps follow the light's ramp in every cell, the card's edges and
    // corners included.
    for (int32_t i = 0; i < table.Count; ++i) {
      const float light = LightAt(table, i, 0.6f, c.Across, c.Down);
      EXPECT_NEAR(table.WhiteMap.I.Data[i].G, kReflectance[kWhite] * 0.95f * light, 1e-5) << i;
      EXPECT_NEAR(table.BlackMap.I.Data[i].G, kReflectance[kBlack] * 0.95f * light, 1e-6) << i;
    }
    EXPECT_GT(deviation.LargestWhite, 0);
    EXPECT_GE(deviation.WhiteIndex, 0);
    // Every inner cell lies inside its black and its white triangle: its
    // levels are weighted means of three samples, never extrapolations.
    for (int32_t i = 0; i < table.Count; ++i) {
      if (kinds[size_t(i)] != kInner) continue;
      const TTessellonPatch& p = table.Patches[size_t(i)];
      for (const int32_t* slots : {p.BlackIndex, p.WhiteIndex}) {
        ASSERT_GE(slots[2], 0) << i;
        auto x = [&](int32_t k) { return float(k % table.Columns); };
        auto y = [&](int32_t k) { return float(k / table.Columns); };
        float w0 = 0, w1 = 0, w2 = 0;
        BarycentricInterpolate2D(w0, w1, w2, x(i), y(i), x(slots[0]), y(slots[0]), x(slots[1]), y(slots[1]),
                                 x(slots[2]), y(slots[2]));
        EXPECT_GE(std::min({w0, w1, w2}), -1e-6f) << i;
      }
    }
    EXPECT_TRUE(reports.Texts().empty()) << reports.Texts().front();
  }
}

TEST(ChartCompensation, EvenLightMovesNothing) {
  MatchingReportRecorder reports;
  TTessellonTable table;
  std::vector<TKind> kinds;
  MakeTestCard(table, kinds);
  TImage128Holder samples, before;
  LightCard(table, kinds, 1.0f, samples.I);
  LightCard(table, kinds, 1.0f, before.I);
  TChartDeviation deviation;
  CompensateDeviations(table, samples.I, deviation);
  ASSERT_TRUE(table.MapValid);
  for (int64_t i = 0; i < samples.I.Size; ++i) {
    EXPECT_NEAR(samples.I.Data[i].R, before.I.Data[i].R, 1e-5) << i;
    EXPECT_NEAR(samples.I.Data[i].B, before.I.Data[i].B, 1e-5) << i;
  }
}

TEST(ChartCompensation, ColorCheckerBuildsNoMapAndTheImageIsLeft) {
  MatchingReportRecorder reports;
  TChartScene scene(0);
  scene.Sample();
  EXPECT_FALSE(scene.Table.MapValid);
  EXPECT_EQ(scene.Deviation.BlackIndex, -1);
  TImage64Holder copy(scene.Image.I.Width, scene.Image.I.Height);
  TImage64::Copy(copy.I, scene.Image.I);
  EXPECT_FALSE(TessellonApplyCompensationToImage(scene.Image.I, scene.Table, scene.Lattice));
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Black/white compensation data is unavailable for this chart. Can not continue.");
  EXPECT_TRUE(std::equal(copy.I.Data, copy.I.Data + copy.I.Size, scene.Image.I.Data));
}

TEST(ChartCompensation, SizeMismatchIsReported) {
  MatchingReportRecorder reports;
  TTessellonTable table;
  std::vector<TKind> kinds;
  MakeTestCard(table, kinds);
  TImage128Holder samples(10, 1);
  TChartDeviation deviation;
  CompensateDeviations(table, samples.I, deviation);
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Error in CompensateDeviations: Sizes mismatch, SrcSize = 10");
  EXPECT_EQ(deviation.WhiteIndex, -1);
}

// The row envelope finds the dot the lattice's own search finds, ties and
// disabled dots included.
TEST(ChartCompensation, NearestCellsAgreeWithTheLattice) {
  T2DEnvelopeDots lattice;
  LayLattice(lattice, 5, 4);
  lattice.Dots[1][1].X += 7, lattice.Dots[3][2].Y -= 13, lattice.Dots[4][0].X = 250;  // off the image
  lattice.Dots[2][2].Enabled = 0;
  std::vector<int32_t> cells;
  for (int32_t y = -5; y < 4 * kCell + 5; y += 3) {
    ChartNearestCellsOfRow(lattice, y, 5 * kCell, cells);
    for (int32_t x = 0; x < 5 * kCell; ++x) {
      int32_t col = -1, row = -1;
      lattice.NearestEnabledDot(x, y, col, row);
      ASSERT_EQ(cells[size_t(x)], row * 5 + col) << x << "," << y;
    }
  }
}

// The compensated image: cells normalised, the same bytes on one worker or eight.
TEST(ChartCompensation, ImageCompensationIsTheSameOnAnyNumberOfWorkers) {
  MatchingReportRecorder reports;
  TTessellonTable table;
  std::vector<TKind> kinds;
  MakeTestCard(table, kinds);
  TImage128Holder samples;
  LightCard(table, kinds, 0.6f, samples.I);
  TChartDeviation deviation;
  CompensateDeviations(table, samples.I, deviation);
  ASSERT_TRUE(table.MapValid);
  T2DEnvelopeDots lattice;
  LayLattice(lattice, 14, 10);
  TImage64Holder a(14 * kCell, 10 * kCell), b(14 * kCell, 10 * kCell);
  for (int64_t i = 0; i < a.I.Size; ++i) {
    const int32_t x = int32_t(i % a.I.Width);
    const float light = 1.0f - 0.4f * float(x / kCell) / 13.0f;
    const uint16_t v = ToWord(0.3f * light);
    a.I.Data[i] = b.I.Data[i] = TRGBAPixel64{v, v, v, 65535};
  }
  vantorel::detail::SetImageFilterThreads(1);
  vantorel::detail::SetImageFilterParallelMinPixels(1);
  ASSERT_TRUE(TessellonApplyCompensationToImage(a.I, table, lattice));
  vantorel::detail::SetImageFilterThreads(8);
  ASSERT_TRUE(TessellonApplyCompensationToImage(b.I, table, lattice));
  vantorel::detail::SetImageFilterThreads(0);
  EXPECT_TRUE(std::equal(a.I.Data, a.I.Data + a.I.Size, b.I.Data));
  // The inner grey comes out nearly the same across the card.
  const uint16_t left = a.I.Data[5 * kCell * a.I.Width + 2 * kCell].G;
  const uint16_t right = a.I.Data[5 * kCell * a.I.Width + 12 * kCell].G;
  EXPECT_NEAR(double(left) / right, 1.0, 0.03);
  // Without an enabled dot no pixel has a cell to take levels from.
  for (auto& column : lattice.Dots)
    for (auto& d : column) d.Enabled = 0;
  TImage64::Copy(b.I, a.I);
  EXPECT_FALSE(TessellonApplyCompensationToImage(a.I, table, lattice));
  EXPECT_EQ(reports.Texts().back(), "Black/white compensation data is unavailable for this chart. Can not continue.");
  EXPECT_TRUE(std::equal(a.I.Data, a.I.Data + a.I.Size, b.I.Data));
}

// The calculator publishes new LUTs while Delta E reads the last one whole.
TEST(ChartReadouts, DeltaEWhileTheLutIsRecomputed) {
  MatchingReportRecorder reports;
  TChartScene scene(0);
  scene.Sample();
  TCurrentLut current;
  auto make = [](float gain) {
    auto lut = std::make_shared<T3DLut>();
    lut->SetSize(9);
    lut->SetDefault();
    for (int64_t i = 0; i < lut->NodeCount; ++i) lut->R[i] *= gain;
    return std::shared_ptr<const T3DLut>(std::move(lut));
  };
  current.Store(make(1.0f));
  std::atomic<bool> stop{false};
  std::thread calculator([&] {
    for (int k = 0; !stop; ++k) current.Store(make(k % 2 ? 1.0f : 0.5f));
  });
  for (int k = 0; k < 50; ++k) {
    const TChartDeltaEReadout out = scene.DeltaE(current.Load());
    EXPECT_TRUE(out.Computed);
  }
  stop = true;
  calculator.join();
}

// ---------------------------------------------------------------------------
// The commands' table updates

TEST(ChartCommands, SampledColoursBecomeMeasurementsAndReferences) {
  MatchingReportRecorder reports;
  TChartScene scene(0);
  scene.Sample();
  TTessellonTable original;
  original.Assign(scene.Table);
  scene.Table.Patches[4].NoData = true;
  ChartTakeSampledColours(scene.Table, scene.Pairs.Source.I, nullptr, scene.Colour);
  for (int32_t i = 0; i < 24; ++i) {
    const TTessellonPatch &p = scene.Table.Patches[size_t(i)], &o = original.Patches[size_t(i)];
    if (i == 4) {
      EXPECT_EQ(p.R, 0.0f);
      continue;
    }
    EXPECT_FLOAT_EQ(p.G, scene.Pairs.Source.I.Data[i].G) << i;
    // Back to the reference through 16-bit quantisation only.
    EXPECT_NEAR(p.LabL, o.LabL, 0.02) << i;
    EXPECT_NEAR(p.LabA, o.LabA, 0.05) << i;
  }
  // Through a LUT that halves red the measurement is the LUT's output.
  T3DLut half;
  half.SetSize(17);
  half.SetDefault();
  for (int64_t k = 0; k < half.NodeCount; ++k) half.R[k] *= 0.5f;
  ChartTakeSampledColours(scene.Table, scene.Pairs.Source.I, &half, scene.Colour);
  EXPECT_NEAR(scene.Table.Patches[0].R, scene.Pairs.Source.I.Data[0].R * 0.5f, 1e-4);
}

TEST(ChartCommands, SampleBlacksAndWhitesTakeTheMapLevels) {
  MatchingReportRecorder reports;
  TTessellonTable table;
  std::vector<TKind> kinds;
  MakeTestCard(table, kinds);
  TChartColourSpace colour;
  EXPECT_FALSE(ChartReferencesFromMap(table, false, nullptr, colour));  // no maps yet
  TImage128Holder samples;
  LightCard(table, kinds, 0.6f, samples.I);
  TChartDeviation deviation;
  CompensateDeviations(table, samples.I, deviation);
  ASSERT_TRUE(table.MapValid);
  table.Patches[7].LabL = 0;  // a cell without data keeps its reference
  for (const bool whites : {false, true}) {
    TTessellonTable t;
    t.Assign(table);
    ASSERT_TRUE(ChartReferencesFromMap(table, whites, nullptr, colour));
    for (const int32_t i : {0, 20, 77, 139}) {
      const TBGRAPixel128 level = (whites ? table.WhiteMap.I : table.BlackMap.I).Data[i];
      TBGRAPixel128 packed;
      PixelSetF(packed, float(RoundHalfEven(level.R * 255.0)) / 255, float(RoundHalfEven(level.G * 255.0)) / 255,
                float(RoundHalfEven(level.B * 255.0)) / 255, 0);
      float l = 0, a = 0, b = 0;
      colour.RGBToLab(packed, l, a, b);
      EXPECT_FLOAT_EQ(table.Patches[size_t(i)].LabL, l) << i;
      EXPECT_FLOAT_EQ(table.Patches[size_t(i)].LabB, b) << i;
    }
    EXPECT_EQ(table.Patches[7].LabL, 0.0f);
    table.Assign(t);
  }
}

// "Save..." to a picture: one pixel a patch, and a name with a dot before
// ".png" keeps it.
TEST(ChartCommands, SamplesPictureKeepsItsName) {
  MatchingReportRecorder reports;
  TChartScene scene(0);
  scene.Sample();
  vantorel::test::TempDir dir;
  ASSERT_TRUE(SaveChartSamplesImage(dir / "grade.v2.png", scene.Pairs.Source.I, 6, 4, TICCProfileBlob{}));
  ASSERT_TRUE(std::filesystem::exists(dir / "grade.v2.png"));
  ASSERT_TRUE(SaveChartSamplesImage(dir / "chart.png.cie", scene.Pairs.Source.I, 6, 4, TICCProfileBlob{}));
  EXPECT_TRUE(std::filesystem::exists(dir / "chart.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "chart.png.cie"));
  TImage64Holder back;
  ASSERT_TRUE(LoadImage64FromFile(back.I, dir / "grade.v2.png", false, 1));
  ASSERT_EQ(back.I.Width, 6);
  ASSERT_EQ(back.I.Height, 4);
  for (const int64_t i : {0, 5, 18, 23}) {
    EXPECT_NEAR(back.I.Data[i].G / 65535.0, scene.Pairs.Source.I.Data[i].G, 1.0 / 65535) << i;
    EXPECT_NEAR(back.I.Data[i].B / 65535.0, scene.Pairs.Source.I.Data[i].B, 1.0 / 65535) << i;
  }
}

// The number after the read-out's prefix, read leniently.
TEST(ChartReadouts, ExposureNumberOfTheReadout) {
  struct Case {
    const char* Text;
    double Stops;
  };
  const Case cases[] = {{"Exposure: 0.7 (+0.5..+0.9)", 0.7},
                        {"Exposure: -1.0 (-1.0..-1.0)", -1.0},
                        {"Exposure: -", 0.0},
                        {"Deviation: 0.25 exp", 0.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ExposureFromReadout(c.Text), c.Stops) << c.Text;
}
