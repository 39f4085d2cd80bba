#include "base/SettingNames.h"

#include "base/MiscPortable.h"

std::string RegistryValueName(const std::string& controlName) {
  static const char* const kKinds[] = {"DirectorySelector", "FileSelector", "RadioGroup", "ComboBox",
                                       "TrackBar",          "CheckBox",     "Edit"};
  std::string name = controlName;
  for (const char* kind : kKinds) {
    const std::string word = UpperAscii(kind);
    for (;;) {
      const size_t at = UpperAscii(name).find(word);
      if (at == std::string::npos) break;
      name.erase(at, word.size());
    }
  }
  return name;
}
