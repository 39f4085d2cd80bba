// The window's command table on the program as it starts: every command
// sits where the user looks for it with its caption and key, and reaching it
// by its menu item, key or button has its effect.

#include <gtest/gtest.h>

#include <QImage>
#include <QAction>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "app/CommandTableTestSupport.h"
#include "app/commands/FileCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/MainFormTestSupport.h"
#include "app/VantorelSettings.h"
#include "app/commands/CommandLine.h"
#include "app/commands/CommandTable.h"
#include "app/dialogs/VantorelAboutForm.h"
#include "app/dialogs/VantorelColorMatchDlg.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/MasterPage.h"
#include "io/Images_FreeImage.h"
#include "io/Images_LibRaw.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/SignalPathPanel.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "app/view/DisplayColor.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/UndoRedoList.h"
#include "platform/PlatformKeys.h"

using namespace vantorel::test;

namespace {

std::string Text(const QString& s) { return s.toStdString(); }

std::string LastStep(const TVantorelMainForm& form) {
  const TUndoRedoList* list = form.Doc.ActiveUndoList;
  return list && list->Count() > 0 ? list->Caption(list->CurrentIndex) : std::string();
}

class CommandTableTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    previousRunner = SetModalRunner([this](QDialog& d) {
      dialogs.push_back(&d);
      if (auto* about = dynamic_cast<TVantorelAboutForm*>(&d)) aboutText = Text(about->AboutLabel->text());
      return int(QDialog::Rejected);
    });
    previousDialog = SetFileDialogRoutine([this](const TFileDialogRequest& r) {
      fileDialogs.push_back(r.Filter);
      return TFileDialogAnswer{};
    });
    form = StartedForm();
    table = Parts(*form).CommandTable();
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override {
    SetKeyStateHook({});
    if (form) CloseAndWait(*form);
    form.reset();
    SetFileDialogRoutine(previousDialog);
    SetModalRunner(previousRunner);
    MainFormTest::TearDown();
  }
  // A key as the window gets it from the keyboard.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    form->activateWindow();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, Qt::Key(key), modifiers);
    SettleThreads(*form);
  }
  void Trigger(const std::string& name) {
    QAction* item = table->Item(name);
    ASSERT_NE(item, nullptr) << name;
    table->UpdateEnabled();
    ASSERT_TRUE(item->isEnabled()) << name;
    item->trigger();
    SettleThreads(*form);
  }
  void Click(const std::string& name) {
    const auto buttons = table->Buttons(name);
    ASSERT_FALSE(buttons.empty()) << name;
    ASSERT_TRUE(buttons.front()->OnClick) << name;
    buttons.front()->OnClick(buttons.front());
    SettleThreads(*form);
  }

  std::unique_ptr<TVantorelMainForm> form;
  TCommandTable* table = nullptr;
  TModalRunner previousRunner;
  TFileDialogRoutine previousDialog;
  std::vector<QDialog*> dialogs;
  std::vector<std::string> fileDialogs;
  std::string aboutText;
};

}  // namespace

// ---- the menu bar ----

TEST_F(CommandTableTest, OneMenuOfEachNameInOrder) {
  std::vector<std::string> titles;
  for (QAction* top : form->menuBar()->actions()) titles.push_back(Text(top->text()));
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Image", "View", "Window", "Help"}));
}

