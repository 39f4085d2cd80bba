#include "app/TetrahedralizationForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>
#include <utility>

namespace {

// The mesh with its own lists: the view's lookups move its centre, so the
// caller's record stays as it was.
void CopyMesh(const TTetrahedralization& from, TTetrahedralization& to) {
  to.Init();
  to.SetData(from.SrcColors(), from.DestColors(), from.NeutralFlags());
  to.Tetrahedrons = from.Tetrahedrons;
  to.Count = from.Count;
  to.Normals = from.Normals;
  to.Slopes = from.Slopes;
  to.Center = from.Center;
  to.BodyCenter = from.BodyCenter;
  to.Radius = from.Radius;
  to.Closed = from.Closed;
  to.Used = from.Used;
  std::copy(std::begin(from.LastFace), std::end(from.LastFace), std::begin(to.LastFace));
  std::copy(std::begin(from.LastFacePoints), std::end(from.LastFacePoints), std::begin(to.LastFacePoints));
  to.ExtrapolationLimit = from.ExtrapolationLimit;
}

uint32_t Rgb(const TBGRAPixel128& c) {
  auto q = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return (q(c.R) << 16) | (q(c.G) << 8) | q(c.B);
}

std::string Triple(const TBGRAPixel128& c) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", c.R, c.G, c.B);
  return text;
}

bool Interactive() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal";
}

void ShowView(const TTetrahedralization& t, bool externalOnly, float r, float g, float b) {
  // Nobody could close a modal window without a display.
  if (!Interactive()) return;
  static QSize remembered(1150, 750);
  TTetrahedralizationForm form(t, externalOnly, r, g, b, QApplication::activeWindow());
  form.resize(remembered);
  form.exec();
  remembered = form.size();
}

}  // namespace

void TTetraProjection::Project(const TBGRAPixel128& c, double& x, double& y) const {
  const double px = c.R - 0.5, py = c.G - 0.5, pz = c.B - 0.5;
  const double yaw = Yaw * 2 * std::numbers::pi;
  const double x1 = px * std::cos(yaw) - pz * std::sin(yaw);
  const double z1 = px * std::sin(yaw) + pz * std::cos(yaw);
  const double y1 = py * std::cos(Pitch) - z1 * std::sin(Pitch);
  // The cube's diagonal (sqrt 3) fits the smaller side.
  const double scale = std::min(Width, Height) / 1.8;
  x = Width / 2.0 + x1 * scale;
  y = Height / 2.0 - y1 * scale;
}

std::vector<TProjectedEdge> ProjectTetrahedralizationEdges(const TTetrahedralization& t, bool externalOnly,
                                                           const TTetraProjection& view) {
  std::vector<TProjectedEdge> edges;
  std::set<std::pair<int32_t, int32_t>> seen;
  const int32_t n = t.VertexCount();
  const TImage128& src = t.SrcColors();
  const int32_t live = std::min<int32_t>(t.Count, int32_t(t.Tetrahedrons.size()));
  for (int32_t k = 0; k < live; ++k) {
    const TTetrahedron& tet = t.Tetrahedrons[size_t(k)];
    if (tet.V[0] < 0) continue;
    for (int32_t face = 0; face < 4; ++face) {
      const bool external = tet.External[face] != 0;
      if (externalOnly && !external) continue;
      int32_t v[3];
      if (!GetTetrahedronFace(tet, face, v[0], v[1], v[2])) continue;
      for (int32_t e = 0; e < 3; ++e) {
        const int32_t a = std::min(v[e], v[(e + 1) % 3]), b = std::max(v[e], v[(e + 1) % 3]);
        if (a < 0 || b >= n || !seen.insert({a, b}).second) continue;
        TProjectedEdge edge;
        view.Project(src.Data[a], edge.X1, edge.Y1);
        view.Project(src.Data[b], edge.X2, edge.Y2);
        TBGRAPixel128 mid = src.Data[a];
        mid.R = (mid.R + src.Data[b].R) / 2, mid.G = (mid.G + src.Data[b].G) / 2, mid.B = (mid.B + src.Data[b].B) / 2;
        edge.Colour = Rgb(mid);
        edge.External = external;
        edges.push_back(edge);
      }
    }
  }
  return edges;
}

