#include "platform/KeyboardLayout.h"

#include <QAbstractNativeEventFilter>
#include <QChar>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/RuntimeLibrary.h"

#include <xkbcommon/xkbcommon.h>

#ifdef VANTOREL_HAVE_XCB
#include "platform/X11Connection.h"
#if __has_include(<xkbcommon/xkbcommon-x11.h>)
#include <xkbcommon/xkbcommon-x11.h>
#define VANTOREL_KEYMAP_FROM_X11 1
#endif
#endif

#if __has_include(<wayland-client-core.h>) && __has_include(<wayland-client-protocol.h>)
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>
#include <sys/mman.h>
#include <unistd.h>
#define VANTOREL_KEYMAP_FROM_WAYLAND 1
#endif

namespace {

// ---- the keyboard data's reader ----

// The reader (libxkbcommon) comes with Qt's own GUI library wherever the
// program runs; it is opened when a layout is first asked of it.
struct TXkbApi {
  decltype(&::xkb_context_new) ContextNew = nullptr;
  decltype(&::xkb_context_unref) ContextUnref = nullptr;
  decltype(&::xkb_keymap_new_from_names) KeymapNewFromNames = nullptr;
  decltype(&::xkb_keymap_new_from_buffer) KeymapNewFromBuffer = nullptr;
  decltype(&::xkb_keymap_unref) KeymapUnref = nullptr;
  decltype(&::xkb_keymap_min_keycode) MinKeycode = nullptr;
  decltype(&::xkb_keymap_max_keycode) MaxKeycode = nullptr;
  decltype(&::xkb_keymap_num_layouts) NumLayouts = nullptr;
  decltype(&::xkb_keymap_num_layouts_for_key) NumLayoutsForKey = nullptr;
  decltype(&::xkb_keymap_num_levels_for_key) NumLevelsForKey = nullptr;
  decltype(&::xkb_keymap_layout_get_name) LayoutGetName = nullptr;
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
                    BindRuntimeEntry(library, bound.KeymapNewFromBuffer, "xkb_keymap_new_from_buffer") &&
                    BindRuntimeEntry(library, bound.KeymapUnref, "xkb_keymap_unref") &&
                    BindRuntimeEntry(library, bound.MinKeycode, "xkb_keymap_min_keycode") &&
                    BindRuntimeEntry(library, bound.MaxKeycode, "xkb_keymap_max_keycode") &&
                    BindRuntimeEntry(library, bound.NumLayouts, "xkb_keymap_num_layouts") &&
                    BindRuntimeEntry(library, bound.NumLayoutsForKey, "xkb_keymap_num_layouts_for_key") &&
                    BindRuntimeEntry(library, bound.NumLevelsForKey, "xkb_keymap_num_levels_for_key") &&
                    BindRuntimeEntry(library, bound.LayoutGetName, "xkb_keymap_layout_get_name") &&
                    BindRuntimeEntry(library, bound.KeyGetSymsByLevel, "xkb_keymap_key_get_syms_by_level") &&
                    BindRuntimeEntry(library, bound.KeysymToUtf32, "xkb_keysym_to_utf32");
    return ok ? &bound : nullptr;
  }();
  return api;
}

using TXkbContext = std::unique_ptr<xkb_context, void (*)(xkb_context*)>;
using TXkbKeymap = std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)>;

TXkbContext NewContext(const TXkbApi& xkb, xkb_context_flags flags) {
  return TXkbContext(xkb.ContextNew(flags), xkb.ContextUnref);
}

