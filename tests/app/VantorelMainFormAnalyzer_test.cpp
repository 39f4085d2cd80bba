
/*
 * Checks the analyzer window on a started main form: when its passes run, what they publish, and
 * how labels, swatches and averages present the results. A test shows a page by triggering its
 * menu item, which opens the window and computes a pass, or calls Render for a full recalculation.
 * Results are read from Pass.Published(), and Pass.Generation() rises with a newly published pass,
 * so comparing it before and after tells whether one ran. Calculation happens on other threads, so
 * the tests settle them before reading a generation that must stay put.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QLabel>

#include "app/commands/ImageToolCommands.h"
#include "app/view/AnalyzerPass.h"
#include "app/PagesTestSupport.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/GlyphSwitch.h"
#include "lut/LUTMasks.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"

using namespace vantorel::test;

namespace {

class AnalyzerWindowTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    ASSERT_NE(Parts(*form).AnalyzerForm(), nullptr);
    analyzer = Parts(*form).AnalyzerForm();
  }
  // A render pass from a fresh calculation, and its hand-over to the GUI.
  void Render() {
    // With false the calculator thread does the work. The first Settle lets it finish,
    // processEvents delivers what was queued for the GUI thread, and the second Settle covers work
    // which that delivery may have started.
    form->Doc.UpdateImage(true, false);
    Settle();
    QCoreApplication::processEvents();
    Settle();
  }
  std::shared_ptr<const T3DLut> Inverting() const {
    auto lut = std::make_shared<T3DLut>();
    // SetDefault fills the table that Invert then turns over, so it needs the size set first.
    lut->SetSize(9);
    lut->SetDefault();
    lut->ColorSpace = 1;
    Invert(*lut);
    return lut;
  }
  TVantorelAnalyzerForm* analyzer = nullptr;
};

TEST_F(AnalyzerWindowTest, HiddenAnalyzerComputesNothing) {
  EXPECT_FALSE(analyzer->isVisible());
  Render();
  // A hidden analyzer is no failure: the pass returns true, yet the generation stays 0 because
  // nothing was published.
  EXPECT_TRUE(Parts(*form).AnalyzerHost().RunAnalyzerPass(false));
  EXPECT_EQ(Parts(*form).AnalyzerHost().Pass.Generation(), 0u);
  EXPECT_FALSE(Parts(*form).AnalyzerHost().Pass.Options()->Active);
}

TEST_F(AnalyzerWindowTest, ChoosingAPageShowsTheAnalyzerAndComputesIt) {
  for (TAnalyzerPanel panel : {TAnalyzerPanel::Waveform, TAnalyzerPanel::LutCurves}) {
    // Both the window and its menu state are put back to hidden, so the second page has to open
    // the analyzer by itself as well.
    analyzer->hide();
    Parts(*form).AnalyzerHost().SetViewAnalyzerWindow(false);
    const uint64_t before = Parts(*form).AnalyzerHost().Pass.Generation();
    Parts(*form).AnalyzerHost().MenuViewAnalyzerPages[size_t(panel)]->trigger();
    EXPECT_TRUE(analyzer->isVisible());
    EXPECT_TRUE(Parts(*form).AnalyzerHost().ViewAnalyzerwindow->isChecked());
    EXPECT_TRUE(analyzer->PanelSwitch(panel)->State());
    EXPECT_GT(Parts(*form).AnalyzerHost().Pass.Generation(), before);
  }
  // Read after both rounds: choosing the curves page left the waveform page on, so one result
  // holds both.
  const auto r = Parts(*form).AnalyzerHost().Pass.Published();
  EXPECT_TRUE(r->Waveform);
  ASSERT_TRUE(r->LutCurves);
  EXPECT_EQ(r->LutCurves->I.Height, AnalyzerCurvesHeight);
  // The window's own switch turns a page off through the same handler.
  analyzer->PanelSwitch(TAnalyzerPanel::Waveform)->SetStateSilent(false);
  // The switch was set silently, so its handler is called here by hand, as a click would do.
  analyzer->PanelSwitchClick(TAnalyzerPanel::Waveform);
  EXPECT_FALSE(Parts(*form).AnalyzerHost().MenuViewAnalyzerPages[size_t(TAnalyzerPanel::Waveform)]->isChecked());
  EXPECT_FALSE(Parts(*form).AnalyzerHost().Pass.Options()->Page(TAnalyzerPanel::Waveform));
}

// With the "3DLUT Statistics" page shown, the picker tells how much the LUT
// moves hue, saturation and contrast around the picked colour.
TEST_F(AnalyzerWindowTest, ThePickerShowsTheLutsVariability) {
  QLabel* label = analyzer->VariabilityLabel();
  ASSERT_NE(label, nullptr);
  // The label's text before any colour is picked; it must stay until the statistics page is shown.
  const QString idle = label->text();
  Parts(*form).EditorState().PickerSourceColor = 0xFF806040u;
  if (Parts(*form).OnImageTools()) Parts(*form).OnImageTools()->UpdatePickerReadout();
  EXPECT_EQ(label->text(), idle) << "the page is not shown";

  Parts(*form).AnalyzerHost().MenuViewAnalyzerPages[size_t(TAnalyzerPanel::LutStatistics)]->trigger();
  ASSERT_TRUE(analyzer->isVisible());
  EXPECT_TRUE(label->isVisibleTo(analyzer));
  if (Parts(*form).OnImageTools()) Parts(*form).OnImageTools()->UpdatePickerReadout();
  const std::string text = label->text().toStdString();
  // rfind from position 0 can match just at the start, so this tests the prefix. The figures after
  // it are left open.
  EXPECT_EQ(text.rfind("Variability Hue: ", 0), 0u) << text;
  EXPECT_NE(text.find("%\tSat: "), std::string::npos) << text;
  EXPECT_NE(text.find("%\tContr: "), std::string::npos) << text;
}

// Without a grade the LUT is the identity: the statistics page says so, in
// every line of its report, and the picker's variability is neutral.
TEST_F(AnalyzerWindowTest, WithoutAGradeTheStatisticsAreNeutral) {
  Parts(*form).AnalyzerHost().MenuViewAnalyzerPages[size_t(TAnalyzerPanel::LutStatistics)]->trigger();
  Render();
  ASSERT_TRUE(analyzer->isVisible());
  Parts(*form).EditorState().PickerSourceColor = 0xFF806040u;
  if (Parts(*form).OnImageTools()) Parts(*form).OnImageTools()->UpdatePickerReadout();
  // Neutral means no hue shift, but 100% for saturation and contrast, which are measured against
  // the original. The figures are padded to a fixed width, so the spaces are part of the expected
  // text.
  EXPECT_EQ(analyzer->VariabilityLabel()->text().toStdString(), "Variability Hue:    0%\tSat:  100%\tContr:  100%");
  const std::string report = analyzer->LutStatisticLabel()->text().toStdString();
  for (const char* neutral : {"Overall saturation: 100.0%", "Skin sat.: 100.0%", "Contrast: 100.0%", "Neutrals Sat: 0.0%",
                              "Hue change - Avg: 0.0%"})
    EXPECT_NE(report.find(neutral), std::string::npos) << neutral << " in\n" << report;
  // Every line of the report shows whole.
  QLabel* label = analyzer->LutStatisticLabel();
  const QFontMetrics metrics(label->font());
  // The rectangle is far larger than the report, so the result is the room the text needs. Tabs
  // are expanded because they widen the lines.
  const QSize need = metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs,
                                          label->text()).size();
  EXPECT_LE(need.height(), label->height());
  EXPECT_LE(need.width(), label->width());
  // A label large enough for its text could still be cut off by the panel that holds it.
  EXPECT_LE(label->geometry().bottom(), analyzer->LutStatisticsPanel()->height());
}

TEST_F(AnalyzerWindowTest, RenderPassesAnalyseWhileShownOnly) {
  Parts(*form).AnalyzerHost().MenuViewAnalyzerPages[size_t(TAnalyzerPanel::Histogram)]->trigger();
  ASSERT_TRUE(analyzer->isVisible());
  // Read after the menu item's own pass, so a further rise comes from Render.
  const uint64_t shown = Parts(*form).AnalyzerHost().Pass.Generation();
  Render();
  EXPECT_GT(Parts(*form).AnalyzerHost().Pass.Generation(), shown);
  analyzer->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Parts(*form).AnalyzerHost().Pass.Options()->Active);
  // A pass that took its options before the close may still publish.
  Settle();
  // Taken after settling, so a late pass is already counted and a later change would mean that a
  // hidden analyzer was computing.
  const uint64_t closed = Parts(*form).AnalyzerHost().Pass.Generation();
  Render();
  EXPECT_EQ(Parts(*form).AnalyzerHost().Pass.Generation(), closed);
}

TEST_F(AnalyzerWindowTest, GlobalSwatchesKeepTheirColour) {
  // The same colour goes in twice, once global and once not, so the flag alone accounts for
  // different results.
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x204080, true);
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x204080, false);
  ASSERT_TRUE(Parts(*form).AnalyzerSwatchList());
  ASSERT_EQ(Parts(*form).AnalyzerSwatchList()->SwatchCount(), 2);
  // Publishes the inverting LUT directly, without the calculator; the refresh then has the
  // swatches worked out anew from it.
  form->Doc.PublishLut(Inverting());
  Parts(*form).AnalyzerHost().RefreshAnalyzerWindow();
  for (TAnalyzerSwatch* s : Parts(*form).AnalyzerSwatchList()->Swatches()) {
    if (s->IsGlobal())
      EXPECT_EQ(s->Color2(), s->Color1());
    else
      EXPECT_EQ(s->Color2(), 0xDFBF7Fu);
  }
}

TEST_F(AnalyzerWindowTest, AveragesShowBesideTheirReferences) {
  Parts(*form).AnalyzerHost().MenuViewAnalyzerPages[size_t(TAnalyzerPanel::Averages)]->trigger();
  ASSERT_TRUE(Parts(*form).AnalyzerHost().Pass.Published()->HasAverages);
  const auto r = Parts(*form).AnalyzerHost().Pass.Published();
  EXPECT_EQ(analyzer->ColorWatch(0)->Color1(), r->Darkest);
  // The darkest colour stands beside pure black, and the third watch has pure white as its
  // reference.
  EXPECT_EQ(analyzer->ColorWatch(0)->Color2(), 0u);
  EXPECT_EQ(analyzer->ColorWatch(2)->Color2(), 0xFFFFFFu);
  // The average's reference is the grey of its mean channel, rounded down: bytes 10, 20 and 31 add
  // up to 61, which gives 20 and so 0x141414.
  const uint32_t a = r->Average, grey = ((a & 0xFF) + ((a >> 8) & 0xFF) + ((a >> 16) & 0xFF)) / 3;
  EXPECT_EQ(analyzer->ColorWatch(1)->Color2(), grey | grey << 8 | grey << 16);
}

TEST_F(AnalyzerWindowTest, ExternalLutStatisticsInOneMessage) {
  // The LUT is filled in directly, so the command has one to report on without a file being
  // loaded.
  form->Doc.Preset->ExternalLUT->Lut.SetSize(5);
  form->Doc.Preset->ExternalLUT->Lut.SetDefault();
  Parts(*form).AnalyzerHost().LUTStatistics1Click();
  const std::vector<std::string> shown = Shown("LUT Size:");
  ASSERT_EQ(shown.size(), 1u);
  TLutStatistics stats;
  T3DLUTWithStatistics copy;
  // The expected text comes from the same statistics code, run on a copy. The test thus shows that
  // the message carries the report, not that its figures are right.
  copy.CopyFrom(&form->Doc.Preset->ExternalLUT->Lut);
  TLutStatistics::Calculate(stats, copy);
  EXPECT_NE(shown[0].find(TLutStatistics::AsString(stats)), std::string::npos);
}

}  // namespace
