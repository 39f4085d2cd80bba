// The preferences dialog: its controls edit the settings model, OK keeps
// and applies the edits, Cancel drops them, and the account password never
// reaches the settings file.

#include "app/dialogs/VantorelPreferencesForm.h"
#include "app/commands/FileCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/view/DisplayColor.h"
#include "app/MainFormTestSupport.h"
#include "app/VantorelSettings.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelSettingsSelectors.h"
#include "io/LutStorage.h"
#include "io/TestDng.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "pipeline/LUTCalculator.h"
#include "platform/GuiCalls.h"
#include "platform/SecretStore.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// Clicks item Index of a radio group of the dialog, as the user does.
void ClickRadio(TVantorelPreferencesForm& form, const std::string& name, int index) {
  QGroupBox* group = form.RadioGroup(name);
  ASSERT_NE(group, nullptr) << name;
  auto* buttons = group->findChild<QButtonGroup*>();
  ASSERT_TRUE(buttons && buttons->button(index)) << name << " " << index;
  buttons->button(index)->click();
}

// A fingerprint of the work image's pixels: a reload with other decoder
// settings changes it.
uint64_t PixelSum(const TVantorelMainForm& form) {
  const TImage64& image = form.Doc.SourceImage.Image64;
  uint64_t sum = 0;
  for (int64_t i = 0; i < image.Size; ++i) sum = sum * 31 + image.Data[i].R + 7 * image.Data[i].G + 13 * image.Data[i].B;
  return sum;
}

class PreferencesTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    previousStore = SetSecretStore(std::shared_ptr<TSecretStore>(NewMemorySecretStore()));
    // The system is asked for the monitor's profile each time the display
    // profile is taken again.
    previousSource = SetMonitorProfileSource([this](QWidget*) {
      ++ColourProfiles;
      return std::string();
    });
  }
  void TearDown() override {
    SetPreferencesDialogRunner({});
    SetSecretStore(previousStore);
    SetMonitorProfileSource(previousSource);
    LutStorageReset();
    MainFormTest::TearDown();
  }
  // Answers the dialog: Edit changes its controls, then OK or Cancel.
  void Answer(bool ok, std::function<void(TVantorelPreferencesForm&)> edit) {
    SetPreferencesDialogRunner([ok, edit](TVantorelPreferencesForm& f) {
      edit(f);
      return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
  }
  std::shared_ptr<TSecretStore> previousStore;
  TMonitorProfileSource previousSource;
  int ColourProfiles = 0;
};

TEST_F(PreferencesTest, TheControlsShowTheModelAndWriteItBack) {
  TPreferencesModel model;
  TVantorelPreferencesForm form(model);
  EXPECT_EQ(form.PreferencesPageControl->count(), 4);
  EXPECT_EQ(form.ComboBox("LUTSizeComboBox")->currentText(), "25");
  EXPECT_TRUE(form.CheckBox("ConfirmExitCheckBox")->isChecked());
  EXPECT_EQ(form.RadioIndex("MacPhotoshopRadioGroup"), 3);
  EXPECT_EQ(form.TrackBar("LutManagerThumbnailSizeTrackBar")->value(), 300);
  EXPECT_EQ(form.ComboBox("LanguageComboBox")->currentText(), "Auto");
  // The password row is there, masked, and typed into only after the keys
  // that enable it.
  EXPECT_FALSE(form.PersonalAccountPasswordEdit->isHidden());
  EXPECT_EQ(form.PersonalAccountPasswordEdit->echoMode(), QLineEdit::Password);

  form.CheckBox("SquareABCheckBox")->setChecked(true);
  form.TrackBar("LUTExtrapolationLimitTrackBar")->setValue(8);
  ClickRadio(form, "JPEGQualityRadioGroup", 0);
  form.DirectorySelector("LutSaveDirectory")->SetDirectory("/tmp");
  EXPECT_TRUE(model.Checked("SquareABCheckBox"));
  EXPECT_EQ(model.Position("LUTExtrapolationLimitTrackBar"), 8);
  EXPECT_EQ(model.ItemIndex("JPEGQualityRadioGroup"), 0);
  EXPECT_EQ(model.Text("LutSaveDirectory"), "/tmp");
  // Nothing was counted as a LibRaw change.
  EXPECT_FALSE(form.LibRawChanged);
  form.ComboBox("LibrawDenoiseComboBox")->setCurrentIndex(2);
  EXPECT_TRUE(form.LibRawChanged);
}

// At the dialog's size every control of every page is shown whole: option
// groups with all their items, each item as tall as it asks to be, and no
// two controls of a page on top of each other.
TEST_F(PreferencesTest, EveryControlIsShownWholeAtTheDialogsSize) {
  TPreferencesModel model;
  TVantorelPreferencesForm form(model);
  form.show();
  const std::set<std::string> hidden = {"FavoriteLUTFolder2DirectorySelector", "ClipToWhiteCheckBox",
                                        "LutManagerThumbnailSizeTrackBar", "SquareABCheckBox"};
  for (int page = 0; page < form.PreferencesPageControl->count(); ++page) {
    form.PreferencesPageControl->setCurrentIndex(page);
    QApplication::processEvents();
    QWidget* sheet = form.PreferencesPageControl->currentWidget();
    std::vector<std::pair<std::string, QRect>> placed;
    for (const TPreferenceDefinition& d : PreferenceDefinitions()) {
      QWidget* control = sheet->findChild<QWidget*>(QString::fromStdString(d.Control));
      if (!control || hidden.count(d.Control)) continue;
      EXPECT_TRUE(control->isVisible()) << d.Control;
      const QSize least = control->minimumSizeHint();
      EXPECT_GE(control->height(), least.height()) << d.Control;
      if (auto* group = qobject_cast<QGroupBox*>(control)) {
        const auto items = group->findChildren<QRadioButton*>();
        EXPECT_EQ(static_cast<size_t>(items.size()), model.Items(d.Control).size()) << d.Control;
        for (QRadioButton* item : items) {
          EXPECT_TRUE(item->isVisible()) << d.Control;
          EXPECT_GE(item->height(), item->sizeHint().height()) << item->text().toStdString();
          EXPECT_TRUE(group->rect().contains(item->geometry())) << item->text().toStdString();
        }
      }
      const QRect at(control->mapTo(sheet, QPoint(0, 0)), control->size());
      for (const auto& [other, rect] : placed) EXPECT_FALSE(at.intersects(rect)) << d.Control << " / " << other;
      placed.emplace_back(d.Control, at);
    }
  }
}

TEST_F(PreferencesTest, LargeLutSizesShowTheWarning) {
  TPreferencesModel model;
  TVantorelPreferencesForm form(model);
  form.FormShow();
  for (const auto& [size, warned] : {std::pair{"32", true}, {"25", false}, {"64", true}, {"17", false}}) {
    form.ComboBox("LUTSizeComboBox")->setCurrentText(size);
    EXPECT_EQ(!form.LutSizeWarningLabel->isHidden(), warned) << size;
  }
}

struct TConnectionCase {
  int Index;
  const char* Label;
  bool Enabled;
  bool AfterEffects;
};

class PreferencesConnection : public PreferencesTest, public ::testing::WithParamInterface<TConnectionCase> {};

TEST_P(PreferencesConnection, ItemsSetThePathLabelAndFlags) {
  const TConnectionCase& c = GetParam();
  TPreferencesModel model;
  TVantorelPreferencesForm form(model);
  ClickRadio(form, "MacPhotoshopRadioGroup", c.Index);
  EXPECT_EQ(form.PhotoshopPathLabel->text().toStdString(), c.Label);
  EXPECT_EQ(form.PhotoshopPathLabel->isEnabled(), c.Enabled);
  EXPECT_EQ(form.DirectorySelector("CustomPhotoshopPathDirectorySelector")->isEnabled(), c.Enabled);
  EXPECT_EQ(form.CustomAfterEffects, c.AfterEffects);
  EXPECT_EQ(form.CustomPhotoshop, c.Index == 9);
  EXPECT_EQ(form.CaptureOneICC, c.Index == 11);
  EXPECT_EQ(form.MLVProducer, c.Index == 12);
}

INSTANTIATE_TEST_SUITE_P(Items, PreferencesConnection,
                         ::testing::Values(TConnectionCase{7, "Photoshop path:", false, false},
                                           TConnectionCase{9, "Photoshop path:", true, false},
                                           TConnectionCase{10, "After Effects path:", true, true},
                                           TConnectionCase{11, "ICC Profile Path:", true, false},
                                           TConnectionCase{12, "MLV Producer Path:", true, false}));

TEST_F(PreferencesTest, CancelAfterSeveralChangesLeavesTheSettingsFileAsItWas) {
  auto form = StartedForm();
  form->SaveSettingsToRegistry();
  const fs::path file = dir / "registry.json";
  const std::string before = ReadFileBytes(file);
  ASSERT_FALSE(before.empty());
  const int32_t lutSize = form->Doc.LutSize;
  Answer(false, [](TVantorelPreferencesForm& f) {
    f.ComboBox("LUTSizeComboBox")->setCurrentText("33");
    f.CheckBox("ConfirmExitCheckBox")->setChecked(false);
    ClickRadio(f, "LibRawColorRadioGroup", 0);
    f.TrackBar("LUTExtrapolationLimitTrackBar")->setValue(9);
    f.ComboBox("LanguageComboBox")->setCurrentIndex(2);
    // The program speaks the chosen language while the dialog is up.
    EXPECT_EQ(CurrentLanguageCode(), LanguageCode(2));
  });
  form->MenuFilePreferencesClick();
  EXPECT_EQ(ReadFileBytes(file), before);
  const TPreferencesModel& prefs = VantorelPreferences();
  EXPECT_EQ(prefs.ItemText("LUTSizeComboBox"), "25");
  EXPECT_TRUE(prefs.Checked("ConfirmExitCheckBox"));
  EXPECT_EQ(prefs.ItemIndex("LibRawColorRadioGroup"), 3);
  EXPECT_EQ(prefs.Position("LUTExtrapolationLimitTrackBar"), 5);
  EXPECT_EQ(prefs.ItemIndex("LanguageComboBox"), 0);
  EXPECT_EQ(form->Doc.LutSize, lutSize);
  // The language went back with Cancel.
  EXPECT_EQ(CurrentLanguageCode(), LanguageCode(0));
  // The dialog shows the restored values the next time.
  EXPECT_TRUE(Parts(*form).PreferencesForm()->CheckBox("ConfirmExitCheckBox")->isChecked());
  CloseAndWait(*form);
}

TEST_F(PreferencesTest, OkKeepsTheEditsAndAppliesThem) {
  auto form = StartedForm();
  const int profiles = ColourProfiles;
  Answer(true, [](TVantorelPreferencesForm& f) {
    f.ComboBox("LUTSizeComboBox")->setCurrentText("17");
    f.ComboBox("CMSIntentComboBox")->setCurrentIndex(2);
  });
  form->MenuFilePreferencesClick();
  EXPECT_EQ(form->Doc.LutSize, 17);
  EXPECT_EQ(ColourProfiles, profiles + 1);
  TPreferencesModel stored;
  ASSERT_TRUE(stored.LoadFromRegistry());
  EXPECT_EQ(stored.ItemText("LUTSizeComboBox"), "17");
  EXPECT_EQ(stored.ItemIndex("CMSIntentComboBox"), 2);
  CloseAndWait(*form);
}

TEST_F(PreferencesTest, ALibRawChangeReloadsTheOpenRawOnceTheReloadBoxAloneDoesNot) {
  const fs::path raw = dir / "shot.dng";
  WriteTestDng(raw);
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(raw.string(), false, true, false));
  const uint64_t first = PixelSum(*form);

  Answer(true, [](TVantorelPreferencesForm& f) { f.CheckBox("LibrawReloadRawCheckBox")->setChecked(true); });
  form->MenuFilePreferencesClick();
  EXPECT_EQ(PixelSum(*form), first);

  Answer(true, [](TVantorelPreferencesForm& f) { f.CheckBox("LibrawUniWBCheckBox")->setChecked(true); });
  form->MenuFilePreferencesClick();
  const uint64_t reloaded = PixelSum(*form);
  EXPECT_NE(reloaded, first) << "the raw file was decoded again with a uniform white balance";
  EXPECT_EQ(Parts(*form).SourceFileName(), raw.string());

  // A LibRaw change with the reload box off reloads nothing.
  Answer(true, [](TVantorelPreferencesForm& f) {
    f.CheckBox("LibrawReloadRawCheckBox")->setChecked(false);
    f.CheckBox("LibrawUniWBCheckBox")->setChecked(false);
  });
  form->MenuFilePreferencesClick();
  EXPECT_EQ(PixelSum(*form), reloaded);
  CloseAndWait(*form);
}

