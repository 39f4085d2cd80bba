#include "app/document/Texts.h"

#include "base/GetText.h"

std::string Tr(const std::string& text) { return gettext(text); }
