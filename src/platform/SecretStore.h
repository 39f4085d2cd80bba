#pragma once
// Secrets (the online storage account's password) are kept out of the
// settings file: in the desktop keyring through libsecret when one answers,
// else only in this run's memory. Every secret goes through one replaceable
// store, so tests put a fake in its place. GUI thread only.

#include <memory>
#include <optional>
#include <string>

class TSecretStore {
public:
  virtual ~TSecretStore() = default;
  // False when the secret could not be kept anywhere.
  virtual bool Store(const std::string& key, const std::string& secret) = 0;
  // nullopt when nothing is kept under Key.
  virtual std::optional<std::string> Lookup(const std::string& key) = 0;
  virtual void Clear(const std::string& key) = 0;
  // Whether the last Store reached the desktop keyring (false: memory only).
  virtual bool InKeyring() const = 0;
};

// Keeps secrets in memory for the run.
std::unique_ptr<TSecretStore> NewMemorySecretStore();

// The desktop keyring (the freedesktop Secret Service) with a memory store
// behind it for when no keyring answers; without libsecret in the build, or
// without a session bus, it is the memory store alone.
std::unique_ptr<TSecretStore> NewDesktopSecretStore();

// Whether the build can talk to a keyring at all.
bool KeyringSupportBuiltIn();

// The store in force; the desktop store until replaced.
TSecretStore& SecretStore();
// Installs Store (nullptr puts a fresh desktop store back); returns the
// previous one.
std::shared_ptr<TSecretStore> SetSecretStore(std::shared_ptr<TSecretStore> store);
