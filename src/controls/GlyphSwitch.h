#pragma once
// TGlyphSwitch: the skinned toggle, push button, multi-position selector and
// indicator. It paints one of six prepared state bitmaps (drawn by the skin,
// one frame of the switch's height per selector position), tracks hover and
// press itself, and as a value control binds to an integer parameter whose
// value is its state (0 / 1) or its position. A double click reaches it as
// two clicks.

#include <cstdint>
#include <memory>
#include <string>

#include "controls/ControlWidget.h"

class TGUISkinner;

enum TSwitchKind : uint8_t {
  skTumbler = 0,               // a toggle
  skButton = 1,                // a push button
  skSelector = 2,              // cycles through positions
  skIndicator = 3,             // shows a state set by code
  skTumblerWithoutButton = 4,  // a toggle drawn as plain text
};

// Pictures of the switch's whole parent, for the four combinations of
// pressed and state; the switch shows its own part of them.
struct TBitmapsArray {
  int32_t Count = 0;
  const TBitmap* Bitmaps[4] = {nullptr, nullptr, nullptr, nullptr};
};

class TGlyphSwitch : public TControlWidget {
  Q_OBJECT

public:
  explicit TGlyphSwitch(QWidget* parent = nullptr);
  ~TGlyphSwitch() override;

  // Stored, not used by the switch itself.
  bool NotGenerated = false;
  int32_t GroupIndex = 0;
  bool AllowAllUp = true;
  // Index order of FullSizeBackgroundList: 0 pressed + 2 state, else 2 pressed + state.
  int32_t StateOrder = 0;
  // A tumbler with Hold does not toggle on a click.
  bool Hold = false;
  // Glyph bitmaps are drawn with their bottom-left colour left out.
  bool Transparent = false;
  TControllerNotifyEvent OnChange;

  TSwitchKind Kind() const { return FKind; }
  void SetKind(TSwitchKind kind);
  const std::string& Caption() const { return FCaption; }
  // Empties OffGlyph and OnGlyph so that the next skinning draws them anew.
  virtual void SetCaption(const std::string& caption);

  bool State() const { return FState; }
  void SetState(bool value);
  void SetStateSilent(bool value);
  int32_t SelectorPosition() const { return FSelectorPosition; }
  void SetSelectorPosition(int32_t value);
  int32_t ItemIndex() const { return FSelectorPosition; }
  void SetItemIndex(int32_t value) { SetSelectorPosition(value); }
  int32_t PreviousItemIndex() const { return FPreviousItemIndex; }
  int32_t SelectorModesCount = 2;

  // The state bitmaps; a setter copies the picture in and repaints.
  const TBitmap& OnGlyph() const { return FOnGlyph; }
  const TBitmap& OffGlyph() const { return FOffGlyph; }
  const TBitmap& DownOnGlyph() const { return FDownOnGlyph; }
  const TBitmap& DownOffGlyph() const { return FDownOffGlyph; }
  const TBitmap& GlyphHoverOn() const { return FGlyphHoverOn; }
  const TBitmap& GlyphHoverOff() const { return FGlyphHoverOff; }
  const TBitmap& IconGlyph() const { return FIconGlyph; }
  void SetOnGlyph(const TBitmap& picture) { AssignGlyph(FOnGlyph, picture); }
  void SetOffGlyph(const TBitmap& picture) { AssignGlyph(FOffGlyph, picture); }
  void SetDownOnGlyph(const TBitmap& picture) { AssignGlyph(FDownOnGlyph, picture); }
  void SetDownOffGlyph(const TBitmap& picture) { AssignGlyph(FDownOffGlyph, picture); }
  void SetGlyphHoverOn(const TBitmap& picture) { AssignGlyph(FGlyphHoverOn, picture); }
  void SetGlyphHoverOff(const TBitmap& picture) { AssignGlyph(FGlyphHoverOff, picture); }
  void SetIconGlyph(const TBitmap& picture) { AssignGlyph(FIconGlyph, picture); }
  // Other picture sources, not owned.
  void SetGlyphList(const TImageList* list);
  void SetFullSizeBackgroundList(const TBitmapsArray* list);

  TGUISkinner* Skinner() const { return FSkinner; }
  void SetSkinner(TGUISkinner* skinner);

  // The inner switch: a small tumbler in the top-left corner.
  bool HasSwitch() const { return FInnerSwitch != nullptr; }
  void SetHasSwitch(bool value);
  bool SwitchState() const;
  void SetSwitchState(bool value);
  TGlyphSwitch* SwitchControl() const { return FInnerSwitch; }
  int32_t SwitchControllerNumber() const { return FSwitchControllerNumber; }
  void SetSwitchControllerNumber(int32_t number);
  void SetOnSwitchClick(const TControllerNotifyEvent& handler);
  void SetOnSwitchChange(const TControllerNotifyEvent& handler);

  bool Pressed() const { return FPressed; }
  bool Hover() const { return FHover; }

  // What a click does (also for keys and owners that click the switch); a
  // combo box opens its menu instead.
  virtual void Click();

  void ConnectToParameter(TControlledParameter* P, bool FromParameter) override;
  int32_t GetControllerValue() override;
  void SetControllerValue(int32_t V) override;
  void SetControllerValueSilent(int32_t V) override;
  float GetControllerValueS() override;
  void SetControllerValueS(float V) override;
  void SetControllerValueSSilent(float V) override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Glyphs of the old size would be cut or leave a band: a skinned switch
  // drops them and gets new ones at its next paint.
  void resizeEvent(QResizeEvent* event) override;

private:
  // What the face says, as readers of the screen get it.
  void UpdateAccessibleName();
  void AssignGlyph(TBitmap& glyph, const TBitmap& picture);
  void SetPositionSilent(int32_t value);
  // The state or position into the bound integer parameter.
  void WriteParameter();
  // The same, skipped while the parameter itself is calling back.
  void WriteBack();
  bool PaintFromBackgroundList();
  bool PaintFromGlyphList();
  void PaintGenerated();

  TBitmap FOnGlyph, FOffGlyph, FDownOnGlyph, FDownOffGlyph, FGlyphHoverOn, FGlyphHoverOff, FIconGlyph;
  const TImageList* FGlyphList = nullptr;
  const TBitmapsArray* FFullSizeBackgroundList = nullptr;
  TSwitchKind FKind = skTumbler;
  std::string FCaption;
  bool FState = false;
  bool FPressed = false;
  bool FHover = false;
  int32_t FSelectorPosition = 0;
  int32_t FPreviousItemIndex = 0;
  TGUISkinner* FSkinner = nullptr;
  TGlyphSwitch* FInnerSwitch = nullptr;  // a child widget
  int32_t FSwitchControllerNumber = 0;
  TControllerNotifyEvent FOnSwitchClick;
  TControllerNotifyEvent FOnSwitchChange;
};
