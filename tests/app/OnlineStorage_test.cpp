// The online LUT storage from the started program: the service and the
// account entered in the preferences, the look manager signing in, listing
// folders, drawing icons and thumbnails and applying a LUT to the picture,
// and the phone app's image imported, all against a stand-in service over
// HTTPS with an authority of its own; and what the program says without a
// service.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

#include "app/MainFormTestSupport.h"
#include "app/VantorelSettings.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/FileCommands.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "io/FakeCirrovault.h"
#include "io/HTTPThread.h"
#include "io/LutStorage.h"
#include "platform/SecretStore.h"
#include "windows/LutManagerForm.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

const std::string ServiceKey = "Kx9+service/key";

// The LUT that turns every colour into its complement.
std::string InvertingLutBlock() {
  return CompactLutBlock("Invert", [](int i) { return 255 - std::min(255, i * 16); });
}

class OnlineStorageTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // Reports reach the user in boxes, as in the started program.
    previousReport = SetShowMessageProc(&ShowMessageLogged);
    previousStore = SetSecretStore(std::shared_ptr<TSecretStore>(NewMemorySecretStore()));
    LutStorageReset();
  }
  void TearDown() override {
    WaitFor([] { return HTTPThreadCount.load() == 0; });
    HTTPJoinEndedWorkers();
    SetPreferencesDialogRunner({});
    SetSecretStore(previousStore);
    SetShowMessageProc(previousReport);
    LutStorageReset();
    ResetLanguageState();
    MainFormTest::TearDown();
  }

  // The GUI runs (timers, handed-over calls) until Done or 30 s.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QApplication::processEvents();
      RunGuiCallsUntil(done, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    return done();
  }

  // File > "Preferences...": Edit changes the dialog's controls, then OK.
  void EnterPreferences(TVantorelMainForm& form, std::function<void(TVantorelPreferencesForm&)> edit) {
    SetPreferencesDialogRunner([edit](TVantorelPreferencesForm& f) {
      edit(f);
      return int(QDialog::Accepted);
    });
    QAction* item = ItemWithKey(form, QKeySequence(Qt::CTRL | Qt::Key_T));
    ASSERT_NE(item, nullptr);
    item->trigger();
    SetPreferencesDialogRunner({});
  }

  // The service and the account as a user types them in.
  static void TypeStorageSettings(TVantorelPreferencesForm& f, const std::string& address, const std::string& key,
                                  const std::string& authority, const std::string& email, const std::string& password) {
    f.Edit("StorageServiceAddressEdit")->setText(QString::fromStdString(address));
    f.Edit("StorageServiceKeyEdit")->setText(QString::fromStdString(key));
    f.Edit("StorageCertificateAuthorityEdit")->setText(QString::fromStdString(authority));
    f.Edit("UserEmailEdit")->setText(QString::fromStdString(email));
    // The password edit opens to the keys that reveal it.
    for (int i = 0; i < 3; ++i) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
      QApplication::sendEvent(&f, &key);
    }
    f.PersonalAccountPasswordEdit->setText(QString::fromStdString(password));
  }

  static uint32_t ResultCentre(TVantorelMainForm& form) {
    SettleThreads(form);
    const TImage32& result = form.Doc.ResultImage();
    if (!result.Data) return 0;
    return result.Data[int64_t(result.Height / 2) * result.Width + result.Width / 2];
  }

  std::shared_ptr<TSecretStore> previousStore;
  TShowMessageProc previousReport = nullptr;
};

