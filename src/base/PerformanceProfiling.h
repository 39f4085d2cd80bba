#pragma once
// Two process-wide millisecond stopwatches for timing logs. They run on a
// steady clock, so a lap never goes negative across midnight or a clock
// change. Two threads timing with the same stopwatch disturb each other's
// laps (but there is no data race).

#include <atomic>
#include <cstdint>

// The last lap of stopwatch A in milliseconds.
extern std::atomic<int32_t> ProfileLastLap;

void ProfileStart();   // starts stopwatch A
void ProfileStart2();  // starts stopwatch B
// Milliseconds since A was started or last lapped; stores them in
// ProfileLastLap and restarts A.
int32_t ProfileLap();
// ProfileLap without the result.
void ProfileLapStore();
// Milliseconds since B was started or last lapped; restarts B.
int32_t ProfileLap2();