// The menu bar's captions lose their hot-key markers whenever they are set
// (a translation that carries them, say): '&File' and '&Edit' read 'File'
// and 'Edit', a doubled '&&' stays one shown ampersand, and the items of the
// menus below keep their own markers.
TEST_F(CommandTableTest, MenuBarCaptionsCarryNoHotKeyMarkers) {
  QMenu* file = table->Menu("File");
  QMenu* edit = table->Menu("Edit");
  QMenu* view = table->Menu("View");
  QAction* item = table->Item("MenuFilePreferences");
  ASSERT_TRUE(file && edit && view && item);
  item->setText(QStringLiteral("&Preferences..."));
  const struct {
    QMenu* Menu;
    const char* Given;
    const char* Shown;
  } cases[] = {{file, "&File", "File"}, {edit, "&Edit", "Edit"}, {view, "Look && &See", "Look && See"}};
  for (const auto& c : cases) {
    c.Menu->setTitle(QString::fromUtf8(c.Given));
    EXPECT_EQ(Text(c.Menu->title()), c.Shown) << c.Given;
  }
  std::vector<std::string> titles;
  for (QAction* top : form->menuBar()->actions()) titles.push_back(Text(top->text()));
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Image", "Look && See", "Window", "Help"}));
  EXPECT_EQ(Text(item->text()), "&Preferences...") << "the items keep their markers";
}

// Every command has a caption and a place (a menu, a pop-up, a button or a
// key of its own), and no two commands of the menu bar and the window's
// keys answer the same key.
TEST_F(CommandTableTest, EveryCommandHasACaptionAPlaceAndItsOwnKey) {
  std::map<std::string, std::string> keys;
  for (const std::string& name : table->Names()) {
    const TCommand* c = table->Find(name);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->Caption.empty()) << name;
    QAction* item = table->Item(name);
    const std::string place = item ? PlaceOf(*form, item) : std::string();
    // A menu item, a button, or a key of the window's own.
    const bool keyOnly = place.empty() && table->Buttons(name).empty() && !c->Keys.empty();
    EXPECT_TRUE(!place.empty() || !table->Buttons(name).empty() || keyOnly) << name << " is nowhere";
    const std::set<std::string> bar = {"File", "Edit", "Image", "View", "Window", "Help"};
    if (!item || !(bar.count(place) || keyOnly)) continue;
    for (const QKeySequence& k : item->shortcuts()) {
      const std::string key = Text(k.toString());
      EXPECT_FALSE(keys.count(key)) << key << " is both " << keys[key] << " and " << name;
      keys[key] = name;
    }
  }
}

// Every item of the menu bar and of the window's pop-up menus is a row the
// table made, under its name: no part adds an item of its own. The lists of
// recent files hold files, not commands.
TEST_F(CommandTableTest, EveryMenuItemIsARowOfTheTable) {
  const std::set<QString> fileLists = {"FileMenuOpenrecent", "FileMenuRecentPresets", "RecentChannelMixerPresets1",
                                       "ExtLutMenuRecentLuts", "menuRecentProofingProfiles"};
  // The signal path's menus are made when first opened.
  Parts(*form).SignalPathPanel()->PopupBlockMenu(0, 0);
  Parts(*form).SignalPathPanel()->BlockMenu()->hide();
  Parts(*form).SignalPathPanel()->AddEffectGlyphSwitchClick();
  Parts(*form).SignalPathPanel()->AddEffectMenu()->hide();
  std::vector<QMenu*> menus;
  for (QAction* top : form->menuBar()->actions())
    if (top->menu()) menus.push_back(top->menu());
  // The pages' and parts' pop-ups are named; the controls' own read-out
  // menus are not commands of the window.
  for (QMenu* m : form->findChildren<QMenu*>())
    if (!m->objectName().isEmpty()) menus.push_back(m);
  std::set<QAction*> items;
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    if (fileLists.count(menu->objectName())) return;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      if (a->menu()) {
        walk(a->menu());
        continue;
      }
      if (!items.insert(a).second) continue;
      EXPECT_EQ(table->Item(Text(a->objectName())), a)
          << Text(menu->objectName()) << ": \"" << Text(a->text()) << "\" is no row of the table";
    }
  };
  for (QMenu* m : menus) walk(m);
  // The pop-ups of every page were walked, not only the menu bar.
  for (const char* name :
       {"TransformPopupMenu.PinAll", "CLPopupMenu.PinAll", "MaskMenu.ResetMask", "ExternalLutPopupMenu.SmoothExtLUT",
        "TessellonPopupMenu.Whitepoint.D65", "CurvesPopupMenu.Savesinglecurve", "VolumePopupMenu.Resetvolume",
        "SignalPathBlockMenu.Delete", "AddEffectPopupMenu.Mask"})
    EXPECT_TRUE(items.count(table->Item(name))) << name;
  EXPECT_GT(items.size(), 250u);
}

