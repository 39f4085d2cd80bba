#pragma once
// The debug view of the profile LUT's tetrahedral mesh: the mesh's edges
// in a projection the mouse turns, a current colour moved with the keys,
// the colour the mesh gives it, and the hull face of the last
// extrapolation. It opens modally from the mesh's own code (Report or View
// of a profile LUT build) once InstallTetrahedralizationViewer ran.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "matching/Tetrahedralization.h"
#include "matching/TetrahedralizationView.h"

// One edge of the mesh drawn in the view.
struct TProjectedEdge {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  uint32_t Colour = 0;  // 0x00RRGGBB: the mean source colour of its ends
  bool External = false;
};

// The RGB cube (0..1, centred) turned by Yaw (full turns) about the grey
// axis' upright and by Pitch (radians), scaled into a Width x Height picture.
struct TTetraProjection {
  double Yaw = 0, Pitch = 0;
  int32_t Width = 650, Height = 650;
  void Project(const TBGRAPixel128& c, double& x, double& y) const;
};

// Each edge of the live tetrahedra once (ExternalOnly: only edges of hull
// faces; Shown, when given, picks the tetrahedra; TargetColours: an edge
// takes the mean target colour of its ends rather than the source colour).
std::vector<TProjectedEdge> ProjectTetrahedralizationEdges(const TTetrahedralization& t, bool externalOnly,
                                                           const TTetraProjection& view,
                                                           const std::function<bool(int32_t)>& shown = {},
                                                           bool targetColours = false);

class TTetrahedralizationForm : public QDialog {
public:
  // Works on its own copy of the mesh.
  TTetrahedralizationForm(const TTetrahedralization& t, bool externalOnly, float r, float g, float b,
                          QWidget* parent = nullptr);

  TTetrahedralizationView State;
  TTetraProjection View;
  // The status lines under the picture.
  std::vector<std::string> StatusLines() const { return State.StatusLines(); }
  // A key as the window receives it (see TTetrahedralizationView::Key);
  // false when the view does not take it.
  bool Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The pointer at (x, y) of the picture turns the projection.
  void Turn(int32_t dx, int32_t y);

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  int32_t FLastX = -1;
};

// Installs the window as the mesh's debug view (once).
void InstallTetrahedralizationViewer();
