#pragma once
// What the keys of the user's keyboard type: each key's symbol alone and
// with Shift, as the keyboard layout in use has them. A key press names the
// symbol it typed ("(" for Shift with the 9 key of a US keyboard, ")" on a
// German one), while the program names its keys by the key ("Shift+9"):
// the layout leads from one to the other, whatever symbols it puts on a key.

#include <QKeyCombination>

#include <cstdint>
#include <string>
#include <vector>

// One key of a layout, its symbols as Unicode code points (0: the key types
// none at that level, a function key for example).
struct TLayoutKey {
  uint32_t Code = 0;  // the window system's number of the key
  char32_t Plain = 0;
  char32_t Shifted = 0;
};

class TKeyboardLayout {
public:
  TKeyboardLayout() = default;
  explicit TKeyboardLayout(std::vector<TLayoutKey> keys) : FKeys(std::move(keys)) {}

  bool Empty() const { return FKeys.empty(); }
  // The Qt key the key types alone: the key numbered Code when the window
  // system told it (Code > 0), else the key that types Key with Shift; 0
  // when the layout knows no such key or it types nothing alone.
  int PlainKey(int key, uint32_t code) const;

private:
  std::vector<TLayoutKey> FKeys;
};

// The layout the window system types with now: under X11 the X server's
// keyboard map, read at each call (the user may switch layouts while the
// program runs); without one, the layout the system's keyboard data gives
// for its default names (XKB_DEFAULT_LAYOUT and its siblings, else "us").
// Empty when neither can be read.
TKeyboardLayout CurrentKeyboardLayout();
// The layout the system's keyboard data gives for Layout and Variant (empty
// for the layout's own); an empty Layout stands for the default names. Empty
// when the data or its reader is missing.
TKeyboardLayout KeyboardLayoutNamed(const std::string& layout, const std::string& variant = {});

// The Qt key of a typed symbol: letters by their capital, as Qt names them.
int QtKeyOfSymbol(char32_t symbol);

// What a press of Key with Modifiers may stand for (Code: the window
// system's number of the key, 0 when unknown), the most specific first:
// with Shift held and a key that types another symbol alone, the key's own
// symbol with every modifier held ("Ctrl+Shift+9" for Ctrl+Shift+"("), then
// the symbol as typed with the modifiers held, then the symbol as typed
// without Shift (a key named by its shifted symbol: "Ctrl++"). Otherwise
// just the press as it came.
std::vector<QKeyCombination> KeysOfPress(const TKeyboardLayout& layout, int key, Qt::KeyboardModifiers modifiers,
                                         uint32_t code);
// The key pressed, named by what it types alone: the first of KeysOfPress.
int PressedKey(const TKeyboardLayout& layout, int key, Qt::KeyboardModifiers modifiers, uint32_t code);
// The same with the layout the window system types with now, asked only
// when Shift is held (without Shift a key types what it is named by).
std::vector<QKeyCombination> KeysOfPress(int key, Qt::KeyboardModifiers modifiers, uint32_t code);
int PressedKey(int key, Qt::KeyboardModifiers modifiers, uint32_t code);
