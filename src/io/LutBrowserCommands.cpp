#include "io/LutBrowserCommands.h"

#include <charconv>
#include <sstream>

#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "base/ShowMessageUniversal.h"
#include "base/TextParsing.h"
#include "lut/Lib3DLUTStatistics.h"

namespace {

// The adjustments are reset inside the update lock so that the half-reset
// document is never recomputed.
void ResetLocked(TLutBrowserHost& host) {
  host.LockUpdates();
  try {
    host.ResetPreset();
  } catch (...) {
    host.UnlockUpdates();
    throw;
  }
  host.UnlockUpdates();
}

}  // namespace

bool LutBrowserLoadLocalLut(TLutBrowserHost& host, const std::filesystem::path& entry, bool asExternal,
                            bool keepPreset) {
  try {
    bool loaded = false;
    if (host.LoadLutPresetsPreferred() && !asExternal) loaded = host.LoadPresetFromLutFile(entry, true);
    if (!loaded) {
      if (!keepPreset) ResetLocked(host);
      host.LoadExternalLUT(entry);
      host.PageControl1Change();
    }
    return loaded;
  } catch (...) {
    ShowMessageProc("Exception in LoadLUT");
    return false;
  }
}

bool LutBrowserLoadOnlineLut(TLutBrowserHost& host, const TOnlineLutRecord& entry, const std::string& email,
                             bool asExternal, bool keepPreset) {
  // The blocking load serves the GUI while it waits, and a listing that
  // arrives meanwhile replaces the records Entry may belong to.
  const TOnlineLutRecord record = entry;
  if (record.id <= 0 || !record.url.empty()) return false;
  try {
    const std::optional<std::string> bytes =
        asExternal ? LutStorageLoadLut(record.id, email) : LutStorageLoadPreset(record.id, email);
    if (!bytes) return false;
    bool loaded = false;
    if (!asExternal) loaded = host.LoadPresetFromStream(*bytes, record.lutname);
    if (!loaded) {
      if (!keepPreset) ResetLocked(host);
      host.LoadExternalLUTFromStream(*bytes, record.lutname + ".vrs");
      host.PageControl1Change();
    }
    host.AddUndoStep("Load preset from " + record.lutname);
    return loaded;
  } catch (...) {
    ShowMessageProc("Exception in LoadLUT");
    return false;
  }
}

bool LutBrowserDeleteEntry(TLutBrowserHost& host, const std::string& entry, const TOnlineLutRecord* onlineRecord,
                           const std::string& email, bool notify) {
  try {
    const bool deleted = onlineRecord ? onlineRecord->id > 0 && LutStorageDeleteLut(onlineRecord->id, email)
                                      : DeleteToRecycleBin(nullptr, entry, true);
    if (notify) host.ShowNotification((deleted ? "LUT \"" : "Failed to delete \"") + entry + (deleted ? "\" deleted" : "\""));
    return deleted;
  } catch (...) {
    ShowMessageProc("Exception in DeleteLUT");
    return false;
  }
}

std::string BrowseReplyOf(const std::string& callbackText) {
  const size_t at = callbackText.find(HTTPReplySeparator);
  return at == std::string::npos ? callbackText : callbackText.substr(at + 1);
}

bool IsAccessDeniedReply(const std::string& reply) {
  return UpperAscii(reply).find("ACCESS DENIED") != std::string::npos;
}

TBrowseReplyStep BrowseReplyStep(const std::string& reply, int32_t& accessDeniedRetries) {
  if (!IsAccessDeniedReply(reply)) return TBrowseReplyStep::List;
  // A denied session is worthless whichever way this goes.
  LutStorageSession().clear();
  if (accessDeniedRetries != 0) return TBrowseReplyStep::ShowAccessDenied;
  accessDeniedRetries = 1;
  return TBrowseReplyStep::ListAgain;
}

int32_t PreviewIdOfUrl(const std::string& url) {
  const std::string number = GetNumberAfterKey(url, "id=");
  int32_t id = -1;
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), id);
  return number.empty() || parsed.ec != std::errc() ? -1 : id;
}

std::string IconFolderOfUrl(const std::string& url) { return ParseTextAfterKey(url, "folder="); }

bool ReadOnlinePreviewLut(const std::string& body, const TOnlineLutRecord& record, T3DLUTWithStatistics& lut) {
  if (body.size() <= 1000) return false;
  std::istringstream stream(body);
  // The block reader checks every size against the bytes and touches the
  // LUT only when the whole block was read.
  if (!lut.LoadFromLCBStream(stream)) return false;
  lut.Author = record.authorname;
  lut.UserTags = record.manualtags;
  lut.InputGamma = record.inputcurve;
  lut.Comment = record.comment;
  lut.UseCount = record.usecount;
  return true;
}

bool IsOpenableRecordUrl(const std::string& url) {
  const std::string upper = UpperAscii(url.substr(0, 8));
  return (upper.rfind("HTTPS://", 0) == 0 && url.size() > 8) || (upper.rfind("HTTP://", 0) == 0 && url.size() > 7);
}
