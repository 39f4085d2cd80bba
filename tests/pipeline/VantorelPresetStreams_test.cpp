#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "PresetTestRig.h"
#include "base/Report.h"
#include "base/StreamBytes.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/ParamsTestSupport.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Clipping.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_LogEncoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using vantorel::test::ReadV1Shown;
using vantorel::test::ReadV2Shown;
using vantorel::test::TPresetRig;

namespace {

// Both ways a report leaves the pipeline: the report hook and the plain
// message box.
class ReportRecorder {
public:
  size_t Count() const { return FHook.Count() + FBoxes->Count(); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> all = vantorel::test::ReportRecorder::Texts();
    for (const std::string& t : FBoxes->Texts()) all.push_back(t);
    if (all.empty()) all.emplace_back();
    return all;
  }
  void Clear() {
    FHook.Clear();
    FBoxes->Clear();
  }

private:
  vantorel::test::ReportRecorder FHook;
  mutable ScopedRecordingSink FBoxes;
};

// The controls the correction tables name, bound as the main window binds
// them. Number 21 and 36 stand for controls bound to nothing here.
void BindMainWindowControls(TPresetRig& r) {
  TVantorelPreset& p = r.Preset;
  r.Bind(7, p.ABGrid->AffectShadows);
  r.Bind(8, p.ABGrid->AffectHighlights);
  r.Bind(9, p.ABGrid->Double);
  r.Bind(18, p.Volume->Lighten);
  r.Bind(19, p.Volume->Darken);
  r.Bind(21, nullptr);
  r.Bind(25, p.LogDecoder->InputLog, 31);
  r.Bind(33, p.ABGrid->LumaMode, 3);
  r.Bind(36, nullptr);
  r.Bind(42, p.Mask->MaskMethod, 2);
  r.Bind(43, p.RGBCurves->MasterBefore);
  r.Bind(46, p.Master->Blend);
  r.Bind(47, p.Master->MasterSwitch);
  r.Bind(48, p.Mask->Preview);
  r.Bind(49, p.Master->Luminance);
  r.Bind(50, p.Master->Hue);
  r.Bind(51, p.Master->Saturation);
}

void Nudge(T2DEnvelopeDots& g, int32_t k) {
  for (auto& column : g.Dots)
    for (TDotPoint& d : column) {
      d.X += 7 * k;
      d.Y -= 3 * k;
      d.Z = k;
    }
  g.Dots[0][0].Pinned = 1;
}

void Bend(TEnvelopeDots& c, int32_t k) { c.AddPoint(4000 + 500 * k, 9000 + 700 * k, 10); }

void FillLut(TLut& l, float k) {
  for (int32_t i = 0; i < l.NodeCount; ++i) {
    l.R[static_cast<size_t>(i)] = std::fmod(0.013f * static_cast<float>(i) + k, 1.0f);
    l.G[static_cast<size_t>(i)] = std::fmod(0.029f * static_cast<float>(i) + k, 1.0f);
    l.B[static_cast<size_t>(i)] = std::fmod(0.037f * static_cast<float>(i) + k, 1.0f);
  }
}

// Non-default values in every one of the nineteen parts.
void MakeEverythingNonDefault(TPresetRig& r, bool WithSettings) {
  TVantorelPreset& p = r.Preset;
  p.Version = 54;
  r.Control(7)->SetControllerValueS(0);
  r.Control(18)->SetControllerValueS(0.31f);
  r.Control(25)->SetControllerValueS(12.0f / 31.0f);
  r.Control(36)->SetControllerValueS(0.64f);
  r.Control(46)->SetControllerValueS(0.4f);
  Nudge(*p.ABGrid->Highlights->Lattice, 1);
  Nudge(*p.ABGrid->Shadows->Lattice, 2);
  int32_t k = 0;
  for (auto* c : {p.ModelCurves->Luminance, p.ModelCurves->SatLuma, p.ModelCurves->Saturation, p.ModelCurves->LumaSat,
                  p.RGBCurves->Master, p.RGBCurves->Red, p.RGBCurves->Green, p.RGBCurves->Blue, p.Mask->Curve1,
                  p.Mask->Curve2, p.Mask->Curve3})
    Bend(*c->Dots, ++k);
  for (auto* g : {p.Curves2D->RG, p.Curves2D->RB, p.Curves2D->GB, p.Volume->VolumeGrid,
                  p.ChannelMixer->ChannelMixerGrid, p.CLGrid->AL, p.CLGrid->BL})
    Nudge(*g->Lattice, ++k);
  p.Mask->ReferenceColor->SetValue(0x123456);
  p.LogDecoder->MaxColor->SetValue(0xABCDEF);
  TExternalLUT& e = *p.ExternalLUT;
  ASSERT_TRUE(e.Lut.SetSize(5));
  FillLut(e.Lut, 0.1f);
  e.Lut.Name = "Teal & orange";
  if (WithSettings) e.Lut.Settings = std::make_unique<std::stringstream>(std::string("settings \0 of the LUT", 21));
  FillLut(p.Mask->Mask3D, 0.2f);
  ASSERT_TRUE(p.LogDecoder->CustomCurve.SetSize(17));
  FillLut(p.LogDecoder->CustomCurve, 0.3f);
}

void ExpectSameLattice(const T2DEnvelopeDots& a, const T2DEnvelopeDots& b, const char* what) {
  ASSERT_EQ(a.Dots.size(), b.Dots.size()) << what;
  for (size_t i = 0; i < a.Dots.size(); ++i)
    for (size_t j = 0; j < a.Dots[i].size(); ++j) {
      EXPECT_EQ(a.Dots[i][j].X, b.Dots[i][j].X) << what;
      EXPECT_EQ(a.Dots[i][j].Y, b.Dots[i][j].Y) << what;
      EXPECT_EQ(a.Dots[i][j].Z, b.Dots[i][j].Z) << what;
    }
}

void ExpectSameCurve(const TEnvelopeDots& a, const TEnvelopeDots& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (int32_t i = 0; i < a.Count(); ++i) {
    EXPECT_EQ(a.Point(i).X, b.Point(i).X);
    EXPECT_EQ(a.Point(i).Y, b.Point(i).Y);
  }
}

// The 3D mask is stored as its first plane only.
void ExpectSameLut(const TLut& a, const TLut& b, bool FirstPlaneOnly = false) {
  ASSERT_EQ(a.NodeCount, b.NodeCount);
  EXPECT_EQ(a.Name, b.Name);
  for (int32_t i = 0; i < a.NodeCount; ++i) {
    ASSERT_EQ(a.R[static_cast<size_t>(i)], b.R[static_cast<size_t>(i)]);
    if (FirstPlaneOnly) continue;
    ASSERT_EQ(a.G[static_cast<size_t>(i)], b.G[static_cast<size_t>(i)]);
    ASSERT_EQ(a.B[static_cast<size_t>(i)], b.B[static_cast<size_t>(i)]);
  }
}

// A "VRPS" stream of version V as a program of that version wrote it: only
// the parts that version had, ending after part LastPart.
std::string BuildV1Stream(TVantorelPreset& p, int32_t V, int32_t LastPart = 19) {
  using namespace vantorel::detail;
  std::ostringstream s;
  s.write("VRPS", 4);
  WriteInt32LE(s, 0);
  WriteInt32LE(s, V);
  if (V >= 40) WriteInt32LE(s, 77);
  auto part = [&](int32_t n) { return n <= LastPart; };
  if (part(5)) p.ControllersArray->SaveToStream(s);
  if (part(6)) p.ABGrid->Highlights->Lattice->SaveToStream(s, "");
  if (part(7)) p.ABGrid->Shadows->Lattice->SaveToStream(s, "");
  if (part(8)) {
    p.ModelCurves->Luminance->Dots->SaveToStream(s);
    p.ModelCurves->SatLuma->Dots->SaveToStream(s);
    if (V >= 24) p.ModelCurves->Saturation->Dots->SaveToStream(s);
    if (V >= 31) p.ModelCurves->LumaSat->Dots->SaveToStream(s);
  }
  if (part(9))
    for (auto* c : {p.RGBCurves->Master, p.RGBCurves->Red, p.RGBCurves->Green, p.RGBCurves->Blue})
      c->Dots->SaveToStream(s);
  if (part(10) && V >= 4)
    for (auto* g : {p.Curves2D->RG, p.Curves2D->RB, p.Curves2D->GB}) g->Lattice->SaveToStream(s, "");
  if (part(11) && V >= 5) p.Volume->VolumeGrid->Lattice->SaveToStream(s, "");
  if (part(12) && V >= 7) p.ChannelMixer->ChannelMixerGrid->Lattice->SaveToStream(s, "");
  if (part(13) && V >= 9)
    for (auto* g : {p.CLGrid->AL, p.CLGrid->BL}) g->Lattice->SaveToStream(s, "");
  if (part(14) && V >= 10) {
    p.Mask->Curve1->Dots->SaveToStream(s);
    if (V >= 15) {
      p.Mask->Curve2->Dots->SaveToStream(s);
      p.Mask->Curve3->Dots->SaveToStream(s);
    }
  }
  if (part(15) && V >= 10) WriteInt32LE(s, p.Mask->ReferenceColor->Value);
  if (part(16) && V >= 19) WriteInt32LE(s, p.LogDecoder->MaxColor->Value);
  if (part(17) && V >= 12) p.ExternalLUT->Lut.SaveToStream(s, false);
  if (part(18) && V >= 44) p.Mask->Mask3D.SaveToStreamSingleChannel(s);
  if (part(19) && V >= 45) p.LogDecoder->CustomCurve.SaveToStream(s);
  return s.str();
}

bool MaskUnlocked(const TVantorelPreset& p) {
  const TMaskAdjustments& m = *p.Mask;
  for (const TControlledParameter* q :
       std::initializer_list<const TControlledParameter*>{m.MaskType, m.Invert, m.Curve1, m.Curve2, m.Curve3,
                                                          m.ReferenceColor})
    if (q->Isolate != 0) return false;
  return m.Mask3D.KeepOnLoad == 0 && m.Curve1->Dots->Isolate == 0;
}

// The preset an old file is built from: every part away from its default,
// and the switches the corrections turn off switched on.
void MakeOldFileSource(TPresetRig& r, bool WithSettings) {
  BindMainWindowControls(r);
  MakeEverythingNonDefault(r, WithSettings);
  r.Control(9)->SetControllerValueS(1);
  r.Control(47)->SetControllerValueS(1);
  r.Control(48)->SetControllerValueS(1);
}

// Values an old stream does not carry: they stay as the preset read into
// holds them, and the corrections work on that.
void HoldWhatOldFilesLack(TVantorelPreset& p) {
  p.Clipping->HighlightRecovery->SetValue(0.2f);
  p.Mask->MaskType->SetValue(5);
  p.WorkingColorModel->SetValue(9);
  p.LogEncoder->OutputLog->SetValue(12);
  p.ABGrid->Brightness->SetValue(0.6f);
  p.ExternalLUTPosition->SetValue(2);
  p.Master->BlendingMode->SetValue(8);
}

}  // namespace

