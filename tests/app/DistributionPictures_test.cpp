// The A/B and C/L distribution pictures the started window paints under its
// grid boxes, pinned pixel for pixel (as a hash of each box's background)
// for every combination of the switches that change them: the colour plane,
// the distribution, the Double split, chart points and global swatches.
// The expected hashes are the pictures the window painted when the test was
// written; a change of any pixel means a change of what the user sees.

#include <QAction>

#include <cstdint>
#include <memory>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "app/view/DistributionView.h"
#include "colour/LibColorModels.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphSwitch.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "platform/PlatformKeys.h"
#include "platform/TBitmap.h"

using namespace vantorel::test;

namespace {

struct TPictureCase {
  const char* Name;
  bool Plane, Distribution, Double, Chart, Swatches;
  double AxisAngle;  // the C/L page's slider, 0..1
  uint64_t First, Second;  // box 1 / LA and box 2 / LB (box 2 with Double only)
};

class DistributionPicturesTest : public MainFormTest, public ::testing::WithParamInterface<TPictureCase> {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    ClearKeyStates();
    SelectColorModel(DefaultColorModelId);
    form = std::make_unique<TVantorelMainForm>();
    form->resize(1200, 800);
    form->show();
    ASSERT_NE(Parts(*form).Navigation(), nullptr);
    ASSERT_NE(Parts(*form).Navigation()->Transform, nullptr);
    PutSpreadImage();
  }
  // A small processing image spread over many colours.
  void PutSpreadImage() {
    PutProcessingImage(*form, 40, 30, [](int32_t x, int32_t y) {
      const uint32_t r = 40 + 5 * x, g = 30 + 6 * y, b = 200 - 3 * x - 2 * y;
      return 0xFF000000u | r << 16 | g << 8 | b;
    });
    SettleThreads(*form);
  }
  void TearDown() override {
    if (form) {
      SettleThreads(*form);
      form->close();
      form.reset();
    }
    ClearKeyStates();
    MainFormTest::TearDown();
  }
  // Puts the switches of the case in place.
  void Arrange(const TPictureCase& c) {
    Parts(*form).Navigation()->MenuViewColorPlane->setChecked(c.Plane);
    Parts(*form).DistributionView()->ColordistributiononABandCLCheckBox->setChecked(c.Distribution);
    Parts(*form).Navigation()->Transform->DoubleCheckBox->SetStateSilent(c.Double);
    Parts(*form).Navigation()->ColorCheckerpoints1->setChecked(c.Chart);
    if (c.Chart) {
      // Two measured patches, the second without weight.
      TImage128& sampled = Parts(*form).ChartBar()->Pairs.Source.I;
      TImage128::Realloc(sampled, 2, 1);
      sampled.Data[0] = {0.2f, 0.3f, 0.8f, 1};  // B, G, R, A
      sampled.Data[1] = {0.6f, 0.5f, 0.1f, 0};
      Parts(*form).ChartBar()->ExposureShift = 0.5;
    }
    if (c.Swatches) {
      Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x2080C0, true);
      Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x30A040, false);
      // The analyzer that shows them takes room in the window, whose view
      // then reads its picture anew: once the window is laid out, the
      // spread image is put back.
      HandleGuiEventsFor(50);
      SettleThreads(*form);
      PutSpreadImage();
    }
    form->Doc.Preset->CLGrid->GridRotation->Value = float(c.AxisAngle);
  }
  static uint64_t Hash(TDisplacementGridBox* box) {
    TBitmap b = box->Background();
    TImage32Holder image(b.Width(), b.Height());
    if (image->Data) TImage32::CopyFrom(*image, b);
    uint64_t h = 1469598103934665603ull;
    const auto add = [&h](uint32_t v) {
      for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
    };
    add(uint32_t(image->Width));
    add(uint32_t(image->Height));
    // Only the colours show: the alpha bytes carry counts or nothing.
    for (int64_t i = 0; i < image->Size; ++i) add(image->Data[i] & 0xFFFFFFu);
    return h;
  }
  std::unique_ptr<TVantorelMainForm> form;
};

// The boxes take fixed sizes so the pictures do not follow the layout.
constexpr int32_t BoxWidth = 130, BoxHeight = 110;

using ABPictures = DistributionPicturesTest;
using CLPictures = DistributionPicturesTest;

