#include "FakeCirrovault.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>

namespace vantorel::test {

namespace {

constexpr const char* AnonymousPrefix = "CrpuYzoylzb";

std::string Decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// key=value pairs joined by "&", each value percent-decoded.
std::map<std::string, std::string> Fields(const std::string& text) {
  std::map<std::string, std::string> fields;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('&', pos);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) fields[pair.substr(0, eq)] = Decoded(pair.substr(eq + 1));
    pos = end + 1;
  }
  return fields;
}

// A value of a field the client reads once (the text up to the closing quote).
std::string Raw(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A value of a field the client reads and then JSON-unescapes.
std::string Twice(const std::string& text) { return Raw(Raw(text)); }

}  // namespace

std::string NoisePicture(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, random() | 0xFF000000u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 95);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::string CompactLutBlock(const std::string& name, const std::function<int(int)>& node) {
  std::string block = "VRBl";
  auto i32 = [&](int32_t v) { block.append(reinterpret_cast<const char*>(&v), 4); };
  i32(0);
  i32(0);
  for (int k = 0; k < 3; ++k) i32(17);
  char shortName[64] = {};
  shortName[0] = static_cast<char>(std::min<size_t>(name.size(), 63));
  std::memcpy(shortName + 1, name.data(), static_cast<size_t>(shortName[0]));
  block.append(shortName, 64);
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r)
        for (int v : {r, g, b}) block += static_cast<char>(std::clamp(node(v), 0, 255));
  return block;
}

FakeCirrovault::TEntry FakeCirrovault::FolderEntry(int32_t id, const std::string& name, const std::string& opens,
                                                   std::string icon) {
  TEntry e;
  e.Id = id;
  e.Name = name;
  e.Opens = opens;
  e.Icon = std::move(icon);
  return e;
}

FakeCirrovault::TEntry FakeCirrovault::LutEntry(int32_t id, const std::string& name, const std::string& author,
                                                std::string lut) {
  TEntry e;
  e.Id = id;
  e.Name = name;
  e.Author = author;
  e.Lut = std::move(lut);
  return e;
}

FakeCirrovault::FakeCirrovault(std::string key, const std::string& certificateName)
    : FKey(std::move(key)), FServer([this](const THttpRequest& r) { return Answer(r); }, certificateName) {}

void FakeCirrovault::SetAccount(const std::string& email, const std::string& password, const std::string& session) {
  std::lock_guard lock(FLock);
  FEmail = email;
  FPassword = password;
  FSession = session;
}

void FakeCirrovault::SetUploadFolders(std::vector<std::string> folders) {
  std::lock_guard lock(FLock);
  FUploadFolders = std::move(folders);
}

void FakeCirrovault::Add(const std::string& folder, TEntry entry) {
  std::lock_guard lock(FLock);
  FFolders[folder].push_back(std::move(entry));
}

void FakeCirrovault::SetMobileImage(std::string bytes) {
  std::lock_guard lock(FLock);
  FMobileImage = std::move(bytes);
}

std::vector<std::string> FakeCirrovault::Pages() const {
  std::lock_guard lock(FLock);
  return FPages;
}

size_t FakeCirrovault::Count(const std::string& page) const {
  const std::vector<std::string> pages = Pages();
  return static_cast<size_t>(std::count(pages.begin(), pages.end(), page));
}

std::vector<std::string> FakeCirrovault::Languages() const {
  std::lock_guard lock(FLock);
  return FLanguages;
}

int FakeCirrovault::BadSignatures() const {
  std::lock_guard lock(FLock);
  return FBadSignatures;
}

int FakeCirrovault::SessionSigned() const {
  std::lock_guard lock(FLock);
  return FSessionSigned;
}

std::set<int32_t> FakeCirrovault::Favorites() const {
  std::lock_guard lock(FLock);
  return FFavorites;
}

bool FakeCirrovault::Deleted(int32_t id) const {
  std::lock_guard lock(FLock);
  return FDeleted.count(id) > 0;
}

std::string FakeCirrovault::Signature(const std::string& message) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha512(), FKey.data(), static_cast<int>(FKey.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), digest, &length);
  static constexpr char Hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += Hex[digest[i] >> 4];
    text += Hex[digest[i] & 15];
  }
  return text;
}

std::string FakeCirrovault::SessionOf(const std::string& email) const {
  return FSignedIn && !email.empty() && email == FEmail ? FSession : std::string();
}

