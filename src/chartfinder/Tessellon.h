// Tessellon: finds a 6 x 4 colour chart (the layout of a 24-patch checker
// with one row of six neutral patches) in a photograph and returns the
// centres of its 24 patches.
//
// The library is loaded at run time by file name and has exactly one export.
// It keeps no state between calls and may be called from several threads
// at once.
#ifndef TESSELLON_H
#define TESSELLON_H

#include <stdint.h>

#if defined(_WIN32)
#define TESSELLON_API __declspec(dllexport)
#else
#define TESSELLON_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// pixels:    width * height * 4 bytes, rows without padding, each pixel
//            blue, green, red, alpha. Never written.
// chartType: the caller's chart type index; not used.
// points:    24 pairs of int32 (x, y), 192 bytes, zero-filled by the caller.
//
// Returns 1 when the chart was found: the 24 centres are then written in
// pixel coordinates of the given image, each inside the image. Slot
// row * 6 + column receives the patch at that row and column of a chart whose
// neutral row is at the bottom with the black patch bottom right; slot 23 is
// the black patch. Returns 0 when no chart was found or the arguments are
// unusable (null pointers, empty image); the buffer is then left untouched.
TESSELLON_API int32_t getChartPoints(const uint8_t* pixels, int32_t width, int32_t height,
                                     int32_t chartType, int32_t* points);

// The export's signature, for callers that look it up by name.
typedef int32_t (*TGetChartPointsProc)(const uint8_t* pixels, int32_t width, int32_t height,
                                       int32_t chartType, int32_t* points);

#ifdef __cplusplus
}
#endif

#endif
