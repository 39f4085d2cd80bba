// The program as a user drives it: a photo opened from the File menu, the
// painted view compared with what the renderer made, one knob step, Show
// Before, Undo and an exported LUT checked against what is painted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/view/ImageViewFeed.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "base/Report.h"
#include "controls/ImageWithZoom.h"
#include "controls/Knob.h"
#include "controls/QelFileDialogs.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/CubeLut.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "windows/LutManagerForm.h"
#include "windows/BatchProcessingForm.h"

using namespace vantorel::test;

namespace {

const std::filesystem::path Photo = std::filesystem::path(VANTOREL_SHARED_DATA) / "plantcv" / "find_color_card.jpg";

// What the view paints, and how far it is from an image of the view's
// scale: the largest difference of one channel over the picture's pixels
// (the caption's corner left out), in 8-bit codes.
struct TPainted {
  QImage Shot;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // the picture, in view pixels
};

TPainted Paint(TImageWithZoom& view) {
  TPainted p;
  p.Shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const TRect r = ViewZoomImageRect(view.MainView);
  p.Left = std::max(view.Pane1.Left + std::max(0, r.Left), view.Pane1.ClipLeft);
  p.Top = std::max(view.Pane1.Top + std::max(0, r.Top), view.Pane1.ClipTop) + 20;  // below the caption
  p.Right = std::min(view.Pane1.Left + r.Right, view.Pane1.ClipRight);
  p.Bottom = std::min(view.Pane1.Top + r.Bottom, view.Pane1.ClipBottom);
  return p;
}

// Calls Visit(painted, wanted) for each channel of every painted pixel that
// lies on Image (ARGB, the size of the pane's bitmap, drawn at the pane's
// corner).
template <typename Visit>
void ForEachChannel(const TPainted& p, const TImageWithZoom& view, const TImage32& image, Visit&& visit) {
  for (int32_t y = p.Top; y < p.Bottom; ++y)
    for (int32_t x = p.Left; x < p.Right; ++x) {
      const int32_t ix = x - view.Pane1.Left, iy = y - view.Pane1.Top;
      if (ix < 0 || iy < 0 || ix >= image.Width || iy >= image.Height) continue;
      const uint32_t want = image.Data[int64_t(iy) * image.Width + ix];
      const QRgb got = p.Shot.pixel(x, y);
      visit(qRed(got), int((want >> 16) & 0xFF));
      visit(qGreen(got), int((want >> 8) & 0xFF));
      visit(qBlue(got), int(want & 0xFF));
    }
}

// Largest channel difference between the painted picture and Image; 256
// when no pixel could be compared.
int MaxDifference(const TPainted& p, const TImageWithZoom& view, const TImage32& image) {
  int worst = 0;
  int64_t compared = 0;
  ForEachChannel(p, view, image, [&](int a, int b) {
    ++compared;
    worst = std::max(worst, std::abs(a - b));
  });
  return compared > 0 ? worst : 256;
}

// How many channel values of the picture are more than Codes away from
// Image's, and how many were compared.
std::pair<int64_t, int64_t> FartherThan(const TPainted& p, const TImageWithZoom& view, const TImage32& image,
                                        int codes) {
  int64_t far = 0, compared = 0;
  ForEachChannel(p, view, image, [&](int a, int b) {
    ++compared;
    if (std::abs(a - b) > codes) ++far;
  });
  return {far, compared};
}

// How many pixels of the picture differ between two shots.
int64_t ChangedPixels(const TPainted& a, const TPainted& b) {
  int64_t changed = 0;
  for (int32_t y = a.Top; y < a.Bottom; ++y)
    for (int32_t x = a.Left; x < a.Right; ++x)
      if (a.Shot.pixel(x, y) != b.Shot.pixel(x, y)) ++changed;
  return changed;
}

// The renderer's output as it stands, copied.
TImage32 Rendered(TVantorelMainForm& form) {
  const TImage32& out = form.Doc.ProcessedImage();
  TImage32 copy{};
  TImage32::Realloc(copy, out.Width, out.Height);
  if (copy.Data) TImage32::Copy(copy, out);
  return copy;
}

class ProgramEndToEnd : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    if (!std::filesystem::exists(Photo)) GTEST_SKIP() << "photo not found: " << Photo;
    previousDialog = SetFileDialogRoutine(AnswerFileDialogsWith(answers));
    dialogSet = true;
  }
  void TearDown() override {
    if (dialogSet) SetFileDialogRoutine(previousDialog);
    MainFormTest::TearDown();
  }
  // Runs the event loop until the calculations and passes asked for ended
  // and what they handed over was painted.
  void Settle(TVantorelMainForm& form) {
    SettleThreads(form);
    QApplication::processEvents();
    SettleThreads(form);
  }

  std::vector<std::string> answers;
  TFileDialogRoutine previousDialog;
  bool dialogSet = false;
};