// What each key of a compiled keymap types, in every group of it.
TKeyboardLayout LayoutOfKeymap(const TXkbApi& xkb, xkb_keymap* keymap) {
  std::vector<TLayoutKey> keys;
  const xkb_layout_index_t groups = xkb.NumLayouts(keymap);
  for (xkb_keycode_t code = xkb.MinKeycode(keymap); code <= xkb.MaxKeycode(keymap); ++code) {
    const xkb_layout_index_t own = xkb.NumLayoutsForKey(keymap, code);
    if (own == 0) continue;
    for (xkb_layout_index_t group = 0; group < groups; ++group) {
      // A key with fewer groups than the keyboard wraps round them, as the
      // keyboard data has it unless a key says otherwise.
      const xkb_layout_index_t at = group % own;
      TLayoutKey key{code, group, {}};
      const xkb_level_index_t levels = xkb.NumLevelsForKey(keymap, code, at);
      bool types = false;
      for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb.KeyGetSymsByLevel(keymap, code, at, level, &syms);
        key.Levels.push_back(n == 1 && syms ? syms[0] : 0);
        types = types || key.Levels.back() != 0;
      }
      if (types) keys.push_back(std::move(key));
    }
  }
  std::vector<std::string> names;
  for (xkb_layout_index_t group = 0; group < groups; ++group) {
    const char* name = xkb.LayoutGetName(keymap, group);
    names.emplace_back(name ? name : "");
  }
  return TKeyboardLayout(std::move(keys), std::move(names));
}

// ---- symbols and keys ----

// The Unicode symbol of a keysym; 0 for one that types nothing.
char32_t SymbolOfKeysym(uint32_t keysym) {
  if (const TXkbApi* xkb = XkbApi()) return xkb->KeysymToUtf32(keysym);
  // Without the reader: Latin-1 keysyms are their own code points, Unicode
  // keysyms carry theirs.
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return keysym;
  if ((keysym & 0xff000000u) == 0x01000000u) return keysym & 0x00ffffffu;
  return 0;
}

// The Qt key of what a keysym types, letters by their capital as Qt names
// them; 0 for a keysym that names no key of the window by what it types:
// function and modifier keys, dead keys and the numeric pad's keys (the pad
// has keys of its own).
int QtKeyOfKeysym(uint32_t keysym) {
  if (keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal) return 0;
  const char32_t symbol = SymbolOfKeysym(keysym);
  if (symbol < 0x20 || (symbol >= 0x7f && symbol < 0xa0)) return 0;
  return symbol <= 0xffff ? int(QChar::toUpper(char16_t(symbol))) : int(symbol);
}

bool IsDigitKey(int key) { return key >= Qt::Key_0 && key <= Qt::Key_9; }

// The level of Key the press typed at: by the keysym the window system
// gave, else by the Qt key, the level Shift reaches first when it is held.
bool LevelOfPress(const TLayoutKey& key, const TKeyPress& press, bool shift, uint32_t& level) {
  const uint32_t count = uint32_t(key.Levels.size());
  if (press.Keysym) {
    for (uint32_t l = 0; l < count; ++l)
      if (key.Levels[l] == press.Keysym) {
        level = l;
        return true;
      }
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t l = i < 2 && shift ? 1 - i : i;
    if (l < count && QtKeyOfKeysym(key.Levels[l]) == press.Key && press.Key != 0) {
      level = l;
      return true;
    }
  }
  return false;
}

// The key the press was made with, and the level it typed at.
const TLayoutKey* KeyOfPress(const TKeyboardLayout& layout, const TKeyPress& press, uint32_t groups, bool shift,
                             uint32_t& level) {
  const uint32_t named = press.Group >= 0 ? uint32_t(press.Group) : 0;
  if (press.Code > 0) {
    // The group the window system names first, then the others: under
    // Wayland only the symbol typed tells the group.
    for (uint32_t i = 0; i <= groups; ++i) {
      const uint32_t group = i == 0 ? named : i - 1;
      if (i > 0 && group == named) continue;
      if (const TLayoutKey* key = layout.Key(press.Code, group); key && LevelOfPress(*key, press, shift, level))
        return key;
    }
    return nullptr;
  }
  // A press the window system did not number: the key that types it at the
  // level Shift gives; with Shift, else the key it names alone ("Shift+3").
  const uint32_t levels[] = {shift ? 1u : 0u, 0u};
  for (const uint32_t l : levels)
    if (const TLayoutKey* key = layout.KeyTyping(press.Key, l, named)) {
      level = l;
      return key;
    }
  return nullptr;
}

// ---- the window system's keyboard map ----

// The map is read on first use and again once the window system says the
// layout changed.
struct TCurrentLayout {
  std::shared_ptr<const TKeyboardLayout> Layout;
  bool Stale = true;
};

