#pragma once
// Translation of the program's messages through the C library's gettext.
// Without a message catalogue (none bound, or no entry for the text) the
// text comes back as it was. Binding catalogues and switching the language
// belong to the main window.

#include <string>

// The text in the user's language, or the text itself.
std::string gettext(const std::string& Text);

// Text with its first "%s" replaced by Value (messages that name a file or
// the product); a text without one is returned unchanged.
std::string FormatMessageS(const std::string& Text, const std::string& Value);
