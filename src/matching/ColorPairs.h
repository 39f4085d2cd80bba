#pragma once
// Small operations on colour pairs (a source list, a target list of the same
// length and neutral flags; alpha is the weight, 0 excluding the pair) that
// the chart matching and the profile LUT share. All work in place; size
// mismatches are reported and leave the lists as they were.

#include <vector>

#include "base/Images128.h"
#include "matching/ChartSampling.h"

// True when the mean channel distance of A and B is above Absolute and,
// relative to the brighter one's luma (at least 0.01), above Relative.
bool ColorsDifferSeriously(const TBGRAPixel128& a, const TBGRAPixel128& b, float relative, float absolute);

// Pairs whose targets lie within 0.01 (L1) of an earlier one with the same
// neutral flag are averaged into it and excluded.
void ColorPairsAverageDuplicates(TImage128& src, TImage128& dst, const std::vector<bool>& neutral);

// Stable orderings of both lists by a key of the target (bubble sort; the
// neutral flags keep their places).
bool SortImage128PairsByMinimum(TImage128& src, TImage128& dst);
bool SortImage128PairsBySaturation(TImage128& src, TImage128& dst);
bool SortImage128PairsByLuminance(TImage128& src, TImage128& dst);
bool SortImage128PairsByMaximum(TImage128& src, TImage128& dst, float k);
bool SortImage128PairsByLuminanceAndSaturation(TImage128& src, TImage128& dst, float k);
// The profile LUT's order: up the grey axis, each neutral followed by the
// coloured pairs darker than it; pairs weighing 0.5 or less are dropped.
// Lists of different lengths, or fewer flags than pairs, are refused.
bool SortImage128PairsForTetrahedralization(TImage128& src, TImage128& dst, std::vector<bool>& neutral);

// Every colour of List at least its predecessor in R, G and B.
bool CheckColorPairsMonotonous(const TImage128& list, const TImage128& other);
// The first two pairs with nearly equal sources but different targets.
bool FindConflictingPairs(const TImage128& src, const TImage128& dst, int64_t& i, int64_t& j);

void DropLowSaturatedPairs(TColorPairs& pairs, float k);
void MergeCloseNeutralPairs(TColorPairs& pairs, bool neutralOnly, float threshold);
