// The colour chart as a newcomer takes it, on the program as put together: a
// photo of a chart opened from the File menu, the Chart tool chosen with its
// key, the panel beside the view, Shift + Reset finding the chart, Match
// fitting it, and the Delta E read-out dropping; a chart file opened before
// any photo.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/commands/ChartCommands.h"
#include "app/commands/FileCommands.h"
#include "app/pages/ChartPanel.h"
#include "controls/DisplacementGridBox.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "base/ImageHolder.h"
#include "io/Images_FreeImage.h"
#include "matching/ChartOverlay.h"
#include "matching/ChartTemplates.h"
#include "platform/PlatformKeys.h"
#include "platform/widgets/FixAltKeyForm.h"
#include "support/ChartPhotoTruth.h"

using namespace vantorel::test;

namespace {

// The mean Delta E of the read-out ("AvgDE76: 12.34"); -1 when it shows none.
double MeanDeltaE(const TChartPanel& panel) {
  const std::string text = panel.DeltaELabel->text().toStdString();
  const size_t colon = text.find(": ");
  if (text.rfind("AvgDE", 0) != 0 || colon == std::string::npos) return -1;
  return std::stod(text.substr(colon + 2));
}

// Where W lies in the window's own pixels.
QRect InWindow(const QWidget& w, const QWidget& window) { return {w.mapTo(&window, QPoint(0, 0)), w.size()}; }

class ChartRoadTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // The keyboard as the program reads it: the application records Shift.
    static const bool fed = [] {
      InstallKeyStateFeeder();
      return true;
    }();
    (void)fed;
    previousDialog = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
  }
  void TearDown() override {
    SetFileDialogRoutine(previousDialog);
    ClearKeyStates();
    CloseEdited(form);
    MainFormTest::TearDown();
  }

  void Settle() {
    SettleThreads(*form);
    QApplication::processEvents();
    SettleThreads(*form);
  }
  void Press(int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, Qt::Key(key), keys);
    Settle();
  }
  void OpenFromFileMenu(const std::filesystem::path& file) {
    answers = {file.string()};
    QAction* open = MenuItem(*form, "File", "Open image...");
    ASSERT_NE(open, nullptr);
    open->trigger();
    Settle();
  }

  std::unique_ptr<TVantorelMainForm> form;
  std::vector<std::string> answers;
  TFileDialogRoutine previousDialog;
};

