// Preset files in the window: a LUT's preset loaded only when the user says
// Yes, loads that change nothing unless they read whole, saves that enter
// the list only when written.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/PresetFileCommands.h"
#include "app/commands/FileCommands.h"
#include "app/MainFormTestSupport.h"
#include "app/document/ProgramFlags.h"
#include "app/commands/ExtLutCommands.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelFileDialogs.h"
#include "pipeline/Controllers.h"
#include "lut/formats/CubeLut.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_Master.h"

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

class PresetsTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    form = StartedForm();
  }
  void TearDown() override {
    CloseAndWait(*form);
    form.reset();
    MainFormTest::TearDown();
  }

  // Moves a dot of the A/B grid: a preset that differs from the default.
  void Edit(int dx) {
    form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X += dx;
    form->Doc.InvalidateLutStages(0);
  }

  // A .cube carrying Preset after an identity of 2 levels.
  std::string CubeWith(const std::string& name, const std::string& preset) {
    T3DLut lut;
    lut.SetSize(2);
    lut.SetDefault();
    const std::string file = (dir / name).string();
    WriteFileBytes(file, SaveToCube(lut, preset));
    return file;
  }

  struct TState {
    std::string Snapshot, Name;
    int32_t Steps = 0, Presets = 0;
    bool operator==(const TState&) const = default;
  };
  TState State() const {
    return {form->Doc.PresetSnapshot(true), form->Doc.PresetName, form->Doc.ActiveUndoList->Count(),
            Parts(*form).RecentLists()[TVantorelMainForm::RecentPresets]->Count()};
  }

  std::unique_ptr<TVantorelMainForm> form;
};

TEST_F(PresetsTest, AnsweredYesALutsPresetLoadsWhole) {
  Edit(60);
  const std::string edited = form->Doc.PresetSnapshot(true);
  const std::string file = CubeWith("graded.cube", edited);
  Edit(-60);
  ASSERT_NE(form->Doc.PresetSnapshot(true), edited);

  answer = true;
  Parts(*form).FileOpening()->OpenFileByType(file, true, false);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), edited);
  EXPECT_EQ(form->Doc.PresetName, file);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(form->Doc.ActiveUndoList->Count() - 1), "Load preset " + file);
  EXPECT_EQ(Parts(*form).RecentLists()[TVantorelMainForm::RecentPresets]->Files.Get(0), file);
  // The preset took the file's place: the external LUT was not loaded.
  EXPECT_NE(form->Doc.Preset->ExternalLUT->Lut.Name, file);
}

TEST_F(PresetsTest, AnsweredNoTheFileBecomesTheExternalLut) {
  Edit(60);
  const std::string file = CubeWith("graded.cube", form->Doc.PresetSnapshot(true));
  Edit(-60);
  const float dot = form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X;
  const std::string name = form->Doc.PresetName;

  answer = false;
  Parts(*form).FileOpening()->OpenFileByType(file, true, false);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(form->Doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].X, dot);
  EXPECT_EQ(form->Doc.PresetName, name);
  EXPECT_EQ(form->Doc.Preset->ExternalLUT->Lut.Name, file);
  EXPECT_TRUE(form->Doc.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean());
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(form->Doc.ActiveUndoList->Count() - 1), "Load External LUT from " + file);
}

TEST_F(PresetsTest, DamagedPresetsChangeNothing) {
  Edit(60);
  const std::string good = form->Doc.PresetSnapshot(true);
  Edit(-60);
  std::string altered = good;
  altered[2] = 'X';  // the magic
  const std::vector<std::string> files = {CubeWith("truncated.cube", good.substr(0, good.size() / 2)),
                                          CubeWith("altered.cube", altered), CubeWith("empty.cube", "")};
  answer = true;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const TState before = State();
    EXPECT_FALSE(Parts(*form).PresetFileCommands()->Load3DL(file, true));
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(Parts(*form).PresetFileCommands()->LoadPresetFromLutFile(file, true));
    EXPECT_EQ(State(), before);
  }
}

