#include "platform/KeyboardLayout.h"

#include <QChar>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>

#include "platform/RuntimeLibrary.h"

#include <xkbcommon/xkbcommon.h>

#ifdef VANTOREL_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// ---- X11: the server's keyboard map ----

// The Unicode symbol of an X keysym: Latin-1 keysyms are their own code
// points, Unicode keysyms carry theirs; the rest (dead keys, function keys,
// legacy national sets) type nothing a key of this program is named by.
char32_t SymbolOfKeysym(uint32_t keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return keysym;
  if ((keysym & 0xff000000u) == 0x01000000u) return keysym & 0x00ffffffu;
  return 0;
}

#ifdef VANTOREL_HAVE_XCB
bool ServerKeyboardMap(std::vector<TLayoutKey>& keys) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const uint8_t first = setup->min_keycode, last = setup->max_keycode;
  if (last < first) return false;
  const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
      xcb_get_keyboard_mapping_reply(
          connection, xcb_get_keyboard_mapping(connection, first, static_cast<uint8_t>(last - first + 1)), nullptr),
      &std::free);
  if (!reply || reply->keysyms_per_keycode == 0) return false;
  const int per = reply->keysyms_per_keycode;
  const int count = xcb_get_keyboard_mapping_keysyms_length(reply.get());
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  for (int code = first, at = 0; code <= last && at + per <= count; ++code, at += per) {
    // The first two columns are the first group alone and with Shift; a key
    // that lists one symbol types it with Shift too.
    const uint32_t plain = syms[at], shifted = per > 1 && syms[at + 1] ? syms[at + 1] : plain;
    if (plain) keys.push_back({static_cast<uint32_t>(code), SymbolOfKeysym(plain), SymbolOfKeysym(shifted)});
  }
  return !keys.empty();
}
#else
bool ServerKeyboardMap(std::vector<TLayoutKey>&) { return false; }
#endif

// ---- the system's keyboard data, through its reader ----

// The reader (libxkbcommon) comes with Qt's own GUI library wherever the
// program runs; it is opened when a layout is first asked of it.
struct TXkbApi {
  decltype(&::xkb_context_new) ContextNew = nullptr;
  decltype(&::xkb_context_unref) ContextUnref = nullptr;
  decltype(&::xkb_keymap_new_from_names) KeymapNewFromNames = nullptr;
  decltype(&::xkb_keymap_unref) KeymapUnref = nullptr;
  decltype(&::xkb_keymap_min_keycode) MinKeycode = nullptr;
  decltype(&::xkb_keymap_max_keycode) MaxKeycode = nullptr;
  decltype(&::xkb_keymap_key_get_syms_by_level) KeyGetSymsByLevel = nullptr;
  decltype(&::xkb_keysym_to_utf32) KeysymToUtf32 = nullptr;
};

const TXkbApi* XkbApi() {
  static const TXkbApi* const api = []() -> const TXkbApi* {
    static TXkbApi bound;
    void* library = OpenRuntimeLibrary("libxkbcommon.so.0");
    const bool ok = BindRuntimeEntry(library, bound.ContextNew, "xkb_context_new") &&
                    BindRuntimeEntry(library, bound.ContextUnref, "xkb_context_unref") &&
                    BindRuntimeEntry(library, bound.KeymapNewFromNames, "xkb_keymap_new_from_names") &&
                    BindRuntimeEntry(library, bound.KeymapUnref, "xkb_keymap_unref") &&
                    BindRuntimeEntry(library, bound.MinKeycode, "xkb_keymap_min_keycode") &&
                    BindRuntimeEntry(library, bound.MaxKeycode, "xkb_keymap_max_keycode") &&
                    BindRuntimeEntry(library, bound.KeyGetSymsByLevel, "xkb_keymap_key_get_syms_by_level") &&
                    BindRuntimeEntry(library, bound.KeysymToUtf32, "xkb_keysym_to_utf32");
    return ok ? &bound : nullptr;
  }();
  return api;
}

}  // namespace