struct TSecretCase {
  const char* Control;
  const char* Secret;  // its name in the secret store
  bool BehindKeys;     // the edit opens to Ctrl+Shift+E pressed three times
};

// The account's password and the storage service's key are typed masked,
// kept in the secret store and never in the settings file; a change signs
// the storage out.
TEST_F(PreferencesTest, TypedSecretsNeverReachTheSettingsFileAndSignOut) {
  auto form = StartedForm();
  for (const TSecretCase& c : {TSecretCase{AccountPasswordControl, AccountPasswordSecret, true},
                               TSecretCase{StorageKeyControl, "StorageServiceKey", false}}) {
    SCOPED_TRACE(c.Control);
    LutStorageSession() = "session-token";
    const std::string secret = std::string("Sw0rdfish-") + c.Secret;
    Answer(true, [&](TVantorelPreferencesForm& f) {
      QLineEdit* edit = f.Edit(c.Control);
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
      if (c.BehindKeys) {
        EXPECT_FALSE(edit->isEnabled());
        for (int i = 0; i < 3; ++i) {
          QKeyEvent key(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
          QApplication::sendEvent(&f, &key);
        }
      }
      EXPECT_FALSE(edit->isHidden());
      EXPECT_TRUE(edit->isEnabled());
      edit->setText(QString::fromStdString(secret));
    });
    form->MenuFilePreferencesClick();
    form->SaveSettingsToRegistry();
    const std::string file = ReadFileBytes(dir / "registry.json");
    EXPECT_EQ(file.find(secret), std::string::npos);
    EXPECT_EQ(file.find(std::string("\"") + c.Secret + "\""), std::string::npos);
    EXPECT_EQ(SecretStore().Lookup(c.Secret), secret);
    EXPECT_TRUE(LutStorageSession().empty());

    // A later start finds it in the store, not in the file.
    VantorelPreferences().SetText(c.Control, "");
    ASSERT_TRUE(VantorelPreferences().LoadFromRegistry());
    EXPECT_EQ(VantorelPreferences().Text(c.Control), secret);
  }
  CloseAndWait(*form);
}

TEST_F(PreferencesTest, APasswordLeftInAnOlderSettingsFileIsRemovedAtTheNextSave) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    reg.WriteString("PersonalAccountPassword", "old-secret");
    ASSERT_TRUE(reg.CloseKey());
  }
  TPreferencesModel model;
  ASSERT_TRUE(model.LoadFromRegistry());
  EXPECT_EQ(model.Text(AccountPasswordControl), "");
  ASSERT_TRUE(model.SaveToRegistry());
  EXPECT_EQ(ReadFileBytes(dir / "registry.json").find("old-secret"), std::string::npos);
}

