#pragma once
// TQelColorPlate: a value control that shows one flat colour inside an
// optional bevel; its integer value is the colour itself (0x00BBGGRR). A
// double click lets the user pick another colour in the colour dialog. The
// skin leaves a plate's colour alone.

#include <cstdint>
#include <functional>

#include "controls/ControlWidget.h"

// Asks the user for a colour, starting from Color; true with the choice in
// Color when the user confirmed. The default is the platform's colour dialog;
// tests put a routine of their own in its place.
using TColorDialogRoutine = std::function<bool(QWidget* owner, uint32_t& color)>;
// Installs a routine (an empty one brings back the default) and returns the previous one.
TColorDialogRoutine SetColorDialogRoutine(TColorDialogRoutine routine);
bool RunColorDialog(QWidget* owner, uint32_t& color);

class TQelColorPlate : public TControlWidget {
  Q_OBJECT

public:
  explicit TQelColorPlate(QWidget* parent = nullptr);

  // The plate's own flag, apart from the controller flag that isolating a
  // page sets: while set, SetColor does nothing.
  bool Isolate = false;
  uint32_t BevelColor = 0x808080;
  TControllerNotifyEvent OnChange;
  TControllerNotifyEvent OnChangeEnd;
  TControllerNotifyEvent OnPaint;

  int32_t Bevel() const { return FBevel; }
  void SetBevel(int32_t value);
  // The plate's colour; set also when unchanged, which still fires the events.
  void SetColor(uint color) override;

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t V) override;
  void SetControllerValueSilent(int32_t V) override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  int32_t FBevel = 0;
};