TEST_F(ChartRoadTest, AChartPhotoIsFoundMatchedAndItsDeltaEDrops) {
  const TChartPhotoTruth& truth = kChartPhotos[4];
  ASSERT_EQ(std::string(truth.File), "target_img.png");
  VANTOREL_REQUIRE_SHARED(photo, std::filesystem::path("plantcv") / truth.File);
  form = StartedForm();
  form->resize(1366, 768);
  Settle();
  OpenFromFileMenu(photo);
  ASSERT_EQ(form->Doc.SourceImageSize[0], 400);

  // The Chart tool by its key: the panel shows above the view, inside the
  // window, and the overlay lies on the view.
  Press(Qt::Key_I);
  ASSERT_EQ(Parts(*form).EditorTools().ToolQelRadioGroup->ItemIndexWithSubtools(), ChartToolItem);
  TChartPanel* panel = Parts(*form).ChartBar();
  ASSERT_NE(panel, nullptr);
  TImageWithZoom* view = Parts(*form).ViewFeed()->ImageView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->parentWidget(), view->parentWidget());
  EXPECT_TRUE(form->rect().contains(InWindow(*panel, *form))) << "panel at " << InWindow(*panel, *form).x();
  EXPECT_FALSE(panel->geometry().intersects(view->geometry()));
  EXPECT_EQ(panel->geometry().bottom() + 1, view->geometry().top());
  EXPECT_EQ(panel->width(), view->width());
  EXPECT_GT(view->height(), panel->height());
  for (QWidget* control : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!control->isVisible()) continue;
    EXPECT_TRUE(panel->rect().contains(control->geometry())) << control->objectName().toStdString();
  }
  for (QWidget* command :
       std::vector<QWidget*>{panel->ColorCheckerTypeComboBox, panel->ColorCheckerGridEditResetGlyphSwitch,
                             panel->ColorCheckerRotateCWGlyphSwitch, panel->ColorCheckerMatchGlyphSwitch,
                             panel->ColorCheckerMatchingModeComboBox, panel->DeltaELabel})
    EXPECT_TRUE(command->isVisible()) << command->objectName().toStdString();
  TDisplacementGridBox* overlay = panel->ColorCheckerDisplacementGridBox;
  ASSERT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->geometry(), view->geometry());
  // The first showing lays the dots over the photo, not around its corner.
  EXPECT_FALSE(LatticeOffImage(panel->Lattice(), 400, form->Doc.SourceImageSize[1]));

  // Shift + Reset: the chart finder (loaded by the first detection) pins
  // every dot on its own patch.
  QTest::keyPress(form.get(), Qt::Key_Shift);
  QTest::mouseClick(panel->ColorCheckerGridEditResetGlyphSwitch, Qt::LeftButton, Qt::ShiftModifier);
  QTest::keyRelease(form.get(), Qt::Key_Shift);
  Settle();
  ASSERT_TRUE(ChartDetector().Bound()) << "the chart finder library was not found where the build put it";
  const T2DEnvelopeDots& lattice = panel->Lattice();
  ASSERT_EQ(lattice.Cols, 6);
  ASSERT_EQ(lattice.Rows, 4);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 6; ++c) {
      const TDotPoint& d = lattice.Dots[size_t(c)][size_t(r)];
      EXPECT_TRUE(OnPatch(truth, r, c, d.X, d.Y)) << "patch " << r * 6 + c << " at " << d.X << "," << d.Y;
    }
  const double before = MeanDeltaE(*panel);
  ASSERT_GT(before, 0) << panel->DeltaELabel->text().toStdString();

  // Match (the default mode, a profile LUT): the patches come near their
  // references.
  EXPECT_EQ(panel->ColorCheckerMatchingModeComboBox->currentText().toStdString(), "3DLUT");
  QTest::mouseClick(panel->ColorCheckerMatchGlyphSwitch, Qt::LeftButton);
  Settle();
  const double after = MeanDeltaE(*panel);
  ASSERT_GE(after, 0) << panel->DeltaELabel->text().toStdString();
  EXPECT_LT(after, before / 2) << "before " << before << ", after " << after;
  EXPECT_TRUE(Shown("Exception").empty());
  EXPECT_TRUE(Shown("Alloc").empty());

  // Choosing a patch shows its reference and its colour in the watch.
  T2DEnvelopeDots& dots = panel->Lattice();
  dots.DeselectAll();
  dots.Dots[1][0].Selected = 1;
  dots.EditCol = 1, dots.EditRow = 0;
  Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  TQelColorWatch* watch = panel->ColorCheckerSelectedColorWatch;
  ASSERT_TRUE(watch->isVisible());
  EXPECT_EQ(watch->Color1Title(), "Ref:");
  EXPECT_EQ(watch->Color2Title(), "Cur:");
  EXPECT_NE(watch->Color1(), 0u);
  EXPECT_TRUE(panel->rect().contains(watch->geometry()));
}

// A chart file dropped on the window before any photo: its table is read, the chart tool
// comes up with its panel, and no memory message appears; the read-outs
// wait for a photo.
TEST_F(ChartRoadTest, AChartFileWithoutAPhotoLoadsItsTable) {
  form = StartedForm();
  TTessellonTable card;
  ASSERT_TRUE(SetChartFromTemplate(card, 0));
  card.Patches[0].LabL = 41.5f;  // a card of its own: one patch differs from the template
  const std::filesystem::path file = dir / "my card.cie";
  ASSERT_TRUE(card.SaveTessellon(file, "test"));
  // Dropped on the window, as a file of any kind is opened.
  Parts(*form).FileOpening()->FormDropFiles({file.string()});
  Settle();
  EXPECT_TRUE(Shown("Alloc").empty()) << Shown("Alloc").front();
  EXPECT_TRUE(Shown("memory").empty());
  EXPECT_EQ(Parts(*form).ChartTable().Columns, 6);
  EXPECT_EQ(Parts(*form).ChartTable().Rows, 4);
  EXPECT_NEAR(Parts(*form).ChartTable().Patches[0].LabL, 41.5f, 0.001f);
  EXPECT_EQ(Parts(*form).EditorTools().ToolQelRadioGroup->ItemIndexWithSubtools(), ChartToolItem);
  ASSERT_NE(Parts(*form).ChartBar(), nullptr);
  EXPECT_TRUE(Parts(*form).ChartBar()->isVisible());
  EXPECT_EQ(Parts(*form).ChartBar()->DeltaELabel->text().toStdString(), "---");
  EXPECT_NE(LastNote(*form).find("Open a photo of the chart"), std::string::npos) << LastNote(*form);
  // Shift + Reset and Match without a photo say what is missing.
  Parts(*form).ColorChart()->ColorCheckerGridEditResetGlyphSwitchClick(true);
  EXPECT_EQ(Shown("please load the image first").size(), 1u);
  QTest::mouseClick(Parts(*form).ChartBar()->ColorCheckerMatchGlyphSwitch, Qt::LeftButton);
  Settle();
  EXPECT_EQ(Shown("please load the image first").size(), 2u);
  EXPECT_TRUE(Shown("Alloc").empty());
  EXPECT_TRUE(Shown("Exception").empty());
}

