#pragma once
// A tetrahedral mesh over the source colours of colour pairs: every weighted
// source colour becomes a vertex, a colour inside the mesh gets the target
// colour interpolated from the four corners of its tetrahedron, and a colour
// outside it is extrapolated from the hull faces along per-vertex normals.
// The profile LUT is built on it. Geometry uses R, G and B as coordinates and
// is computed in double.
//
// Lifecycle: Init, SetData, CalcTetrahedralization once, then any number of
// lookups, Clear. Lookups that extrapolate move Center and recompute Radius,
// Normals and Slopes, so a record is never shared between threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Images128.h"
#include "matching/ChartSampling.h"

struct TTetrahedron {
  int32_t V[4] = {0, 0, 0, 0};  // source indices, ascending; V[0] = -1: a free element
  uint8_t External[4] = {0, 0, 0, 0};  // face k lies on the hull
  uint8_t HasExternal = 0;
  uint8_t Visible = 0;  // the debug view's filter
  uint8_t Spare[2] = {0, 0};
  float Bounds[6] = {0, 0, 0, 0, 0, 0};  // largest R, G, B, then smallest R, G, B
};

using TTetrahedronsArray = std::vector<TTetrahedron>;

// What IndexTetrahedralization builds over a finished mesh (defined where it
// is used).
struct TTetrahedralizationIndex;

// Percent done; the caller's window may process its messages in it.
using TTetrahedralizationProgress = std::function<void(int32_t percent)>;

struct TTetrahedralization {
  TTetrahedronsArray Tetrahedrons;  // live elements are the first Count
  int32_t Count = 0;
  // Per vertex: unit outward normal of a hull vertex, alpha = hull faces at it.
  TBGRAPixel128Array Normals;
  // Per vertex: change of the target per unit distance along the normal.
  TBGRAPixel128Array Slopes;
  TBGRAPixel128 Center;      // moved by extrapolating lookups
  TBGRAPixel128 BodyCenter;  // the mean of the neutral sources
  float Radius = -1;         // largest distance of a weighted source from Center
  // The record's own copies: source colours, target colours (alpha =
  // weight) and neutral flags.
  TColorPairs Pairs;
  std::vector<bool> Closed;  // surrounded by tetrahedra: no new tetrahedron may use it
  std::vector<bool> Used;    // belongs to at least one tetrahedron
  // The last extrapolation, for the debug view.
  int32_t LastFace[3] = {-1, -1, -1};
  TBGRAPixel128 LastFacePoints[3];
  int32_t LastTetrahedron = -1;
  int32_t LastExtrapolatedTetrahedron = -1;
  // Handed in by CalcTetrahedralization (the LUT extrapolation limit); kept
  // for the record's readers, it limits nothing.
  float ExtrapolationLimit = 0;
  // Set by IndexTetrahedralization, dropped when the mesh is built again.
  std::shared_ptr<TTetrahedralizationIndex> Index;

  TImage128& SrcColors() { return Pairs.Source.I; }
  const TImage128& SrcColors() const { return Pairs.Source.I; }
  TImage128& DestColors() { return Pairs.Target.I; }
  const TImage128& DestColors() const { return Pairs.Target.I; }
  std::vector<bool>& NeutralFlags() { return Pairs.Neutral; }
  const std::vector<bool>& NeutralFlags() const { return Pairs.Neutral; }
  int32_t VertexCount() const { return int32_t(Pairs.Source.I.Size); }

  // Empties both lists; no last face.
  void Init();
  // Copies the pairs in. Src and Dest of different sizes, or fewer flags
  // than pairs, are refused with a report and leave the record empty.
  bool SetData(const TImage128& src, const TImage128& dest, const std::vector<bool>& flags);
  // Frees the lists and every array.
  void Clear();
};

// ---- Geometry --------------------------------------------------------------

// 4 x 4 determinant of the rows (1, R, G, B) of the four points.
double Det4(const TBGRAPixel128& p0, const TBGRAPixel128& p1, const TBGRAPixel128& p2, const TBGRAPixel128& p3);
double TetrahedronVolume(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                         const TBGRAPixel128& d);
// -1, 0 (within 0.001 of the plane) or +1: P against the oriented plane ABC.
int32_t PlaneSide(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c, const TBGRAPixel128& p);
// Inclusive of the faces.
bool PointInTetrahedron(const TBGRAPixel128& p, const TBGRAPixel128& a, const TBGRAPixel128& b,
                        const TBGRAPixel128& c, const TBGRAPixel128& d);
