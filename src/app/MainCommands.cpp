// The window's command table filled: the commands of the menus, pop-ups and
// buttons that no part makes itself, placed where the user looks for them.
// The parts make their own items as rows of the same table where they make
// their menus, so that the table holds each command of the window once.

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <cctype>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/VantorelMainForm.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/SignalPathPanel.h"
#include "app/commands/ImageToolCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/EditorCommands.h"
#include "app/VantorelSettings.h"
#include "app/document/ProgramFlags.h"
#include "app/commands/ABGridMatchCommands.h"
#include "app/commands/CommandTable.h"
#include "app/commands/ChartMatchCommands.h"
#include "app/commands/DecomposeCommands.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/ImageEditCommands.h"
#include "app/commands/UndoCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/ChartCommands.h"
#include "app/commands/CommandLine.h"
#include "app/commands/PresetSession.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/document/ExtLutFolder.h"
#include "app/document/PreferencesModel.h"
#include "base/MiscPortable.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/VantorelPreset.h"
#include "lut/formats/IccLut.h"
#include "matching/LutDecomposition.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/PlatformPaths.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/Page.h"
#include "app/pages/MaskPage.h"
#include "app/pages/MasterPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/VolumePage.h"
#include "app/document/DocumentLut.h"
#include "app/view/DisplayColor.h"
#include "matching/ChartSampling.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"

namespace {

// The profiles "Assign color profile" and "Convert to profile" offer.
const char* const FixedProfiles[] = {"sRGB",
                                     "sRGB Linear",
                                     "AdobeRGB (1998)",
                                     "Display P3",
                                     "DCI-P3",
                                     "ProPhoto RGB",
                                     "ProPhoto RGB Linear",
                                     "MelissaRGB",
                                     "Rec. 709 (HDTV) (SMPTE 274M)",
                                     "Rec. 601 (SMPTE 170M)",
                                     "ACES Linear",
                                     "ACEScc AP1",
                                     "ACEScct AP1"};

std::string WithoutSpaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out;
}

// The enabled rule of the commands that need a work image.
std::function<bool()> WhenImageLoaded(const TVantorelMainForm& form) {
  return [&form] { return !form.Doc.SourceImage.IsEmpty(); };
}

// A row of the command line's verbs that take an argument.
TCommand VerbRow(const char* verb, TArgumentKind kind, std::function<bool(const std::string&)> run) {
  return ArgumentRow(verb, verb, kind, std::move(run));
}

}  // namespace

// The chart match, made with the pages it reads; the window does what its
// signals ask.
void CreateChartMatchCommands(TVantorelMainForm& form) {
  auto* c = new TChartMatchCommands(form.Doc, form.ChartTable, form.ReferenceImage, form.WorkFileName, &form);
  form.ChartMatch = c;
  c->SetPages({form.ChartBar(), form.Navigation() ? form.Navigation()->Transform : nullptr, form.RGBCurvesEditor(),
               form.CurvesImportInvertedGlyphSwitch});
  c->SetLutCompiler([&form](int32_t size) { return CompileDocumentLut(form.Doc, size); });
  TVantorelMainForm* f = &form;
  QObject::connect(c, &TChartMatchCommands::MatchingProgress, f, [f](int32_t percent) {
    if (f->ColorChart()) f->ColorChart()->ShowMatchingProgress(percent);
  });
  QObject::connect(c, &TChartMatchCommands::PageSwitchedOn, f, [f](int32_t item) {
    if (f->Editing()) f->Editing()->SetPageSwitch(item, true);
  });
  QObject::connect(c, &TChartMatchCommands::ChannelMixerChanged, f, [f] {
    if (f->ChannelsEditor()) f->ChannelsEditor()->ChannelMixerDisplacementGridBoxChange(nullptr);
  });
  QObject::connect(c, &TChartMatchCommands::RGBCurvesExtracted, f, [f]() {
    if (f->RGBCurvesEditor()) f->RGBCurvesEditor()->ShowExtractedCurves();
  });
  QObject::connect(c, &TChartMatchCommands::MaskStageStale, f, [f]() {
    if (f->Editing()) f->Editing()->InvalidateMaskStage();
  });
  QObject::connect(c, &TChartMatchCommands::CaptionChanged, f, [f] { f->PresetSession()->UpdateCaption(); });
  QObject::connect(c, &TChartMatchCommands::ProfileLutBuilt, f, [f](int64_t milliseconds) {
    f->Doc.LastProfilingResult = milliseconds;
    f->Doc.MatchingTimeTotal += milliseconds;
    ++f->Doc.MatchingTimeCount;
  });
  QObject::connect(c, &TChartMatchCommands::ExternalLutChanged, f, [f] {
    f->ExternalLut()->UpdateExtLutInfo();
    if (f->SignalPathPanel()) f->SignalPathPanel()->Draw();
  });
  QObject::connect(c, &TChartMatchCommands::PagesChanged, f, [f] { f->PresetSession()->RefreshPages(); });
  QObject::connect(c, &TChartMatchCommands::PresetResetWanted, f, [f] { f->PresetSession()->ResetPreset(false); });
  QObject::connect(c, &TChartMatchCommands::PresetRestoreWanted, f,
                   [f](const std::string& bytes, const std::string& name) {
                     f->PresetSession()->LoadPresetSnapshot(bytes, "TmpPreset");
                     f->PresetSession()->SetPresetName(name);
                   });
}