class PresetStreamRoundTrip : public ::testing::TestWithParam<bool> {};

// Written, read into a fresh preset and written again: the same bytes, and
// every object the stream carries equal, with and without the LUT's settings.
TEST_P(PresetStreamRoundTrip, Version54WritesReadsAndWritesTheSameBytes) {
  const bool withSettings = GetParam();
  ReportRecorder reports;
  TPresetRig a;
  BindMainWindowControls(a);
  MakeEverythingNonDefault(a, withSettings);
  a.Preset.HeaderWord = 77;
  const std::string first = a.SaveV1(withSettings);
  ASSERT_EQ(first.substr(0, 4), "VRPS");
  // The writer and a stream built part by part agree on the layout.
  if (!withSettings) {
    EXPECT_EQ(BuildV1Stream(a.Preset, 54), first);
  }

  TPresetRig b;
  BindMainWindowControls(b);
  int32_t lutUpdates = 0;
  b.Preset.OnLutUpdated = [&](TVantorelPreset*, int32_t) { ++lutUpdates; };
  int32_t version = -1;
  ASSERT_TRUE(b.LoadV1(first, version));
  EXPECT_EQ(version, 54);
  EXPECT_EQ(lutUpdates, 3);
  b.Preset.HeaderWord = a.Preset.HeaderWord;
  EXPECT_EQ(b.SaveV1(withSettings), first);
  EXPECT_EQ(reports.Count(), 0u) << reports.Texts().front();

  TVantorelPreset& p = a.Preset;
  TVantorelPreset& q = b.Preset;
  for (int32_t n : {7, 18, 25, 36, 46}) EXPECT_FLOAT_EQ(b.Control(n)->GetControllerValueS(), a.Control(n)->GetControllerValueS()) << n;
  EXPECT_EQ(q.LogDecoder->InputLog->Value, 12);
  EXPECT_FLOAT_EQ(q.Master->Blend->Value, 0.4f);
  ExpectSameLattice(*p.ABGrid->Highlights->Lattice, *q.ABGrid->Highlights->Lattice, "Highlights");
  ExpectSameLattice(*p.ABGrid->Shadows->Lattice, *q.ABGrid->Shadows->Lattice, "Shadows");
  ExpectSameLattice(*p.Curves2D->GB->Lattice, *q.Curves2D->GB->Lattice, "GB");
  ExpectSameLattice(*p.Volume->VolumeGrid->Lattice, *q.Volume->VolumeGrid->Lattice, "Volume");
  ExpectSameLattice(*p.ChannelMixer->ChannelMixerGrid->Lattice, *q.ChannelMixer->ChannelMixerGrid->Lattice, "CM");
  ExpectSameLattice(*p.CLGrid->BL->Lattice, *q.CLGrid->BL->Lattice, "BL");
  ExpectSameCurve(*p.ModelCurves->LumaSat->Dots, *q.ModelCurves->LumaSat->Dots);
  ExpectSameCurve(*p.RGBCurves->Blue->Dots, *q.RGBCurves->Blue->Dots);
  ExpectSameCurve(*p.Mask->Curve3->Dots, *q.Mask->Curve3->Dots);
  EXPECT_EQ(q.Mask->ReferenceColor->Value, 0x123456);
  EXPECT_EQ(q.LogDecoder->MaxColor->Value, 0xABCDEF);
  ExpectSameLut(p.ExternalLUT->Lut, q.ExternalLUT->Lut);
  ExpectSameLut(p.Mask->Mask3D, q.Mask->Mask3D, true);
  ExpectSameLut(p.LogDecoder->CustomCurve, q.LogDecoder->CustomCurve);
  if (withSettings) {
    ASSERT_NE(q.ExternalLUT->Lut.Settings, nullptr);
    EXPECT_EQ(q.ExternalLUT->Lut.Settings->str(), p.ExternalLUT->Lut.Settings->str());
  }
  EXPECT_TRUE(MaskUnlocked(q));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLutSettings, PresetStreamRoundTrip, ::testing::Bool());

