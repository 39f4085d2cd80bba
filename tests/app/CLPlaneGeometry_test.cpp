#include "app/pages/CLPlaneGeometry.h"

#include <gtest/gtest.h>

namespace {

constexpr TColorModelId kLab = 0;
constexpr TColorModelId kHSPe = 10;

TEST(CLPlaneGeometry, ChromaScaleKeepsTheHSPFamilyRound) {
  EXPECT_DOUBLE_EQ(TCLPlaneGeometry::FromSlider(0.5, kLab).Scale, 1.0);
  EXPECT_NEAR(TCLPlaneGeometry::FromSlider(0.75, kLab).Scale, 0.70711, 1e-5);
  EXPECT_NEAR(TCLPlaneGeometry::FromSlider(0.25, kLab).Scale, 0.70711, 1e-5);
  for (TColorModelId id = 7; id <= 12; ++id) EXPECT_DOUBLE_EQ(TCLPlaneGeometry::FromSlider(0.75, id).Scale, 1.0);
  EXPECT_NEAR(TCLPlaneGeometry::FromSlider(0.75, 13).Scale, 0.70711, 1e-5);
}

TEST(CLPlaneGeometry, PlacesColoursOnBothPlanes) {
  struct Case {
    double position;
    TColorModelId model;
    int32_t x1, x2;
  } cases[] = {{0.5, kLab, 200, -300}, {0.75, kLab, 250, -50}, {0.5, kHSPe, 200, -300}};
  for (const Case& c : cases) {
    const TCLPlaneGeometry g = TCLPlaneGeometry::FromSlider(c.position, c.model);
    int32_t x = 0, y = 0;
    g.ToGrid1(60, 20, -30, x, y);
    EXPECT_EQ(x, c.x1) << c.position;
    EXPECT_EQ(y, 600);
    g.ToGrid2(60, 20, -30, x, y);
    EXPECT_EQ(x, c.x2) << c.position;
    EXPECT_EQ(y, 600);
  }
  // A neutral stands on the axis of both planes whatever the angle.
  for (double p = 0; p <= 1.0; p += 0.125) {
    const TCLPlaneGeometry g = TCLPlaneGeometry::FromSlider(p, kLab);
    int32_t x = 1, y = 0;
    g.ToGrid1(50, 0, 0, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 500);
    g.ToGrid2(50, 0, 0, x, y);
    EXPECT_EQ(x, 0);
  }
}

TEST(CLPlaneGeometry, PlanePointsGoBackToTheColourTheyStandFor) {
  for (double p : {0.1, 0.5, 0.8}) {
    const TCLPlaneGeometry g = TCLPlaneGeometry::FromSlider(p, kLab);
    double l, a, b;
    int32_t x, y;
    // Grid 1 only holds colours in its own direction: take one there.
    g.FromGrid1(300, 450, l, a, b);
    EXPECT_DOUBLE_EQ(l, 45);
    g.ToGrid1(l, a, b, x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 450);
    g.ToGrid2(l, a, b, x, y);
    EXPECT_EQ(x, 0);  // grid 1's direction is orthogonal to grid 2's
    g.FromGrid2(-120, 700, l, a, b);
    g.ToGrid2(l, a, b, x, y);
    EXPECT_EQ(x, -120);
    EXPECT_EQ(y, 700);
  }
}

}  // namespace
