#pragma once
// TMultiRangeScrollBar: one rail with one to five thumbs, each an integer
// position between Min and Max. The thumbs keep their order (thumb 0 first)
// and push each other aside, so the bar splits a range into bands. Every
// thumb is one controller slot. Bound to an integer-array parameter with
// SetParameter, the bar reads and writes the parameter's values in place as
// its thumb positions.

#include <QRect>

#include <array>
#include <cstdint>
#include <string>

#include "controls/ControlWidget.h"
#include "controls/GlyphScrollBar.h"

class TControlledParameterIntegerArray;

class TMultiRangeScrollBar : public TControlWidget {
  Q_OBJECT

public:
  static constexpr int32_t MaxDots = 5;
  // The colour of a thumb that is not drawn.
  static constexpr uint32_t HiddenThumbColor = 0xFFFFFFFFu;

  explicit TMultiRangeScrollBar(QWidget* parent = nullptr);
  // Lets go of a bound parameter, which must not call a freed bar.
  ~TMultiRangeScrollBar() override;

  int32_t ThumbSize = 16;
  int32_t LargeChange = 4;
  int32_t SmallChange = 1;
  uint32_t BackgroundColor = 0;
  uint32_t RailColor = 0x909090;
  uint32_t LightEdgeColor = 0xC0C0C0;
  uint32_t ButtonColor = 0x888888;
  uint32_t ThumbColor = 0;
  int32_t Thin = 0;
  bool Reverse = false;
  bool Stretched = false;
  int32_t ThumbArea = 0;
  int32_t ShadowSize = 0;
  bool Pic_ThumbTransparent = true;
  bool PopupEditorEnable = true;
  int32_t ChangeSpeed = 1;
  uint32_t GradientColor1 = 0x1FFFFFFF;
  uint32_t GradientColor2 = 0x1FFFFFFF;
  std::string Caption;
  TControllerNotifyEvent OnChange;
  TControllerNotifyEvent OnChangeStart;  // fired with no sender
  TControllerNotifyEvent OnChangeEnd;

  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  void SetMin(int32_t value);
  void SetMax(int32_t value);
  int32_t DotCount() const { return FDotCount; }
  void SetDotCount(int32_t value);
  TScrollBarKind Kind() const { return FKind; }
  void SetKind(TScrollBarKind kind);

  void SetThumbPosition(int32_t index, int32_t value);
  int32_t GetThumbPosition(int32_t index) const;
  float GetThumbValueS(int32_t index) const;
  void SetThumbS(int32_t index, float x);
  void SetThumbSSilent(int32_t index, float x);
  // -1 hides the thumb (it can still be hit and dragged).
  void SetThumbColor(int32_t index, uint32_t color);
  uint32_t GetThumbColor(int32_t index) const;
  QRect GetThumbRect(int32_t index);
  // The thumb under a horizontal coordinate, -1 for none.
  int32_t ThumbAt(int32_t x);
  int32_t ActiveThumb() const { return FActiveThumb; }
  bool Dragging() const { return FDragging; }
  // Thumbs in use: DotCount, or fewer when a bound array holds fewer values.
  int32_t UsedThumbs() const;

  void SetParameter(TControlledParameterIntegerArray* parameter);
  TControlledParameterIntegerArray* BoundParameter() const { return FBound; }
  void ParameterValuesChanged();
  void ReleaseParameter(TControlledParameter* P) override;

  const TBitmap& Pic_Thumb() const { return FPicThumb; }
  void SetPic_Thumb(const TBitmap& picture);
  void SetPic_Rail(const TBitmap& picture);
  void SetPic_RailShadow(const TBitmap& picture);

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t V) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float V) override;
  void SetControllerValueSSilent(float V) override;
  float GetSubValueS(int32_t index) override;
  void SetSubValueS(int32_t index, float V) override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  int32_t& Position(int32_t index);
  bool HasPosition(int32_t index) const;
  int32_t ThumbWidth() const;
  int32_t FreeLength() const;
  // Min + trunc(range * x + 0.5), x turned round with Reverse.
  int32_t PositionOf(float x) const;
  void DrawRail(const QRect& firstThumb);
  void DrawThumb(const QRect& rect, uint32_t color, int32_t index);

  std::array<int32_t, MaxDots> FOwnPositions{0, 100, 0, 0, 0};
  std::array<uint32_t, MaxDots> FThumbColors{};
  TControlledParameterIntegerArray* FBound = nullptr;  // not owned
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FDotCount = 2;
  TScrollBarKind FKind = sbHorizontal;
  int32_t FFreeLength = 0;
  int32_t FActiveThumb = -1;
  int32_t FGrab = 0;
  int32_t FPressCoordinate = 0;
  int32_t FStartPosition = 0;
  bool FFine = false;
  bool FDragging = false;
  TBitmap FPicThumb, FPicRail, FPicRailShadow;
};
