/*
 * Skins forms at run time by walking the widget tree and giving colours, or pictures drawn in
 * 16-bit work images, to the controls it knows by class name. An application event filter sees a
 * form being shown and calls SkinWindow, which finds or makes the form's TStyleGui; UpdateGui then
 * walks the children and ApplyStyle treats one control. Switches stay subscribed to their skin so
 * that they can ask it for new glyphs. The colours come from one table of palettes, which
 * SkinPalette also turns into a Qt palette for plain widgets.
 */
#include "controls/StyleGui.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <exception>
#include <utility>

#include "base/GaussianBlur.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/MiscPortable.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelColorWatch.h"
#include "controls/QelRadioGroup.h"
#include "controls/QelSettingsSelectors.h"
#include "controls/ToolWindowPlacement.h"
#include "controls/WindowFit.h"
#include "platform/PlatformMessages.h"

namespace {

// Colours have red in the low byte. Some columns carry an alpha byte and others leave it 0, so the
// users add kOpaque or mask with 0xFFFFFF. The table below is filled by position: a field moved
// here has to move in every row.
struct TPalette {
  uint32_t Background, FaceHover, Face, FaceShade, Glow, GlowActive, Bevel1, Bevel2, Tick, ThumbOutline, CaptionOn,
      CaptionOff, Font, Panel;
};

// Indexed by TStyleType. The blue style's tick colour is a grey-blue of its
// own that stands out from its dark blue background.
constexpr TPalette kPalettes[] = {
    {0x0B0B0B, 0x505050, 0x404040, 0x202020, 0xFF000000, 0xFF606060, 0xFF484848, 0xFF202020, 0x404040, 0xFF484848,
     0xFFFFFF, 0xA8A8A8, 0xA8A8A8, 0x282828},
    {0xF8F8F8, 0xFFFFFF, 0xF8F8F8, 0xE0E0E0, 0x00000000, 0xFFFFFFFF, 0xFFA0A0A0, 0xFFFFFFFF, 0xA0A0A0, 0xFF484848,
     0x000000, 0x888888, 0x303030, 0xD0D0D0},
    {0x808080, 0xB0B0B0, 0xA0A0A0, 0x808080, 0xFF808080, 0x3FFFFFFF, 0xFFD0D0D0, 0xFFA0A0A0, 0xC0C0C0, 0xFF484848,
     0xFFFFFF, 0xC8C8C8, 0xFFFFFF, 0xA0A0A0},
    {0x381818, 0x602828, 0x502020, 0x401010, 0xFF000000, 0xFF803030, 0xFF484848, 0xFF202020, 0x704040, 0xFF484848,
     0xFFFFFF, 0xA8A8A8, 0xF0F0F0, 0x602020},
};

constexpr uint32_t kOpaque = 0xFF000000;

// The containers whose children take the container's colour.
constexpr const char* kPanelClasses[] = {"TQelPanel", "TQelRadioGroup", "TGlyphScrollBarWithCaption"};

TRGBAPixel64 Pixel(uint32_t colour) {
  TRGBAPixel64 p;
  ColorToRGBA64(colour, p);
  return p;
}

// A 16-bit image freed with its scope, cleared to transparent black.
struct TWorkImage : TImage64Holder {
  TWorkImage(int32_t width, int32_t height) : TImage64Holder(width, height) {
    if (I.Data) TImage64::Clear(I);
  }
};

// Runs one step; a failure is reported and the next step goes on.
template <typename Step>
void Guarded(const std::string& message, Step&& step) {
  // What the step had not reached when it threw keeps its starting value. DrawGlyphScrollBar
  // relies on this: its width and height begin at 0, so a failed first step ends the drawing.
  try {
    step();
  } catch (...) {
    PlainMessageBox(message);
  }
}

// The class name the skin matches: a control's own, or the platform name
// of a Qt widget that stands for a platform control.
std::string ExactClassName(const QWidget* widget) {
  // Controllers are asked first, as they name themselves. The table is compared with the exact Qt
  // class name, not with its bases: a plain QFrame becomes TPanel, while a QLabel, which derives
  // from QFrame, becomes TLabel.
  if (const auto* controller = dynamic_cast<const TController*>(widget)) return controller->ClassName();
  static const std::pair<const char*, const char*> kPlatform[] = {
      {"QTabWidget", "TPageControl"}, {"QCheckBox", "TCheckBox"}, {"QGroupBox", "TRadioGroup"},
      {"QFrame", "TPanel"},           {"QLineEdit", "TEdit"},     {"QLabel", "TLabel"}};
  const char* qtName = widget->metaObject()->className();
  for (const auto& [qt, platform] : kPlatform)
    if (std::strcmp(qtName, qt) == 0) return platform;
  return qtName;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

bool IsPanelClass(const std::string& name) {
  return std::any_of(std::begin(kPanelClasses), std::end(kPanelClasses), [&](const char* n) { return name == n; });
}

// Counts only properties the class declares. Without this test setProperty with an unknown name
// would merely create a dynamic property and change no colour.
bool Publishes(const QWidget* widget, const char* property) {
  return widget->metaObject()->indexOfProperty(property) >= 0;
}

void SetControlColor(QWidget* widget, uint32_t colour) {
  if (Publishes(widget, "Color"))
    widget->setProperty("Color", static_cast<uint>(colour & 0xFFFFFF));
  else
    SetWidgetColor(widget, colour);
}

// The widgets placed directly in a container (windows of their own are not).
std::vector<QWidget*> ChildWidgets(const QWidget* container) {
  std::vector<QWidget*> children;
  for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) children.push_back(child);
  return children;
}

bool IsTumblerLike(TSwitchKind kind) { return kind == skTumbler || kind == skTumblerWithoutButton; }

// Everything a switch glyph is drawn from, fixed for one switch.
struct TSwitchFace {
  const TGlyphSwitch& Switch;
  int32_t W, H;
  int32_t TextX;
  bool IsCombo;
  TFontStyles Style;
};

// Counts UTF-16 units instead of UTF-8 bytes, so an accented letter counts once where its bytes
// would count twice.
int64_t CharCount(const std::string& text) { return static_cast<int64_t>(UTF8ToUTF16(text).size()); }

void RemoveBlanks(std::string& text) { text.erase(std::remove(text.begin(), text.end(), ' '), text.end()); }

// A caption text in colour C into image B: a corner mark for ">...", a cross
// for "X", a hex glyph for "#...", otherwise the text.
void DrawCaptionText(const TSwitchFace& face, std::string text, uint32_t c, TImage64& b) {
  const int32_t w = face.W, h = face.H;
  const TRGBAPixel64 pen = Pixel(c | kOpaque);
  // Takes more than three characters, the sign included: ">abc" gets the mark and becomes "abc",
  // while ">ab" is drawn as it stands. The sign goes before the tests below, so the remainder can
  // still be a hex glyph.
  if (!text.empty() && text[0] == '>' && CharCount(text) > 3) {
    const TRGBAPixel64 mark = Pixel(CornerMarkColor);
    DrawLine(b, w - 8, h - 4, w - 5, h - 4, mark);
    DrawLine(b, w - 5, h - 7, w - 5, h - 4, mark);
    DrawLine(b, w - 5, h - 7, w - 8, h - 4, mark);
    text.erase(0, 1);
  }
  if (text == "X") {
    DrawLine(b, 3, 3, w - 4, h - 4, pen);
    DrawLine(b, 3, h - 4, w - 4, 3, pen);
  } else if (!text.empty() && text[0] == '#') {
    RemoveBlanks(text);
    // One leading sign gives 16, two 32, three 48. The third is tested first because a text with
    // three also has two.
    const int32_t size = text.size() > 2 && text[2] == '#' ? 48 : (text.size() > 1 && text[1] == '#' ? 32 : 16);
    // Centres the glyph by its rows of size / 2 characters: 65 characters at size 16 make 65 / 8 =
    // 8 rows, and at height 24 top is (24 - 8 - 1) / 2 = 7.
    const int32_t top = (h - static_cast<int32_t>(text.size()) / (size / 2) - 1) / 2;
    DrawHexGlyph(b, face.TextX, top, size, text, pen, true);
  } else {
    DrawText(b, face.TextX, h / 2, text, SwitchCaptionHeight(text, w, h, face.IsCombo, face.Style), face.Style, pen,
             face.IsCombo ? 0 : 2);
  }
}

// The caption of one state and frame into image B in colour C: the icon,
// else the text, else a bar (upper half when on, six rows from the middle
// when off).
void DrawCaption(const TSwitchFace& face, const std::string& text, bool on, uint32_t c, TImage64& b) {
  const TRGBAPixel64 pen = Pixel(c | kOpaque);
  const TBitmap& icon = face.Switch.IconGlyph();
  if (!icon.Image().isNull()) {
    DrawBitmap(b, face.W / 2, face.H / 2, icon, pen, TRGBAPixel64{});
  } else if (!text.empty()) {
    Guarded("Exception in DrawGlyphSwitch-DrawText", [&] { DrawCaptionText(face, text, c, b); });
  } else if (on) {
    FillRect(b, 1, 0, face.W - 1, face.H / 2, pen);
  } else {
    FillRect(b, 1, face.H / 2, face.W - 1, face.H / 2 + 5, pen);
  }
}

// The caption of frame J: the J-th field of a selector, blanks dropped from
// a hex glyph, everything from the first "~" on dropped.
std::string FrameCaption(const TGlyphSwitch& glyphSwitch, int32_t frame) {
  // Only a selector splits its caption; the other kinds use the whole of it in their single frame.
  // A field "Mid~2" is drawn as "Mid".
  std::string text =
      glyphSwitch.Kind() == skSelector ? ExtractFieldSemicolonW(glyphSwitch.Caption(), frame) : glyphSwitch.Caption();
  if (!text.empty() && text[0] == '#') RemoveBlanks(text);
  const size_t tilde = text.find('~');
  if (tilde != std::string::npos) text.erase(tilde);
  return text;
}

// The relative luminance of a 0x..BBGGRR colour, as contrast is measured.
double RelativeLuminance(uint32_t colour) {
  const auto channel = [](uint32_t byte) {
    const double c = byte / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // Red sits in the low byte and takes the weight 0.2126; swapping the shifts would exchange the
  // weights of red and blue. Black gives 0 and white 1.
  return 0.2126 * channel(colour & 0xFF) + 0.7152 * channel((colour >> 8) & 0xFF) +
         0.0722 * channel((colour >> 16) & 0xFF);
}

uint32_t Grey(int32_t level) { return static_cast<uint32_t>(level) * 0x010101u; }

// The text of a disabled control: the grey halfway between the text and the
// button face, moved towards the text as far as it takes to stay legible on
// every background a control may stand on.
uint32_t DisabledTextColour(uint32_t text, std::initializer_list<uint32_t> backgrounds, uint32_t face) {
  // Works on the mean of the channels, so a coloured text comes out grey. With text 0xA8A8A8 (168)
  // and face 0x282828 (40) the midpoint is 104 and the loop tries 168 down to 105 at the lowest.
  // It stops at the first grey that is not legible on one of the backgrounds and returns the last
  // that passed, or the text's own level if none did.
  const auto level = [](uint32_t c) { return int32_t((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3; };
  const int32_t from = level(text), towards = level(face);
  const int32_t step = from > towards ? -1 : 1;
  uint32_t chosen = Grey(from);
  for (int32_t g = from; g != (from + towards) / 2; g += step) {
    const bool legible = std::all_of(backgrounds.begin(), backgrounds.end(),
                                     [&](uint32_t b) { return ContrastRatio(Grey(g), b) >= LegibleContrast; });
    if (!legible) break;
    chosen = Grey(g);
  }
  return chosen;
}

}  // namespace

// ---------------------------------------------------------------------------
// TGUISkinner

TGUISkinner::TGUISkinner(QWidget* owner) : QWidget(owner) {}
void TGUISkinner::ApplyStyle(QWidget*, bool, uint32_t) {}
void TGUISkinner::Subscribe(TGlyphSwitch*) {}
void TGUISkinner::Unsubscribe(TGlyphSwitch*) {}

// ---------------------------------------------------------------------------
// TStyleGui

TStyleGui::TStyleGui(QWidget* owner) : TGUISkinner(owner), FOwner(owner) {
  // Invisible on the form; it only paints other controls.
  hide();
  // The forms' style until one is chosen: a skin never paints in no colours.
  SetPalette(stBlack);
}

TStyleGui::~TStyleGui() {
  try {
    // Unsubscribing also clears the switch's skinner, so that it does not keep pointing at a
    // destroyed skin.
    while (!FSubscribed.empty()) {
      TGlyphSwitch* first = FSubscribed.front();
      Unsubscribe(first);
      // Unsubscribe returns without touching the list for a null entry or during a handover.
      // Dropping the entry here lets the loop end in those cases too.
      if (!FSubscribed.empty() && FSubscribed.front() == first) FSubscribed.erase(FSubscribed.begin());
    }
  } catch (...) {
    PlainMessageBox("Exception in TStyleGUI.Destroy " + objectName().toStdString());
  }
}

void TStyleGui::SetStyleType(TStyleType value) {
  try {
    SetPalette(value);
    // While the form is loading only the colours are set, and painting waits for a later
    // UpdateGui.
    if (FOwner && !IsFormLoading(FOwner)) UpdateGui(FOwner, true, BackgroundColor);
  } catch (...) {
    PlainMessageBox("Exception in TStyleGui.SetStyleType");
  }
}

void TStyleGui::SetPalette(TStyleType value) {
  FStyleType = value;
  // A value beyond the table takes the last row: with four palettes, 7 gives index 3.
  const TPalette& p = kPalettes[std::min<size_t>(value, std::size(kPalettes) - 1)];
  BackgroundColor = p.Background;
  FaceHoverColor = p.FaceHover;
  FaceColor = p.Face;
  FaceShadeColor = p.FaceShade;
  GlowColor = p.Glow;
  GlowActiveColor = p.GlowActive;
  BevelColor1 = p.Bevel1;
  BevelColor2 = p.Bevel2;
  TickColor = p.Tick;
  ThumbOutlineColor = p.ThumbOutline;
  CaptionOnColor = p.CaptionOn;
  CaptionOffColor = p.CaptionOff;
  FontColor = p.Font;
  PanelColor = p.Panel;
}

void TStyleGui::SetFormPalette(QWidget* form) const {
  form->setPalette(SkinPalette(FStyleType));
  form->setAutoFillBackground(true);
}

void TStyleGui::UpdateGui(QWidget* container, bool keepExisting, uint32_t colour) {
  if (colour == SkinDefaultColor) colour = BackgroundColor;
  if (!container) {
    PlainMessageBox("StyleGui Update Container NULL");
    return;
  }
  // Runs before the styling pass: panels directly in the container get PanelColor first, and if
  // the container is itself of a panel class, its own colour replaces the caller's and is what the
  // children receive below.
  Guarded("Exception in TStyleGui.UpdateGui", [&] {
    if (container->isWindow()) SetFormPalette(container);
    // Controls on a panel take the panel's colour.
    if (IsPanelClass(ExactClassName(container))) colour = WidgetColor(container);
    for (QWidget* child : ChildWidgets(container)) {
      if (child == this) continue;
      if (IsOneOf(ExactClassName(child), {"TQelPanel", "TGlyphScrollBarWithCaption"}))
        SetControlColor(child, PanelColor);
    }
  });
  try {
    ApplyStyle(container, keepExisting, colour);
    for (QWidget* child : ChildWidgets(container)) {
      if (child == this) continue;
      // A child that the walk enters is styled twice: here with this container's colour, and again
      // by the UpdateGui call below, which starts by styling its container.
      ApplyStyle(child, keepExisting, colour);
      // A widget without children has nothing more to skin.
      if (!ChildWidgets(child).empty() && ExactClassName(child) != "TQelColorPlate")
        UpdateGui(child, keepExisting, colour);
    }
  } catch (...) {
    PlainMessageBox("TStyleGui.UpdateGui Exception, container: " + container->objectName().toStdString());
  }
}

// Many blocks below test both the exact name and the cast: the name shuts out derived classes, and
// the cast gives the typed pointer. The blocks are not exclusive and run in order, so a later one
// can overwrite a colour set by an earlier one.
void TStyleGui::ApplyStyle(QWidget* control, bool keepExisting, uint32_t colour) {
  if (!control || control == this) return;
  if (colour == SkinDefaultColor) colour = BackgroundColor;
  const std::string name = ExactClassName(control);
  auto* controller = dynamic_cast<TController*>(control);
  if (name == "TPageControl" && !keepExisting) {
    if (auto* pages = qobject_cast<QTabWidget*>(control)) pages->setDocumentMode(true);
  }
  if (name == "TQelSettingsDirectorySelector") {
    if (auto* selector = qobject_cast<TQelSettingsDirectorySelector*>(control)) {
      selector->SetColor(colour & 0xFFFFFF);
      // Its path is text on the container's colour, like a label's.
      selector->SetFontColor(FontColor);
    }
  }
  auto* group = qobject_cast<TQelRadioGroup*>(control);
  if (name == "TQelRadioGroup" && group) {
    group->UpdateButtons();
    SetWidgetFontColor(group, FontColor);
    group->SetColor(colour & 0xFFFFFF);
    group->CaptionBox()->SetColor(colour & 0xFFFFFF);
  }
  if (name == "TQelPanel") {
    if (auto* panel = qobject_cast<TQelPanel*>(control)) {
      panel->SetColor(PanelColor & 0xFFFFFF);
      panel->SetBevelColor1(BevelColor1 & 0xFFFFFF);
      panel->SetBevelColor2(BevelColor2 & 0xFFFFFF);
    }
  }
  auto* glyphSwitch = qobject_cast<TGlyphSwitch*>(control);
  const bool isCombo = name == "TQelComboBoxController";
  if ((name == "TGlyphSwitch" || isCombo) && glyphSwitch) {
    // The colour comes before the drawing, because DrawGlyphSwitch fills the ground of a switch
    // without a button with the switch's own colour.
    glyphSwitch->SetColor(colour & 0xFFFFFF);
    DrawGlyphSwitch(glyphSwitch, keepExisting, isCombo);
    // A switch whose glyphs are dropped later (a new caption, a new size)
    // asks this skin for new ones when it paints.
    if (glyphSwitch->Skinner() != this) Subscribe(glyphSwitch);
  }
  auto* bar = qobject_cast<TGlyphScrollBar*>(control);
  if (name == "TGlyphScrollBar" && bar) DrawGlyphScrollBar(bar);
  auto* box = qobject_cast<TLabelBox*>(control);
  if (name == "TLabelBox" && box) {
    box->SetFontColor(FontColor);
    box->SetColor(colour & 0xFFFFFF);
  }
  if (control->inherits("QLabel")) SetWidgetFontColor(control, FontColor);
  if (IsOneOf(name, {"TCheckBox", "TRadioGroup"})) SetWidgetFontColor(control, FontColor);
  if (name == "TPanel") SetWidgetColor(control, BackgroundColor);
  // A general rule for controllers that declare a Color. It has to stay ahead of the edit and
  // envelope blocks, which set PanelColor and could otherwise lose it to this colour.
  if (controller && Publishes(control, "Color") && !control->inherits("TQelColorPlate"))
    control->setProperty("Color", static_cast<uint>(colour & 0xFFFFFF));
  if (name == "TEdit") {
    // An edit on the panel's own colour would show no field to type in.
    SetWidgetColor(control, PanelColor);
    SetWidgetFontColor(control, FontColor);
  }
  auto* slider = qobject_cast<TGlyphScrollBarWithCaption*>(control);
  if (name == "TGlyphScrollBarWithCaption" && slider) {
    // The fonts of its parts come from the walk into it.
    slider->SetColor(colour & 0xFFFFFF);
    slider->Slider()->SetColor(colour & 0xFFFFFF);
    slider->CaptionBox()->SetColor(colour & 0xFFFFFF);
  }
  if (name == "TEnvelopeGraphBox") {
    if (auto* graph = qobject_cast<TEnvelopeGraphBox*>(control)) {
      graph->SetColor(PanelColor & 0xFFFFFF);
      graph->RulerColor = 0x323232;
    }
  }
  if (controller && Publishes(control, "FontLight")) control->setProperty("FontLight", FontLight);
}

// Moves a switch to this skin and lists it once. FSubscribing is above 0 during the handover,
// which makes this skin's Unsubscribe return at once should SetSkinner lead to it.
void TStyleGui::Subscribe(TGlyphSwitch* glyphSwitch) {
  if (!glyphSwitch) return;
  auto listed = [&] { return std::find(FSubscribed.begin(), FSubscribed.end(), glyphSwitch) != FSubscribed.end(); };
  // A switch that names this skin as its skinner but is not in the list yet
  // (it set its skinner itself) still has to be listed.
  if (glyphSwitch->Skinner() == this && listed()) return;
  ++FSubscribing;
  TGUISkinner* previous = glyphSwitch->Skinner();
  // A previous TStyleGui clears the switch's skinner in Unsubscribe, so it has to go first; after
  // SetSkinner it would wipe out the new one.
  if (previous && previous != this) previous->Unsubscribe(glyphSwitch);
  if (glyphSwitch->Skinner() != this) glyphSwitch->SetSkinner(this);
  // Tested again, because SetSkinner may itself have led to a nested Subscribe that added the
  // switch.
  if (!listed()) FSubscribed.push_back(glyphSwitch);
  --FSubscribing;
}

void TStyleGui::Unsubscribe(TGlyphSwitch* glyphSwitch) {
  // A call made while a switch is being handed over is ignored, so the entry is neither erased
  // twice nor reported as unknown.
  if (FSubscribing > 0 || !glyphSwitch) return;
  const auto it = std::find(FSubscribed.begin(), FSubscribed.end(), glyphSwitch);
  if (it == FSubscribed.end()) {
    PlainMessageBox("TStyleGUI.Unsubscribe error, can't find component: " + glyphSwitch->GetName());
    return;
  }
  ++FSubscribing;
  glyphSwitch->SetSkinner(nullptr);
  // Searched anew, as SetSkinner ran in between and an iterator from before may not outlast a
  // change to the list.
  FSubscribed.erase(std::find(FSubscribed.begin(), FSubscribed.end(), glyphSwitch));
  --FSubscribing;
}

// Draws six pictures, one for each state s: odd is on, 2 and 3 are held down, 4 and 5 hovered, 0
// and 1 at rest. The frames of a selector stand below each other: three fields at height 20 give
// bitmaps 60 high, with frame 2 starting at row 40. In a frame, layer a is the face and layer b
// the caption, and each step has its own guard so that a failure in one does not stop the others.
void TStyleGui::DrawGlyphSwitch(TGlyphSwitch* glyphSwitch, bool keepExisting, bool isCombo) {
  if (!glyphSwitch) return;
  const int32_t w = glyphSwitch->width(), h = glyphSwitch->height();
  const std::string name = glyphSwitch->GetName();
  try {
    // The on glyph stands for all six, since they are set together at the end.
    if (keepExisting && !glyphSwitch->OnGlyph().Image().isNull()) return;
    if (w < 1 || h < 1) return;
    const TSwitchKind kind = glyphSwitch->Kind();
    const int32_t frames = kind == skSelector ? static_cast<int32_t>(CountFieldsSemicolon(glyphSwitch->Caption())) : 1;
    const TSwitchFace face{*glyphSwitch, w, h, isCombo ? 4 : w / 2, isCombo, FontStyle};
    TBitmap glyphs[6];
    for (int s = 0; s < 6; ++s) {
      const bool on = (s & 1) != 0, active = s >= 2, down = s == 2 || s == 3;
      glyphs[s] = TBitmap(w, h * frames, pf24bit);
      for (int32_t j = 0; j < frames; ++j) {
        TWorkImage a(w, h), b(w, h);
        uint32_t c = CaptionOffColor;
        const std::string text = FrameCaption(*glyphSwitch, j);
        Guarded("Exception in TStyleGui.DrawGlyphSwitch 1", [&] {
          if (kind == skTumblerWithoutButton) {
            TImage64::Fill(a.I, Pixel(glyphSwitch->GetColor()));
          } else if (kind == skButton || kind == skIndicator) {
            // Hover runs from FaceHover to FaceShade and rest from Face to FaceShade; down
            // reverses the direction, from FaceShade to Face, which makes the button look pressed
            // in.
            const uint32_t from = s >= 4 ? FaceHoverColor : (down ? FaceShadeColor : FaceColor);
            const uint32_t to = down ? FaceColor : FaceShadeColor;
            DrawGradient(a.I, 0, 0, 0, h, Pixel(from | kOpaque), Pixel(to | kOpaque));
          } else {
            DrawGradientRadial(a.I, w / 2, h / 2, 2 * w, 2 * h, Pixel(FaceColor), Pixel(FaceShadeColor));
            if (active) {
              TWorkImage border(w, h);
              DrawGradientBorder(border.I, 10, Pixel(0xFF101010), Pixel(kOpaque));
              DrawImageBlendedAdd(a.I, border.I);
            }
            if (down) {
              TWorkImage border(w, h);
              DrawGradientBorder(border.I, 7, Pixel(0xFFFFFFFF), Pixel(0xFFA0A0A0));
              DrawImageOver(a.I, 0, 0, border.I);
            }
          }
        });
        Guarded("Exception in TStyleGui.DrawGlyphSwitch 1.1", [&] {
          if (kind == skTumblerWithoutButton && active) {
            // The glow is the caption blurred. Filling the layer with the glow colour at alpha 0
            // first keeps the blur from mixing in black at the edges, and multiplying alpha by 4
            // makes up for strength lost in blurring. The layer is cleared afterwards, as it
            // carries the sharp caption next.
            TImage64::Fill(b.I, Pixel(GlowActiveColor & 0xFFFFFF));
            DrawCaption(face, text, on, GlowActiveColor, b.I);
            GaussianBlur(b.I, 4.0f);
            TImage64::ScaleAlpha(b.I, 4.0f);
            DrawImageBlended(a.I, 0, 0, b.I);
            TImage64::Clear(b.I);
          }
          // Off and not held down keeps CaptionOffColor, also while hovered. The other states take
          // CaptionOnColor for the two tumbler kinds and FontColor for the rest.
          if (on || down) c = IsTumblerLike(kind) ? CaptionOnColor : FontColor;
        });
        Guarded("Exception in TStyleGui.DrawGlyphSwitch 2", [&] {
          DrawCaption(face, text, on, c, b.I);
          if (isCombo) {
            const TRGBAPixel64 pen = Pixel(c | kOpaque);
            // Five rows from 1 to 9 pixels wide form each arrow, centred on column w - 10. At
            // height 24 the upper one has its tip in row 6 and its base in row 10, the lower its
            // tip in row 18 and its base in row 14.
            for (int32_t k = 0; k <= 4; ++k) {
              DrawLine(b.I, w - 10 - k, h / 2 - 6 + k, w - 10 + k, h / 2 - 6 + k, pen);
              DrawLine(b.I, w - 10 - k, h / 2 + 6 - k, w - 10 + k, h / 2 + 6 - k, pen);
            }
          }
        });
        Guarded("Exception in TStyleGui.DrawGlyphSwitch 3", [&] {
          DrawImageBlended(a.I, 0, 0, b.I);
          if (kind != skTumblerWithoutButton) {
            // Drawn after the caption, so that a text reaching the edge does not cover the bevels.
            DrawBevel(a.I, 0, 0, w - 1, h - 1, Pixel(BevelColor1));
            DrawBevel(a.I, 1, 1, w - 2, h - 2, Pixel(BevelColor2));
          }
        });
        Guarded("Exception in TStyleGui.DrawGlyphSwitch 4", [&] { DrawOnBitmap(a.I, glyphs[s], h * j); });
      }
    }
    glyphSwitch->SetOffGlyph(glyphs[0]);
    glyphSwitch->SetOnGlyph(glyphs[1]);
    glyphSwitch->SetDownOffGlyph(glyphs[2]);
    glyphSwitch->SetDownOnGlyph(glyphs[3]);
    glyphSwitch->SetGlyphHoverOff(glyphs[4]);
    glyphSwitch->SetGlyphHoverOn(glyphs[5]);
    glyphSwitch->update();
  } catch (...) {
    PlainMessageBox("Exception in TStyleGui.DrawGlyphSwitch, name=" + name + " Width=" + std::to_string(w));
  }
}

void TStyleGui::DrawGlyphScrollBar(TGlyphScrollBar* bar) {
  if (!bar) return;
  const std::string name = bar->GetName();
  int32_t w = 0, h = 0, t = 2;
  Guarded("Exception in TStyleGui.DrawGlyphScrollBar 0, name=" + name, [&] {
    bar->HasButtons = false;
    w = bar->width();
    h = bar->height();
    // Four fifths of the shorter side, at least 2 and made even so that t / 2 is exact: 20 gives
    // 16, 17 gives 13 and then 12.
    t = std::max(2, std::min(w, h) * 4 / 5) & ~1;
  });
  if (w < 1 || h < 1) return;
  const bool vertical = bar->Kind() == sbVertical;
  Guarded("Exception in TStyleGui.DrawGlyphScrollBar 1, name=" + name, [&] {
    TWorkImage rail(w, h);
    TImage64& image = rail.I;
    const QWidget* parent = bar->parentWidget();
    const bool onPanel = parent && IsOneOf(ExactClassName(parent), {"TQelPanel", "TGlyphScrollBarWithCaption"});
    // The rail picture covers the whole bar, so its ground has to repeat what lies behind it: the
    // parent's colour on a panel or captioned bar, the form's background elsewhere.
    TImage64::Fill(image, Pixel(onPanel ? WidgetColor(parent) : BackgroundColor));
    if (vertical) {
      DrawRectangleRounded(image, w / 2 - 3, 2, w - 7, h - 2, t / 4, Pixel(BevelColor2));
      DrawRectangleRounded(image, w / 2 - 2, 3, w - 8, h - 3, t / 4, Pixel(BevelColor1));
      DrawLineAdd(image, w / 2 - 1, 4, w / 2 - 1, h - 4, Pixel(0x303030));
      DrawLineAdd(image, w - 6, 4, w - 6, h - 4, Pixel(0x505050));
    } else {
      // The groove stays below the tick rows: at height 20 it goes from row 7 to row 13, and the
      // ticks end in row 2.
      DrawRectangleRounded(image, 2, h / 2 - 3, w - 2, h - 7, h / 8, Pixel(BevelColor2));
      DrawRectangleRounded(image, 3, h / 2 - 2, w - 3, h - 8, h / 8, Pixel(BevelColor1));
      DrawLineAdd(image, 4, h / 2 - 1, w - 4, h / 2 - 1, Pixel(0x303030));
      DrawLineAdd(image, 4, h - 6, w - 4, h - 6, Pixel(0x505050));
      if (bar->GradientColor1 != NoGradientColor)
        DrawGradientLine(image, 4, h / 2, w - 4, h / 2, Pixel(bar->GradientColor1), Pixel(bar->GradientColor2));
      for (int32_t i = 0; i <= 10; ++i) {
        // The ticks begin and end half a thumb in from the ends. With w 200 and t 16 they fall at
        // 8, 26, 44 and on to 192; numbers 0, 5 and 10 start one row higher.
        const int32_t x = i * (w - t) / 10 + t / 2;
        DrawLine(image, x, i % 5 == 0 ? 0 : 1, x, 2, Pixel(TickColor));
      }
    }
    // Drawing may leave lower alphas behind and the picture has 32 bits, so the rail is made
    // opaque as a whole; 65535 is full strength in a 16-bit channel.
    TImage64::SetAlpha(image, 65535);
    TBitmap picture(w, h, pf32bit);
    TImage64::CopyTo(image, picture);
    bar->SetPic_Rail(picture);
  });
  const int32_t tw = vertical ? w : t, th = vertical ? t : h;
  TWorkImage thumb(tw, th);
  Guarded("Exception in TStyleGui.DrawGlyphScrollBar 2, name=" + name, [&] {
    // With t 16 the radius is 80 / 12 = 6, two pixels short of half the thumb, which leaves space
    // for the outline.
    FillCircle(thumb.I, tw / 2, th / 2, t * 5 / 12, Pixel(0xFFFFFFFF));
    TWorkImage shade(tw, th);
    DrawGradient(shade.I, 0, 0, 0, th - 1, Pixel(0xFFFFFFFF), Pixel(0xFFC0C0C0));
    DrawImageOver(thumb.I, 0, 0, shade.I);
  });
  Guarded("Exception in TStyleGui.DrawGlyphScrollBar 3, name=" + name, [&] {
    DrawOutline(thumb.I, Pixel(ThumbOutlineColor));
    TBitmap picture(tw, th, pf24bit);
    TImage64::CopyTo(thumb.I, picture);
    bar->SetPic_Thumb(picture);
  });
  bar->update();
}

void TStyleGui::mousePressEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers keys = event->modifiers();
  if (event->button() == Qt::RightButton && (keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier)) {
    PlainMessageBox("Caught!");
    // With keepExisting false the switches are redrawn even where they have glyphs; the walks
    // begun by SetStyleType and SkinWindow pass true.
    UpdateGui(FOwner, false, BackgroundColor);
    update();
    return;
  }
  TGUISkinner::mousePressEvent(event);
}

// ---------------------------------------------------------------------------
// Helpers

std::unique_ptr<TBitmap> HexGlyphToBitmap(const std::string& text) {
  if (text.size() < 4) return nullptr;
  int32_t size = 0;
  if (text[2] == '#')
    size = 48;
  else if (text[1] == '#')
    size = 32;
  else if (text[0] == '#')
    size = 16;
  else
    return nullptr;
  std::string glyph = text;
  RemoveBlanks(glyph);
  // One row fewer than the text holds, so the glyph's last row is left out;
  // a text too short for a single row gives no bitmap.
  const int32_t rows = static_cast<int32_t>(glyph.size()) / (size / 2) - 1;
  // At size 16, 15 characters give 15 / 8 - 1 = 0 and no bitmap, while 16 give one row.
  if (rows < 1) return nullptr;
  TWorkImage image(size, rows);
  if (!image.I.Data) return nullptr;
  TImage64::Fill(image.I, Pixel(0x00FFFFFF));
  DrawHexGlyph(image.I, size / 2, 0, size, glyph, Pixel(0), false);
  auto bitmap = std::make_unique<TBitmap>(size, rows, pf32bit);
  TImage64::CopyTo(image.I, *bitmap);
  return bitmap;
}

void DrawTwoColorFrame(QImage& canvas, const TRect& rect, uint32_t colour1, uint32_t colour2) {
  if (rect.Right < rect.Left) return;
  // The pen starts at the top right corner and runs counter-clockwise: top and left edge in
  // colour1, bottom and right edge in colour2. Right and Bottom lie outside the frame, hence the -
  // 1.
  int32_t penX = rect.Right - 1, penY = rect.Top;
  // Each line leaves out its end point, which the next line starts from.
  auto lineTo = [&](int32_t x, int32_t y, uint32_t colour) {
    const QRgb rgb = ColorToQColor(colour).rgb();
    const int32_t dx = x - penX, dy = y - penY;
    // For a line of no length n is 0, and the loop with its division does not run. A rectangle of
    // 10 by 6 gets 9 + 5 + 9 + 5 = 28 pixels, its whole border with no corner drawn twice.
    const int32_t n = std::max(std::abs(dx), std::abs(dy));
    for (int32_t g = 0; g < n; ++g) {
      const int32_t px = penX + g * dx / n, py = penY + g * dy / n;
      if (px >= 0 && py >= 0 && px < canvas.width() && py < canvas.height()) canvas.setPixel(px, py, rgb);
    }
    penX = x;
    penY = y;
  };
  lineTo(rect.Left, rect.Top, colour1);
  lineTo(rect.Left, rect.Bottom - 1, colour1);
  lineTo(rect.Right - 1, rect.Bottom - 1, colour2);
  lineTo(rect.Right - 1, rect.Top, colour2);
}

// A combo loses 4 pixels at the left, where its text starts, and 15 at the right, where the arrows
// begin at w - 14. Other switches keep 4 free in all.
int32_t SwitchCaptionRoom(int32_t width, bool isCombo) { return isCombo ? width - 19 : width - 4; }

int32_t SwitchCaptionHeight(const std::string& text, int32_t width, int32_t height, bool isCombo, TFontStyles style) {
  // Smaller captions would not be read.
  constexpr int32_t kSmallest = 11;
  const QString caption = QString::fromStdString(text);
  const int32_t room = SwitchCaptionRoom(width, isCombo);
  // Starts at 15 for heights up to 24, else at 16, and goes down one by one until the caption
  // fits. At 11 it stops even if the text is still too wide.
  int32_t cell = height <= 24 ? 15 : 16;
  while (cell > kSmallest && QFontMetrics(ImageTextFont(cell, style)).horizontalAdvance(caption) > room) --cell;
  return cell;
}

double ContrastRatio(uint32_t text, uint32_t background) {
  // The order of the arguments does not matter, since the lighter colour goes on top. Equal
  // colours give 1, black and white 1.05 / 0.05 = 21.
  const double a = RelativeLuminance(text & 0xFFFFFF), b = RelativeLuminance(background & 0xFFFFFF);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

uint32_t TextColourReadableOn(uint32_t colour, uint32_t background, double contrast) {
  colour &= 0xFFFFFF;
  if (ContrastRatio(colour, background) >= contrast) return colour;
  // Goes towards white or black, whichever stands out more from the background, by 32nds per
  // channel: 64 on its way to 255 is 64 + 191 * 8 / 32 = 111 at step 8.
  const uint32_t towards = ContrastRatio(0xFFFFFF, background) >= ContrastRatio(0x000000, background) ? 0xFF : 0x00;
  const auto mix = [&](int32_t step) {
    uint32_t c = 0;
    for (int shift : {0, 8, 16}) {
      const int32_t from = int32_t((colour >> shift) & 0xFF);
      c |= uint32_t(from + (int32_t(towards) - from) * step / 32) << shift;
    }
    return c;
  };
  // The first step that suffices wins, which keeps the colour near the wanted one. If none does,
  // the result is plain black or white, even where that misses the contrast as well.
  for (int32_t step = 1; step < 32; ++step)
    if (ContrastRatio(mix(step), background) >= contrast) return mix(step);
  return towards * 0x010101u;
}

QPalette SkinPalette(TStyleType style) {
  const TPalette& p = kPalettes[std::min<size_t>(style, std::size(kPalettes) - 1)];
  QPalette palette;
  // Sets all colour groups at once, the disabled one included, so the disabled texts have to be
  // set after this.
  const auto set = [&palette](QPalette::ColorRole role, uint32_t colour) {
    palette.setColor(QPalette::All, role, ColorToQColor(colour & 0xFFFFFF));
  };
  // Selected items: the caption colour on the hover face.
  const std::pair<QPalette::ColorRole, uint32_t> faces[] = {
      {QPalette::Window, p.Background},  {QPalette::Base, p.Panel},          {QPalette::AlternateBase, p.FaceShade},
      {QPalette::Button, p.Face},        {QPalette::Light, p.FaceHover},     {QPalette::Midlight, p.Face},
      {QPalette::Mid, p.FaceShade},      {QPalette::Dark, p.Bevel2},         {QPalette::Shadow, p.Bevel2},
      {QPalette::ToolTipBase, p.Panel},  {QPalette::BrightText, p.CaptionOn}, {QPalette::Highlight, p.FaceHover},
      {QPalette::HighlightedText, p.CaptionOn}};
  for (const auto& [role, colour] : faces) set(role, colour);
  // Text in the style's font colour where that reads on what it stands on,
  // else in black or white; a disabled control's text fainter, still legible.
  const auto legible = [](uint32_t text, uint32_t back) {
    if (ContrastRatio(text, back) >= LegibleContrast) return text;
    return ContrastRatio(0x000000, back) >= ContrastRatio(0xFFFFFF, back) ? 0x000000u : 0xFFFFFFu;
  };
  const struct {
    QPalette::ColorRole Role;
    uint32_t Back;
  } texts[] = {{QPalette::WindowText, p.Background}, {QPalette::Text, p.Panel}, {QPalette::ButtonText, p.Face},
               {QPalette::PlaceholderText, p.Panel}, {QPalette::ToolTipText, p.Panel}};
  for (const auto& t : texts) {
    const uint32_t enabled = legible(p.Font, t.Back);
    set(t.Role, enabled);
    // The ground also serves as the face, so disabled text fades towards what lies behind it.
    palette.setColor(QPalette::Disabled, t.Role, ColorToQColor(DisabledTextColour(enabled, {t.Back}, t.Back)));
  }
  return palette;
}

// ---------------------------------------------------------------------------
// The program's skin

TStyleGui* WindowSkin(const QWidget* widget) {
  if (!widget) return nullptr;
  const QWidget* window = widget->window();
  // Only the window's own skin: a dialog owned by the window carries another.
  return window->findChild<TStyleGui*>(QString(), Qt::FindDirectChildrenOnly);
}

TStyleGui* SkinWindow(QWidget* window) {
  if (!window) return nullptr;
  if (TStyleGui* skin = WindowSkin(window)) {
    // The form is walked again when it is shown again, which reaches controls added since;
    // switches that have glyphs keep them.
    skin->UpdateGui(window, true, skin->BackgroundColor);
    return skin;
  }
  auto* skin = new TStyleGui(window);
  skin->setObjectName("StyleGui1");
  // Painting happens inside SetStyleType, whose owner is the window; the skin, being its child, is
  // destroyed with it.
  skin->SetStyleType(stBlack);
  return skin;
}

namespace {

// The room a window system's title bar takes beside the title: the window's
// icon and its buttons.
constexpr int32_t TitleBarAllowance = 130;

// A message box sizes itself to its text; a short text under a long title
// would leave the title cut in the title bar. A spacer as wide as the title
// needs keeps the box from becoming narrower.
void KeepTitleVisible(QMessageBox& box) {
  constexpr const char* kMarked = "TitleSpacer";
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  // The mark is a property on the box itself, so a box shown again does not get a second spacer. A
  // box without a grid layout stays as it is.
  if (!grid || box.property(kMarked).toBool()) return;
  QFont bold = box.font();
  bold.setBold(true);
  // Measured in bold to allow for a heavier title font: a title of 200 pixels asks for 330.
  const int32_t need = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + TitleBarAllowance;
  grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
  box.setProperty(kMarked, true);
}

// Skins each form as it is shown. Pop-up menus, hint windows and the like
// are windows too, but carry no skinned controls.
class TProgramSkinFilter : public QObject {
public:
  using QObject::QObject;
  QString PreviousStyle;
  QPalette PreviousPalette;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter answers false on every path, so the form still receives its show event.
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || qobject_cast<TStyleGui*>(widget)) return false;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool && type != Qt::Sheet) return false;
    if (auto* box = qobject_cast<QMessageBox*>(widget)) KeepTitleVisible(*box);
    SkinWindow(widget);
    // Shown by the program, not given back by the window system: on its
    // screen whole. The main window places its tool windows itself.
    if (!event->spontaneous() && type != Qt::Tool) {
      // Fitting comes first and the preview dialog's placement last, so the latter decides where
      // that dialog ends up.
      FitWindowToScreen(*widget);
      if (IsPreviewDialog(*widget)) PlacePreviewDialog(*widget);
    }
    return false;
  }
};

// The filter class declares no meta-object of its own, so the lookup rests on this name; no other
// direct child of the application may use it.
constexpr const char* kProgramSkinFilterName = "ProgramSkinFilter";

TProgramSkinFilter* ProgramSkinFilter() {
  QCoreApplication* app = QCoreApplication::instance();
  return app ? app->findChild<TProgramSkinFilter*>(kProgramSkinFilterName, Qt::FindDirectChildrenOnly) : nullptr;
}

// The style every window is drawn in, whatever the desktop prefers: the
// skin's colours are chosen for it.
constexpr const char* kProgramWidgetStyle = "Fusion";

}  // namespace

void InstallProgramSkin() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // A second call would save the skin's own style and palette as the previous ones, so it returns
  // here.
  if (!app || ProgramSkinFilter()) return;
  auto* filter = new TProgramSkinFilter(app);
  filter->setObjectName(kProgramSkinFilterName);
  filter->PreviousStyle = QApplication::style() ? QApplication::style()->name() : QString();
  filter->PreviousPalette = QApplication::palette();
  // An unknown style name gives null and the current style stays. The palette is set after the
  // style, so that the skin's colours have the last word.
  if (QStyle* style = QStyleFactory::create(kProgramWidgetStyle)) QApplication::setStyle(style);
  QApplication::setPalette(SkinPalette(stBlack));
  app->installEventFilter(filter);
}

void UninstallProgramSkin() {
  TProgramSkinFilter* filter = ProgramSkinFilter();
  if (!filter) return;
  if (!filter->PreviousStyle.isEmpty())
    if (QStyle* style = QStyleFactory::create(filter->PreviousStyle)) QApplication::setStyle(style);
  QApplication::setPalette(filter->PreviousPalette);
  // Destroying the filter also takes it off the application, and a later InstallProgramSkin can
  // start afresh. Skins already made stay with their windows.
  delete filter;
}