// The Master switch of the curves selector, as a click on it sets it.
void SetMasterCurve(TVantorelMainForm& form, bool on) {
  TRGBCurvesPage* page = form.RGBCurvesEditor();
  TGlyphSwitch* master = page ? page->CurvesMRGBRadioGroup->GetSwitchControl(0) : nullptr;
  if (!master) {
    TVantorelDocument& doc = form.Doc;
    if (!doc.Preset || !doc.Preset->RGBCurves) return;
    {
      const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
      doc.Preset->RGBCurves->MasterEnabled->SetValue(on ? 1 : 0);
      doc.InvalidateLutStages(0);
    }
    doc.UpdateImage(true, false);
    return;
  }
  page->CurvesMRGBRadioGroup->SetButtonState(0, on);
  page->CurvesMRGBRadioGroupSwitchClick(master);
}

// The action verbs whose work is the window's parts'.
void CreateCommandLineVerbs(TVantorelMainForm& form, TCommandTable& t) {
  TVantorelMainForm* f = &form;
  t.AddCommandLineRow(VerbRow("LoadExtLut", TArgumentKind::Text, [f](const std::string& fileName) {
    return f->ExternalLut()->LoadExternalLUT(fileName) ||
           CommandLineFailed("LoadExtLut: failed to load " + fileName, true);
  }));
  t.AddCommandLineRow(VerbRow("TurnOffTab", TArgumentKind::Integer, [f](const std::string& given) {
    int32_t page = 0;
    if (!CommandLineNumber("TurnOffTab", given, 0, PageItemCount - 1, "a page number", page)) return false;
    // The page selector's switch: the page's unit stops taking part.
    {
      const TVantorelDocument::TCalculatorPause pause = f->Doc.PauseCalculator();
      if (f->Editing()) f->Editing()->SetPageSwitch(page, false);
      f->Doc.InvalidateLutStages(0);
    }
    f->Doc.UpdateImage(true, false);
    return true;
  }));
  t.AddCommandLineRow(VerbRow("SetExtLutPosition", TArgumentKind::Integer, [f](const std::string& given) {
    int32_t position = 0;
    if (!CommandLineNumber("SetExtLutPosition", given, ExtLutPosition::Input, ExtLutPosition::MaskedAlt,
                           "a position", position))
      return false;
    {
      const TVantorelDocument::TCalculatorPause pause = f->Doc.PauseCalculator();
      if (f->Doc.Preset && f->Doc.Preset->ExternalLUTPosition)
        f->Doc.Preset->ExternalLUTPosition->SetValue(position);
    }
    // The chain is rebuilt for the new position, as the selector does.
    f->ExternalLut()->UtilityLUTModeComboBoxChange();
    return true;
  }));
  t.AddCommandLineRow(VerbRow("SetMasterCurve", TArgumentKind::Text, [f](const std::string& state) {
    SetMasterCurve(*f, !(UpperAscii(state) == "OFF" || state == "0"));
    return true;
  }));
  t.AddCommandLineRow(VerbRow("SetBaseProfile", TArgumentKind::Text, [](const std::string& fileName) {
    // The ICC export form's base-profile field, which the settings keep: a
    // file the export cannot rest on leaves it as it was (none empties it).
    std::string why;
    if (!fileName.empty() && !OpenIccBaseProfile(fileName, why)) return CommandLineFailed("SetBaseProfile: " + why);
    VantorelICCSaveDialogForm().BaseICCFileSelector->setText(QString::fromStdString(fileName));
    MainSettings().ICCBaseProfile = fileName;
    return true;
  }));
  // "Custom..." of "Assign color profile" with the profile given.
  t.SetArgument("EditAssignToProfileCustom1", "AssignProfile", TArgumentKind::Text, [f](const std::string& fileName) {
    if (fileName.empty()) return CommandLineFailed("AssignProfile: no profile file given");
    return f->ColourManagement()->ApplyProfileFile(fileName, true) ||
           CommandLineFailed("AssignProfile: failed to assign " + fileName, true);
  });
  // Verbs of items whose command says whether it did its work.
  t.SetArgument("MenuEditAutoMatchcolorstoReference1", "MATCHDIALOG", TArgumentKind::None,
                [f](const std::string&) { return f->MenuEditAutoMatchcolorstoReference1Click(); });
  t.SetArgument("ExternalLutPopupMenu.ExtractRGBCurvesfromExtLUT", "EXTLUTEXTRACTCURVES", TArgumentKind::None,
                [f](const std::string&) { return f->Decomposition()->ExtractCurvesFromExtLut(false); });
  AddCommandLinePresetRows(t, form.Doc);
  if (form.ColorChart()) form.ColorChart()->AddCommandLineRows(t);
}