// ---- what the commands do ----

TEST_F(CommandTableTest, EditMenuCommandsByTheirKeys) {
  // Ctrl+\ turns the A/B page's switch over and records the step.
  const bool before = Parts(*form).Navigation()->PageSwitch(piTransform);
  Press(Qt::Key_Backslash, Qt::ControlModifier);
  EXPECT_NE(Parts(*form).Navigation()->PageSwitch(piTransform), before);
  EXPECT_EQ(LastStep(*form), std::string(before ? "Turn off " : "Turn on ") + "A/B tab");
  // Ctrl+R randomises the page in front.
  Press(Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(LastStep(*form), "Randomize A/B grid");
  // Alt+4 brings the Curves page forward with the green curve selected.
  Press(Qt::Key_4, Qt::AltModifier);
  EXPECT_EQ(Parts(*form).Navigation()->PageIndex(), piCurves);
  EXPECT_EQ(Parts(*form).RGBCurvesEditor()->CurvesMRGBRadioGroup->ItemIndex(), 2);
  // Ctrl+G asks for the image to take curves from.
  const size_t asked = fileDialogs.size();
  Press(Qt::Key_G, Qt::ControlModifier);
  ASSERT_EQ(fileDialogs.size(), asked + 1);
  EXPECT_NE(fileDialogs.back().find("*.jpg"), std::string::npos);
  Trigger("Randomizecurves1");
  EXPECT_EQ(LastStep(*form), "Randomize curves");
}

TEST_F(CommandTableTest, ImageMenuEditsThePixels) {
  MakeWorkImage(*form, 8, 6);
  const uint16_t top = form->Doc.SourceImage.Image64.Data[0].G;
  Trigger("FlipVertical1");
  EXPECT_NE(form->Doc.SourceImage.Image64.Data[0].G, top);
  Trigger("FillAlphaChannel1");
  EXPECT_EQ(form->Doc.SourceImage.Image64.Data[7].A, 65535);
  Trigger("InvertAlphaChannel1");
  EXPECT_EQ(form->Doc.SourceImage.Image64.Data[7].A, 0);
  Trigger("MenuEditAssign.AdobeRGB1998");
  EXPECT_NE(DisplayColor().ImageProfileName.find("Adobe"), std::string::npos) << DisplayColor().ImageProfileName;
  // The verb of the command line runs the same command.
  DoAction(*Parts(*form).CommandTable(), "ProcessImageWithLut", "");
  SettleThreads(*form);
  EXPECT_EQ(LastStep(*form), "Start new preset");
}

TEST_F(CommandTableTest, ImageEditsWaitForAnImage) {
  table->UpdateEnabled();
  for (const char* name : {"FlipVertical1", "FillAlphaChannel1", "MedianFilter1", "SaveImage1",
                           "MenuEditCreateColorPaletteFromImage"})
    EXPECT_FALSE(table->Item(name)->isEnabled()) << name;
  EXPECT_FALSE(table->Run("FlipVertical1"));
}

TEST_F(CommandTableTest, FileMenuColourManagement) {
  Trigger("mnuDisableCMS");
  EXPECT_EQ(MainSettings().ICCMode, 3);
  EXPECT_TRUE(table->Item("mnuDisableCMS")->isChecked());
  EXPECT_FALSE(table->Item("Automaticcolorprofile1")->isChecked());
  Trigger("Automaticcolorprofile1");
  EXPECT_EQ(MainSettings().ICCMode, 0);
  EXPECT_FALSE(table->Item("mnuDisableCMS")->isChecked());
  // Without a profile in the image there is nothing to export.
  Trigger("MenuImageExportimageprofile");
  EXPECT_EQ(LastNote(*form), "No image profile loaded, can't export.");
  // Proofing waits for a proofing profile.
  MainSettings().ProofingItemsEnabled = false;
  table->UpdateEnabled();
  EXPECT_FALSE(table->Item("Softproofing1")->isEnabled());
  EXPECT_FALSE(table->Run("Gamutwarning1"));
  const size_t asked = fileDialogs.size();
  Trigger("Loadproofingprofile1");
  EXPECT_EQ(fileDialogs.size(), asked + 1);
  // The upload has no service behind it: the document stays as it was.
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  Press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
}

TEST_F(CommandTableTest, PopUpCommands) {
  // The A/B commands need an image first.
  Trigger("EqualizeHue1");
  EXPECT_FALSE(Shown("No image for processing").empty());
  Trigger("LUTStatistics1");
  EXPECT_FALSE(sink->Texts().empty());
  Trigger("Createcolorspacetransformmatrix1");
  ASSERT_FALSE(dialogs.empty());
  Trigger("MakeRGBcurvesmonotonous1");
  EXPECT_EQ(LastStep(*form), "Make RGB curves monotonous");
  Trigger("RemoveMastercurveshelfareas1");
  EXPECT_EQ(LastStep(*form), "Remove Master curve shelf areas");
  Trigger("ResetallMasterRGBcurves1");
  EXPECT_EQ(LastStep(*form), "Curves Reset");
}

TEST_F(CommandTableTest, CurvesPageButtons) {
  Click("Randomizecurves1");
  EXPECT_EQ(LastStep(*form), "Randomize curves");
  Click("CurvesTransposeGlyphSwitch");
  EXPECT_EQ(LastStep(*form), "RGB curves Invert");
  Parts(*form).RGBCurvesEditor()->CurvesMRGBRadioGroup->SetItemIndex(0);
  Click("CurvesSmoothGlyphSwitch");
  EXPECT_EQ(LastStep(*form), "Smooth Master curve");
  Click("CurvesMasterToRGBGlyphSwitch");
  EXPECT_EQ(LastStep(*form), "Extract Master curve from RGB curves");
  // The command line's verb is the button's command.
  DoAction(*Parts(*form).CommandTable(), "CurvesExtractMaster", "");
  SettleThreads(*form);
  EXPECT_EQ(LastStep(*form), "Extract Master curve from RGB curves");
  for (const char* name : {"CurvesAutoBlackButton", "CurvesAutoWhiteButton", "CurvesRGBInvertGlyphSwitch",
                           "CurvesGradeGlyphSwitch", "MakeLightnessCurveGlyphSwitch", "PasteImageGlyphSwitch",
                           "ImageFromPhotoshopGlyphSwitch", "SaveImageButton"})
    EXPECT_FALSE(table->Buttons(name).empty()) << name;
  ASSERT_NE(Parts(*form).CurvesImportInvertedGlyphSwitch(), nullptr);
}

// A loaded photo is held at 16 bits only: Auto Black and Auto White read
// the picture on view, so they move the first and last points of the
// channel curves to the photo's darkest and lightest colours.
TEST_F(CommandTableTest, AutoBlackAndWhiteReadTheLoadedPhoto) {
  QImage dull(64, 32, QImage::Format_RGB32);
  for (int y = 0; y < dull.height(); ++y)
    for (int x = 0; x < dull.width(); ++x) dull.setPixel(x, y, qRgb(60 + x, 70 + y * 2, 90 + x + y));
  const std::filesystem::path photo = dir.Path() / "dull.png";
  ASSERT_TRUE(dull.save(QString::fromStdString(photo.string())));
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), true, true, false));
  SettleThreads(*form);
  const TEnvelopeDots& red = *form->Doc.Preset->RGBCurves->Red->Dots;
  const int32_t first = red.Point(0).X, last = red.Point(red.Count() - 1).X;
  Click("CurvesAutoBlackButton");
  EXPECT_EQ(LastStep(*form), "Curves Auto Black");
  EXPECT_GT(red.Point(0).X, first + 16384 * 40 / 255) << "the black point stayed where it was";
  Click("CurvesAutoWhiteButton");
  EXPECT_EQ(LastStep(*form), "Curves Auto White");
  EXPECT_LT(red.Point(red.Count() - 1).X, last - 16384 * 40 / 255) << "the white point stayed where it was";
  SettleThreads(*form);
}

