#pragma once
// A walk through every window and dialog of the program, on the started
// main window: each page of the main window, the tool windows, the batch
// window, the look manager, the separate image window and every dialog,
// each opened the way a user opens it (its menu item, key or button) with
// what it needs first (a photo, a reference image, colour swatches, an
// external LUT). While a window shows, Visit is called with it; then it is
// closed again (a dialog as by Cancel). The documentation's screenshots and
// the legibility test take this walk.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class TVantorelMainForm;

struct TWindowTourFiles {
  std::filesystem::path Photo;      // loaded first, unless empty
  std::filesystem::path Reference;  // the colour match's reference image
  std::filesystem::path Folder;     // where the export dialogs' LUTs would go
};

// Name: a short name for files ("page-ab", "preferences-general"); Window:
// the window that shows.
using TWindowVisit = std::function<void(const std::string& name, QWidget& window)>;

// The names of the stops, in the order they are taken.
std::vector<std::string> WindowTourNames();

// Takes the walk; a dialog with pages (tabs) is visited once per page.
// Returns the stops whose window did not show.
std::vector<std::string> TakeWindowTour(TVantorelMainForm& form, const TWindowTourFiles& files,
                                        const TWindowVisit& visit);
