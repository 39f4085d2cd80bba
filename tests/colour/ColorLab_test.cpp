#include "colour/ColorLab.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Images128.h"
#include "colour/ColorModelPreferences.h"
#include "colour/LcmsHandles.h"
#include "colour/LogGamma.h"
#include "support/TestSupport.h"

namespace {

const cmsCIEXYZ kWhite{0.950456, 1.0, 1.088754};

// Lab floats (with a fourth, unused float) in, Lab floats out: an identity
// transform that lets the RGB-float entry points be fed Lab values directly.
class LabIdentity {
public:
  LabIdentity() {
    FIn = cmsCreateLab4Profile(nullptr);
    FOut = cmsCreateLab4Profile(nullptr);
    const cmsUInt32Number labPlusOne = FLOAT_SH(1) | COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | EXTRA_SH(1) | BYTES_SH(4);
    FTransform =
        cmsCreateTransform(FIn, labPlusOne, FOut, TYPE_Lab_FLT, INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  }
  ~LabIdentity() {
    if (FTransform) cmsDeleteTransform(FTransform);
    cmsCloseProfile(FIn);
    cmsCloseProfile(FOut);
  }
  void* Get() const { return FTransform; }

private:
  cmsHPROFILE FIn = nullptr, FOut = nullptr;
  cmsHTRANSFORM FTransform = nullptr;
};

struct TSharmaPair {
  double L1, a1, b1, L2, a2, b2, dE;
};

std::vector<TSharmaPair> ReadSharma(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<double> v;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) {
      const auto first = cell.find_first_not_of(" \t\r");
      v.push_back(first == std::string::npos ? NAN : std::stod(cell.substr(first)));
    }
    if (v.size() >= 3) rows.push_back(v);
  }
  std::vector<TSharmaPair> out;
  for (size_t i = 0; i + 1 < rows.size(); i += 2)
    out.push_back({rows[i][0], rows[i][1], rows[i][2], rows[i + 1][0], rows[i + 1][1], rows[i + 1][2], rows[i].back()});
  return out;
}

TEST(ColorLabTest, DeltaE2000MatchesPublishedPairs) {
  VANTOREL_REQUIRE_SHARED(file, "dufy/ciede2000-test-data.csv");
  const auto pairs = ReadSharma(file);
  ASSERT_EQ(pairs.size(), 34u);
  for (const auto& p : pairs) {
    const TLabRecord x{float(p.L1), float(p.a1), float(p.b1)}, y{float(p.L2), float(p.a2), float(p.b2)};
    EXPECT_NEAR(LabDeltaE2000(x, y), p.dE, 1e-4)
        << p.L1 << " " << p.a1 << " " << p.b1 << " / " << p.L2 << " " << p.a2 << " " << p.b2;
  }
}

TEST(ColorLabTest, RgbDifferencesUseTheLabOfTheirTransform) {
  // Pairs 7 and 8 of the published set sit exactly where the mean hue
  // switches branch; a float round trip through a transform may flip them,
  // so the RGB entry points are checked against their Lab step instead.
  LabIdentity id;
  ASSERT_NE(id.Get(), nullptr);
  const float cases[][6] = {{50, 2.6772f, -79.7751f, 50, 0, -82.7485f},
                            {60.2574f, -34.0099f, 36.2677f, 60.4626f, -34.1751f, 39.4387f},
                            {22.7233f, 20.0904f, -46.694f, 23.0331f, 14.973f, -42.5619f}};
  for (const auto& c : cases) {
    const TLabRecord p{c[0], c[1], c[2]}, q{c[3], c[4], c[5]};
    EXPECT_NEAR(RGBCalcDeltaE2000CMS(id.Get(), c[0], c[1], c[2], c[3], c[4], c[5]), LabDeltaE2000(p, q), 1e-4);
    EXPECT_NEAR(RGBCalcDeltaE94CMS(id.Get(), c[0], c[1], c[2], c[3], c[4], c[5]), LabDeltaE94(p, q), 1e-4);
    EXPECT_NEAR(RGBCalcDeltaE76CMS(id.Get(), c[0], c[1], c[2], c[3], c[4], c[5]), LabDeltaE76(p, q), 1e-4);
  }
  // Without a transform the Lab comes from the formulas.
  float l1, a1, b1, l2, a2, b2;
  RGBToLab(l1, a1, b1, 0.8f, 0.2f, 0.1f);
  RGBToLab(l2, a2, b2, 0.7f, 0.3f, 0.2f);
  EXPECT_FLOAT_EQ(RGBCalcDeltaE2000CMS(nullptr, 0.8f, 0.2f, 0.1f, 0.7f, 0.3f, 0.2f),
                  LabDeltaE2000({l1, a1, b1}, {l2, a2, b2}));
}

