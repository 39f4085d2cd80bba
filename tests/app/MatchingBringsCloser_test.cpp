// Matching a picture to its reference as a user reaches it: the colour
// match dialog from Ctrl+M with the picture and its reference given on the
// command line, and each mode of the chart panel's "Match" from the chart
// switches of the command line. A picture matched to itself stays itself; a
// copy with a mild cast (its blue at 85%, the commonest mismatch between two
// cameras) comes closer to the original than it was, with no channel
// crushed; a clipped patch does not darken the colours around it.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/ProgramPartsTestSupport.h"
#include "app/commands/ChartCommands.h"
#include "app/dialogs/VantorelColorMatchDlg.h"
#include "app/document/DocumentLut.h"
#include "app/pages/ChartPanel.h"
#include "app/view/DisplayColor.h"
#include "base/ImageHolder.h"
#include "colour/ColorLab.h"
#include "io/Images_FreeImage.h"
#include "lut/Lib3DLUTStatistics.h"
#include "matching/ChartSampling.h"
#include "matching/ChartTable.h"

using namespace vantorel::test;

namespace {

// The 24-patch card (chart type 0) drawn flat, one patch a cell.
constexpr int32_t kCols = 6, kRows = 4, kCell = 40;
// The card's white patch.
constexpr size_t kWhite = 18;
// The corners the chart switch takes: the centres of the first, the last
// of the first row, the first of the last row and the last patch.
const std::string kCorners = "/CHARTXY:20,20,220,20,20,140,220,140";

// 0..1 pixels of a picture, row by row.
struct TPicture {
  int32_t Width = 0, Height = 0;
  std::vector<TBGRAPixel128> Pixels;
};

// The mild cast: blue at 85%.
TPicture WithCast(TPicture p) {
  for (TBGRAPixel128& c : p.Pixels) c.B *= 0.85f;
  return p;
}

TPicture Card(const std::vector<TBGRAPixel128>& patches) {
  TPicture p{kCols * kCell, kRows * kCell, {}};
  p.Pixels.resize(size_t(p.Width) * size_t(p.Height));
  for (int32_t y = 0; y < p.Height; ++y)
    for (int32_t x = 0; x < p.Width; ++x)
      p.Pixels[size_t(y) * size_t(p.Width) + size_t(x)] = patches[size_t((y / kCell) * kCols + x / kCell)];
  return p;
}

// Smooth gradients: every hue across, dark to light down, a grey band at
// the bottom (the neutrals a white balance reads).
TPicture Gradients() {
  TPicture p{192, 128, {}};
  for (int32_t y = 0; y < p.Height; ++y)
    for (int32_t x = 0; x < p.Width; ++x) {
      const double t = double(x) / p.Width, l = 0.1 + 0.85 * double(y) / p.Height;
      const double chroma = y < p.Height * 3 / 4 ? 0.22 : 0.0;
      TBGRAPixel128 c{};
      c.R = float(std::clamp(l * (1 + chroma * std::cos(6.2832 * t)), 0.0, 1.0));
      c.G = float(std::clamp(l * (1 + chroma * std::cos(6.2832 * (t - 0.333))), 0.0, 1.0));
      c.B = float(std::clamp(l * (1 + chroma * std::cos(6.2832 * (t - 0.667))), 0.0, 1.0));
      c.A = 1;
      p.Pixels.push_back(c);
    }
  return p;
}

bool LoadPicture(const std::filesystem::path& file, TPicture& p) {
  TImage32Holder image;
  if (!LoadImage32FromFile(image.I, file)) return false;
  p.Width = image.I.Width, p.Height = image.I.Height;
  p.Pixels.clear();
  for (int64_t i = 0; i < image.I.Size; ++i) {
    const uint32_t v = image.I.Data[i];
    TBGRAPixel128 c{};
    c.R = float((v >> 16) & 0xFF) / 255.0f, c.G = float((v >> 8) & 0xFF) / 255.0f, c.B = float(v & 0xFF) / 255.0f;
    c.A = 1;
    p.Pixels.push_back(c);
  }
  return true;
}

// A channel the match drove to (nearly) nothing where the reference has a
// good deal of it.
bool Crushed(float graded, float reference) { return reference > 0.3f && graded < 0.05f; }

uint8_t Byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// What a match did, in the user's terms.
struct TMatched {
  double ErrorBefore = 0, ErrorAfter = 0;  // mean Delta E of the patches, or mean absolute error of the picture
  double PatchBefore = 0, PatchAfter = 0;  // mean Delta E of the card's patches (cards only)
  TBGRAPixel128 White{};                   // the white patch as graded (cards only)
  int32_t Crushed = 0;                     // graded channels near 0 where the reference's is well above
  std::string Shown;
};

std::string Text(const TBGRAPixel128& c) {
  return "(" + std::to_string(Byte(c.R)) + "," + std::to_string(Byte(c.G)) + "," + std::to_string(Byte(c.B)) + ")";
}

class MatchingBringsCloserTest : public ProgramPartsTest {
protected:
  // The card's references as the chart panel holds them (working RGB).
  const std::vector<TBGRAPixel128>& References() {
    static std::vector<TBGRAPixel128> refs;
    if (refs.empty()) {
      auto form = Start({});
      const TChartColourSpace& c =
          Parts(*form).ChartBar()->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
      for (const TTessellonPatch& p : Parts(*form).ChartTable().Patches) {
        TBGRAPixel128 rgb{};
        c.LabToRGB(p.LabL, p.LabA, p.LabB, rgb);
        rgb.A = 1;
        refs.push_back(rgb);
      }
      Close(*form);
    }
    return refs;
  }

