/*
 * Client for an online LUT storage service: it builds signed request addresses, sends them through
 * the HTTP helpers and turns the replies into records, files or messages. All functions share one
 * state object holding the service address, key, session and upload folders. LutStorageSetService
 * has to succeed first, because the sending functions give up while the address is empty.
 * LutStorageLogin then stores a session, which takes the place of the anonymous prefix in the
 * per-id signatures. The state has no lock of its own, so calls that change it must not overlap
 * with calls that read it.
 */
#include "io/LutStorage.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>

#include "platform/AtomicFileWrite.h"
#include "base/DebugLog.h"
#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "base/ShowMessageUniversal.h"
#include "base/TextParsing.h"
#include "lut/LutTextLines.h"

namespace {

// Protocol text the service checks in the signature of a request sent
// without a session; not a secret.
constexpr const char* AnonymousPrefix = "CrpuYzoylzb";

// Serves both as the problem for an empty address and as the answer when no service was ever set.
constexpr const char* NoServiceText =
    "No online storage service is set. Enter its https address and key in Preferences (Integration).";

// A certificate authority file is a few certificates; anything larger is
// not one.
constexpr uintmax_t MaxAuthorityFileBytes = 1 << 20;
// What a sign-in reply may hand over: a session token is a short printable
// text, an account has a handful of upload folders.
constexpr size_t MaxSessionChars = 512;
// Bounds the loop that reads folder names as well, so a reply with endless names still ends.
constexpr int32_t MaxUploadFolders = 1000;
constexpr size_t MaxFolderNameChars = 255;

// An empty BaseAddress means the client is not configured, and an empty Session means requests go
// out anonymously. BaseAddress and ServiceKey are filled together, once all checks have passed.
struct TStorageState {
  std::string BaseAddress;
  std::string ServiceKey;
  // Why the client is unconfigured after the last LutStorageSetService.
  std::string Problem;
  std::string Session;
  int32_t FolderCount = 0;
  std::vector<std::string> FolderList;
  std::string Language = "en";
};

TStorageState& State() {
  // A local static is built on first use, so other static objects may call in during start-up.
  static TStorageState state;
  return state;
}

bool StartsWithHttps(const std::string& address) {
  // More than 8 characters are required, so the bare scheme without a host is refused.
  return address.size() > 8 && UpperAscii(address.substr(0, 8)) == "HTTPS://";
}

// The path must begin with "/", because the stored address has its trailing slashes removed.
std::string Endpoint(const char* path) { return State().BaseAddress + path; }

// The message of the per-id requests: the session and the id, or the
// anonymous prefix and the id without one.
std::string MessageA(int32_t id) {
  return (State().Session.empty() ? std::string(AnonymousPrefix) : State().Session) + std::to_string(id);
}

// Without a session the per-id requests go out with an empty account; any
// account text is encoded so that it stays one query value.
std::string EmailValue(const std::string& email) {
  return State().Session.empty() ? std::string() : PercentEncode(email);
}

// The first Count characters (code points) of a UTF-8 text.
std::string CutToChars(const std::string& text, size_t count) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls on the
    // first byte of the next character, so a multi-byte character is not split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == count) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

// The text after the first Key; empty when Key does not occur.
std::string TextAfterKey(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  return at == std::string::npos ? std::string() : line.substr(at + key.size());
}

// An optional "-" and the digits at the start; 0 when there are none.
int32_t LeadingInteger(const std::string& text) {
  size_t end = text.empty() || text[0] != '-' ? 0 : 1;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  int32_t value = 0;
  // A number too large for 32 bits leaves value at 0, as does a lone "-". "12abc" gives 12.
  std::from_chars(text.data(), text.data() + end, value);
  return value;
}

// How much of a record a message quotes: enough to recognise it.
constexpr size_t UnnamedRecordShownChars = 200;

// The length is passed explicitly because the text ends in a NUL that belongs to the set; a plain
// C string would stop before it.
constexpr std::string_view ControlAndBlank("\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f \0", 33);

// For "url" the key is ,"url":" with its comma and quotes, so it matches a whole field name with a
// quoted value, but not the first field of a record.
std::string FieldKey(const char* name) { return std::string(",\"") + name + "\":\""; }
std::string RawField(const std::string& line, const char* name, size_t chars) {
  return CutToChars(ParseJsonStringAfterKey(line, FieldKey(name)), chars);
}
std::string DecodedField(const std::string& line, const char* name, size_t chars) {
  // Decoding comes before the cut, so the limit counts real characters and no escape sequence is
  // cut in half.
  return CutToChars(DecodeJsonText(ParseJsonStringAfterKey(line, FieldKey(name))), chars);
}

// Every control character and blank removed from both ends.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(ControlAndBlank);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(ControlAndBlank) + 1 - first);
}