TKeyboardLayout KeyboardLayoutNamed(const std::string& layout, const std::string& variant) {
  const TXkbApi* xkb = XkbApi();
  if (!xkb) return {};
  const std::unique_ptr<xkb_context, void (*)(xkb_context*)> context(
      xkb->ContextNew(layout.empty() ? XKB_CONTEXT_NO_FLAGS : XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb->ContextUnref);
  if (!context) return {};
  const xkb_rule_names names{nullptr, nullptr, layout.empty() ? nullptr : layout.c_str(),
                             variant.empty() ? nullptr : variant.c_str(), nullptr};
  const std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap(
      xkb->KeymapNewFromNames(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb->KeymapUnref);
  if (!keymap) return {};
  std::vector<TLayoutKey> keys;
  const auto symbol = [&](uint32_t code, uint32_t level) -> char32_t {
    const xkb_keysym_t* syms = nullptr;
    return xkb->KeyGetSymsByLevel(keymap.get(), code, 0, level, &syms) == 1 && syms
               ? xkb->KeysymToUtf32(syms[0])
               : 0;
  };
  for (uint32_t code = xkb->MinKeycode(keymap.get()); code <= xkb->MaxKeycode(keymap.get()); ++code) {
    // The second level is the one Shift reaches on every key that types
    // symbols; a key with one level types the same with Shift.
    const char32_t plain = symbol(code, 0), shifted = symbol(code, 1);
    if (plain) keys.push_back({code, plain, shifted ? shifted : plain});
  }
  return TKeyboardLayout(std::move(keys));
}

int QtKeyOfSymbol(char32_t symbol) {
  return symbol <= 0xffff ? int(QChar::toUpper(symbol)) : int(symbol);
}

int TKeyboardLayout::PlainKey(int key, uint32_t code) const {
  for (const TLayoutKey& k : FKeys) {
    if (!k.Plain) continue;
    if (code > 0 ? k.Code == code : (k.Shifted != k.Plain && QtKeyOfSymbol(k.Shifted) == key))
      return QtKeyOfSymbol(k.Plain);
  }
  return 0;
}

TKeyboardLayout CurrentKeyboardLayout() {
  std::vector<TLayoutKey> keys;
  if (ServerKeyboardMap(keys)) return TKeyboardLayout(std::move(keys));
  static const TKeyboardLayout fallback = KeyboardLayoutNamed({});
  return fallback;
}

std::vector<QKeyCombination> KeysOfPress(const TKeyboardLayout& layout, int key, Qt::KeyboardModifiers modifiers,
                                         uint32_t code) {
  const QKeyCombination typed(modifiers, Qt::Key(key));
  if (!modifiers.testFlag(Qt::ShiftModifier) || layout.Empty()) return {typed};
  const int plain = layout.PlainKey(key, code);
  if (plain == 0 || plain == key) return {typed};
  return {QKeyCombination(modifiers, Qt::Key(plain)), typed,
          QKeyCombination(modifiers & ~Qt::ShiftModifier, Qt::Key(key))};
}

int PressedKey(const TKeyboardLayout& layout, int key, Qt::KeyboardModifiers modifiers, uint32_t code) {
  return KeysOfPress(layout, key, modifiers, code).front().key();
}

std::vector<QKeyCombination> KeysOfPress(int key, Qt::KeyboardModifiers modifiers, uint32_t code) {
  if (!modifiers.testFlag(Qt::ShiftModifier)) return {QKeyCombination(modifiers, Qt::Key(key))};
  return KeysOfPress(CurrentKeyboardLayout(), key, modifiers, code);
}

int PressedKey(int key, Qt::KeyboardModifiers modifiers, uint32_t code) {
  return modifiers.testFlag(Qt::ShiftModifier) ? PressedKey(CurrentKeyboardLayout(), key, modifiers, code) : key;
}