TTetrahedralizationForm::TTetrahedralizationForm(const TTetrahedralization& t, bool externalOnly, float r, float g,
                                                 float b, QWidget* parent)
    : QDialog(parent), ExternalOnly(externalOnly) {
  setWindowTitle("Tetrahedralization");
  resize(1150, 750);
  setMouseTracking(true);
  CopyMesh(t, Mesh);
  FindExternalFaces(Mesh);
  CalcColorBodyCenter(Mesh);
  CalcNormals(Mesh);
  Current = TBGRAPixel128{b, g, r, 1};
  Recalculate();
}

void TTetrahedralizationForm::Recalculate() {
  if (Current.R > 2) {
    Current = TBGRAPixel128{0.1f, 0.1f, 0.1f, 1};
  }
  Result = TetrahedralizationCalcColor(Mesh, Current, false, false, false);
  update();
}

std::vector<std::string> TTetrahedralizationForm::StatusLines() const {
  std::vector<std::string> lines;
  lines.push_back("Tet: " + std::to_string(Mesh.Count) + " External: " + (ExternalOnly ? "1" : "0"));
  lines.push_back("CurColor: " + Triple(Current));
  lines.push_back("To Color: " + Triple(Result) + "  Tet: " + std::to_string(Mesh.LastTetrahedron) +
                  " ExtTet: " + std::to_string(Mesh.LastExtrapolatedTetrahedron));
  lines.push_back("Last extrapolated face: " + std::to_string(Mesh.LastFace[0]) + ", " +
                  std::to_string(Mesh.LastFace[1]) + ", " + std::to_string(Mesh.LastFace[2]));
  lines.push_back("F2 - Find external faces");
  return lines;
}

bool TTetrahedralizationForm::Key(int key) {
  float* channel = nullptr;
  float step = 0.01f;
  switch (key) {
    case Qt::Key_Q: channel = &Current.R; break;
    case Qt::Key_A: channel = &Current.R, step = -step; break;
    case Qt::Key_W: channel = &Current.G; break;
    case Qt::Key_S: channel = &Current.G, step = -step; break;
    case Qt::Key_E: channel = &Current.B; break;
    case Qt::Key_D: channel = &Current.B, step = -step; break;
    case Qt::Key_X:
      ExternalOnly = !ExternalOnly;
      update();
      return true;
    case Qt::Key_F2:
      FindExternalFaces(Mesh);
      update();
      return true;
    case Qt::Key_Escape:
    case Qt::Key_F10:
    case Qt::Key_F11:
      reject();
      return true;
    default:
      return false;
  }
  *channel += step;
  Recalculate();
  return true;
}

void TTetrahedralizationForm::Turn(int32_t dx, int32_t y) {
  View.Yaw += dx / 1000.0;
  View.Pitch = (500 - y) / 500.0 * std::numbers::pi / 2;
  update();
}

void TTetrahedralizationForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  View.Height = 650;
  View.Width = std::max(1, width());
  for (const TProjectedEdge& e : ProjectTetrahedralizationEdges(Mesh, ExternalOnly, View)) {
    QPen pen{QColor::fromRgb(e.Colour)};
    pen.setWidth(e.External ? 2 : 1);
    p.setPen(pen);
    p.drawLine(QPointF(e.X1, e.Y1), QPointF(e.X2, e.Y2));
  }
  double x, y, rx, ry;
  View.Project(Current, x, y);
  View.Project(Result, rx, ry);
  p.setPen(Qt::white);
  p.drawEllipse(QPointF(x, y), 5, 5);
  p.setPen(Qt::yellow);
  p.drawLine(QPointF(x, y), QPointF(rx, ry));
  int32_t line = 670;
  p.setPen(Qt::white);
  for (const std::string& s : StatusLines()) {
    p.drawText(8, line, QString::fromStdString(s));
    line += 16;
  }
}

void TTetrahedralizationForm::keyPressEvent(QKeyEvent* event) {
  if (!Key(event->key())) QDialog::keyPressEvent(event);
}

void TTetrahedralizationForm::mouseMoveEvent(QMouseEvent* event) {
  const int32_t x = int32_t(event->position().x());
  Turn(FLastX < 0 ? 0 : x - FLastX, int32_t(event->position().y()));
  FLastX = x;
}

void InstallTetrahedralizationViewer() { SetTetrahedralizationViewProc(&ShowView); }