// Parse failures reach the caller as a single record with this reserved name; the id tells a reply
// of the wrong shape from a record with an unusable id.
TOnlineLutRecord ErrorRecord(int32_t id) {
  TOnlineLutRecord record;
  record.id = id;
  record.lutname = OnlineErrorRecordName;
  return record;
}

// The certificates of an authority file, checked to hold at least one that
// parses; empty with Problem set when it does not.
std::string ReadAuthorityFile(const std::filesystem::path& file, std::string& problem) {
  const std::string told = "The certificate authority file " + file.string() + " of the online storage ";
  std::error_code ec;
  // The size is checked before loading so that a huge file is not read into memory.
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) {
    problem = told + "cannot be read.";
    return {};
  }
  if (size > MaxAuthorityFileBytes) {
    problem = told + "is larger than 1 MB: it is no certificate file.";
    return {};
  }
  std::string pem;
  // The size is tested again because the file may have grown since it was measured.
  if (!LoadFileToStringW(file.string(), pem) || pem.size() > MaxAuthorityFileBytes) {
    problem = told + "cannot be read.";
    return {};
  }
  // The BIO reads straight from pem's memory without copying it, so pem must outlive it; declaring
  // pem first ensures that. The size limit above keeps the cast to int exact.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  // Parses the first certificate alone; any further ones in the file are handed on as they are.
  std::unique_ptr<X509, decltype(&X509_free)> first(
      bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, X509_free);
  if (!first) {
    problem = told + "holds no PEM certificate.";
    return {};
  }
  return pem;
}

}  // namespace

// The old service is dropped before the new one is checked, so a failed call leaves the client
// unconfigured instead of still talking to the previous address. Each refusal leaves its reason in
// Problem.
bool LutStorageSetService(const std::string& baseAddress, const std::string& serviceKey,
                          const std::filesystem::path& authorityFile) {
  TStorageState& state = State();
  // The authority given before belongs to the address given before.
  if (!state.BaseAddress.empty()) HTTPSetTrustedCertificatesFor(state.BaseAddress, "");
  state.BaseAddress.clear();
  state.ServiceKey.clear();
  std::string pem;
  if (baseAddress.empty()) {
    state.Problem = NoServiceText;
  } else if (!StartsWithHttps(baseAddress)) {
    state.Problem = "The online storage address " + baseAddress +
                    " is not an https address. Enter its https address in Preferences (Integration).";
  } else if (serviceKey.empty()) {
    state.Problem = "No key for the online storage service is set. Enter it in Preferences (Integration).";
  } else if (!authorityFile.empty() && (pem = ReadAuthorityFile(authorityFile, state.Problem)).empty()) {
    // Problem says why.
  } else {
    std::string address = baseAddress;
    while (!address.empty() && address.back() == '/') address.pop_back();
    state.BaseAddress = address;
    state.ServiceKey = serviceKey;
    state.Problem.clear();
    // Registered under the trimmed address, the same text kept in BaseAddress, so that a later
    // withdrawal finds it.
    if (!pem.empty()) HTTPSetTrustedCertificatesFor(address, pem);
    return true;
  }
  return false;
}

bool LutStorageConfigured() { return !State().BaseAddress.empty(); }

