#pragma once
// A keyboard of a given layout in the test's hand: a key pressed by its
// number, with modifier keys held, comes out as the window system hands it
// to Qt (the Qt key, modifiers, key number, keysym, the key's state with its
// layout group, and the text), made from the system's keyboard data as an
// X server or a Wayland compositor makes it.

#include <QKeyEvent>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xkb_context;
struct xkb_keymap;

namespace vantorel::test {

// The modifier keys held down with a key.
enum THeld : unsigned { HeldNone = 0, HeldCtrl = 1, HeldShift = 2, HeldAlt = 4, HeldAltGr = 8 };

// What a press hands over.
struct TTypedKey {
  int Key = 0;
  Qt::KeyboardModifiers Modifiers;
  uint32_t Code = 0;
  uint32_t Keysym = 0;
  uint32_t NativeModifiers = 0;  // the modifiers' bits, the layout group in bits 13 and 14 (as X has them)
  QString Text;
};

// Where a symbol stands: the key and the modifier keys (Shift, AltGr) its
// level needs.
struct TKeyPlace {
  uint32_t Code = 0;
  unsigned Held = HeldNone;
};

class TTestKeyboard {
public:
  // Layouts comma separated for several groups ("us,de").
  explicit TTestKeyboard(const std::string& layouts);
  ~TTestKeyboard();
  TTestKeyboard(const TTestKeyboard&) = delete;
  TTestKeyboard& operator=(const TTestKeyboard&) = delete;

  bool Valid() const { return FKeymap != nullptr; }
  // The key of Group that types Keysym at the lowest level; none when no
  // key does.
  std::optional<TKeyPlace> KeyTyping(uint32_t keysym, uint32_t group = 0) const;
  // The key numbered Code pressed with the modifier keys Held down, Group
  // being the keyboard's layout.
  TTypedKey Press(uint32_t code, unsigned held, uint32_t group = 0) const;

private:
  xkb_context* FContext = nullptr;
  xkb_keymap* FKeymap = nullptr;
};

// The key event Qt makes of a press.
std::unique_ptr<QKeyEvent> KeyEventOf(const TTypedKey& typed, QEvent::Type type = QEvent::KeyPress);

// A keysym by its name in the keyboard data ("equal", "KP_Subtract").
uint32_t KeysymNamed(const char* name);
// The keysym a key types that Qt names Key (letters by their small letter).
uint32_t KeysymOfQtKey(int key);

// While it lives, the program without a window system types with Layout,
// as a user who switched to it: the keyboard data's default names say so,
// and the program is told the layout changed.
class ScopedKeyboardLayout {
public:
  explicit ScopedKeyboardLayout(const std::string& layout);
  ~ScopedKeyboardLayout();
  ScopedKeyboardLayout(const ScopedKeyboardLayout&) = delete;
  ScopedKeyboardLayout& operator=(const ScopedKeyboardLayout&) = delete;

private:
  std::optional<std::string> FOld[4];
};

}  // namespace vantorel::test
