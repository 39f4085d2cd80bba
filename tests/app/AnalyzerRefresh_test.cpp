// The analyzer window's refresh in the started program: every page shows
// what the last pass published, pixel for pixel, and the read-outs its
// routines give for that set.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include <algorithm>
#include <string>
#include <vector>

#include "app/PagesTestSupport.h"
#include "app/VantorelMainFormHosts.h"
#include "app/view/AnalyzerPass.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "lut/LUTMasks.h"
#include "platform/TBitmap.h"

using namespace vantorel::test;

namespace {

// The colours a picture shows (the alpha bytes are the controls' own).
std::vector<uint32_t> Colours(const TImage32& image) {
  std::vector<uint32_t> c;
  if (image.Data)
    for (int64_t i = 0; i < image.Size; ++i) c.push_back(image.Data[i] & 0xFFFFFFu);
  return c;
}

std::vector<uint32_t> PanelColours(const TAnalyzerImage* panel) {
  TBitmap b = panel->Background();
  TImage32Holder image(b.Width(), b.Height());
  if (image->Data) TImage32::CopyFrom(*image, b);
  return Colours(*image);
}

class AnalyzerRefreshTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    ASSERT_NE(Parts(*form).AnalyzerForm(), nullptr);
    analyzer = Parts(*form).AnalyzerForm();
    // A small processing image of many colours.
    PutProcessingImage(*form, 48, 32, [](int32_t x, int32_t y) {
      const uint32_t r = 20 + 4 * x, g = 40 + 5 * y, b = 230 - 2 * x - 3 * y;
      return 0xFF000000u | r << 16 | g << 8 | b;
    });
    Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x204080, true);
    Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x60A020, false);
    // Every page on.
    for (QAction* item : Parts(*form).AnalyzerHost().MenuViewAnalyzerPages)
      if (!item->isChecked()) item->trigger();
    ASSERT_TRUE(analyzer->isVisible());
    Render();
    // A LUT that moves every colour, so that what went through it differs
    // from what did not.
    auto lut = std::make_shared<T3DLut>();
    lut->SetSize(9);
    lut->SetDefault();
    lut->ColorSpace = 1;
    Invert(*lut);
    form->Doc.PublishLut(lut);
    Settle();
    ASSERT_TRUE(Parts(*form).AnalyzerHost().RunAnalyzerPass(false));
    Parts(*form).AnalyzerHost().RefreshAnalyzerWindow();
  }
  // A render pass from a fresh calculation, its hand-over to the GUI, then
  // the refresh with the set as it is now.
  void Render() {
    form->Doc.UpdateImage(true, false);
    Settle();
    QCoreApplication::processEvents();
    Settle();
    Parts(*form).AnalyzerHost().RefreshAnalyzerWindow();
  }
  TVantorelAnalyzerForm* analyzer = nullptr;
};

TEST_F(AnalyzerRefreshTest, EveryPictureShowsThePublishedBuffer) {
  const auto r = Parts(*form).AnalyzerHost().Pass.Published();
  TAnalyzerView& host = Parts(*form).AnalyzerHost();
  struct TCase {
    const char* Page;
    std::shared_ptr<const TImage32Holder> Published;
    TAnalyzerPicture Picture;
    const TAnalyzerImage* Panel;  // null where marks are drawn over it
  };
  const TCase cases[] = {
      {"waveform", r->Waveform, TAnalyzerPicture::Waveform, analyzer->WaveformImage()},
      {"vectorscope", r->Vectorscope, TAnalyzerPicture::Vectorscope, nullptr},
      {"color circle", r->ColorCircle, TAnalyzerPicture::ProcessedCircle, analyzer->ColorCircleImage()},
      {"color sort", r->ColorSort, TAnalyzerPicture::ColorSort, analyzer->ColorSortImage()},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(c.Published) << c.Page;
    const std::vector<uint32_t> published = Colours(c.Published->I);
    ASSERT_FALSE(published.empty()) << c.Page;
    EXPECT_EQ(Colours(host.Picture(c.Picture)), published) << c.Page;
    if (c.Panel) {
      EXPECT_EQ(PanelColours(c.Panel), published) << c.Page;
    }
  }
  // The image was analysed: the pictures are not blank.
  const std::vector<uint32_t> waveform = Colours(r->Waveform->I);
  EXPECT_NE(std::count(waveform.begin(), waveform.end(), waveform.front()), std::ptrdiff_t(waveform.size()));
}

TEST_F(AnalyzerRefreshTest, ReadoutsFollowThePublishedSet) {
  const auto r = Parts(*form).AnalyzerHost().Pass.Published();
  ASSERT_TRUE(r->Statistics);
  EXPECT_EQ(analyzer->LutStatisticLabel()->text().toStdString(), TLutStatistics::AsString(*r->Statistics));
  const TGradientAnalyzerLabels t = GradientAnalyzerLabelTexts(
      Parts(*form).AnalyzerHost().GradientAnalyzer.HueMin, Parts(*form).AnalyzerHost().GradientAnalyzer.HueMax,
      Parts(*form).AnalyzerHost().GradientAnalyzer.SatMin, Parts(*form).AnalyzerHost().GradientAnalyzer.SatMax);
  const std::string texts[6] = {t.MinHue, t.HueRange, t.MaxHue, t.MinSat, t.SatRange, t.MaxSat};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(analyzer->GradientLabel(k)->text().toStdString(), texts[k]) << k;
  EXPECT_TRUE(analyzer->HistogramImage()->isVisibleTo(analyzer));
  EXPECT_EQ(analyzer->ColorWatch(1)->Color1(), r->Average);
}

TEST_F(AnalyzerRefreshTest, ShowBeforeShowsTheLevelCircleAndHiddenHistogramHides) {
  const std::vector<uint32_t> wheel = Colours(Parts(*form).AnalyzerHost().Picture(TAnalyzerPicture::LevelCircle));
  ASSERT_FALSE(wheel.empty());
  const auto r = Parts(*form).AnalyzerHost().Pass.Published();
  ASSERT_TRUE(r->ColorCircle);
  ASSERT_NE(Colours(r->ColorCircle->I), wheel);
  EXPECT_EQ(PanelColours(analyzer->ColorCircleImage()), Colours(r->ColorCircle->I));
  Parts(*form).Navigation()->MenuViewShowBefore1->setChecked(true);
  Parts(*form).AnalyzerHost().MenuViewAnalyzerPages[size_t(TAnalyzerPanel::Histogram)]->trigger();
  ASSERT_FALSE(Parts(*form).AnalyzerHost().ViewPanel(TAnalyzerPanel::Histogram));
  Parts(*form).AnalyzerHost().RefreshAnalyzerWindow();
  EXPECT_EQ(PanelColours(analyzer->ColorCircleImage()), wheel);
  EXPECT_FALSE(analyzer->HistogramImage()->isVisibleTo(analyzer));
}

}  // namespace