// Files of versions 3, 13 and 35 get exactly the corrections their version
// calls for, in the order the tables give.
TEST(PresetStreamCorrections, OldVersionsGetTheirCorrectionRows) {
  struct TExpect {
    const char* What;
    float V3, V13, V35;
  };
  const std::vector<TExpect> rows = {
      {"AffectShadows (only files before 2)", 0, 0, 0},
      {"Double (files before 3)", 1, 1, 1},
      {"HighlightRecovery (files before 3)", 0.2f, 0.2f, 0.2f},
      {"control 18 Lighten (files before 6)", 0.5f, 0.31f, 0.31f},
      {"control 36 (x12/32 before 13, x13/32 at 13)", 0.24f, 0.26f, 0.64f},
      {"MaskType", 9, 9, 5},
      {"ColorModel", 13, 10, 9},
      {"InputLog", 0, 9, 17},
      {"OutputLog", 0, 0, 17},
      {"Exposure := A/B Brightness (before 47)", 0.6f, 0.6f, 0.6f},
      {"ExternalLUTPosition", 0, 3, 3},
      {"ExtLUTSwitch", 0, 1, 0},
      {"MasterSwitch", 0, 0, 1},
      {"Master Blend", 0.75f, 0.75f, 0.4f},
      {"Curve1Enable (before 23)", 1, 1, 0},
      {"Mask Preview (before 14)", 0, 0, 1},
      {"BlendingMode", 0, 0, 8},
      {"TabSwitches 2 (before 25)", 1, 1, 0},
      {"TabSwitches 4 (Saturation curve not read before 24)", 1, 1, 0},
      {"Saturation curve points (identity of 2 before 24)", 2, 2, 3},
      {"LumaSat curve is flat at 16384 (before 31)", 1, 1, 0},
      {"RGEnabled (before 36)", 1, 1, 1},
      {"FilmCurve (before 44)", 0, 0, 0},
      {"DynamicRange (default before 41)", 0.5f, 0.5f, 0.5f},
  };
  for (const int32_t V : {3, 13, 35}) {
    SCOPED_TRACE("version " + std::to_string(V));
    ReportRecorder reports;
    TPresetRig src;
    MakeOldFileSource(src, false);
    const std::string bytes = BuildV1Stream(src.Preset, V);

    TPresetRig dst;
    BindMainWindowControls(dst);
    TVantorelPreset& p = dst.Preset;
    HoldWhatOldFilesLack(p);
    p.Basic->Exposure->SetValue(0.1f);
    p.ExternalLUT->ExtLUTSwitch->SetValue(0);
    p.Mask->Curve1Enable->SetValue(0);
    p.Curves2D->RGEnabled->SetValue(0);
    p.FilmCurve->FilmCurve->SetValue(3);
    p.Basic->DynamicRange->SetValue(0.9f);

    int32_t version = 0;
    ASSERT_TRUE(dst.LoadV1(bytes, version));
    EXPECT_EQ(version, V);
    const TEnvelopeDots& lumaSat = *p.ModelCurves->LumaSat->Dots;
    const bool flat = lumaSat.Count() == 2 && lumaSat.Point(0).Y == 16384 && lumaSat.Point(1).Y == 16384;
    const std::vector<float> got = {
        static_cast<float>(p.ABGrid->AffectShadows->Value),
        static_cast<float>(p.ABGrid->Double->Value),
        p.Clipping->HighlightRecovery->Value,
        p.Volume->Lighten->Value,
        dst.Control(36)->GetControllerValueS(),
        static_cast<float>(p.Mask->MaskType->Value),
        static_cast<float>(p.WorkingColorModel->Value),
        static_cast<float>(p.LogDecoder->InputLog->Value),
        static_cast<float>(p.LogEncoder->OutputLog->Value),
        p.Basic->Exposure->Value,
        static_cast<float>(p.ExternalLUTPosition->Value),
        static_cast<float>(p.ExternalLUT->ExtLUTSwitch->Value),
        static_cast<float>(p.Master->MasterSwitch->Value),
        p.Master->Blend->Value,
        static_cast<float>(p.Mask->Curve1Enable->Value),
        static_cast<float>(p.Mask->Preview->Value),
        static_cast<float>(p.Master->BlendingMode->Value),
        p.TabSwitches->Switches[2] ? 1.0f : 0.0f,
        p.TabSwitches->Switches[4] ? 1.0f : 0.0f,
        static_cast<float>(p.ModelCurves->Saturation->Dots->Count()),
        flat ? 1.0f : 0.0f,
        static_cast<float>(p.Curves2D->RGEnabled->Value),
        static_cast<float>(p.FilmCurve->FilmCurve->Value),
        p.Basic->DynamicRange->Value,
    };
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const float want = V == 3 ? rows[i].V3 : V == 13 ? rows[i].V13 : rows[i].V35;
      EXPECT_NEAR(got[i], want, 1e-5) << rows[i].What;
    }
    EXPECT_TRUE(MaskUnlocked(p));
  }
}

