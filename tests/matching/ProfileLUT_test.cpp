#include "matching/ProfileLUT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "matching/ChartColour.h"
#include "matching/ChartTemplates.h"
#include "matching/MatchingTestSupport.h"

namespace {

using vantorel::test::MatchingReportRecorder;

TBGRAPixel128 Rgb(float r, float g, float b, float a = 1) {
  TBGRAPixel128 p;
  PixelSetF(p, r, g, b, a);
  return p;
}

// Rows sum to 1, so grey stays grey and the cube's corners black and white
// stay in place.
TBGRAPixel128 Matrix(const TBGRAPixel128& s) {
  return Rgb(0.8f * s.R + 0.15f * s.G + 0.05f * s.B, 0.1f * s.R + 0.8f * s.G + 0.1f * s.B,
             0.05f * s.R + 0.15f * s.G + 0.8f * s.B, s.A);
}

struct TPairs {
  TImage128Holder Src, Dst;
  std::vector<bool> Neutral;

  TPairs(const std::vector<TBGRAPixel128>& sources, const std::vector<TBGRAPixel128>& targets,
         std::vector<bool> neutral = {}) {
    const int32_t n = int32_t(sources.size());
    TImage128::Alloc(Src.I, n, 1);
    TImage128::Alloc(Dst.I, n, 1);
    for (int32_t i = 0; i < n; ++i) Src.I.Data[i] = sources[size_t(i)], Dst.I.Data[i] = targets[size_t(i)];
    Neutral = neutral.empty() ? std::vector<bool>(size_t(n), false) : neutral;
  }
};

std::vector<TBGRAPixel128> Through(const std::vector<TBGRAPixel128>& s, TBGRAPixel128 (*f)(const TBGRAPixel128&)) {
  std::vector<TBGRAPixel128> t;
  for (const TBGRAPixel128& p : s) t.push_back(f(p));
  return t;
}

// The 24 patches of the ColorChecker as sRGB, with the card's grey flags.
void ColorCheckerReferences(std::vector<TBGRAPixel128>& colours, std::vector<bool>& neutral) {
  TChartColourSpace space;
  for (const TTessellonTemplatePatch& p : ChartTemplates()[0].Records) {
    TBGRAPixel128 c;
    space.LabToRGB(p.LabL, p.LabA, p.LabB, c);
    PixelSetF(c, std::clamp(c.R, 0.0f, 1.0f), std::clamp(c.G, 0.0f, 1.0f), std::clamp(c.B, 0.0f, 1.0f), 1);
    colours.push_back(c);
    neutral.push_back(p.Neutral);
  }
}

// A camera: a matrix, per-channel tone curves and a gentle bend between the
// channels, so that no matrix reproduces it.
TBGRAPixel128 Camera(const TBGRAPixel128& s) {
  const double r = 0.75 * s.R + 0.2 * s.G + 0.05 * s.B, g = 0.08 * s.R + 0.82 * s.G + 0.1 * s.B,
               b = 0.04 * s.R + 0.16 * s.G + 0.8 * s.B;
  const double bend = 0.06 * (r - g) * (g - b);
  return Rgb(float(std::pow(std::clamp(r + bend, 0.0, 1.0), 0.9)), float(std::pow(std::clamp(g, 0.0, 1.0), 1.05)),
             float(std::pow(std::clamp(b - bend, 0.0, 1.0), 1.1)), s.A);
}

std::vector<TBGRAPixel128> Cloud(int32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.05f, 0.95f);
  std::vector<TBGRAPixel128> c;
  for (int32_t i = 0; i < 5; ++i) {
    const float v = 0.1f + 0.2f * float(i);
    c.push_back(Rgb(v, v, v));
  }
  while (int32_t(c.size()) < count) c.push_back(Rgb(unit(random), unit(random), unit(random)));
  return c;
}

std::vector<bool> GreyFlags(int32_t count) {
  std::vector<bool> f(size_t(count), false);
  for (int32_t i = 0; i < 5 && i < count; ++i) f[size_t(i)] = true;
  return f;
}

TProfileLUTSettings Unsmoothed() {
  TProfileLUTSettings s;
  s.Smooth = false;
  return s;
}

bool SamePlanes(const T3DLut& a, const T3DLut& b) {
  const size_t bytes = size_t(a.NodeCount) * sizeof(float);
  return a.NodeCount == b.NodeCount && std::memcmp(a.R.get(), b.R.get(), bytes) == 0 &&
         std::memcmp(a.G.get(), b.G.get(), bytes) == 0 && std::memcmp(a.B.get(), b.B.get(), bytes) == 0 &&
         std::memcmp(a.W.get(), b.W.get(), bytes) == 0;
}

}  // namespace

