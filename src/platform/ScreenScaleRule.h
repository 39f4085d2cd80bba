#pragma once
// The scale the program draws a screen at when the desktop gives none. Kept
// in the lowest layer so that the headless test screens follow the same
// rule as a user's screen.

#include <QSize>

#include <cstdint>

// The rule: the program's windows are laid out for a desktop of 1920 by
// 1080; a screen that holds that desktop k whole times over in both
// directions is scaled by k (3840x2160 by 2, 5120x2880 by 2, 7680x4320 by
// 4), anything smaller by 1. Whole steps keep the pixel-drawn pictures (the
// colour planes, scopes and curves) sharp, and the window at least as
// roomy as on a full-HD desktop.
int32_t ScaleForScreenSize(QSize pixels);
