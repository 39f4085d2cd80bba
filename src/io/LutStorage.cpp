#include "io/LutStorage.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <exception>

#include "base/AtomicFileWrite.h"
#include "base/DebugLog.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "base/TextParsing.h"
#include "lut/LutTextLines.h"

namespace {

// Protocol text the service checks in the signature of a request sent
// without a session; not a secret.
constexpr const char* AnonymousPrefix = "CrpuYzoylzb";

struct TStorageState {
  std::string BaseAddress;
  std::string ServiceKey;
  std::string Session;
  int32_t FolderCount = 0;
  std::vector<std::string> FolderList;
  std::string Language = "en";
};

TStorageState& State() {
  static TStorageState state;
  return state;
}

bool StartsWithHttps(const std::string& address) {
  return address.size() > 8 && UpperAscii(address.substr(0, 8)) == "HTTPS://";
}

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
  std::from_chars(text.data(), text.data() + end, value);
  return value;
}

// How much of a record a message quotes: enough to recognise it.
constexpr size_t UnnamedRecordShownChars = 200;

constexpr std::string_view ControlAndBlank("\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f \0", 33);

std::string FieldKey(const char* name) { return std::string(",\"") + name + "\":\""; }
std::string RawField(const std::string& line, const char* name, size_t chars) {
  return CutToChars(ParseJsonStringAfterKey(line, FieldKey(name)), chars);
}
std::string DecodedField(const std::string& line, const char* name, size_t chars) {
  return CutToChars(DecodeJsonText(ParseJsonStringAfterKey(line, FieldKey(name))), chars);
}

TOnlineLutRecord ErrorRecord(int32_t id) {
  TOnlineLutRecord record;
  record.id = id;
  record.lutname = OnlineErrorRecordName;
  return record;
}

}  // namespace

bool LutStorageSetService(const std::string& baseAddress, const std::string& serviceKey) {
  if (!StartsWithHttps(baseAddress)) {
    State().BaseAddress.clear();
    State().ServiceKey.clear();
    return false;
  }
  std::string address = baseAddress;
  while (!address.empty() && address.back() == '/') address.pop_back();
  State().BaseAddress = address;
  State().ServiceKey = serviceKey;
  return true;
}

bool LutStorageConfigured() { return !State().BaseAddress.empty(); }

std::string& LutStorageSession() { return State().Session; }
int32_t& LutStorageFolderCount() { return State().FolderCount; }
std::vector<std::string>& LutStorageFolderList() { return State().FolderList; }
std::string& LutStorageLanguage() { return State().Language; }
void LutStorageReset() { State() = TStorageState{}; }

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
    text += Hex[digest[i] >> 4];
    text += Hex[digest[i] & 15];
  }
  return text;
}

std::string LutStorageSignature(const std::string& message) { return HmacSha512Hex(State().ServiceKey, message); }

std::string LutStoragePercentEncode(const std::string& text) { return PercentEncode(text, "!#$&'()*+,/:;=?@"); }

std::string LutStorageBrowseUrl(const std::string& folder) {
  return LutStoragePercentEncode(Endpoint("/lutbrowse.php") + "?folder=" + folder + "&email=&desktop=1&language=" +
                                 State().Language + "&session=" + LutStorageSignature(AnonymousPrefix + folder));
}

std::string LutStoragePreviewUrl(int32_t id, const std::string& folder, const std::string& email) {
  const std::string signature = LutStorageSignature(MessageA(id));
  if (id < 0)
    return Endpoint("/luticon.php") + "?folder=" +
           LutStoragePercentEncode(folder + "&email=" + EmailValue(email) + "&session=" + signature);
  return Endpoint("/lutload.php") + "?id=" + std::to_string(id) + "&email=" + EmailValue(email) +
         "&session=" + signature;
}

std::string LutStorageLoadUrl(int32_t id, const std::string& email, bool preset) {
  return Endpoint("/lutload.php") + "?id=" + std::to_string(id) + (preset ? "&preset=1" : "") +
         "&email=" + EmailValue(email) + "&session=" + LutStorageSignature(MessageA(id));
}

bool LutStorageBrowse(const std::string& folder, const std::string&, THTTPTextCallback callback) {
  if (!LutStorageConfigured()) return false;
  HTTPGetAsync(LutStorageBrowseUrl(folder), std::move(callback));
  return true;
}