TCurrentLayout& Current() {
  static TCurrentLayout current;
  return current;
}

#ifdef VANTOREL_KEYMAP_FROM_X11
struct TXkbX11Api {
  decltype(&::xkb_x11_setup_xkb_extension) SetupXkbExtension = nullptr;
  decltype(&::xkb_x11_get_core_keyboard_device_id) CoreKeyboardDeviceId = nullptr;
  decltype(&::xkb_x11_keymap_new_from_device) KeymapNewFromDevice = nullptr;
};

const TXkbX11Api* XkbX11Api() {
  static const TXkbX11Api* const api = []() -> const TXkbX11Api* {
    static TXkbX11Api bound;
    void* library = OpenRuntimeLibrary("libxkbcommon-x11.so.0");
    const bool ok = BindRuntimeEntry(library, bound.SetupXkbExtension, "xkb_x11_setup_xkb_extension") &&
                    BindRuntimeEntry(library, bound.CoreKeyboardDeviceId, "xkb_x11_get_core_keyboard_device_id") &&
                    BindRuntimeEntry(library, bound.KeymapNewFromDevice, "xkb_x11_keymap_new_from_device");
    return ok ? &bound : nullptr;
  }();
  return api;
}

// The X server tells every client of a new keyboard map (setxkbmap, a
// layout switched in the desktop's settings) by the keyboard extension's
// events, which Qt asks for, or by the core protocol's mapping event. The
// extension's events carry their kind in their second byte: 0 a new
// keyboard, 1 a new map (its C header does not compile as C++).
constexpr uint8_t XkbNewKeyboardNotify = 0;
constexpr uint8_t XkbMapNotify = 1;

class TX11LayoutWatch : public QObject, public QAbstractNativeEventFilter {
public:
  TX11LayoutWatch(uint8_t xkbEvent, QObject* parent) : QObject(parent), FXkbEvent(xkbEvent) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    const bool newMap =
        kind == XCB_MAPPING_NOTIFY ||
        (FXkbEvent != 0 && kind == FXkbEvent && (event->pad0 == XkbNewKeyboardNotify || event->pad0 == XkbMapNotify));
    if (newMap) KeyboardLayoutChanged();
    return false;
  }

private:
  uint8_t FXkbEvent;
};

std::shared_ptr<const TKeyboardLayout> ServerKeyboardLayout() {
  xcb_connection_t* connection = X11Connection();
  const TXkbApi* xkb = XkbApi();
  const TXkbX11Api* x11 = XkbX11Api();
  if (!connection || !xkb || !x11) return nullptr;
  uint8_t xkbEvent = 0;
  if (!x11->SetupXkbExtension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                              XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEvent, nullptr))
    return nullptr;
  static QPointer<TX11LayoutWatch> watch;
  if (!watch) {
    watch = new TX11LayoutWatch(xkbEvent, qGuiApp);
    qGuiApp->installNativeEventFilter(watch);
  }
  const int32_t device = x11->CoreKeyboardDeviceId(connection);
  if (device < 0) return nullptr;
  const TXkbContext context = NewContext(*xkb, XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (!context) return nullptr;
  const TXkbKeymap keymap(x11->KeymapNewFromDevice(context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS),
                          xkb->KeymapUnref);
  return keymap ? std::make_shared<const TKeyboardLayout>(LayoutOfKeymap(*xkb, keymap.get())) : nullptr;
}
#else
std::shared_ptr<const TKeyboardLayout> ServerKeyboardLayout() { return nullptr; }
#endif