// What the command line's switches and files ask of the window's parts.
void CreateCommandLineSwitchRows(TVantorelMainForm& form, TCommandTable& t) {
  TVantorelMainForm* f = &form;
  const auto withArgument = [&t](const char* name, std::function<bool(const std::string&)> run) {
    t.AddCommandLineRow(ArgumentRow(name, "", TArgumentKind::Text, std::move(run)));
  };
  const auto plain = [&t](const char* name, std::function<void()> run) {
    t.AddCommandLineRow({name, "", {}, false, false, {}, std::move(run)});
  };
  withArgument("SetPresetName", [f](const std::string& name) {
    f->PresetSession()->SetPresetName(name);
    return true;
  });
  plain("UnmanageDisplay", [f] { f->ColourManagement()->UnmanageDisplay(); });
  plain("ShowExperimentalControls", [f] { f->Navigation()->ShowExperimentalControls(); });
  withArgument("ImportImageFromPhotoshop",
               [f](const std::string&) { return f->ExchangeCommands()->ImageFromPhotoshopButtonClick(false, false); });
  withArgument("OpenFileByType", [f](const std::string& fileName) {
    // "*LAST*" names the newest recent file unless a plug-in hands images.
    return f->FileOpening()->OpenFileByType(fileName, false, !CommandLineState().PluginMode,
                                            TVantorelMainForm::TLutPresetChoice::Preference);
  });
  withArgument("LoadReferencePicture", [f](const std::string& fileName) { return f->FileOpening()->LoadReferencePicture(fileName); });
  // The reference the last run kept, when none was given.
  plain("LoadSavedReferenceImage", [f] {
    if (!VantorelPreferences().Checked("SaveReferenceImageCheckBox") || !TImage64::IsEmpty(f->ReferenceImage.I)) return;
    const std::filesystem::path folder = UserConfigFolder();
    const std::filesystem::path saved = folder / "Reference.tif";
    std::error_code ec;
    if (!folder.empty() && std::filesystem::exists(saved, ec)) f->FileOpening()->LoadReferencePicture(saved.string());
  });
  plain("SelectChartTool", [f] {
    if (f->Editing()) f->Editing()->SetToolIndex(ChartToolItem);
  });
  // The chart match the corners asked for, in the mode given, as its button
  // runs it.
  if (TChartCommands* chart = f->ColorChart())
    withArgument("MatchChart", [f, chart](const std::string& mode) {
      chart->SelectMatchingMode(StrToIntLoose(mode));
      return f->ColorCheckerMatchGlyphSwitchClick(false, false, false);
    });
  plain("Quit", [f] { f->Closing = true; });
}

void TVantorelMainForm::CreateCommands() {
  TCommandTable& t = *Commands;
  CreateChartMatchCommands(*this);
  CreateFileCommands(t);
  CreateEditCommands(t);
  CreateImageCommands(t);
  CreateProofingCommands(t);
  CreatePopupMenuCommands(t);
  CreateKeyCommands(t);
  // Buttons that run a command.
  CreateCommandButtons();
  // What the command line reaches.
  CreateCommandLineVerbs(*this, t);
  CreateCommandLineSwitchRows(*this, t);
  UpdateProofingItems();
}

void ProcessCommandLineSettings(TVantorelMainForm& form) { ProcessCommandLineSettings(*form.CommandTable(), form.Doc); }
void ProcessCommandLineLoading(TVantorelMainForm& form) { ProcessCommandLineLoading(*form.CommandTable(), form.Doc); }
void ProcessCommandLineOperations(TVantorelMainForm& form) { ProcessCommandLineOperations(*form.CommandTable(), form.Doc); }

// The File menu: saving, the exchanges with Photoshop and the monitor profile.
void TVantorelMainForm::CreateFileCommands(TCommandTable& t) {
  const auto hasImage = WhenImageLoaded(*this);
  QMenu* file = t.Menu("File");
  // "Save Image" stands between the export and "Save Image as...".
  TCommand save{"SaveImage1", "Save Image", {QKeySequence(Qt::CTRL | Qt::Key_S)}, false, false, hasImage, [this] {
                  Exchange->SaveImage1Click();
                }};
  save.After = "Export3DLUTFile1";
  t.Add(file, std::move(save));
  t.Add(file, {"ImportimagefromPhotoshop1",
               "Import image from Photoshop",
               {QKeySequence(Qt::CTRL | Qt::Key_I)},
               false,
               false,
               {},
               [this] { Exchange->ImageFromPhotoshopButtonClick(false, KeyStateDown(VK_SHIFT)); }});
  t.Add(file, {"SendLUTtoPhotoshopwithcustomname1",
               "Send 3DLUT to Photoshop with custom name",
               {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)},
               false,
               false,
               {},
               [this] { Exchange->LUTToPhotoshopButtonClick(); }});
  // No upload client stands behind the item: it does nothing.
  t.Add(file, {"SubmitLUTtoOnlineLUTStorage1",
               "Upload 3DLUT to Online Cirrovault...",
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
               false,
               false,
               {},
               [this] { SubmitLUTtoOnlineLUTStorage1Click(); }});
  // Hidden: a support aid, not a command of the user's.
  t.Add(file, {"Photoshopdiagnostics1",
               "Photoshop diagnostics...",
               {},
               false,
               false,
               {},
               [this] { Exchange->Photoshopdiagnostics1Click(); }})
      ->setVisible(false);
  file->addSeparator();
  // The monitor profile: one of four modes, checked by the mode in force.
  const auto mode = [] { return MainSettings().ICCMode; };
  t.Add(file, {"Automaticcolorprofile1", "Automatic monitor color profile", {}, true, mode() == 0, {}, [this] {
                 DisplayColour->Automaticcolorprofile1Click();
                 UpdateProofingItems();
               }});
  t.Add(file, {"LoadColorProfile1", "Load monitor color profile...", {}, true, mode() == 1, {}, [this] {
                 DisplayColour->LoadColorProfile1Click(NewOpenFileDialog(this, "*.icc;*.icm|*.icc;*.icm", ""));
                 Pages->ApplySettings();
                 UpdateProofingItems();
               }});
  t.Add(file, {"Discardmonitorcolorprofile1", "Discard monitor color profile", {}, true, mode() == 2, {}, [this] {
                 DisplayColour->Discardmonitorcolorprofile1Click();
                 UpdateProofingItems();
               }});
  t.Add(file, {"mnuDisableCMS", "Disable CMS", {}, true, mode() == 3, {}, [this] {
                 DisplayColour->mnuDisableCMSClick();
                 UpdateProofingItems();
               }});
  QAction* current = t.Add(file, {"FileMonitorCurrentprofileloaded", MonitorProfileCaption(), {}, false, false,
                                  [] { return false; }, {}});
  (void)current;
  QAction* discard = t.Add(file, {"MenuFileDiscardImageProfilesForDisplay",
                                  "Discard image profiles for displaying (for video editing)", {}, true,
                                  MainSettings().DiscardImageProfile, {}, {}});
  if (MenuExit) {
    // Exit stays the last item.
    file->removeAction(MenuExit);
    file->addSeparator();
    file->addAction(MenuExit);
  }
  connect(discard, &QAction::triggered, this,
          [this](bool on) { DisplayColour->MenuFileDiscardImageProfilesForDisplayClick(on); });
}

