// The analyzer in the started program measures the picture on view and
// nothing else: the figures of a uniform grey photo are its grey whatever
// border the view puts around it, a two-tone photo reads its two tones; the
// window shows the picture the first time it comes up, however it is
// opened; the gradient read-out never spans more than the circle.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/commands/FileCommands.h"
#include "app/pages/ChartPanel.h"
#include "app/view/AnalyzerPass.h"
#include "base/ImageHolder.h"
#include "controls/AnalyzerForm.h"
#include "controls/QelColorWatch.h"
#include "controls/QelRadioGroup.h"
#include "controls/ScopeDrawing.h"
#include "io/Images_FreeImage.h"
#include "matching/ChartTemplates.h"

using namespace vantorel::test;

namespace {

constexpr uint32_t Grey(uint32_t v) { return v | v << 8 | v << 16; }

class AnalyzerPictureTest : public MainFormTest {
public:
  void TearDown() override {
    CloseEdited(form);
    MainFormTest::TearDown();
  }

  // A W x H photo whose pixel (x, y) has the 8-bit grey Level(x).
  std::filesystem::path WritePhoto(const std::string& name, int32_t w, int32_t h,
                                   const std::function<uint16_t(int32_t)>& level) {
    TImage64Holder image(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint16_t v = uint16_t(level(x) * 257);
        image->Data[int64_t(y) * w + x] = {v, v, v, 65535};
      }
    const std::filesystem::path file = dir / name;
    EXPECT_TRUE(SaveImage64ToFile(image.I, file, TICCProfileBlob{}));
    return file;
  }

  void Settle() {
    for (int i = 0; i < 3; ++i) {
      SettleThreads(*form);
      QApplication::processEvents();
    }
    SettleThreads(*form);
  }

  // The window as a user starts it on a wide screen, the photo opened from
  // the File menu: a wide photo leaves the view a border above and below.
  void StartWith(const std::filesystem::path& photo) {
    form = StartedForm();
    form->resize(1366, 768);
    Settle();
    ScopedDialogAnswer answer(photo.string());
    QAction* open = MenuItem(*form, "File", "Open image...");
    ASSERT_NE(open, nullptr);
    open->trigger();
    Settle();
  }

  TVantorelAnalyzerForm* Analyzer() { return Parts(*form).AnalyzerForm(); }
  std::shared_ptr<const TAnalyzerResults> Published() { return Parts(*form).AnalyzerHost().Pass.Published(); }

  // The part of the rendered view the picture takes (its border left out).
  QRect PictureInView() {
    const TImage32& view = form->Doc.ProcessedImage();
    return QRect(view.MarginLeft, view.MarginTop, view.Width - view.MarginLeft - view.MarginRight,
                 view.Height - view.MarginTop - view.MarginBottom);
  }

  // Every page of the analyzer on, from the View menu.
  void ShowEveryPage() {
    for (QAction* item : Parts(*form).AnalyzerHost().MenuViewAnalyzerPages)
      if (!item->isChecked()) item->trigger();
    Settle();
    ASSERT_TRUE(Analyzer()->isVisible());
  }

  std::unique_ptr<TVantorelMainForm> form;
};

// A uniform grey photo on a view with a black border: every figure is the
// figure of the grey picture alone.
TEST_F(AnalyzerPictureTest, EveryFigureOfAUniformGreyPhotoIsItsGrey) {
  StartWith(WritePhoto("grey.png", 600, 200, [](int32_t) { return uint16_t(128); }));
  ShowEveryPage();
  const QRect picture = PictureInView();
  ASSERT_GT(form->Doc.ProcessedImage().MarginTop + form->Doc.ProcessedImage().MarginLeft, 10)
      << "the view shows the photo without a border: nothing to leave out";
  ASSERT_GT(picture.width(), 50);
  ASSERT_GT(picture.height(), 20);
  const auto r = Published();

  // Darkest, Average and Brightest, as the watches show them.
  ASSERT_TRUE(r->HasAverages);
  EXPECT_EQ(r->Darkest, Grey(128));
  EXPECT_EQ(r->Average, Grey(128));
  EXPECT_EQ(r->Brightest, Grey(128));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Analyzer()->ColorWatch(k)->Color1(), Grey(128)) << "watch " << k;

  // The histogram: every pixel in bin 128.
  ASSERT_TRUE(r->Histograms);
  for (const TSample32Holder* h : {&r->Histograms->Red, &r->Histograms->Green, &r->Histograms->Blue}) {
    ASSERT_EQ((*h)->Count, 256);
    EXPECT_GT((*h)->Data[128], 0.0f);
    for (int i = 0; i < 256; ++i) {
      if (i != 128) {
        EXPECT_EQ((*h)->Data[i], 0.0f) << "bin " << i;
      }
    }
  }