#ifdef VANTOREL_KEYMAP_FROM_WAYLAND
// The compositor sends its keymap to every client that asks for a seat's
// keyboard, and sends it again whenever the layout changes. The program asks
// on a connection of its own beside Qt's, so that the map is the very one
// the compositor types with, whatever layout the environment names.
struct TWaylandApi {
  decltype(&::wl_display_connect) DisplayConnect = nullptr;
  decltype(&::wl_display_get_fd) DisplayGetFd = nullptr;
  decltype(&::wl_display_roundtrip) DisplayRoundtrip = nullptr;
  decltype(&::wl_display_dispatch) DisplayDispatch = nullptr;
  decltype(&::wl_display_disconnect) DisplayDisconnect = nullptr;
  decltype(&::wl_proxy_marshal_flags) ProxyMarshalFlags = nullptr;
  decltype(&::wl_proxy_add_listener) ProxyAddListener = nullptr;
  decltype(&::wl_proxy_get_version) ProxyGetVersion = nullptr;
  const wl_interface* RegistryInterface = nullptr;
  const wl_interface* SeatInterface = nullptr;
  const wl_interface* KeyboardInterface = nullptr;
};

const TWaylandApi* WaylandApi() {
  static const TWaylandApi* const api = []() -> const TWaylandApi* {
    static TWaylandApi bound;
    void* library = OpenRuntimeLibrary("libwayland-client.so.0");
    bound.RegistryInterface = static_cast<const wl_interface*>(RuntimeLibraryEntry(library, "wl_registry_interface"));
    bound.SeatInterface = static_cast<const wl_interface*>(RuntimeLibraryEntry(library, "wl_seat_interface"));
    bound.KeyboardInterface = static_cast<const wl_interface*>(RuntimeLibraryEntry(library, "wl_keyboard_interface"));
    const bool ok = BindRuntimeEntry(library, bound.DisplayConnect, "wl_display_connect") &&
                    BindRuntimeEntry(library, bound.DisplayGetFd, "wl_display_get_fd") &&
                    BindRuntimeEntry(library, bound.DisplayRoundtrip, "wl_display_roundtrip") &&
                    BindRuntimeEntry(library, bound.DisplayDispatch, "wl_display_dispatch") &&
                    BindRuntimeEntry(library, bound.DisplayDisconnect, "wl_display_disconnect") &&
                    BindRuntimeEntry(library, bound.ProxyMarshalFlags, "wl_proxy_marshal_flags") &&
                    BindRuntimeEntry(library, bound.ProxyAddListener, "wl_proxy_add_listener") &&
                    BindRuntimeEntry(library, bound.ProxyGetVersion, "wl_proxy_get_version") &&
                    bound.RegistryInterface && bound.SeatInterface && bound.KeyboardInterface;
    return ok ? &bound : nullptr;
  }();
  return api;
}

