/*
 * Checks several dialogs and main form commands by what they show and which state they leave
 * behind. The LUT submit and About dialogs are driven directly through their widgets. The other
 * tests start the main form, set preferences or menu state, call the command handlers and count
 * the matching messages with Shown. The sign-in test also runs a local HTTPS server, so the
 * requests sent can be inspected. Tests that start a form end with CloseAndWait.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "app/commands/ExchangeCommands.h"
#include "app/FormsTestSupport.h"
#include "app/commands/MainFormPages.h"
#include <QAction>
#include "app/dialogs/VantorelAboutForm.h"
#include "app/dialogs/VantorelLutSubmitDlg.h"
#include "io/HTTPThread.h"
#include "io/LutStorage.h"
#include "io/TestHttpsServer.h"
#include "io/PhotoshopAutomation.h"

using namespace vantorel::test;

namespace {

class DialogsTest : public MainFormTest {
protected:
  // Drops the submit dialog and the storage settings, so that neither typed names nor the local
  // test server's address reach the next test.
  void TearDown() override {
    FreeLutSubmitDlg();
    LutStorageReset();
    MainFormTest::TearDown();
  }
};

}  // namespace

TEST_F(DialogsTest, ShortNameFollowsTheNameUntilTypedByHand) {
  TVantorelLutSubmitDlg& dlg = VantorelLutSubmitDlg();
  dlg.LutNameEdit->setText("Twenty characters ab");
  // The short name is cut to 16 characters: of the 20 typed, "s ab" is lost.
  EXPECT_EQ(dlg.LutShortNameEdit->text().toStdString(), "Twenty character");
  // The dialog's own write into the short name field must not count as typing, or the field would
  // stop following after the first change.
  EXPECT_FALSE(dlg.ShortNameTypedByHand());
  dlg.LutShortNameEdit->setText("Mine");
  EXPECT_TRUE(dlg.ShortNameTypedByHand());
  dlg.LutNameEdit->setText("Another name");
  EXPECT_EQ(dlg.LutShortNameEdit->text().toStdString(), "Mine");
  // Emptying the short name is the way back: the typed-by-hand state ends and the next change of
  // the name fills the field again.
  dlg.LutShortNameEdit->setText("");
  EXPECT_FALSE(dlg.ShortNameTypedByHand());
  dlg.LutNameEdit->setText("Back again");
  EXPECT_EQ(dlg.LutShortNameEdit->text().toStdString(), "Back again");
  // The preset's file name without extension fills both.
  dlg.SetPresetName("/some/folder/Warm look.vrp");
  EXPECT_EQ(dlg.LutNameEdit->text().toStdString(), "Warm look");
  EXPECT_EQ(dlg.LutShortNameEdit->text().toStdString(), "Warm look");
  // OK follows the agreement.
  dlg.MainInputLogItems = {"Off", "LogC", "S-Log3", "Custom"};
  dlg.MainInputLogIndex = 2;
  dlg.FormShow();
  EXPECT_FALSE(dlg.OKBtn->isEnabled());
  dlg.TermsAgreementCheckBox->click();
  EXPECT_TRUE(dlg.OKBtn->isEnabled());
  ASSERT_EQ(dlg.InputLogComboBox->count(), 3);
  EXPECT_EQ(dlg.InputLogComboBox->itemText(0).toStdString(), "Gamma");
  EXPECT_EQ(dlg.InputLogComboBox->currentIndex(), 2);
  // isVisibleTo tells whether the box would appear if the dialog were shown. Plain isVisible would
  // also be false just because the dialog is not on screen.
  EXPECT_FALSE(dlg.CategoryComboBox->isVisibleTo(&dlg));
}

TEST_F(DialogsTest, AboutBoxHasItsPictureAndClosesOnAClick) {
  TVantorelAboutForm about;
  const QImage picture = MakeAboutPicture();
  EXPECT_EQ(picture.width(), 801);
  EXPECT_EQ(picture.height(), 255);
  // A picture, not a blank.
  EXPECT_NE(picture.pixel(10, 10), picture.pixel(400, 10));
  about.show();
  ASSERT_TRUE(about.isVisible());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers the press to the label before it returns, so the result can be checked at
  // once and the event can live on the stack.
  QCoreApplication::sendEvent(about.AboutLabel, &press);
  EXPECT_FALSE(about.isVisible());
}

TEST_F(DialogsTest, HidingTheImageWindowGivesTheViewBackOnceReady) {
  auto form = StartedForm();
  QAction* separate = Parts(*form).Navigation()->MenuViewSeparateimageWindow;
  // setChecked does not emit triggered, so the click handler is called by hand after it.
  separate->setChecked(true);
  form->MenuViewSeparateimageWindowClick();
  QWidget* window = Parts(*form).ImagePanel()->window();
  // This must stop the test on failure: if the panel were still in the main form, the hide and
  // close below would act on the form itself.
  ASSERT_NE(window, form.get()) << "the image panel moved into the image window";
  EXPECT_EQ(window->minimumWidth(), 200);
  // Imitates start-up. The flag has to be true again before the close, since the menu item is
  // unchecked and the panel returned only when the program is ready.
  AppReady = false;
  window->hide();
  EXPECT_TRUE(separate->isChecked()) << "a hide during start-up changes no menu state";
  AppReady = true;
  window->show();
  window->close();
  EXPECT_FALSE(separate->isChecked());
  EXPECT_EQ(Parts(*form).ImagePanel()->window(), form.get());
  CloseAndWait(*form);
}

TEST_F(DialogsTest, ComChoicesAreNotAvailable) {
  auto form = StartedForm();
  VantorelPreferences().SetItemIndex("MacPhotoshopRadioGroup", 3);
  Parts(*form).ExchangeCommands()->ImageFromPhotoshopButtonClick(false, false);
  Parts(*form).ExchangeCommands()->LUTToPhotoshopButtonClick();
  Parts(*form).ExchangeCommands()->ExportProcessedImagetoPhotoshopLayer1Click();
  // One message for each of the three commands above.
  EXPECT_EQ(Shown("not available on this platform").size(), 3u);
  // The connection names the automation class of the chosen release.
  EXPECT_EQ(Shown("Connect to Photoshop (Photoshop.Application.60)").size(), 1u);
  for (const auto& [choice, progId] : {std::pair{"Adobe Photoshop CC 2018", "(Photoshop.Application.110)"},
                                       std::pair{"Adobe Photoshop CS6", "(Photoshop.Application)"}}) {
    // The index is looked up by caption, so the check holds if releases are added or reordered.
    // The closing parenthesis in the expected text keeps the class without a number apart from the
    // numbered ones.
    const auto items = VantorelPreferences().Items("MacPhotoshopRadioGroup");
    const auto at = std::find(items.begin(), items.end(), choice);
    ASSERT_NE(at, items.end()) << choice;
    VantorelPreferences().SetItemIndex("MacPhotoshopRadioGroup", int32_t(at - items.begin()));
    EXPECT_FALSE(Parts(*form).ExchangeCommands()->ConnectToPhotoshop());
    EXPECT_EQ(Shown(progId).size(), 1u) << choice;
  }
  // With item 9 the connection step succeeds, unlike the releases above. The missing folder is
  // reported only when an image is requested.
  VantorelPreferences().SetItemIndex("MacPhotoshopRadioGroup", 9);
  EXPECT_TRUE(Parts(*form).ExchangeCommands()->ConnectToPhotoshop());
  // The custom route without a configured folder.
  VantorelPreferences().SetItemIndex("MacPhotoshopRadioGroup", 9);
  Parts(*form).ExchangeCommands()->ImageFromPhotoshopButtonClick(false, false);
  EXPECT_EQ(Shown("Custom Adobe Photoshop path is not configured").size(), 1u);
  CloseAndWait(*form);
}

// The phone's image is fetched only under a session the service gave: a
// sign-in answered without one downloads nothing.
TEST_F(DialogsTest, PocketlumeImportFailsClosedWithoutAConfirmedLogin) {
  // Each request gets the same answer, status 200 with a result but no session, so a success code
  // alone must not be taken for a login.
  TestHttpsServer service([](const THttpRequest&) { return THttpResponse{200, R"({"result":1})"}; });
  auto form = StartedForm();
  // Without a password the command stops with a message. The credentials and the service are set
  // up only afterwards, for the second attempt.
  Parts(*form).ExchangeCommands()->ImportimagefromPocketlume1Click();
  EXPECT_EQ(Shown("You need to enter your personal account password").size(), 1u);
  VantorelPreferences().SetText("PersonalAccountPasswordEdit", "secret");
  VantorelPreferences().SetText("UserEmailEdit", "me@example.org");
  // The local server's certificate comes from its own authority, which must be trusted first or
  // the TLS connection would fail before any login answer.
  HTTPSetTrustedCertificates(service.AuthorityPem());
  ASSERT_TRUE(LutStorageSetService(service.BaseUrl(), "k"));
  const std::filesystem::path file = BridgeFile("VantorelImage.jpg");
  Parts(*form).ExchangeCommands()->ImportimagefromPocketlume1Click();
  HTTPSetTrustedCertificates("");
  EXPECT_EQ(Shown("Failed to sign in").size(), 1u);
  // Exactly one request, the login, shows that no download was tried after it. The count is
  // asserted because the next line indexes the list.
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0].Target, "/lutlogin.php");
  // Neither the bridge file nor an open work image may result from the refused sign-in.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(Parts(*form).WorkFileName().empty());
  CloseAndWait(*form);
}