// The Edit menu's commands that no part makes.
void TVantorelMainForm::CreateEditCommands(TCommandTable& t) {
  const auto hasImage = WhenImageLoaded(*this);
  QMenu* edit = t.Menu("Edit");
  edit->addSeparator();
  t.Add(edit, {"Turncurrenttabonoff1",
               "Turn current tab on/off",
               {QKeySequence(Qt::CTRL | Qt::Key_Backslash)},
               false,
               false,
               {},
               [this] { EditorCommands->Turncurrenttabonoff1Click(); }});
  t.Add(edit, {"MenuRandomizeCurrentPage",
               "Randomize current tab",
               {QKeySequence(Qt::CTRL | Qt::Key_R)},
               false,
               false,
               {},
               [this] { EditorCommands->MenuRandomizeCurrentPageClick(); }});
  QMenu* curves = t.SubMenu(edit, "Curves");
  const char* editCurves[5] = {"Edit Luminance curve", "Edit Master curve", "Edit Red curve", "Edit Green curve",
                               "Edit Blue curve"};
  for (int32_t tag = 1; tag <= 5; ++tag)
    t.Add(curves, {"Editmastercurve" + std::to_string(tag),
                   editCurves[tag - 1],
                   {QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + tag))},
                   false,
                   false,
                   {},
                   [this, tag] {
                     if (RGBCurvesPage) RGBCurvesPage->Editmastercurve1Click(tag);
                   }});
  t.Add(curves, {"Randomizecurves1", "Randomize curves", {}, false, false, {}, [this] {
                   if (RGBCurvesPage) RGBCurvesPage->Randomizecurves1Click();
                 }});
  t.Add(edit, {"MenuEditImportcurvesfromfile",
               "Import curves from file...",
               {QKeySequence(Qt::CTRL | Qt::Key_G)},
               false,
               false,
               {},
               [this] { ChartMatch->MenuEditImportcurvesfromfileClick(); }});
  t.Add(edit,
        {"MenuEditCreateColorPaletteFromImage", "Create Color Palette From Image", {}, false, false, hasImage, [this] {
           AnalyzerHost().MenuEditCreateColorPaletteFromImageClick();
         }});
  t.Add(edit, {"MenuEditAutoMatchcolorgradienttoReference",
               "Match color gradient to reference...",
               {},
               false,
               false,
               {},
               [this] { MenuEditAutoMatchcolorgradienttoReferenceClick(); }});
}

// The Image menu: the profile of the work image and the edits of its pixels.
void TVantorelMainForm::CreateImageCommands(TCommandTable& t) {
  QMenu* image = t.Menu("Image");
  image->addSeparator();
  QMenu* assign = t.SubMenu(image, "Assign color profile");
  QMenu* convert = t.SubMenu(image, "Convert to profile");
  for (QMenu* m : {assign, convert}) {
    const bool isAssign = m == assign;
    for (const char* profile : FixedProfiles)
      t.Add(m, {std::string(isAssign ? "MenuEditAssign." : "MenuEditConvert.") + WithoutSpaces(profile),
                profile,
                {},
                false,
                false,
                {},
                [this, profile, isAssign] { DisplayColour->MenuEditConvertClick(profile, isAssign); }});
    t.Add(m, {std::string(isAssign ? "EditAssignToProfileCustom1" : "EditConvertToProfileCustom1"),
              "Custom...",
              {},
              false,
              false,
              {},
              [this, isAssign] { EditConvertToProfileCustom1Click(isAssign); }});
  }
  t.Add(image, {"MenuImageExportimageprofile", "Export image profile...", {}, false, false, {}, [this] {
                  std::string chosen, filterText;
                  if (Doc.SourceProfile.HasData())
                    NewSaveFileDialog(this, "ICC Profile (*.icc)|*.icc|*.*|*.*", "", chosen, filterText, 1, "");
                  DisplayColour->MenuImageExportimageprofileClick(chosen);
                }});
  image->addSeparator();
  ImageEdits->AddCommands(t, image);
}

