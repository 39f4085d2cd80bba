#include "pipeline/units/LUTProcessing_ExternalLUT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "lut/LUTColorOperations.h"
#include "lut/formats/CubeLut.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/ParamsTestSupport.h"
#include "pipeline/units/UnitTestSupport.h"
#include "platform/PlatformMessages.h"

using namespace vantorel::test;

namespace {

// A smooth, clearly non-linear LUT of 17 levels to load as the external LUT.
void MakeLook(T3DLut& Lut) {
  MakeIdentity(Lut, 17);
  for (int32_t i = 0; i < Lut.NodeCount; ++i) {
    const float r = Lut.R[i], g = Lut.G[i], b = Lut.B[i];
    Lut.R[i] = r * r * 0.7f + 0.2f * g;
    Lut.G[i] = std::sqrt(g) * 0.9f;
    Lut.B[i] = 0.5f * b + 0.3f * r * g + 0.1f;
  }
  Lut.Name = "Look";
}

// An input in linear RGB, so that the unit's conversion to profile RGB
// shows in the result.
void MakeLinearInput(T3DLut& In, int32_t N, const TColorModelPreferences& prefs) {
  MakeIdentity(In, N);
  ProcessColorModelConversion(&In, &In, lcsLinearRGB, &prefs);
}

}  // namespace

TEST(ExternalLUTUnit, FullBlendIsTheCubicLookupOfTheConvertedInputAndHalfIsTheInput) {
  ReportRecorder reports;
  const TColorModelPreferences prefs = DefaultPrefs();
  TExternalLUT unit(nullptr, nullptr);
  EXPECT_EQ(unit.Lut.Name, "ExternalLUT");
  MakeLook(unit.Lut);
  unit.ExtLUTSwitch->SetBoolean(true);
  T3DLut in, converted, out;
  MakeLinearInput(in, 9, prefs);
  converted.CopyFrom(&in);
  ProcessColorModelConversion(&converted, &converted, lcsProfileRGB, &prefs);
  ASSERT_TRUE(out.SetSize(9));

  unit.Process(&in, &out, &prefs);  // Blend 0.75: amount 1
  EXPECT_EQ(out.ColorSpace, lcsProfileRGB);
  for (int32_t i = 0; i < out.NodeCount; ++i) {
    float r = converted.R[i], g = converted.G[i], b = converted.B[i];
    unit.Lut.ProcessColorTricubicSingle(r, g, b);
    ASSERT_EQ(out.R[i], r) << i;
    ASSERT_EQ(out.G[i], g) << i;
    ASSERT_EQ(out.B[i], b) << i;
  }
  unit.Blend->SetValue(0.5f);  // amount 0
  unit.Process(&in, &out, &prefs);
  EXPECT_TRUE(SameNodes(out, converted));
  EXPECT_EQ(unit.ProcessCalls.load(), 2u);
  EXPECT_EQ(reports.Count(), 0u);
}

TEST(ExternalLUTUnit, EmptyLutWithTheSwitchOnPassesTheInputThrough) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TExternalLUT unit(nullptr, nullptr);
  unit.ExtLUTSwitch->SetBoolean(true);
  EXPECT_TRUE(unit.IsActive());
  T3DLut in, out;
  MakeEdgeLut(in, 5);
  ASSERT_TRUE(out.SetSize(5));
  unit.Process(&in, &out, &prefs);
  EXPECT_TRUE(SameNodes(out, in));
}

TEST(ExternalLUTUnit, SaveAndLoadRestoreTheLutNodeForNodeWithBlendAndSwitch) {
  TExternalLUT saved(nullptr, nullptr);
  MakeLook(saved.Lut);
  saved.Blend->SetValue(0.6f);
  saved.ExtLUTSwitch->SetBoolean(true);
  std::ostringstream out;
  const int32_t size = saved.SaveToStream(out);
  const std::string bytes = out.str();
  EXPECT_EQ(size, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(bytes.substr(0, 4), "^Sec");
  // Without a tag or length of its own, the LUT block follows the section.
  std::istringstream sectionOnly(bytes);
  TExternalLUT probe(nullptr, nullptr);
  ASSERT_TRUE(probe.TSectionPreset::LoadFromStream(sectionOnly));
  char magic[4];
  sectionOnly.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "3DLB");
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("LPRS\0\0\0\0", 8));

  TExternalLUT loaded(nullptr, nullptr);
  std::istringstream in(bytes);
  ASSERT_TRUE(loaded.LoadFromStream(in));
  EXPECT_EQ(loaded.Lut.NumLevels, 17);
  EXPECT_TRUE(SameNodes(loaded.Lut, saved.Lut));
  EXPECT_EQ(loaded.Lut.Name, "Look");
  EXPECT_FLOAT_EQ(loaded.Blend->Value, 0.6f);
  EXPECT_TRUE(loaded.ExtLUTSwitch->GetBoolean());
}

