/*
 * Checks the functions that keep a view's rectangle, held in image pixels, matched to the pane
 * showing it. In the fitted cases Scale is image pixels per pane pixel, so a larger value shows
 * more of the image. Many tests build a BoundView, which ties one pane to one view and counts
 * OnChange calls, then call a function and compare edges, Scale, Fit or the count. The last three
 * use bare panes and views.
 */
#include "controls/ViewZoom.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Box = std::array<int32_t, 4>;
Box RectOf(const TViewZoom& v) { return {v.Left, v.Top, v.Right, v.Bottom}; }
Box RectOf(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// A view bound to its own pane of the given size, showing an image.
struct BoundView {
  // Pane and View point at each other and OnChange captures this, so a BoundView must stay where
  // it was built: a copy's handler would count into the old object.
  BoundView(int pw, int ph, int iw, int ih) {
    ViewPaneSet(Pane, 0, 0, pw, ph);
    ViewPaneBind(Pane, &View);
    View.ImageWidth = iw;
    View.ImageHeight = ih;
    View.OnChange = [this](TViewZoom&) { ++Changes; };
  }
  // Writes the edges directly, leaving Scale, Fit and Changes alone.
  void Set(Box r) { View.Left = r[0], View.Top = r[1], View.Right = r[2], View.Bottom = r[3]; }
  TViewPane Pane;
  TViewZoom View;
  int Changes = 0;
};

struct FitCase {
  int pw, ph, iw, ih;
  Box expected;
  float scale;
};

class ViewZoomFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ViewZoomFit, ResetFitsAndCentresTheImage) {
  const FitCase& c = GetParam();
  BoundView b(c.pw, c.ph, c.iw, c.ih);
  ViewZoomReset(b.View);
  EXPECT_EQ(RectOf(b.View), c.expected);
  EXPECT_FLOAT_EQ(b.View.Scale, c.scale);
  EXPECT_TRUE(b.View.Fit);
}

// The larger ratio wins, so the whole image fits: 4000 / 800 = 5 against 3000 / 400 = 7.5 gives
// 7.5. The rectangle is then 800 * 7.5 = 6000 wide and starts at (4000 - 6000) / 2 = -1000; edges
// outside the image are normal here.
INSTANTIATE_TEST_SUITE_P(Cases, ViewZoomFit,
                         ::testing::Values(FitCase{800, 400, 4000, 3000, {-1000, 0, 5000, 3000}, 7.5f},
                                           FitCase{200, 100, 1000, 1000, {-500, 0, 1500, 1000}, 10.0f},
                                           FitCase{800, 600, 800, 300, {0, -150, 800, 450}, 1.0f},
                                           // Empty pane or image, and the one-pixel pane that
                                           // would otherwise bounce between update and reset.
                                           FitCase{0, 400, 4000, 3000, {0, 0, 1, 1}, 1.0f},
                                           FitCase{800, 400, 0, 3000, {0, 0, 1, 1}, 1.0f},
                                           FitCase{1, 400, 4000, 3000, {0, 0, 1, 1}, 1.0f},
                                           FitCase{800, 1, 4000, 3000, {0, 0, 1, 1}, 1.0f}));

TEST(ViewZoom, ResetNotifiesOnlyWhenItFitted) {
  BoundView fits(800, 400, 4000, 3000);
  ViewZoomReset(fits.View);
  EXPECT_EQ(fits.Changes, 1);
  BoundView empty(1, 1, 4000, 3000);
  ViewZoomReset(empty.View);
  ViewZoomUpdate(empty.View, true, true);
  EXPECT_EQ(empty.Changes, 0);
}

// Clamping shifts the rectangle and keeps its size: 900 .. 1100 ends 100 past the image and moves
// back to 800 .. 1000.
TEST(ViewZoom, UpdateClampsANarrowRectangleIntoTheImage) {
  BoundView b(200, 100, 1000, 1000);
  b.Set({900, 0, 1100, 100});
  ViewZoomUpdate(b.View, false, false);
  EXPECT_EQ(RectOf(b.View), (Box{800, 0, 1000, 100}));
  b.Set({-50, 0, 150, 100});
  ViewZoomUpdate(b.View, false, false);
  EXPECT_EQ(RectOf(b.View), (Box{0, 0, 200, 100}));
  EXPECT_FLOAT_EQ(b.View.Scale, 1.0f);
}

