#include "support/TestKeyboard.h"

#include <QChar>

#include <cstdlib>
#include <utility>

#include <xkbcommon/xkbcommon.h>

#include "platform/KeyboardLayout.h"

namespace vantorel::test {

namespace {

// The keys that type no symbol, and the numeric pad's marks, by their names.
const std::pair<xkb_keysym_t, int> NamedKeys[] = {
    {XKB_KEY_Tab, Qt::Key_Tab},
    {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab},
    {XKB_KEY_Escape, Qt::Key_Escape},
    {XKB_KEY_Return, Qt::Key_Return},
    {XKB_KEY_BackSpace, Qt::Key_Backspace},
    {XKB_KEY_Delete, Qt::Key_Delete},
    {XKB_KEY_Home, Qt::Key_Home},
    {XKB_KEY_End, Qt::Key_End},
    {XKB_KEY_Prior, Qt::Key_PageUp},
    {XKB_KEY_Next, Qt::Key_PageDown},
    {XKB_KEY_Left, Qt::Key_Left},
    {XKB_KEY_Right, Qt::Key_Right},
    {XKB_KEY_Up, Qt::Key_Up},
    {XKB_KEY_Down, Qt::Key_Down},
    {XKB_KEY_Shift_L, Qt::Key_Shift},
    {XKB_KEY_Shift_R, Qt::Key_Shift},
    {XKB_KEY_Control_L, Qt::Key_Control},
    {XKB_KEY_Control_R, Qt::Key_Control},
    {XKB_KEY_Alt_L, Qt::Key_Alt},
    {XKB_KEY_Alt_R, Qt::Key_Alt},
    {XKB_KEY_ISO_Level3_Shift, Qt::Key_AltGr},
    {XKB_KEY_KP_Enter, Qt::Key_Enter},
    {XKB_KEY_KP_Add, Qt::Key_Plus},
    {XKB_KEY_KP_Subtract, Qt::Key_Minus},
    {XKB_KEY_KP_Multiply, Qt::Key_Asterisk},
    {XKB_KEY_KP_Divide, Qt::Key_Slash},
};

// The Qt key of a keysym, as Qt's keyboard layer names it: the keys that
// type no symbol by their own names, the numeric pad's by what they type,
// the rest by their symbol, letters by their capital.
int QtKeyOf(xkb_keysym_t keysym) {
  for (const auto& [sym, key] : NamedKeys)
    if (sym == keysym) return key;
  if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) return Qt::Key_F1 + int(keysym - XKB_KEY_F1);
  if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9) return Qt::Key_0 + int(keysym - XKB_KEY_KP_0);
  const uint32_t symbol = xkb_keysym_to_utf32(keysym);
  if (symbol == 0) return Qt::Key_unknown;
  return symbol <= 0xffff ? int(QChar::toUpper(char16_t(symbol))) : int(symbol);
}

// The key of the keymap that types Keysym at level 0 of group 0 (the
// modifier keys are alike in every layout).
xkb_keycode_t ModifierKey(xkb_keymap* keymap, xkb_keysym_t keysym) {
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) == 1 && syms[0] == keysym) return code;
  }
  return 0;
}

const char* const DefaultNames[] = {"XKB_DEFAULT_LAYOUT", "XKB_DEFAULT_VARIANT", "XKB_DEFAULT_OPTIONS",
                                    "XKB_DEFAULT_MODEL"};

}  // namespace

