#pragma once
// TGlyphScrollBar: the skinned slider, an integer Position between Min and
// Max drawn as a thumb picture on a rail picture (both normally drawn by
// the skin). As a value control it binds to a float parameter through its
// normalised position; Reverse flips the direction the user sees. Dragging
// moves the position (Shift at the press: ten times finer), Ctrl+click jumps
// to DefaultValue, the wheel steps by one, and a double click opens a small
// pop-up number editor or toggles between the two default values.

#include <QLineEdit>

#include <cstdint>
#include <memory>
#include <string>

#include "controls/ControlWidget.h"

class TGlyphScrollBar;

enum TScrollBarKind : uint8_t { sbHorizontal = 0, sbVertical = 1 };

// The colour that means "no gradient" on the rail.
constexpr uint32_t NoGradientColor = 0x1FFFFFFF;

// The pop-up number editor of a scroll bar: the bar follows the typing;
// Enter keeps the number, Escape restores the opening value, and losing
// the focus closes it. The typed values reach the bar as its value
// message, sent at once while typing and posted on Enter, so that they
// arrive in the order the bar's hosts expect.
class TPopupEdit : public QLineEdit {
  Q_OBJECT

public:
  TPopupEdit(TGlyphScrollBar* owner, QWidget* parent);
  // Shows the editor with a value and the range the bar maps it to.
  void Open(int32_t value, float minimum, float maximum);
  float OpeningValue() const { return FOpeningValue; }
  // The bar is going away: nothing more reaches it.
  void Detach();

signals:
  // The editor lost the focus; connected directly, so the bar hears it at once.
  void Closed();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void TextChanged();
  // "," read as ".", the text set again when that changed anything.
  std::string NormalisedText();
  // The bar's message value of a number: 0..65535 over the range.
  uint64_t MessageValue(double value) const;

  TGlyphScrollBar* FOwner;
  float FOpeningValue = 0.0f;
  float FMinimum = 0.0f;
  float FMaximum = 0.0f;
  int32_t FSettingText = 0;
};

class TGlyphScrollBar : public TControlWidget {
  Q_OBJECT

public:
  explicit TGlyphScrollBar(QWidget* parent = nullptr);
  ~TGlyphScrollBar() override;

  int32_t ButtonsSize = 16;
  int32_t LargeChange = 4;
  int32_t SmallChange = 1;
  uint32_t RailColor = 0x909090;
  uint32_t LightEdgeColor = 0xC0C0C0;
  uint32_t ButtonColor = 0x888888;
  int32_t Thin = 0;
  bool HasButtons = true;
  bool Reverse = false;
  bool Stretched = false;
  int32_t ThumbArea = 0;
  int32_t ShadowSize = 0;
  bool PopupEditorEnable = true;
  int32_t ChangeSpeed = 1;
  uint32_t GradientColor1 = NoGradientColor;
  uint32_t GradientColor2 = NoGradientColor;
  std::string Caption;
  bool Pic_ThumbTransparent = true;
  TControllerNotifyEvent OnChange;
  // Fired with no sender.
  TControllerNotifyEvent OnChangeStart;
  TControllerNotifyEvent OnChangeEnd;

  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t value);
  void SetPositionSilent(int32_t value);
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  void SetMin(int32_t value);
  void SetMax(int32_t value);
  TScrollBarKind Kind() const { return FKind; }
  void SetKind(TScrollBarKind kind);
  // The position as the user sees it (mirrored with Reverse), and 0..1.
  int32_t UserValue() const;
  void SetUserValue(int32_t value);
  void SetUserValueSilent(int32_t value);
  float SPosition() const;
  void SetSPosition(float value);
  void SetSPositionSilent(float value);
  int32_t ThumbSize() const { return FThumbSize; }

  const TBitmap& Pic_Thumb() const { return FPicThumb; }
  const TBitmap& Pic_Rail() const { return FPicRail; }
  const TBitmap& Pic_RailShadow() const { return FPicRailShadow; }
  void SetPic_Thumb(const TBitmap& picture);
  void SetPic_Rail(const TBitmap& picture);
  void SetPic_RailShadow(const TBitmap& picture);
  void SetPic_ThumbImageList(const TImageList* list);

  // The hint text; a press hint on show takes it at once.
  void ShowValueHint(const std::string& text);
  TPopupEdit* PopupEditor() const { return FPopupEditor.data(); }
  bool Dragging() const { return FDragging; }

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t V) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float V) override;
  void SetControllerValueSSilent(float V) override;
  // The pop-up editor closed: the bar takes the focus back and ends the change.
  void PopupEditorClosed();

  // Where the parts lie along the bar, in pixels.
  struct TLayout {
    int32_t Buttons = 0;      // length of each button
    int32_t ThumbStart = 0;   // thumb's left (horizontal) or top (vertical)
    int32_t ThumbLength = 0;  // along the bar
    int32_t TrackStart = 0;
    int32_t TrackEnd = 0;
  };
  TLayout Layout();
  void UpdateAccessibleName();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  int32_t PositionFromNormalised(float value) const;
  int32_t Along(const QPointF& point) const;
  void PaintButton(const QRect& rect, bool pressed);

  int32_t FPosition = 0;
  int32_t FStartPosition = 0;
  int32_t FMax = 100;
  int32_t FMin = 0;
  int32_t FThumbSize = 16;
  TScrollBarKind FKind = sbHorizontal;
  bool FFirstButtonPressed = false;
  bool FSecondButtonPressed = false;
  int32_t FGrab = 0;
  int32_t FPressAt = 0;
  bool FFineDrag = false;
  bool FDragging = false;
  TBitmap FPicThumb{0, 0, pf32bit};
  TBitmap FPicRail;
  TBitmap FPicRailShadow;
  const TImageList* FPicThumbImageList = nullptr;
  QPointer<TPopupEdit> FPopupEditor;  // a child of the bar's parent, freed with the bar
};
