#pragma once
// The zooming image viewer: shows the processed result, the unprocessed
// image and a reference image, one at a time, side by side, stacked or split
// along the middle of one picture. It applies no LUT itself: it cuts the
// visible part of Source out at pane resolution (VisiblePart), the host
// processes it and publishes the result into MainView's bitmap, and the
// viewer paints. Everything else belongs to the GUI thread.
//
// Two kinds of pixels, so that a screen drawn at a scale above 1 shows the
// photo at its own resolution: the panes, the zoom records' pane sizes,
// Separator, VisiblePart, ReferenceVisiblePart, the bitmaps and the back
// buffer are in device pixels (DeviceScale() of them to a control pixel);
// every routine and event that takes or hands out a point of the control
// (PaneAt, PixelAt, PixelAt64, ReferencePixelAt, ZoomAt, ZoomReferenceAt,
// PaneToImageX/Y, the mouse events, SelX1..SelY2) and every rectangle of
// the control it reports (CaptionRect, PictureShownRect) is in the
// control's own logical pixels, as Qt gives them. At a scale of 1 the two
// are the same. Points keep the fractions Qt gives: at a scale of 2 the
// pointer moves by half a control pixel, and each of those steps is a
// device pixel of its own (ToDevice is the one place a point becomes one).

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/Images.h"
#include "base/Images64.h"
#include "base/ImagesVariableBits.h"
#include "controls/ViewZoom.h"
#include "platform/TBitmap.h"

class QMenu;

class TImageWithZoom : public QWidget {
public:
  using TNotifyEvent = std::function<void(TImageWithZoom* sender)>;
  // At: the pointer in control pixels, with its fraction.
  using TMouseEvent =
      std::function<void(TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPointF at)>;
  using TKeyEvent = std::function<void(TImageWithZoom* sender, int key, Qt::KeyboardModifiers keys)>;

  explicit TImageWithZoom(QWidget* parent = nullptr);
  ~TImageWithZoom() override;

  // The pictures shown: the view's own Source and ReferenceImage, or the
  // host's images once ShowImages named them (the view then never copies
  // them; the host calls UpdateImageSize or MakeVisiblePartReference when
  // their pixels or sizes change).
  TImageVBPP Source;
  TImage64 ReferenceImage;
  void ShowImages(const TImageVBPP* source, const TImage64* reference);
  const TImageVBPP& SourceImage() const { return FSource ? *FSource : Source; }
  const TImage64& Reference() const { return FReference ? *FReference : ReferenceImage; }
  TImage64 VisiblePart;
  TImage64 ReferenceVisiblePart;
  TImage32 ReferenceChannelView;
  TBitmap FullBeforeBitmap;
  TBitmap FullReferenceBitmap;
  TBitmap VisibleBitmap;

  TViewZoom MainView;
  TViewZoom BeforeView;
  TViewZoom ReferenceView;
  TViewPane Pane1;
  TViewPane Pane2;
  bool Pane1Visible = false;
  bool Pane2Visible = false;
  // Drawn when its right edge is above 0.
  TRect Separator;

  // Set and read by the host.
  bool Compare = false;
  bool SplitCompare = false;
  bool CompareVertical = false;
  bool SelectionMode = false;
  bool Selecting = false;
  // The marquee's corners in control pixels.
  double SelX1 = 0, SelY1 = 0, SelX2 = 0, SelY2 = 0;
  TViewPane* DragPane = nullptr;
  // A control dragged elsewhere (a colour swatch): it gets this control's
  // mouse moves and the final left-button release, with the screen point.
  QPointer<QWidget> DragTarget;
  // The processed bitmap is complete; set with the frame, cleared by a pan.
  std::atomic<bool> ReadyToPaint{false};
  bool UseAlphaChannel = false;
  // Nobody sees the view (a job run without a display): it keeps its panes
  // and zoom records, which say where the photo lies, and makes no picture.
  bool MakesNoPictures = false;
  // The host's transform variables, followed at each use (nullptr: none).
  cmsHTRANSFORM* DisplayTransform16 = nullptr;
  cmsHTRANSFORM* DisplayTransform8 = nullptr;
  uint8_t ViewChannelsMode = 0;
  QMenu* PopupMenu = nullptr;

  TNotifyEvent OnSelection, OnChange, OnReferenceChange, OnMouseLeave, OnResize;
  TNotifyEvent OnRenderBefore, OnRenderMain, OnRenderReference;
  TMouseEvent OnMouseDown, OnMouseUp, OnMouseMove;
  TKeyEvent OnKeyDown;

  uint32_t BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(uint32_t color);
  uint32_t TextColor = 0xFFFFFF;
  // The panes' captions in the interface's language ("After", "Before" and
  // "Reference" until the host translates them); repaints.
  void SetPaneCaptions(const std::string& after, const std::string& before, const std::string& reference);
  // A caption stands on a plate that reads on any picture: opaque enough
  // that TextColor keeps its contrast over white and over black alike.
  static constexpr int CaptionPlateAlpha = 184;
  // The plate of a pane's caption in control pixels (empty without one):
  // as wide as the caption, or as the pane where the pane is narrower.
  QRect CaptionRect(const TViewPane& pane) const;
  // The caption as the pane shows it: whole, unless the pane is narrower.
  QString CaptionShown(const TViewPane& pane) const;
  QFont CaptionFont() const;
  // The part of the control the picture takes as it shows now: the visible
  // panes' pictures within their clips, in the control's own pixels (empty
  // before a picture is laid out). Whoever places windows beside the
  // picture asks this rather than reading the panes.
  QRect PictureShownRect() const;
  // A line the view shows over the picture while the program works at it
  // ("Opening photo.jpg..."); empty: none. Repaints.
  void SetNote(const QString& note);
  const QString& Note() const { return FNote; }
  bool ShowReference() const { return FShowReference; }
  void SetShowReference(bool value);
  bool ShowBefore() const { return FShowBefore; }
  void SetShowBefore(bool value);
  bool CompareSwap() const { return FCompareSwap; }
  void SetCompareSwap(bool value);
  bool SyncReferenceZoom() const { return FSyncReferenceZoom; }
  void SetSyncReferenceZoom(bool value);

