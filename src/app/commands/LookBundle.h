#pragma once
// The looks the program ships in its Presets folder, the look manager's
// home: a handful of grades made by the program itself from its own
// adjustments, each exported as a .cube LUT that carries its preset, so
// that choosing one in the look manager loads the grade as a preset (or,
// with "Load 3DLUTs as presets when available" off, as the external LUT).
// The build runs vantorel_make_look_bundle, which starts the program's
// window offscreen and writes them: a preset keeps its values in the
// controls the window binds to it, so only the window can store them.

#include <filesystem>
#include <string>
#include <vector>

class TPresetSession;
class TVantorelDocument;
class TVantorelPreset;

struct TBundledLook {
  // The file's name without its extension, as the look manager captions it.
  const char* Name;
  // Sets the look's adjustments on a default preset.
  void (*Grade)(TVantorelPreset& preset);
};

// Every look of the bundle, in the order they are written.
const std::vector<TBundledLook>& BundledLooks();

// The file Look is written to in Folder.
std::filesystem::path BundledLookFile(const std::filesystem::path& folder, const TBundledLook& look);

// Writes every look into Folder (made when missing) at Size levels through
// the program's own LUT export: each from a reset preset of the started
// window's document (Session resets it and binds its controls). False with
// the reason in Error when a look could not be made or written.
bool WriteLookBundle(TVantorelDocument& doc, TPresetSession& session, const std::filesystem::path& folder,
                     int32_t size, std::string& error);
