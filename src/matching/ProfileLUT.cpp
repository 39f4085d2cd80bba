/*
 * Turns matched lists of source and target colours into a cubic 3D LUT by laying a tetrahedral
 * mesh over the sources and evaluating it at the LUT's nodes. BuildMatchingLUT conditions the
 * sources and settles contradictions, then CreateProfileLUT prepares the mesh, fills a scratch LUT
 * from it and copies that over the caller's. Pairs, neutral flags and the mesh's Closed and Used
 * arrays are parallel by vertex index, so a step that reorders or drops pairs has to carry them
 * along. The fill reads a finished mesh, so the preparation must have returned true first.
 */
#include "matching/ProfileLUT.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTMasks.h"
#include "lut/LUTSmoothing.h"
#include "matching/ColorPairs.h"

namespace {

// A NaN fails the comparison and becomes 0, so it cannot reach the LUT's colour channels.
float Unit(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

// Grows both lists by one pair that maps the grey of this level to itself, with weight 1 in alpha
// and a neutral flag. The new pair goes last, at the old size n.
void AppendAnchor(TImage128& src, TImage128& dst, std::vector<bool>& neutral, float level) {
  const int32_t n = int32_t(src.Size);
  TImage128::SetSizeKeep(src, n + 1, 1);
  TImage128::SetSizeKeep(dst, n + 1, 1);
  if (src.Size != n + 1 || dst.Size != n + 1) return;  // reported by the allocation
  PixelSetF(src.Data[n], level, level, level, 1);
  PixelSetF(dst.Data[n], level, level, level, 1);
  neutral.resize(size_t(n) + 1);
  neutral[size_t(n)] = true;
}

// The keyed orderings swap pairs of the two lists only. Running them on a
// copy whose source alpha carries each pair's position gives the permutation,
// which is then applied to the weights and neutral flags as well, so that a
// flag stays with its pair.
bool SortPairsWithFlags(TTetrahedralization& t, int32_t order) {
  TImage128& src = t.SrcColors();
  TImage128& dst = t.DestColors();
  // The grey-axis ordering is handed the flags themselves, so it needs no permutation afterwards.
  if (order < 1 || order > 7) return SortImage128PairsForTetrahedralization(src, dst, t.NeutralFlags());
  auto sort = [order](TImage128& a, TImage128& b) {
    switch (order) {
      case 1: return SortImage128PairsBySaturation(a, b);
      case 2: return SortImage128PairsByLuminance(a, b);
      case 3: return SortImage128PairsByMinimum(a, b);
      case 4: return SortImage128PairsByMaximum(a, b, 0);
      case 5: return SortImage128PairsByLuminanceAndSaturation(a, b, 1);
      case 6: return SortImage128PairsByMaximum(a, b, 0.3f);
      default: return SortImage128PairsByLuminanceAndSaturation(a, b, 0.3f);
    }
  };
  // Lists of different sizes: the ordering reports them and changes nothing.
  if (src.Size != dst.Size) return sort(src, dst);
  const int32_t n = int32_t(src.Size);
  TImage128Holder positions(n, 1), keys(n, 1);
  if (n > 0 && (!positions->Data || !keys->Data)) return false;
  TImage128::Copy(*positions, src);
  TImage128::Copy(*keys, dst);
  // A float holds whole numbers exactly up to 2^24, so the position survives the round trip. The
  // real alphas are untouched in the original list and come back with the pair.
  for (int32_t i = 0; i < n; ++i) positions->Data[i].A = float(i);
  if (!sort(*positions, *keys)) return false;
  std::vector<TBGRAPixel128> s(src.Data, src.Data + n), d(dst.Data, dst.Data + n);
  const std::vector<bool> flags = t.NeutralFlags();
  for (int32_t i = 0; i < n; ++i) {
    // With positions 2, 0, 1 the old pair 2 lands in slot 0. Reading from the snapshots s, d and
    // flags matters, because slots overwritten early are still needed later.
    const size_t from = size_t(positions->Data[i].A);
    src.Data[i] = s[from];
    dst.Data[i] = d[from];
    t.NeutralFlags()[size_t(i)] = flags[from];
  }
  return true;
}

}  // namespace

bool PrepareProfileTetrahedralization(TTetrahedralization& t, TImage128& src, TImage128& dst,
                                      std::vector<bool> neutral, const TProfileLUTSettings& settings) {
  if (TImage128::IsBlack(src)) {
    ShowMessageProc("All source data is zero. Can not continue.");
    return false;
  }
  try {
    // Short flag lists are padded with false and long ones cut, so that each source has one flag
    // before the steps below index them.
    neutral.resize(size_t(std::max<int64_t>(src.Size, 0)), false);
    ColorPairsAverageDuplicates(src, dst, neutral);
    // An anchor is added only when no source lies within 0.01 of black or white, so the mesh
    // reaches both ends of the grey axis without doubling a measured patch.
    if (TImage128::FindNearL1(src, 0, 0, 0, 0.01f) < 0) AppendAnchor(src, dst, neutral, 0);
    if (TImage128::FindNearL1(src, 1, 1, 1, 0.01f) < 0) AppendAnchor(src, dst, neutral, 1);
    t.Init();
    if (!t.SetData(src, dst, neutral)) return false;
    // From here on the mesh's own copy of the pairs is thinned and reordered; the caller's lists
    // keep the averaged and anchored pairs.
    DropLowSaturatedPairs(t.Pairs, settings.SaturationFactor);
    MergeCloseNeutralPairs(t.Pairs, true, 0.1f);
    if (!SortPairsWithFlags(t, settings.Order)) return false;
    // The grey-axis ordering drops light pairs; the record's arrays follow
    // the list.
    const size_t n = size_t(t.VertexCount());
    t.NeutralFlags().resize(n);
    t.Closed.assign(n, false);
    t.Used.assign(n, false);
    return CalcTetrahedralization(t, settings.Report, settings.View, settings.Progress, settings.Limit,
                                  settings.ViewSteps);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in CreateProfileLUT 1");
    return false;
  }
}

// Red runs fastest: at 33 levels the node r=1, g=2, b=0 has number 67. The LUT needs at least 2
// levels, since the coordinates are divided by n - 1.
void FillProfileLUT(T3DLut& lut, TTetrahedralization& t, const TProfileLUTSettings& settings) {
  if (!settings.ReferenceFill) IndexTetrahedralization(t);
  const int32_t n = lut.NumLevels;
  bool report = settings.Report;
  int32_t node = 0;
  for (int32_t b = 0; b < n; ++b) {
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r, ++node) {
        TBGRAPixel128 colour;
        PixelSetF(colour, float(double(r) / (n - 1)), float(double(g) / (n - 1)), float(double(b) / (n - 1)), 0);
        const TBGRAPixel128 result = TetrahedralizationCalcColor(t, colour, report, settings.InsideOnly, settings.View);
        lut.R[size_t(node)] = Unit(result.R);
        lut.G[size_t(node)] = Unit(result.G);
        lut.B[size_t(node)] = Unit(result.B);
        if (lut.W) lut.W[size_t(node)] = result.A;
        // A failed lookup returns alpha -1. Reporting stops after the first one, so a bad mesh
        // gives one message and not one per node.
        if (result.A < -0.5f) report = false;
      }
    if (settings.Progress) settings.Progress(b * 100 / n);
  }
}