TEST(ProfileLUT, ChartThroughAMatrixIsReproducedInsideTheCloud) {
  MatchingReportRecorder reports;
  std::vector<TBGRAPixel128> colours;
  std::vector<bool> neutral;
  ColorCheckerReferences(colours, neutral);
  TPairs pairs(colours, Through(colours, Matrix), neutral);
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(17));
  lut.SetDefault();
  ASSERT_TRUE(CreateProfileLUT(lut, pairs.Src.I, pairs.Dst.I, pairs.Neutral, Unsmoothed()));
  EXPECT_EQ(lut.Name, "Color chart matching 3DLUT");
  // Which nodes lie inside the cloud, from a mesh of its own.
  TPairs again(colours, Through(colours, Matrix), neutral);
  TTetrahedralization mesh;
  ASSERT_TRUE(PrepareProfileTetrahedralization(mesh, again.Src.I, again.Dst.I, again.Neutral, Unsmoothed()));
  const int32_t n = lut.NumLevels;
  int32_t inside = 0;
  for (int32_t b = 0, node = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r, ++node) {
        const TBGRAPixel128 c = Rgb(float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1), 0);
        const float x[3] = {lut.R[size_t(node)], lut.G[size_t(node)], lut.B[size_t(node)]};
        for (float v : x) ASSERT_TRUE(v >= 0 && v <= 1);
        const float w = lut.W[size_t(node)];
        if (FindTetrahedronInTetrahedralization(mesh, c) < 0) {
          EXPECT_TRUE((w >= 0 && w <= 1) || w == -1) << w;
          continue;
        }
        ++inside;
        const TBGRAPixel128 e = Matrix(c);
        EXPECT_NEAR(x[0], e.R, 1e-5) << r << " " << g << " " << b;
        EXPECT_NEAR(x[1], e.G, 1e-5) << r << " " << g << " " << b;
        EXPECT_NEAR(x[2], e.B, 1e-5) << r << " " << g << " " << b;
        EXPECT_EQ(w, 0);
      }
  EXPECT_GT(inside, 100);
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(ProfileLUT, BlackAndWhiteAnchorsOnlyWithoutAWeightedSourceNearThem) {
  struct TCase {
    const char* Name;
    TBGRAPixel128 Extra;
    bool First;  // where the extra pair stands
    bool BlackAnchor, WhiteAnchor;
  };
  const TCase cases[] = {
      {"near black first", Rgb(0.003f, 0.003f, 0.003f), true, false, true},
      {"near black last", Rgb(0.003f, 0.003f, 0.003f), false, false, true},
      {"black too far", Rgb(0.004f, 0.004f, 0.004f), false, true, true},
      {"black too light", Rgb(0, 0, 0, 0.1f), true, true, true},
      {"near white last", Rgb(0.997f, 0.997f, 0.997f), false, true, false},
      {"white too far", Rgb(0.996f, 0.996f, 0.996f), true, true, true},
  };
  for (const TCase& k : cases) {
    MatchingReportRecorder reports;
    auto sources = Cloud(14, 4);
    if (k.First)
      sources.insert(sources.begin(), k.Extra);
    else
      sources.push_back(k.Extra);
    TPairs pairs(sources, sources);
    T3DLut lut;
    ASSERT_TRUE(lut.SetSize(3));
    ASSERT_TRUE(CreateProfileLUT(lut, pairs.Src.I, pairs.Dst.I, pairs.Neutral, Unsmoothed())) << k.Name;
    const int64_t n = int64_t(sources.size());
    ASSERT_EQ(pairs.Src.I.Size, n + k.BlackAnchor + k.WhiteAnchor) << k.Name;
    ASSERT_EQ(pairs.Dst.I.Size, pairs.Src.I.Size);
    int64_t next = n;
    for (const auto& [wanted, level] : {std::pair{k.BlackAnchor, 0.0f}, std::pair{k.WhiteAnchor, 1.0f}}) {
      if (!wanted) continue;
      for (const TBGRAPixel128* p : {&pairs.Src.I.Data[next], &pairs.Dst.I.Data[next]}) {
        EXPECT_EQ(p->R, level) << k.Name;
        EXPECT_EQ(p->G, level) << k.Name;
        EXPECT_EQ(p->B, level) << k.Name;
        EXPECT_EQ(p->A, 1) << k.Name;
      }
      ++next;
    }
  }
}

