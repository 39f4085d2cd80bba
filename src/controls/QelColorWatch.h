#pragma once
// TQelPanel, a panel framed by two one-pixel bevels, and TQelColorWatch, the
// small panel that shows one or two colours as plates with their values in a
// chosen read-out layout: the main window's picker, the analyzer's darkest,
// average and brightest colours and its swatches, the replace tools'
// reference colour. Clicking the text cycles the layout (Alt backwards), the
// right button or Ctrl opens the layout menu; the "x" box asks the owner to
// delete the watch, the status letter toggles between "L" and "G". A plate
// can start a drag that the owner continues on another control (DragTarget).

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "colour/ColorLab.h"
#include "platform/TBitmap.h"

class QLabel;
class TLabelBox;

class TQelPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(uint Color READ GetColor WRITE SetColor)

public:
  explicit TQelPanel(QWidget* parent = nullptr);

  // Kept for owners; the panel does not draw it.
  TBitmap Background;

  uint32_t BevelColor1() const { return FBevelColor1; }
  void SetBevelColor1(uint32_t color);
  uint32_t BevelColor2() const { return FBevelColor2; }
  void SetBevelColor2(uint32_t color);
  uint GetColor() const { return FColor; }
  virtual void SetColor(uint color);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  uint32_t FBevelColor1 = 0x808080;
  uint32_t FBevelColor2 = 0x404040;
  uint32_t FColor = 0x202020;
};

// The colour plate of a watch: a filled rectangle with an optional outline.
class TQelColorPlateShape : public QWidget {
  Q_OBJECT

public:
  explicit TQelColorPlateShape(QWidget* parent = nullptr);
  uint32_t FillColor() const { return FFill; }
  void SetFillColor(uint32_t color);
  bool Outline() const { return FOutline; }
  void SetOutline(bool outline);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  uint32_t FFill = 0;
  bool FOutline = true;
};

class TQelColorWatch : public TQelPanel {
  Q_OBJECT

public:
  using TNotifyEvent = std::function<void(TQelColorWatch* sender)>;
  // Positions are relative to the watch.
  using TMouseEvent =
      std::function<void(TQelColorWatch* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, int x, int y)>;
  using TMouseMoveEvent = std::function<void(TQelColorWatch* sender, Qt::KeyboardModifiers keys, int x, int y)>;

  explicit TQelColorWatch(QWidget* parent = nullptr);
  ~TQelColorWatch() override;

  TMouseEvent OnColorMouseDown, OnColorMouseUp;
  TMouseEvent OnColor2MouseDown, OnColor2MouseUp;
  TMouseMoveEvent OnColorMouseMove;
  // Kept for owners that set it; never fired.
  TMouseMoveEvent OnColor2MouseMove;
  TNotifyEvent OnDeleteColorWatch;
  TNotifyEvent OnModeSwitch;
  TNotifyEvent OnStatusChange;

  // A double click on a plate edits Color1 in the colour dialog of
  // controls/QelColorPlate.h (RunColorDialog), which tests answer.
  // Receives the plates' mouse moves and the final button-up of a drag that
  // began on a plate; cleared by that button-up.
  QPointer<QWidget> DragTarget;
  // Owners keep a second transform here; the watch does not use it.
  TColorTransform AuxTransform = nullptr;
  // Passed to the read-outs (Lab, LCh, XYZ, xyY).
  TColorTransform LabTransform = nullptr;
  // 8-bit RGB transform the plates show their colours through.
  TColorTransform DisplayTransform = nullptr;
  bool Editable = true;
  float Gamma = 2.4f;