// The whole road: the service, its authority and the account are entered
// in the preferences (the secrets go to the secret store, never to the
// settings file); the look manager signs in, lists the storage in the
// interface's language, draws a folder's icon, opens the folder, renders a
// LUT's thumbnail and, on a click, applies the LUT to the picture; then the
// phone's image is imported. Every request carried a signature the service
// verified.
TEST_F(OnlineStorageTest, SignInBrowseRenderApplyAndImportAgainstTheService) {
  FakeCirrovault service(ServiceKey);
  service.SetAccount("ana@example.org", "Sw0rd fish", "T0ken-17");
  service.SetUploadFolders({"Uploads"});
  service.Add("", FakeCirrovault::FolderEntry(-3, "Film\\", "Film", NoisePicture(600, 100, "PNG")));
  service.Add("Film", FakeCirrovault::LutEntry(21, "Invert", "Ana", InvertingLutBlock()));
  const std::string phone = NoisePicture(64, 48, "JPG");
  ASSERT_GE(phone.size(), 1000u);
  service.SetMobileImage(phone);
  WriteFileBytes(dir / "authority.pem", service.AuthorityPem());

  const fs::path photo = dir / "photo.png";
  QImage flat(40, 30, QImage::Format_RGB32);
  flat.fill(qRgb(0x40, 0x80, 0xC0));
  ASSERT_TRUE(flat.save(QString::fromStdString(photo.string())));

  auto form = StartedForm();
  QAction* looksItem = ItemWithKey(*form, QKeySequence(Qt::Key_F3));
  QAction* importItem = MenuItem(*form, "File", "Import image from Pocketlume");
  ASSERT_NE(looksItem, nullptr);
  ASSERT_NE(importItem, nullptr);
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), false, true, false));
  const uint32_t before = ResultCentre(*form);

  EnterPreferences(*form, [&](TVantorelPreferencesForm& f) {
    TypeStorageSettings(f, service.BaseUrl() + "/", ServiceKey, (dir / "authority.pem").string(), "ana@example.org",
                        "Sw0rd fish");
    f.ComboBox("LanguageComboBox")->setCurrentIndex(2);  // Spanish
  });
  EXPECT_TRUE(LutStorageConfigured()) << LutStorageServiceProblem();
  const std::string settings = ReadFileBytes(dir / "registry.json");
  EXPECT_NE(settings.find("\"StorageServiceAddress\""), std::string::npos);
  EXPECT_NE(settings.find("\"StorageCertificateAuthority\""), std::string::npos);
  EXPECT_NE(settings.find("ana@example.org"), std::string::npos);
  EXPECT_EQ(settings.find(ServiceKey), std::string::npos);
  EXPECT_EQ(settings.find("Sw0rd"), std::string::npos);
  EXPECT_EQ(SecretStore().Lookup("StorageServiceKey"), ServiceKey);

  looksItem->trigger();
  TVantorelLutManagerForm& looks = Parts(*form).LookManager();
  ASSERT_TRUE(looks.isVisible());
  looks.LUTStorageGlyphSwitch->click();
  EXPECT_EQ(LutStorageSession(), "T0ken-17");
  EXPECT_EQ(LutStorageFolderList(), std::vector<std::string>{"Uploads"});
  ASSERT_TRUE(WaitFor([&] { return looks.FileList() == std::vector<std::string>{"Film\\"}; }));
  EXPECT_EQ(service.Languages(), std::vector<std::string>{"ES"});
  // The folder's icon, 600 pixels wide, is drawn to the thumbnail's width.
  ASSERT_TRUE(WaitFor([&] { return looks.ThumbnailIconPlace(0).Width > 0; }));
  EXPECT_EQ(looks.ThumbnailIconPlace(0).Width, looks.ThumbSize().Width);

  looks.ImageClick(0);
  EXPECT_EQ(looks.CurrentFolder(), "online:Film");
  ASSERT_TRUE(WaitFor([&] { return looks.FileList() == std::vector<std::string>{"Invert"}; }));
  ASSERT_TRUE(WaitFor([&] { return looks.ThumbnailShowsRendering(0); }));
  EXPECT_NE(looks.ThumbnailHint(0).find("Author: Ana"), std::string::npos);

  // A click applies the LUT: the picture turns into its complement.
  looks.ImageClick(0);
  EXPECT_EQ(Parts(*form).ExternalLut()->FileName, "Invert.vrs");
  const uint32_t after = ResultCentre(*form);
  for (int shift : {0, 8, 16}) {
    const int was = int(before >> shift & 0xFF), now = int(after >> shift & 0xFF);
    EXPECT_NEAR(now, 255 - was, 12) << "channel at bit " << shift << ": " << std::hex << before << " -> " << after;
  }

  // The look manager closed, the phone's image comes in.
  looks.hide();
  importItem->trigger();
  EXPECT_EQ(Parts(*form).WorkFileName(), "*** Pocketlume Image ***");
  EXPECT_EQ(form->Doc.SourceImage.Image64.Width, 64);
  EXPECT_EQ(form->Doc.SourceImage.Image64.Height, 48);

  EXPECT_EQ(service.BadSignatures(), 0);
  // The icon, the thumbnail's LUT, the LUT applied and the phone's image
  // were asked for under the account's session.
  EXPECT_EQ(service.SessionSigned(), 4);
  EXPECT_EQ(service.Count("lutlogin.php"), 1u);
  EXPECT_TRUE(Shown("Error").empty());
  form->Doc.DocumentUnchanged = true;
  CloseAndWait(*form);
}

