// The mesh's debug view: the edges it draws and the keys that move the
// current colour.

#include "app/TetrahedralizationForm.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <vector>

#include "support/QtApplicationForTests.h"

using namespace vantorel::test;

namespace {

TBGRAPixel128 Rgb(float r, float g, float b) { return TBGRAPixel128{b, g, r, 1}; }

// Four corners of a tetrahedron and a fifth colour inside it, mapped to
// themselves made a little darker.
void BuildMesh(TTetrahedralization& t) {
  const std::vector<TBGRAPixel128> src = {Rgb(0.1f, 0.1f, 0.1f), Rgb(0.9f, 0.1f, 0.1f), Rgb(0.1f, 0.9f, 0.1f),
                                          Rgb(0.1f, 0.1f, 0.9f), Rgb(0.3f, 0.3f, 0.3f)};
  TImage128 s{}, d{};
  TImage128::Alloc(s, int32_t(src.size()), 1);
  TImage128::Alloc(d, int32_t(src.size()), 1);
  for (size_t i = 0; i < src.size(); ++i) {
    s.Data[i] = src[i];
    d.Data[i] = Rgb(src[i].R * 0.9f, src[i].G * 0.9f, src[i].B * 0.9f);
  }
  t.Init();
  ASSERT_TRUE(t.SetData(s, d, std::vector<bool>{true, false, false, false, true}));
  TImage128::Dispose(s);
  TImage128::Dispose(d);
  ASSERT_TRUE(CalcTetrahedralization(t, false, false, {}, 0, false));
  ASSERT_EQ(t.Count, 4);
}

}  // namespace

TEST(TetrahedralizationForm, EachEdgeIsDrawnOnceInsideThePicture) {
  TTetrahedralization t;
  BuildMesh(t);
  FindExternalFaces(t);
  TTetraProjection view;
  for (const double yaw : {0.0, 0.13, 0.5}) {
    view.Yaw = yaw;
    view.Pitch = 0.4;
    const std::vector<TProjectedEdge> edges = ProjectTetrahedralizationEdges(t, false, view);
    // The outer tetrahedron's six edges and the four to the inner vertex.
    EXPECT_EQ(edges.size(), 10u) << yaw;
    for (const TProjectedEdge& e : edges)
      for (const double v : {e.X1, e.Y1, e.X2, e.Y2}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 650);
      }
    // The hull: only the outer tetrahedron's edges.
    EXPECT_EQ(ProjectTetrahedralizationEdges(t, true, view).size(), 6u) << yaw;
  }
}

TEST(TetrahedralizationForm, KeysMoveTheCurrentColourAndItsResultFollows) {
  EnsureApplication<QApplication>();
  TTetrahedralization t;
  BuildMesh(t);
  TTetrahedralizationForm form(t, false, 0.3f, 0.3f, 0.3f);
  EXPECT_NEAR(form.Result.R, 0.27f, 1e-4);
  EXPECT_TRUE(form.Key(Qt::Key_Q));
  EXPECT_NEAR(form.Current.R, 0.31f, 1e-6);
  EXPECT_NEAR(form.Result.R, 0.279f, 1e-4);
  EXPECT_TRUE(form.Key(Qt::Key_D));
  EXPECT_NEAR(form.Current.B, 0.29f, 1e-6);
  EXPECT_FALSE(form.Key(Qt::Key_Z));
  EXPECT_EQ(form.StatusLines()[1], "CurColor: (0.310, 0.300, 0.290)");
  // The caller's mesh is not moved by the view's lookups.
  EXPECT_EQ(t.Count, 4);
  form.Turn(250, 500);
  EXPECT_DOUBLE_EQ(form.View.Yaw, 0.25);
  EXPECT_DOUBLE_EQ(form.View.Pitch, 0);
}
