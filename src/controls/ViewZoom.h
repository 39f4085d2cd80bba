#pragma once
// Which rectangle of an image a pane of the image viewer shows, and at which
// scale. The record knows nothing of pixels: it holds integer rectangles in
// image coordinates, the image size, the pane that gives it its aspect and a
// change notification. Every operation runs on the GUI thread.
// round is half to even; div truncates toward zero.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/PlatformGeometry.h"

class TBitmap;
class TImage64;
struct TViewPane;

struct TViewZoom {
  // Visible rectangle in image pixels, right and bottom exclusive; it may
  // reach past the image on any side.
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  // The rectangle follows the whole image until the first explicit zoom.
  bool Fit = false;
  // Image pixels per pane pixel.
  float Scale = 0.0f;
  TViewPane* Pane = nullptr;
  std::string Caption;
  std::function<void(TViewZoom&)> OnChange;
  // Serve the viewer: the pane-sized display bitmap, the image that holds
  // the visible part, whether the bitmap is up to date, and who brings it up
  // to date before a pane paints it.
  TBitmap* Bitmap = nullptr;
  TImage64* Image = nullptr;
  bool Rendered = false;
  std::function<void(TViewZoom&)> OnRender;
};

struct TViewPane {
  TViewZoom* View = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  // Where the pane is drawn and hit-tested (right and bottom exclusive);
  // the viewer narrows it for split comparison.
  int32_t ClipLeft = 0;
  int32_t ClipTop = 0;
  int32_t ClipRight = 0;
  int32_t ClipBottom = 0;
};

void ViewPaneSet(TViewPane& pane, int32_t left, int32_t top, int32_t width, int32_t height);
// The view takes the pane; binding the pane elsewhere later leaves the view
// with the pane it last had, so it keeps that size.
void ViewPaneBind(TViewPane& pane, TViewZoom* view);
bool ViewPaneContains(const TViewPane& pane, int32_t x, int32_t y);
// Pane pixels (the viewer's device pixels, where the pane's Left and Top
// are) to image pixels through the pane's view (unchanged when the pane
// shows nothing): the image pixel the viewer draws there, the first of
// those it averages into that pane pixel, so that what is pointed at is
// what is drawn (below 0 or from the image's size on: beside the image).
int32_t ViewZoomScreenToImageX(const TViewPane& pane, int32_t x);
int32_t ViewZoomScreenToImageY(const TViewPane& pane, int32_t y);

// Copies the rectangle, image size, Fit and Scale; no notification.
void ViewZoomAssign(TViewZoom& dest, const TViewZoom& source);
bool ViewZoomIsEmpty(const TViewZoom& view);
// The whole image's rectangle in pane pixels; (0, 0, 10, 10) when unbound
// or empty.
TRect ViewZoomImageRect(const TViewZoom& view);
// Gives the rectangle the pane's aspect and clamps it to the image; no
// notification.
void ViewZoomUpdate(TViewZoom& view, bool keepAspect, bool rescale);
// Zoom to fit. A pane or image with a side of 1 or less gets (0, 0, 1, 1)
// and Scale 1 without notification.
void ViewZoomReset(TViewZoom& view);
void ViewZoomSetRect(TViewZoom& view, const TRect& rect);
// One image pixel per pane pixel about the rectangle's centre; Scale is left
// for the following update.
void ViewZoom100(TViewZoom& view);
// Zooms about an image point (-1: the rectangle's centre in that axis); a
// factor above 1 magnifies. Nothing clamps the result.
void ViewZoomZoomAt(TViewZoom& view, int32_t x, int32_t y, float factor);
// Shows the same relative region as Other, whose image may differ in size.
void ViewZoomSyncFrom(TViewZoom& view, const TViewZoom& other);
// Asks OnRender for the bitmap when it is not up to date.
void ViewZoomNotify(TViewZoom& view);
