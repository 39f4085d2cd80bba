#pragma once
// What the mesh's debug view shows and how its keys change it, apart from
// the window that draws it: a copy of the mesh (the view's lookups move its
// centre, so the caller's record stays as it was), the current colour and
// the colour the mesh gives it, the display switches, the filter of the
// tetrahedra shown, the one stepped to, and the status lines.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "matching/Tetrahedralization.h"

class TTetrahedralizationView {
public:
  // Keys other than the letters, which are passed as their upper-case
  // character codes.
  enum TKey : int32_t { KeyUp = 0x10000, KeyDown, KeyEnter, KeyF1, KeyF2, KeyClose };
  enum class TKeyResult { Ignored, Changed, Close };
  // Asks the user for a text: caption, prompt and the text to start from;
  // nothing when cancelled.
  using TAsk = std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                                        const std::string& value)>;

  // Copies the mesh, finds its hull faces, centre and normals, notes the
  // tetrahedra that overlap (without a report) and looks up (R, G, B).
  TTetrahedralizationView(const TTetrahedralization& t, bool externalOnly, float r, float g, float b);

  TTetrahedralization Mesh;
  TBGRAPixel128 Current{};
  TBGRAPixel128 Result{};
  bool OnlyNeutrals = false;    // U: tetrahedra with a neutral vertex
  bool OnlySelected = false;    // O: the tetrahedron stepped to alone
  bool ExternalOnly = false;    // X: tetrahedra on the hull
  bool Gradient = false;        // G: edges in their target colours
  bool GreyGradient = false;    // H: the grey axis from black to white
  bool ShowNumbers = false;     // M: vertex numbers
  bool ShowNormals = false;     // N: the hull normals
  std::string Filter;           // as last entered
  int32_t Selected = -1;        // the tetrahedron stepped to, or -1
  bool RangeWarning = false;    // the last colour asked for was beyond 0..1
  std::vector<std::pair<int32_t, int32_t>> Intersections;
  TAsk Ask;

  // Q/A, W/S, E/D move R, G, B by 0.01; C asks for the colour ("Enter RGB");
  // R/F lengthen or shorten it by 1/30 (with Shift: saturation times or
  // divided by 1.1); U, O, X, G, H, N, M switch the display options; Up and
  // Down step through the tetrahedra shown; Enter asks for the filter
  // ("Filter tetras"); F1 reports the overlapping pairs; F2 finds the hull
  // faces again; Close (Esc, F10, F11) ends the view.
  TKeyResult Key(int32_t key, bool shift);
  // Numbers between blanks select those tetrahedra, "?" and a vertex number
  // the tetrahedra of that vertex; a filter without either shows them all.
  void SetFilter(const std::string& filter);
  // Whether the tetrahedron passes the filter and the display options.
  bool Shown(int32_t tetrahedron) const;
  // The mesh's colour for Current; a red above 2 first resets Current to
  // 0.1 grey.
  void Recalculate();
  // The source vertex nearest to Current, or -1.
  int32_t NearestVertex() const;
  std::vector<std::string> StatusLines() const;

private:
  void Step(int32_t direction);
};
