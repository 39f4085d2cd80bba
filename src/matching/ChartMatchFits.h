#pragma once
// The fits behind the chart panel's "Match": white-balance gains (with
// offsets by a random search), the error of a mixer matrix over weighted
// colour pairs, the matrix fit from all pairs of pairs, the per-channel
// curves from neutral pairs, and the hue, chroma and lightness curves of the
// A/B fit. Pure functions on the pairs and curves they are handed; nothing
// here reads a widget.
//
// Colour pairs follow the chart sampling's convention: source list, target
// list (alpha = weight, 0 excludes the pair) and neutral flags.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Images128.h"
#include "colour/ColorMatrices.h"
#include "colour/ColorModelPreferences.h"
#include "lut/EnvelopeDots.h"

// Progress of a long fit in percent. The fits call it often (the random
// search on every second step of a percent); the caller decides how often
// it really repaints or pumps messages.
using TMatchProgress = std::function<void(int32_t Percent)>;
// Uniform numbers in [0, 1) for the random search. Empty: a generator of
// our own, seeded alike on every run, so that a match repeats.
using TMatchUniform = std::function<double()>;

// Error of W (offsets added to the source before the matrix) over the pairs
// of nonzero weight: the largest pair error, plus the weighted mean pair
// error, plus 0.001 x the distance of W from the identity, plus every
// positive offset. -1 when no pair has a weight.
double ColorMatrixError(const TImage128& Sources, const TImage128& Targets, const TMixerMatrix& W);

// Diagonal gains, and in offsets mode also input offsets, that carry the
// neutral sources onto their targets. W is read as the start (its offsets
// are the start offsets of the search) and receives the result. False when
// nothing could be fitted (no usable pair, or a channel without data).
bool FindWhiteBalanceGains(const TImage128& Sources, const TImage128& Targets, TMixerMatrix& W,
                           const TMatchProgress& Progress, bool OffsetsMode, const TMatchUniform& Uniform = {});

// The matrix (rows summing to 1) that carries the sources onto the targets:
// the quality-weighted mean of the exact solutions of all pairs of pairs.
// Reports "Matrix optimization error: not enough colors found" and leaves M
// alone when the pairs do not determine a matrix; true when M was written.
bool FitColorMatrix(const TImage128& Sources, const TImage128& Targets, TMixerMatrix& M,
                    const TMatchProgress& Progress = {});

// Per-channel curves through the neutral pairs (mean source per group of
// equal targets on X, mean target on Y). Sources and Flags are work copies
// the function changes; Curves are the red, green and blue curves, points
// added to what they hold. False with Error set when the references have too
// few neutral colours (the curves are then untouched).
bool ColorCheckerMakeLinearizeCurves(TImage128& Sources, TImage128& Targets, std::vector<bool>& Flags, bool Strict,
                                     bool Smooth, TEnvelopeDots& Red, TEnvelopeDots& Green, TEnvelopeDots& Blue,
                                     std::string& Error);

// The three cyclic curves of the A/B fit over hue (X = hue / 2pi x 16384,
// the hue measured like a lattice dot's angle: from the plane's +Y axis
// towards +X): the hue shift (bipolar, Y = -shift / 2pi x 32768), the
// chroma ratio (Y / 32768 x 8) and the lightness change per chroma.
struct THueCurves {
  TEnvelopeDots HueShift, Chroma, Lightness;
};
// Forward converts R, G, B into the working model's (L, X, Y): lightness
// 0..100 and the chroma plane.
void HueCurvesFromPairs(const TImage128& Sources, const TImage128& Targets, const std::vector<bool>& Neutral,
                        TColorModelConverter Forward, THueCurves& Curves);