TEST(ProfileLUT, NeutralFlagsMoveWithTheirPairsInEveryOrdering) {
  // The greys stand at the start; every ordering moves them elsewhere.
  const auto sources = Cloud(20, 8);
  for (int32_t order = 0; order <= 7; ++order) {
    TPairs pairs(sources, sources, GreyFlags(20));
    TProfileLUTSettings settings = Unsmoothed();
    settings.Order = order;
    TTetrahedralization mesh;
    ASSERT_TRUE(PrepareProfileTetrahedralization(mesh, pairs.Src.I, pairs.Dst.I, pairs.Neutral, settings)) << order;
    double sum[3] = {0, 0, 0};
    int32_t greys = 0;
    for (int32_t i = 0; i < mesh.VertexCount(); ++i) {
      const TBGRAPixel128& s = mesh.SrcColors().Data[i];
      const bool grey = s.R == s.G && s.G == s.B;
      EXPECT_EQ(bool(mesh.NeutralFlags()[size_t(i)]), grey) << "order " << order << " pair " << i;
      if (grey && s.A > 0) {
        sum[0] += s.R, sum[1] += s.G, sum[2] += s.B;
        ++greys;
      }
    }
    EXPECT_EQ(greys, 7) << order;  // five greys and both anchors
    EXPECT_NEAR(mesh.BodyCenter.R, sum[0] / greys, 1e-6) << order;
    EXPECT_NEAR(mesh.BodyCenter.B, sum[2] / greys, 1e-6) << order;
  }
}

TEST(ProfileLUT, TheIndexedFillGivesTheReferenceBytes) {
  MatchingReportRecorder reports;
  const auto sources = Cloud(60, 12);
  for (const bool smooth : {false, true}) {
    T3DLut reference, fast;
    ASSERT_TRUE(reference.SetSize(17));
    ASSERT_TRUE(fast.SetSize(17));
    TProfileLUTSettings settings;
    settings.Smooth = smooth;
    {
      TPairs pairs(sources, Through(sources, Camera), GreyFlags(60));
      settings.ReferenceFill = true;
      ASSERT_TRUE(CreateProfileLUT(reference, pairs.Src.I, pairs.Dst.I, pairs.Neutral, settings));
    }
    {
      TPairs pairs(sources, Through(sources, Camera), GreyFlags(60));
      settings.ReferenceFill = false;
      ASSERT_TRUE(CreateProfileLUT(fast, pairs.Src.I, pairs.Dst.I, pairs.Neutral, settings));
    }
    EXPECT_TRUE(SamePlanes(reference, fast)) << smooth;
  }
}

TEST(ProfileLUT, RefusedBuildsLeaveTheLUTAsItWas) {
  struct TCase {
    const char* Name;
    std::vector<TBGRAPixel128> Sources;
    const char* Message;
  };
  const TCase cases[] = {
      {"all black", {Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0)},
       "All source data is zero. Can not continue."},
      // Every source on the plane R = G, the anchors too.
      {"flat", {Rgb(0.2f, 0.2f, 0.7f), Rgb(0.5f, 0.5f, 0.1f), Rgb(0.7f, 0.7f, 0.9f), Rgb(0.3f, 0.3f, 0.3f)},
       "Error: point data is singular."},
  };
  for (const TCase& k : cases) {
    MatchingReportRecorder reports;
    TPairs pairs(k.Sources, Through(k.Sources, Matrix));
    T3DLut lut, before;
    ASSERT_TRUE(lut.SetSize(5));
    ASSERT_TRUE(before.SetSize(5));
    lut.SetDefault();
    for (int32_t i = 0; i < lut.NodeCount; ++i) lut.R[size_t(i)] = 0.25f, lut.W[size_t(i)] = 0.5f;
    lut.Name = "Current";
    before.CopyFrom(&lut);
    EXPECT_FALSE(CreateProfileLUT(lut, pairs.Src.I, pairs.Dst.I, pairs.Neutral, Unsmoothed())) << k.Name;
    EXPECT_EQ(lut.Name, "Current");
    EXPECT_TRUE(SamePlanes(lut, before)) << k.Name;
    ASSERT_FALSE(reports.Texts().empty()) << k.Name;
    EXPECT_EQ(reports.Texts()[0], k.Message) << k.Name;
  }
}

TEST(ProfileLUT, SmoothingKeepsTheLUTInTheCube) {
  const auto sources = Cloud(30, 5);
  TPairs pairs(sources, Through(sources, Camera), GreyFlags(30));
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(9));
  TProfileLUTSettings settings;
  std::vector<int32_t> progress;
  settings.Progress = [&](int32_t p) { progress.push_back(p); };
  ASSERT_TRUE(CreateProfileLUT(lut, pairs.Src.I, pairs.Dst.I, pairs.Neutral, settings));
  for (int32_t i = 0; i < lut.NodeCount; ++i)
    for (float v : {lut.R[size_t(i)], lut.G[size_t(i)], lut.B[size_t(i)]}) ASSERT_TRUE(v >= 0 && v <= 1);
  // The fill reports once per blue level after the mesh's own reports.
  ASSERT_GE(progress.size(), 9u);
  const std::vector<int32_t> levels(progress.end() - 9, progress.end());
  for (int32_t b = 0; b < 9; ++b) EXPECT_EQ(levels[size_t(b)], b * 100 / 9);
}

