#pragma once
// The online LUT storage's settings and how they reach its client. Under
// "Software\Vantorel\" the settings file holds "StorageServiceAddress" (the
// service's https address), "StorageCertificateAuthority" (a PEM file of
// the authority that signed the service's certificate, when it is not one
// the system trusts; empty: the file named by the environment variable
// VANTOREL_STORAGE_CA, if any) and "UserEmail" (the account). The service's
// key ("StorageServiceKey") and the account's password
// ("PersonalAccountPassword") are secrets: the secret store keeps them,
// never the settings file. None has a built-in value.

#include <string>

class TPreferencesModel;

inline constexpr const char* StorageAuthorityVariable = "VANTOREL_STORAGE_CA";

// Hands the address, the key and the authority of Prefs to the storage
// client; false when that leaves it unconfigured (LutStorageServiceProblem
// says why).
bool ApplyStorageSettings(const TPreferencesModel& prefs);
// Whether a setting the service sees (address, key, authority, account)
// differs between A and B: a session of the one is no session of the other.
bool StorageSettingsDiffer(const TPreferencesModel& a, const TPreferencesModel& b);

// The account of the program's settings.
std::string StorageAccountEmail();
std::string StorageAccountPassword();
