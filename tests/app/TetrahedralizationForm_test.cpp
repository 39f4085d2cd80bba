// The mesh's debug view: the edges it draws and the keys that move the
// current colour.

#include "app/dialogs/TetrahedralizationForm.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <optional>
#include <string>
#include <vector>

#include "matching/TetrahedralizationTestMesh.h"
#include "support/QtApplicationForTests.h"

using namespace vantorel::test;

TEST(TetrahedralizationForm, EachEdgeIsDrawnOnceInsideThePicture) {
  TTetrahedralization t;
  BuildFourCornerMesh(t);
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

// The window hands its keys to the view: letters as they are, Shift with
// them, the arrows, Enter and the function keys as the view's own; it closes
// on Esc, F10 and F11.
TEST(TetrahedralizationForm, KeysReachTheViewAndTheResultFollows) {
  EnsureApplication<QApplication>();
  TTetrahedralization t;
  BuildFourCornerMesh(t);
  TTetrahedralizationForm form(t, false, 0.3f, 0.3f, 0.3f);
  EXPECT_NEAR(form.State.Result.R, 0.27f, 1e-4);
  EXPECT_TRUE(form.Key(Qt::Key_Q));
  EXPECT_NEAR(form.State.Current.R, 0.31f, 1e-6);
  EXPECT_NEAR(form.State.Result.R, 0.279f, 1e-4);
  EXPECT_TRUE(form.Key(Qt::Key_D));
  EXPECT_NEAR(form.State.Current.B, 0.29f, 1e-6);
  EXPECT_FALSE(form.Key(Qt::Key_Z));
  EXPECT_FALSE(form.Key(Qt::Key_Tab));
  EXPECT_EQ(form.StatusLines()[2], "CurColor: (0.310, 0.300, 0.290)");
  // Shift turns R from longer to more saturated.
  EXPECT_TRUE(form.Key(Qt::Key_R, Qt::ShiftModifier));
  EXPECT_NEAR(form.State.Current.R, 0.3f + 0.01f * 1.1f, 1e-6);
  EXPECT_TRUE(form.Key(Qt::Key_Down));
  EXPECT_EQ(form.State.Selected, 0);
  EXPECT_TRUE(form.Key(Qt::Key_U));
  EXPECT_TRUE(form.State.OnlyNeutrals);
  // Enter asks for the filter.
  form.State.Ask = [](const std::string& caption, const std::string&, const std::string&) {
    return std::optional<std::string>(caption == "Filter tetras" ? "2" : "");
  };
  EXPECT_TRUE(form.Key(Qt::Key_Return));
  EXPECT_EQ(form.State.Filter, "2");
  // The caller's mesh is not moved by the view's lookups.
  EXPECT_EQ(t.Count, 4);
  form.Turn(250, 500);
  EXPECT_DOUBLE_EQ(form.View.Yaw, 0.25);
  EXPECT_DOUBLE_EQ(form.View.Pitch, 0);
  form.show();
  EXPECT_TRUE(form.Key(Qt::Key_F10));
  EXPECT_FALSE(form.isVisible());
}