// Valid with W >= 0 when P is inside (W is the smallest barycentric weight).
bool ColorInsideTetrahedron(const TBGRAPixel128& p, const TBGRAPixel128& v0, const TBGRAPixel128& v1,
                            const TBGRAPixel128& v2, const TBGRAPixel128& v3, double& w);
// Barycentric interpolation of T0..T3 (all four channels) at P.
TBGRAPixel128 TetrahedronInterpolate(const TBGRAPixel128& p, const TBGRAPixel128 v[4], const TBGRAPixel128 t[4]);
bool SegmentCrossesTriangle(const TBGRAPixel128& a, const TBGRAPixel128& b, const TBGRAPixel128& c,
                            const TBGRAPixel128& p, const TBGRAPixel128& q);
// Whether two tetrahedra of the record (vertex indices into its sources)
// overlap beyond shared faces, edges and vertices.
bool TetrahedraIntersect(const TTetrahedralization& t, const TTetrahedron& t1, const TTetrahedron& t2);
// The pairs (first index below the second) of live tetrahedra that overlap
// beyond shared faces, edges and vertices; a sound mesh has none.
std::vector<std::pair<int32_t, int32_t>> CheckTetrahedraIntersections(const TTetrahedralization& t);
// Face 0 = (V0, V1, V2), 1 = (V0, V1, V3), 2 = (V0, V2, V3), 3 = (V1, V2, V3).
bool GetTetrahedronFace(const TTetrahedron& t, int32_t face, int32_t& a, int32_t& b, int32_t& c);
std::string TetrahedronToText(const TTetrahedron& t);

// ---- The mesh --------------------------------------------------------------

// Center and BodyCenter from the neutral pairs (chosen by target saturation
// when fewer than 3 are flagged); false without a weighted neutral source.
bool CalcColorBodyCenter(TTetrahedralization& t);
// Builds the mesh; false (with its report) when it cannot. Report: the
// per-vertex failure message of the second pass; View and ViewSteps open the
// debug view (when one is installed); Stored is kept in the record.
bool CalcTetrahedralization(TTetrahedralization& t, bool report, bool view, const TTetrahedralizationProgress& progress,
                            float stored, bool viewSteps);
// The hull faces and the hull-face count of every vertex.
void FindExternalFaces(TTetrahedralization& t);
// Radius, the hull normals and the slopes about the current Center.
bool CalcNormals(TTetrahedralization& t);

// ---- Lookups ---------------------------------------------------------------

// Speeds up the lookups of a finished mesh without changing any result: a
// grid over the tetrahedra answers the searches (still the first tetrahedron
// in index order that holds the colour), and the normals and slopes of every
// centre an extrapolation has used are kept for the next one that uses it.
void IndexTetrahedralization(TTetrahedralization& t);

// The first tetrahedron that holds C, or -1.
int32_t FindTetrahedronInTetrahedralization(TTetrahedralization& t, const TBGRAPixel128& c);
// The grey on the neutral vertices at luma L; false (Out untouched, with a
// report) when no vertex is flagged neutral.
bool CalcNeutralAtLuminance(const TTetrahedralization& t, float l, TBGRAPixel128& out);
// Interpolated target at P, or R = -1000 when P lies in no tetrahedron.
TBGRAPixel128 InterpolateAtPoint(TTetrahedralization& t, const TBGRAPixel128& p);
// The target colour for C: alpha 0 from inside the mesh, the extrapolation
// weight (0..1) from outside, -1 when no hull face qualifies.
TBGRAPixel128 TetrahedralizationCalcColor(TTetrahedralization& t, const TBGRAPixel128& c, bool report,
                                          bool insideOnly, bool view);

// ---- The debug view --------------------------------------------------------

// The window that shows a mesh lives with the application; it installs
// itself here. Without one, a request to show the mesh does nothing.
using TTetrahedralizationViewProc = void (*)(const TTetrahedralization& t, bool externalOnly, float r, float g,
                                             float b);
TTetrahedralizationViewProc SetTetrahedralizationViewProc(TTetrahedralizationViewProc proc);
void ShowTetrahedralization(const TTetrahedralization& t, bool externalOnly, float r, float g, float b);