TEST_F(CommandTableTest, ToolAndSwitchKeys) {
  TQelRadioGroup* tools = Parts(*form).EditorTools().ToolQelRadioGroup;
  ASSERT_NE(tools, nullptr);
  const int keys[8] = {Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_T, Qt::Key_Y, Qt::Key_U, Qt::Key_I};
  for (int tool = 7; tool >= 0; --tool) {
    Press(keys[tool]);
    EXPECT_EQ(tools->ItemIndex(), tool) << "key " << tool;
  }
  TGlyphSwitch* ext =
      Parts(*form).ExternalLutPanel() ? Parts(*form).ExternalLutPanel()->ExternalLUTGlyphSwitch : nullptr;
  ASSERT_NE(ext, nullptr);
  const bool extOn = ext->State();
  Press(Qt::Key_8, Qt::ShiftModifier);
  EXPECT_NE(ext->State(), extOn);
  TGlyphSwitch* master = Parts(*form).GrandMasterPage() ? Parts(*form).GrandMasterPage()->MasterGlyphSwitch : nullptr;
  ASSERT_NE(master, nullptr);
  const bool masterOn = master->State();
  Press(Qt::Key_9, Qt::ShiftModifier);
  EXPECT_NE(master->State(), masterOn);
}

// E and Y choose their tool as it was last left; once it is chosen, Shift
// steps on to its next sub-tool (Pull and Push; Zoom in, out and window).
TEST_F(CommandTableTest, ShiftStepsTheChosenToolsSubTool) {
  TQelRadioGroup* tools = Parts(*form).EditorTools().ToolQelRadioGroup;
  ASSERT_NE(tools, nullptr);
  struct TStep {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    int32_t Code;  // the tool code after the press
  };
  const TStep steps[] = {
      {Qt::Key_E, Qt::NoModifier, 2},     {Qt::Key_E, Qt::ShiftModifier, 34}, {Qt::Key_E, Qt::NoModifier, 34},
      {Qt::Key_E, Qt::ShiftModifier, 2},  {Qt::Key_Q, Qt::NoModifier, 0},     {Qt::Key_E, Qt::ShiftModifier, 2},
      {Qt::Key_E, Qt::ShiftModifier, 34}, {Qt::Key_Y, Qt::NoModifier, 5},     {Qt::Key_Y, Qt::ShiftModifier, 37},
      {Qt::Key_Y, Qt::ShiftModifier, 69}, {Qt::Key_W, Qt::NoModifier, 1},     {Qt::Key_Y, Qt::NoModifier, 69},
      {Qt::Key_Y, Qt::ShiftModifier, 5},  {Qt::Key_E, Qt::NoModifier, 34},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    Press(steps[i].Key, steps[i].Modifiers);
    EXPECT_EQ(tools->ItemIndexWithSubtools(), steps[i].Code) << "press " << i;
  }
}