TEST_P(ABPictures, PaintedAsBefore) {
  const TPictureCase& c = GetParam();
  Arrange(c);
  TDisplacementGridBox* box1 = Parts(*form).Navigation()->Transform->DisplacementGridBox1;
  TDisplacementGridBox* box2 = Parts(*form).Navigation()->Transform->DisplacementGridBox2;
  box1->resize(BoxWidth, BoxHeight);
  box2->resize(BoxWidth, BoxHeight);
  const uint64_t box2Before = Hash(box2);
  Parts(*form).DistributionView()->DrawABDistribution(true);
  EXPECT_EQ(Hash(box1), c.First) << c.Name;
  // Without Double the shadows box keeps what it showed.
  EXPECT_EQ(Hash(box2), c.Double ? c.Second : box2Before) << c.Name;
  // Without a recompute the caches are stretched into the boxes again.
  Parts(*form).DistributionView()->DrawABDistribution(false);
  EXPECT_EQ(Hash(box1), c.First) << c.Name << " re-stretched";
}

TEST_P(CLPictures, PaintedAsBefore) {
  const TPictureCase& c = GetParam();
  Arrange(c);
  ASSERT_NE(Parts(*form).CLGridEditor(), nullptr);
  TDisplacementGridBox* la = Parts(*form).CLGridEditor()->DisplacementGridBoxLA;
  TDisplacementGridBox* lb = Parts(*form).CLGridEditor()->DisplacementGridBoxLB;
  ASSERT_NE(la, nullptr);
  ASSERT_NE(lb, nullptr);
  la->resize(BoxWidth, BoxHeight);
  lb->resize(BoxWidth, BoxHeight);
  Parts(*form).DistributionView()->DrawCLDistribution(true);
  EXPECT_EQ(Hash(la), c.First) << c.Name;
  EXPECT_EQ(Hash(lb), c.Second) << c.Name;
}

std::string CaseName(const ::testing::TestParamInfo<TPictureCase>& info) { return info.param.Name; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Switches, ABPictures, ::testing::Values(
    //           name                 plane  dist   double chart  swatch angle  box 1 / LA, box 2 / LB
    TPictureCase{"PlaneOnly",         true,  false, false, false, false, 0.5,   15472274819922146789u, 0},
    TPictureCase{"GreyOnly",          false, false, false, false, false, 0.5,   3915528400366805039u, 0},
    TPictureCase{"Distribution",      true,  true,  false, false, false, 0.5,   4970037718128544471u, 0},
    TPictureCase{"DoubleSplit",       true,  true,  true,  false, false, 0.5,   15324253491472394462u, 2850282137249262650u},
    TPictureCase{"DoubleOnGrey",      false, true,  true,  false, false, 0.5,   14931251073141859759u, 6019776767372658942u},
    TPictureCase{"ChartPoints",       true,  true,  false, true,  false, 0.5,   9746673628422549042u, 0},
    TPictureCase{"ChartPointsDouble", true,  true,  true,  true,  false, 0.5,   77344782033499671u, 2850282137249262650u},
    TPictureCase{"GlobalSwatches",    true,  true,  false, false, true,  0.5,   14292781865561858188u, 0}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(Switches, CLPictures, ::testing::Values(
    TPictureCase{"PlaneOnly",         true,  false, false, false, false, 0.5,   7175047468981026711u, 10133184649281177539u},
    TPictureCase{"GreyOnly",          false, false, false, false, false, 0.5,   3915528400366805039u, 3915528400366805039u},
    TPictureCase{"Distribution",      true,  true,  false, false, false, 0.5,   8807723556926812954u, 18423289541166226791u},
    TPictureCase{"TurnedAxis",        true,  true,  false, false, false, 0.7,   11815197676325916873u, 10030290642746365664u},
    TPictureCase{"ChartPoints",       true,  true,  false, true,  false, 0.3,   16380369803699125881u, 8535886882049322448u},
    TPictureCase{"GlobalSwatches",    false, true,  false, false, true,  0.5,   4733382934924218879u, 12821656198107599830u},
    TPictureCase{"Everything",        true,  true,  false, true,  true,  0.6,   3709807655167738287u, 12420623870491421600u}),
    CaseName);
// clang-format on

}  // namespace
