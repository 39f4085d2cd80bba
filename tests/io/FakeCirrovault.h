#pragma once
// A small stand-in for the online LUT storage service on the test HTTPS
// server: one account, a tree of folders and LUTs, the phone app's image.
// It checks the signature of every request (HMAC-SHA-512 under its key,
// computed here with OpenSSL directly) and answers as the service does:
// sign-in with a session and upload folders, LUT lists in JSON, folder
// icons, LUT and preset data, deleting, favourites and the phone's image.
// A request it cannot verify gets "ACCESS DENIED".

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "TestHttpsServer.h"

namespace vantorel::test {

// A picture of noise in Format ("PNG", "JPG"): it compresses badly, so it
// is as large as a real photograph of its size.
std::string NoisePicture(int width, int height, const char* format);
// The storage's compact LUT block, 17 nodes a side with 8-bit values, each
// channel's node value Node(i) for i = 0..16 of that channel.
std::string CompactLutBlock(const std::string& name, const std::function<int(int)>& node);

class FakeCirrovault {
public:
  // A folder (Id below 0; Name ends with a backslash, Opens is the service
  // path it opens) or a LUT (Id above 0).
  struct TEntry {
    int32_t Id = 0;
    std::string Name;
    std::string Opens;   // folders: the path they open
    std::string Author;
    std::string Url;     // a web page instead of a LUT
    std::string Icon;    // folders: their picture
    std::string Lut;     // LUTs: the plain LUT
    std::string Preset;  // LUTs: the preset form; empty: the plain LUT is sent
    bool Favorite = false;
  };

  // A folder entry Name ("...\\") that opens Opens, with its picture.
  static TEntry FolderEntry(int32_t id, const std::string& name, const std::string& opens, std::string icon = {});
  // A LUT entry; Lut is what both of its loads send.
  static TEntry LutEntry(int32_t id, const std::string& name, const std::string& author, std::string lut);

  explicit FakeCirrovault(std::string key, const std::string& certificateName = "127.0.0.1");

  // The account that may sign in, and the session token it is given.
  void SetAccount(const std::string& email, const std::string& password, const std::string& session = "S3ss10n");
  // Upload folders the sign-in names.
  void SetUploadFolders(std::vector<std::string> folders);
  // An entry listed in Folder ("" is the root).
  void Add(const std::string& folder, TEntry entry);
  // The image the phone app sent to the account.
  void SetMobileImage(std::string bytes);

  std::string BaseUrl() const { return FServer.BaseUrl(); }
  const std::string& AuthorityPem() const { return FServer.AuthorityPem(); }
  int FailedHandshakes() const { return FServer.FailedHandshakes(); }

  // What the service saw: every request's page ("lutbrowse.php", ...) in
  // order, the language of each listing, the requests whose signature did
  // not verify, and those that carried the account's session.
  std::vector<std::string> Pages() const;
  size_t Count(const std::string& page) const;
  std::vector<std::string> Languages() const;
  int BadSignatures() const;
  int SessionSigned() const;
  std::set<int32_t> Favorites() const;
  bool Deleted(int32_t id) const;
  // The raw requests (their targets and bodies).
  std::vector<THttpRequest> Requests() const { return FServer.Requests(); }

private:
  THttpResponse Answer(const THttpRequest& request);
  std::string Signature(const std::string& message) const;
  // The session the request's e-mail stands for; empty without one.
  std::string SessionOf(const std::string& email) const;
  std::string ListOf(const std::string& folder) const;

  const std::string FKey;
  mutable std::mutex FLock;
  std::string FEmail, FPassword, FSession;
  bool FSignedIn = false;
  std::vector<std::string> FUploadFolders;
  std::map<std::string, std::vector<TEntry>> FFolders;
  std::string FMobileImage;
  std::vector<std::string> FPages;
  std::vector<std::string> FLanguages;
  int FBadSignatures = 0;
  int FSessionSigned = 0;
  std::set<int32_t> FFavorites;
  std::set<int32_t> FDeleted;
  // Last: it answers through the members above from its own threads.
  TestHttpsServer FServer;
};

}  // namespace vantorel::test
