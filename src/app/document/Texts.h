#pragma once
// The program's one translation routine: a caption or message in the
// language the user chose.

#include <string>

std::string Tr(const std::string& text);
