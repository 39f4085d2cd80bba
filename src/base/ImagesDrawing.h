#pragma once
// Drawing into the 8-bit image (lines, frames, the cross marker, grey ramps)
// and multi-line text on a canvas. Pixels are packed 0xAARRGGBB.

#include <cstdint>
#include <string>

#include "base/Images.h"

class QColor;
class QFontMetrics;
class QPainter;
class QRect;
class QString;

// Lines through the points (X1 + g (X2 - X1) div N, Y1 + g (Y2 - Y1) div N),
// N = max(|X2 - X1|, |Y2 - Y1|, 1), after X1, Y1 are raised to 0 and X2, Y2
// lowered to the last column and row (which moves the line rather than
// cutting it); points still outside the image are skipped.
void DrawLine(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
// Three quarters of the old pixel plus one quarter of Color for B, G, R; the
// alpha byte becomes 0.
void DrawLineBlend(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
// Every second point of the line (steps 0, 2, 4, ...).
void DrawLineDashed(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
// One-pixel outline of the inclusive rectangle; an edge outside the image is
// left out rather than moved.
void DrawFrame(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
// A 13-pixel cross of 0 (black, alpha 0), its centre kept 3 pixels inside.
void DrawCrossMarker(TImage32& image, int32_t x, int32_t y);
// Column x gets the grey x * 255 div Width and alpha A.
void DrawHorizontalGradient(TImage32& image, uint8_t alpha);
// Row y gets the grey Top + (Bottom - Top) * y div (Height - 1) and alpha A.
void FillVerticalGreyGradient(TImage32& image, int32_t top, int32_t bottom, uint8_t alpha);

// Text of several lines (split as TWideStringList.SetTextBuf splits), each
// aligned in a box BoxWidth wide (Align 2 centred, 1 right, else left) and
// the block centred on the box's height; TAB starts a field a tab stop on
// (TextLinesTabStop). Drawn with the painter's font and pen; the text is
// UTF-8.
// The distance of the fields of Text's lines: 42 pixels, more where a field
// in Metrics' font would run into the next field that shows something.
int32_t TextLinesTabStop(const QFontMetrics& metrics, const std::string& text);
// How wide CanvasDrawTextLinesW draws Text's widest line, left-aligned.
int32_t TextLinesWidth(const QFontMetrics& metrics, const std::string& text);
void CanvasDrawTextLinesW(QPainter& canvas, const std::string& text, int32_t x, int32_t y, int32_t boxWidth,
                          int32_t boxHeight, uint8_t align);

// The box of a one-line Text whose baseline starts at (X, Y), moved the least
// that keeps it inside Area (a text wider than Area starts at its left).
QRect TextBoxInside(const QFontMetrics& metrics, const QString& text, int32_t x, int32_t y, const QRect& area);
// Text centred in Box, in the painter's font and Colour, ringed by a pixel of
// Halo around every stroke: it reads on any picture behind it.
void DrawTextWithHalo(QPainter& canvas, const QRect& box, const QString& text, const QColor& colour,
                      const QColor& halo);