// A preset cut short, in either stream form, is refused with a message that
// names it and the byte where it ends, whoever asked for it: "Load preset..."
// of the File menu, a LUT file carrying it (also the look manager's way), a
// look of the online storage; the document stays as it was.
TEST_F(PresetsTest, CutPresetsAreRefusedSayingWhereTheyEnd) {
  // A slot no window control takes, so the window's own stay registered.
  TGlyphSwitch control;
  control.SetControllerNumber(1400);
  form->Doc.ControllersArray->SetSlot(1400, &control);
  control.SetState(true);
  Edit(20);
  const std::string fixed = form->Doc.PresetSnapshot(true);
  BlockDiagramMode = true;
  const std::string graph = form->Doc.PresetSnapshot(true);
  BlockDiagramMode = false;
  form->Doc.ControllersArray->SetSlot(1400, nullptr);
  Edit(-20);
  ASSERT_EQ(fixed.compare(0, 4, "VRPS"), 0);
  ASSERT_EQ(graph.compare(0, 4, "VRP2"), 0);
  // Within the magic, the header, the header word and the first block,
  // half way, at the last part and one byte short of the end.
  for (const std::string* whole : {&fixed, &graph})
    for (const size_t cut :
         {size_t(2), size_t(12), size_t(14), size_t(100), whole->size() / 2, whole->size() - 40, whole->size() - 1}) {
      const std::string bytes = whole->substr(0, cut);
      const std::string at = " ends at byte " + std::to_string(cut) + ", ";
      SCOPED_TRACE(whole->substr(0, 4) + " cut at " + std::to_string(cut));
      const TState before = State();

      const std::string vrp = (dir / "cut.vrp").string();
      WriteFileBytes(vrp, bytes);
      sink->Clear();
      {
        ScopedDialogAnswer chosen(vrp);
        QAction* load = MenuItem(*form, "File", "Load preset...");
        ASSERT_NE(load, nullptr);
        load->trigger();
      }
      EXPECT_EQ(Shown("Can not load preset: file " + vrp + at).size(), 1u);
      EXPECT_EQ(Shown("Failed to load preset: " + vrp).size(), 1u);
      EXPECT_EQ(State().Snapshot, before.Snapshot);
      EXPECT_EQ(State().Steps, before.Steps);

      const std::string cube = CubeWith("cut.cube", bytes);
      sink->Clear();
      EXPECT_FALSE(Parts(*form).PresetFileCommands()->LoadPresetFromLutFile(cube, true));
      EXPECT_EQ(Shown("Can not load preset: file " + cube + at).size(), 1u);
      EXPECT_EQ(State().Snapshot, before.Snapshot);

      sink->Clear();
      EXPECT_FALSE(Parts(*form).PresetSession()->LoadPresetSnapshot(bytes, "online look"));
      EXPECT_EQ(Shown("Can not load preset: file online look" + at).size(), 1u);
      // The document as it was; only the recent list took the file.
      EXPECT_EQ(State().Snapshot, before.Snapshot);
      EXPECT_EQ(State().Name, before.Name);
      EXPECT_EQ(State().Steps, before.Steps);
    }
}

TEST_F(PresetsTest, LutsWithoutPresetAskNothing) {
  const std::string file = CubeWith("plain.cube", "");
  // A writer that embeds nothing writes no marker at all.
  ASSERT_EQ(ReadFileBytes(file).find("#64BLOB"), std::string::npos);
  const TState before = State();
  EXPECT_FALSE(Parts(*form).PresetFileCommands()->Load3DL(file, true));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(State(), before);
}

// Files named on the command line follow the preference, without a question.
TEST_F(PresetsTest, CommandLineFilesFollowThePreference) {
  Edit(60);
  const std::string edited = form->Doc.PresetSnapshot(true);
  const std::string file = CubeWith("cl.cube", edited);
  Edit(-60);
  for (bool asPreset : {false, true}) {
    SCOPED_TRACE(asPreset);
    VantorelPreferences().SetChecked("LoadLUTPresetsCheckBox", asPreset);
    Parts(*form).FileOpening()->OpenFileByType(file, false, true, TVantorelMainForm::TLutPresetChoice::Preference);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(form->Doc.PresetSnapshot(true) == edited, asPreset);
    if (!asPreset) {
      EXPECT_EQ(form->Doc.Preset->ExternalLUT->Lut.Name, file);
    }
  }
}

// A preset that was read frees every control the user had isolated.
TEST_F(PresetsTest, ALoadedPresetFreesEveryIsolatedControl) {
  const std::string vrp = (dir / "plain.vrp").string();
  ASSERT_TRUE(Parts(*form).PresetFileCommands()->SavePresetToFile(vrp, true));
  TControllersArray& controls = *form->Doc.ControllersArray;
  int32_t isolated = 0;
  for (int32_t n = 0; n < TControllersArray::SlotCount; ++n)
    if (TController* c = controls.Slot(n)) {
      c->Isolate = 1;
      ++isolated;
    }
  ASSERT_GT(isolated, 20);
  ASSERT_TRUE(Parts(*form).PresetFileCommands()->LoadPreset(vrp));
  for (int32_t n = 0; n < TControllersArray::SlotCount; ++n)
    if (TController* c = controls.Slot(n)) {
      EXPECT_EQ(c->Isolate, 0) << n;
    }
}