  uint32_t Color1() const { return FColor1; }
  void SetColor1(uint32_t color);
  uint32_t Color2() const { return FColor2; }
  void SetColor2(uint32_t color);
  int32_t ReadoutMode() const { return FReadoutMode; }
  void SetReadoutMode(int32_t mode);
  void NextReadoutMode();
  bool ShowSecondNumbers() const { return FShowSecondNumbers; }
  void SetShowSecondNumbers(bool value);
  bool ShowDeltas() const { return FShowDeltas; }
  void SetShowDeltas(bool value);
  bool ShowSecondColorPlate() const { return FShowSecondColorPlate; }
  void SetShowSecondColorPlate(bool value);
  const std::string& Title() const { return FTitle; }
  // Shown from the next text update on.
  void SetTitle(const std::string& title) { FTitle = title; }
  const std::string& Color1Title() const { return FColor1Title; }
  void SetColor1Title(const std::string& title);
  const std::string& Color2Title() const { return FColor2Title; }
  void SetColor2Title(const std::string& title);
  bool HorizontalCompare() const { return FHorizontalCompare; }
  void SetHorizontalCompare(bool value);
  bool ColorPlatesTogether() const { return FColorPlatesTogether; }
  void SetColorPlatesTogether(bool value);
  int32_t ColorRectWidth() const { return FColorRectWidth; }
  void SetColorRectWidth(int32_t width);
  int32_t PlateMargin() const { return FPlateMargin; }
  void SetPlateMargin(int32_t margin);
  bool PlateBorder() const { return FPlateBorder; }
  void SetPlateBorder(bool value);
  // Cursor numbers of the program's cursor table (0: the arrow).
  int32_t CursorNumber() const { return FCursor; }
  void SetCursorNumber(int32_t number);
  int32_t Plate1Cursor() const { return FPlate1Cursor; }
  void SetPlate1Cursor(int32_t number);
  int32_t Plate2Cursor() const { return FPlate2Cursor; }
  void SetPlate2Cursor(int32_t number);
  // The one-letter tag the owner interprets ("L" or "G").
  std::string Status() const;
  void SetStatus(const std::string& status);

  void SetColor(uint color) override;
  void UpdateText();
  void UpdateColorsCMS();
  void ArrangePlates();

  // The parts, for owners that style them and for tests.
  TQelColorPlateShape* Plate1() const { return FPlate1; }
  TQelColorPlateShape* Plate2() const { return FPlate2; }
  QLabel* Plate1Label() const { return FPlate1Label; }
  QLabel* Plate2Label() const { return FPlate2Label; }
  TLabelBox* TitlesBox() const { return FTitlesBox; }
  TLabelBox* ValuesBox() const { return FValuesBox; }
  TLabelBox* DeleteBox() const { return FDeleteBox; }
  TLabelBox* StatusBox() const { return FStatusBox; }
  QMenu* ModeMenu() const { return FModeMenu; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LabelMouseDown(QMouseEvent* event);
  void ModeMenuClick(QAction* entry);
  void DeleteBoxMouseUp();
  void StatusBoxMouseUp();
  bool PlateMouse(QObject* watched, QMouseEvent* event);
  void ForwardToDragTarget(QEvent::Type type, const QPointF& global);

  TQelColorPlateShape* FPlate1 = nullptr;
  TQelColorPlateShape* FPlate2 = nullptr;
  QLabel* FPlate1Label = nullptr;
  QLabel* FPlate2Label = nullptr;
  TLabelBox* FTitlesBox = nullptr;
  TLabelBox* FValuesBox = nullptr;
  TLabelBox* FDeleteBox = nullptr;
  TLabelBox* FStatusBox = nullptr;
  QMenu* FModeMenu = nullptr;

  uint32_t FColor1 = 0;
  uint32_t FColor2 = 0;
  int32_t FReadoutMode = 0;
  bool FShowSecondNumbers = true;
  bool FShowDeltas = false;
  bool FShowSecondColorPlate = true;
  bool FHorizontalCompare = false;
  bool FColorPlatesTogether = false;
  bool FPlateBorder = true;
  int32_t FColorRectWidth = 40;
  int32_t FPlateMargin = 5;
  int32_t FCursor = 0;
  int32_t FPlate1Cursor = 0;
  int32_t FPlate2Cursor = 0;
  std::string FTitle;
  std::string FColor1Title;
  std::string FColor2Title;
};

// Exchanges Color1, Color2, ReadoutMode and Status of two watches.
void SwapColorWatches(TQelColorWatch* a, TQelColorWatch* b);