TTestKeyboard::TTestKeyboard(const std::string& layouts) {
  FContext = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (!FContext) return;
  const xkb_rule_names names{nullptr, nullptr, layouts.c_str(), nullptr, nullptr};
  FKeymap = xkb_keymap_new_from_names(FContext, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

TTestKeyboard::~TTestKeyboard() {
  xkb_keymap_unref(FKeymap);
  xkb_context_unref(FContext);
}

std::optional<TKeyPlace> TTestKeyboard::KeyTyping(uint32_t keysym, uint32_t group) const {
  if (!FKeymap) return std::nullopt;
  // The levels as the modifier keys reach them on the layouts' keys.
  const unsigned held[] = {HeldNone, HeldShift, HeldAltGr, HeldAltGr | HeldShift};
  for (xkb_level_index_t level = 0; level < 4; ++level)
    for (xkb_keycode_t code = xkb_keymap_min_keycode(FKeymap); code <= xkb_keymap_max_keycode(FKeymap); ++code) {
      const xkb_layout_index_t own = xkb_keymap_num_layouts_for_key(FKeymap, code);
      const xkb_keysym_t* syms = nullptr;
      if (own > 0 && xkb_keymap_key_get_syms_by_level(FKeymap, code, group % own, level, &syms) == 1 &&
          syms[0] == keysym)
        return TKeyPlace{code, held[level]};
    }
  return std::nullopt;
}

TTypedKey TTestKeyboard::Press(uint32_t code, unsigned held, uint32_t group) const {
  TTypedKey typed;
  if (!FKeymap) return typed;
  xkb_state* state = xkb_state_new(FKeymap);
  xkb_state_update_mask(state, 0, 0, 0, 0, 0, group);
  const std::pair<unsigned, xkb_keysym_t> modifierKeys[] = {{HeldCtrl, XKB_KEY_Control_L},
                                                            {HeldShift, XKB_KEY_Shift_L},
                                                            {HeldAlt, XKB_KEY_Alt_L},
                                                            {HeldAltGr, XKB_KEY_ISO_Level3_Shift}};
  for (const auto& [flag, keysym] : modifierKeys)
    if (held & flag) xkb_state_update_key(state, ModifierKey(FKeymap, keysym), XKB_KEY_DOWN);
  typed.Code = code;
  typed.Keysym = xkb_state_key_get_one_sym(state, code);
  typed.Key = QtKeyOf(typed.Keysym);
  // Qt names a symbol beyond Latin-1 typed with Ctrl by the Latin-1 one the
  // key types in the first other layout that has one (Ctrl with the Russian
  // я is Ctrl+Z), so that a shortcut's letter works in every layout.
  if ((held & HeldCtrl) && typed.Keysym > 0xff) {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(FKeymap, code);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
      const xkb_keysym_t* syms = nullptr;
      if (layout != xkb_state_key_get_layout(state, code) &&
          xkb_keymap_key_get_syms_by_level(FKeymap, code, layout, xkb_state_key_get_level(state, code, layout),
                                           &syms) == 1 &&
          syms[0] <= 0xff) {
        typed.Key = QtKeyOf(syms[0]);
        break;
      }
    }
  }
  // Qt's X11 layer: Shift, Control, Alt and the Super key as Meta from the
  // key's state; AltGr as the group switch; the numeric pad's keys marked.
  const auto active = [&](const char* name) {
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  if (active(XKB_MOD_NAME_SHIFT)) typed.Modifiers |= Qt::ShiftModifier;
  if (active(XKB_MOD_NAME_CTRL)) typed.Modifiers |= Qt::ControlModifier;
  if (active(XKB_MOD_NAME_ALT)) typed.Modifiers |= Qt::AltModifier;
  if (active(XKB_MOD_NAME_LOGO)) typed.Modifiers |= Qt::MetaModifier;
  if (active("Mod5")) typed.Modifiers |= Qt::GroupSwitchModifier;
  if (typed.Keysym >= XKB_KEY_KP_Space && typed.Keysym <= XKB_KEY_KP_9) typed.Modifiers |= Qt::KeypadModifier;
  typed.NativeModifiers = xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE) |
                          (xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE) << 13);
  char text[64] = {};
  xkb_state_key_get_utf8(state, code, text, sizeof text);
  typed.Text = QString::fromUtf8(text);
  xkb_state_unref(state);
  return typed;
}

std::unique_ptr<QKeyEvent> KeyEventOf(const TTypedKey& typed, QEvent::Type type) {
  return std::make_unique<QKeyEvent>(type, typed.Key, typed.Modifiers, typed.Code, typed.Keysym, typed.NativeModifiers,
                                     typed.Text);
}

uint32_t KeysymNamed(const char* name) { return xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS); }

uint32_t KeysymOfQtKey(int key) {
  // The main keyboard's keys first: the numeric pad's come after them.
  for (const auto& [sym, named] : NamedKeys)
    if (named == key && (sym < XKB_KEY_KP_Space || sym > XKB_KEY_KP_Equal)) return sym;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return XKB_KEY_F1 + uint32_t(key - Qt::Key_F1);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return XKB_KEY_a + uint32_t(key - Qt::Key_A);
  return xkb_utf32_to_keysym(uint32_t(key));
}

ScopedKeyboardLayout::ScopedKeyboardLayout(const std::string& layout) {
  for (size_t i = 0; i < std::size(DefaultNames); ++i) {
    if (const char* old = std::getenv(DefaultNames[i])) FOld[i] = old;
    unsetenv(DefaultNames[i]);
  }
  setenv("XKB_DEFAULT_LAYOUT", layout.c_str(), 1);
  KeyboardLayoutChanged();
}

ScopedKeyboardLayout::~ScopedKeyboardLayout() {
  for (size_t i = 0; i < std::size(DefaultNames); ++i) {
    if (FOld[i])
      setenv(DefaultNames[i], FOld[i]->c_str(), 1);
    else
      unsetenv(DefaultNames[i]);
  }
  KeyboardLayoutChanged();
}

}  // namespace vantorel::test