std::shared_ptr<const TKeyboardLayout> LayoutOfKeymapText(const char* text, size_t length) {
  const TXkbApi* xkb = XkbApi();
  if (!xkb || length == 0) return nullptr;
  const TXkbContext context = NewContext(*xkb, XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (!context) return nullptr;
  const TXkbKeymap keymap(
      xkb->KeymapNewFromBuffer(context.get(), text, length, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS),
      xkb->KeymapUnref);
  return keymap ? std::make_shared<const TKeyboardLayout>(LayoutOfKeymap(*xkb, keymap.get())) : nullptr;
}

// A keymap larger than this is no keymap (a full one is some 60 KB).
constexpr uint32_t MaxKeymapBytes = 4u << 20;

class TCompositorKeymap : public QObject {
public:
  TCompositorKeymap(const TWaylandApi& api, wl_display* display, QObject* parent)
      : QObject(parent), FApi(api), FDisplay(display) {
    wl_proxy* registry =
        FApi.ProxyMarshalFlags(reinterpret_cast<wl_proxy*>(FDisplay), WL_DISPLAY_GET_REGISTRY, FApi.RegistryInterface,
                               FApi.ProxyGetVersion(reinterpret_cast<wl_proxy*>(FDisplay)), 0, nullptr);
    if (registry) FApi.ProxyAddListener(registry, reinterpret_cast<void (**)(void)>(&RegistryListener), this);
    // The globals, then the seat's keyboard, then its keymap.
    for (int i = 0; i < 3 && FApi.DisplayRoundtrip(FDisplay) >= 0; ++i) {
    }
    FNotifier = new QSocketNotifier(FApi.DisplayGetFd(FDisplay), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
      if (FApi.DisplayDispatch(FDisplay) < 0) FNotifier->setEnabled(false);
    });
  }
  ~TCompositorKeymap() override { FApi.DisplayDisconnect(FDisplay); }
  TCompositorKeymap(const TCompositorKeymap&) = delete;
  TCompositorKeymap& operator=(const TCompositorKeymap&) = delete;

  // The keymap the compositor sent last, once what it has sent is read.
  std::shared_ptr<const TKeyboardLayout> Layout() {
    if (FNotifier->isEnabled() && FApi.DisplayRoundtrip(FDisplay) < 0) FNotifier->setEnabled(false);
    return FLayout;
  }

private:
  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* self = static_cast<TCompositorKeymap*>(data);
    if (self->FSeat || std::strcmp(interface, "wl_seat") != 0) return;
    const uint32_t bound = std::min(version, 4u);
    self->FSeat =
        self->FApi.ProxyMarshalFlags(reinterpret_cast<wl_proxy*>(registry), WL_REGISTRY_BIND, self->FApi.SeatInterface,
                                     bound, 0, name, self->FApi.SeatInterface->name, bound, nullptr);
    if (self->FSeat) self->FApi.ProxyAddListener(self->FSeat, reinterpret_cast<void (**)(void)>(&SeatListener), self);
  }
  static void GlobalRemove(void*, wl_registry*, uint32_t) {}
  static void Capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* self = static_cast<TCompositorKeymap*>(data);
    if (self->FKeyboard || !(capabilities & WL_SEAT_CAPABILITY_KEYBOARD)) return;
    self->FKeyboard = self->FApi.ProxyMarshalFlags(
        reinterpret_cast<wl_proxy*>(seat), WL_SEAT_GET_KEYBOARD, self->FApi.KeyboardInterface,
        self->FApi.ProxyGetVersion(reinterpret_cast<wl_proxy*>(seat)), 0, nullptr);
    if (self->FKeyboard)
      self->FApi.ProxyAddListener(self->FKeyboard, reinterpret_cast<void (**)(void)>(&KeyboardListener), self);
  }
  static void SeatName(void*, wl_seat*, const char*) {}
  static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* self = static_cast<TCompositorKeymap*>(data);
    // A keymap that cannot be read or compiled leaves the last one in use.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size <= MaxKeymapBytes) {
      void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        const char* text = static_cast<const char*>(map);
        if (auto layout = LayoutOfKeymapText(text, strnlen(text, size))) self->FLayout = std::move(layout);
        munmap(map, size);
      }
    }
    if (fd >= 0) close(fd);
    KeyboardLayoutChanged();
  }
  static void Enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
  static void Leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
  static void Key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
  static void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
  static void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

  // The connection's library takes its listeners as writable tables.
  static inline wl_registry_listener RegistryListener{&Global, &GlobalRemove};
  static inline wl_seat_listener SeatListener{&Capabilities, &SeatName};
  static inline wl_keyboard_listener KeyboardListener{&Keymap, &Enter, &Leave, &Key, &Modifiers, &RepeatInfo};

  const TWaylandApi& FApi;
  wl_display* FDisplay;
  wl_proxy* FSeat = nullptr;
  wl_proxy* FKeyboard = nullptr;
  QSocketNotifier* FNotifier = nullptr;
  std::shared_ptr<const TKeyboardLayout> FLayout;
};

std::shared_ptr<const TKeyboardLayout> CompositorKeyboardLayout() {
  if (QGuiApplication::platformName() != QLatin1String("wayland") || !qGuiApp) return nullptr;
  static QPointer<TCompositorKeymap> compositor;
  static bool tried = false;
  if (!compositor && !tried) {
    tried = true;
    const TWaylandApi* api = WaylandApi();
    // The compositor Qt talks to, named by the environment as Qt found it.
    if (wl_display* display = api ? api->DisplayConnect(nullptr) : nullptr)
      compositor = new TCompositorKeymap(*api, display, qGuiApp);
  }
  return compositor ? compositor->Layout() : nullptr;
}
#else
std::shared_ptr<const TKeyboardLayout> CompositorKeyboardLayout() { return nullptr; }
#endif