std::string FakeCirrovault::ListOf(const std::string& folder) const {
  const auto found = FFolders.find(folder);
  std::string list = "[";
  if (found != FFolders.end()) {
    for (const TEntry& e : found->second) {
      if (FDeleted.count(e.Id)) continue;
      if (list.size() > 1) list += ",";
      list += "{\"id\":\"" + std::to_string(e.Id) + "\",\"lutname\":\"" + Twice(e.Name) +
              "\",\"lutshortname\":\"" + Raw(e.Name.substr(0, 16)) + "\",\"authorname\":\"" + Twice(e.Author) +
              "\",\"manualtags\":\"\",\"autotags\":\"\",\"comment\":\"\",\"folder\":\"" +
              Raw(e.Id < 0 ? e.Opens : folder) + "\",\"url\":\"" + Raw(e.Url) +
              "\",\"usecount\":\"3\",\"inputcurve\":\"\",\"favorite\":\"" +
              ((e.Favorite || FFavorites.count(e.Id)) ? "1" : "0") + "\",\"blocked\":0}";
    }
  }
  return list + "]";
}

THttpResponse FakeCirrovault::Answer(const THttpRequest& request) {
  const size_t query = request.Target.find('?');
  const std::string page = request.Target.substr(1, query == std::string::npos ? std::string::npos : query - 1);
  const auto q = Fields(query == std::string::npos ? std::string() : request.Target.substr(query + 1));
  const auto f = Fields(request.Body);
  auto get = [](const std::map<std::string, std::string>& m, const char* key) {
    const auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
  };
  std::lock_guard lock(FLock);
  FPages.push_back(page);
  // A request is good when it was signed over Message by the session its
  // e-mail stands for, or without a session when it names no account.
  auto verified = [&](const std::string& email, const std::string& rest, const std::string& signature) {
    const std::string session = SessionOf(email);
    if (!email.empty() && session.empty()) return false;
    const bool ok = signature == Signature((session.empty() ? std::string(AnonymousPrefix) : session) + rest);
    if (!ok) ++FBadSignatures;
    if (ok && !session.empty()) ++FSessionSigned;
    return ok;
  };
  const THttpResponse denied{200, "ACCESS DENIED"};

  if (page == "lutlogin.php") {
    if (request.Method != "POST" || get(f, "desktop") != "1" || get(f, "json") != "1" || get(f, "version") != "1")
      return {400, ""};
    if (FEmail.empty() || get(f, "email") != FEmail) return {200, R"({"result":-2})"};
    if (get(f, "password") != FPassword) return {200, R"({"result":-1})"};
    FSignedIn = true;
    std::string reply = R"({"result":)" + std::to_string(FUploadFolders.size() + 1) + R"(,"session":")" + FSession + "\"";
    for (size_t i = 0; i < FUploadFolders.size(); ++i)
      reply += ",\"folder" + std::to_string(i + 1) + "\":\"" + Raw(FUploadFolders[i]) + "\"";
    return {200, reply + "}"};
  }
  if (page == "lutbrowse.php") {
    const std::string folder = get(q, "folder");
    FLanguages.push_back(get(q, "language"));
    if (get(q, "desktop") != "1" || !verified("", folder, get(q, "session"))) return denied;
    return {200, ListOf(folder)};
  }
  if (page == "luticon.php") {
    const std::string folder = get(q, "folder");
    for (const auto& [parent, entries] : FFolders)
      for (const TEntry& e : entries)
        if (e.Id < 0 && e.Opens == folder) {
          if (!verified(get(q, "email"), std::to_string(e.Id), get(q, "session"))) return denied;
          return {200, e.Icon};
        }
    return {404, ""};
  }
  if (page == "lutload.php") {
    const std::string id = get(q, "id");
    if (!verified(get(q, "email"), id, get(q, "session"))) return denied;
    for (auto& [parent, entries] : FFolders)
      for (const TEntry& e : entries) {
        if (std::to_string(e.Id) != id || e.Id <= 0 || FDeleted.count(e.Id)) continue;
        if (get(q, "method") == "delete") {
          if (SessionOf(get(q, "email")).empty()) return {200, "Only the author may delete a LUT"};
          FDeleted.insert(e.Id);
          return {200, "1"};
        }
        return {200, get(q, "preset") == "1" && !e.Preset.empty() ? e.Preset : e.Lut};
      }
    return {404, ""};
  }
  if (page == "lutfavorite.php") {
    const std::string session = SessionOf(get(f, "email"));
    if (request.Method != "POST" || session.empty() || get(f, "session") != Signature(session + get(f, "lutid"))) {
      ++FBadSignatures;
      return denied;
    }
    ++FSessionSigned;
    const int32_t id = std::stoi(get(f, "lutid"));
    if (get(f, "favorite") == "1")
      FFavorites.insert(id);
    else
      FFavorites.erase(id);
    return {200, "ok\r\n"};
  }
  if (page == "mobileimage.php") {
    const std::string session = SessionOf(get(q, "email"));
    if (session.empty() || get(q, "session") != Signature(session)) {
      ++FBadSignatures;
      return {200, "-1"};
    }
    ++FSessionSigned;
    return {200, FMobileImage};
  }
  return {404, ""};
}

}  // namespace vantorel::test