bool LutStorageRequestPreview(int32_t id, const std::string& folder, const std::string& email,
                              THTTPStreamCallback iconCallback, THTTPStreamCallback lutCallback) {
  if (!LutStorageConfigured()) return false;
  if (id < 0)
    HTTPGetAsyncStream(LutStoragePreviewUrl(id, folder, email), std::move(iconCallback), THTTPReplyKind::Icon);
  else
    HTTPGetAsyncStream(LutStoragePreviewUrl(id, folder, email), std::move(lutCallback), THTTPReplyKind::Thumbnail);
  return true;
}

std::optional<std::string> LutStorageLoadLut(int32_t id, const std::string& email) {
  if (!LutStorageConfigured()) return std::nullopt;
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
  if (text == "1" || text == "1\r\n") return true;
  ShowMessageProc(text);
  return false;
}

bool LutStorageSetFavorite(int32_t id, const std::string& email, int32_t flag) {
  if (State().Session.empty() || !LutStorageConfigured()) return false;
  const std::string form = "lutid=" + std::to_string(id) + "&email=" + PercentEncode(email) +
                           "&session=" + LutStorageSignature(State().Session + std::to_string(id)) +
                           "&favorite=" + std::to_string(flag);
  std::string reply;
  HTTPPostText(Endpoint("/lutfavorite.php"), form, reply);
  // Trimmed of every control character and blank at both ends.
  const size_t first = reply.find_first_not_of(ControlAndBlank);
  return first != std::string::npos && reply.substr(first, reply.find_last_not_of(ControlAndBlank) + 1 - first) == "ok";
}

bool LutStorageLoadMobileImage(const std::string& email, const std::filesystem::path& targetFile, bool showMessages) {
  if (email.empty() || !LutStorageConfigured()) return false;
  const std::string url = Endpoint("/mobileimage.php") + "?email=" + PercentEncode(email) +
                          "&session=" + LutStorageSignature(State().Session);
  const std::optional<std::string> body = HTTPGetSync(url, THTTPReplyKind::Image);
  if (!body) return false;
  if (body->size() >= 1000) return WriteFileAtomically(targetFile, std::string_view(*body));
  if (showMessages) {
    std::string text;
    WideStringReplace(*body, "-1", "Login incorrect", text, true);
    ShowMessageProc("Failed to load image from the Cloud: " + text);
  }
  return false;
}

bool LutStorageLogin(const std::string&, const std::string&, bool showMessages) {
  State().Session.clear();
  State().FolderCount = 0;
  if (!LutStorageConfigured()) {
    if (showMessages) ShowMessageProc("The online storage is not configured. Please set its address in preferences.");
    return false;
  }
  return true;
}

void LutStorageLogout() { State().Session.clear(); }

void LutStorageParseLutList(const std::string& reply, TOnlineLutRecordArray& records) {
  static const std::string IdKey = "\"id\":\"";
  records.clear();
  if (reply.compare(0, 2 + IdKey.size(), "[{" + IdKey) != 0) {
    records.push_back(ErrorRecord(OnlineErrorRecordId));
    return;
  }
  std::string text;
  WideStringReplace(reply, "},{", "\n", text, true);
  std::vector<std::string> lines;
  for (std::string_view line : vantorel::detail::SplitLines(text)) lines.emplace_back(line);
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
      r.id = number.empty() || parsed.ec != std::errc() || parsed.ptr != number.data() + number.size() ? -999 : id;
      if (r.id < -998) {
        records.assign(1, ErrorRecord(0));
        return;
      }
      r.lutname = DecodedField(line, "lutname", 63);
      if (r.lutname.empty() && unnamed++ == 0) firstUnnamed = line;
      r.lutshortname = RawField(line, "lutshortname", 63);
      if (r.lutname.size() >= 2 && r.lutname.compare(r.lutname.size() - 2, 2, "\\\\") == 0) r.lutname.pop_back();
      r.authorname = DecodedField(line, "authorname", 128);
      r.manualtags = RawField(line, "manualtags", 255);
      r.autotags = RawField(line, "autotags", 255);
      r.comment = RawField(line, "comment", 255);
      r.folder = RawField(line, "folder", 255);
      r.url = RawField(line, "url", 255);
      r.usecount = LeadingInteger(TextAfterKey(line, FieldKey("usecount")));
      r.inputcurve = RawField(line, "inputcurve", 32);
      r.favorite = LeadingInteger(TextAfterKey(line, FieldKey("favorite"))) > 0;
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
