#include "app/document/StorageSettings.h"

#include <cstdlib>
#include <filesystem>

#include "app/document/PreferencesModel.h"
#include "io/LutStorage.h"

namespace {

constexpr const char* AddressControl = "StorageServiceAddressEdit";
constexpr const char* AuthorityControl = "StorageCertificateAuthorityEdit";
constexpr const char* EmailControl = "UserEmailEdit";

}  // namespace

bool ApplyStorageSettings(const TPreferencesModel& prefs) {
  std::string authority = prefs.Text(AuthorityControl);
  if (authority.empty()) {
    const char* fromEnvironment = std::getenv(StorageAuthorityVariable);
    if (fromEnvironment) authority = fromEnvironment;
  }
  return LutStorageSetService(prefs.Text(AddressControl), prefs.Text(StorageKeyControl),
                              std::filesystem::path(authority));
}

bool StorageSettingsDiffer(const TPreferencesModel& a, const TPreferencesModel& b) {
  for (const char* control : {AddressControl, StorageKeyControl, AuthorityControl, EmailControl, AccountPasswordControl})
    if (a.Text(control) != b.Text(control)) return true;
  return false;
}

std::string StorageAccountEmail() { return VantorelPreferences().Text(EmailControl); }

std::string StorageAccountPassword() { return VantorelPreferences().Text(AccountPasswordControl); }
