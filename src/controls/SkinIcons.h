#pragma once
// The small pictures of the icon buttons, drawn here because the program
// carries no picture files: black strokes on white, which a switch paints
// in its caption colour (TGlyphSwitch::SetIconGlyph).

#include "platform/TBitmap.h"

enum class TSkinIcon {
  Reset,       // a turning arrow: back to the start
  Menu,        // three bars: the page's menu
  Highlights,  // a sun: the bright colours
  Shadows,     // a half-dark disc: the dark colours
  GridSquare,  // a square lattice
  GridCircle,  // a circle with its spokes
};

// The icon at Size x Size pixels.
TBitmap SkinIcon(TSkinIcon icon, int size = 14);
