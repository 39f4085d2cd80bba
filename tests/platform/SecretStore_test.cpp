// The secret store: secrets are kept, found and forgotten; without a
// keyring the desktop store keeps them in memory only.

#include "platform/SecretStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "support/ProcessRun.h"
#include "support/TestSupport.h"

using namespace vantorel::test;

namespace {

// Points the session bus and the runtime folder at nothing for the test's
// lifetime, so the desktop store can reach no keyring.
class NoSessionBus {
public:
  explicit NoSessionBus(const std::filesystem::path& runtime) {
    Save("DBUS_SESSION_BUS_ADDRESS", FBus);
    Save("XDG_RUNTIME_DIR", FRuntime);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  ~NoSessionBus() {
    Restore("DBUS_SESSION_BUS_ADDRESS", FBus);
    Restore("XDG_RUNTIME_DIR", FRuntime);
  }

private:
  static void Save(const char* name, std::optional<std::string>& into) {
    if (const char* v = std::getenv(name)) into = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  std::optional<std::string> FBus, FRuntime;
};

void ExpectKeepsFindsAndForgets(TSecretStore& store) {
  EXPECT_FALSE(store.Lookup("a").has_value());
  EXPECT_TRUE(store.Store("a", "first"));
  EXPECT_TRUE(store.Store("b", ""));
  EXPECT_EQ(store.Lookup("a"), std::optional<std::string>("first"));
  EXPECT_EQ(store.Lookup("b"), std::optional<std::string>(""));
  EXPECT_TRUE(store.Store("a", "second"));
  EXPECT_EQ(store.Lookup("a"), std::optional<std::string>("second"));
  store.Clear("a");
  EXPECT_FALSE(store.Lookup("a").has_value());
  EXPECT_TRUE(store.Lookup("b").has_value());
}

TEST(SecretStore, MemoryStoreKeepsFindsAndForgets) {
  auto store = NewMemorySecretStore();
  ExpectKeepsFindsAndForgets(*store);
  EXPECT_FALSE(store->InKeyring());
}

TEST(SecretStore, WithoutAKeyringTheDesktopStoreKeepsSecretsInMemory) {
  TempDir runtime;
  NoSessionBus noBus(runtime.Path());
  auto store = NewDesktopSecretStore();
  ExpectKeepsFindsAndForgets(*store);
  EXPECT_FALSE(store->InKeyring());
  // A second store (the next run) finds nothing.
  store->Store("c", "kept");
  EXPECT_FALSE(NewDesktopSecretStore()->Lookup("c").has_value());
}

// The keyring's library is opened only where a session bus could lead to a
// keyring (a run without one never maps it); a bus that does not answer
// leaves the secrets in memory. The library stays once opened, so this runs
// in a process of its own.
TEST(SecretStore, TheKeyringLibraryIsOpenedOnlyWhereABusCouldAnswer) {
  if (!KeyringSupportBuiltIn()) GTEST_SKIP() << "built without the keyring library";
  if (!InAChildProcess()) return;
  TempDir runtime;
  NoSessionBus noBus(runtime.Path());
  ExpectKeepsFindsAndForgets(*NewDesktopSecretStore());
  EXPECT_FALSE(LibraryLoaded("libsecret-1.so.0"));

  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (runtime.Path() / "no-bus").string()).c_str(), 1);
  auto store = NewDesktopSecretStore();
  ExpectKeepsFindsAndForgets(*store);
  EXPECT_FALSE(store->InKeyring());
  EXPECT_TRUE(LibraryLoaded("libsecret-1.so.0"));
}

TEST(SecretStore, TheStoreInForceCanBeReplacedAndPutBack) {
  auto fake = std::shared_ptr<TSecretStore>(NewMemorySecretStore());
  auto previous = SetSecretStore(fake);
  SecretStore().Store("k", "v");
  EXPECT_EQ(fake->Lookup("k"), std::optional<std::string>("v"));
  SetSecretStore(previous);
  EXPECT_NE(&SecretStore(), fake.get());
}

}  // namespace