std::shared_ptr<const TKeyboardLayout> ReadKeyboardLayout() {
  if (auto server = ServerKeyboardLayout()) return server;
  if (auto compositor = CompositorKeyboardLayout()) return compositor;
  return std::make_shared<const TKeyboardLayout>(KeyboardLayoutNamed({}));
}

}  // namespace

TKeyboardLayout::TKeyboardLayout(std::vector<TLayoutKey> keys, std::vector<std::string> groupNames)
    : FKeys(std::move(keys)), FGroupNames(std::move(groupNames)) {
  std::stable_sort(FKeys.begin(), FKeys.end(), [](const TLayoutKey& a, const TLayoutKey& b) {
    return a.Code != b.Code ? a.Code < b.Code : a.Group < b.Group;
  });
  for (const TLayoutKey& key : FKeys) FGroups = std::max(FGroups, key.Group + 1);
  // A group's script is that of most letters its keys type alone: a Hebrew
  // or Georgian layout types Latin capitals with Shift, a German one a few
  // umlauts alone, and neither writes in another script for that.
  std::vector<int> latin(FGroups, 0), other(FGroups, 0);
  for (const TLayoutKey& key : FKeys) {
    const char32_t symbol = key.Levels.empty() ? 0 : SymbolOfKeysym(key.Levels[0]);
    if (QChar::isLetter(symbol)) ++(QChar::script(symbol) == QChar::Script_Latin ? latin : other)[key.Group];
  }
  FLatinGroups.assign(FGroups, false);
  for (uint32_t group = 0; group < FGroups; ++group) FLatinGroups[group] = latin[group] > other[group];
}

const TLayoutKey* TKeyboardLayout::Key(uint32_t code, uint32_t group) const {
  const auto at = std::lower_bound(FKeys.begin(), FKeys.end(), std::make_pair(code, group),
                                   [](const TLayoutKey& k, const std::pair<uint32_t, uint32_t>& c) {
                                     return k.Code != c.first ? k.Code < c.first : k.Group < c.second;
                                   });
  return at != FKeys.end() && at->Code == code && at->Group == group ? &*at : nullptr;
}

bool TKeyboardLayout::Types(uint32_t code, uint32_t keysym) const {
  for (uint32_t group = 0; group < FGroups; ++group)
    if (const TLayoutKey* key = Key(code, group))
      if (std::find(key->Levels.begin(), key->Levels.end(), keysym) != key->Levels.end()) return true;
  return false;
}

const TLayoutKey* TKeyboardLayout::KeyTyping(int key, uint32_t level, uint32_t group) const {
  if (key == 0) return nullptr;
  for (const TLayoutKey& k : FKeys)
    if (k.Group == group && level < k.Levels.size() && QtKeyOfKeysym(k.Levels[level]) == key) return &k;
  return nullptr;
}

bool TKeyboardLayout::TypesLatinLetters(uint32_t group) const {
  return group < FLatinGroups.size() && FLatinGroups[group];
}

TKeyPress KeyPressOf(const QKeyEvent& event) {
  TKeyPress press{event.key(), event.modifiers(), event.nativeScanCode(), event.nativeVirtualKey(), -1};
  // An X server names the group a key typed in with the key's state; a
  // Wayland compositor tells it apart, and the symbol typed shows it.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) press.Group = int((event.nativeModifiers() >> 13) & 3);
  return press;
}

