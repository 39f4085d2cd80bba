/*
 * Keeps secrets by key behind one process-wide store, created on first use and replaceable. The
 * desktop store tries the keyring on each Store and falls back to an in-memory map, while Lookup
 * asks that map first, so a secret that missed the keyring still answers. The keyring library is
 * loaded at run time and called through a table of function pointers, and only after a session bus
 * has been found. Nothing here locks the stores, so callers must stay on one thread.
 */
#include "platform/SecretStore.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#ifdef VANTOREL_HAVE_LIBSECRET
#include <libsecret/secret.h>

#include "platform/RuntimeLibrary.h"
#endif

namespace {

class TMemorySecretStore final : public TSecretStore {
public:
  bool Store(const std::string& key, const std::string& secret) override {
    FSecrets[key] = secret;
    return true;
  }
  std::optional<std::string> Lookup(const std::string& key) override {
    const auto it = FSecrets.find(key);
    if (it == FSecrets.end()) return std::nullopt;
    return it->second;
  }
  void Clear(const std::string& key) override { FSecrets.erase(key); }
  bool InKeyring() const override { return false; }

private:
  std::map<std::string, std::string> FSecrets;
};

#ifdef VANTOREL_HAVE_LIBSECRET

// The keyring's library, opened when the store is first used: it brings
// the desktop's object and bus libraries, which most runs never need.
struct TSecretApi {
  decltype(&::secret_password_store_sync) StoreSync = nullptr;
  decltype(&::secret_password_lookup_sync) LookupSync = nullptr;
  decltype(&::secret_password_clear_sync) ClearSync = nullptr;
  decltype(&::secret_password_free) PasswordFree = nullptr;
  decltype(&::g_error_free) ErrorFree = nullptr;
};

// Null when the library cannot be opened: secrets then stay in memory.
const TSecretApi* SecretApi() {
  // The lambda runs once, so a failed load is remembered too and is not tried again in this run.
  // One missing entry point stops the binding and gives null, so callers never see a half-filled
  // table.
  static const TSecretApi* const api = []() -> const TSecretApi* {
    static TSecretApi bound;
    void* library = OpenRuntimeLibrary("libsecret-1.so.0");
    // The error type's release comes with the library's own dependencies.
    const bool ok = BindRuntimeEntry(library, bound.StoreSync, "secret_password_store_sync") &&
                    BindRuntimeEntry(library, bound.LookupSync, "secret_password_lookup_sync") &&
                    BindRuntimeEntry(library, bound.ClearSync, "secret_password_clear_sync") &&
                    BindRuntimeEntry(library, bound.PasswordFree, "secret_password_free") &&
                    BindRuntimeEntry(library, bound.ErrorFree, "g_error_free");
    return ok ? &bound : nullptr;
  }();
  return api;
}

const SecretSchema* VantorelSchema() {
  // The attribute list ends at the null name. Store, Lookup and Clear all pass the same single
  // attribute, "name", holding the key, so they address the same item.
  static const SecretSchema schema = {
      "org.vantorel.Vantorel.Secret",
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Without a session bus libsecret would try to launch one through X11,
// which in a headless session only fails slowly.
bool SessionBusReachable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  // With the error_code overload a path that cannot be examined counts as no bus instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// The keyring can be asked: a session bus and the library behind it.
bool KeyringReachable() { return SessionBusReachable() && SecretApi(); }

class TDesktopSecretStore final : public TSecretStore {
public:
  bool Store(const std::string& key, const std::string& secret) override {
    // Reset first, so that an earlier success does not linger when the keyring is out of reach
    // this time.
    FInKeyring = false;
    if (KeyringReachable()) {
      GError* error = nullptr;
      const std::string label = "Vantorel " + key;
      const TSecretApi& api = *SecretApi();
      const gboolean ok = api.StoreSync(VantorelSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                        nullptr, &error, "name", key.c_str(), nullptr);
      if (error) api.ErrorFree(error);
      FInKeyring = ok != FALSE;
    }
    // Only one copy may answer a lookup: the one just stored.
    if (FInKeyring) {
      FMemory.Clear(key);
      return true;
    }
    return FMemory.Store(key, secret);
  }

  std::optional<std::string> Lookup(const std::string& key) override {
    // Memory holds a key only if its latest Store missed the keyring, so its copy is the newer
    // one. With "a" in the keyring and a failed Store of "b", Lookup gives "b".
    if (std::optional<std::string> kept = FMemory.Lookup(key)) return kept;
    if (!KeyringReachable()) return std::nullopt;
    const TSecretApi& api = *SecretApi();
    GError* error = nullptr;
    gchar* found = api.LookupSync(VantorelSchema(), nullptr, &error, "name", key.c_str(), nullptr);
    if (error) api.ErrorFree(error);
    if (!found) return std::nullopt;
    // Copied before the library's buffer is released with its own free function.
    std::string secret(found);
    api.PasswordFree(found);
    return secret;
  }

  void Clear(const std::string& key) override {
    FMemory.Clear(key);
    if (!KeyringReachable()) return;
    const TSecretApi& api = *SecretApi();
    GError* error = nullptr;
    api.ClearSync(VantorelSchema(), nullptr, &error, "name", key.c_str(), nullptr);
    if (error) api.ErrorFree(error);
  }

  bool InKeyring() const override { return FInKeyring; }

private:
  TMemorySecretStore FMemory;
  bool FInKeyring = false;
};

#endif

std::shared_ptr<TSecretStore>& CurrentStore() {
  static std::shared_ptr<TSecretStore> store;
  return store;
}

}  // namespace

std::unique_ptr<TSecretStore> NewMemorySecretStore() { return std::make_unique<TMemorySecretStore>(); }

std::unique_ptr<TSecretStore> NewDesktopSecretStore() {
#ifdef VANTOREL_HAVE_LIBSECRET
  return std::make_unique<TDesktopSecretStore>();
#else
  return NewMemorySecretStore();
#endif
}

bool KeyringSupportBuiltIn() {
#ifdef VANTOREL_HAVE_LIBSECRET
  return true;
#else
  return false;
#endif
}

TSecretStore& SecretStore() {
  std::shared_ptr<TSecretStore>& store = CurrentStore();
  if (!store) store = NewDesktopSecretStore();
  return *store;
}

std::shared_ptr<TSecretStore> SetSecretStore(std::shared_ptr<TSecretStore> store) {
  // Moving out leaves the slot null, so installing nullptr makes the next SecretStore call build a
  // desktop store. The result is null when no store had been made yet. It shares ownership of the
  // old store: once the last pointer goes, references from SecretStore dangle.
  std::shared_ptr<TSecretStore> previous = std::move(CurrentStore());
  CurrentStore() = std::move(store);
  return previous;
}