  std::filesystem::path Write(const std::string& name, const TPicture& p) {
    TImage64Holder image(p.Width, p.Height);
    for (size_t i = 0; i < p.Pixels.size(); ++i) {
      const auto q = [](float v) { return uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); };
      image->Data[i] = TRGBAPixel64{q(p.Pixels[i].R), q(p.Pixels[i].G), q(p.Pixels[i].B), 65535};
    }
    TICCProfileBlob profile;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    SaveProfileToBlob(srgb, profile);
    cmsCloseProfile(srgb);
    const std::filesystem::path file = dir / name;
    EXPECT_TRUE(SaveImage64ToFile(*image, file, profile));
    return file;
  }

  static double DeltaE(const TChartColourSpace& colour, const TBGRAPixel128& a, const TBGRAPixel128& b) {
    return RGBCalcDeltaE76CMS(colour.RGBToLabTransform(), a.R, a.G, a.B, b.R, b.G, b.B);
  }

  // The card's "Match" in Mode from the command line, on a card photographed
  // as Patches.
  TMatched MatchCard(int32_t mode, const std::vector<TBGRAPixel128>& patches) {
    TMatched m;
    const auto file = Write("card.tif", Card(patches));
    auto form = Start({file.string(), "/CHART:0", "/ChartMatchMode:" + std::to_string(mode), kCorners});
    TColorPairs pairs;
    EXPECT_TRUE(Parts(*form).ColorChart()->SampleChartPairs(pairs));
    const std::unique_ptr<T3DLUTWithStatistics> lut = CompileDocumentLut(form->Doc, 33);
    EXPECT_NE(lut, nullptr);
    const TChartColourSpace& colour =
        Parts(*form).ChartBar()->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
    int32_t n = 0;
    for (int64_t i = 0; lut && i < std::min(pairs.Source.I.Size, pairs.Target.I.Size); ++i) {
      const TBGRAPixel128 s = pairs.Source.I.Data[i], t = pairs.Target.I.Data[i];
      if (t.A <= 0) continue;
      TBGRAPixel128 g = s;
      lut->ProcessColorTetrahedralSingle(g.R, g.G, g.B);
      m.ErrorBefore += DeltaE(colour, t, s);
      m.ErrorAfter += DeltaE(colour, t, g);
      for (const auto& [gv, tv] : {std::pair{g.R, t.R}, {g.G, t.G}, {g.B, t.B}}) m.Crushed += Crushed(gv, tv);
      if (size_t(i) == kWhite) m.White = g;
      ++n;
    }
    EXPECT_EQ(n, kCols * kRows);
    m.ErrorBefore /= std::max(n, 1), m.ErrorAfter /= std::max(n, 1);
    m.PatchBefore = m.ErrorBefore, m.PatchAfter = m.ErrorAfter;
    m.Shown = AllShown();
    Close(*form);
    return m;
  }