namespace {

// What a read leaves, as one number: the preset's own stream with the LUT
// settings, its text form (every parameter of every unit), the controls'
// values, the result, the LUT events and the reports.
uint64_t ReadOutcome(const std::string& Bytes) {
  ReportRecorder reports;
  TPresetRig dst;
  BindMainWindowControls(dst);
  TVantorelPreset& p = dst.Preset;
  HoldWhatOldFilesLack(p);
  p.RGBContrast->Contrast->SetValue(0.7f);
  p.RGBContrast->Pivot->SetValue(0.36f);
  int32_t lutUpdates = 0;
  p.OnLutUpdated = [&](TVantorelPreset*, int32_t) { ++lutUpdates; };
  int32_t version = -1;
  const bool read = dst.LoadV1(Bytes, version);
  std::string all = dst.SaveV1(true) + p.GetXML();
  for (int32_t n = 0; n < 52; ++n)
    if (TController* c = dst.Array.Slot(n)) all += std::to_string(c->GetControllerValueS()) + ";";
  all += std::to_string(read) + std::to_string(version) + "/" + std::to_string(lutUpdates);
  for (const std::string& t : reports.Texts()) all += t;
  uint64_t h = 14695981039346656037ull;
  for (const char c : all) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

// Every version the reader knows, whole and cut after each part, gives
// exactly the preset it gave when the reader was one routine: these numbers
// were taken from that reader. A correction that is meant to change changes
// its numbers here in the same commit.
TEST(PresetStreamCorrections, EveryVersionReadsAsCaptured) {
  TPresetRig src;
  MakeOldFileSource(src, true);
  src.Preset.Mask->MaskType->SetValue(19);
  src.Preset.RGBCurves->CurveMode->SetValue(2);
  src.Preset.LogDecoder->InputLog->SetValue(9);
  src.Preset.LogEncoder->OutputLog->SetValue(26);
  src.Preset.ChannelMixer->CameraCalibration->SetValue(1);
  const std::vector<uint64_t> whole = {
      4751635027848965867ull, 5077519273882219344ull, 18218988464931203120ull, 6645130908219593730ull,
      15027698195916591658ull, 7079695212945325989ull, 11583435080323447946ull, 6039944416275944801ull,
      9772918432551940134ull, 3883178428413818165ull, 15352928635833488545ull, 983367452642862977ull,
      7295573678136358434ull, 10452812905017733197ull, 13985041787458897237ull, 7543605690010912489ull,
      2163492363718139660ull, 3550806624596729362ull, 17678985390509933165ull, 2220776267739014630ull,
      12947127259497395712ull, 9119080531361446275ull, 11908467150189004862ull, 14835365858680603710ull,
      8743809306067425407ull, 6341872500271724548ull, 11168271813051974251ull, 5541333867742988585ull,
      4392089277188048131ull, 342236445185655510ull, 10680174955774279375ull, 3352563739258228215ull,
      17308594466837031815ull, 16571603413323316216ull, 4721179144780922464ull, 4214560569877898915ull,
      16626628447591256744ull, 5294970531335517722ull, 7777246107536738628ull, 4796753551026339953ull,
      5561232961285909645ull, 17102580391155942086ull, 6946451104935839270ull, 2829855156667284258ull,
      10242435960196332223ull, 17050163550643994120ull, 3015794019322617319ull, 13374290340306627653ull,
      10204670377694849287ull, 5036333852926331302ull, 1539120972695406732ull, 18295011960811232658ull,
      14485124196034655884ull, 10722789032520472910ull, 17432064600662619940ull,
  };
  // Version 13 and 54 cut after parts 6 to 18. A file of version 54 holds
  // every part: cut, it is refused with a message and the preset left as it
  // was. Cut after its model curves, the version 13 file reads no RGB curves
  // from the end of the stream (nor reports four unreadable curves).
  const std::vector<uint64_t> cut = {
      12582896888096525058ull, 8239603848433434891ull,  119504508091511832ull,   12565213651752712002ull,
      4300480837386860324ull,  10912803461760386820ull, 14921689663381745853ull, 269895677655242564ull,
      9816276109407750026ull,  13155999837597076422ull, 13155999837597076422ull, 7295573678136358434ull,
      7295573678136358434ull,  2141399438805979542ull,  3638594995073530015ull,  17167064295072550257ull,
      3521660426878808634ull,  207652566739845254ull,   7738292269248098257ull,  14769507739932027286ull,
      8179089199485526724ull,  10441762267566696432ull, 11166638168293356629ull, 12542579831268978870ull,
      12540144798672167074ull, 9019798644090630256ull,
  };

  std::vector<uint64_t> gotWhole, gotCut;
  for (int32_t v = 1; v <= 55; ++v) gotWhole.push_back(ReadOutcome(BuildV1Stream(src.Preset, v)));
  for (const int32_t v : {13, 54})
    for (int32_t last = 6; last <= 18; ++last) gotCut.push_back(ReadOutcome(BuildV1Stream(src.Preset, v, last)));
  auto listed = [](const std::vector<uint64_t>& values) {
    std::string text;
    for (const uint64_t x : values) text += std::to_string(x) + "ull, ";
    return text;
  };
  EXPECT_EQ(gotWhole, whole) << listed(gotWhole);
  EXPECT_EQ(gotCut, cut) << listed(gotCut);
}

// A file of an older version that ends after the A/B "Highlights" lattice:
// the later parts keep what the preset held, and nothing may go on using
// the external LUT. The same end in a file of the current version, whose
// writer writes every part, is a cut file.
TEST(PresetStreamEarlyEnd, CutAfterPartSixKeepsTheRestAndSwitchesTheExternalLUTOff) {
  ReportRecorder reports;
  TPresetRig src;
  BindMainWindowControls(src);
  MakeEverythingNonDefault(src, false);
  const std::string cut = BuildV1Stream(src.Preset, 53, 6);

  TPresetRig dst;
  BindMainWindowControls(dst);
  TVantorelPreset& p = dst.Preset;
  Bend(*p.RGBCurves->Red->Dots, 9);
  Nudge(*p.CLGrid->AL->Lattice, 5);
  const int32_t redPoints = p.RGBCurves->Red->Dots->Count();
  const int32_t alX = p.CLGrid->AL->Lattice->Dots[1][1].X;
  p.Mask->ReferenceColor->SetValue(0x0000FF);
  p.MaskDestination->SetValue(4);
  p.ExternalLUTPosition->SetValue(2);
  p.ExternalLUT->ExtLUTSwitch->SetValue(1);
  ASSERT_TRUE(p.ExternalLUT->Lut.SetSize(3));
  p.ExternalLUT->Lut.Name = "held before";

  const std::string before = dst.SaveV1();
  const std::string current = BuildV1Stream(src.Preset, 54, 6);
  int32_t version = 0;
  EXPECT_FALSE(dst.LoadV1(current, version, true, "current.vrp"));
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Can not load preset: file current.vrp ends at byte " + std::to_string(current.size()) +
                                    ", before the A/B grid \"Shadows\"");
  EXPECT_EQ(dst.SaveV1(), before);

  reports.Clear();
  EXPECT_TRUE(dst.LoadV1(cut, version, true));
  EXPECT_EQ(version, 53);
  EXPECT_EQ(reports.Count(), 0u);
  ExpectSameLattice(*src.Preset.ABGrid->Highlights->Lattice, *p.ABGrid->Highlights->Lattice, "Highlights");
  EXPECT_EQ(p.RGBCurves->Red->Dots->Count(), redPoints);
  EXPECT_EQ(p.CLGrid->AL->Lattice->Dots[1][1].X, alX);
  EXPECT_EQ(p.Mask->ReferenceColor->Value, 0x0000FF);
  EXPECT_EQ(p.MaskDestination->Value, 0);
  EXPECT_EQ(p.ExternalLUTPosition->Value, 0);
  EXPECT_EQ(p.ExternalLUT->ExtLUTSwitch->Value, 0);
  EXPECT_FALSE(p.ExternalLUT->Lut.HasPlanes());
  EXPECT_EQ(p.ExternalLUT->Lut.Name, "");
  EXPECT_TRUE(MaskUnlocked(p));
}

// Reads that fail: the message the user sees, and the mask unlocked after
// each of them.
TEST(PresetStreamFailures, MessagesAndTheMaskUnlockedAfterEveryFailedRead) {
  TPresetRig src;
  BindMainWindowControls(src);
  MakeEverythingNonDefault(src, false);
  src.Preset.HeaderWord = 77;
  const std::string good = src.SaveV1();
  // Part 10 (the 2D-curve lattices) damaged: its magic overwritten.
  std::string damaged = good;
  {
    const std::string upTo9 = BuildV1Stream(src.Preset, 54, 9);
    ASSERT_EQ(damaged.compare(0, upTo9.size(), upTo9), 0);
    damaged[upTo9.size()] = 'X';
  }
  // The same in a file of version 13, which the reader corrects as it goes.
  std::string damagedOld = BuildV1Stream(src.Preset, 13);
  damagedOld[BuildV1Stream(src.Preset, 13, 9).size()] = 'X';
  struct TCase {
    const char* What;
    std::string Bytes;
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"empty stream", "", "Can not load preset: file broken.vrp is empty"},
      {"wrong magic", "VRP2" + good.substr(4), "Error: not a Vantorel preset."},
      {"header cut short", good.substr(0, 10),
       "Can not load preset: file broken.vrp ends at byte 10, inside its header"},
      {"controller block cut short", good.substr(0, 40), nullptr},
      {"damaged 2D-curve lattice", damaged, nullptr},
      {"damaged 2D-curve lattice of an old file", damagedOld, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ReportRecorder reports;
    TPresetRig dst;
    BindMainWindowControls(dst);
    dst.Preset.Version = 54;
    Nudge(*dst.Preset.Curves2D->RG->Lattice, 6);
    dst.Control(18)->SetControllerValueS(0.7f);
    dst.Preset.WorkingColorModel->SetValue(3);
    const std::string before = dst.SaveV1();
    const std::string sectionBefore = dst.Preset.GetXML();
    std::istringstream s(c.Bytes);
    int32_t version = -1;
    EXPECT_FALSE(ReadV1Shown(dst.Preset, s, "broken.vrp", version, true));
    EXPECT_TRUE(MaskUnlocked(dst.Preset));
    // The document is as it was before the read.
    EXPECT_EQ(dst.SaveV1(), before);
    EXPECT_EQ(dst.Preset.GetXML(), sectionBefore);
    EXPECT_FLOAT_EQ(dst.Control(18)->GetControllerValueS(), 0.7f);
    if (c.Message != nullptr) {
      ASSERT_EQ(reports.Count(), 1u);
      EXPECT_EQ(reports.Texts()[0], c.Message);
    }
  }
  // A wrong magic leaves the stream where it was, for another reader.
  ReportRecorder reports;
  TVantorelPreset p(nullptr);
  std::istringstream s("VRP2" + good.substr(4));
  int32_t version = -1;
  EXPECT_FALSE(ReadV1Shown(p, s, "x", version, false));
  EXPECT_EQ(version, 0);
  EXPECT_EQ(s.tellg(), 0);
}

// While Lock is given, what the mask selects stays as the preset holds it.
TEST(PresetStreamLock, LockedReadKeepsTheMaskSelection) {
  ReportRecorder reports;
  TPresetRig src;
  BindMainWindowControls(src);
  MakeEverythingNonDefault(src, false);
  src.Preset.Mask->MaskType->SetValue(3);
  const std::string bytes = src.SaveV1();
  TPresetRig dst;
  BindMainWindowControls(dst);
  dst.Preset.Mask->ReferenceColor->SetValue(0x00FF00);
  const int32_t points = dst.Preset.Mask->Curve1->Dots->Count();
  int32_t version = 0;
  ASSERT_TRUE(dst.LoadV1(bytes, version, true));
  EXPECT_EQ(dst.Preset.Mask->ReferenceColor->Value, 0x00FF00);
  EXPECT_EQ(dst.Preset.Mask->Curve1->Dots->Count(), points);
  EXPECT_TRUE(dst.Preset.TabSwitches->Switches[6]);
  EXPECT_TRUE(MaskUnlocked(dst.Preset));
}

// A version-1 stream read into a free-graph preset rebuilds the fixed
// pipeline first.
TEST(PresetStreamModes, VersionOneIntoModeTwoRebuildsTheFixedPipeline) {
  ReportRecorder reports;
  TVantorelPreset src(nullptr);
  src.Version = 54;
  std::ostringstream out;
  ASSERT_TRUE(src.SavePresetToStream(out, false));

  TVantorelPreset p(nullptr);
  p.ConvertToV2();
  p.Chain->DeleteEffect(p.Chain->FindBlockOfType(8));
  p.BindUnits();
  ASSERT_EQ(p.Mode, 2);
  ASSERT_EQ(p.CLGrid, nullptr);
  std::istringstream in(out.str());
  int32_t version = 0;
  EXPECT_TRUE(ReadV1Shown(p, in, "v1.vrp", version, false));
  EXPECT_EQ(p.Mode, 1);
  EXPECT_EQ(p.Chain->BlockCount(), 18);
  EXPECT_NE(p.CLGrid, nullptr);
  EXPECT_EQ(reports.Count(), 0u);
}

// "VRP2": the same bytes after a round trip; a damaged chain header is
// refused with the chain's own message and the chain stays as it was.
TEST(PresetStreamV2, RoundTripAndDamagedChainHeader) {
  ReportRecorder reports;
  TVantorelPreset a(nullptr);
  a.Version = 54;
  a.HeaderWord = 3;
  a.ConvertToV2();
  Nudge(*a.ABGrid->Highlights->Lattice, 4);
  a.Master->Blend->SetValue(0.6f);
  std::ostringstream out;
  ASSERT_TRUE(a.SaveV2PresetToStream(out));
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.substr(0, 4), "VRP2");
  ASSERT_EQ(bytes.substr(16, 4), "Chai");

