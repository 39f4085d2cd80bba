#pragma once
// The plane of the grid lattice editor and the colour wheel: integer plane
// units mapped onto the pixels of a drawing area (ScaleX by ScaleY pixels
// with an offset, ZoomX by ZoomY plane units across it), the ruler lines
// both draw over it, and the value hint both show while a point is dragged.

#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QEvent;
class QImage;
class QPainter;
class QWidget;
class TBitmap;
class TPressHintWindow;

struct TPlaneCalibration {
  int32_t ScaleX = 0;  // drawing width in pixels
  int32_t ScaleY = 0;  // drawing height in pixels
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
};

struct TPlaneBounds {
  int32_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

// Plane to pixels of a W by H control. (0, 0) when a zoom is 0 or the
// control has no positive size.
QPoint PlaneToPixels(const TPlaneCalibration& c, int32_t zoomX, int32_t zoomY, int w, int h, int32_t x, int32_t y);
// Pixels to plane; x gains 1, which the editors' hit tests are tuned to. A
// scale of 0 reports FailureText in a plain message box and leaves the
// coordinates not computed by then at 0.
QPoint PixelsToPlane(const TPlaneCalibration& c, int32_t zoomX, int32_t zoomY, int w, int h, int32_t px, int32_t py,
                     const std::string& failureText);

// The pale face of an empty plane, or the host's picture at (0, 0).
void PaintPlaneBackground(QImage& buffer, const TBitmap& background);

struct TPlaneRulers {
  bool Center = false;    // half and quarter lines
  bool Zero = false;      // the axes through plane zero
  bool Diagonal = false;  // both diagonals
};
// Grey one-pixel lines between the pixel images of plane points.
void PaintPlaneRulers(QPainter& painter, const TPlaneBounds& b, const TPlaneRulers& rulers,
                      const std::function<QPoint(int32_t, int32_t)>& toPixels);

// The value shown while a point is dragged: my / 327.67 with one decimal.
std::string PlaneValueHintText(int32_t value);
// Shows the hint in a frameless window at most 300 pixels wide, centred on
// the control's left edge with its top at the control's bottom edge; the
// window is made on first use.
void ShowValueHint(std::unique_ptr<TPressHintWindow>& hint, const QWidget* control, const std::string& text);

// 0x00BBGGRR as a grey level of all three channels: clamp(z + 128, 0, 255).
uint32_t BrightnessGrey(int32_t z);

// Accepts the shortcut check of the arrow keys (with PageKeys also Page Up
// and Page Down, with KeypadSigns also the keypad's + and -), so that the
// editor receives them instead of the dialog's focus navigation; true when
// the event was such a check.
bool ClaimEditingKeys(QEvent* event, bool pageKeys, bool keypadSigns);
