#pragma once
// What the keys of the user's keyboard type, and which of the window's keys
// a press stands for. The window names its keys as a US keyboard prints them
// ("Ctrl+Shift+9", "Ctrl+="), while a press arrives as the symbol it typed
// on the user's layout: "(" for Shift with the 9 key of a US keyboard, "="
// for Shift with the 0 key of a German one, "&" for the 1 key of a French
// one. The layout in use leads from one to the other: a digit goes by the
// key that carries it, whether the layout types it alone or with Shift; any
// other symbol by what the press typed.

#include <QKeyCombination>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QKeyEvent;

// One key of one layout group: the XKB keysyms it types at each level
// (alone, with Shift, then the levels AltGr reaches; 0 where it types none).
struct TLayoutKey {
  uint32_t Code = 0;   // the window system's number of the key
  uint32_t Group = 0;  // 0: the keyboard's first layout, 1: its second...
  std::vector<uint32_t> Levels;
};

class TKeyboardLayout {
public:
  TKeyboardLayout() = default;
  explicit TKeyboardLayout(std::vector<TLayoutKey> keys, std::vector<std::string> groupNames = {});

  bool Empty() const { return FKeys.empty(); }
  // How many layout groups the keyboard has.
  uint32_t Groups() const { return FGroups; }
  // The layouts' names as the keyboard data gives them ("German"), one a
  // group; empty where the data names none.
  const std::vector<std::string>& GroupNames() const { return FGroupNames; }
  // The key numbered Code in Group; null when the layout has none.
  const TLayoutKey* Key(uint32_t code, uint32_t group) const;
  // Whether the key numbered Code types Keysym in some group at some level.
  bool Types(uint32_t code, uint32_t keysym) const;
  // The key of Group whose symbol at Level is the Qt key Key; null when none.
  const TLayoutKey* KeyTyping(int key, uint32_t level, uint32_t group) const;
  // Whether the letters Group's keys type alone are mostly Latin ones (a
  // US, German or French layout; not a Russian, Greek, Hebrew, Arabic,
  // Georgian or Thai one, even where Shift types Latin capitals).
  bool TypesLatinLetters(uint32_t group) const;

private:
  std::vector<TLayoutKey> FKeys;
  std::vector<std::string> FGroupNames;
  std::vector<bool> FLatinGroups;
  uint32_t FGroups = 0;
};

// A key press as the window system handed it over.
struct TKeyPress {
  int Key = 0;  // the Qt key of what it typed
  Qt::KeyboardModifiers Modifiers;
  uint32_t Code = 0;    // the key's number; 0 when unknown (a press a program made)
  uint32_t Keysym = 0;  // the XKB keysym it typed; 0 when unknown
  int Group = -1;       // the layout group the window system says it typed in; -1 when it does not say
};

TKeyPress KeyPressOf(const QKeyEvent& event);

// The names of the window's keys a press stands for, the first that a key
// of the window answers being the one (Modifiers: those held, less Shift
// where the symbol needs it):
// - held without Shift: the symbol typed with the modifiers held ("Ctrl+-"
//   for Ctrl with the French 6 key);
// - a key that carries a digit, alone or with Shift: the digit with the
//   modifiers held ("Ctrl+1" for Ctrl with the French 1 key, "Ctrl+Shift+0"
//   for Ctrl+Shift with the German 0 key), then, where the digit needs
//   Shift, the digit without it ("Ctrl+1" for Ctrl+Shift with the French
//   1 key);
// - held with Shift: the key's own symbol with the modifiers held
//   ("Ctrl+Shift+-" for Ctrl+Shift+"_"), then the symbol typed without Shift
//   ("=" for Shift with the German 0 key);
// - the press as it came.
// A key whose own symbol is "+" stands for "=" too, as the numeric pad's
// does ("Ctrl++" of a German keyboard zooms as "Ctrl+="). A symbol AltGr
// types, a key the layout does not know and a press of the numeric pad are
// the press as it came.
std::vector<QKeyCombination> KeysOfPress(const TKeyboardLayout& layout, const TKeyPress& press);

// The same key pressed in the keyboard's other groups, the first group
// first: what it types there at the level the press typed at. A group whose
// letters are not Latin (Russian, Hebrew) types marks where the window's keys
// are not ("." on the key that is "-" in a German group): a press in it that
// names none of the window's keys goes by the first of these that names one,
// as Ctrl with a Russian letter goes by its Latin letter. Empty for a press
// in a Latin group, one of a key the layout does not know, of the numeric
// pad, or of a symbol AltGr typed.
std::vector<TKeyPress> PressInOtherGroups(const TKeyboardLayout& layout, const TKeyPress& press);

// The layout the window system types with now: under X11 the X server's
// keyboard map, under Wayland the keymap the compositor sends, without a
// window system the one the keyboard data gives for its default names
// (XKB_DEFAULT_LAYOUT and its siblings, else "us"). It is read on first use
// and again after the window system says the layout changed, never at each
// press. Empty when none can be read. GUI thread only.
std::shared_ptr<const TKeyboardLayout> CurrentKeyboardLayout();
// The layout may have changed: the next CurrentKeyboardLayout reads it again.
void KeyboardLayoutChanged();
// KeysOfPress with the current layout. A press that types what the kept map
// does not have on its key shows a change the window system did not
// announce: the layout is read again once.
std::vector<QKeyCombination> KeysOfPress(const TKeyPress& press);
// PressInOtherGroups with the current layout.
std::vector<TKeyPress> PressInOtherGroups(const TKeyPress& press);

// The layout the system's keyboard data gives for Layout and Variant (comma
// separated for several groups: "us,de"); an empty Layout stands for the
// default names. Empty when the data or its reader is missing.
TKeyboardLayout KeyboardLayoutNamed(const std::string& layout, const std::string& variant = {});