TEST(ViewZoom, UpdateTakesThePaneAspectAboutTheCentre) {
  BoundView b(200, 100, 1000, 1000);
  b.Set({400, 400, 600, 600});  // square rectangle, 2:1 pane: grows sideways
  // The height of 200 stays and the width becomes 400 about x = 500, so Scale is 400 / 200 = 2.
  ViewZoomUpdate(b.View, true, false);
  EXPECT_EQ(RectOf(b.View), (Box{300, 400, 700, 600}));
  EXPECT_FLOAT_EQ(b.View.Scale, 2.0f);
  // Rescale keeps the scale and centre when the pane changes size.
  ViewPaneSet(b.Pane, 0, 0, 100, 100);
  ViewZoomUpdate(b.View, true, true);
  EXPECT_EQ(RectOf(b.View), (Box{400, 400, 600, 600}));
}

TEST(ViewZoom, ZoomAtMovesEdgesAboutThePointWithoutClamping) {
  BoundView b(800, 600, 800, 600);
  b.Set({0, 0, 800, 600});
  // The point (-1, -1) stands for the centre: 800 x 600 divided by 2 leaves 400 x 300 about (400,
  // 300).
  ViewZoomZoomAt(b.View, -1, -1, 2.0f);
  EXPECT_EQ(RectOf(b.View), (Box{200, 150, 600, 450}));
  EXPECT_FLOAT_EQ(b.View.Scale, 0.5f);
  b.Set({0, 0, 800, 600});
  ViewZoomZoomAt(b.View, -1, -1, 0.5f);
  EXPECT_EQ(RectOf(b.View), (Box{-400, -300, 1200, 900}));
  EXPECT_FALSE(b.View.Fit);
  EXPECT_EQ(b.Changes, 2);
  b.Set({0, 0, 800, 600});
  ViewZoomZoomAt(b.View, 0, 0, 2.0f);
  EXPECT_EQ(RectOf(b.View), (Box{0, 0, 400, 300}));
}

TEST(ViewZoom, Zoom100CentresAPaneSizedRectangle) {
  BoundView b(800, 600, 4000, 3000);
  b.Set({0, 0, 4000, 3000});
  b.View.Scale = 5.0f;
  // The centre (2000, 1500) is kept and the pane's 800 x 600 laid around it; Scale keeps the 5 set
  // by hand.
  ViewZoom100(b.View);
  EXPECT_EQ(RectOf(b.View), (Box{1600, 1200, 2400, 1800}));
  EXPECT_FLOAT_EQ(b.View.Scale, 5.0f);
  EXPECT_EQ(b.Changes, 1);
}

TEST(ViewZoom, SyncFromShowsTheSameRelativeRegion) {
  BoundView other(500, 250, 2000, 1000);
  other.Set({0, 0, 1000, 500});
  BoundView v(500, 250, 1000, 500);
  v.Set({10, 10, 20, 20});
  // Edges carry over as fractions of the image: half of 2000 becomes half of 1000.
  ViewZoomSyncFrom(v.View, other.View);
  EXPECT_EQ(RectOf(v.View), (Box{0, 0, 500, 250}));
  EXPECT_EQ(v.Changes, 1);
  BoundView tiny(500, 250, 1, 500);
  ViewZoomSyncFrom(tiny.View, other.View);
  EXPECT_EQ(tiny.Changes, 0);
}

TEST(ViewZoom, SetRectTakesTheRectangleAndClearsFit) {
  BoundView b(200, 100, 1000, 1000);
  b.View.Fit = true;
  ViewZoomSetRect(b.View, MakeRect(100, 100, 300, 200));
  EXPECT_EQ(RectOf(b.View), (Box{100, 100, 300, 200}));
  EXPECT_FALSE(b.View.Fit);
  EXPECT_EQ(b.Changes, 1);
}