TEST_F(CommandTableTest, CtrlClickOnTheCurvesSwitchResetsTheCurves) {
  Click("Randomizecurves1");
  ASSERT_TRUE(Parts(*form).Navigation()->PageSwitch(piCurves));
  SetKeyStateHook([](int key) { return key == VK_CONTROL; });
  TGlyphSwitch* s = Parts(*form).Navigation()->PagesRadioGroup->GetSwitchControl(piCurves);
  ASSERT_NE(s, nullptr);
  Parts(*form).Navigation()->PagesRadioGroupSwitchClick(s);
  SetKeyStateHook({});
  SettleThreads(*form);
  EXPECT_FALSE(Parts(*form).Navigation()->PageSwitch(piCurves));
  EXPECT_EQ(LastStep(*form), "Curves Reset");
}

TEST_F(CommandTableTest, AboutBoxAndWindows) {
  Trigger("About1");
  ASSERT_FALSE(aboutText.empty());
  for (const char* label : {"Memory usage: ", "Average 3DLUT calc time: ", "Average Matching calc time: ",
                            "Last Color Chart matching time: "})
    EXPECT_NE(aboutText.find(label), std::string::npos) << label;
  Press(Qt::Key_F4);
  EXPECT_TRUE(table->Item("MenuViewSeparateimageWindow")->isChecked());
  Press(Qt::Key_F4);
  EXPECT_FALSE(table->Item("MenuViewSeparateimageWindow")->isChecked());
}

