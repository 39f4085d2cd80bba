#pragma once
// The skin. Every form carries one TStyleGui: it holds the palette of a
// style, walks a form's widgets and gives each the colours of the style, and
// draws the bitmaps the skinned controls show (the six state glyphs of a
// glyph switch, the rail and thumb of a glyph scroll bar). Glyphs are drawn
// once per skinning and kept; painting a control only copies them.
// Colours are 0xAABBGGRR: red lowest, the top byte the opacity the image
// primitives use; as plain control colours only the low 24 bits count.
// GUI thread only.

#include <QPalette>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Images64Drawing.h"
#include "platform/PlatformGeometry.h"
#include "platform/TBitmap.h"

class TGlyphSwitch;
class TGlyphScrollBar;

enum TStyleType : uint8_t { stBlack = 0, stWhite = 1, stGray = 2, stBlue = 3 };

// The colour of the corner mark of captions that open something more.
constexpr uint32_t CornerMarkColor = 0xFF909090;

// The skin as controls see it; every operation is empty here.
class TGUISkinner : public QWidget {
  Q_OBJECT

public:
  explicit TGUISkinner(QWidget* owner = nullptr);
  virtual void ApplyStyle(QWidget* control, bool keepExisting, uint32_t colour);
  virtual void Subscribe(TGlyphSwitch* glyphSwitch);
  virtual void Unsubscribe(TGlyphSwitch* glyphSwitch);
};

class TStyleGui : public TGUISkinner {
  Q_OBJECT

public:
  // Owner is the form the skin belongs to and that SetStyleType re-skins.
  explicit TStyleGui(QWidget* owner = nullptr);
  ~TStyleGui() override;

  uint32_t BackgroundColor = 0x0B0B0B;
  uint32_t FaceHoverColor = 0;
  uint32_t FaceColor = 0;
  uint32_t FaceShadeColor = 0;
  uint32_t GlowColor = 0;
  uint32_t GlowActiveColor = 0;
  uint32_t BevelColor1 = 0;
  uint32_t BevelColor2 = 0;
  uint32_t TickColor = 0;
  uint32_t ThumbOutlineColor = 0;
  uint32_t CaptionOnColor = 0;
  uint32_t CaptionOffColor = 0;
  uint32_t FontColor = 0;
  uint32_t PanelColor = 0;
  bool FontLight = false;
  // Style of generated caption text.
  TFontStyles FontStyle;

  TStyleType StyleType() const { return FStyleType; }
  // Sets the palette and, unless the owner form is loading, re-skins it
  // keeping existing glyphs.
  void SetStyleType(TStyleType value);
  // Skins a container and every widget below it.
  void UpdateGui(QWidget* container, bool keepExisting, uint32_t colour);
  void ApplyStyle(QWidget* control, bool keepExisting, uint32_t colour) override;
  void Subscribe(TGlyphSwitch* glyphSwitch) override;
  void Unsubscribe(TGlyphSwitch* glyphSwitch) override;
  const std::vector<TGlyphSwitch*>& Subscribed() const { return FSubscribed; }

  // The six state glyphs of a switch (or combo box), then a repaint.
  void DrawGlyphSwitch(TGlyphSwitch* glyphSwitch, bool keepExisting, bool isCombo);
  // The rail and thumb of a scroll bar, then a repaint.
  void DrawGlyphScrollBar(TGlyphScrollBar* bar);

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  // The palette of a style, nothing skinned yet.
  void SetPalette(TStyleType value);
  void SetFormPalette(QWidget* form) const;
  QWidget* FOwner = nullptr;
  TStyleType FStyleType = stBlack;
  std::vector<TGlyphSwitch*> FSubscribed;  // not owned
  int32_t FSubscribing = 0;
};

// An icon written as hex text ("#", "##" or "###" for 16, 32 or 48 pixels,
// then two bits of coverage a pixel) as a 32-bit bitmap: white at alpha 0,
// covered pixels darkened by their coverage; the glyph's last row is left
// out. Nullptr for a text that is no glyph or too short for one row.
std::unique_ptr<TBitmap> HexGlyphToBitmap(const std::string& text);

// The skin a widget's window carries (a direct child of the window), nullptr
// when the window has none.
TStyleGui* WindowSkin(const QWidget* widget);
// The window's skin, made in the black style (which skins the window) when it
// has none yet; otherwise the window is skinned again, keeping the glyphs
// its switches already have.
TStyleGui* SkinWindow(QWidget* window);
// A switch's caption: the room its text has (a combo box's stops short of
// its arrows; a button's stays inside its bevel), and the height of the cell
// it is drawn in: 15 (16 on switches taller than 24), smaller where a long
// caption would not fit, but never below a size that can be read.
int32_t SwitchCaptionRoom(int32_t width, bool isCombo);
int32_t SwitchCaptionHeight(const std::string& text, int32_t width, int32_t height, bool isCombo, TFontStyles style);

// The contrast of a text colour on a background colour, 1 (none) to 21;
// text below LegibleContrast is hard to read. Colours 0x..BBGGRR.
constexpr double LegibleContrast = 3.0;
// What small text drawn over pictures and read-outs is held to.
constexpr double ReadableTextContrast = 4.5;
double ContrastRatio(uint32_t text, uint32_t background);
// Text in its own tint that reads on Background: Colour itself when it has
// Contrast there, else Colour blended towards white (or black, on a light
// background) just far enough.
uint32_t TextColourReadableOn(uint32_t colour, uint32_t background, double contrast);
// The colours of a style for the plain widgets (labels, group boxes, edits,
// lists, push buttons, menus, message boxes): text of disabled controls
// stays legible on the window, the panels and the button faces.
QPalette SkinPalette(TStyleType style);

// From now on every window of the program looks alike: one widget style and
// the black skin's palette for the whole application, every window skinned
// when it is shown (forms are made with their controls and show them
// skinned), message boxes wide enough for their title, and tool windows
// placed beside the main window (ToolWindowPlacement.h). Called once at
// start-up, after the application object exists.
void InstallProgramSkin();
// Windows shown from now on are left as they are; the application's style
// and palette are those it had before.
void UninstallProgramSkin();

// A one-pixel outline of Rect (Right and Bottom exclusive): top and left
// edges in Colour1, bottom and right edges in Colour2 (0x00BBGGRR).
void DrawTwoColorFrame(QImage& canvas, const TRect& rect, uint32_t colour1, uint32_t colour2);
