#pragma once
// Small smoothing filters over TSample32 arrays, used on cyclic hue
// histograms and on curve tables. Each replaces the values in place, every
// output computed from the values as they were before the pass; the cyclic
// ones treat the first and the last value as neighbours.

#include "base/Samples.h"

// v[i] := (max(v[i-1], v[i], v[i+1]) + v[i]) / 2, cyclic.
void FilterMaxWindow3Loop(TSample32& s);
// v[i] := (v[i-1] + v[i] + v[i+1]) / 3, cyclic.
void FilterMeanWindow3Cyclic(TSample32& s);
// v[i] := (v[i-1] + 8 v[i] + v[i+1]) / 10, cyclic.
void FilterWeightedWindow3Cyclic(TSample32& s);
// Five-value mean, the end values repeated beyond the ends.
void FilterMeanWindow5(TSample32& s);
