/*
 * Covers the source colours with a mesh of tetrahedra and carries colours through it: inside by
 * mixing the corners' targets, outside by extending the hull faces along vertex normals.
 * CalcTetrahedralization seeds one tetrahedron, adds vertices one at a time, then finds the hull
 * and computes normals, in that order, because the normals depend on the face counts the hull
 * search leaves in Normals[].A. Live elements fill the first Count places, and V[0] below 0 marks
 * a free one. A lookup outside the mesh moves Center and rewrites normals, slopes and Radius, so
 * lookups change the shared record. The optional index describes one finished mesh and has to go
 * when that mesh is rebuilt.
 */
#include "matching/Tetrahedralization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <utility>

#include "base/ShowMessageUniversal.h"
#include "base/MiscPortable.h"

// Holds element and vertex numbers of one particular mesh, so it is stale as soon as the elements
// change; CalcTetrahedralization and Clear both drop it.
struct TTetrahedralizationIndex {
  // A uniform grid over the tetrahedra's bounds; each cell lists, in
  // ascending order, the tetrahedra whose widened bounds touch it.
  int32_t Cells = 0;
  // The grid's lower corner and cell width per channel, in the order R, G, B.
  float Low[3] = {0, 0, 0};
  float Step[3] = {1, 1, 1};
  // Ascending order makes the first tetrahedron accepted from a cell the same one that a scan of
  // the whole mesh would return.
  std::vector<std::vector<int32_t>> Lists;
  // Normals (R, G, B) and slopes of the hull vertices for each centre an
  // extrapolation has moved to, keyed by the centre's bits.
  struct TNormalsEntry {
    // Entry k belongs to vertex HullVertices[k], not to vertex k.
    std::vector<TBGRAPixel128> Normals, Slopes;
    // CalcNormals sets the radius together with the normals, so a cached set has to restore both.
    float Radius = 0;
  };
  struct TKey {
    uint32_t Bits[3];
    // Comparing bits keeps equality in step with the hash. Zero and minus zero count as different
    // centres, which costs only a repeated calculation.
    bool operator==(const TKey& o) const {
      return Bits[0] == o.Bits[0] && Bits[1] == o.Bits[1] && Bits[2] == o.Bits[2];
    }
  };
  struct THash {
    size_t operator()(const TKey& k) const {
      // Each channel has its own multiplier, so that centres with the same values in exchanged
      // channels do not fall together under the exclusive or.
      return size_t((uint64_t(k.Bits[0]) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.Bits[1]) * 0xC2B2AE3D27D4EB4Full) ^
                    (uint64_t(k.Bits[2]) * 0x165667B19E3779F9ull));
    }
  };
  static TKey Key(const TBGRAPixel128& c) {
    TKey k;
    std::memcpy(&k.Bits[0], &c.R, 4);
    std::memcpy(&k.Bits[1], &c.G, 4);
    std::memcpy(&k.Bits[2], &c.B, 4);
    return k;
  }
  std::vector<int32_t> HullVertices;
  std::unordered_map<TKey, TNormalsEntry, THash> Normals;

  // Gives the number of the cell that holds a colour, or false when it lies outside the grid and
  // thus outside every listed tetrahedron.
  bool Cell(const TBGRAPixel128& c, size_t& cell) const {
    const float v[3] = {c.R, c.G, c.B};
    int32_t k[3];
    for (int m = 0; m < 3; ++m) {
      const double x = (double(v[m]) - Low[m]) / Step[m];
      // The negated comparison also turns away a NaN, which must not reach the conversion to an
      // integer.
      if (!(x >= 0) || x >= Cells) return false;
      k[m] = int32_t(x);
    }
    // Red runs fastest, as in IndexTetrahedralization: with 4 cells a side, k = 1, 2, 3 gives (3 *
    // 4 + 2) * 4 + 1 = 57.
    cell = (size_t(k[2]) * size_t(Cells) + size_t(k[1])) * size_t(Cells) + size_t(k[0]);
    return true;
  }
};

