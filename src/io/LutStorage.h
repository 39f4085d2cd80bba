#pragma once
// The client of the online LUT storage service Cirrovault: signed requests
// for browsing folders of LUTs, folder icons, LUT data and embedded presets,
// deleting, favourites and the image a phone sent, and the parser of the
// service's LUT list. Every request goes through the HTTP layer
// (io/HTTPThread.h), so only https addresses are ever contacted.
//
// The service address and its signing key are settings with no built-in
// value: until LutStorageSetService gives an https address, every request
// operation sends nothing and fails. Neither the key, the session nor a
// request's signature is ever logged.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/HTTPThread.h"

struct TOnlineLutRecord {
  int32_t id = 0;             // > 0 a LUT, < 0 a folder; -404 the error entry of a failed browse
  std::string lutname;        // a folder's name ends with a backslash
  std::string lutshortname;
  std::string authorname;
  std::string manualtags;
  std::string autotags;
  std::string comment;
  std::string folder;         // the folder the entry opens (folders) or lies in
  std::string url;            // a web page: such an entry is never loaded
  std::string inputcurve;
  bool favorite = false;
  bool blocked = false;
  int32_t usecount = 0;
};
using TOnlineLutRecordArray = std::vector<TOnlineLutRecord>;

// The entry a failed browse becomes.
inline constexpr int32_t OnlineErrorRecordId = -404;
inline constexpr const char* OnlineErrorRecordName = "Error connecting to Cirrovault";

// ---- Settings and session --------------------------------------------------

// Address (for example "https://storage.example/api") and signing key. An
// address that is not https is refused: the call returns false and leaves
// the client unconfigured.
bool LutStorageSetService(const std::string& baseAddress, const std::string& serviceKey);
// True once an https address is set.
bool LutStorageConfigured();

// The session token (empty: not signed in), the account's upload folders and
// the language sent with every browse; GUI thread only.
std::string& LutStorageSession();
int32_t& LutStorageFolderCount();
std::vector<std::string>& LutStorageFolderList();
std::string& LutStorageLanguage();
// Every piece of client state back to its start (tests).
void LutStorageReset();

// ---- Signature ---------------------------------------------------------------

// Lower-case hexadecimal HMAC-SHA-512 of Message under Key (RFC 2104).
std::string HmacSha512Hex(const std::string& key, const std::string& message);
// The signature of a request: HMAC-SHA-512 of Message under the service key.
std::string LutStorageSignature(const std::string& message);
// Percent-encoding of the storage's queries: every byte but the unreserved
// ones and "!#$&'()*+,/:;=?@" becomes "%" and two upper-case hex digits.
std::string LutStoragePercentEncode(const std::string& text);

// ---- URLs (what the operations below send) -----------------------------------

std::string LutStorageBrowseUrl(const std::string& folder);
// lutload.php for id 0 or above, luticon.php of the folder below 0.
std::string LutStoragePreviewUrl(int32_t id, const std::string& folder, const std::string& email);
std::string LutStorageLoadUrl(int32_t id, const std::string& email, bool preset);

// ---- Operations --------------------------------------------------------------
// The request operations return false (and send nothing) while the client is
// not configured.

bool LutStorageBrowse(const std::string& folder, const std::string& email, THTTPTextCallback callback);
bool LutStorageRequestPreview(int32_t id, const std::string& folder, const std::string& email,
                              THTTPStreamCallback iconCallback, THTTPStreamCallback lutCallback);
std::optional<std::string> LutStorageLoadLut(int32_t id, const std::string& email);
std::optional<std::string> LutStorageLoadPreset(int32_t id, const std::string& email);
// True when the service answers "1"; otherwise its reply is shown.
bool LutStorageDeleteLut(int32_t id, const std::string& email);
// Flag 1 adds, 0 removes; false at once without a session.
bool LutStorageSetFavorite(int32_t id, const std::string& email, int32_t flag);
// Saves a reply of at least 1000 bytes to TargetFile (atomically).
bool LutStorageLoadMobileImage(const std::string& email, const std::filesystem::path& targetFile, bool showMessages);
// Signs out of any session; sends nothing, so every request afterwards is
// signed as one that is not signed in.
bool LutStorageLogin(const std::string& email, const std::string& password, bool showMessages);
void LutStorageLogout();

// The service's LUT list; a reply that is no list gives the single error entry.
void LutStorageParseLutList(const std::string& reply, TOnlineLutRecordArray& records);
