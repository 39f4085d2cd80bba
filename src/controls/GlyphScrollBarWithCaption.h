#pragma once
// TGlyphScrollBarWithCaption: the standard adjustment slider of the tool
// pages. A caption at the left that can itself be dragged, a glyph scroll
// bar in the middle and the value at the right, which turns into an edit box
// when clicked so that a number can be typed. The number shown is the
// integer value times ValueScale, with as many decimals as the scale needs,
// followed by UnitsStr. Bound to a float parameter, every change writes the
// parameter's normalised value.

#include <QLineEdit>

#include <cstdint>
#include <string>

#include "controls/ControlWidget.h"

class TGlyphScrollBar;
class TLabelBox;

class TGlyphScrollBarWithCaption : public TControlWidget {
  Q_OBJECT

public:
  explicit TGlyphScrollBarWithCaption(QWidget* parent = nullptr);
  ~TGlyphScrollBarWithCaption() override;

  TControllerNotifyEvent OnChange;
  TControllerNotifyEvent OnChangeStep;  // kept for hosts, never fired
  TControllerNotifyEvent OnChangeEnd;
  void SetOnChangeStart(const TControllerNotifyEvent& handler);

  int32_t Value() const;
  void SetValue(int32_t value);
  void SetValueSilent(int32_t value);
  void ResetToDefault() { SetValue(DefaultValue); }
  float SPosition() const;
  void SetSPosition(float value);
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  void SetMin(int32_t value);
  void SetMax(int32_t value);
  void SetDefaultValue(int32_t V) override;
  void SetDefaultValue2(int32_t V) override;
  float ValueScale() const { return FValueScale; }
  void SetValueScale(float scale);
  int32_t ChangeSpeed() const { return FChangeSpeed; }
  void SetChangeSpeed(int32_t speed);
  const std::string& UnitsStr() const { return FUnitsStr; }
  void SetUnitsStr(const std::string& units);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int32_t LabelBoxWidth() const { return FLabelBoxWidth; }
  void SetLabelBoxWidth(int32_t width);
  int32_t EditWidth() const { return FEditWidth; }
  void SetEditWidth(int32_t width);
  void SetGradientColors(uint32_t colour1, uint32_t colour2);

  // The value as text: T(v), without the units.
  std::string ValueText(int32_t value) const;

  TLabelBox* CaptionBox() const { return FCaptionBox; }
  TGlyphScrollBar* Slider() const { return FSlider; }
  QLineEdit* EditBox() const { return FEdit; }
  TLabelBox* ValueBox() const { return FValueBox; }
  bool Editing() const { return FEditing; }

  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t V) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float V) override;
  void SetControllerValueSSilent(float V) override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Layout();
  void Refresh();
  void UpdateAccessibleName();
  void SliderChange();
  void SliderChangeEnd();
  void CaptionDrag();
  void CaptionDragEnd();
  void StartEditing();
  void EditChanged();
  void EndEditing();
  // Edit text and value box caption from a value, with the counter raised.
  void ShowValue(int32_t value);

  int32_t FUpdating = 0;
  int32_t FMin = 0;
  int32_t FMax = 100;
  float FValueScale = 1.0f;
  int32_t FChangeSpeed = 1;
  int32_t FLabelBoxWidth = 0;
  int32_t FCaptionWidth = 80;
  int32_t FValueBeforeEditing = 0;
  bool FChanged = false;
  bool FEditing = false;
  std::string FUnitsStr;
  int32_t FEditWidth = 0;
  int32_t FValueWidth = 35;
  TLabelBox* FCaptionBox;
  TGlyphScrollBar* FSlider;
  QLineEdit* FEdit;
  TLabelBox* FValueBox;
};