// Shift + Reset on a photo without a chart: the chart finder runs, finds
// nothing, and the program says so; the grid stays where the user had
// dragged it, not reset to the middle of the view.
TEST_F(ChartRoadTest, ShiftResetWithoutAChartSaysSoAndKeepsTheGrid) {
  // A sky: a smooth gradient with no patch in it.
  const std::filesystem::path photo = dir / "sky.png";
  {
    constexpr int32_t w = 600, h = 400;
    TImage64Holder sky(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        sky->Data[int64_t(y) * w + x] = {uint16_t(12000 + 40 * y), uint16_t(22000 + 50 * y), uint16_t(52000 + 10 * x), 65535};
    ASSERT_TRUE(SaveImage64ToFile(sky.I, photo, TICCProfileBlob{}));
  }
  form = StartedForm();
  form->resize(1366, 768);
  Settle();
  OpenFromFileMenu(photo);
  ASSERT_EQ(form->Doc.SourceImageSize[0], 600);
  Press(Qt::Key_I);
  TChartPanel* panel = Parts(*form).ChartBar();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  TDisplacementGridBox* overlay = panel->ColorCheckerDisplacementGridBox;
  ASSERT_TRUE(overlay->isVisible());

  // The user drags the first corner somewhere of their own.
  const T2DEnvelopeDots& lattice = panel->Lattice();
  const QPoint from = overlay->CalibrateDot(lattice.Dots[0][0], true);
  const QPoint to = from + QPoint(-overlay->width() / 12, -overlay->height() / 12);
  DragWithLeftButton(overlay, from, to);
  Settle();
  const T2DDotsArray dragged = lattice.Dots;
  ResetChartGrid(panel->Lattice());
  const T2DDotsArray reset = lattice.Dots;
  panel->Lattice().Dots = dragged;
  ASSERT_NE(dragged[0][0].X, reset[0][0].X) << "the drag left the grid as a reset places it";

  QTest::keyPress(form.get(), Qt::Key_Shift);
  QTest::mouseClick(panel->ColorCheckerGridEditResetGlyphSwitch, Qt::LeftButton, Qt::ShiftModifier);
  QTest::keyRelease(form.get(), Qt::Key_Shift);
  Settle();
  ASSERT_TRUE(ChartDetector().Bound()) << "the chart finder library was not found where the build put it";
  EXPECT_EQ(Shown("No color chart was found in the image").size(), 1u) << (sink->Texts().empty() ? std::string("nothing shown") : sink->Texts().back());
  EXPECT_TRUE(Shown("Exception").empty());
  for (int32_t r = 0; r < lattice.Rows; ++r)
    for (int32_t c = 0; c < lattice.Cols; ++c) {
      EXPECT_EQ(lattice.Dots[size_t(c)][size_t(r)].X, dragged[size_t(c)][size_t(r)].X) << c << "," << r;
      EXPECT_EQ(lattice.Dots[size_t(c)][size_t(r)].Y, dragged[size_t(c)][size_t(r)].Y) << c << "," << r;
    }

  // A plain Reset still puts the grid back in the middle.
  QTest::mouseClick(panel->ColorCheckerGridEditResetGlyphSwitch, Qt::LeftButton);
  Settle();
  EXPECT_EQ(lattice.Dots[0][0].X, reset[0][0].X);
  EXPECT_EQ(lattice.Dots[0][0].Y, reset[0][0].Y);
}

}  // namespace