  TVantorelPreset b(nullptr);
  b.ConvertToV2();
  b.HeaderWord = 3;
  std::istringstream in(bytes);
  int32_t version = 0;
  ASSERT_TRUE(ReadV2Shown(b, in, "v2.vrp", version));
  EXPECT_EQ(version, 54);
  EXPECT_FLOAT_EQ(b.Master->Blend->Value, 0.6f);
  EXPECT_EQ(b.Master, b.Chain->FindUnitOfType(15));
  std::ostringstream again;
  ASSERT_TRUE(b.SaveV2PresetToStream(again));
  EXPECT_EQ(again.str(), bytes);
  EXPECT_EQ(reports.Count(), 0u);

  // The chain's header: a block count far beyond what a chain may hold.
  std::string damaged = bytes;
  damaged.replace(24, 4, vantorel::test::LE32(100000));
  TVantorelPreset c(nullptr);
  std::ostringstream before;
  c.SaveV2PresetToStream(before);
  std::istringstream bad(damaged);
  EXPECT_FALSE(ReadV2Shown(c, bad, "bad.vrp", version));
  EXPECT_EQ(reports.Count(), 1u);
  std::ostringstream after;
  c.SaveV2PresetToStream(after);
  EXPECT_EQ(after.str(), before.str());
  EXPECT_EQ(c.Master, c.Chain->FindUnitOfType(15));