std::vector<QKeyCombination> KeysOfPress(const TKeyboardLayout& layout, const TKeyPress& press) {
  // AltGr chose the symbol typed; no key of the window is named with it.
  const Qt::KeyboardModifiers held = press.Modifiers & ~Qt::GroupSwitchModifier;
  const QKeyCombination asCame(held, Qt::Key(press.Key));
  if (layout.Empty() || held.testFlag(Qt::KeypadModifier)) return {asCame};
  const bool shift = held.testFlag(Qt::ShiftModifier);
  uint32_t level = 0;
  const TLayoutKey* key = KeyOfPress(layout, press, layout.Groups(), shift, level);
  if (!key || level > 1 || key->Levels.empty()) return {asCame};
  const int plain = QtKeyOfKeysym(key->Levels[0]);
  // A key with one level types the same with Shift.
  const int shifted = key->Levels.size() > 1 && key->Levels[1] ? QtKeyOfKeysym(key->Levels[1]) : plain;
  const int digit = IsDigitKey(plain) ? plain : IsDigitKey(shifted) ? shifted : 0;
  const Qt::KeyboardModifiers unshifted = held & ~Qt::ShiftModifier;

  std::vector<QKeyCombination> names;
  const auto add = [&](Qt::KeyboardModifiers modifiers, int k) {
    const QKeyCombination name(modifiers, Qt::Key(k));
    if (k != 0 && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  const auto addOwn = [&](Qt::KeyboardModifiers modifiers) {
    add(modifiers, plain);
    if (plain == Qt::Key_Plus) add(modifiers, Qt::Key_Equal);
  };
  if (!shift) addOwn(held);
  if (digit) add(held, digit);
  if (digit && shift && shifted == digit && plain != digit) add(unshifted, digit);
  // Shift that changes the symbol a key types (not a letter's case).
  if (shift && shifted != plain) {
    addOwn(held);
    add(unshifted, press.Key);
  }
  add(held, press.Key);
  return names;
}

std::vector<TKeyPress> PressInOtherGroups(const TKeyboardLayout& layout, const TKeyPress& press) {
  const Qt::KeyboardModifiers held = press.Modifiers;
  if (layout.Empty() || press.Code == 0 || held.testFlag(Qt::KeypadModifier) || held.testFlag(Qt::GroupSwitchModifier))
    return {};
  uint32_t level = 0;
  const TLayoutKey* typed = KeyOfPress(layout, press, layout.Groups(), held.testFlag(Qt::ShiftModifier), level);
  if (!typed || level > 1 || layout.TypesLatinLetters(typed->Group)) return {};
  std::vector<TKeyPress> presses;
  for (uint32_t group = 0; group < layout.Groups(); ++group) {
    const TLayoutKey* key = group == typed->Group ? nullptr : layout.Key(press.Code, group);
    if (!key || key->Levels.empty()) continue;
    // A key with one level types the same with Shift.
    const uint32_t keysym = key->Levels[std::min<size_t>(level, key->Levels.size() - 1)];
    const int symbol = QtKeyOfKeysym(keysym);
    if (symbol != 0 && keysym != typed->Levels[level])
      presses.push_back({symbol, held, press.Code, keysym, int(group)});
  }
  return presses;
}

TKeyboardLayout KeyboardLayoutNamed(const std::string& layout, const std::string& variant) {
  const TXkbApi* xkb = XkbApi();
  if (!xkb) return {};
  const TXkbContext context =
      NewContext(*xkb, layout.empty() ? XKB_CONTEXT_NO_FLAGS : XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (!context) return {};
  const xkb_rule_names names{nullptr, nullptr, layout.empty() ? nullptr : layout.c_str(),
                             variant.empty() ? nullptr : variant.c_str(), nullptr};
  const TXkbKeymap keymap(xkb->KeymapNewFromNames(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
                          xkb->KeymapUnref);
  return keymap ? LayoutOfKeymap(*xkb, keymap.get()) : TKeyboardLayout();
}

std::shared_ptr<const TKeyboardLayout> CurrentKeyboardLayout() {
  TCurrentLayout& current = Current();
  if (current.Stale || !current.Layout) {
    current.Layout = ReadKeyboardLayout();
    // The read took in every change the window system had told of.
    current.Stale = false;
  }
  return current.Layout;
}

void KeyboardLayoutChanged() { Current().Stale = true; }

std::vector<QKeyCombination> KeysOfPress(const TKeyPress& press) {
  std::shared_ptr<const TKeyboardLayout> layout = CurrentKeyboardLayout();
  if (!layout->Empty() && press.Code > 0 && press.Keysym != 0 && !layout->Types(press.Code, press.Keysym)) {
    KeyboardLayoutChanged();
    layout = CurrentKeyboardLayout();
  }
  return KeysOfPress(*layout, press);
}

std::vector<TKeyPress> PressInOtherGroups(const TKeyPress& press) {
  return PressInOtherGroups(*CurrentKeyboardLayout(), press);
}