  // The waveform, the vectorscope and the colour-sort strip are those of a
  // grey image the picture's size.
  TImage32Holder alone(picture.width(), picture.height());
  std::fill(alone->Data, alone->Data + alone->Size, 0xFF000000u | Grey(128));
  ASSERT_TRUE(r->Waveform && r->Vectorscope && r->ColorSort);
  TImage32Holder waveform(r->Waveform->I.Width, r->Waveform->I.Height);
  BuildWaveform(alone.I, waveform.I, true, r->Options->WaveformScaleWidth);
  EXPECT_TRUE(std::equal(waveform->Data, waveform->Data + waveform->Size, r->Waveform->I.Data)) << "waveform";
  const TAnalyzerOptions& o = *r->Options;
  TImage32Holder scope(r->Vectorscope->I.Width, r->Vectorscope->I.Height);
  std::fill(scope->Data, scope->Data + scope->Size, 0u);
  BuildVectorscope(alone.I, scope.I, o.VectorscopeCube, false, o.VectorscopeAngle, float(o.VectorscopeZoom + 1));
  EXPECT_TRUE(std::equal(scope->Data, scope->Data + scope->Size, r->Vectorscope->I.Data)) << "vectorscope";
  for (int64_t i = 0; i < r->ColorSort->I.Size; ++i)
    ASSERT_EQ(r->ColorSort->I.Data[i] & 0xFFFFFFu, Grey(128)) << "colour sort pixel " << i;
}

// Dark left half, light right half: the darkest and brightest are the two
// tones, the average lies between them, and no bin counts the black border.
TEST_F(AnalyzerPictureTest, ATwoTonePhotoReadsItsTwoTones) {
  StartWith(WritePhoto("two tones.png", 600, 200, [](int32_t x) { return uint16_t(x < 300 ? 40 : 200); }));
  ShowEveryPage();
  ASSERT_GT(form->Doc.ProcessedImage().MarginTop + form->Doc.ProcessedImage().MarginLeft, 10);
  const auto r = Published();
  ASSERT_TRUE(r->HasAverages);
  EXPECT_EQ(r->Darkest, Grey(40));
  EXPECT_EQ(r->Brightest, Grey(200));
  for (int shift : {0, 8, 16}) EXPECT_NEAR(int((r->Average >> shift) & 0xFF), 120, 2) << "channel at " << shift;
  ASSERT_TRUE(r->Histograms);
  const TSample32& red = r->Histograms->Red.I;
  EXPECT_EQ(red.Data[0], 0.0f) << "the border counted as black pixels";
  EXPECT_GT(red.Data[40], 0.0f);
  EXPECT_GT(red.Data[200], 0.0f);
}

// The analyzer opened for the first time shows the picture at once,
// whichever way it comes up: its View item, a page's View item, or the
// chart panel's "+" adding the chart's colours to the swatches.
TEST_F(AnalyzerPictureTest, TheFirstShowingShowsThePicture) {
  const std::filesystem::path photo = WritePhoto("grey.png", 600, 200, [](int32_t) { return uint16_t(128); });
  const struct {
    const char* Way;
    std::function<void(AnalyzerPictureTest&)> Open;
  } ways[] = {
      {"View > Analyzer window", [](AnalyzerPictureTest& t) { MenuItem(*t.form, "View", "Analyzer window")->trigger(); }},
      {"View > Histogram", [](AnalyzerPictureTest& t) { MenuItem(*t.form, "View", "  Histogram")->trigger(); }},
      {"the chart panel's +",
       [](AnalyzerPictureTest& t) {
         QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : t.form.get();
         QTest::keyClick(target, Qt::Key_I);
         t.Settle();
         TChartPanel* panel = Parts(*t.form).ChartBar();
         ASSERT_NE(panel, nullptr);
         ASSERT_TRUE(panel->ColorCheckerGridEditAddWatchGlyphSwitch->isVisible());
         QTest::mouseClick(panel->ColorCheckerGridEditAddWatchGlyphSwitch, Qt::LeftButton);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Way);
    // As after a run that left the analyzer closed.
    StoreWindowPlacement("Analyzer", false, 40, 40, 300, 400);
    StartWith(photo);
    ASSERT_FALSE(Analyzer()->isVisible());
    way.Open(*this);
    Settle();
    ASSERT_TRUE(Analyzer()->isVisible());
    const auto r = Published();
    ASSERT_TRUE(r->HasAverages);
    EXPECT_EQ(r->Average, Grey(128));
    EXPECT_EQ(Analyzer()->ColorWatch(1)->Color1(), Grey(128)) << "the Average watch";
    form->Doc.DocumentUnchanged = true;
    CloseAndWait(*form);
    form.reset();
  }
}

// The chart's colours added to the swatches from the chart panel's "+": the
// references wind round the hue circle more than once as they brighten; the
// gradient analyzer's range reads the whole circle, never more.
TEST_F(AnalyzerPictureTest, TheGradientHueRangeIsAtMostTheCircle) {
  StartWith(WritePhoto("grey.png", 600, 200, [](int32_t) { return uint16_t(128); }));
  QTest::keyClick(form.get(), Qt::Key_I);
  Settle();
  TChartPanel* panel = Parts(*form).ChartBar();
  ASSERT_NE(panel, nullptr);
  QTest::mouseClick(panel->ColorCheckerGridEditAddWatchGlyphSwitch, Qt::LeftButton);
  Settle();
  MenuItem(*form, "View", "  Gradient Analyzer")->trigger();
  Settle();
  ASSERT_TRUE(Analyzer()->isVisible());
  const std::string range = Analyzer()->GradientLabel(1)->text().toStdString();
  ASSERT_EQ(range.rfind("Range: ", 0), 0u) << range;
  const int degrees = std::stoi(range.substr(7));
  EXPECT_GT(degrees, 300) << "the chart's colours span most of the circle";
  EXPECT_LE(degrees, 360) << range;
}

}  // namespace