TEST_F(PreferencesTest, WithoutAPasswordChangeTheSessionStays) {
  auto form = StartedForm();
  LutStorageSession() = "session-token";
  Answer(true, [](TVantorelPreferencesForm& f) { f.CheckBox("SquareABCheckBox")->setChecked(true); });
  form->MenuFilePreferencesClick();
  EXPECT_EQ(LutStorageSession(), "session-token");
  EXPECT_FALSE(SecretStore().Lookup(AccountPasswordSecret).has_value());
  CloseAndWait(*form);
}

TEST_F(PreferencesTest, TheDontSaveWarningFollowsItsCheckBox) {
  TPreferencesModel model;
  TVantorelPreferencesForm form(model);
  form.FormShow();
  EXPECT_TRUE(form.DontSaveWarningLabel->isHidden());
  form.CheckBox("DontSavePresetsToLUTsCheckBox")->setChecked(true);
  EXPECT_FALSE(form.DontSaveWarningLabel->isHidden());
  form.CheckBox("DontSavePresetsToLUTsCheckBox")->setChecked(false);
  EXPECT_TRUE(form.DontSaveWarningLabel->isHidden());
}

TEST_F(PreferencesTest, TheOpenCLStatusShowsTheProcessorAndAClickClearsItsError) {
  TPreferencesModel model;
  TVantorelPreferencesForm form(model);
  // Without a processor the label tells whether OpenCL was found (the
  // probe made first, so that its result can be stood in for).
  InitOpenCL();
  const bool available = OpenCLAvailable;
  for (const bool found : {true, false}) {
    OpenCLAvailable = found;
    form.FormShow();
    EXPECT_EQ(form.OpenCLStatusLabel->text().toStdString(),
              found ? "OpenCL Status: OK" : "OpenCL Status: No OpenCL found");
  }
  OpenCLAvailable = available;

  TCLLUTProcessor processor;
  processor.PlatformName = "Test platform";
  processor.DeviceName = "Test device";
  processor.LastError = -5;
  form.SetOpenCLProcessor(&processor);
  form.FormShow();
  const std::string text = form.OpenCLStatusLabel->text().toStdString();
  EXPECT_EQ(text.rfind("Test platform\n", 0), 0u);
  EXPECT_NE(text.find("\nTest device\n"), std::string::npos);
  EXPECT_NE(text.find("Status: Error -5"), std::string::npos);

  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(form.LoginStatusLabel, &click);
  EXPECT_EQ(processor.LastError, 0);
  form.FormShow();
  EXPECT_EQ(form.OpenCLStatusLabel->text().toStdString().find("Error"), std::string::npos);
}

