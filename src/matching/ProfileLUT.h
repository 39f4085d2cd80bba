#pragma once
// The profile LUT: a full 3D LUT from colour pairs, every node getting the
// target colour that the pairs imply for it (tetrahedral interpolation inside
// the cloud of source colours, extrapolation from its hull outside), and the
// checks the matching command makes before it builds one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Images128.h"
#include "lut/Lib3DLUT.h"
#include "matching/ChartTable.h"
#include "matching/Tetrahedralization.h"

// The insertion orders CreateProfileLUT knows, 0 to this less one.
inline constexpr int32_t MatchingSortOrderCount = 8;

struct TProfileLUTSettings {
  bool Smooth = true;           // three median passes toward grey after the fill
  int32_t Order = 0;            // the insertion order of the vertices (see CreateProfileLUT)
  float SaturationFactor = 0;   // above 0: pairs less saturated than this share of the most saturated one are dropped
  float Limit = 0;              // the extrapolation limit, kept with the mesh
  bool ViewSteps = false;       // debug view after each construction step
  bool InsideOnly = false;      // no extrapolation: nodes outside the cloud become black
  bool Report = false;          // the mesh's failure messages
  bool View = false;            // debug view after the build and on failed nodes
  TTetrahedralizationProgress Progress;
  // Every node looked up by scanning the whole mesh, with the normals
  // recomputed at each extrapolation. The default gives the same bytes from
  // an index over the mesh; this is the reference it is checked against.
  bool ReferenceFill = false;
};

// Builds the profile LUT at the size of Lut (cubic, at least 2 levels) into a
// LUT of its own; only a finished build replaces Lut's nodes and name, so a
// refused build leaves Lut as it was. Src and Dst are changed in place
// (duplicates averaged, black and white anchors appended); the neutral
// flags are taken by value.
//
// Order chooses the insertion order: 1 target saturation, 2 target luma,
// 3 target minimum, 4 target maximum, 5 luma + saturation, 6 maximum +
// 0.3 saturation, 7 luma + 0.3 saturation; 0 and anything else up the grey
// axis. The neutral flags move with their pairs.
//
// False, with its report, when every source is black, the mesh cannot be
// ordered or built, or Lut has no nodes.
bool CreateProfileLUT(T3DLut& lut, TImage128& src, TImage128& dst, std::vector<bool> neutral,
                      const TProfileLUTSettings& settings);

// The two halves of CreateProfileLUT, for callers that time them apart:
// steps up to the finished mesh (false as above), then the fill of every
// node of Lut (identity colours in, extrapolation weights into W).
bool PrepareProfileTetrahedralization(TTetrahedralization& t, TImage128& src, TImage128& dst,
                                      std::vector<bool> neutral, const TProfileLUTSettings& settings);
void FillProfileLUT(T3DLut& lut, TTetrahedralization& t, const TProfileLUTSettings& settings);

// ---- The matching command's build ---------------------------------------

// Asked when two pairs contradict each other: true (OK) goes on without the
// second pair, false cancels the build. The text is the whole warning.
using TConflictingPairsQuestion = std::function<bool(const std::string& text)>;

struct TMatchingLUTRequest {
  int32_t Levels = 33;
  // The stage the sources are taken through first (the first stage, or the
  // last before the output for a LUT at the output position); nullptr
  // takes them as they are.
  const T3DLut* Stage = nullptr;
  // Names the patches in the conflict warning; nullptr names them by index.
  const TTessellonTable* Table = nullptr;
  bool Swatches = false;
  TConflictingPairsQuestion AskConflict;  // nullptr answers OK
  TProfileLUTSettings Settings;
};

// What the matching command does before installing a profile LUT: the
// sources through the stage and clamped to 0..1, the checks (all black,
// fewer than 4 pairs, contradicting pairs with their warning), then the
// build. Returns the LUT to install as the external LUT, or nullptr when
// nothing is to be installed (each refusal reported once). Src and Dst are
// changed in place as CreateProfileLUT changes them.
std::unique_ptr<T3DLut> BuildMatchingLUT(TImage128& src, TImage128& dst, const std::vector<bool>& neutral,
                                         const TMatchingLUTRequest& request);

// The LUT extrapolation limit for the preference track bar's position.
float ProfileLUTExtrapolationLimit(int32_t position);