// The View menu's proofing items.
void TVantorelMainForm::CreateProofingCommands(TCommandTable& t) {
  QMenu* view = t.Menu("View");
  view->addSeparator();
  t.Add(view, {"Loadproofingprofile1", MainSettings().LoadProofingCaption, {}, false, false, {}, [this] {
                 Loadproofingprofile1Click();
               }});
  menuRecentProofingProfiles = view->addMenu(QString::fromStdString(Tr("Recent proofing profiles")));
  menuRecentProofingProfiles->setObjectName("menuRecentProofingProfiles");
  FillRecentProofingMenu();
  const auto proofing = [] { return MainSettings().ProofingItemsEnabled; };
  t.Add(view, {"Softproofing1", "Soft proofing", {QKeySequence(Qt::CTRL | Qt::Key_Y)}, true, false, proofing, [this] {
                 DisplayColour->Softproofing1Click();
                 UpdateProofingItems();
               }});
  t.Add(view, {"Gamutwarning1",
               "Gamut warning",
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y)},
               true,
               false,
               proofing,
               [this] {
                 DisplayColour->Gamutwarning1Click();
                 UpdateProofingItems();
               }});
  QAction* bpc = t.Add(view, {"MenuViewBlackPointCompensation", "Black Point Compensation", {}, true, false, proofing,
                              {}});
  connect(bpc, &QAction::triggered, this, [this](bool on) { DisplayColour->MenuViewBlackPointCompensationClick(on); });
}

// The commands of the pages' pop-up menus.
void TVantorelMainForm::CreatePopupMenuCommands(TCommandTable& t) {
  ABGridMatch = new TABGridMatchCommands(Doc, ReferenceImage, this);
  // Between "Smooth tensions" and "Remove overlappings".
  if (QMenu* ab = Pages->Transform->TransformPopupMenu)
    ABGridMatch->Register(t, ab, Pages->Transform->Removeoverlappings1);
  if (ExternalLutPopupMenu) {
    t.Add(ExternalLutPopupMenu, {"LUTStatistics1", "Show LUT Statistics...", {}, false, false, {}, [this] {
                                   AnalyzerHost().LUTStatistics1Click();
                                 }});
    // Shown in experimental mode only.
    t.Add(ExternalLutPopupMenu, {"ExtractABgridfromExtLUT1",
                                 "Extract A/B grid from Ext. LUT",
                                 {},
                                 false,
                                 false,
                                 {},
                                 [this] { Decompose->ExtractABgridfromExtLUT1Click(KeyStateDown(VK_SHIFT)); }})
        ->setVisible(ExperimentalMode);
    t.Add(ExternalLutPopupMenu, {"ExtractRGBCurvesABgridfromExtLUT1",
                                 "Extract RGB Curves + A/B grid from Ext. LUT",
                                 {},
                                 false,
                                 false,
                                 {},
                                 [this] { Decompose->ExtractRGBCurvesABgridfromExtLUT1Click(); }})
        ->setVisible(ExperimentalMode);
  }
  if (ChannelsPage && ChannelsPage->ChannelMixerPopupMenu) {
    QMenu* m = ChannelsPage->ChannelMixerPopupMenu;
    t.Add(m, {"Resetall1", "Reset all", {}, false, false, {}, [this] { EditorCommands->Resetall1Click(); }});
    t.Add(m, {"Autooffset1", "Auto offset", {}, false, false, {}, [this] { EditorCommands->Autooffset1Click(); }});
    t.Add(m,
          {"Createcolorspacetransformmatrix1", "Create color space transform matrix...", {}, false, false, {}, [this] {
             Createcolorspacetransformmatrix1Click(KeyStateDown(VK_SHIFT));
           }});
  }
  if (RGBCurvesPage)
    if (auto* m = RGBCurvesPage->findChild<QMenu*>("MRGBCurvesPopupMenu")) {
      TRGBCurvesPage* p = RGBCurvesPage;
      m->addSeparator();
      t.Add(m, {"ResetallMasterRGBcurves1", "Reset all Master && RGB curves", {}, false, false, {}, [p] {
                  p->CurvesRGBResetGlyphSwitchClick(false);
                }});
      t.Add(m, {"RemoveMastercurveshelfareas1", "Remove Master curve shelf areas", {}, false, false, {}, [p] {
                  p->RemoveMasterShelves();
                }});
      t.Add(m, {"RemoveRGBcurvesshelfareas1", "Remove RGB curves shelf areas", {}, false, false, {}, [p] {
                  p->RemoveRGBShelves();
                }});
      t.Add(m, {"RemoveRGBnonmonotonicdots1", "Remove RGB non-monotonic dots", {}, false, false, {}, [p] {
                  p->RemoveRGBNonMonotonic();
                }});
      t.Add(m, {"MakeRGBcurvesmonotonous1", "Make RGB curves monotonous", {}, false, false, {}, [p] {
                  p->MakeRGBMonotonous();
                }});
    }
}