// Help > "About...": the box names the libraries that run with their
// versions, and LibRaw's build, each line whole inside the box.
TEST_F(CommandTableTest, AboutBoxNamesTheLibrariesAndShowsItsTextWhole) {
  std::string text;
  bool fits = false, inside = false;
  const TModalRunner previous = SetModalRunner([&](QDialog& d) {
    auto* about = dynamic_cast<TVantorelAboutForm*>(&d);
    if (!about) return int(QDialog::Rejected);
    d.show();
    QCoreApplication::processEvents();
    QLabel* label = about->AboutLabel;
    text = Text(label->text());
    const QRect need = QFontMetrics(label->font())
                           .boundingRect(QRect(0, 0, label->width(), 100000),
                                         int(label->alignment()) | Qt::TextWordWrap, label->text());
    fits = need.height() <= label->height() && need.width() <= label->width();
    inside = d.rect().contains(label->geometry());
    d.hide();
    return int(QDialog::Rejected);
  });
  QAction* item = MenuItem(*form, "Help", "About...");
  ASSERT_NE(item, nullptr);
  item->trigger();
  SetModalRunner(previous);
  ASSERT_FALSE(text.empty());
  const std::string libRaw = LibRawVersionText(), freeImage = FreeImageVersionText();
  EXPECT_TRUE(std::regex_match(libRaw, std::regex(R"(\d+\.\d+\.\d+.*)"))) << libRaw;
  EXPECT_TRUE(std::regex_match(freeImage, std::regex(R"(\d+\.\d+\.\d+)"))) << freeImage;
  for (const std::string& line : {"LibRaw " + libRaw, "LibRaw capabilities: " + LibRawCapabilitiesText(),
                                  "FreeImage " + freeImage, std::string("Little CMS 2.")})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  EXPECT_TRUE(fits) << text;
  EXPECT_TRUE(inside);
}

TEST_F(CommandTableTest, HiddenPagesCommands) {
  // "Basic": "Load LUT..." asks for a LUT file as the Ext. LUT panel's does.
  const size_t asked = fileDialogs.size();
  Click("LoadUtilityLutButton");
  ASSERT_EQ(fileDialogs.size(), asked + 1);
  EXPECT_NE(fileDialogs.back().find("All LUT types"), std::string::npos);
  // Its on/off switch is the mask curve's.
  TGlyphSwitch* on = Parts(*form).MasterControls().DisplayLUTGlyphSwitch;
  ASSERT_NE(on, nullptr);
  on->SetState(true);
  on->OnClick(on);
  EXPECT_EQ(LastStep(*form), "Switch mask curve On");
  ASSERT_NE(Parts(*form).BasicLutModeSelector(), nullptr);
  // "Discrete Colors": "Total" switches the palette LUT's mode.
  TGlyphSwitch* total = Parts(*form).MasterControls().ModeTotalRadioButton;
  ASSERT_NE(total, nullptr);
  EXPECT_FALSE(PaletteLutSettingsFrom(Parts(*form).MasterControls()).Total);
  total->Click();
  EXPECT_TRUE(PaletteLutSettingsFrom(Parts(*form).MasterControls()).Total);
  SettleThreads(*form);
}