// What the user guide says of the OpenCL status is what Preferences shows:
// the status read off the dialog that Ctrl+T opens on the started program
// stands in the guide word for word, on the page the guide names.
TEST_F(MainFormTest, TheUserGuideQuotesTheOpenCLStatusPreferencesShow) {
  auto form = StartedForm();
  std::string status, page;
  auto* poll = new QTimer(form.get());
  QObject::connect(poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TVantorelPreferencesForm*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll->stop();
    status = dialog->OpenCLStatusLabel->text().toStdString();
    for (QWidget* w = dialog->OpenCLStatusLabel; w && w != dialog; w = w->parentWidget())
      if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
        if (const int at = tabs->indexOf(w); at >= 0) page = tabs->tabText(at).toStdString();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  poll->start(10);
  PressOnWindow(*form, QKeyCombination(Qt::CTRL | Qt::Key_T));
  ASSERT_FALSE(status.empty()) << "Preferences did not open";
  ASSERT_FALSE(page.empty()) << "the status stands on no page";
  const std::string guide =
      ReadFileBytes(std::filesystem::path(VANTOREL_TESTS_DIR).parent_path() / "docs" / "user-guide.md");
  const size_t at = guide.find("\n## OpenCL\n");
  ASSERT_NE(at, std::string::npos);
  // The section, its lines joined as a reader reads them.
  std::string paragraph;
  for (size_t i = at + 1; i < guide.size() && guide.compare(i, 2, "\n#") != 0; ++i)
    paragraph += guide[i] == '\n' ? ' ' : guide[i];
  while (paragraph.find("  ") != std::string::npos) paragraph.replace(paragraph.find("  "), 2, " ");
  EXPECT_NE(paragraph.find('"' + status + '"'), std::string::npos) << status << "\n" << paragraph;
  EXPECT_NE(paragraph.find(page + " page"), std::string::npos) << page << "\n" << paragraph;
  CloseAndWait(*form);
}

// From the first start on, every list of the dialog shows an item, the one
// the program goes by and stores: the program reads it, a restart shows it
// again, and the LUT export proposes the "Default Save type" shown.
TEST_F(PreferencesTest, TheDialogShowsWhatTheProgramUsesFromTheFirstStart) {
  // What the dialog shows of each list as File > "Preferences..." opens it.
  std::map<std::string, std::string> shown;
  SetPreferencesDialogRunner([&shown](TVantorelPreferencesForm& f) {
    shown.clear();
    for (const TPreferenceDefinition& d : PreferenceDefinitions()) {
      if (d.Kind == TPreferenceKind::ComboBox && f.ComboBox(d.Control))
        shown[d.Control] = f.ComboBox(d.Control)->currentText().toStdString();
      else if (d.Kind == TPreferenceKind::RadioGroup && f.RadioGroup(d.Control))
        shown[d.Control] = std::to_string(f.RadioIndex(d.Control));
    }
    return int(QDialog::Rejected);
  });
  // The file the LUT export proposes.
  std::string proposed;
  const TFileDialogRoutine previous = SetFileDialogRoutine([&proposed](const TFileDialogRequest& r) {
    proposed = r.InitialFile;
    return TFileDialogAnswer{};
  });
  const auto run = [&](const char* what) {
    SCOPED_TRACE(what);
    auto form = StartedForm();
    EXPECT_TRUE(ClickMenuItem(*form, MenuItem(*form, "File", "Preferences...")));
    EXPECT_TRUE(ClickMenuItem(*form, MenuItem(*form, "File", "Export 3DLUT File...")));
    const TPreferencesModel& used = VantorelPreferences();
    for (const auto& [control, text] : shown) {
      const bool radio = control.find("RadioGroup") != std::string::npos;
      EXPECT_EQ(text, radio ? std::to_string(used.ItemIndex(control)) : used.ItemText(control)) << control;
      EXPECT_NE(text, radio ? "-1" : "") << control << " shows no item";
    }
    CloseAndWait(*form);
    // The next start reads the settings file anew.
    VantorelPreferences().ResetToDefaults();
    return std::pair(shown, proposed);
  };
  const auto [firstShown, firstProposed] = run("first start");
  EXPECT_EQ(firstShown.at("DefaultSaveFormatComboBox"), "Cube");
  EXPECT_EQ(firstShown.at("CurvesDegradeComboBox"), "10");
  EXPECT_EQ(fs::path(firstProposed).extension(), ".cube") << firstProposed;
  const auto [nextShown, nextProposed] = run("second start");
  EXPECT_EQ(nextShown, firstShown);
  EXPECT_EQ(nextProposed, firstProposed);
  SetFileDialogRoutine(previous);
}

}  // namespace