std::string LutStorageServiceProblem() {
  if (LutStorageConfigured()) return {};
  // Problem is still empty before the first LutStorageSetService and after LutStorageReset.
  return State().Problem.empty() ? std::string(NoServiceText) : State().Problem;
}

// These references point into the one static state. They stay valid across LutStorageReset, which
// assigns new values to the same object.
std::string& LutStorageSession() { return State().Session; }
int32_t& LutStorageFolderCount() { return State().FolderCount; }
std::vector<std::string>& LutStorageFolderList() { return State().FolderList; }
std::string& LutStorageLanguage() { return State().Language; }
void LutStorageReset() {
  // The certificates are withdrawn while the address is still known; the next line clears it and
  // sets the language back to "en".
  if (!State().BaseAddress.empty()) HTTPSetTrustedCertificatesFor(State().BaseAddress, "");
  State() = TStorageState{};
}

// Gives 128 lower-case hex digits, two for each of the 64 digest bytes, or an empty text when the
// HMAC call fails.
std::string HmacSha512Hex(const std::string& key, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length))
    return {};
  static constexpr char Hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    text += Hex[digest[i] >> 4];
    text += Hex[digest[i] & 15];
  }
  return text;
}

std::string LutStorageSignature(const std::string& message) { return HmacSha512Hex(State().ServiceKey, message); }

// The listed characters separate the parts of an address, which lets LutStorageBrowseUrl pass a
// complete address in one go.
std::string LutStoragePercentEncode(const std::string& text) { return PercentEncode(text, "!#$&'()*+,/:;=?@"); }

std::string LutStorageBrowseUrl(const std::string& folder) {
  // The signature covers the folder as given, before encoding. Browsing is signed with the
  // anonymous prefix even while a session exists, and its hex digits pass through the encoding
  // unchanged.
  return LutStoragePercentEncode(Endpoint("/lutbrowse.php") + "?folder=" + folder + "&email=&desktop=1&language=" +
                                 State().Language + "&session=" + LutStorageSignature(AnonymousPrefix + folder));
}

// A negative id stands for a folder, whose icon is asked for by path. The signature still covers
// the id, sign included: for -3 the message ends in "-3".
std::string LutStoragePreviewUrl(int32_t id, const std::string& folder, const std::string& email) {
  const std::string signature = LutStorageSignature(MessageA(id));
  // The account is encoded as a value of its own: encoded again with the
  // folder, its escapes would reach the service doubled.
  if (id < 0)
    return Endpoint("/luticon.php") + "?folder=" + LutStoragePercentEncode(folder) + "&email=" + EmailValue(email) +
           "&session=" + signature;
  return Endpoint("/lutload.php") + "?id=" + std::to_string(id) + "&email=" + EmailValue(email) +
         "&session=" + signature;
}

std::string LutStorageLoadUrl(int32_t id, const std::string& email, bool preset) {
  // LUTs and presets share this address and differ by the preset parameter alone.
  return Endpoint("/lutload.php") + "?id=" + std::to_string(id) + (preset ? "&preset=1" : "") +
         "&email=" + EmailValue(email) + "&session=" + LutStorageSignature(MessageA(id));
}

// True means that the request was handed on, not that it succeeded; the reply comes through the
// callback. On false the callback is not called.
bool LutStorageBrowse(const std::string& folder, const std::string&, THTTPTextCallback callback) {
  if (!LutStorageConfigured()) return false;
  HTTPGetAsync(LutStorageBrowseUrl(folder), std::move(callback));
  return true;
}

bool LutStorageRequestPreview(int32_t id, const std::string& folder, const std::string& email,
                              THTTPStreamCallback iconCallback, THTTPStreamCallback lutCallback) {
  if (!LutStorageConfigured()) return false;
  // The sign of the id decides which callback is passed on. The other one is dropped without being
  // called, so a caller must not wait for both.
  if (id < 0)
    HTTPGetAsyncStream(LutStoragePreviewUrl(id, folder, email), std::move(iconCallback), THTTPReplyKind::Icon);
  else
    HTTPGetAsyncStream(LutStoragePreviewUrl(id, folder, email), std::move(lutCallback), THTTPReplyKind::Thumbnail);
  return true;
}