  // The colour match dialog from Ctrl+M, closed with OK as it opened, on
  // Work with Reference given on the command line. A card is also measured
  // patch by patch.
  TMatched MatchPicture(const TPicture& work, const TPicture& reference, bool card) {
    TMatched m;
    const auto workFile = Write("work.tif", work), referenceFile = Write("reference.tif", reference);
    auto form = Start({workFile.string(), referenceFile.string()});
    bool opened = false;
    SetColorMatchDialogRunner([&](TVantorelColorMatchDlg& dlg) {
      opened = true;
      dlg.show();
      QTest::mouseClick(dlg.MatchOKButton, Qt::LeftButton);
      return dlg.result();
    });
    PressOnWindow(*form, QKeyCombination(Qt::ControlModifier, Qt::Key_M));
    Settle(*form);
    SetColorMatchDialogRunner({});
    EXPECT_TRUE(opened) << "Ctrl+M opens the colour match dialog";
    const std::unique_ptr<T3DLUTWithStatistics> lut = CompileDocumentLut(form->Doc, 33);
    EXPECT_NE(lut, nullptr);
    TImage32Holder source(work.Width, work.Height), graded(work.Width, work.Height);
    form->Doc.SourceImage.CopyToImage32(*source);
    if (lut) lut->ProcessImage(*source, *graded, false);
    const TImage64& shown = *Parts(*form).ReferenceImage();
    const TChartColourSpace& colour =
        Parts(*form).ChartBar()->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
    const auto pixel = [](uint32_t v) {
      TBGRAPixel128 c{};
      c.R = float((v >> 16) & 0xFF) / 255.0f, c.G = float((v >> 8) & 0xFF) / 255.0f, c.B = float(v & 0xFF) / 255.0f;
      return c;
    };
    for (int64_t i = 0; i < source->Size; ++i) {
      const TBGRAPixel128 s = pixel(source->Data[i]), g = pixel(graded->Data[i]);
      TBGRAPixel128 r{};
      r.R = shown.Data[i].R / 65535.0f, r.G = shown.Data[i].G / 65535.0f, r.B = shown.Data[i].B / 65535.0f;
      for (const auto& [sv, gv, rv] : {std::tuple{s.R, g.R, r.R}, {s.G, g.G, r.G}, {s.B, g.B, r.B}}) {
        m.ErrorBefore += std::abs(sv - rv);
        m.ErrorAfter += std::abs(gv - rv);
        m.Crushed += Crushed(gv, rv);
      }
    }
    m.ErrorBefore /= 3.0 * double(source->Size), m.ErrorAfter /= 3.0 * double(source->Size);
    if (card) {
      for (int32_t k = 0; k < kCols * kRows; ++k) {
        const int64_t at = int64_t((k / kCols) * kCell + kCell / 2) * work.Width + (k % kCols) * kCell + kCell / 2;
        const TBGRAPixel128 s = pixel(source->Data[at]), g = pixel(graded->Data[at]);
        TBGRAPixel128 r{};
        r.R = shown.Data[at].R / 65535.0f, r.G = shown.Data[at].G / 65535.0f, r.B = shown.Data[at].B / 65535.0f;
        m.PatchBefore += DeltaE(colour, r, s) / (kCols * kRows);
        m.PatchAfter += DeltaE(colour, r, g) / (kCols * kRows);
        if (size_t(k) == kWhite) m.White = g;
      }
    }
    m.Shown = AllShown();
    Close(*form);
    return m;
  }
};

std::string Figures(const TMatched& m) {
  char text[256];
  std::snprintf(text, sizeof text, "error %.4f -> %.4f, patches %.2f -> %.2f, white %s, crushed %d", m.ErrorBefore,
                m.ErrorAfter, m.PatchBefore, m.PatchAfter, Text(m.White).c_str(), m.Crushed);
  return text;
}