TEST_F(ProgramEndToEnd, ThePaintedViewShowsTheGradeThroughEveryStep) {
  auto form = StartedForm();
  TImageWithZoom* view = Parts(*form).ViewFeed()->ImageView();
  ASSERT_NE(view, nullptr);

  // File > Open image...
  answers = {Photo.string()};
  QAction* open = MenuItem(*form, "File", "Open image...");
  ASSERT_NE(open, nullptr);
  open->trigger();
  Settle(*form);
  ASSERT_EQ(form->Doc.SourceImageSize[0], 400);
  ASSERT_EQ(form->Doc.SourceImageSize[1], 343);
  TImage32 first = Rendered(*form);
  ASSERT_GT(first.Width, 50) << "the view shows the photo too small to judge";
  const TPainted opened = Paint(*view);
  ASSERT_GT(opened.Right - opened.Left, 50);
  ASSERT_GT(opened.Bottom - opened.Top, 50);
  EXPECT_LE(MaxDifference(opened, *view, first), 2);

  // One step of the saturation knob reaches the painted pixels.
  TKnob* saturation = Parts(*form).Navigation()->Transform->TransformSaturationKnob;
  ASSERT_NE(saturation, nullptr);
  const int32_t before = saturation->Value();
  saturation->setFocus();
  QTest::keyClick(saturation, Qt::Key_Up);
  Settle(*form);
  ASSERT_EQ(saturation->Value(), before + 1);
  TImage32 stepped = Rendered(*form);
  const TPainted afterStep = Paint(*view);
  EXPECT_GT(ChangedPixels(opened, afterStep), 100);
  EXPECT_LE(MaxDifference(afterStep, *view, stepped), 2);

  // "Show Before" paints the unprocessed picture: the processing image at
  // 8 bits; pressed again, the processed one returns.
  QAction* showBefore = MenuItem(*form, "View", "Show Before");
  ASSERT_NE(showBefore, nullptr);
  showBefore->trigger();
  Settle(*form);
  TImage32 unprocessed{};
  form->Doc.ProcessingImage().CopyToImage32(unprocessed);
  const TPainted beforeShot = Paint(*view);
  EXPECT_LE(MaxDifference(beforeShot, *view, unprocessed), 2);
  EXPECT_GT(ChangedPixels(beforeShot, afterStep), 100);
  showBefore->trigger();
  Settle(*form);
  EXPECT_LE(MaxDifference(Paint(*view), *view, stepped), 2);

  // Undo paints the frame before the step again.
  QAction* undo = MenuItem(*form, "Edit", "Undo");
  ASSERT_NE(undo, nullptr);
  ASSERT_TRUE(undo->isEnabled());
  undo->trigger();
  Settle(*form);
  EXPECT_EQ(saturation->Value(), before);
  EXPECT_LE(MaxDifference(Paint(*view), *view, first), 2);
  EXPECT_EQ(ChangedPixels(Paint(*view), opened), 0);

  // Redo the step, then File > Export 3DLUT File... into a .cube: that LUT,
  // applied by the engine to what the view shows, gives the painted pixels.
  // The view is graded through the working LUT (25 levels), the file has the
  // export size (64): the two interpolations part by a few codes at a
  // handful of saturated pixels, never more.
  QAction* redo = MenuItem(*form, "Edit", "Redo");
  ASSERT_NE(redo, nullptr);
  redo->trigger();
  Settle(*form);
  const std::filesystem::path cube = dir / "graded.cube";
  answers = {cube.string()};
  QAction* exportLut = MenuItem(*form, "File", "Export 3DLUT File...");
  ASSERT_NE(exportLut, nullptr);
  exportLut->trigger();
  Settle(*form);
  ASSERT_TRUE(std::filesystem::exists(cube));
  T3DLut lut;
  TReport report;
  TBlobList blobs;
  ASSERT_TRUE(LoadFromCubeFile(&lut, cube, report, false, blobs)) << report.Text();
  TImage32 applied{};
  TImage32::Realloc(applied, form->Doc.ProcessingImage().GetWidth(), form->Doc.ProcessingImage().GetHeight());
  lut.ProcessImageVBPP(form->Doc.ProcessingImage(), applied, false, false);
  const TPainted exported = Paint(*view);
  const auto [far, compared] = FartherThan(exported, *view, applied, 2);
  EXPECT_GT(compared, 100000);
  EXPECT_LE(far * 10000, compared) << far << " of " << compared << " channel values are more than 2 codes away";
  EXPECT_LE(MaxDifference(exported, *view, applied), 6);
  EXPECT_TRUE(Shown("").empty()) << Shown("").front();

  for (TImage32* i : {&first, &stepped, &unprocessed, &applied}) TImage32::Dispose(*i);
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

}  // namespace
