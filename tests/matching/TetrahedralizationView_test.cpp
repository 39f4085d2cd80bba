// The mesh's debug view apart from its window: its keys, its filter of the
// tetrahedra shown and its status lines.

#include "matching/TetrahedralizationView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "MatchingTestSupport.h"
#include "TetrahedralizationTestMesh.h"

using vantorel::test::BuildFourCornerMesh;
using vantorel::test::MatchingReportRecorder;
using vantorel::test::MeshRgb;
using TView = TTetrahedralizationView;

namespace {

std::vector<int32_t> ShownOnes(const TView& v) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < v.Mesh.Count; ++i)
    if (v.Shown(i)) out.push_back(i);
  return out;
}

bool HasVertex(const TTetrahedron& e, int32_t v) { return std::find(std::begin(e.V), std::end(e.V), v) != std::end(e.V); }

}  // namespace

// Every text of the view's status: the stepped-to tetrahedron with its
// volume, vertices and hull faces, the current colour and its result with
// the tetrahedra found, the nearest vertex, the last extrapolated face, the
// F2 hint and the display switches.
TEST(TetrahedralizationView, StatusLinesHoldEveryReading) {
  TTetrahedralization t;
  BuildFourCornerMesh(t);
  TView v(t, false, 0.3f, 0.3f, 0.3f);
  ASSERT_EQ(v.Key(TView::KeyDown, false), TView::TKeyResult::Changed);
  std::string all;
  for (const std::string& line : v.StatusLines()) all += line + "\n";
  for (const char* text : {"Tet: 0 Vol: ", "Vs: (", " External: ", "CurColor: (0.300, 0.300, 0.300)", "To Color: (",
                           "  Tet: ", " ExtTet: ", "Nearest point: 4 (0.300, 0.300, 0.300)",
                           "F2 - Find external faces", "Last extrapolated face: ", "Only ne(u)trals: off",
                           "Only external (x): off", "(g)radient: off", "(h)grey gradient: off",
                           "Show nu(m)bers: off"})
    EXPECT_NE(all.find(text), std::string::npos) << text << " in\n" << all;
  EXPECT_EQ(all.find("Color range is 0-1!"), std::string::npos);
  // A colour beyond the range is put back to a dark grey and says so.
  v.Ask = [](const std::string& caption, const std::string& prompt, const std::string& value) {
    EXPECT_EQ(caption, "Enter RGB");
    EXPECT_EQ(prompt, "Enter RGB");
    EXPECT_EQ(value, "0.300 0.300 0.300");
    return std::optional<std::string>("2.5, 0, 0");
  };
  ASSERT_EQ(v.Key('C', false), TView::TKeyResult::Changed);
  EXPECT_FLOAT_EQ(v.Current.R, 0.1f);
  EXPECT_FLOAT_EQ(v.Current.B, 0.1f);
  EXPECT_EQ(v.StatusLines().back(), "Color range is 0-1!");
  v.Ask = [](const std::string&, const std::string&, const std::string&) {
    return std::optional<std::string>("0.5 0.25");
  };
  EXPECT_EQ(v.Key('C', false), TView::TKeyResult::Ignored);
  EXPECT_FLOAT_EQ(v.Current.R, 0.1f);
}

// Colour keys: one hundredth per channel; R and F change the length by a
// thirtieth, with Shift the distance from grey by a tenth.
TEST(TetrahedralizationView, KeysMoveTheCurrentColour) {
  TTetrahedralization t;
  BuildFourCornerMesh(t);
  TView v(t, false, 0.3f, 0.4f, 0.0f);
  struct Case {
    int32_t Key;
    bool Shift;
    float R, G, B;
  };
  const float shorter = (0.5f - 1.0f / 30) / 0.5f;
  const Case cases[] = {
      {'W', false, 0.3f, 0.41f, 0.0f},
      {'S', false, 0.3f, 0.4f, 0.0f},
      {'E', false, 0.3f, 0.4f, 0.01f},
      {'D', false, 0.3f, 0.4f, 0.0f},
      {'F', false, 0.3f * shorter, 0.4f * shorter, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v.Key(c.Key, c.Shift), TView::TKeyResult::Changed) << char(c.Key);
    EXPECT_NEAR(v.Current.R, c.R, 1e-6) << char(c.Key);
    EXPECT_NEAR(v.Current.G, c.G, 1e-6) << char(c.Key);
    EXPECT_NEAR(v.Current.B, c.B, 1e-6) << char(c.Key);
  }
  v.Current = MeshRgb(0.2f, 0.5f, 0.2f);
  v.Key('R', true);
  EXPECT_NEAR(v.Current.G, 0.3f + 0.2f * 1.1f, 1e-6);
  EXPECT_NEAR(v.Current.R, 0.3f - 0.1f * 1.1f, 1e-6);
  v.Key('F', true);
  EXPECT_NEAR(v.Current.G, 0.5f, 1e-6);
  // From black, R grows along the grey axis.
  v.Current = MeshRgb(0, 0, 0);
  v.Key('R', false);
  EXPECT_NEAR(v.Current.R, 1 / 30.0f / std::sqrt(3.0f), 1e-6);
  EXPECT_NEAR(v.Current.R, v.Current.B, 1e-7);
  // The result follows the colour: inside the mesh each target is 0.9 times it.
  v.Current = MeshRgb(0.3f, 0.3f, 0.3f);
  v.Key('Q', false);
  EXPECT_NEAR(v.Result.R, 0.9f * 0.31f, 1e-4);
  EXPECT_EQ(v.Key('Z', false), TView::TKeyResult::Ignored);
  EXPECT_EQ(v.Key(TView::KeyClose, false), TView::TKeyResult::Close);
}