std::vector<TBGRAPixel128> CastPatches(std::vector<TBGRAPixel128> patches) {
  for (TBGRAPixel128& c : patches) c.B *= 0.85f;
  return patches;
}

// Every mode of the chart panel's "Match": the card photographed exactly as
// its references keeps its colours, and the card with the cast comes closer
// to them, no channel crushed.
TEST_F(MatchingBringsCloserTest, EveryChartModeKeepsACleanCardAndBringsACastCardCloser) {
  for (int32_t mode = 0; mode < 8; ++mode) {
    const TMatched self = MatchCard(mode, References());
    EXPECT_LT(self.ErrorAfter, 1.5) << "mode " << mode << " on a clean card: " << Figures(self);
    const TMatched cast = MatchCard(mode, CastPatches(References()));
    EXPECT_LT(cast.ErrorAfter, cast.ErrorBefore) << "mode " << mode << " on the cast card: " << Figures(cast);
    EXPECT_EQ(cast.Crushed, 0) << "mode " << mode << " on the cast card: " << Figures(cast);
    EXPECT_TRUE(self.Shown.empty() && cast.Shown.empty()) << self.Shown << cast.Shown;
  }
}

// The card with the cast and its white patch's red clipped: the modes that
// build a profile or a matrix keep that patch white and its neighbours
// where they belong.
TEST_F(MatchingBringsCloserTest, AClippedWhiteStaysWhite) {
  std::vector<TBGRAPixel128> patches = CastPatches(References());
  patches[kWhite].R = 1;
  const TBGRAPixel128 white = References()[kWhite];
  for (int32_t mode : {1, 2, 6, 7}) {
    const TMatched m = MatchCard(mode, patches);
    EXPECT_LT(m.ErrorAfter, 2.0) << "mode " << mode << ": " << Figures(m);
    for (const auto& [graded, reference] : {std::pair{m.White.R, white.R}, {m.White.G, white.G}, {m.White.B, white.B}})
      EXPECT_NEAR(graded, reference, 12 / 255.0) << "mode " << mode << ": " << Figures(m);
  }
}


// The colour match dialog as it opens (Ctrl+M, then OK) on a picture:
// matched to itself it stays itself within a tolerance; its copy with the
// cast comes closer to it, with no channel crushed.
class MatchingBringsCloserDialogTest : public MatchingBringsCloserTest {
protected:
  // Tolerance: of the mean absolute error, or for the card of the mean
  // Delta E of its patches (what a chart is judged by).
  void Check(const std::string& name, const TPicture& picture, double tolerance) {
    const bool card = name == "card";
    const TMatched self = MatchPicture(picture, picture, card);
    EXPECT_LT(card ? self.PatchAfter : self.ErrorAfter, tolerance) << name << " matched to itself: " << Figures(self);
    const TMatched cast = MatchPicture(WithCast(picture), picture, card);
    EXPECT_LT(card ? cast.PatchAfter : cast.ErrorAfter, card ? cast.PatchBefore : cast.ErrorBefore)
        << name << " with the cast: " << Figures(cast);
    EXPECT_EQ(cast.Crushed, 0) << name << " with the cast: " << Figures(cast);
    EXPECT_TRUE(self.Shown.empty() && cast.Shown.empty()) << self.Shown << cast.Shown;
  }
};

// Pictures the test draws: the flat card (its patches far apart in hue, its
// greys in steps) and smooth gradients.
TEST_F(MatchingBringsCloserDialogTest, DrawnPicturesStayAndTheirCastCopiesComeCloser) {
  Check("card", Card(References()), 2.5);
  Check("gradients", Gradients(), 0.005);
}

// Photographs of the shared test data: a colour target on a white table and
// a photo of plants with a card.
TEST_F(MatchingBringsCloserDialogTest, PhotosStayAndTheirCastCopiesComeCloser) {
  for (const char* name : {"plantcv/target_img.png", "plantcv/source1_img.png"}) {
    VANTOREL_REQUIRE_SHARED(file, name);
    TPicture photo;
    ASSERT_TRUE(LoadPicture(file, photo)) << name;
    Check(name, photo, 0.005);
  }
}

}  // namespace
