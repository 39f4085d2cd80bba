#include "app/dialogs/TetrahedralizationForm.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <utility>

#include "platform/RunAttendance.h"

namespace {

uint32_t Rgb(const TBGRAPixel128& c) {
  auto q = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return (q(c.R) << 16) | (q(c.G) << 8) | q(c.B);
}

void ShowView(const TTetrahedralization& t, bool externalOnly, float r, float g, float b) {
  // Nobody attending, or nobody seeing it, could close a modal window.
  if (RunAttendance() != TRunAttendance::Attended || NoWindowSystem()) return;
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
                                                           const TTetraProjection& view,
                                                           const std::function<bool(int32_t)>& shown,
                                                           bool targetColours) {
  std::vector<TProjectedEdge> edges;
  std::set<std::pair<int32_t, int32_t>> seen;
  const int32_t n = t.VertexCount();
  const TImage128& src = t.SrcColors();
  const TImage128& colours = targetColours ? t.DestColors() : t.SrcColors();
  const int32_t live = std::min<int32_t>(t.Count, int32_t(t.Tetrahedrons.size()));
  for (int32_t k = 0; k < live; ++k) {
    const TTetrahedron& tet = t.Tetrahedrons[size_t(k)];
    if (tet.V[0] < 0 || (shown && !shown(k))) continue;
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
        TBGRAPixel128 mid = colours.Data[a];
        mid.R = (mid.R + colours.Data[b].R) / 2, mid.G = (mid.G + colours.Data[b].G) / 2,
        mid.B = (mid.B + colours.Data[b].B) / 2;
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
    : QDialog(parent), State(t, externalOnly, r, g, b) {
  setWindowTitle("Tetrahedralization");
  resize(1150, 750);
  setMouseTracking(true);
  State.Ask = [this](const std::string& caption, const std::string& prompt,
                     const std::string& value) -> std::optional<std::string> {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QString::fromStdString(caption), QString::fromStdString(prompt),
                                               QLineEdit::Normal, QString::fromStdString(value), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
  };
}

bool TTetrahedralizationForm::Key(int key, Qt::KeyboardModifiers modifiers) {
  int32_t viewKey = key;
  switch (key) {
    case Qt::Key_Up: viewKey = TTetrahedralizationView::KeyUp; break;
    case Qt::Key_Down: viewKey = TTetrahedralizationView::KeyDown; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: viewKey = TTetrahedralizationView::KeyEnter; break;
    case Qt::Key_F1: viewKey = TTetrahedralizationView::KeyF1; break;
    case Qt::Key_F2: viewKey = TTetrahedralizationView::KeyF2; break;
    case Qt::Key_Escape:
    case Qt::Key_F10:
    case Qt::Key_F11: viewKey = TTetrahedralizationView::KeyClose; break;
    default:
      // Letters only: the view's other codes lie outside the key range.
      if (key < Qt::Key_A || key > Qt::Key_Z) return false;
  }
  switch (State.Key(viewKey, modifiers.testFlag(Qt::ShiftModifier))) {
    case TTetrahedralizationView::TKeyResult::Ignored:
      return false;
    case TTetrahedralizationView::TKeyResult::Close:
      reject();
      return true;
    case TTetrahedralizationView::TKeyResult::Changed:
      update();
      return true;
  }
  return false;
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
  const TTetrahedralization& mesh = State.Mesh;
  const auto shown = [this](int32_t k) { return State.Shown(k); };
  for (const TProjectedEdge& e : ProjectTetrahedralizationEdges(mesh, State.ExternalOnly, View, shown, State.Gradient)) {
    QPen pen{QColor::fromRgb(e.Colour)};
    pen.setWidth(e.External ? 2 : 1);
    p.setPen(pen);
    p.drawLine(QPointF(e.X1, e.Y1), QPointF(e.X2, e.Y2));
  }
  double x, y;
  if (State.GreyGradient) {
    // The grey axis, black to white, in its own shades.
    for (int32_t i = 0; i < 16; ++i) {
      const float a = i / 16.0f, b = (i + 1) / 16.0f;
      double x1, y1, x2, y2;
      View.Project(TBGRAPixel128{a, a, a, 1}, x1, y1);
      View.Project(TBGRAPixel128{b, b, b, 1}, x2, y2);
      p.setPen(QColor::fromRgbF(a, a, a));
      p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
  }
  const TImage128& src = mesh.SrcColors();
  if (State.ShowNormals && int32_t(mesh.Normals.size()) == mesh.VertexCount()) {
    p.setPen(Qt::cyan);
    for (int32_t i = 0; i < mesh.VertexCount(); ++i) {
      const TBGRAPixel128& n = mesh.Normals[size_t(i)];
      if (n.A < 1) continue;
      TBGRAPixel128 tip = src.Data[i];
      tip.R += 0.05f * n.R, tip.G += 0.05f * n.G, tip.B += 0.05f * n.B;
      double x2, y2;
      View.Project(src.Data[i], x, y);
      View.Project(tip, x2, y2);
      p.drawLine(QPointF(x, y), QPointF(x2, y2));
    }
  }
  if (State.ShowNumbers) {
    p.setPen(Qt::lightGray);
    for (int32_t i = 0; i < mesh.VertexCount(); ++i) {
      View.Project(src.Data[i], x, y);
      p.drawText(QPointF(x + 3, y - 3), QString::number(i));
    }
  }
  if (mesh.LastFace[0] >= 0) {
    // The hull face the last extrapolation used, shifted to the looked-up
    // point's plane.
    QPolygonF face;
    for (const TBGRAPixel128& c : mesh.LastFacePoints) {
      View.Project(c, x, y);
      face << QPointF(x, y);
    }
    p.setPen(Qt::magenta);
    p.drawPolygon(face);
  }
  double rx, ry;
  View.Project(State.Current, x, y);
  View.Project(State.Result, rx, ry);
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
  if (!Key(event->key(), event->modifiers())) QDialog::keyPressEvent(event);
}

void TTetrahedralizationForm::mouseMoveEvent(QMouseEvent* event) {
  const int32_t x = int32_t(event->position().x());
  Turn(FLastX < 0 ? 0 : x - FLastX, int32_t(event->position().y()));
  FLastX = x;
}

void InstallTetrahedralizationViewer() { SetTetrahedralizationViewProc(&ShowView); }
