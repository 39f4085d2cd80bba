#pragma once
// What the LUT browser hands to the main window, without widgets: loading a
// local or an online LUT as a preset or as the external LUT, and reading the
// replies of the online storage's callbacks. The main window is reached
// through TLutBrowserHost, declared here and implemented above; tests use a
// fake.

#include <cstdint>
#include <filesystem>
#include <string>

#include "io/LutStorage.h"

class T3DLUTWithStatistics;

class TLutBrowserHost {
public:
  virtual ~TLutBrowserHost() = default;
  // The preference "Load 3DLUTs as presets when available".
  virtual bool LoadLutPresetsPreferred() const = 0;
  virtual bool LoadPresetFromLutFile(const std::filesystem::path& fileName, bool messageWhenAbsent) = 0;
  // Bytes of a preset (the storage's preset form); Name becomes the preset's
  // name and file name when it loads.
  virtual bool LoadPresetFromStream(const std::string& bytes, const std::string& name) = 0;
  virtual void LoadExternalLUT(const std::filesystem::path& fileName) = 0;
  virtual void LoadExternalLUTFromStream(const std::string& bytes, const std::string& name) = 0;
  virtual void ResetPreset() = 0;
  // The update lock: recomputation waits while it is held.
  virtual void LockUpdates() = 0;
  virtual void UnlockUpdates() = 0;
  // The page change that brings the editors in line with a new document.
  virtual void PageControl1Change() = 0;
  virtual void AddUndoStep(const std::string& actionText) = 0;
  virtual void ShowNotification(const std::string& text) = 0;
};

// A local LUT: as a preset when the preference asks for it and AsExternal
// does not; otherwise (also when no preset was found) as the external LUT,
// after a reset of the adjustments unless KeepPreset. True when a preset
// was loaded.
bool LutBrowserLoadLocalLut(TLutBrowserHost& host, const std::filesystem::path& entry, bool asExternal,
                            bool keepPreset);
// An online LUT (a record with id above 0 and no url): AsExternal fetches
// the plain LUT and loads it as the external LUT named lutname + ".vrs";
// otherwise the preset is fetched and loaded. Nothing fetched: false and
// nothing changed.
bool LutBrowserLoadOnlineLut(TLutBrowserHost& host, const TOnlineLutRecord& record, const std::string& email,
                             bool asExternal, bool keepPreset);

// Deletes one entry: an online record (id above 0) through the storage, a
// local file by moving it to the desktop trash (the window has asked the
// user first). With Notify the main window's notifier tells the outcome:
// LUT "<entry>" deleted, or Failed to delete "<entry>".
bool LutBrowserDeleteEntry(TLutBrowserHost& host, const std::string& entry, const TOnlineLutRecord* onlineRecord,
                           const std::string& email, bool notify);

// ---- Replies of the online storage ----------------------------------------------

// The reply part of a browse callback's text (after the first 0xF8).
std::string BrowseReplyOf(const std::string& callbackText);
bool IsAccessDeniedReply(const std::string& reply);
// What a browse reply asks of the browser. An "ACCESS DENIED" reply signs in
// again and lists the folder once more (Retries, set to 0 by opening the
// storage, becomes 1); a second one shows AccessDeniedMessage with the list
// left empty. Any other reply is parsed into the listing.
enum class TBrowseReplyStep { List, ListAgain, ShowAccessDenied };
TBrowseReplyStep BrowseReplyStep(const std::string& reply, int32_t& accessDeniedRetries);
inline constexpr const char* AccessDeniedMessage =
    "Error connecting to Cirrovault: Access denied. Please check your password in preferences.";
// The id of a LUT preview reply's URL ("id="), -1 when there is none.
int32_t PreviewIdOfUrl(const std::string& url);
// The folder of an icon reply's URL (after "folder=", up to "&", LF or "<").
std::string IconFolderOfUrl(const std::string& url);
// Reads a LUT preview reply: only more than 1000 bytes of the compact LUT
// block count; the record's author, tags, comment, input curve and use count
// go with the LUT. False leaves Lut unchanged.
bool ReadOnlinePreviewLut(const std::string& body, const TOnlineLutRecord& record, T3DLUTWithStatistics& lut);
// Whether a web page link of a record may be opened: http or https only.
bool IsOpenableRecordUrl(const std::string& url);
