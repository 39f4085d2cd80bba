#pragma once
// What every skinned value control shares: it is a Qt widget and a
// TController at once, it has a plain 0x00BBGGRR Color that the skin sets
// through the published "Color" property, it paints a back buffer in one
// step without erasing its background first, and it shows press hints in a
// small frameless window. Also the form-loading flag and the colour and
// number helpers of the control set.

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/Controllers.h"
#include "platform/TBitmap.h"

class QColor;
class QMouseEvent;

// A list of pictures of one size, the stand-in for an image list.
using TImageList = std::vector<TBitmap>;

// The colour the skin reads as "the skin's background colour".
constexpr uint32_t SkinDefaultColor = 0x1001234;

// 0x00BBGGRR (the top byte is ignored) to a Qt colour and back.
QColor ColorToQColor(uint32_t color);
uint32_t QColorToColor(const QColor& color);

// Colours of platform widgets, kept in their palette.
void SetWidgetColor(QWidget* widget, uint32_t color);
void SetWidgetFontColor(QWidget* widget, uint32_t color);
// A control's published Color, or the window colour of its palette.
uint32_t WidgetColor(const QWidget* widget);

// A form holds this while it builds its controls: setters then store values
// without repainting or firing events, as the form is not complete yet.
class TFormLoadingScope {
public:
  explicit TFormLoadingScope(QWidget* form);
  ~TFormLoadingScope();
  TFormLoadingScope(const TFormLoadingScope&) = delete;
  TFormLoadingScope& operator=(const TFormLoadingScope&) = delete;

private:
  QPointer<QWidget> FForm;
  bool FWasLoading = false;
};
bool IsFormLoading(const QWidget* control);

// A whole text as a number, "." as decimal separator, blanks around it
// allowed; false for anything else.
bool TryParseNumber(const std::string& text, double& value);

// A 32-bit picture seen without its alpha byte, as a bitmap is shown on the
// screen: the image routines leave alpha 0 in pixels they mean to be seen.
// Shares the picture's pixels; other formats come back as they are.
QImage OpaqueView(const QImage& picture);

// Draws a picture at (X, Y) into a back buffer, ignoring its alpha. With
// Transparent, the pixels of the picture's bottom-left colour are left out.
void DrawBitmapInto(QImage& buffer, int x, int y, const TBitmap& bitmap, bool transparent);
void DrawPictureInto(QImage& buffer, int x, int y, const QImage& picture, bool transparent);

// The hint shown while a control is pressed: a frameless window, the text
// wrapped at 300 pixels, centred under the control.
class TPressHintWindow : public QLabel {
public:
  TPressHintWindow();
  void ShowUnder(const QWidget* control, const std::string& text);
};

// The controls nearest under Root: its descendants that are controls (value
// controls, curve editors), found through the plain widgets between them.
// What lies under a control is that control's to list.
std::vector<TControlNode*> NearestControls(const QWidget& root);

// A window or a panel of plain widgets as the controllers array sees it:
// the container of the controls nearest under it.
class TWidgetControls : public TControlNode {
public:
  explicit TWidgetControls(const QWidget& root) : FRoot(root) {}
  std::vector<TControlNode*> ChildControls() const override { return NearestControls(FRoot); }

private:
  const QWidget& FRoot;
};

class TControlWidget : public QWidget, public TController {
  Q_OBJECT
  Q_PROPERTY(uint Color READ GetColor WRITE SetColor)

public:
  explicit TControlWidget(QWidget* parent = nullptr);

  int32_t Tag = 0;
  std::string Hint;
  bool HintShowOnPress = false;
  TControllerNotifyEvent OnClick;
  TControllerNotifyEvent OnDblClick;
  TControllerNotifyEvent OnMouseDown;
  TControllerNotifyEvent OnMouseUp;
  TControllerNotifyEvent OnMouseMove;

  // The exact class, as the skin matches it.
  std::string ClassName() const override { return metaObject()->className(); }
  std::string GetName() const override { return Name; }
  void SetName(const std::string& name);
  uint GetColor() const { return FColor; }
  virtual void SetColor(uint color);
  std::vector<TControlNode*> ChildControls() const override;
  void TakeFocus() override { setFocus(Qt::OtherFocusReason); }
  // Whether the press hint window is shown, and its text.
  bool PressHintShown() const;
  std::string PressHintText() const;

protected:
  // A control without a tooltip of its own shows its Hint as one.
  bool event(QEvent* event) override;
  // Enabling, disabling and focus changes show in the face: repaint.
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void Fire(const TControllerNotifyEvent& event) {
    if (event) event(this);
  }
  // Makes the back buffer the widget's size; false when it cannot exist.
  bool SizeBackBuffer();
  // Copies the back buffer onto the widget.
  void PresentBackBuffer();
  void ShowPressHint(const std::string& text);
  // A shown press hint takes a new text.
  void RetextPressHint(const std::string& text);
  void FreePressHint();
  bool LoadingForm() const { return IsFormLoading(this); }

  QImage FBackBuffer;
  uint32_t FColor = 0x0B0B0B;

private:
  std::unique_ptr<TPressHintWindow> FPressHint;
};