// Keys of the window that no menu shows (taken while no edit box has the focus).
void TVantorelMainForm::CreateKeyCommands(TCommandTable& t) {
  const Qt::Key toolKeys[8] = {Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_T, Qt::Key_Y, Qt::Key_U, Qt::Key_I};
  for (int32_t tool = 0; tool < 8; ++tool) {
    const std::string name = "ToolKey" + std::string(1, char(toolKeys[tool]));
    // Q steps on to the next sub-tool whenever it selects the tool it has.
    t.Add(nullptr, {name,
                    "Tool " + std::to_string(tool + 1),
                    {QKeySequence(Qt::KeyboardModifier::NoModifier | toolKeys[tool])},
                    false,
                    false,
                    {},
                    [this, tool] { EditorCommands->ToolKey(tool, tool == 0); }});
    // Shift with E, Y and U steps on to the tool's next sub-tool.
    if (tool == 2 || tool == 5 || tool == 6)
      t.Add(nullptr, {name + "Shift",
                      "Next sub-tool of tool " + std::to_string(tool + 1),
                      {QKeySequence(Qt::SHIFT | toolKeys[tool])},
                      false,
                      false,
                      {},
                      [this, tool] { EditorCommands->ToolKey(tool, true); }});
  }
  for (int32_t page = 0; page < PageItemCount; ++page) {
    const Qt::Key digit = Qt::Key(Qt::Key_1 + page);
    t.Add(nullptr, {"PageKey" + std::to_string(page + 1),
                    "Page " + std::to_string(page + 1),
                    {QKeySequence(Qt::KeyboardModifier::NoModifier | digit)},
                    false,
                    false,
                    {},
                    [this, page] {
                      if (!Pages->PageName(page).empty()) Pages->SelectPage(page);
                    }});
    t.Add(nullptr, {"PageSwitchKey" + std::to_string(page + 1),
                    "Page switch " + std::to_string(page + 1),
                    {QKeySequence(Qt::SHIFT | digit)},
                    false,
                    false,
                    {},
                    [this, page] { Pages->SetPageSwitch(page, !Pages->PageSwitch(page)); }});
  }
  t.Add(nullptr,
        {"ExternalLUTSwitchKey", "Ext. LUT on/off", {QKeySequence(Qt::SHIFT | Qt::Key_8)}, false, false, {}, [this] {
           EditorCommands->ToggleSwitchKey(8);
         }});
  t.Add(nullptr, {"MasterSwitchKey", "Master on/off", {QKeySequence(Qt::SHIFT | Qt::Key_9)}, false, false, {}, [this] {
                    EditorCommands->ToggleSwitchKey(9);
                  }});
}

void TVantorelMainForm::EditConvertToProfileCustom1Click(bool assign) {
  const std::string name = NewOpenFileDialog(this, "*.icc;*.icm|*.icc;*.icm", "");
  if (!name.empty()) DisplayColour->ApplyProfileFile(name, assign);
}

void TVantorelMainForm::Loadproofingprofile1Click() {
  const std::string name = NewOpenFileDialog(this, "*.icc;*.icm|*.icc;*.icm", "");
  if (!name.empty()) DisplayColour->LoadProofingProfile(name);
  UpdateProofingItems();
}

void TVantorelMainForm::UpdateProofingItems() {
  if (!Commands) return;
  if (QAction* a = Commands->Item("Loadproofingprofile1"))
    a->setText(QString::fromUtf8(MainSettings().LoadProofingCaption.c_str()));
  if (QAction* a = Commands->Item("Softproofing1")) a->setChecked(DisplayColor().SoftProofing);
  if (QAction* a = Commands->Item("Gamutwarning1")) a->setChecked(DisplayColor().GamutWarning);
  if (QAction* a = Commands->Item("FileMonitorCurrentprofileloaded"))
    a->setText(QString::fromUtf8(MonitorProfileCaption().c_str()));
  const int32_t mode = MainSettings().ICCMode;
  const char* modes[4] = {"Automaticcolorprofile1", "LoadColorProfile1", "Discardmonitorcolorprofile1",
                          "mnuDisableCMS"};
  for (int32_t i = 0; i < 4; ++i)
    if (QAction* a = Commands->Item(modes[i])) a->setChecked(mode == i);
  Commands->UpdateEnabled();
}

namespace {

TGlyphSwitch* CommandButton(QWidget* parent, const char* name, const char* caption, const char* hint,
                            TSwitchKind kind = skButton) {
  auto* b = new TGlyphSwitch(parent);
  b->setObjectName(name);
  b->SetName(name);
  b->SetKind(kind);
  b->SetCaption(caption);
  if (hint && *hint) b->setToolTip(QString::fromUtf8(Tr(hint).c_str()));
  return b;
}

}  // namespace

void TVantorelMainForm::CreateCommandButtons() {
  TCommandTable& t = *Commands;
  if (RGBCurvesPage) CreateCurvesCommandButtons(t);
  if (VolumePage && VolumePage->VolumePopupMenuGlyphSwitch) CreateVolumeCommandButton(t);
  if (Pages && Pages->ToolsPanel) CreateImageCommandButtons(t);
  CreateHiddenPageCommands();
}