namespace {

struct TVec3 {
  double x = 0, y = 0, z = 0;
};

TVec3 Vec(const TBGRAPixel128& p) { return {p.R, p.G, p.B}; }
TVec3 operator-(const TVec3& a, const TVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVec3 operator+(const TVec3& a, const TVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVec3 operator*(const TVec3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(const TVec3& a, const TVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVec3 Cross(const TVec3& a, const TVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const TVec3& a) { return std::sqrt(Dot(a, a)); }
TVec3 Normalized(const TVec3& a) {
  const double l = Length(a);
  // A zero vector is returned unchanged, so a degenerate triangle yields a zero normal and no
  // division by zero.
  return l > 0 ? a * (1 / l) : a;
}
// Half the length of the cross product. It has no sign, so areas can be summed without regard to
// winding.
double TriangleArea(const TVec3& a, const TVec3& b, const TVec3& c) { return Length(Cross(b - a, c - a)) / 2; }

TBGRAPixel128 Pixel(const TVec3& v, float a) {
  TBGRAPixel128 p;
  p.R = float(v.x), p.G = float(v.y), p.B = float(v.z), p.A = a;
  return p;
}

// The function-local static is the one hook shared by all meshes; null means that no view is
// shown.
TTetrahedralizationViewProc& ViewProc() {
  static TTetrahedralizationViewProc proc = nullptr;
  return proc;
}

const TBGRAPixel128& Src(const TTetrahedralization& t, int32_t i) { return t.SrcColors().Data[i]; }
const TBGRAPixel128& Dst(const TTetrahedralization& t, int32_t i) { return t.DestColors().Data[i]; }

// Freeing an element changes V[0] alone, so the other three indices of a free element may be
// leftovers.
bool Live(const TTetrahedron& e) { return e.V[0] >= 0; }

bool HasVertex(const TTetrahedron& e, int32_t v) { return e.V[0] == v || e.V[1] == v || e.V[2] == v || e.V[3] == v; }

// Bounds keeps the maxima in places 0 to 2 and the minima in 3 to 5. The starting values are
// reversed extremes, so the first vertex sets both sides.
void CalcTetrahedronBounds(const TTetrahedralization& t, TTetrahedron& e) {
  for (int k = 0; k < 3; ++k) {
    e.Bounds[k] = -1e30f;
    e.Bounds[k + 3] = 1e30f;
  }
  for (int32_t v : e.V) {
    const TBGRAPixel128& p = Src(t, v);
    const float c[3] = {p.R, p.G, p.B};
    for (int k = 0; k < 3; ++k) {
      e.Bounds[k] = std::max(e.Bounds[k], c[k]);
      e.Bounds[k + 3] = std::min(e.Bounds[k + 3], c[k]);
    }
  }
}

bool IndicesValid(const TTetrahedralization& t, const TTetrahedron& e) {
  const int32_t n = t.VertexCount();
  for (int32_t v : e.V)
    if (v < 0 || v >= n) return false;
  return true;
}

std::string IndexErrorText(const TTetrahedralization& t, const char* head, int32_t i) {
  return std::string(head) + std::to_string(i) + "  T:" + TetrahedronToText(t.Tetrahedrons[size_t(i)]) +
         " Len:" + std::to_string(t.Tetrahedrons.size()) + " SrcColors size:" + std::to_string(t.VertexCount());
}

// The source's alpha is the pair's weight. A pair without weight keeps its place in the list but
// takes no part in the seed, the insertion, the body centre or the radius.
bool Weighted(const TTetrahedralization& t, int32_t i) { return Src(t, i).A > 0; }

// Every element freed and the live count 0.
void ResetMesh(TTetrahedralization& t) {
  for (TTetrahedron& e : t.Tetrahedrons) e.V[0] = -1;
  t.Count = 0;
}

// The later live elements move down one place; the freed one is marked. The
// elements past the live ones are all free already.
void RemoveTetrahedron(TTetrahedralization& t, int32_t i) {
  // Shifting keeps the order of the rest, and AddVertex counts on the next element sliding into
  // place i. With Count 5 and i = 1, elements 2 to 4 move to 1 to 3 and place 4 becomes free.
  std::move(t.Tetrahedrons.begin() + i + 1, t.Tetrahedrons.begin() + t.Count, t.Tetrahedrons.begin() + i);
  t.Tetrahedrons[size_t(t.Count - 1)].V[0] = -1;
  --t.Count;
}

// Stores one element with its vertices in ascending order. Duplicates, negative indices and nearly
// flat shapes are refused without a message, so a caller that needs to know has to compare Count.
void AddTetraheadron(TTetrahedralization& t, int32_t t1, int32_t t2, int32_t t3, int32_t t4) {
  // The array never grows here; SetData sized it at 2 * n * n, which for 30 vertices makes 1800
  // places.
  if (size_t(t.Count) >= t.Tetrahedrons.size()) {
    ShowMessageProc("Too many tetrahedrons!");
    return;
  }
  const int32_t n = t.VertexCount();
  if (t2 >= n) ShowMessageProc("Error in AddTetraheadron: T2=" + std::to_string(t2) + " SrcSize=" + std::to_string(n));
  if (t3 >= n) ShowMessageProc("Error in AddTetraheadron: T3=" + std::to_string(t3) + " SrcSize=" + std::to_string(n));
  if (t4 >= n) ShowMessageProc("Error in AddTetraheadron: T4=" + std::to_string(t4) + " SrcSize=" + std::to_string(n));
  std::array<int32_t, 4> v = {t1, t2, t3, t4};
  std::sort(v.begin(), v.end());
  // Has to come before the volume test, which would read source colours at these indices.
  if (v[0] < 0 || v[3] >= n) return;
  for (int32_t i = 0; i < t.Count; ++i) {
    const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    if (e.V[0] == v[0] && e.V[1] == v[1] && e.V[2] == v[2] && e.V[3] == v[3]) return;
  }
  // The limit equals a corner with three perpendicular edges of about 0.0035: 0.0035 cubed over 6
  // is 7.1e-9 and passes, while edges of 0.0034 give 6.6e-9 and are refused.
  if (TetrahedronVolume(Src(t, v[0]), Src(t, v[1]), Src(t, v[2]), Src(t, v[3])) < 7e-9) return;
  TTetrahedron& e = t.Tetrahedrons[size_t(t.Count)];
  // The place may still hold bounds and external flags of a removed element.
  e = TTetrahedron{};
  std::copy(v.begin(), v.end(), e.V);
  CalcTetrahedronBounds(t, e);
  // Set only once the element is stored, so a vertex whose elements were all refused stays unused
  // and can be tried again.
  for (int32_t k : v) t.Used[size_t(k)] = true;
  ++t.Count;
}

bool TryAddTetrahedron(TTetrahedralization& t, int32_t a, int32_t b, int32_t c, int32_t d) {
  // The faces around a closed vertex are already shared by two elements, so another tetrahedron at
  // that vertex would have to overlap the mesh.
  if (t.Closed[size_t(a)] || t.Closed[size_t(b)] || t.Closed[size_t(c)] || t.Closed[size_t(d)]) return false;
  // Only spares hopeless candidates the intersection tests. AddTetraheadron applies its own,
  // larger limit, so a true result does not prove that an element was stored.
  if (TetrahedronVolume(Src(t, a), Src(t, b), Src(t, c), Src(t, d)) < 9e-16) return false;
  TTetrahedron candidate;
  candidate.V[0] = a, candidate.V[1] = b, candidate.V[2] = c, candidate.V[3] = d;
  CalcTetrahedronBounds(t, candidate);
  // Any intersection refuses the candidate, so the tetrahedra most likely
  // to intersect it (those sharing an edge of its face) are tried first.
  auto sharesEdge = [&](const TTetrahedron& e) { return HasVertex(e, a) + HasVertex(e, b) + HasVertex(e, c) >= 2; };
  for (int32_t i = 0; i < t.Count; ++i) {
    const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    if (sharesEdge(e) && TetrahedraIntersect(t, candidate, e)) return false;
  }
  for (int32_t i = 0; i < t.Count; ++i) {
    const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    if (!sharesEdge(e) && TetrahedraIntersect(t, candidate, e)) return false;
  }
  AddTetraheadron(t, a, b, c, d);
  return true;
}

// Packs three indices of 21 bits each, so vertex numbers must stay below 2097152. The key depends
// on the order of the indices; two elements agree on a shared face because their vertices are
// sorted.
uint64_t FaceKey(int32_t a, int32_t b, int32_t c) {
  return (uint64_t(uint32_t(a)) << 42) | (uint64_t(uint32_t(b)) << 21) | uint64_t(uint32_t(c));
}

// A vertex is closed when every face through it is shared by two of its
// tetrahedra. Any tetrahedron with a face through V contains V, so counting
// the faces of the whole mesh once gives every vertex's answer.
void UpdateClosedVertices(TTetrahedralization& t) {
  // Counts how many elements own each face: 2 for a face between neighbours, 1 for a face on the
  // outside of the present mesh.
  std::unordered_map<uint64_t, int32_t> faces;
  faces.reserve(size_t(t.Count) * 4);
  for (int32_t i = 0; i < t.Count; ++i) {
    const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    for (int32_t f = 0; f < 4; ++f) {
      int32_t a, b, c;
      GetTetrahedronFace(e, f, a, b, c);
      ++faces[FaceKey(a, b, c)];
    }
  }
  const int32_t n = t.VertexCount();
  // A vertex is open when it touches a face with a single owner, and seen when it belongs to some
  // live element.
  std::vector<uint8_t> open(size_t(n), 0), seen(size_t(n), 0);
  for (int32_t i = 0; i < t.Count; ++i) {
    const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    for (int32_t f = 0; f < 4; ++f) {
      int32_t a, b, c;
      GetTetrahedronFace(e, f, a, b, c);
      const bool single = faces[FaceKey(a, b, c)] == 1;
      for (int32_t v : {a, b, c}) {
        seen[size_t(v)] = 1;
        if (single) open[size_t(v)] = 1;
      }
    }
  }
  // Closed is only ever set here, never taken back, and a vertex outside every element is left
  // alone.
  for (int32_t v = 0; v < n; ++v)
    if (t.Used[size_t(v)] && !t.Closed[size_t(v)] && seen[size_t(v)] && !open[size_t(v)]) t.Closed[size_t(v)] = true;
}

// Exact equality is meant: colours that differ in the last bit are separate vertices.
bool SameColour(const TBGRAPixel128& a, const TBGRAPixel128& b) { return a.R == b.R && a.G == b.G && a.B == b.B; }

// Joins vertex v to the mesh in one of two ways. Inside the mesh it splits each tetrahedron that
// contains it; outside, it is tied to the faces it can reach without crossing an existing element.
// False means that v was not joined, and the caller may try again when the mesh has grown.
bool AddVertex(TTetrahedralization& t, int32_t v, bool report) {
  try {
    UpdateClosedVertices(t);
    const TBGRAPixel128 p = Src(t, v);
    // A colour that is already a vertex would take that vertex's place in
    // every tetrahedron around it (the splits leave one full-size child),
    // orphaning the vertex; the first of the two stays.
    for (int32_t u = 0; u < t.VertexCount(); ++u)
      if (u != v && t.Used[size_t(u)] && SameColour(Src(t, u), p)) {
        if (report) ShowMessageProc("Failed to add Vertex " + std::to_string(v) + "\r\n" + PixelToTupleTextDec3F(p));
        return false;
      }
    if (FindTetrahedronInTetrahedralization(t, p) >= 0) {
      bool split = false;
      // A point on a shared face or edge lies in several tetrahedra. All of them are split,
      // because a neighbour left whole would have v on its border without owning it.
      for (int32_t i = 0; i < t.Count;) {
        // A copy is needed, since the removal and the additions below overwrite this place.
        const TTetrahedron e = t.Tetrahedrons[size_t(i)];
        if (!HasVertex(e, v) &&
            PointInTetrahedron(p, Src(t, e.V[0]), Src(t, e.V[1]), Src(t, e.V[2]), Src(t, e.V[3]))) {
          const int32_t a = e.V[0], b = e.V[1], c = e.V[2], d = e.V[3];
          // With v = 7 the element (0, 1, 2, 3) becomes (0, 1, 2, 7), (0, 1, 3, 7), (0, 2, 3, 7)
          // and (1, 2, 3, 7). When v lies on a face, the flat child over that face is refused by
          // the volume limit.
          RemoveTetrahedron(t, i);
          AddTetraheadron(t, a, b, c, v);
          AddTetraheadron(t, a, b, v, d);
          AddTetraheadron(t, a, v, c, d);
          AddTetraheadron(t, v, b, c, d);
          split = true;
          // The next element now stands at i, so i must not advance. The new children at the end
          // contain v and are passed over by HasVertex.
          continue;
        }
        ++i;
      }
      // May be false although a tetrahedron was found above, because the search and this loop use
      // containment tests with different tolerances.
      return split;
    }
    // The limit is fixed before anything is added, so the loop builds on the old elements only;
    // the count also shows afterwards whether any candidate was stored.
    const int32_t before = t.Count;
    for (int32_t i = 0; i < before; ++i) {
      const TTetrahedron e = t.Tetrahedrons[size_t(i)];
      if (!Live(e) || HasVertex(e, v)) continue;
      for (int32_t f = 0; f < 4; ++f) {
        int32_t a, b, c;
        GetTetrahedronFace(e, f, a, b, c);
        // Faces turned away from v need no test of their own: a tetrahedron from v to a hidden
        // face cuts through the mesh and is refused as an intersection.
        TryAddTetrahedron(t, a, b, c, v);
      }
    }
    if (t.Count > before) return true;
    if (report) ShowMessageProc("Failed to add Vertex " + std::to_string(v) + "\r\n" + PixelToTupleTextDec3F(p));
  } catch (const std::exception&) {
    ShowMessageProc("Exception in AddVertex");
  }
  return false;
}

void MarkExternalTetrahedra(TTetrahedralization& t, bool shrink) {
  // Marks each live element, whether or not it has a hull face; the flags in External then select
  // the faces in FindExtrapolatedTetrahedron.
  for (int32_t i = 0; i < t.Count; ++i) t.Tetrahedrons[size_t(i)].HasExternal = 1;
  if (shrink) {
    int32_t last = -1;
    for (size_t i = 0; i < t.Tetrahedrons.size(); ++i)
      if (Live(t.Tetrahedrons[i])) last = int32_t(i);
    // Live elements are contiguous, so this cuts the array to Count. No spare places remain, and
    // AddTetraheadron would refuse anything further.
    t.Tetrahedrons.resize(size_t(last + 1));
  }
}

// The hull face chosen for an outside point: the corners' area weights, how far each corner
// travelled along its normal, and where it ended.
struct TExtrapolation {
  int32_t Tetrahedron = -1;
  int32_t Face[3] = {-1, -1, -1};
  double W[3] = {0, 0, 0};
  double Distance[3] = {0, 0, 0};
  TVec3 Shifted[3];
};

// Slides the corners of each external face along their vertex normals until the face's plane
// passes through the point, then checks whether the point lies in the moved triangle. The first
// face that fits is taken.
bool FindExtrapolatedTetrahedron(const TTetrahedralization& t, const TBGRAPixel128& point, TExtrapolation& found) {
  const TVec3 p = Vec(point);
  for (int32_t i = 0; i < t.Count; ++i) {
    const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    if (!Live(e) || !e.HasExternal) continue;
    if (!IndicesValid(t, e)) {
      ShowMessageProc(IndexErrorText(t, "Error in FindExtrapolatedTetrahedron, I=", i));
      continue;
    }
    for (int32_t k = 0; k < 4; ++k) {
      if (!e.External[k]) continue;
      int32_t v[3];
      GetTetrahedronFace(e, k, v[0], v[1], v[2]);
      const TVec3 a = Vec(Src(t, v[0])), b = Vec(Src(t, v[1])), c = Vec(Src(t, v[2]));
      // Left at its full length on purpose: the length appears above and below the division for f
      // and cancels.
      const TVec3 nf = Cross(b - a, c - a);
      const TVec3 x[3] = {a, b, c};
      TVec3 shifted[3];
      bool ahead = true;
      for (int32_t m = 0; m < 3; ++m) {
        const TVec3 normal = Vec(t.Normals[size_t(v[m])]);
        const double d = Dot(nf, normal);
        // The normal runs along the face's plane and would never carry the corner to the point.
        // The corner is put at the origin and not divided by a vanishing d.
        if (std::fabs(d) <= 1e-9) {
          shifted[m] = TVec3{};
          continue;
        }
        // Solves nf . (x + normal * f - p) = 0 for f. For a face in the plane z = 1 with normals
        // along z and p at z = 1.5, f is 0.5.
        const double f = -Dot(nf, x[m] - p) / d;
        // A negative shift means that the point lies behind this corner, as it does for faces on
        // the far side of the hull.
        if (f < 0) ahead = false;
        shifted[m] = x[m] + normal * f;
      }
      if (!ahead) continue;
      const double a0 = TriangleArea(shifted[0], shifted[1], shifted[2]);
      const double wa = TriangleArea(p, shifted[1], shifted[2]);
      const double wb = TriangleArea(p, shifted[0], shifted[2]);
      const double wc = TriangleArea(p, shifted[0], shifted[1]);
      // The three part triangles add up to the whole when the point is inside and to more when it
      // is outside; 0.001 absorbs rounding at the edges. The negated form also rejects a NaN.
      if (!(a0 + 0.001 >= wa + wb + wc)) continue;
      found = TExtrapolation{};
      found.Tetrahedron = i;
      // A triangle that has shrunk to nothing leaves the weights at 0 and avoids a division by
      // zero.
      if (a0 > 1e-33) {
        found.W[0] = wa / a0;
        found.W[1] = wb / a0;
        found.W[2] = wc / a0;
      }
      for (int32_t m = 0; m < 3; ++m) {
        found.Face[m] = v[m];
        found.Distance[m] = Length(x[m] - shifted[m]);
        found.Shifted[m] = shifted[m];
      }
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- The record ------------------------------------------------------------

void TTetrahedralization::Init() {
  // Drops the lists and the results of the last lookup only; the mesh arrays are emptied by
  // SetData through Clear.
  TImage128::Dispose(Pairs.Source.I);
  TImage128::Dispose(Pairs.Target.I);
  for (int32_t& f : LastFace) f = -1;
  LastTetrahedron = LastExtrapolatedTetrahedron = -1;
}

bool TTetrahedralization::SetData(const TImage128& src, const TImage128& dest, const std::vector<bool>& flags) {
  try {
    Clear();
    // Lists that do not pair up would index past the shorter one.
    if (src.Size != dest.Size || int64_t(flags.size()) < src.Size || !src.Data || !dest.Data) {
      ShowMessageProc("Exception in TTetrahedralization.SetData");
      return false;
    }
    const int32_t n = int32_t(src.Size);
    TImage128::Alloc(Pairs.Source.I, n, 1);
    TImage128::Alloc(Pairs.Target.I, n, 1);
    TImage128::Copy(Pairs.Source.I, src);
    TImage128::Copy(Pairs.Target.I, dest);
    // Reserves every element the construction may use, all of them free at first, because
    // AddTetraheadron does not enlarge the array.
    Tetrahedrons.assign(size_t(n) * size_t(n) * 2, TTetrahedron{});
    // One or two flags are too few to trust as a grey axis. They are discarded, and
    // CalcColorBodyCenter chooses neutrals from the targets.
    const int32_t set = int32_t(std::count(flags.begin(), flags.begin() + n, true));
    Pairs.Neutral.assign(size_t(n), false);
    if (set >= 3) std::copy(flags.begin(), flags.begin() + n, Pairs.Neutral.begin());
    Closed.assign(size_t(n), false);
    Used.assign(size_t(n), false);
    CalcColorBodyCenter(*this);
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TTetrahedralization.SetData");
    Clear();
    return false;
  }
}

void TTetrahedralization::Clear() {
  TImage128::Dispose(Pairs.Source.I);
  TImage128::Dispose(Pairs.Target.I);
  Pairs.Neutral.clear();
  Tetrahedrons.clear();
  // The element array grows with the square of the pair count, 2,000,000 places for 1000 pairs, so
  // its memory is given back and not only marked empty.
  Tetrahedrons.shrink_to_fit();
  Normals.clear();
  Slopes.clear();
  Closed.clear();
  Used.clear();
  Count = 0;
  // A radius that is not positive switches off the distance check in
  // FindTetrahedronInTetrahedralization until CalcNormals has measured the new mesh.
  Radius = -1;
  for (int32_t& f : LastFace) f = -1;
  Index.reset();
}

// ---- Geometry --------------------------------------------------------------

// The containment tests compare these determinants with thresholds far
// below double's rounding noise (a point on an edge must give exactly 0,
// not -1e-17), so they are computed in extended precision. Differences and
// products of float coordinates are then exact or nearly so.
namespace {

using TExt = long double;

// Six times the signed volume of the tetrahedron o, p, q, r. Exchanging two points flips the sign,
// which is what the containment tests read.
TExt TripleProduct(const TBGRAPixel128& o, const TBGRAPixel128& p, const TBGRAPixel128& q, const TBGRAPixel128& r) {
  const TExt ax = TExt(p.R) - o.R, ay = TExt(p.G) - o.G, az = TExt(p.B) - o.B;
  const TExt bx = TExt(q.R) - o.R, by = TExt(q.G) - o.G, bz = TExt(q.B) - o.B;
  const TExt cx = TExt(r.R) - o.R, cy = TExt(r.G) - o.G, cz = TExt(r.B) - o.B;
  return ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
}

}  // namespace

// For black and the three pure primaries in the order R, G, B the result is 1, and the volume is
// 1/6; with two points exchanged it is -1.
double Det4(const TBGRAPixel128& p0, const TBGRAPixel128& p1, const TBGRAPixel128& p2, const TBGRAPixel128& p3) {
  // Subtracting the first row from the others leaves the 3 x 3 determinant
  // of the differences.
  return double(TripleProduct(p0, p1, p2, p3));
}

double TetrahedronVolume(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                         const TBGRAPixel128& d) {
  const TExt v = TripleProduct(d, a, b, c);
  return double((v < 0 ? -v : v) / 6);
}

// Distances are measured along a unit normal, and a point within 0.001 of the plane counts as
// lying on it. A degenerate triangle has a zero normal and therefore gives 0 for any point.
int32_t PlaneSide(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c, const TBGRAPixel128& p) {
  const TVec3 n = Normalized(Cross(Vec(b) - Vec(a), Vec(c) - Vec(a)));
  const double s = Dot(Vec(p) - Vec(a), n);
  if (std::fabs(s) < 0.001) return 0;
  return s > 0 ? 1 : -1;
}

// Replaces each corner by p in turn: p is inside when the four determinants carry the sign of the
// whole. The box test in front only saves work. Points on a face count as inside, which AddVertex
// needs to split both neighbours.
bool PointInTetrahedron(const TBGRAPixel128& p, const TBGRAPixel128& a, const TBGRAPixel128& b,
                        const TBGRAPixel128& c, const TBGRAPixel128& d) {
  if ((p.R < a.R && p.R < b.R && p.R < c.R && p.R < d.R) || (p.R > a.R && p.R > b.R && p.R > c.R && p.R > d.R) ||
      (p.G < a.G && p.G < b.G && p.G < c.G && p.G < d.G) || (p.G > a.G && p.G > b.G && p.G > c.G && p.G > d.G) ||
      (p.B < a.B && p.B < b.B && p.B < c.B && p.B < d.B) || (p.B > a.B && p.B > b.B && p.B > c.B && p.B > d.B))
    return false;
  const double d0 = Det4(a, b, c, d);
  if (d0 == 0) return false;
  double k[4] = {Det4(p, b, c, d), Det4(a, p, c, d), Det4(a, b, p, d), Det4(a, b, c, p)};
  for (double& v : k) {
    if (d0 < 0) v /= d0;
    if (v < -9e-19) return false;
  }
  return true;
}

// True means only that the colour passed the rough box test and the tetrahedron is not flat.
// Whether it is inside depends on w, the smallest barycentric weight: callers test w >= 0 or allow
// a small negative value.
bool ColorInsideTetrahedron(const TBGRAPixel128& p, const TBGRAPixel128& v0, const TBGRAPixel128& v1,
                            const TBGRAPixel128& v2, const TBGRAPixel128& v3, double& w) {
  w = 0;
  if ((p.R < v0.R && p.R < v1.R && p.R < v2.R && p.R < v3.R) ||
      (p.R > v0.R && p.R > v1.R && p.R > v2.R && p.R > v3.R))
    return false;
  if ((p.G < v0.G && p.G < v1.G && p.G < v2.G && p.G < v3.G) ||
      (p.G > v0.G + 1e-4 && p.G > v1.G + 1e-4 && p.G > v2.G && p.G > v3.G))
    return false;
  if ((p.B < v0.B && p.B < v1.B && p.B < v2.B && p.B < v3.B) ||
      (p.B > v0.B + 1e-4 && p.B > v1.B + 1e-4 && p.B > v2.B + 1e-4 && p.B > v3.B + 1e-4))
    return false;
  double d0 = Det4(v3, v2, v1, v0);
  if (d0 == 0) return false;
  double k[4] = {Det4(v3, v2, v1, p), Det4(v3, v2, p, v0), Det4(v3, p, v1, v0), Det4(p, v2, v1, v0)};
  // Flipping the whole and the parts together leaves their ratios alone, so w does not depend on
  // the winding of the vertices.
  if (d0 < 0) {
    d0 = -d0;
    for (double& v : k) v = -v;
  }
  for (double& v : k)
    if (std::fabs(v) < 4e-10) v = 0;
  w = *std::min_element(k, k + 4) / d0;
  return true;
}

// A corner's weight is the volume with p in its place over the whole volume. The weights sum to 1,
// and the centroid gets 0.25 of each target. Outside, some weights turn negative and the mix goes
// on linearly. A flat tetrahedron returns a default pixel.
TBGRAPixel128 TetrahedronInterpolate(const TBGRAPixel128& p, const TBGRAPixel128 v[4], const TBGRAPixel128 t[4]) {
  TBGRAPixel128 result;
  const double s = Det4(v[3], v[2], v[1], v[0]);
  if (s == 0) return result;
  const double w[4] = {Det4(v[3], v[2], v[1], p) / s, Det4(v[3], v[2], p, v[0]) / s, Det4(v[3], p, v[1], v[0]) / s,
                       Det4(p, v[2], v[1], v[0]) / s};
  double b = 0, g = 0, r = 0, a = 0;
  for (int k = 0; k < 4; ++k) {
    b += w[k] * t[k].B;
    g += w[k] * t[k].G;
    r += w[k] * t[k].R;
    a += w[k] * t[k].A;
  }
  result.B = float(b), result.G = float(g), result.R = float(r), result.A = float(a);
  return result;
}

namespace {

// A triangle prepared for crossing tests: what SegmentCrossesTriangle
// computes from the triangle alone, computed once for all the segments
// tested against it.
struct TFacePlane {
  TBGRAPixel128 A, B, C;
  TVec3 VA, VB, VC, N, EdgeAB, EdgeBC, EdgeCA;

  TFacePlane(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c) : A(a), B(b), C(c) {
    VA = Vec(a), VB = Vec(b), VC = Vec(c);
    N = Normalized(Cross(VB - VA, VC - VA));
    // The unit normal crossed with an edge points into the triangle, so a product of 0 or more in
    // Crossed means the inner side of that edge.
    EdgeAB = Cross(N, VB - VA);
    EdgeBC = Cross(N, VC - VB);
    EdgeCA = Cross(N, VA - VC);
  }

  // True when the segment goes through the triangle from one side to the other. Merely touching
  // the plane with an end does not count.
  bool Crossed(const TBGRAPixel128& p, const TBGRAPixel128& q) const {
    if ((p.R > A.R && p.R > B.R && p.R > C.R && q.R > A.R && q.R > B.R && q.R > C.R) ||
        (p.R < A.R && p.R < B.R && p.R < C.R && q.R < A.R && q.R < B.R && q.R < C.R) ||
        (p.G > A.G && p.G > B.G && p.G > C.G && q.G > A.G && q.G > B.G && q.G > C.G) ||
        (p.G < A.G && p.G < B.G && p.G < C.G && q.G < A.G && q.G < B.G && q.G < C.G) ||
        (p.B > A.B && p.B > B.B && p.B > C.B && q.B > A.B && q.B > B.B && q.B > C.B) ||
        (p.B < A.B && p.B < B.B && p.B < C.B && q.B < A.B && q.B < B.B && q.B < C.B))
      return false;
    const TVec3 vp = Vec(p), vq = Vec(q);
    double dq = Dot(vq - VA, N);
    // Ends this close are taken as lying on the plane. Otherwise rounding would make neighbours
    // that share a corner or a face appear to cut each other.
    if (std::fabs(dq) < 4e-8) dq = 0;
    double dp = Dot(vp - VA, N);
    if (std::fabs(dp) < 3e-8) dp = 0;
    if (!(dp * dq < 0)) return false;
    // The distance falls linearly along the segment: with dp = 1 and dq = -3 the factor is 3/4, so
    // the crossing lies three quarters of the way from q to p.
    const TVec3 x = vq + (vp - vq) * (-dq / (dp - dq));
    return Dot(EdgeAB, x - VA) >= 0 && Dot(EdgeBC, x - VB) >= 0 && Dot(EdgeCA, x - VC) >= 0;
  }
};

// Tests the six edges of one element against the four faces of the other. This covers one
// direction only, so TetrahedraIntersect calls it both ways round.
bool EdgesCrossFaces(const TTetrahedralization& t, const TTetrahedron& edges, const TTetrahedron& faces) {
  static constexpr int32_t kEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int32_t f = 0; f < 4; ++f) {
    int32_t a, b, c;
    GetTetrahedronFace(faces, f, a, b, c);
    const TFacePlane plane(Src(t, a), Src(t, b), Src(t, c));
    for (const auto& e : kEdges)
      if (plane.Crossed(Src(t, edges.V[e[0]]), Src(t, edges.V[e[1]]))) return true;
  }
  return false;
}

bool VertexOfOneInOther(const TTetrahedralization& t, const TTetrahedron& one, const TTetrahedron& other) {
  for (int32_t v : one.V)
    if (!HasVertex(other, v) && PointInTetrahedron(Src(t, v), Src(t, other.V[0]), Src(t, other.V[1]),
                                                   Src(t, other.V[2]), Src(t, other.V[3])))
      return true;
  return false;
}

}  // namespace

bool SegmentCrossesTriangle(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                            const TBGRAPixel128& p, const TBGRAPixel128& q) {
  return TFacePlane(a, b, c).Crossed(p, q);
}

bool TetrahedraIntersect(const TTetrahedralization& t, const TTetrahedron& t1, const TTetrahedron& t2) {
  for (int k = 0; k < 3; ++k)
    if (t1.Bounds[k] < t2.Bounds[k + 3] || t2.Bounds[k] < t1.Bounds[k + 3]) return false;
  return VertexOfOneInOther(t, t1, t2) || VertexOfOneInOther(t, t2, t1) || EdgesCrossFaces(t, t1, t2) ||
         EdgesCrossFaces(t, t2, t1);
}

std::vector<std::pair<int32_t, int32_t>> CheckTetrahedraIntersections(const TTetrahedralization& t) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  const int32_t live = std::min<int32_t>(t.Count, int32_t(t.Tetrahedrons.size()));
  // Compares every live pair once, lower index first, so the time grows with the square of the
  // element count.
  for (int32_t i = 0; i < live; ++i) {
    const TTetrahedron& a = t.Tetrahedrons[size_t(i)];
    if (!Live(a) || !IndicesValid(t, a)) continue;
    for (int32_t j = i + 1; j < live; ++j) {
      const TTetrahedron& b = t.Tetrahedrons[size_t(j)];
      if (Live(b) && IndicesValid(t, b) && TetrahedraIntersect(t, a, b)) pairs.emplace_back(i, j);
    }
  }
  return pairs;
}

// Face f leaves out corner 3 - f. As stored vertices ascend, so do a, b and c, and FaceKey relies
// on that.
bool GetTetrahedronFace(const TTetrahedron& t, int32_t face, int32_t& a, int32_t& b, int32_t& c) {
  switch (face) {
    case 0: a = t.V[0], b = t.V[1], c = t.V[2]; return true;
    case 1: a = t.V[0], b = t.V[1], c = t.V[3]; return true;
    case 2: a = t.V[0], b = t.V[2], c = t.V[3]; return true;
    case 3: a = t.V[1], b = t.V[2], c = t.V[3]; return true;
    default:
      ShowMessageProc("Error in GetTetrahedronFace, F=" + std::to_string(face));
      a = b = c = -1;
      return false;
  }
}

std::string TetrahedronToText(const TTetrahedron& t) {
  return "(" + std::to_string(t.V[0]) + ", " + std::to_string(t.V[1]) + ", " + std::to_string(t.V[2]) + ", " +
         std::to_string(t.V[3]) + ")";
}

// ---- The mesh --------------------------------------------------------------

bool CalcColorBodyCenter(TTetrahedralization& t) {
  const int32_t n = t.VertexCount();
  std::vector<bool>& neutral = t.NeutralFlags();
  // With fewer than three flags the neutrals are chosen by the saturation of the targets. The
  // threshold doubles until more than 4 (or 7 for over 24 pairs) qualify: if 3 pass at 0.06 and 5
  // at 0.12, it stops at 0.12. If no threshold yields enough, the flags of the last one stand.
  if (std::count(neutral.begin(), neutral.end(), true) < 3) {
    const int32_t enough = n <= 24 ? 4 : 7;
    for (double threshold : {0.06, 0.12, 0.24, 0.48, 0.96}) {
      int32_t flagged = 0;
      for (int32_t i = 0; i < n; ++i) {
        neutral[size_t(i)] = Weighted(t, i) && PixelSaturationF(Dst(t, i)) < threshold;
        flagged += neutral[size_t(i)];
      }
      if (flagged > enough) break;
    }
  }
  double r = 0, g = 0, b = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i)
    if (neutral[size_t(i)] && Weighted(t, i)) {
      r += Src(t, i).R, g += Src(t, i).G, b += Src(t, i).B;
      ++count;
    }
  // Without a weighted neutral both centres keep their earlier values.
  if (count == 0) return false;
  t.Center = TBGRAPixel128{};
  t.Center.R = float(r / count), t.Center.G = float(g / count), t.Center.B = float(b / count);
  // BodyCenter stays put during lookups, while Center is moved for each extrapolated colour.
  t.BodyCenter = t.Center;
  return true;
}

void FindExternalFaces(TTetrahedralization& t) {
  const int32_t n = t.VertexCount();
  // Starts normals and slopes from zero, so CalcNormals has to run before they are used again.
  t.Normals.assign(size_t(n), TBGRAPixel128{});
  t.Slopes.assign(size_t(n), TBGRAPixel128{});
  CalcColorBodyCenter(t);
  for (int32_t i = 0; i < t.Count; ++i) {
    TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    for (uint8_t& x : e.External) x = 0;
    if (!Live(e)) continue;
    for (int32_t k = 0; k < 4; ++k) {
      int32_t a, b, c;
      GetTetrahedronFace(e, k, a, b, c);
      int32_t plus = 0, minus = 0;
      for (int32_t j = 0; j < n && !(plus && minus); ++j) {
        if (!(Src(t, j).A > 0.5f) || j == a || j == b || j == c) continue;
        const int32_t side = PlaneSide(Src(t, a), Src(t, b), Src(t, c), Src(t, j));
        plus += side > 0;
        minus += side < 0;
      }
      // A face with sources on both sides is interior. Vertices on its plane, within PlaneSide's
      // tolerance, do not decide.
      if (plus && minus) continue;
      e.External[k] = 1;
      // Alpha counts the external faces at a vertex; CalcNormals gives a direction only where the
      // count is at least 1.
      for (int32_t v : {a, b, c}) t.Normals[size_t(v)].A += 1;
    }
  }
}

bool CalcNormals(TTetrahedralization& t) {
  const int32_t n = t.VertexCount();
  if (t.Normals.empty()) return false;
  if (int32_t(t.Normals.size()) != n)
    ShowMessageProc("Error in CalcNormals: Sizes differ: " + std::to_string(t.Normals.size()) + " and " +
                    std::to_string(n));
  t.Slopes.resize(t.Normals.size());
  float radius = 0;
  for (int32_t i = 0; i < n; ++i)
    if (Weighted(t, i)) radius = std::max(radius, PixelDistanceF(Src(t, i), t.Center));
  t.Radius = radius;
  if (radius < 1e-4f) return false;
  const int32_t m = std::min(n, int32_t(t.Normals.size()));
  for (int32_t i = 0; i < m; ++i) {
    TBGRAPixel128& normal = t.Normals[size_t(i)];
    // Alpha is left alone because it holds the external face count, which later calls about other
    // centres need again.
    normal.R = normal.G = normal.B = 0;
    if (std::nearbyint(normal.A) < 1) continue;
    const TBGRAPixel128& s = Src(t, i);
    TBGRAPixel128 grey;
    SetLuminanceDiamond(t.Center, grey, PixelLumaF(s));
    // The normal starts halfway between the centre and the point SetLuminanceDiamond gives for the
    // vertex's luma, so it leans partly toward the vertex's own lightness.
    const TVec3 mid = Vec(t.Center) * 0.5 + Vec(grey) * 0.5;
    const TVec3 dir = Normalized(Vec(s) - mid);
    normal.R = float(dir.x), normal.G = float(dir.y), normal.B = float(dir.z);
    // The slope is the change of target colour over a step of 0.1 inward: a target of 0.9 against
    // 0.85 inside gives 0.5 per unit.
    const TVec3 inner = Vec(s) - Vec(normal) * 0.1;
    const double len = Length(inner - Vec(s));
    // The lookup must be restricted to the inside: an extrapolation would call CalcNormals again
    // and recurse.
    const TBGRAPixel128 x = TetrahedralizationCalcColor(t, Pixel(inner, 0), true, true, false);
    TBGRAPixel128& slope = t.Slopes[size_t(i)];
    slope = TBGRAPixel128{};
    if (len > 0) {
      const TBGRAPixel128& target = Dst(t, i);
      slope.R = float((double(target.R) - x.R) / len);
      slope.G = float((double(target.G) - x.G) / len);
      slope.B = float((double(target.B) - x.B) / len);
      // A slope of 1 in alpha makes the extrapolated alpha the weighted distance from the hull.
      slope.A = 1;
    }
  }
  return true;
}

bool CalcTetrahedralization(TTetrahedralization& t, bool report, bool view, const TTetrahedralizationProgress& progress,
                            float stored, bool viewSteps) {
  t.Index.reset();
  const int32_t n = t.VertexCount();
  t.ExtrapolationLimit = stored;
  if (n < 4) {
    ShowMessageProc("Not enough data for tetrahedralization!");
    return false;
  }
  try {
    t.Used.assign(size_t(n), false);
    if (t.Closed.size() != size_t(n)) t.Closed.assign(size_t(n), false);
    t.Radius = -1;
    t.Center = TBGRAPixel128{};
    ResetMesh(t);
    // Seeds the mesh with the first weighted vertices, in list order, that span a volume, so the
    // pair order decides where growth begins. If AddTetraheadron refuses the element as too small,
    // the search continues with the next third vertex.
    for (int32_t i = 0; i < n && t.Count == 0; ++i) {
      if (!Weighted(t, i)) continue;
      for (int32_t j = i + 1; j < n && t.Count == 0; ++j) {
        if (!Weighted(t, j)) continue;
        for (int32_t k = j + 1; k < n && t.Count == 0; ++k) {
          if (!Weighted(t, k)) continue;
          for (int32_t l = k + 1; l < n; ++l) {
            if (!Weighted(t, l) || !(TetrahedronVolume(Src(t, i), Src(t, j), Src(t, k), Src(t, l)) > 0)) continue;
            AddTetraheadron(t, i, j, k, l);
            break;
          }
        }
      }
    }
    if (t.Count == 0) {
      ShowMessageProc("Error: point data is singular.");
      return false;
    }
    if (viewSteps) ShowTetrahedralization(t, false, 0.5f, 0.5f, 0.5f);
    int64_t added = 0;
    // After each success the scan starts over from the first pair, since a vertex refused before
    // may be reachable from the larger mesh. It ends when a whole pass adds nothing.
    for (bool grew = true; grew;) {
      grew = false;
      for (int32_t j = 0; j < n; ++j) {
        if (!Weighted(t, j) || t.Used[size_t(j)]) continue;
        // Later vertices cost more, so progress follows the square of the share done: 40 of 100
        // vertices shows 16 percent.
        if (added % 4 == 0 && progress) progress(int32_t(added * added * 100 / (int64_t(n) * n)));
        if (AddVertex(t, j, false)) {
          ++added;
          grew = true;
          if (viewSteps) ShowTetrahedralization(t, false, 0.5f, 0.5f, 0.5f);
          break;
        }
      }
    }
    // A last attempt for the vertices still left out, this time with their failures reported if
    // asked.
    for (int32_t j = 0; j < n; ++j)
      if (Weighted(t, j) && !t.Used[size_t(j)]) AddVertex(t, j, report);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in CalcTetrahedralization, NumT=" + std::to_string(t.Count));
  }
  FindExternalFaces(t);
  if (!CalcColorBodyCenter(t)) {
    ShowMessageProc("Failed to calculate color body center. Please check your source data.");
    return false;
  }
  if (!CalcNormals(t)) {
    ShowMessageProc("Failed to calculate normals. Please check your source data.");
    if (report) ShowTetrahedralization(t, false, 0.5f, 0.5f, 0.5f);
    return false;
  }
  MarkExternalTetrahedra(t, true);
  if (view) {
    FindExternalFaces(t);
    ShowTetrahedralization(t, false, 0.5f, 0.5f, 0.5f);
  }
  return true;
}

// ---- Lookups ---------------------------------------------------------------

int32_t FindTetrahedronInTetrahedralization(TTetrahedralization& t, const TBGRAPixel128& c) {
  try {
    // Center and Radius belong together: a radius measured about another centre could reject
    // colours that the mesh holds.
    if (t.Radius > 0 && PixelDistanceF(c, t.Center) > t.Radius) return -1;
    if (c.R > 3) ShowMessageProc("Find tetrahedron: Color is too far outside of 0-1 gamut!");
    if (t.Index) {
      size_t cell = 0;
      // The grid encloses every element with a margin, so a colour outside it needs no further
      // search.
      if (!t.Index->Cell(c, cell)) return -1;
      for (int32_t i : t.Index->Lists[cell]) {
        TTetrahedron& e = t.Tetrahedrons[size_t(i)];
        double w = 0;
        if (ColorInsideTetrahedron(c, Src(t, e.V[0]), Src(t, e.V[1]), Src(t, e.V[2]), Src(t, e.V[3]), w) && w >= 0)
          return i;
      }
      return -1;
    }
    for (int32_t i = 0; i < t.Count; ++i) {
      TTetrahedron& e = t.Tetrahedrons[size_t(i)];
      if (!Live(e)) continue;
      if (!IndicesValid(t, e)) {
        ShowMessageProc(IndexErrorText(t, "Error in FindTetrahedronInTetrahedralization, I=", i));
        return -1;
      }
      double w = 0;
      if (ColorInsideTetrahedron(c, Src(t, e.V[0]), Src(t, e.V[1]), Src(t, e.V[2]), Src(t, e.V[3]), w) && w >= 0) {
        std::sort(e.V, e.V + 4);
        return i;
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in FindTetrahedronInTetrahedralization");
  }
  return -1;
}

namespace {

// The neutral vertices whose lumas enclose L (the darker one below L, the
// lighter one at or above it; -1 for a side that has none) and where L lies
// between them.
struct TNeutralSpan {
  int32_t Lower = -1, Upper = -1;
  double S = 0.5;
};

// For L = 0.5 and neutral lumas 0.2, 0.4 and 0.8 the span runs from 0.4 to 0.8 with S = 0.25. A
// luma equal to L goes to the upper side.
TNeutralSpan NeutralSpanAt(const TTetrahedralization& t, float l) {
  const int32_t n = std::min(t.VertexCount(), int32_t(t.NeutralFlags().size()));
  TNeutralSpan span;
  float lowerLuma = 0, upperLuma = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!t.NeutralFlags()[size_t(i)]) continue;
    const float y = PixelLumaF(Src(t, i));
    if (y < l) {
      if (span.Lower < 0 || y > lowerLuma) span.Lower = i, lowerLuma = y;
    } else if (span.Upper < 0 || y < upperLuma) {
      span.Upper = i, upperLuma = y;
    }
  }
  const double width = double(upperLuma) - lowerLuma;
  if (span.Lower >= 0 && span.Upper >= 0 && width > 0) span.S = (double(l) - lowerLuma) / width;
  return span;
}

// The colour of Colours (the sources or the targets) along Span.
TBGRAPixel128 AlongNeutralSpan(const TImage128& colours, const TNeutralSpan& span) {
  // Beyond the darkest or lightest neutral the nearest one is used unchanged. The caller must make
  // sure that at least one side exists.
  if (span.Lower < 0 || span.Upper < 0) return colours.Data[span.Lower >= 0 ? span.Lower : span.Upper];
  const TBGRAPixel128 &p = colours.Data[span.Lower], &q = colours.Data[span.Upper];
  const double s = span.S;
  TBGRAPixel128 out;
  out.B = float((1 - s) * p.B + s * q.B);
  out.G = float((1 - s) * p.G + s * q.G);
  out.R = float((1 - s) * p.R + s * q.R);
  out.A = float((1 - s) * p.A + s * q.A);
  return out;
}

}  // namespace

bool CalcNeutralAtLuminance(const TTetrahedralization& t, float l, TBGRAPixel128& out) {
  const TNeutralSpan span = NeutralSpanAt(t, l);
  if (span.Lower >= 0 || span.Upper >= 0) {
    out = AlongNeutralSpan(t.SrcColors(), span);
    return true;
  }
  ShowMessageProc("Error in CalcNeutralAtLuminance, L=" + FloatToStrGeneral(l));
  return false;
}

namespace {

TBGRAPixel128 InterpolateInTetrahedron(const TTetrahedralization& t, int32_t index, const TBGRAPixel128& p) {
  const TTetrahedron& e = t.Tetrahedrons[size_t(index)];
  const TBGRAPixel128 v[4] = {Src(t, e.V[0]), Src(t, e.V[1]), Src(t, e.V[2]), Src(t, e.V[3])};
  const TBGRAPixel128 d[4] = {Dst(t, e.V[0]), Dst(t, e.V[1]), Dst(t, e.V[2]), Dst(t, e.V[3])};
  return TetrahedronInterpolate(p, v, d);
}

}  // namespace

namespace {

// How far (in barycentric weight) a point may lie outside a tetrahedron and
// still be interpolated in it. A neutral point on a hull edge, mixed from two
// vertices in floats, lands a few roundings outside every tetrahedron that
// shares the edge (weights near -1e-6); it lies on the mesh all the same.
constexpr double kRoundingOutside = 1e-5;

// The tetrahedron P lies least outside of, when that is within the rounding
// tolerance; -1 otherwise.
int32_t TetrahedronWithinRounding(const TTetrahedralization& t, const TBGRAPixel128& p) {
  int32_t best = -1;
  double bestWeight = -kRoundingOutside;
  for (int32_t i = 0; i < t.Count; ++i) {
    const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    if (!Live(e) || !IndicesValid(t, e)) continue;
    double w = 0;
    // Accepts a smallest weight down to -1e-5 and keeps the best one, where the ordinary search
    // demands at least 0.
    if (ColorInsideTetrahedron(p, Src(t, e.V[0]), Src(t, e.V[1]), Src(t, e.V[2]), Src(t, e.V[3]), w) &&
        w >= bestWeight)
      best = i, bestWeight = w;
  }
  return best;
}

}  // namespace

TBGRAPixel128 InterpolateAtPoint(TTetrahedralization& t, const TBGRAPixel128& p) {
  int32_t i = FindTetrahedronInTetrahedralization(t, p);
  // The tolerant scan visits every element, so it runs only after the ordinary search has failed.
  if (i < 0) i = TetrahedronWithinRounding(t, p);
  if (i >= 0) return InterpolateInTetrahedron(t, i, p);
  TBGRAPixel128 none;
  // Marks a failure; TetrahedralizationCalcColor recognises it by a red below -100.
  none.R = -1000;
  return none;
}

// Sorts the finished elements into a grid by their bounds and lists the hull vertices for the
// normals cache. It has to run after the last change to the mesh, as later elements would not be
// found.
void IndexTetrahedralization(TTetrahedralization& t) {
  auto index = std::make_shared<TTetrahedralizationIndex>();
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  for (int32_t i = 0; i < t.Count; ++i) {
    const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    for (int m = 0; m < 3; ++m) {
      high[m] = std::max(high[m], e.Bounds[m]);
      low[m] = std::min(low[m], e.Bounds[m + 3]);
    }
  }
  // Wider than any tolerance of the containment test, so that every
  // tetrahedron that could accept a colour is listed in its cell.
  constexpr float kMargin = 1e-3f;
  // The side grows with the cube root of the count: 1000 elements give about 15 cells a side. The
  // cap of 48 limits the grid to 110592 lists.
  index->Cells = std::clamp(int32_t(std::cbrt(double(std::max(t.Count, 1))) * 1.5), 1, 48);
  for (int m = 0; m < 3; ++m) {
    // The grid reaches two margins past the mesh while element boxes are widened by one, so the
    // widened boxes stay inside it.
    index->Low[m] = low[m] - 2 * kMargin;
    index->Step[m] = std::max((high[m] - low[m] + 4 * kMargin) / float(index->Cells), 1e-6f);
  }
  const int32_t cells = index->Cells;
  index->Lists.resize(size_t(cells) * size_t(cells) * size_t(cells));
  auto clampCell = [cells](double x) { return std::clamp(int32_t(std::floor(x)), 0, cells - 1); };
  for (int32_t i = 0; i < t.Count; ++i) {
    const TTetrahedron& e = t.Tetrahedrons[size_t(i)];
    if (!Live(e)) continue;
    int32_t from[3], to[3];
    for (int m = 0; m < 3; ++m) {
      from[m] = clampCell((double(e.Bounds[m + 3]) - kMargin - index->Low[m]) / index->Step[m]);
      to[m] = clampCell((double(e.Bounds[m]) + kMargin - index->Low[m]) / index->Step[m]);
    }
    for (int32_t z = from[2]; z <= to[2]; ++z)
      for (int32_t y = from[1]; y <= to[1]; ++y)
        for (int32_t x = from[0]; x <= to[0]; ++x)
          index->Lists[(size_t(z) * size_t(cells) + size_t(y)) * size_t(cells) + size_t(x)].push_back(i);
  }
  // The same test by which CalcNormals picks its vertices, so the cache covers exactly those that
  // get a normal.
  for (int32_t v = 0; v < int32_t(t.Normals.size()); ++v)
    if (!(std::nearbyint(t.Normals[size_t(v)].A) < 1)) index->HullVertices.push_back(v);
  t.Index = std::move(index);
}

namespace {

// CalcNormals about the new Center. Its result depends only on the centre
// and the mesh, so an indexed mesh keeps it per centre; a refusal changes
// nothing but Radius and is simply repeated.
void MoveNormalsToCenter(TTetrahedralization& t) {
  if (!t.Index || t.Normals.size() != size_t(t.VertexCount())) {
    CalcNormals(t);
    return;
  }
  TTetrahedralizationIndex& index = *t.Index;
  const TTetrahedralizationIndex::TKey key = TTetrahedralizationIndex::Key(t.Center);
  const auto found = index.Normals.find(key);
  if (found != index.Normals.end()) {
    const TTetrahedralizationIndex::TNormalsEntry& entry = found->second;
    for (size_t k = 0; k < index.HullVertices.size(); ++k) {
      const size_t v = size_t(index.HullVertices[k]);
      TBGRAPixel128& normal = t.Normals[v];
      // Alpha is not restored, because the face count does not depend on the centre.
      normal.R = entry.Normals[k].R, normal.G = entry.Normals[k].G, normal.B = entry.Normals[k].B;
      t.Slopes[v] = entry.Slopes[k];
    }
    t.Radius = entry.Radius;
    return;
  }
  if (!CalcNormals(t)) return;
  TTetrahedralizationIndex::TNormalsEntry entry;
  entry.Radius = t.Radius;
  for (int32_t v : index.HullVertices) {
    entry.Normals.push_back(t.Normals[size_t(v)]);
    entry.Slopes.push_back(t.Slopes[size_t(v)]);
  }
  index.Normals.emplace(key, std::move(entry));
}

}  // namespace

// Tries the mesh first, where the targets are mixed and alpha is 0. Outside, it finds a neutral
// near the colour's lightness, turns the normals about it and extends a hull face, with alpha
// telling the distance. If no face fits, alpha is -1 and the colour is the one found for the
// neutral.
TBGRAPixel128 TetrahedralizationCalcColor(TTetrahedralization& t, const TBGRAPixel128& c, bool report,
                                          bool insideOnly, bool view) {
  TBGRAPixel128 result;
  try {
    for (int32_t& f : t.LastFace) f = -1;
    const int32_t inside = FindTetrahedronInTetrahedralization(t, c);
    if (inside >= 0) {
      t.LastTetrahedron = inside;
      result = InterpolateInTetrahedron(t, inside, c);
      result.A = 0;
      return result;
    }
    if (insideOnly) return result;
    TBGRAPixel128 neutral;
    const float luma = PixelLumaF(c), bodyLuma = PixelLumaF(t.BodyCenter);
    bool placed = false;
    float tried = luma;
    for (int32_t i = 0; i <= 10 && !placed; ++i) {
      // Each try takes the neutral nearer the body's centre, so that a grey
      // the mesh does not hold (beside a clipped patch) is not tried again.
      const double k = i / 10.0;
      // For a luma of 0.9 and a body luma of 0.5 the tries are 0.9, 0.86, 0.82 and so on down to
      // 0.5.
      tried = float((1 - k) * luma + k * bodyLuma);
      SetLuminanceDiamond(t.BodyCenter, neutral, tried);
      TBGRAPixel128 grey;
      // A neutral mixed from the flagged sources is preferred, as it follows the chart's own grey
      // axis; otherwise the point from SetLuminanceDiamond stays.
      if (CalcNeutralAtLuminance(t, tried, grey)) neutral = grey;
      result = InterpolateAtPoint(t, neutral);
      placed = result.R > -100;
    }
    // No neutral point in the mesh: the targets' grey at that lightness
    // stands for it, never the marker of a failed interpolation.
    if (!placed) {
      const TNeutralSpan span = NeutralSpanAt(t, tried);
      result = span.Lower >= 0 || span.Upper >= 0 ? AlongNeutralSpan(t.DestColors(), span) : c;
    }
    t.Center = neutral;
    MoveNormalsToCenter(t);
    // Pushes the colour 10 percent further from the centre, from 0.5 to 0.55 for example, so that
    // one lying on the hull falls ahead of a face and not behind it.
    const TVec3 ray = Vec(t.Center) + (Vec(c) - Vec(t.Center)) * 1.1;
    TExtrapolation found;
    if (FindExtrapolatedTetrahedron(t, Pixel(ray, 0), found)) {
      double sum[4] = {0, 0, 0, 0};
      for (int32_t m = 0; m < 3; ++m) {
        const TBGRAPixel128& target = Dst(t, found.Face[m]);
        const TBGRAPixel128& slope = t.Slopes[size_t(found.Face[m])];
        const double d = found.Distance[m];
        // Each corner offers its target plus slope times distance, so 0.9 with slope 0.5 at
        // distance 0.2 gives 1.0; the area weights then mix the three.
        sum[0] += found.W[m] * (double(target.B) + double(slope.B) * d);
        sum[1] += found.W[m] * (double(target.G) + double(slope.G) * d);
        sum[2] += found.W[m] * (double(target.R) + double(slope.R) * d);
        sum[3] += found.W[m] * (0.0 + double(slope.A) * d);
        t.LastFace[m] = found.Face[m];
        t.LastFacePoints[m] = Pixel(found.Shifted[m], 0);
      }
      t.LastExtrapolatedTetrahedron = found.Tetrahedron;
      result.B = float(sum[0]), result.G = float(sum[1]), result.R = float(sum[2]), result.A = float(sum[3]);
      PixelClampF(result);
      return result;
    }
    // Separates a failure from the 0 of an inside colour; FillProfileLUT reads it to stop further
    // reports.
    result.A = -1;
    if (report) ShowMessageProc("Failed to find tetrahedron for color " + PixelToTupleTextDec3F(c));
    if (view) ShowTetrahedralization(t, false, c.R, c.G, c.B);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TetrahedralizationCalcColor");
  }
  return result;
}

// ---- The debug view --------------------------------------------------------

TTetrahedralizationViewProc SetTetrahedralizationViewProc(TTetrahedralizationViewProc proc) {
  // Returns the previous hook, so a caller can put it back afterwards.
  return std::exchange(ViewProc(), proc);
}

void ShowTetrahedralization(const TTetrahedralization& t, bool externalOnly, float r, float g, float b) {
  if (ViewProc()) ViewProc()(t, externalOnly, r, g, b);
}