  // A chain that ends among its units' settings: the preset as it was.
  TVantorelPreset d(nullptr);
  d.Master->Blend->SetValue(0.2f);
  const std::string dBefore = d.GetXML();
  std::istringstream half(bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(ReadV2Shown(d, half, "half.vrp", version));
  EXPECT_EQ(d.GetXML(), dBefore);
  EXPECT_FLOAT_EQ(d.Master->Blend->Value, 0.2f);
  EXPECT_EQ(d.Master, d.Chain->FindUnitOfType(15));

  reports.Clear();
  std::istringstream empty("");
  EXPECT_FALSE(ReadV2Shown(c, empty, "none.vrp", version));
  std::istringstream v1("VRPS\0\0\0\0", std::ios::binary);
  EXPECT_FALSE(ReadV2Shown(c, v1, "v1.vrp", version));
  std::istringstream cut(std::string("VRP2\0\0\0\0\x36", 9), std::ios::binary);
  EXPECT_FALSE(ReadV2Shown(c, cut, "cut.vrp", version));
  ASSERT_EQ(reports.Count(), 3u);
  EXPECT_EQ(reports.Texts()[0], "Can not load preset: file none.vrp is empty");
  EXPECT_EQ(reports.Texts()[1], "Error: not a Vantorel V2 preset.");
  EXPECT_EQ(reports.Texts()[2], "Can not load preset: file cut.vrp ends at byte 9, inside its header");
}

// .lux: written and read back; a folder that does not exist is reported;
// a write that fails half way keeps the previous file.
TEST(PresetXMLFile, SaveLoadAndFailedWrites) {
  ReportRecorder reports;
  vantorel::test::TempDir dir;
  TVantorelPreset a(nullptr);
  Nudge(*a.CLGrid->AL->Lattice, 3);
  Bend(*a.RGBCurves->Green->Dots, 2);
  a.Master->Hue->SetValue(0.3f);
  a.ExternalLUTPosition->SetValue(2);
  a.Rebuild();
  const auto file = dir / "look.lux";
  ASSERT_TRUE(a.SaveToXMLFile(file));
  const std::string text = vantorel::test::ReadFileBytes(file);
  EXPECT_NE(text.find("section=\"VantorelPreset\""), std::string::npos);

  TVantorelPreset b(nullptr);
  ASSERT_TRUE(b.LoadFromXMLFile(file));
  EXPECT_EQ(b.GetXML(), a.GetXML());
  EXPECT_FLOAT_EQ(b.Master->Hue->Value, 0.3f);
  EXPECT_EQ(b.ExternalLUTPosition->Value, 2);
  EXPECT_EQ(b.Master, b.Chain->FindUnitOfType(15));
  ExpectSameLattice(*a.CLGrid->AL->Lattice, *b.CLGrid->AL->Lattice, "AL");
  EXPECT_EQ(reports.Count(), 0u) << reports.Texts().front();

  // A file that cannot be read: false, the preset as it was.
  EXPECT_FALSE(b.LoadFromXMLFile(dir / "missing.lux"));
  EXPECT_EQ(b.GetXML(), a.GetXML());

  const auto nowhere = dir / "no such folder" / "look.lux";
  EXPECT_FALSE(a.SaveToXMLFile(nowhere));
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Failed to create file " + nowhere.string());

  // The disk fills up while the new text is written.
  TVantorelPreset big(nullptr);
  for (int32_t k = 0; k < 4; ++k) Bend(*big.ModelCurves->Luminance->Dots, k);
  const std::string previous = text;
  {
    vantorel::test::ScopedFileSizeLimit full(static_cast<rlim_t>(text.size() / 2));
    EXPECT_FALSE(big.SaveToXMLFile(file));
  }
  EXPECT_EQ(vantorel::test::ReadFileBytes(file), previous);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

// The fixed layout cannot be written from a graph that lacks one of its
// units: refused with the writer's message instead of a crash.
TEST(PresetStreamWriter, AGraphWithoutAFixedUnitIsRefused) {
  ReportRecorder reports;
  TVantorelPreset p(nullptr);
  p.ConvertToV2();
  p.Chain->DeleteEffect(p.Chain->FindBlockOfType(6));
  p.BindUnits();
  std::ostringstream out;
  EXPECT_FALSE(p.SavePresetToStream(out, false));
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Exception in SavePresetToStream");
}

namespace {

// The fixed form as the writer stores it, small: every part holds values
// (bound controls, bent curves, LUTs of two levels) and every lattice has
// 2 x 2 dots.
std::string SmallFixedPreset() {
  TPresetRig src;
  BindMainWindowControls(src);
  MakeEverythingNonDefault(src, true);
  TVantorelPreset& p = src.Preset;
  for (TControlledParameterGrid* g :
       {p.ABGrid->Highlights, p.ABGrid->Shadows, p.Curves2D->RG, p.Curves2D->RB, p.Curves2D->GB, p.Volume->VolumeGrid,
        p.ChannelMixer->ChannelMixerGrid, p.CLGrid->AL, p.CLGrid->BL})
    g->Lattice->SetSize(2, 2);
  EXPECT_TRUE(p.ExternalLUT->Lut.SetSize(2));
  EXPECT_TRUE(p.Mask->Mask3D.SetSize(2));
  EXPECT_TRUE(p.LogDecoder->CustomCurve.SetSize(2));
  return src.SaveV1(true);
}

// The graph form, small: a chain of the first three blocks of the fixed
// pipeline.
std::string SmallGraphPreset() {
  TVantorelPreset p(nullptr);
  p.Version = 54;
  p.ConvertToV2();
  while (p.Chain->BlockCount() > 3) p.Chain->DeleteEffect(p.Chain->BlockCount() - 1);
  p.BindUnits();
  std::ostringstream out;
  EXPECT_TRUE(p.SaveV2PresetToStream(out));
  return out.str();
}

// What a cut after Bytes bytes of a preset must say, up to the part's name.
std::string CutMessage(const std::string& Name, size_t Bytes) {
  if (Bytes == 0) return "Can not load preset: file " + Name + " is empty";
  return "Can not load preset: file " + Name + " ends at byte " + std::to_string(Bytes) + ", ";
}

}  // namespace

// A preset cut after any byte, in either stream form, is refused: the
// report names the file, the byte where it ends and the part it ends in or
// before, and the preset read into is as it was.
TEST(PresetStreamCuts, EveryByteOfSmallStoredPresetsIsRefusedSayingWhereItEnds) {
  // What the parts' own readers say besides is not looked at here.
  ReportRecorder quiet;
  const std::string fixed = SmallFixedPreset();
  const std::string graph = SmallGraphPreset();
  ASSERT_LT(fixed.size(), 8000u) << "not a small preset";
  ASSERT_LT(graph.size(), 8000u) << "not a small preset";
  // Where the parts the stream names begin in both forms.
  const std::vector<std::pair<size_t, std::string>> named = {
      {1, "inside its header"},       {11, "inside its header"}, {12, "before its header word"},
      {13, "inside its header word"}, {16, "before "},
  };
  for (const std::string* whole : {&fixed, &graph}) {
    const bool isGraph = whole == &graph;
    // The preset read into, graded otherwise.
    TPresetRig dst;
    BindMainWindowControls(dst);
    MakeEverythingNonDefault(dst, false);
    dst.Preset.Master->Blend->SetValue(0.3f);
    const std::string before = dst.SaveV1(true);
    const std::string sectionBefore = dst.Preset.GetXML();
    for (size_t cut = 0; cut < whole->size(); ++cut) {
      SCOPED_TRACE(whole->substr(0, 4) + " cut after " + std::to_string(cut) + " of " + std::to_string(whole->size()) +
                   " bytes");
      std::istringstream s(whole->substr(0, cut));
      TReport report;
      int32_t version = -1;
      // The graph form's own reader takes a graph stream of at least its
      // magic; shorter ones are the fixed form reader's, as the document
      // hands them over.
      const bool read = isGraph && cut >= 4 ? dst.Preset.LoadV2PresetFromStream(s, "small.vrp", version, report)
                                            : dst.Preset.LoadPresetFromStream(s, "small.vrp", version, false, report);
      EXPECT_FALSE(read);
      ASSERT_EQ(report.Entries().size(), 1u) << report.Text();
      const TReportEntry& e = report.Entries()[0];
      EXPECT_EQ(e.File, "small.vrp");
      EXPECT_EQ(e.Text.rfind(CutMessage("small.vrp", cut), 0), 0u) << e.Text;
      for (const auto& [at, part] : named) {
        if (cut == at) {
          EXPECT_NE(e.Text.find(part), std::string::npos) << e.Text;
        }
      }
      if (isGraph && cut > 16) {
        EXPECT_NE(e.Text.find("inside the effect chain"), std::string::npos) << e.Text;
      }
      // Nothing of the cut stream stayed.
      ASSERT_EQ(dst.SaveV1(true), before);
      ASSERT_EQ(dst.Preset.GetXML(), sectionBefore);
    }
    // Whole, it reads.
    std::istringstream s(*whole);
    TReport report;
    int32_t version = 0;
    EXPECT_TRUE(isGraph ? dst.Preset.LoadV2PresetFromStream(s, "small.vrp", version, report)
                        : dst.Preset.LoadPresetFromStream(s, "small.vrp", version, false, report))
        << report.Text();
    EXPECT_TRUE(report.Empty());
    EXPECT_EQ(version, 54);
  }
}