TEST_F(PresetsTest, SaveAndLoadBinaryAndXmlPresets) {
  Edit(80);
  form->Doc.Preset->Master->Hue->SetValue(0.3f);
  const std::string edited = form->Doc.PresetSnapshot(true);
  const std::string vrp = (dir / "mine.vrp").string();
  {
    ScopedDialogAnswer chosen(vrp);
    Parts(*form).PresetFileCommands()->MenuPresetSaveButtonClick();
  }
  EXPECT_EQ(LastNote(*form), "Preset saved.");
  EXPECT_EQ(form->Doc.PresetName, vrp);
  EXPECT_EQ(Parts(*form).RecentLists()[TVantorelMainForm::RecentPresets]->Files.Get(0), vrp);
  EXPECT_EQ(ReadFileBytes(vrp), edited);
  const std::string lux = (dir / "mine.lux").string();
  ASSERT_TRUE(form->Doc.Preset->SaveToXMLFile(lux));

  for (const std::string& file : {vrp, lux}) {
    SCOPED_TRACE(file);
    Parts(*form).PresetSession()->ResetPreset(false);
    form->Doc.Preset->Master->Hue->SetValue(0.5f);
    {
      ScopedDialogAnswer chosen(file);
      Parts(*form).PresetFileCommands()->LoadPresetClick();
    }
    EXPECT_TRUE(questions.empty());
    // The binary file holds the whole preset; the text holds the units'
    // values.
    if (file == vrp) {
      EXPECT_EQ(form->Doc.PresetSnapshot(true), edited);
    } else {
      EXPECT_EQ(form->Doc.Preset->Master->Hue->Value, 0.3f);
    }
    EXPECT_EQ(form->Doc.PresetName, file);
    EXPECT_EQ(form->Doc.ActiveUndoList->Caption(form->Doc.ActiveUndoList->Count() - 1), "Load preset: " + file);
  }
}

TEST_F(PresetsTest, FailedLoadsLeaveDocumentNameAndLists) {
  const std::string vrp = (dir / "good.vrp").string();
  ASSERT_TRUE(Parts(*form).PresetFileCommands()->SavePresetToFile(vrp, true));
  const std::string bytes = ReadFileBytes(vrp);
  WriteFileBytes(dir / "half.vrp", bytes.substr(0, bytes.size() / 2));
  WriteFileBytes(dir / "junk.lux", "<VantorelPreset><Broken");
  WriteFileBytes(dir / "other.lux", "<tab section=\"Other\">\n</tab>\n");
  Edit(30);
  const TState before = State();
  struct {
    std::string File;
    const char* Message;
  } cases[] = {{(dir / "missing.vrp").string(), "File not found: "},
               {(dir / "half.vrp").string(), "Failed to load preset: "},
               {(dir / "missing.lux").string(), "File not found: "},
               {(dir / "junk.lux").string(), "Failed to load preset: "},
               {(dir / "other.lux").string(), "Failed to load preset: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const size_t shown = Shown(c.Message).size();
    const bool loaded = fs::path(c.File).extension() == ".lux"
                            ? Parts(*form).PresetFileCommands()->LoadPresetXML(c.File)
                            : Parts(*form).PresetFileCommands()->LoadPreset(c.File);
    EXPECT_FALSE(loaded);
    EXPECT_GT(Shown(c.Message).size(), shown);
    EXPECT_EQ(State(), before);
  }
}

TEST_F(PresetsTest, SavesIntoMissingFoldersEnterNoList) {
  const std::string missingFolder = (dir / "no such folder" / "p.vrp").string();
  const TState before = State();
  {
    ScopedDialogAnswer chosen(missingFolder);
    Parts(*form).PresetFileCommands()->MenuPresetSaveButtonClick();
  }
  EXPECT_EQ(Shown("Can not save preset, failed to create file " + missingFolder).size(), 1u);
  EXPECT_EQ(LastNote(*form), "Failed to save preset.");
  EXPECT_EQ(State(), before);
}

TEST_F(PresetsTest, SavesIntoReadOnlyFoldersFail) {
  const fs::path locked = dir / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string inLocked = (locked / "p.vrp").string();
  {
    vantorel::test::ScopedOrdinaryFileRights asAUser;
    EXPECT_FALSE(Parts(*form).PresetFileCommands()->SavePresetToFile(inLocked, true));
  }
  EXPECT_EQ(Shown("Can not save preset, failed to create file " + inLocked).size(), 1u);
  fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