std::optional<std::string> LutStorageLoadLut(int32_t id, const std::string& email) {
  if (!LutStorageConfigured()) return std::nullopt;
  // Waits for the reply, unlike the browse and preview requests, so the calling thread is held up
  // meanwhile.
  return HTTPGetSync(LutStorageLoadUrl(id, email, false), THTTPReplyKind::Lut);
}

std::optional<std::string> LutStorageLoadPreset(int32_t id, const std::string& email) {
  if (!LutStorageConfigured()) return std::nullopt;
  return HTTPGetSync(LutStorageLoadUrl(id, email, true), THTTPReplyKind::Lut);
}

bool LutStorageDeleteLut(int32_t id, const std::string& email) {
  if (!LutStorageConfigured()) return false;
  const std::string url = Endpoint("/lutload.php") + "?method=delete&id=" + std::to_string(id) +
                          "&email=" + EmailValue(email) + "&session=" + LutStorageSignature(MessageA(id));
  const std::optional<std::string> body = HTTPGetSync(url);
  const std::string text = body ? HTTPBodyAsLines(*body) : std::string();
  // The reply may come back with a line ending added, so both forms count as success. Anything
  // else is shown to the user as the service's own explanation.
  if (text == "1" || text == "1\r\n") return true;
  ShowMessageProc(text);
  return false;
}

bool LutStorageSetFavorite(int32_t id, const std::string& email, int32_t flag) {
  // Favourites belong to an account, so without a session nothing is sent. That is also why the
  // signature uses the session directly instead of MessageA.
  if (State().Session.empty() || !LutStorageConfigured()) return false;
  const std::string form = "lutid=" + std::to_string(id) + "&email=" + PercentEncode(email) +
                           "&session=" + LutStorageSignature(State().Session + std::to_string(id)) +
                           "&favorite=" + std::to_string(flag);
  std::string reply;
  HTTPPostText(Endpoint("/lutfavorite.php"), form, reply);
  // The reply starts out empty, so a post that delivers nothing counts as a failure.
  return Trimmed(reply) == "ok";
}

bool LutStorageLoadMobileImage(const std::string& email, const std::filesystem::path& targetFile, bool showMessages) {
  if (email.empty() || !LutStorageConfigured()) return false;
  const std::string url = Endpoint("/mobileimage.php") + "?email=" + PercentEncode(email) +
                          "&session=" + LutStorageSignature(State().Session);
  const std::optional<std::string> body = HTTPGetSync(url, THTTPReplyKind::Image);
  if (!body) return false;
  // The service reports errors in the body too, so a body under 1000 bytes is taken as an error
  // text and is not saved. The atomic write keeps a half-written image from replacing the target.
  if (body->size() >= 1000) return WriteFileAtomically(targetFile, std::string_view(*body));
  if (showMessages) {
    std::string text;
    WideStringReplace(*body, "-1", "Login incorrect", text, true);
    ShowMessageProc("Failed to load image from the Cloud: " + text);
  }
  return false;
}