struct TAuthorityCase {
  const char* Name;
  bool InSettings;
  bool InEnvironment;
  bool Reached;
};

// The authority of a service's own comes from its setting, else from the
// environment; without it the certificate is refused (the check is never
// turned off) and the storage cannot be signed in to.
TEST_F(OnlineStorageTest, TheServicesAuthorityComesFromTheSettingOrTheEnvironment) {
  FakeCirrovault service(ServiceKey);
  service.SetAccount("ana@example.org", "pw");
  service.Add("", FakeCirrovault::FolderEntry(-1, "Film\\", "Film"));
  WriteFileBytes(dir / "authority.pem", service.AuthorityPem());
  auto form = StartedForm();
  for (const TAuthorityCase& c : {TAuthorityCase{"setting", true, false, true},
                                  TAuthorityCase{"environment", false, true, true},
                                  TAuthorityCase{"none", false, false, false}}) {
    SCOPED_TRACE(c.Name);
    ScopedEnv environment("VANTOREL_STORAGE_CA", c.InEnvironment ? (dir / "authority.pem").string() : "");
    EnterPreferences(*form, [&](TVantorelPreferencesForm& f) {
      TypeStorageSettings(f, service.BaseUrl(), ServiceKey, c.InSettings ? (dir / "authority.pem").string() : "",
                          "ana@example.org", "pw");
    });
    TVantorelLutManagerForm& looks = Parts(*form).LookManager();
    looks.SetFolder(dir.Path().string());
    const size_t shown = sink->Texts().size();
    looks.LUTStorageGlyphSwitch->click();
    EXPECT_EQ(looks.OnlineMode(), c.Reached);
    EXPECT_EQ(LutStorageSession().empty(), !c.Reached);
    const std::vector<std::string> texts = sink->Texts();
    const std::vector<std::string> told(texts.begin() + long(shown), texts.end());
    if (c.Reached)
      EXPECT_TRUE(told.empty());
    else
      EXPECT_EQ(told, std::vector<std::string>{
                          "Can't connect, please check your internet connection and firewall settings."});
  }
  EXPECT_GE(service.FailedHandshakes(), 1);
  EXPECT_EQ(service.Count("lutlogin.php"), 2u);
  CloseAndWait(*form);
}

// Without a service the look manager and the import say that none is set,
// not that a connection failed; an address that is not https is refused.
TEST_F(OnlineStorageTest, WithoutAServiceTheProgramSaysNoneIsSet) {
  auto form = StartedForm();
  VantorelPreferences().SetText("UserEmailEdit", "ana@example.org");
  VantorelPreferences().SetText(AccountPasswordControl, "pw");
  TVantorelLutManagerForm& looks = Parts(*form).LookManager();
  looks.LUTStorageGlyphSwitch->click();
  Parts(*form).ExchangeCommands()->ImportimagefromPocketlume1Click();
  const std::vector<std::string> none = Shown("No online storage service is set");
  EXPECT_EQ(none.size(), 2u);
  EXPECT_FALSE(looks.OnlineMode());
  EXPECT_TRUE(Parts(*form).WorkFileName().empty());

  EnterPreferences(*form, [](TVantorelPreferencesForm& f) {
    f.Edit("StorageServiceAddressEdit")->setText("http://storage.example.org");
    f.Edit("StorageServiceKeyEdit")->setText("k");
  });
  looks.LUTStorageGlyphSwitch->click();
  EXPECT_EQ(Shown("is not an https address").size(), 1u);
  EXPECT_TRUE(Shown("Error connecting").empty());
  EXPECT_EQ(HTTPThreadCount.load(), 0);
  CloseAndWait(*form);
}

}  // namespace
