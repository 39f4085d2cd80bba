#pragma once
// The program-wide pseudo-random generator: dithered conversions and LUT
// application, image noise, and the random edits of matrices, curves and
// lattices (a uniform float in [0, 1) and a uniform integer below n).
// Each thread draws from its own generator, so concurrent draws are safe.
// Tests replace the source of numbers to make random edits repeatable.

#include <cstdint>
#include <functional>

// A uniform float in [0, 1).
double RandomFloat();
// A uniform integer in 0 .. n-1; 0 when n is at most 1.
int32_t RandomInt(int32_t n);
// Reseeds the generator of the calling thread and of threads started later.
void RandomSeed(uint64_t seed);

using TRandomSource = std::function<double()>;
// Replaces the source of RandomFloat and RandomInt for every thread (tests);
// an empty function restores the built-in generator. Returns the previous one.
TRandomSource SetRandomSource(TRandomSource source);