  // The host's display step, from any thread: writes MainView's bitmap and
  // sets ReadyToPaint in one step, so a paint never sees half a frame.
  void PublishMainFrame(const std::function<void(TBitmap& bitmap)>& write);
  // A copy of the processed frame as last published, taken under the same
  // lock, for the GUI thread's readers (the chart overlay's background).
  TBitmap MainFrameCopy();
  // The same copy at the control's own size, for a control laid over the
  // view that draws in control pixels.
  TBitmap MainFrameInControlPixels();

  // Device pixels per control pixel the panes are laid out at: the
  // widget's devicePixelRatio when ArrangePanes last ran.
  double DeviceScale() const { return FDeviceScale; }
  // The device pixel of the back buffer that the screen shows under a point
  // of the control.
  QPoint ToDevice(QPointF control) const;
  // The control's rectangle that covers a rectangle of device pixels.
  QRect ToControl(const QRect& device) const;
  // The control's size in device pixels.
  QSize DeviceSize() const;

  void ArrangePanes();
  void MakeVisibleBitmaps();
  void MakeFullBeforeBitmapsCMS();
  // FullBeforeBitmap, made first when the source changed since.
  const TBitmap& FullBefore();
  void MakeReferenceBitmapsCMS();
  void MakeVisiblePartReference();
  void MakeReferenceBitmap();
  void UpdateImageSize();
  void Refresh();
  void ZoomBy(bool keepAspect, bool rescale);
  void Changed();
  void ZoomAt(double x, double y, float factor);
  void Zoom100();
  void ZoomReferenceFull();
  void ZoomReferenceAt(double x, double y, float factor);
  // A control point to image pixels through the pane (truncated, unchanged
  // without one).
  int32_t PaneToImageX(double x, const TViewPane* pane) const;
  int32_t PaneToImageY(double y, const TViewPane* pane) const;
  // The pane under the point (x < 0: the first visible pane, no
  // coordinates); the image point through it, or -1.
  TViewPane* PaneAt(double x, double y, int32_t& imageX, int32_t& imageY);
  TRGBAPixel64 PixelAt64(double x, double y, bool& isReference, int32_t radius);
  uint32_t PixelAt(double x, double y, bool& isReference, int32_t radius);
  // Radius is in device pixels of the visible part, as the picker averages.
  TRGBAPixel64 ReferencePixelAt64(double x, double y, int32_t radius) const;
  uint32_t ReferencePixelAt(double x, double y, int32_t radius) const;

  // Paints the control's face into the back buffer (what paintEvent shows):
  // device pixels, with the widget's devicePixelRatio, so one of its pixels
  // is one pixel of the screen.
  void PaintBackBuffer();
  const QImage& BackBuffer() const { return FBackBuffer; }
  bool Panning() const { return FPanning; }
  // Ends a drag of the left button whose release will not come here (the
  // page changed under it, a menu or another window took the pointer): as
  // if the button were let go where the pointer last was. Nothing when no
  // drag runs.
  void EndPointerDrag();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // The scale of the screen the control is on now.
  double ScreenScale() const { return std::max(1.0, devicePixelRatioF()); }
  void MainViewChanged();
  void BeforeViewChanged();
  void ReferenceViewChanged();
  void PaintPanning(QImage& buffer);
  // MainView's image size := the source's, when it has one.
  void TakeSourceSize();
  void PaintPane(QImage& buffer, const TViewPane& pane);
  void FillAround(QImage& buffer, const TViewPane& pane, const TRect& drawn);
  void ForwardToDragTarget(QEvent::Type type, const QPointF& local);
  void ButtonReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF at);
  cmsHTRANSFORM Transform16() const { return DisplayTransform16 ? *DisplayTransform16 : nullptr; }
  cmsHTRANSFORM Transform8() const { return DisplayTransform8 ? *DisplayTransform8 : nullptr; }

  const TImageVBPP* FSource = nullptr;
  const TImage64* FReference = nullptr;
  TBitmap FMainBitmap, FBeforeBitmap, FReferenceBitmap;
  // Guards MainView's bitmap against the host's display step.
  std::mutex FFrameLock;
  QImage FBackBuffer;
  uint32_t FBackgroundColor = 0;
  TRGBAPixel64 FBackground64;
  QString FNote;
  bool FShowReference = false;
  bool FShowBefore = false;
  bool FCompareSwap = false;
  bool FSyncReferenceZoom = false;
  bool FPanning = false;
  // The left button's drag: held since its press, where the pointer last
  // was, and a release still to come for a drag already ended.
  bool FLeftHeld = false;
  bool FReleaseOwed = false;
  QPointF FLastAt;
  Qt::KeyboardModifiers FLastModifiers;
  QPointF FPanStart;
  TRect FPanStartRect;
  bool FFullBitmapsValid = false;
  double FDeviceScale = 1;
  // The control's corner on its window's device pixels, and the device
  // pixel there that the back buffer's first pixel covers.
  QPointF CornerOnWindow() const;
  QPoint FirstDevicePixel() const;
  int32_t FSyncDepth = 0;
};