TEST(ExternalLUTUnit, ABrokenStreamIsRefusedAndAFailedSectionLeavesTheLutUnread) {
  ReportRecorder reports;
  TExternalLUT saved(nullptr, nullptr);
  MakeLook(saved.Lut);
  std::ostringstream out;
  saved.SaveToStream(out);
  std::string bytes = out.str();

  {  // the section is not there: the LUT is not read
    TExternalLUT unit(nullptr, nullptr);
    std::istringstream in("XXXX" + bytes.substr(4));
    EXPECT_FALSE(unit.LoadFromStream(in));
    EXPECT_EQ(unit.Lut.NumLevels, 0);
  }
  {  // the LUT block has a wrong magic: reported by the LUT reader
    ScopedRecordingSink boxes;
    TExternalLUT unit(nullptr, nullptr);
    std::istringstream sectionOnly(bytes);
    ASSERT_TRUE(unit.TSectionPreset::LoadFromStream(sectionOnly));
    const auto at = static_cast<size_t>(sectionOnly.tellg());
    bytes.replace(at, 4, "3DLX");
    std::istringstream in(bytes);
    EXPECT_FALSE(unit.LoadFromStream(in));
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Texts()[0], "Error loading T3DLUT from stream!");
    EXPECT_EQ(unit.Lut.NumLevels, 0);
  }
}

namespace {

// A three-level .cube that scales every channel by 1.25: grey 0.5 maps to
// 0.625 and white to 1.25, beyond the usual range.
std::string ScaleCube() {
  std::string text = "TITLE \"scale 1.25\"\nLUT_3D_SIZE 3\n";
  for (int b = 0; b < 3; ++b)
    for (int g = 0; g < 3; ++g)
      for (int r = 0; r < 3; ++r)
        text += std::to_string(0.625 * r) + " " + std::to_string(0.625 * g) + " " + std::to_string(0.625 * b) + "\n";
  return text;
}

struct ExtPositionCase {
  int32_t Position;
  // Whether the stages after it keep values above 1: the clipping stage,
  // which always clamps, comes after the first two positions only.
  bool KeepsAboveOne;
};

class ExternalLUTInTheChain : public ::testing::TestWithParam<ExtPositionCase> {};

// The unit passes the loaded LUT's values through unclipped, grey 0.5 gives
// 0.625 whatever the position, and only a stage that clamps on purpose
// brings 1.25 back to 1.
TEST_P(ExternalLUTInTheChain, ACubeBeyondTheRangeKeepsItsGreyAndItsHighlights) {
  constexpr int32_t N = 17;
  TVantorelPreset preset{nullptr};
  TBlobList blobs;
  ASSERT_TRUE(LoadFromCube(&preset.ExternalLUT->Lut, ScaleCube(), "scale.cube", false, false, blobs));
  preset.ExternalLUT->ExtLUTSwitch->SetBoolean(true);
  preset.ExternalLUTPosition->SetValue(GetParam().Position);
  TVantorelPresetCalculator calc;
  calc.Preset = &preset;
  calc.SetSize(N);
  TColorModelPreferences context = DefaultPrefs();
  T3DLut result;
  calc.CalcLutTransform(result, N, context, 0, nullptr);
  ASSERT_EQ(result.NumLevels, N);
  const auto node = [&](int32_t k) { return k + N * (k + N * k); };
  for (const float* plane : {result.R.get(), result.G.get(), result.B.get()}) {
    EXPECT_NEAR(plane[node(8)], 0.625f, 1e-4f);
    EXPECT_NEAR(plane[node(16)], GetParam().KeepsAboveOne ? 1.25f : 1.0f, 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, ExternalLUTInTheChain,
                         ::testing::Values(ExtPositionCase{elpBeforeLogDecoder, false},
                                           ExtPositionCase{elpBeforeChannelMixer, false},
                                           ExtPositionCase{elpBeforeABGrid, true},
                                           ExtPositionCase{elpBeforeMaster, true}),
                         [](const auto& info) { return "Position" + std::to_string(info.param.Position); });

}  // namespace
