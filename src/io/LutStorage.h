#pragma once
// The client of the online LUT storage service Cirrovault: signed requests
// for browsing folders of LUTs, folder icons, LUT data and embedded presets,
// deleting, favourites and the image a phone sent, and the parser of the
// service's LUT list. Every request goes through the HTTP layer
// (io/HTTPThread.h), so only https addresses are ever contacted.
//
// The service address and its signing key are settings with no built-in
// value: until LutStorageSetService gives an https address and a key, every
// request operation sends nothing and fails, and LutStorageServiceProblem
// says what is missing. Neither the key, the session nor a request's
// signature is ever logged.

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

// Address (for example "https://storage.example/api"), signing key and,
// when the service's certificate comes from an authority of its own, a PEM
// file of that authority (trusted for the service's host alone; empty: the
// system's authorities). Refused, leaving the client unconfigured and false
// returned, when the address is not https, the key is empty or the file
// holds no readable certificate (at most 1 MB is read).
bool LutStorageSetService(const std::string& baseAddress, const std::string& serviceKey,
                          const std::filesystem::path& authorityFile = {});
// True once an https address and a key are set.
bool LutStorageConfigured();
// Why the client is not configured, as the user is told it; empty when it is.
std::string LutStorageServiceProblem();
// The name of the single entry an online listing shows without a service.
inline constexpr const char* NoStorageServiceEntry = "No online storage service set";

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
// Signs in: posts the account to the service and keeps the session and
// upload folders it answers. False when the service is not configured or
// refused the account; ShowMessages tells why.
bool LutStorageLogin(const std::string& email, const std::string& password, bool showMessages);
// How a window opens the storage: signs in when both the account's e-mail
// and password are set, otherwise works signed out (every request signed
// as one without a session). False when the service is not configured
// (ShowMessages tells so) or the sign-in failed.
bool LutStorageSignIn(const std::string& email, const std::string& password, bool showMessages);
void LutStorageLogout();

// The service's LUT list; a reply that is no list gives the single error entry.
void LutStorageParseLutList(const std::string& reply, TOnlineLutRecordArray& records);
