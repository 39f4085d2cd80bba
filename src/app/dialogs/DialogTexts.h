#pragma once
// The dialogs' captions and messages in the chosen language (the program's
// one translation routine; a dialog needs nothing else of the window).

#include <string>

std::string Tr(const std::string& text);
