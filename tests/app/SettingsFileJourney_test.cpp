// The settings file as a user meets it across runs of the program as it is
// put together: damaged before a start (cut short, emptied, overwritten
// with other bytes), or unwritable at the end of a run (a full disk, a
// read-only folder). Each run starts the program, the user changes settings
// with the keys, menus and the Preferences dialog, and closes the window;
// the only thing faked is the message box. Whatever happened, the user is
// told exactly once, nothing of a readable file is lost, and a run after it
// keeps its changes again.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/VantorelApplication.h"
#include "app/VantorelSettings.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "io/HTTPThread.h"
#include "support/WriteFaults.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// The settings the user changes in a run and expects at the next start.
struct TLeft {
  bool ColorPlane = false;
  bool CloseConfirmation = true;
  bool operator==(const TLeft&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TLeft& left) {
  return out << "colour plane " << left.ColorPlane << ", close confirmation " << left.CloseConfirmation;
}

class SettingsFileJourneyTest : public MainFormTest {
protected:
  void TearDown() override {
    SetPreferencesDialogRunner({});
    MainFormTest::TearDown();
  }

  fs::path File() const { return dir / "registry.json"; }

  // One run as the user starts the program: Steps once its window shows,
  // then the user closes it. Returns what the window showed at its start.
  TLeft Run(const std::function<void(TVantorelMainForm&)>& steps) {
    SetCommandLineArguments(std::vector<std::string>{"vantorel"});
    // Nothing of the last run stays in the program but its settings file.
    VantorelPreferences().ResetToDefaults();
    ResetMainSettings();
    TLeft started;
    // The run's end puts the console's messages back; the test's box stays.
    const std::shared_ptr<TMessageSink> box = SetMessageSink(nullptr);
    SetMessageSink(box);
    RunVantorelApplication([&](TVantorelMainForm& form) {
      SettleThreads(form);
      started = Shown(form);
      steps(form);
      form.Doc.DocumentUnchanged = true;
      form.close();
    });
    HTTPResetShutdown();
    SetMessageSink(box);
    return started;
  }

  static TLeft Shown(TVantorelMainForm& form) {
    return {Parts(form).Navigation()->MenuViewColorPlane->isChecked(),
            VantorelPreferences().Checked("ConfirmExitCheckBox")};
  }

  // The user turns both over: F6 for the colour plane, and in Preferences
  // (Ctrl+T) a click on "Close confirmation", then on OK, which saves the
  // settings at once. Returns what is left.
  static TLeft TurnOver(TVantorelMainForm& form) {
    PressOnWindow(form, QKeyCombination(Qt::Key_F6));
    bool answered = false;
    SetPreferencesDialogRunner([&answered](TVantorelPreferencesForm& dialog) {
      dialog.show();
      QCheckBox* box = dialog.CheckBox("ConfirmExitCheckBox");
      for (int page = 0; page < dialog.PreferencesPageControl->count(); ++page)
        if (dialog.PreferencesPageControl->widget(page)->isAncestorOf(box))
          dialog.PreferencesPageControl->setCurrentIndex(page);
      QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->height() / 2, box->height() / 2));
      QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
      answered = true;
      return dialog.result();
    });
    PressOnWindow(form, QKeyCombination(Qt::CTRL | Qt::Key_T));
    EXPECT_TRUE(answered) << "Ctrl+T showed no Preferences";
    return Shown(form);
  }

  // A first run, on no settings file, that leaves settings of the user's
  // own in it; Defaults is what it started with.
  TLeft FirstRun(TLeft& defaults) {
    fs::remove(File());
    sink->Clear();
    TLeft left;
    defaults = Run([&](TVantorelMainForm& form) { left = TurnOver(form); });
    EXPECT_EQ(sink->Count(), 0u);
    EXPECT_NE(left.ColorPlane, defaults.ColorPlane);
    EXPECT_NE(left.CloseConfirmation, defaults.CloseConfirmation);
    return left;
  }
};