// The Curves page's strip of curve operations.
void TVantorelMainForm::CreateCurvesCommandButtons(TCommandTable& t) {
  TRGBCurvesPage* p = RGBCurvesPage;
  struct TButton {
    const char* Name;
    const char* Caption;
    const char* Hint;
    std::function<void()> Run;
  };
  const TButton buttons[] = {
      {"CurvesTransposeGlyphSwitch", "Invert",
       "Invert (Transpose) RGB curves, so they will produce backward effect. Applying normal and inverted curves "
       "sequentially generally would produce original image.",
       [p] { p->CurvesTransposeGlyphSwitchClick(); }},
      {"CurvesSmoothGlyphSwitch", "Smooth", "Smooth RGB curve points to soften effect or reduce edgyness",
       [p] { p->CurvesSmoothGlyphSwitchClick(); }},
      {"CurvesMasterToRGBGlyphSwitch", "M->RGB",
       "Extract Luminance curve from RGB curves and put it into Master curve (and vise versa)",
       [p] { p->CurvesMasterToRGBGlyphSwitchClick(); }},
      {"CurvesAutoBlackButton", "Auto Black", "Set black point for RGB curves automatically",
       [p] { p->CurvesAutoBlackButtonClick(false); }},
      {"CurvesAutoWhiteButton", "Auto White", "Set white point for RGB curves automatically",
       [p] { p->CurvesAutoBlackButtonClick(true); }},
      {"RandomizeGlyphSwitch", "Randomize", "Generate random RGB curves. Current RGB curves will be lost.", {}},
      {"CurvesRGBInvertGlyphSwitch", "De-grade",
       "Build RGB curves to compensate grading or other color casts. Current curves settings will be lost.",
       [p] { p->CurvesRGBInvertGlyphSwitchClick(); }},
      {"CurvesGradeGlyphSwitch", "Grade", "", [this] { ChartMatch->CurvesGradeGlyphSwitchClick(); }},
  };
  for (const TButton& b : buttons) {
    TGlyphSwitch* button = CommandButton(p, b.Name, b.Caption, b.Hint);
    CurvesCommandButtons.push_back(button);
    if (b.Run) {
      TCommand c{b.Name, b.Caption, {}, false, false, {}, b.Run};
      if (std::string(b.Name) == "CurvesMasterToRGBGlyphSwitch") {
        c.Verb = "CURVESEXTRACTMASTER";
        c.WithArgument = [p](const std::string&) { return p->CurvesMasterToRGBGlyphSwitchClick(); };
      }
      t.Add(nullptr, std::move(c));
      t.Bind(button, b.Name);
    } else {
      // The same command as Edit > Curves > "Randomize curves".
      t.Bind(button, "Randomizecurves1");
    }
  }
  CurvesImportInvertedGlyphSwitch =
      CommandButton(p, "CurvesImportInvertedGlyphSwitch", "Inverted import",
                    "Degrade current loaded image before applying grading from other image.", skTumbler);
  CurvesCommandButtons.push_back(CurvesImportInvertedGlyphSwitch);
  if (ImageTools) ImageTools->CurvesTabSheetResize();
}

// The Volume page's "Make Luminance curve", beside its menu button.
void TVantorelMainForm::CreateVolumeCommandButton(TCommandTable& t) {
  TGlyphSwitch* b = CommandButton(VolumePage, "MakeLightnessCurveGlyphSwitch", "Make Luminance curve",
                                  "Create Luminance curve to compensate average brightness changes caused by volume");
  VolumePage->PlaceCommandButton(b);
  t.Add(nullptr, {"MakeLightnessCurveGlyphSwitch", "Make Luminance curve", {}, false, false, {}, [this] {
                    if (ModelCurvesPage) ModelCurvesPage->MakeLightnessCurveGlyphSwitchClick();
                  }});
  t.Bind(b, "MakeLightnessCurveGlyphSwitch");
}

// The image buttons: the pages' layout gives them their row.
void TVantorelMainForm::CreateImageCommandButtons(TCommandTable& t) {
  QWidget* panel = Pages->ToolsPanel;
  TGlyphSwitch* open = CommandButton(panel, "LoadImageButton", "Load image", "Open image file");
  t.Bind(open, "MenuFileLoadimage1");
  TGlyphSwitch* paste = CommandButton(panel, "PasteImageGlyphSwitch", "Paste", "Paste image from clipboard");
  t.Add(nullptr,
        {"PasteImageGlyphSwitch", "Paste", {}, false, false, {}, [this] { Files->PasteImageGlyphSwitchClick(); }});
  t.Bind(paste, "PasteImageGlyphSwitch");
  TGlyphSwitch* save3d =
      CommandButton(panel, "SaveTo3dLutButton", "Save 3DLUT", "Compile and save 3DLUT file with current adjustments");
  t.Bind(save3d, "Export3DLUTFile1");
  TGlyphSwitch* fromPs = CommandButton(
      panel, "ImageFromPhotoshopGlyphSwitch", "Image from PS",
      "Load current document from Photoshop. Ctrl-click (Cmd-click on Mac) to load it as reference. Shift-click to "
      "load selection or layer mask as alpha channel.");
  t.Add(nullptr, {"ImageFromPhotoshopGlyphSwitch", "Image from PS", {}, false, false, {}, [this] {
                    Exchange->ImageFromPhotoshopButtonClick(KeyStateDown(VK_CONTROL), KeyStateDown(VK_SHIFT));
                  }});
  t.Bind(fromPs, "ImageFromPhotoshopGlyphSwitch");
  TGlyphSwitch* toPs = CommandButton(
      panel, "LutToPhotoshopGlyphSwitch", "LUT to PS",
      "Create a Color Lookup layer with 3DLUT in a currently open Photoshop document. Shift-Click to send mask as "
      "selection. Alt-Click to send with custom name.");
  t.Bind(toPs, "Send3DLUTtoPhotoshop1");
  TGlyphSwitch* saveImage =
      CommandButton(panel, "SaveImageButton", "Save image", "Save the image processed with current LUT");
  t.Add(nullptr, {"SaveImageButton", "Save image", {}, false, false, {}, [this] { Exchange->SaveImage1Click(); }});
  t.Bind(saveImage, "SaveImageButton");
  MainButtons = {open, paste, save3d, fromPs, toPs, saveImage};
  Pages->FormResize();
}

