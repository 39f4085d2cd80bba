#pragma once
// Names of the files dropped on a window, from the drop's MIME data.

#include <string>
#include <vector>

class QMimeData;

// Full local names in drop order; entries that are not local files are left out.
std::vector<std::string> DroppedFileNames(const QMimeData& drop);