TEST(ColorLabTest, DeltaE76And94AgreeWithLittleCms) {
  LabIdentity id;
  int n = 0;
  for (double l1 : {5.0, 40.0, 90.0})
    for (double a1 : {-60.0, 0.0, 35.0})
      for (double b1 : {-40.0, 10.0, 70.0})
        for (double d : {0.5, 3.0, 25.0}) {
          const cmsCIELab p{l1, a1, b1}, q{l1 + d / 2, a1 - d, b1 + d / 3};
          const float e76 =
              RGBCalcDeltaE76CMS(id.Get(), float(p.L), float(p.a), float(p.b), float(q.L), float(q.a), float(q.b));
          EXPECT_NEAR(e76, cmsDeltaE(&p, &q), 1e-4);
          // Little CMS weighs CIE94 with the geometric mean chroma, so it equals
          // ours (weights from the first colour) where both chromas agree.
          const cmsCIELab q2{l1 - d, a1 * (1 + 1e-9), b1};
          const float e94 =
              RGBCalcDeltaE94CMS(id.Get(), float(p.L), float(p.a), float(p.b), float(q2.L), float(q2.a), float(q2.b));
          const double c1 = std::hypot(a1, b1);
          const double ours = std::sqrt(d * d);  // only lightness differs
          EXPECT_NEAR(e94, ours, 1e-4);
          const double lcms94 = cmsCIE94DeltaE(&p, &q2);
          EXPECT_NEAR(lcms94, ours, 1e-4) << c1;
          ++n;
        }
  EXPECT_EQ(n, 81);
}

TEST(ColorLabTest, DeltaE94UsesTheFirstColoursWeights) {
  // Graphic-arts CIE94 by hand: p = (50, 30, 40), q = (55, 20, 10).
  const TLabRecord p{50, 30, 40}, q{55, 20, 10};
  const double c1 = 50, c2 = std::sqrt(500.0), dc = c1 - c2;
  const double dh2 = 100 + 900 - dc * dc;
  const double sc = 1 + 0.045 * c1, sh = 1 + 0.015 * c1;
  EXPECT_NEAR(LabDeltaE94(p, q), std::sqrt(25 + dc * dc / (sc * sc) + dh2 / (sh * sh)), 1e-5);
  EXPECT_NE(LabDeltaE94(p, q), LabDeltaE94(q, p));
  EXPECT_EQ(LabDeltaE94(p, p), 0.0f);
}

TEST(ColorLabTest, DeltaE94Through8BitLab) {
  // Red packs to L 136, a 230, b 213; black to 0, 128, 128.
  EXPECT_EQ(PixelToLabBytes(0xFFFF0000u), 136u | (230u << 8) | (213u << 16));
  EXPECT_EQ(PixelToLabBytes(0xFF000000u), 0u | (128u << 8) | (128u << 16));
  // Decoded: L* 136/2.55 = 53.3333, a* 102*100/127 = 80.3150, b* 85*100/127 = 66.9291.
  const double l = 136 / 2.55, a = 102 * 100.0 / 127, b = 85 * 100.0 / 127;
  const double c = std::hypot(a, b), sc = 1 + 0.045 * c;
  // Red first: its chroma widens SC; black first: SC = SH = 1.
  EXPECT_NEAR(RGBCalcDeltaE94(1, 0, 0, 0, 0, 0), std::sqrt(l * l + c * c / (sc * sc)), 1e-4);
  EXPECT_NEAR(RGBCalcDeltaE94(0, 0, 0, 1, 0, 0), std::sqrt(l * l + c * c), 1e-4);
  // Inputs are clamped to 0..1 first (NaN counts as 0).
  EXPECT_EQ(RGBCalcDeltaE94(2, -1, NAN, 1, 0, 0), 0.0f);
  EXPECT_NEAR(RGBCalcDeltaE94(0, 0, 0, 1, 1, 1), 100.0f, 1e-4f);
}