TEST_F(CommandTableTest, ExperimentalItemsShowInExperimentalMode) {
  const char* names[] = {"ExtractABgridfromExtLUT1", "ExtractRGBCurvesABgridfromExtLUT1"};
  for (const char* name : names) EXPECT_FALSE(table->Item(name)->isVisible()) << name;
  // Ctrl+Shift+Q twice.
  Press(Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  Press(Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  for (const char* name : names) EXPECT_TRUE(table->Item(name)->isVisible()) << name;
}

// ---- rows placed by their row, verbs and the command line's rows ----

// A row stands right after the row it names, with its separator before it;
// a row without one goes to the menu's end. A predecessor in another menu is
// a fault of the program's own rows.
TEST_F(CommandTableTest, RowsStandAfterTheRowTheyName) {
  QMenuBar bar;
  TCommandTable t(bar);
  QMenu* file = t.Menu("File");
  QMenu* edit = t.Menu("Edit");
  t.Add(file, {"A", "First"});
  t.Add(file, {"C", "Third"});
  TCommand b{"B", "Second"};
  b.After = "A";
  b.SeparatorBefore = true;
  t.Add(file, std::move(b));
  t.Add(edit, {"E", "Elsewhere"});
  std::vector<std::string> order;
  for (QAction* a : file->actions()) order.push_back(a->isSeparator() ? "-" : Text(a->objectName()));
  EXPECT_EQ(order, (std::vector<std::string>{"A", "-", "B", "C"}));
  TCommand wrong{"W", "Wrong"};
  wrong.After = "E";
  EXPECT_THROW(t.Add(file, std::move(wrong)), std::logic_error);
}

// A row may stand before the row it names instead, and its item may stand in
// a second menu too. Its key is handed on by the window's key filter unless
// it is the window's own.
TEST_F(CommandTableTest, RowsStandBeforeTheRowTheyNameAndInASecondMenu) {
  QMenuBar bar;
  TCommandTable t(bar);
  QMenu* file = t.Menu("File");
  QMenu* view = t.Menu("View");
  t.Add(file, {"A", "First"});
  t.Add(file, {"Z", "Last", {QKeySequence(Qt::CTRL | Qt::Key_Q)}});
  TCommand b{"B", "Second", {QKeySequence(Qt::CTRL | Qt::Key_B)}};
  b.Before = "Z";
  b.WindowKey = true;
  t.Add(file, std::move(b));
  t.AddTo(view, "B");
  std::vector<std::string> order;
  for (QAction* a : file->actions()) order.push_back(Text(a->objectName()));
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "Z"}));
  ASSERT_EQ(view->actions().size(), 1);
  EXPECT_EQ(view->actions().front(), t.Item("B"));
  EXPECT_EQ(t.Item("B")->shortcutContext(), Qt::WindowShortcut);
  EXPECT_EQ(t.Item("Z")->shortcutContext(), Qt::WidgetShortcut);
  TCommand wrong{"W", "Wrong"};
  wrong.Before = "B";
  EXPECT_THROW(t.Add(t.Menu("Edit"), std::move(wrong)), std::logic_error);
}