// The settings file damaged between two runs: the next start tells the
// user once, naming where the damaged file is kept (whole, beside it); the
// changes of that run are saved, and the run after it starts with them
// without a word.
TEST_F(SettingsFileJourneyTest, ADamagedFileIsKeptAsideToldOnceAndSavingGoesOn) {
  struct TCase {
    std::string What;
    std::function<std::string(const std::string&)> Damage;
    std::string Said;
  };
  const auto cut = [](size_t eighths) {
    return [eighths](const std::string& sound) { return sound.substr(0, sound.size() * eighths / 8); };
  };
  const std::vector<TCase> cases = {
      {"cut to a quarter", cut(2), "cut short"},
      {"cut in half", cut(4), "cut short"},
      {"cut to seven eighths", cut(7), "cut short"},
      {"emptied", [](const std::string&) { return std::string(); }, "empty"},
      {"overwritten with other bytes",
       [](const std::string& sound) {
         std::string noise(sound.size(), '\0');
         std::mt19937 random(11);
         for (char& c : noise) c = char(random());
         return noise;
       },
       "does not hold settings"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TLeft defaults;
    const TLeft first = FirstRun(defaults);
    const std::string sound = ReadFileBytes(File());
    const std::string damaged = c.Damage(sound);
    WriteFileBytes(File(), damaged);
    // A setting whose entry is whole in what is left of the file comes back
    // from it; the others start from their defaults.
    const auto whole = [&](const std::string& name) {
      const size_t at = sound.find("\"" + name + "\": {");
      return at != std::string::npos && sound.compare(0, damaged.size(), damaged) == 0 &&
             sound.find('\n', sound.find("\"v\": ", at)) < damaged.size();
    };
    const TLeft salvaged{whole("ColorPlane") ? first.ColorPlane : defaults.ColorPlane,
                         whole("ConfirmExit") ? first.CloseConfirmation : defaults.CloseConfirmation};

    TLeft second;
    EXPECT_EQ(Run([&](TVantorelMainForm& form) {
                // Told before anything else happens.
                EXPECT_EQ(sink->Count(), 1u);
                second = TurnOver(form);
              }),
              salvaged);
    const std::vector<std::string> said = sink->Texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(File().string()), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(c.Said), std::string::npos) << said[0];
    // The message names the file kept aside; it is beside the settings
    // file and holds the damaged bytes exactly.
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      if (entry.path().filename().string().rfind("registry.damaged-", 0) == 0) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(said[0].find(kept[0].string()), std::string::npos) << said[0];
    EXPECT_EQ(ReadFileBytes(kept[0]), damaged);

    EXPECT_EQ(Run([](TVantorelMainForm&) {}), second);
    EXPECT_EQ(sink->Count(), 1u) << sink->Texts().back();
    EXPECT_EQ(ReadFileBytes(kept[0]), damaged);
    fs::remove(kept[0]);
  }
}

// The settings cannot be written in a run (a full disk, the settings folder
// made read-only): the file stays exactly as the run before left it, the
// user is told once why (though the settings are saved twice, by
// Preferences' OK and at the close), the next start shows the settings of
// that file without a word, and its changes are kept again.
TEST_F(SettingsFileJourneyTest, AFileThatCannotBeWrittenStaysWholeAndIsToldOnce) {
  struct TCase {
    std::string What;
    int Error;
    bool FullDisk;  // else the folder is read-only to the user's own rights
  };
  const std::vector<TCase> cases = {
      {"a full disk", EFBIG, true},
      {"a read-only settings folder", EACCES, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TLeft defaults;
    const TLeft first = FirstRun(defaults);
    const std::string before = ReadFileBytes(File());
    {
      std::optional<ScopedFileSizeLimit> limit;
      std::optional<ScopedOrdinaryFileRights> rights;
      // No more than half the settings fit.
      if (c.FullDisk) {
        limit.emplace(before.size() / 2);
      } else {
        fs::permissions(dir.Path(), fs::perms(0555));
        rights.emplace();
      }
      EXPECT_EQ(Run([](TVantorelMainForm& form) { TurnOver(form); }), first);
    }
    fs::permissions(dir.Path(), fs::perms(0700));
    EXPECT_EQ(ReadFileBytes(File()), before);
    EXPECT_EQ(FolderEntries(dir.Path()), std::set<std::string>{"registry.json"});
    const std::vector<std::string> said = sink->Texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("could not save"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(File().string()), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(std::strerror(c.Error)), std::string::npos) << said[0];

    TLeft third;
    EXPECT_EQ(Run([&](TVantorelMainForm& form) { third = TurnOver(form); }), first);
    EXPECT_EQ(Run([](TVantorelMainForm&) {}), third);
    EXPECT_EQ(sink->Count(), 1u) << sink->Texts().back();
  }
}

}  // namespace
