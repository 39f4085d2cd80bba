#pragma once
// The debug view of the profile LUT's tetrahedral mesh: the mesh's edges
// in a projection the mouse turns, a current colour moved with the keys,
// the colour the mesh gives it, and the hull face of the last
// extrapolation. It opens modally from the mesh's own code (Report or View
// of a profile LUT build) once InstallTetrahedralizationViewer ran.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "matching/Tetrahedralization.h"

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
// faces).
std::vector<TProjectedEdge> ProjectTetrahedralizationEdges(const TTetrahedralization& t, bool externalOnly,
                                                           const TTetraProjection& view);

class TTetrahedralizationForm : public QDialog {
public:
  // Works on its own copy of the mesh.
  TTetrahedralizationForm(const TTetrahedralization& t, bool externalOnly, float r, float g, float b,
                          QWidget* parent = nullptr);

  TTetrahedralization Mesh;
  bool ExternalOnly = false;
  TBGRAPixel128 Current{};
  TBGRAPixel128 Result{};
  TTetraProjection View;
  // The status lines under the picture.
  std::vector<std::string> StatusLines() const;
  // Keys as the view takes them: Q/A, W/S, E/D move R, G, B by 0.01; X
  // switches the external filter; Esc, F10 and F11 close.
  bool Key(int key);
  // The pointer at (x, y) of the picture turns the projection.
  void Turn(int32_t dx, int32_t y);
  void Recalculate();

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  int32_t FLastX = -1;
};

// Installs the window as the mesh's debug view (once).
void InstallTetrahedralizationViewer();