// A part made a second time (a page beside the window's own) gets items of
// its own that run its own handler, while the command stays the first
// part's; a row whose item ends leaves the table.
TEST_F(CommandTableTest, ASecondPartKeepsTheFirstPartsRowAndARowEndsWithItsItem) {
  QMenuBar bar;
  TCommandTable t(bar);
  auto first = std::make_unique<QMenu>();
  auto second = std::make_unique<QMenu>();
  std::vector<std::string> ran;
  QAction* one = t.Add(first.get(), {"Page.Reset", "Reset", {}, false, false, {}, [&] { ran.push_back("first"); }});
  QAction* two = t.Add(second.get(), {"Page.Reset", "Reset", {}, false, false, {}, [&] { ran.push_back("second"); }});
  ASSERT_NE(two, one);
  EXPECT_EQ(t.Item("Page.Reset"), one);
  two->trigger();
  EXPECT_TRUE(t.Run("Page.Reset"));
  EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
  second.reset();
  EXPECT_EQ(t.Item("Page.Reset"), one);
  first.reset();
  EXPECT_EQ(t.Find("Page.Reset"), nullptr);
  EXPECT_FALSE(t.Run("Page.Reset"));
}

// Verbs are found in any case; a verb taking a number hands it over only
// when it is one; rows of the command line alone are no commands the user
// meets.
TEST_F(CommandTableTest, VerbsCarryTheirArgumentToTheirRow) {
  QMenuBar bar;
  TCommandTable t(bar);
  std::vector<std::string> got;
  TCommand n;
  n.Name = "Number";
  n.Verb = "SetNumber";
  n.Argument = TArgumentKind::Integer;
  n.WithArgument = [&got](const std::string& a) {
    got.push_back(a);
    return true;
  };
  t.AddCommandLineRow(std::move(n));
  int32_t runs = 0;
  t.Add(t.Menu("Edit"), {"Plain", "Plain", {}, false, false, {}, [&runs] { ++runs; }, "PLAIN"});
  ASSERT_NE(t.FindVerb("setnumber"), nullptr);
  EXPECT_EQ(t.FindVerb("SETNUMBER")->Name, "Number");
  EXPECT_EQ(t.FindVerb("Dance"), nullptr);
  EXPECT_TRUE(t.Names() == std::vector<std::string>{"Plain"});
  EXPECT_TRUE(t.CommandLineRows() == std::vector<std::string>{"Number"});

  ResetCommandLineState();
  EXPECT_TRUE(DoAction(t, "setnumber", "12"));
  for (const char* bad : {"", "1x", "one"}) EXPECT_FALSE(DoAction(t, "SetNumber", bad)) << bad;
  EXPECT_TRUE(got == std::vector<std::string>{"12"});
  EXPECT_TRUE(DoAction(t, "Plain", ""));
  EXPECT_EQ(runs, 1);
  // A verb that takes no argument given one is no verb of the program.
  EXPECT_FALSE(DoAction(t, "Plain", "x"));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(CommandLineState().Failures.size(), 4u);
  ResetCommandLineState();
}

// Every action verb the help text lists is a row of
// the started program's table, and so is every part's work the switches ask.
TEST_F(CommandTableTest, EveryVerbOfTheHelpIsARow) {
  const std::string help = CommandLineHelpText();
  size_t verbs = 0;
  for (size_t at = help.find("/Action:"); at != std::string::npos; at = help.find("/Action:", at + 1)) {
    const size_t start = at + 8;
    const std::string verb = help.substr(start, help.find_first_of(": ", start) - start);
    EXPECT_NE(table->FindVerb(verb), nullptr) << verb;
    ++verbs;
  }
  EXPECT_EQ(verbs, 14u);
  const std::vector<std::string> rows = table->CommandLineRows();
  for (const char* name : {"SetPresetName", "UnmanageDisplay", "ShowExperimentalControls", "ImportImageFromPhotoshop",
                           "OpenFileByType", "LoadReferencePicture", "LoadSavedReferenceImage", "SetChartType",
                           "LoadChartFile", "SelectChartTool", "SetChartMatchMode", "SetChartCorners", "MatchChart",
                           "Quit"})
    EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << name;
}