TEST(MatchingLUT, RefusesTooFewAndBlackPairs) {
  struct TCase {
    const char* Name;
    std::vector<TBGRAPixel128> Sources;
    const char* Message;
  };
  const TCase cases[] = {
      {"three pairs", {Rgb(0.2f, 0.3f, 0.4f), Rgb(0.5f, 0.1f, 0.2f), Rgb(0.7f, 0.6f, 0.9f)},
       "Not enough color points for creating the LUT"},
      {"black", {Rgb(0, 0, 0), Rgb(-0.2f, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0)},
       "All source data is zero. Can not continue."},
  };
  for (const TCase& k : cases) {
    MatchingReportRecorder reports;
    TPairs pairs(k.Sources, Through(k.Sources, Matrix));
    TMatchingLUTRequest request;
    request.Levels = 5;
    EXPECT_EQ(BuildMatchingLUT(pairs.Src.I, pairs.Dst.I, pairs.Neutral, request), nullptr) << k.Name;
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{k.Message}) << k.Name;
  }
}

TEST(MatchingLUT, ContradictingPairsAreAskedAboutAndTheSecondIsDropped) {
  auto sources = Cloud(16, 6);
  auto targets = Through(sources, Matrix);
  // Pairs 6 and 9: sources 0.003 apart, targets 0.03 apart.
  sources[9] = Rgb(sources[6].R + 0.001f, sources[6].G + 0.001f, sources[6].B + 0.001f);
  targets[9] = Rgb(targets[6].R + 0.01f, targets[6].G + 0.01f, targets[6].B + 0.01f);
  // Pairs 7 and 8: sources 0.0036 apart: no question.
  sources[8] = Rgb(sources[7].R + 0.0012f, sources[7].G + 0.0012f, sources[7].B + 0.0012f);
  targets[8] = Rgb(targets[7].R + 0.05f, targets[7].G, targets[7].B);
  for (const bool ok : {true, false}) {
    MatchingReportRecorder reports;
    TPairs pairs(sources, targets, GreyFlags(16));
    std::vector<std::string> asked;
    TMatchingLUTRequest request;
    request.Levels = 5;
    request.AskConflict = [&](const std::string& text) {
      asked.push_back(text);
      return ok;
    };
    const auto lut = BuildMatchingLUT(pairs.Src.I, pairs.Dst.I, pairs.Neutral, request);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Source image has duplicate colors, that should become different in resulting image. "
                             "This is impossible. Please check your source image. Maybe your chart grid is rotated?\n(6) (",
                             0),
              0u)
        << asked[0];
    EXPECT_NE(asked[0].find(" and \n(9) ("), std::string::npos);
    EXPECT_TRUE(asked[0].ends_with("\nSecond color will be ignored"));
    EXPECT_EQ(pairs.Dst.I.Data[9].A, 0);
    EXPECT_EQ(pairs.Dst.I.Data[8].A, 1);
    EXPECT_EQ(lut != nullptr, ok);
    if (lut) {
      EXPECT_EQ(lut->Name, "Color chart matching 3DLUT");
    }
  }
}

TEST(MatchingLUT, SourcesGoThroughTheStageFirst) {
  // A stage that halves every colour: the LUT then maps the halved sources.
  T3DLut stage;
  ASSERT_TRUE(stage.SetSize(2));
  stage.SetDefault();
  for (int32_t i = 0; i < stage.NodeCount; ++i)
    stage.R[size_t(i)] *= 0.5f, stage.G[size_t(i)] *= 0.5f, stage.B[size_t(i)] *= 0.5f;
  const auto sources = Cloud(20, 9);
  TPairs pairs(sources, Through(sources, Matrix), GreyFlags(20));
  TMatchingLUTRequest request;
  request.Levels = 5;
  request.Stage = &stage;
  request.Settings.Smooth = false;
  ASSERT_NE(BuildMatchingLUT(pairs.Src.I, pairs.Dst.I, pairs.Neutral, request), nullptr);
  for (int32_t i = 0; i < 20; ++i) EXPECT_NEAR(pairs.Src.I.Data[i].R, sources[size_t(i)].R * 0.5f, 1e-5);
}

TEST(ProfileLUT, ExtrapolationLimitOfTheTrackBar) {
  EXPECT_FLOAT_EQ(ProfileLUTExtrapolationLimit(0), 0);
  EXPECT_FLOAT_EQ(ProfileLUTExtrapolationLimit(5), 0.5f);
  EXPECT_FLOAT_EQ(ProfileLUTExtrapolationLimit(10), 2);
}