TEST(ViewZoom, ImageRectAndScreenMapping) {
  BoundView b(800, 400, 4000, 3000);
  ViewZoomReset(b.View);  // (-1000, 0, 5000, 3000)
  // At scale 7.5 the image starts at 1000 / 7.5 = 133.3 and ends at 5000 / 7.5 = 666.7, rounded to
  // whole pixels.
  EXPECT_EQ(RectOf(ViewZoomImageRect(b.View)), (Box{133, 0, 667, 400}));
  ViewPaneSet(b.Pane, 100, 50, 800, 400);
  // A pane pixel maps to the image pixel the viewer draws there: the first
  // of those its visible part averages (the image lies on pane pixels 133 ..
  // 666, 534 of them for 4000 image pixels); beside the image the result
  // lies outside 0 .. 3999.
  for (const auto& [x, image] : {std::pair{100, -997}, std::pair{232, -8}, std::pair{233, 0}, std::pair{234, 7},
                                  std::pair{500, 2000}, std::pair{766, 3992}, std::pair{767, 4000}})
    EXPECT_EQ(ViewZoomScreenToImageX(b.Pane, x), image) << x;
  EXPECT_EQ(ViewZoomScreenToImageY(b.Pane, 250), 1500);
  TViewZoom unbound;
  EXPECT_EQ(RectOf(ViewZoomImageRect(unbound)), (Box{0, 0, 10, 10}));
  EXPECT_TRUE(ViewZoomIsEmpty(unbound));
}

TEST(ViewZoom, PaneClipAndBinding) {
  TViewPane p1, p2;
  TViewZoom view;
  ViewPaneSet(p1, 10, 20, 30, 40);
  EXPECT_TRUE(ViewPaneContains(p1, 10, 20));
  EXPECT_TRUE(ViewPaneContains(p1, 39, 59));
  // Right and bottom edges are exclusive: 10 + 30 = 40 is already outside.
  EXPECT_FALSE(ViewPaneContains(p1, 40, 20));
  EXPECT_FALSE(ViewPaneContains(p1, 10, 60));
  ViewPaneBind(p1, &view);
  ViewPaneBind(p2, &view);
  ViewPaneBind(p2, nullptr);
  EXPECT_EQ(view.Pane, &p2);  // a view keeps the pane it last had
  EXPECT_EQ(p2.View, nullptr);
}

TEST(ViewZoom, AssignCopiesGeometryOnly) {
  TViewPane pane;
  TViewZoom a, b;
  a.Left = 1, a.Top = 2, a.Right = 3, a.Bottom = 4, a.ImageWidth = 5, a.ImageHeight = 6, a.Fit = true, a.Scale = 7;
  a.Pane = &pane;
  a.Caption = "After";
  a.OnChange = [](TViewZoom&) {};
  // The source has a pane, caption and handler set, so copying any of them would show in b.
  ViewZoomAssign(b, a);
  EXPECT_EQ(RectOf(b), (Box{1, 2, 3, 4}));
  EXPECT_EQ(b.ImageWidth, 5);
  EXPECT_EQ(b.ImageHeight, 6);
  EXPECT_TRUE(b.Fit);
  EXPECT_EQ(b.Scale, 7.0f);
  EXPECT_EQ(b.Pane, nullptr);
  EXPECT_TRUE(b.Caption.empty());
  EXPECT_FALSE(b.OnChange);
}

TEST(ViewZoom, NotifyRendersOnlyStaleViews) {
  TViewZoom v;
  int renders = 0;
  v.OnRender = [&](TViewZoom&) { ++renders; };
  ViewZoomNotify(v);
  // Set by hand because this callback only counts; the second notify must then skip it.
  v.Rendered = true;
  ViewZoomNotify(v);
  EXPECT_EQ(renders, 1);
}

}  // namespace