TEST(ColorLabTest, DifferencesOfAColourWithItselfAndBlackWhite) {
  EXPECT_EQ(RGBCalcDeltaE76CMS(nullptr, 0.3f, 0.6f, 0.1f, 0.3f, 0.6f, 0.1f), 0.0f);
  EXPECT_EQ(RGBCalcDeltaE94CMS(nullptr, 0.3f, 0.6f, 0.1f, 0.3f, 0.6f, 0.1f), 0.0f);
  EXPECT_EQ(RGBCalcDeltaE2000CMS(nullptr, 0.3f, 0.6f, 0.1f, 0.3f, 0.6f, 0.1f), 0.0f);
  EXPECT_EQ(RGBCalcDeltaE94(0.3f, 0.6f, 0.1f, 0.3f, 0.6f, 0.1f), 0.0f);
  EXPECT_NEAR(RGBCalcDeltaE76CMS(nullptr, 0, 0, 0, 1, 1, 1), 100.0f, 0.01f);
}

TEST(ColorLabTest, LabAgreesWithLittleCmsOnAGrid) {
  for (int ri = 0; ri <= 8; ++ri)
    for (int gi = 0; gi <= 8; ++gi)
      for (int bi = 0; bi <= 8; ++bi) {
        const float r = ri / 8.0f, g = gi / 8.0f, b = bi / 8.0f;
        float lr = r, lg = g, lb = b;
        GammaSRGBToLinear3Lut(lr, lg, lb);
        const cmsCIEXYZ xyz{0.4124564 * lr + 0.3575761 * lg + 0.1804375 * lb,
                            0.2126729 * lr + 0.7151522 * lg + 0.072175 * lb,
                            0.0193339 * lr + 0.119192 * lg + 0.9503041 * lb};
        cmsCIELab ref;
        cmsXYZ2Lab(&kWhite, &ref, &xyz);
        float l, a, bb;
        RGBToLab(l, a, bb, r, g, b);
        // Our companding slope is the rounded 7.787 where Little CMS uses
        // 841/108; below the threshold that alone moves a* or b* by up to
        // 500 * 3.7e-5 * 0.008856 = 1.6e-4.
        ASSERT_NEAR(l, ref.L, 1e-4) << r << " " << g << " " << b;
        ASSERT_NEAR(a, ref.a, 2e-4) << r << " " << g << " " << b;
        ASSERT_NEAR(bb, ref.b, 2e-4) << r << " " << g << " " << b;

        // And back: Little CMS's Lab to XYZ, the inverse matrix and the
        // exact sRGB curve against LabToRGB (whose curve is a table).
        cmsCIEXYZ back;
        cmsLab2XYZ(&kWhite, &back, &ref);
        const double rr = 3.2404542 * back.X - 1.5371385 * back.Y - 0.4985314 * back.Z;
        const double rg = -0.969266 * back.X + 1.8760108 * back.Y + 0.041556 * back.Z;
        const double rb = 0.0556434 * back.X - 0.2040259 * back.Y + 1.0572252 * back.Z;
        auto enc = [](double v) { return std::fmin(1.0, std::fmax(0.0, double(LinearToGammaSRGB(float(v))))); };
        float o[3], ta = a, tb = bb;
        LimitModelChroma(l, ta, tb, GamutTable(TGamutTableId::Lab));
        if (ta != a || tb != bb) continue;  // the gamut table pulls this one in
        LabToRGB(o[0], o[1], o[2], l, a, bb);
        EXPECT_NEAR(o[0], enc(rr), 1e-3);
        EXPECT_NEAR(o[1], enc(rg), 1e-3);
        EXPECT_NEAR(o[2], enc(rb), 1e-3);
      }
}