bool CreateProfileLUT(T3DLut& lut, TImage128& src, TImage128& dst, std::vector<bool> neutral,
                      const TProfileLUTSettings& settings) {
  const int32_t levels = lut.NumLevels;
  if (levels < 2 || lut.NLRH != levels || lut.NLGS != levels || lut.NLBL != levels || !lut.R || !lut.G || !lut.B) {
    ShowMessageProc("Error in CreateProfileLUT: the LUT has no nodes");
    return false;
  }
  T3DLut build;
  if (!build.SetSize(levels)) return false;
  build.SetDefault();
  TTetrahedralization t;
  if (!PrepareProfileTetrahedralization(t, src, dst, std::move(neutral), settings)) return false;
  try {
    FillProfileLUT(build, t, settings);
    build.Name = "Color chart matching 3DLUT";
    if (settings.Smooth)
      for (int k = 0; k < 3; ++k) SmoothMedian(build, 0.3f);
    Clamp(build);
    t.Clear();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in CreateProfileLUT");
  }
  lut.CopyFrom(&build);
  lut.Name = build.Name;
  lut.Computed = 0;
  return true;
}

std::unique_ptr<T3DLut> BuildMatchingLUT(TImage128& src, TImage128& dst, const std::vector<bool>& neutral,
                                         const TMatchingLUTRequest& request) {
  try {
    if (request.Stage) LUTProcessImage128InGammaProfile(*request.Stage, src, src, 1.0f);
    TImage128::ClampToUnit(src);
    if (TImage128::IsBlack(src)) {
      ShowMessageProc("All source data is zero. Can not continue.");
      return nullptr;
    }
    // Four is the least that can span a tetrahedron. The count is taken before any black or white
    // anchor is appended, so anchors do not make up for missing patches.
    if (dst.Size < 4) {
      ShowMessageProc("Not enough color points for creating the LUT");
      return nullptr;
    }
    auto name = [&](int64_t i) {
      return request.Table ? TessellonPatchIndexToName(*request.Table, int32_t(i), request.Swatches)
                           : std::to_string(i);
    };
    bool cancelled = false;
    // Each round takes the weight from the second pair of the conflict just found and searches
    // again with i and j as they were left, until nothing is found or the question is answered
    // with cancel.
    for (int64_t i = -1, j = -1; !cancelled && FindConflictingPairs(src, dst, i, j);) {
      const std::string text =
          "Source image has duplicate colors, that should become different in resulting image. This is "
          "impossible. Please check your source image. Maybe your chart grid is rotated?\n(" +
          name(i) + ") " + PixelToTupleTextDec3F(src.Data[i]) + " -> " + PixelToTupleTextDec3F(dst.Data[i]) +
          " and \n(" + name(j) + ") " + PixelToTupleTextDec3F(src.Data[j]) + " -> " +
          PixelToTupleTextDec3F(dst.Data[j]) + "\nSecond color will be ignored";
      if (request.AskConflict && !request.AskConflict(text)) cancelled = true;
      dst.Data[j].A = 0;
    }
    if (cancelled) return nullptr;
    auto lut = std::make_unique<T3DLut>();
    if (!lut->SetSize(request.Levels)) return nullptr;
    lut->SetDefault();
    if (!CreateProfileLUT(*lut, src, dst, neutral, request.Settings)) return nullptr;
    return lut;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in MakeMatchingLUT");
    return nullptr;
  }
}

// Rises by 0.1 per step up to position 5 and by 0.3 per step beyond it: 5 gives 0.5, 10 gives 1 +
// 1 = 2, and 20 gives 3 + 2 = 5.
float ProfileLUTExtrapolationLimit(int32_t position) {
  const double p = position;
  return float(std::max(p / 5 - 1, 0.0) + p / 10);
}