void TVantorelMainForm::CreateHiddenPageCommands() {
  TCommandTable& t = *Commands;
  // "Basic": the second group of the external LUT. Its selector has no
  // controller: the position always comes from the Ext. LUT panel's own.
  if (QWidget* basic = MasterControls.BasicPage) {
    auto* mode = new TQelComboBoxController(basic);
    mode->setObjectName("QelComboBoxController1");
    mode->SetName("QelComboBoxController1");
    mode->setGeometry(4, 30, 160, 20);
    mode->SetCaption("Off;Input;Middle;Output;Mask;Masked alt.");
    mode->SetSelectorPosition(0);
    mode->OnChange = [this](TController*) { ExtLut->UtilityLUTModeComboBoxChange(); };
    BasicLutModeSelector = mode;
    struct TButton {
      const char* Name;
      const char* Caption;
      int32_t X, W;
      const char* Command;
    };
    const TButton buttons[] = {{"GlyphSwitch1", "Load LUT...", 168, 80, "LoadUtilityLutButton"},
                               {"DisplayLUTPrevGlyphSwitch", "<", 252, 24, "ExtLutPrevGlyphSwitch"},
                               {"DisplayLUTNextGlyphSwitch", ">", 280, 24, "ExtLutNextGlyphSwitch"},
                               {"DisplayLUTMenuGlyphSwitch", "...", 308, 24, "ExtLUTMenuGlyphSwitch"}};
    t.Add(nullptr, {"LoadUtilityLutButton", "Load LUT...", {}, false, false, {}, [this] {
                      ExtLut->LoadUtilityLutButtonClick();
                    }});
    t.Add(nullptr, {"ExtLutPrevGlyphSwitch", "<", {}, false, false, {}, [this] {
                      ExtLut->ExtLutPrevGlyphSwitchClick(TExtLutStep::Previous);
                    }});
    t.Add(nullptr, {"ExtLutNextGlyphSwitch", ">", {}, false, false, {}, [this] {
                      ExtLut->ExtLutPrevGlyphSwitchClick(TExtLutStep::Next);
                    }});
    t.Add(nullptr, {"ExtLUTMenuGlyphSwitch", "Ext. LUT menu", {}, false, false, {}, [this] {
                      ExtLut->ExtLUTMenuGlyphSwitchClick();
                    }});
    for (const TButton& b : buttons) {
      TGlyphSwitch* button = CommandButton(basic, b.Name, b.Caption, "");
      button->setGeometry(b.X, 30, b.W, 20);
      t.Bind(button, b.Command);
    }
    // The group's on/off switch is the mask curve's enable switch.
    if (TGlyphSwitch* on = MasterControls.DisplayLUTGlyphSwitch)
      on->OnClick = [this](TController* s) { DisplayLUTGlyphSwitchClick(s); };
  }
  // "Discrete Colors": "Total" makes each node follow its nearest colour.
  if (QWidget* discrete = MasterControls.DiscreteColorsPage) {
    TGlyphSwitch* total = CommandButton(discrete, "ModeTotalRadioButton", "Total", "", skTumbler);
    total->setGeometry(200, 110, 80, 20);
    MasterControls.ModeTotalRadioButton = total;
    t.Add(nullptr,
          {"ModeTotalRadioButton", "Total", {}, false, false, {}, [this] { Doc.UpdateImage(true, false); }});
    t.Bind(total, "ModeTotalRadioButton");
  }
}

void TVantorelMainForm::DisplayLUTGlyphSwitchClick(TController* sender) {
  if (MaskPage) MaskPage->MaskEnableCurveGlyphSwitchClick(sender);
}

bool TVantorelMainForm::ColorCheckerMatchGlyphSwitchClick(bool shift, bool alt, bool ctrl) {
  if (!ChartPanel || !Doc.Preset) {
    PlainMessageBox("Chart matching is not available in this version");
    return false;
  }
  // A chart is matched on the photo that shows it; the swatches need none.
  if (!ChartPanel->Swatches() && Doc.SourceImage.IsEmpty()) {
    PlainMessageBox(Tr("To use this function, please load the image first."));
    return false;
  }
  TColorPairs pairs;
  bool chartSampled = false;
  try {
    chartSampled = Chart && Chart->SampleChartPairs(pairs);
  } catch (const std::exception&) {
    ChartMatch->SamplingFailed();
    return false;
  }
  if (!ChartMatch->Match(pairs, chartSampled, shift, alt, ctrl)) return false;
  if (Chart) Chart->CalculateColorCheckerDeltaE();
  return true;
}