namespace {

// The sign-in reply's result text: the value of "result" up to its first
// comma (and the brace of an object it ends); "-999" for an empty reply,
// "-998" when the key is missing.
std::string LoginResultText(const std::string& reply) {
  if (reply.empty()) return "-999";
  // Tested separately so that a missing key gets its own code instead of looking like an
  // unreadable value.
  if (reply.find("\"result\":") == std::string::npos) return "-998";
  std::string text = JsonGetValue(reply, "result");
  while (!text.empty() && (text.back() == '}' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

// The code of a result text; -997 when it is no integer.
int32_t LoginResultCode(const std::string& text) {
  int32_t code = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), code);
  // The whole text must be a number: "-1" gives -1, while "3x", an empty text and an overflowing
  // value give -997.
  return text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() ? -997 : code;
}

bool IsUsableSession(const std::string& session) {
  if (session.empty() || session.size() > MaxSessionChars) return false;
  // Accepts the characters from 0x21 to 0x7E, which rules out blanks, line breaks and bytes above
  // ASCII, whether char is signed or not.
  return std::all_of(session.begin(), session.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The reply as the debug log may keep it: the session token left out.
std::string LoggableLoginReply(const std::string& reply, const std::string& session) {
  // With no session there is nothing to blank out, and an empty search text must not reach the
  // replace call.
  if (session.empty()) return reply;
  std::string text;
  WideStringReplace(reply, session, "...", text, true);
  return text;
}

}  // namespace

// Posts the account and password, reads a result code and, when that is 0 or more, stores the
// session and upload folders. A negative code means failure, and the codes from -997 down to -999
// are set on this side.
bool LutStorageLogin(const std::string& email, const std::string& password, bool showMessages) {
  TStorageState& state = State();
  // Cleared before anything else, so a failed attempt leaves the user signed out and not on the
  // earlier session.
  state.Session.clear();
  state.FolderCount = 0;
  if (!LutStorageConfigured()) {
    if (showMessages) ShowMessageProc(LutStorageServiceProblem());
    return false;
  }
  const std::string account = SanitizeForUrl(Trimmed(email));
  if (account.empty()) ShowMessageProc("Can't login: email is empty. Please contact support about that problem");
  const std::string form = "desktop=1&email=" + account + "&password=" + SanitizeForUrl(Trimmed(password)) +
                           "&version=1&json=1";
  std::string reply;
  HTTPPostToStream(Endpoint("/lutlogin.php"), form, reply);
  const std::string result = LoginResultText(reply);
  int32_t code = LoginResultCode(result);
  // The token is read before the debug log line so that it can be cut out of what is logged.
  const std::string session = code >= 0 ? JsonGetString(reply, "session") : std::string();
  if (DebugMode) DebugLogAdd("LutStorageLogin: " + LoggableLoginReply(reply, session));
  // A token the requests could not carry, or one that is no token at all,
  // is no sign-in.
  if (code >= 0 && !session.empty() && !IsUsableSession(session)) code = -997;
  if (code >= 0) {
    state.FolderList.clear();
    state.Session = session;
    // The first digit of the result is one more than the number of folders: "4" gives 3, "1" gives
    // 0 and "0" gives -1. The text cannot be empty here, because an empty one has the code -997.
    state.FolderCount = std::min<int32_t>(result[0] - '1', MaxUploadFolders);
    // Reads "folder1", "folder2" and so on up to the first missing name, without comparing against
    // FolderCount. The list and the count can therefore differ, so use the list's own size when
    // indexing it.
    for (int32_t i = 1; state.FolderCount > 0 && i <= MaxUploadFolders; ++i) {
      const std::string folder = JsonGetString(reply, "folder" + std::to_string(i));
      if (folder.empty()) break;
      state.FolderList.push_back(CutToChars(folder, MaxFolderNameChars));
    }
    return true;
  }
  if (showMessages) {
    static const std::pair<int32_t, const char*> Messages[] = {
        {-1, "Password incorrect. Please enter your password in preferences"},
        {-2, "Login incorrect"},
        {-3, "Can't login. Too many login attempts, please try later"},
        {-4, "Your client software version is outdated, please update."},
        {-997, "Error logging in, please check your internet connection and firewall settings."},
        {-998, "Can't login, please check your internet connection and firewall settings."},
        {-999, "Can't connect, please check your internet connection and firewall settings."},
    };
    // A negative code that is not in the table fails without a message.
    for (const auto& [known, text] : Messages)
      if (known == code) ShowMessageProc(text);
  }
  return false;
}

// A missing email or password, blanks alone included, is not an error: the user continues
// anonymously, and the result tells whether a service is configured.
bool LutStorageSignIn(const std::string& email, const std::string& password, bool showMessages) {
  if (!Trimmed(email).empty() && !Trimmed(password).empty()) return LutStorageLogin(email, password, showMessages);
  State().Session.clear();
  State().FolderCount = 0;
  if (LutStorageConfigured()) return true;
  if (showMessages) ShowMessageProc(LutStorageServiceProblem());
  return false;
}

// The service settings stay, so browsing and loading go on anonymously.
void LutStorageLogout() { State().Session.clear(); }

// Reads the reply by text search instead of a full JSON parser: it is split into one line per
// record and each field is looked up by its key. This relies on flat records whose first field is
// "id".
void LutStorageParseLutList(const std::string& reply, TOnlineLutRecordArray& records) {
  static const std::string IdKey = "\"id\":\"";
  records.clear();
  // Whatever does not open with a record, an empty reply and "[]" included, yields one error
  // record.
  if (reply.compare(0, 2 + IdKey.size(), "[{" + IdKey) != 0) {
    records.push_back(ErrorRecord(OnlineErrorRecordId));
    return;
  }
  std::string text;
  // Two records joined by "},{" become two lines; the first keeps its "[{", which does no harm to
  // a search by key.
  WideStringReplace(reply, "},{", "\n", text, true);
  std::vector<std::string> lines;
  for (std::string_view line : vantorel::detail::SplitLines(text)) lines.emplace_back(line);
  // Sized up front so that records[i] belongs to lines[i]. After an exception the entries not yet
  // reached keep their default values.
  records.assign(lines.size(), TOnlineLutRecord{});
  // Records without a name are told once for the whole reply: a list of
  // thousands of them must not raise thousands of messages.
  size_t unnamed = 0;
  std::string firstUnnamed;
  size_t i = 0;
  try {
    for (; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      TOnlineLutRecord& r = records[i];
      const std::string number = GetNumberAfterKey(line, IdKey);
      int32_t id = 0;
      const auto parsed = std::from_chars(number.data(), number.data() + number.size(), id);
      // An unreadable id becomes -999, which the next test rejects. Ids down to -998 are accepted,
      // because negative ones stand for folders.
      r.id = number.empty() || parsed.ec != std::errc() || parsed.ptr != number.data() + number.size() ? -999 : id;
      if (r.id < -998) {
        // One bad id discards the records already read, so the caller does not get a partial list.
        records.assign(1, ErrorRecord(0));
        return;
      }
      r.lutname = DecodedField(line, "lutname", 63);
      // The count goes up for every nameless record, but the text is kept for the first one alone.
      // The record itself stays in the list.
      if (r.lutname.empty() && unnamed++ == 0) firstUnnamed = line;
      r.lutshortname = RawField(line, "lutshortname", 63);
      // A name ending in two backslashes loses one of them.
      if (r.lutname.size() >= 2 && r.lutname.compare(r.lutname.size() - 2, 2, "\\\\") == 0) r.lutname.pop_back();
      r.authorname = DecodedField(line, "authorname", 128);
      r.manualtags = RawField(line, "manualtags", 255);
      r.autotags = RawField(line, "autotags", 255);
      r.comment = RawField(line, "comment", 255);
      r.folder = RawField(line, "folder", 255);
      r.url = RawField(line, "url", 255);
      r.usecount = LeadingInteger(TextAfterKey(line, FieldKey("usecount")));
      r.inputcurve = RawField(line, "inputcurve", 32);
      // A missing field gives an empty text, then 0, and so false.
      r.favorite = LeadingInteger(TextAfterKey(line, FieldKey("favorite"))) > 0;
      // This value comes without quotes, as in ,"blocked":1, so FieldKey, which expects an opening
      // quote, would not find it.
      static const std::string BlockedKey = ",\"blocked\":";
      r.blocked = line.find(BlockedKey) != std::string::npos && LeadingInteger(TextAfterKey(line, BlockedKey)) > 0;
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in LutStorageParseLutList: I=" + std::to_string(i) + "\n");
  }
  if (unnamed > 0)
    ShowMessageProc("Error parsing JSON: " + CutToChars(firstUnnamed, UnnamedRecordShownChars) +
                    (unnamed > 1 ? "\n(" + std::to_string(unnamed) + " records without a name)" : std::string()));
}
