#include "base/GetText.h"

#include <libintl.h>

std::string gettext(const std::string& Text) {
  // An empty msgid would return the catalogue's header entry.
  if (Text.empty()) return Text;
  return std::string(::gettext(Text.c_str()));
}

std::string FormatMessageS(const std::string& Text, const std::string& Value) {
  const size_t at = Text.find("%s");
  if (at == std::string::npos) return Text;
  std::string out = Text;
  out.replace(at, 2, Value);
  return out;
}
