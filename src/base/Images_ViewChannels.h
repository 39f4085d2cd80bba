#pragma once
// Diagnostic views of an 8-bit display image, chosen by the viewer's view
// mode byte:
//   0 normal picture (nothing done)   5 alpha channel
//   1 clip warning                    6 grey rendering
//   2 red channel                     7 blacks and whites expanded
//   3 green channel                   8 largest channel as grey
//   4 blue channel                    9 false colours by zone
// any other mode does nothing. Every routine reads a pixel before writing
// it, so source and destination may be the same image; only the pixels both
// images have are processed.

#include <array>
#include <cstdint>

#include "base/Images.h"

// Ten runs of false colours (0x00RRGGBB) indexed by a grey level: deep
// purple, dark blue, blue, grey, green at the middle, light grey, pink,
// lighter grey, yellow, red for the brightest levels.
extern const std::array<uint32_t, 256> ZonePalette;

// Rewrites the image's pixels in place according to Mode.
void ViewChannelsProcess(const TImage32& image, uint8_t mode);

// Channel 1..3 (R, G, B): the other two colour channels become v - v shr 4 of
// the chosen one, which keeps its value (a grey with a faint tint of its
// colour); channel 4: all four bytes become alpha. Other channels: nothing.
void ProcessImage32SingleChannel(const TImage32& src, TImage32& dest, int32_t channel);
// R = G = B = (R * 241 + G * 691 + B * 68) div 1000; alpha kept.
void ProcessImage32Luma(const TImage32& src, TImage32& dest);
// Per channel: below 16 -> v * 8, above 239 -> (v - 239) * 8 + 127, else 128;
// alpha kept. Spreads the 16 darkest and brightest levels over the halves.
void ProcessImage32BlacksWhites(const TImage32& src, TImage32& dest);
// All four bytes = max(R, G, B).
void ProcessImage32MaxChannel(const TImage32& src, TImage32& dest);
// Inside Src's margins only (the letterbox keeps its colour): the pixel
// becomes ZonePalette[(R * 76 + G * 150 + B * 30) shr 8] with alpha 255.
void ProcessImage32ZonePalette(const TImage32& src, TImage32& dest);
