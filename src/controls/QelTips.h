#pragma once
// Small windows and helpers several windows share:
//  - TQuickStartTipWindow, a frameless, always-on-top tip that never takes
//    the activation, with a close switch, fading out after a given time
//    (TTriangleShape is its pointer, hidden while no tip points at a control);
//  - TPopupNotifier, a short message in such a tip near its owner;
//  - MessageDlgWithSuppress, a Yes/No box with "Don't show me again.";
//  - TVantorelWhatsNewForm, the version history in a read-only text;
//  - StripMenuHotkeys, and the start-up registration of the message routine.
// Everything runs on the GUI thread.

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TGlyphSwitch;
class TQelBevel;
class TStyleGui;

enum TTriangleDirection : uint8_t { tdOff = 0, tdUp, tdDown, tdLeft, tdRight };

class TTriangleShape : public QWidget {
  Q_OBJECT

public:
  explicit TTriangleShape(QWidget* parent = nullptr);
  TTriangleDirection Direction() const { return FDirection; }
  void SetDirection(TTriangleDirection direction);
  uint32_t FillColor() const { return FFill; }
  void SetFillColor(uint32_t color);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TTriangleDirection FDirection = tdOff;
  uint32_t FFill = 0x404040;
};

class TQuickStartTipWindow : public QWidget {
  Q_OBJECT

public:
  static constexpr int TickMilliseconds = 50;

  explicit TQuickStartTipWindow(QWidget* parent = nullptr);
  ~TQuickStartTipWindow() override;

  const std::string& TipText() const { return FTipText; }
  void SetTipCaption(const std::string& text);
  // Shows the tip; a positive duration fades it out over its last second and
  // hides it when the duration has passed, 0 keeps it until closed.
  void ShowTip(int32_t milliseconds);
  // One step of the fade timer (the timer calls it every 50 ms).
  void FadeTick();
  // The mouse over the tip restarts a running fade.
  void RestartFade();

  int32_t FadeTotal() const { return FFadeTotal; }
  int32_t FadeLeft() const { return FFadeLeft; }
  bool FadeRunning() const { return FFadeTimer.isActive(); }
  // The opacity last applied, 0..255.
  int Alpha() const { return FAlpha; }
  QLabel* TipLabel() const { return FTipLabel; }
  TTriangleShape* PointerShape() const { return FPointer; }
  TGlyphSwitch* CloseSwitch() const { return FCloseSwitch; }
  TQelBevel* Frame() const { return FFrame; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void PlaceParts();

  std::string FTipText;
  QLabel* FTipLabel = nullptr;
  TTriangleShape* FPointer = nullptr;
  TGlyphSwitch* FCloseSwitch = nullptr;
  TQelBevel* FFrame = nullptr;
  TStyleGui* FSkin = nullptr;
  int32_t FFadeTotal = 0;
  int32_t FFadeLeft = 0;
  int FAlpha = 255;
  QTimer FFadeTimer;
};

class TPopupNotifier {
public:
  // The focus returns to Owner after each message.
  QPointer<QWidget> Owner;

  // At (X, Y), Width wide.
  void Popup(int x, int y, const std::string& text, int width);
  // As wide as the text needs plus 50, within [MinWidth, MaxWidth], centred
  // on CentreX with its top at Y.
  void Popup(int centreX, int y, const std::string& text, int maxWidth, int minWidth);
  // Made on the first message and kept.
  TQuickStartTipWindow* TipWindow() const { return FTipWindow.get(); }

private:
  TQuickStartTipWindow* PrepareTip(const std::string& text);
  void Finish();
  std::unique_ptr<TQuickStartTipWindow> FTipWindow;
};

enum TMsgDlgType : uint8_t { mtWarning = 0, mtError, mtInformation, mtConfirmation, mtCustom };

// Runs a modal dialog and returns its result. Tests install one that answers
// without showing anything; an empty function puts exec() back.
using TModalDialogRunner = std::function<int(QDialog& dialog)>;
TModalDialogRunner SetModalDialogRunner(TModalDialogRunner runner);

// A Yes/No box with the program's title and the check box "Don't show me
// again."; returns whether the box was ticked, whichever button closed it,
// and Yes is true when the box was closed with "Yes". Off the GUI thread
// nothing is asked and both are false; in a run nobody attends the box
// takes the answer of UnattendedAnswer (its Yes changes something),
// unticked.
bool MessageDlgWithSuppress(const std::string& text, TMsgDlgType type, bool& yes);

class TVantorelWhatsNewForm : public QDialog {
  Q_OBJECT

public:
  explicit TVantorelWhatsNewForm(QWidget* parent = nullptr);
  QPlainTextEdit* Memo1() const { return FMemo; }
  QPushButton* CloseButton() const { return FCloseButton; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  QPlainTextEdit* FMemo = nullptr;
  QPushButton* FCloseButton = nullptr;
};

// Removes the hot-key markers (a single "&") from the captions of Menu's
// direct entries (a menu bar's menus, a menu's items); a doubled "&&", a
// literal ampersand, stays, and sub-menus keep their markers.
void StripMenuHotkeys(QWidget* menu);
// Sends the texts of UniversalMessage to the standard message box.
void InstallUniversalMessageOutput();
