#include "matching/TetrahedralizationView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <set>
#include <sstream>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"

namespace {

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

int32_t LiveCount(const TTetrahedralization& t) { return std::min<int32_t>(t.Count, int32_t(t.Tetrahedrons.size())); }

bool ValidTetrahedron(const TTetrahedralization& t, int32_t i) {
  if (i < 0 || i >= LiveCount(t)) return false;
  const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
  return std::all_of(std::begin(e.V), std::end(e.V), [&](int32_t v) { return v >= 0 && v < t.VertexCount(); });
}

std::string OnOff(bool on) { return on ? "on" : "off"; }

// Three numbers separated by blanks or commas.
std::optional<TBGRAPixel128> ParseRGB(const std::string& text) {
  std::string spaced = text;
  std::replace(spaced.begin(), spaced.end(), ',', ' ');
  std::istringstream in(spaced);
  in.imbue(std::locale::classic());
  double c[3];
  if (!(in >> c[0] >> c[1] >> c[2]) || !std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
    return std::nullopt;
  return TBGRAPixel128{float(c[2]), float(c[1]), float(c[0]), 1};
}

std::string RGBText(const TBGRAPixel128& c) {
  char text[96];
  std::snprintf(text, sizeof text, "%.3f %.3f %.3f", c.R, c.G, c.B);
  return text;
}

}  // namespace

TTetrahedralizationView::TTetrahedralizationView(const TTetrahedralization& t, bool externalOnly, float r, float g,
                                                 float b)
    : ExternalOnly(externalOnly) {
  CopyMesh(t, Mesh);
  FindExternalFaces(Mesh);
  CalcColorBodyCenter(Mesh);
  CalcNormals(Mesh);
  Intersections = CheckTetrahedraIntersections(Mesh);
  SetFilter({});
  Current = TBGRAPixel128{b, g, r, 1};
  Recalculate();
}

void TTetrahedralizationView::Recalculate() {
  RangeWarning = Current.R > 2;
  if (RangeWarning) Current = TBGRAPixel128{0.1f, 0.1f, 0.1f, 1};
  Result = TetrahedralizationCalcColor(Mesh, Current, false, false, false);
}

void TTetrahedralizationView::SetFilter(const std::string& filter) {
  Filter = filter;
  std::set<int32_t> tetrahedra, vertices;
  std::istringstream words(filter);
  for (std::string w; words >> w;) {
    const bool vertex = w[0] == '?';
    const std::string digits = vertex ? w.substr(1) : w;
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    (vertex ? vertices : tetrahedra).insert(std::stoi(digits));
  }
  const bool all = tetrahedra.empty() && vertices.empty();
  for (int32_t i = 0; i < int32_t(Mesh.Tetrahedrons.size()); ++i) {
    TTetrahedron& e = Mesh.Tetrahedrons[size_t(i)];
    bool visible = all || tetrahedra.count(i) > 0;
    for (const int32_t v : e.V) visible = visible || vertices.count(v) > 0;
    e.Visible = visible ? 1 : 0;
  }
  if (Selected >= 0 && !Shown(Selected)) Selected = -1;
}

bool TTetrahedralizationView::Shown(int32_t i) const {
  if (!ValidTetrahedron(Mesh, i)) return false;
  const TTetrahedron& e = Mesh.Tetrahedrons[size_t(i)];
  if (!e.Visible || (ExternalOnly && !e.HasExternal) || (OnlySelected && i != Selected)) return false;
  if (OnlyNeutrals) {
    const std::vector<bool>& neutral = Mesh.NeutralFlags();
    return std::any_of(std::begin(e.V), std::end(e.V), [&](int32_t v) { return neutral[size_t(v)]; });
  }
  return true;
}

void TTetrahedralizationView::Step(int32_t direction) {
  const int32_t n = LiveCount(Mesh);
  if (n <= 0) return;
  // The selection filter does not hide the one stepped from.
  const bool only = OnlySelected;
  OnlySelected = false;
  int32_t i = Selected;
  for (int32_t tries = 0; tries < n; ++tries) {
    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    if (Shown(i)) {
      Selected = i;
      break;
    }
  }
  OnlySelected = only;
}

int32_t TTetrahedralizationView::NearestVertex() const {
  int32_t best = -1;
  float distance = 0;
  for (int32_t i = 0; i < Mesh.VertexCount(); ++i) {
    const float d = PixelDistanceF(Mesh.SrcColors().Data[i], Current);
    if (best < 0 || d < distance) best = i, distance = d;
  }
  return best;
}

TTetrahedralizationView::TKeyResult TTetrahedralizationView::Key(int32_t key, bool shift) {
  float* channel = nullptr;
  float step = 0.01f;
  bool* option = nullptr;
  switch (key) {
    case 'Q': channel = &Current.R; break;
    case 'A': channel = &Current.R, step = -step; break;
    case 'W': channel = &Current.G; break;
    case 'S': channel = &Current.G, step = -step; break;
    case 'E': channel = &Current.B; break;
    case 'D': channel = &Current.B, step = -step; break;
    case 'U': option = &OnlyNeutrals; break;
    case 'O': option = &OnlySelected; break;
    case 'X': option = &ExternalOnly; break;
    case 'G': option = &Gradient; break;
    case 'H': option = &GreyGradient; break;
    case 'N': option = &ShowNormals; break;
    case 'M': option = &ShowNumbers; break;
    case 'C': {
      if (!Ask) return TKeyResult::Ignored;
      const std::optional<std::string> text = Ask("Enter RGB", "Enter RGB", RGBText(Current));
      const std::optional<TBGRAPixel128> c = text ? ParseRGB(*text) : std::nullopt;
      if (!c) return TKeyResult::Ignored;
      Current = *c;
      Recalculate();
      return TKeyResult::Changed;
    }
    case 'R':
    case 'F': {
      const bool up = key == 'R';
      if (shift) {
        const float m = (Current.R + Current.G + Current.B) / 3, k = up ? 1.1f : 1 / 1.1f;
        for (float* c : {&Current.R, &Current.G, &Current.B}) *c = m + (*c - m) * k;
      } else {
        const float length = std::sqrt(Current.R * Current.R + Current.G * Current.G + Current.B * Current.B);
        const float wanted = std::max(0.0f, length + (up ? 1.0f : -1.0f) / 30);
        // From black the colour grows along the grey axis.
        if (length <= 0)
          Current.R = Current.G = Current.B = wanted / std::sqrt(3.0f);
        else
          for (float* c : {&Current.R, &Current.G, &Current.B}) *c *= wanted / length;
      }
      Recalculate();
      return TKeyResult::Changed;
    }
    case KeyUp:
    case KeyDown:
      Step(key == KeyUp ? -1 : 1);
      return TKeyResult::Changed;
    case KeyEnter: {
      if (!Ask) return TKeyResult::Ignored;
      const std::optional<std::string> text = Ask("Filter tetras", "Filter tetras", Filter);
      if (!text) return TKeyResult::Ignored;
      SetFilter(*text);
      return TKeyResult::Changed;
    }
    case KeyF1: {
      Intersections = CheckTetrahedraIntersections(Mesh);
      std::string text = "Tetrahedrons intersection: ";
      if (Intersections.empty()) text += "none";
      for (size_t i = 0; i < Intersections.size(); ++i)
        text += (i ? ", " : "") + std::to_string(Intersections[i].first) + "-" +
                std::to_string(Intersections[i].second);
      ShowMessageProc(text);
      return TKeyResult::Changed;
    }
    case KeyF2:
      FindExternalFaces(Mesh);
      return TKeyResult::Changed;
    case KeyClose:
      return TKeyResult::Close;
    default:
      return TKeyResult::Ignored;
  }
  if (option) {
    *option = !*option;
    if (Selected >= 0 && !Shown(Selected) && option != &OnlySelected) Selected = -1;
    return TKeyResult::Changed;
  }
  *channel += step;
  Recalculate();
  return TKeyResult::Changed;
}

std::vector<std::string> TTetrahedralizationView::StatusLines() const {
  std::vector<std::string> lines;
  std::string tet = "Tet: " + std::to_string(Selected) + " Vol: ";
  std::string vertices = "Vs: ";
  if (ValidTetrahedron(Mesh, Selected)) {
    const TTetrahedron& e = Mesh.Tetrahedrons[size_t(Selected)];
    const TImage128& s = Mesh.SrcColors();
    tet += FloatToStrGeneral(float(TetrahedronVolume(s.Data[e.V[0]], s.Data[e.V[1]], s.Data[e.V[2]], s.Data[e.V[3]])));
    vertices += TetrahedronToText(e) + " External: " + std::to_string(e.External[0]) + std::to_string(e.External[1]) +
                std::to_string(e.External[2]) + std::to_string(e.External[3]);
  } else {
    tet += "-";
    vertices += "- External: -";
  }
  lines.push_back(tet);
  lines.push_back(vertices);
  lines.push_back("CurColor: " + PixelToTupleTextDec3F(Current));
  lines.push_back("To Color: " + PixelToTupleTextDec3F(Result) + "  Tet: " + std::to_string(Mesh.LastTetrahedron) +
                  " ExtTet: " + std::to_string(Mesh.LastExtrapolatedTetrahedron));
  const int32_t nearest = NearestVertex();
  lines.push_back("Nearest point: " + std::to_string(nearest) +
                  (nearest >= 0 ? " " + PixelToTupleTextDec3F(Mesh.SrcColors().Data[nearest]) : std::string()));
  lines.push_back("Last extrapolated face: " + std::to_string(Mesh.LastFace[0]) + ", " +
                  std::to_string(Mesh.LastFace[1]) + ", " + std::to_string(Mesh.LastFace[2]));
  lines.push_back("F2 - Find external faces");
  lines.push_back("Only ne(u)trals: " + OnOff(OnlyNeutrals) + "  Only external (x): " + OnOff(ExternalOnly) +
                  "  (g)radient: " + OnOff(Gradient) + "  (h)grey gradient: " + OnOff(GreyGradient) +
                  "  Show nu(m)bers: " + OnOff(ShowNumbers) + "  Show (n)ormals: " + OnOff(ShowNormals) +
                  "  Only the (o)ne stepped to: " + OnOff(OnlySelected));
  if (RangeWarning) lines.push_back("Color range is 0-1!");
  return lines;
}