TEST(ColorLabTest, ReferenceColours) {
  float l, a, b;
  RGBToLab(l, a, b, 1, 1, 1);
  EXPECT_NEAR(l, 100.0f, 0.01f);
  EXPECT_NEAR(a, 0.0f, 0.01f);
  EXPECT_NEAR(b, 0.0f, 0.01f);
  RGBToLab(l, a, b, 0, 0, 0);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  float r, g, bl, r2, g2, b2;
  // L* above 100 counts as 100: white (the matrices leave blue at 0.99997).
  LabToRGB(r, g, bl, 120, 0, 0);
  LabToRGB(r2, g2, b2, 100, 0, 0);
  EXPECT_EQ(r, r2);
  EXPECT_EQ(bl, b2);
  EXPECT_NEAR(r, 1.0f, 1e-4f);
  EXPECT_NEAR(g, 1.0f, 1e-4f);
  EXPECT_NEAR(bl, 1.0f, 1e-4f);
  // An impossible chroma is pulled back to the table's limit first.
  LabToRGB(r, g, bl, 50, 200, 0);
  float la = 200, lb = 0;
  LimitModelChroma(50, la, lb, GamutTable(TGamutTableId::Lab));
  EXPECT_LT(la, 200.0f);
  LabToRGB(r2, g2, b2, 50, la, lb);
  EXPECT_NEAR(r, r2, 1e-5f);
  EXPECT_NEAR(g, g2, 1e-5f);

  const uint32_t red = ColorToLab(0x0000FFu);
  EXPECT_EQ(red & 255, 136u);
  EXPECT_GT((red >> 8) & 255, 128u);
  EXPECT_GT((red >> 16) & 255, 128u);

  float x, y, z;
  ColorToXYZ(0xFFFFFFFFu, nullptr, x, y, z);
  EXPECT_NEAR(x, 1.0f, 1e-4f);
  EXPECT_NEAR(y, 1.0f, 1e-4f);
  EXPECT_NEAR(z, 1.0f, 1e-4f);
  ColorToxyY(0xFF000000u, nullptr, x, y, z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 0.0f);

  float c, h;
  RGBToLCh(l, c, h, 0.2f, 0.4f, 0.6f);
  EXPECT_GE(h, 0.0f);
  EXPECT_LT(h, 1.0f);
  LChToRGB(r, g, bl, l, c, h);
  EXPECT_NEAR(r, 0.2f, 1e-3f);
  EXPECT_NEAR(g, 0.4f, 1e-3f);
  EXPECT_NEAR(bl, 0.6f, 1e-3f);

  EXPECT_EQ(XYZToBGRA(0, 0, 0), 0xFF000000u);
  EXPECT_EQ(XYZToBGRA(0.950456f, 1.0f, 1.088754f), 0xFFFFFFFFu);
  EXPECT_EQ(LABCMSSingletoBGRA(nullptr, 100, 0, 0), 0xFFFFFFFFu);
  TBGRAPixel128 px;
  LABCMSSingletoRecord(nullptr, px, 0, 0, 0);
  EXPECT_EQ(px.R, 0.0f);
  EXPECT_EQ(px.A, 255.0f);
}

TEST(ColorLabTest, TransformAndFormulaPathsAgree) {
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  cmsCIExyY d65;
  cmsXYZ2xyY(&d65, &kWhite);
  TProfileHolder lab(cmsCreateLab4Profile(&d65));
  TTransformHolder t(
      cmsCreateTransform(srgb.get(), TYPE_BGRA_8, lab.get(), TYPE_Lab_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
  ASSERT_NE(t, nullptr);
  // Both paths put a* + 127.5 in byte 1; they differ only by how far Little
  // CMS's sRGB profile (adapted to D50 and back) strays from the formulas.
  for (uint32_t px : {0xFF808080u, 0xFFFF0000u, 0xFF20A040u, 0xFF6040A0u, 0xFFC0C020u}) {
    const uint32_t viaCms = ColorToLabCMS(px, t.get()), viaFormula = ColorToLabCMS(px, nullptr);
    EXPECT_NEAR(int(viaCms & 255), int(viaFormula & 255), 2) << std::hex << px;
    EXPECT_NEAR(int((viaCms >> 8) & 255), int((viaFormula >> 8) & 255), 5) << std::hex << px;
    EXPECT_NEAR(int((viaCms >> 16) & 255), int((viaFormula >> 16) & 255), 5) << std::hex << px;
    TLabRecord rec;
    ColorToLabCMSRecord(px, nullptr, rec);
    float l, a, b;
    ColorToLabSingle(px, l, a, b, nullptr);
    EXPECT_NEAR(rec.L, 2.55f * l, 0.5f);
  }
}

}  // namespace