// The filter picks tetrahedra by number and by vertex ("?" and its number);
// the display switches narrow what it shows; stepping visits only what is
// shown and goes round.
TEST(TetrahedralizationView, FilterSwitchesAndStepping) {
  TTetrahedralization t;
  BuildFourCornerMesh(t);
  TView v(t, false, 0.3f, 0.3f, 0.3f);
  EXPECT_EQ(ShownOnes(v), (std::vector<int32_t>{0, 1, 2, 3}));
  v.SetFilter("1 3");
  EXPECT_EQ(ShownOnes(v), (std::vector<int32_t>{1, 3}));
  v.SetFilter("?2 ");
  std::vector<int32_t> withVertex2;
  for (int32_t i = 0; i < 4; ++i)
    if (HasVertex(v.Mesh.Tetrahedrons[size_t(i)], 2)) withVertex2.push_back(i);
  EXPECT_EQ(withVertex2.size(), 3u);
  EXPECT_EQ(ShownOnes(v), withVertex2);
  // Words that are neither leave every tetrahedron shown.
  v.SetFilter("x ?y -1");
  EXPECT_EQ(ShownOnes(v), (std::vector<int32_t>{0, 1, 2, 3}));

  // Enter asks for the filter; Down and Up step through what it shows.
  v.Ask = [](const std::string& caption, const std::string&, const std::string&) {
    EXPECT_EQ(caption, "Filter tetras");
    return std::optional<std::string>("0 2");
  };
  ASSERT_EQ(v.Key(TView::KeyEnter, false), TView::TKeyResult::Changed);
  EXPECT_EQ(v.Filter, "0 2");
  std::vector<int32_t> visited;
  for (int i = 0; i < 3; ++i) {
    v.Key(TView::KeyDown, false);
    visited.push_back(v.Selected);
  }
  EXPECT_EQ(visited, (std::vector<int32_t>{0, 2, 0}));
  v.Key(TView::KeyUp, false);
  EXPECT_EQ(v.Selected, 2);
  // O: the stepped-to tetrahedron alone.
  v.Key('O', false);
  EXPECT_EQ(ShownOnes(v), (std::vector<int32_t>{2}));
  v.Key('O', false);
  v.SetFilter("");

  // X: tetrahedra on the hull; U: those with a neutral vertex.
  v.Key('X', false);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(v.Shown(i), bool(v.Mesh.Tetrahedrons[size_t(i)].HasExternal)) << i;
  v.Key('X', false);
  v.Mesh.NeutralFlags() = {true, false, false, false, false};
  v.Key('U', false);
  EXPECT_TRUE(v.OnlyNeutrals);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(v.Shown(i), HasVertex(v.Mesh.Tetrahedrons[size_t(i)], 0)) << i;
  for (const int32_t key : {'G', 'H', 'N', 'M'}) EXPECT_EQ(v.Key(key, false), TView::TKeyResult::Changed);
  EXPECT_TRUE(v.Gradient && v.GreyGradient && v.ShowNormals && v.ShowNumbers);
}

// F1 reports the overlapping pairs (none in a sound mesh); F2 finds the hull
// faces again.
TEST(TetrahedralizationView, IntersectionsAndHullFaces) {
  TTetrahedralization t;
  BuildFourCornerMesh(t);
  TView v(t, false, 0.3f, 0.3f, 0.3f);
  EXPECT_TRUE(v.Intersections.empty());
  {
    MatchingReportRecorder reports;
    v.Key(TView::KeyF1, false);
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"Tetrahedrons intersection: none"});
  }
  // The outer tetrahedron added on top of the four that fill it.
  TTetrahedron outer;
  outer.V[0] = 0, outer.V[1] = 1, outer.V[2] = 2, outer.V[3] = 3;
  for (int k = 0; k < 3; ++k) outer.Bounds[k] = 0.9f, outer.Bounds[k + 3] = 0.1f;
  // A built mesh keeps no spare elements.
  ASSERT_EQ(v.Mesh.Tetrahedrons.size(), 4u);
  v.Mesh.Tetrahedrons.push_back(outer);
  v.Mesh.Count = 5;
  {
    MatchingReportRecorder reports;
    v.Key(TView::KeyF1, false);
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"Tetrahedrons intersection: 0-4, 1-4, 2-4, 3-4"});
  }
  EXPECT_EQ(v.Intersections.size(), 4u);
  v.Mesh.Tetrahedrons.pop_back();
  v.Mesh.Count = 4;
  std::vector<int32_t> hull;
  for (int32_t i = 0; i < 4; ++i) hull.push_back(v.Mesh.Tetrahedrons[size_t(i)].External[0]);
  for (int32_t i = 0; i < 4; ++i) std::fill(std::begin(v.Mesh.Tetrahedrons[size_t(i)].External),
                                            std::end(v.Mesh.Tetrahedrons[size_t(i)].External), 0);
  v.Key(TView::KeyF2, false);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(v.Mesh.Tetrahedrons[size_t(i)].External[0], hull[size_t(i)]) << i;
}
