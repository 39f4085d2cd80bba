// The external LUT's part: loading, the panel's read-out and handlers, the
// menu, the commands that change the LUT in place and those that replace the
// whole preset with or by it.

#include "app/commands/ExtLutCommands.h"

#include <QAction>
#include <QListWidget>
#include <QDockWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>

#include <lcms2.h>

#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "app/commands/DecomposeCommands.h"
#include "app/commands/UndoCommands.h"
#include "app/document/DocumentLut.h"
#include "app/document/ExtLutFolder.h"
#include "app/document/PreferencesModel.h"
#include "app/document/Texts.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/Page.h"
#include "app/pages/WindowLayout.h"
#include "app/document/PresetFiles.h"
#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "base/ImageHolder.h"
#include "base/MiscPortable.h"
#include "base/TextLineDecoder.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorMatrices.h"
#include "colour/LibColorSpaces.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "io/Images_FreeImage.h"
#include "lut/LUTConversions.h"
#include "lut/LUTMasks.h"
#include "lut/LutTextLines.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/ThreeDLLut.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "platform/PlatformMessages.h"
#include "platform/widgets/QtListViews.h"

namespace {

namespace fs = std::filesystem;

// The positions of the selector "Input;After WB;Middle;Output;Mask;Masked alt.".
constexpr int32_t PositionInput = 0;
// Positions are indexes into that list, counted from zero: Input is 0, After WB 1, Middle 2,
// Output 3, Mask 4 and Masked alt. 5. A change in the order of the selector's entries has to be
// followed here.
constexpr int32_t PositionOutput = 3;
constexpr int32_t PositionMaskedAlt = 5;

// A LUT read from a file is named after its path; one compiled here has no path and gets this name
// instead, both when it is compiled in place and when it is swapped.
constexpr const char* CompiledLutName = "Compiled 3DLUT from Vantorel";

// An open profile closed when it goes.
struct TProfile {
  // Null is allowed and is then not closed, so a failed open can be wrapped first and tested
  // afterwards.
  cmsHPROFILE Handle = nullptr;
  explicit TProfile(cmsHPROFILE h) : Handle(h) {}
  ~TProfile() {
    if (Handle) cmsCloseProfile(Handle);
  }
  // A copy would close the same handle a second time, so the handle has exactly one owner.
  TProfile(const TProfile&) = delete;
  TProfile& operator=(const TProfile&) = delete;
};

// The image profile the LUT readers work in; null (sRGB) without one.
cmsHPROFILE OpenImageProfile(const TICCProfileBlob& blob) {
  // Null also comes back when the blob has data that cannot be opened as a profile, so callers
  // meet the same null in both cases.
  if (!blob.HasData()) return nullptr;
  return cmsOpenProfileFromMem(blob.Data.data(), blob.Size());
}

// XYZ (D50) to linear RGB of the working space's primaries, with the D50
// white: the camera-space tables a profile's forward matrix is carried into.
bool XYZToWorkingRGB(int workingSpace, TMixerMatrix& m) {
  // The white is given as XYZ from the chromaticity x = 0.3457, y = 0.3585: X = x / y = 0.9643, Y
  // = 1 and Z = (1 - x - y) / y = 0.8251. For a working space other than these two the result is
  // false and m is left as it came in.
  if (workingSpace == 5)
    CreateRGBtoXYZ(m, 0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f, 0.3457f / 0.3585f, 1.0f,
                   (1.0f - 0.3457f - 0.3585f) / 0.3585f);
  else if (workingSpace == 0)
    CreateRGBtoXYZ(m, 0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3457f / 0.3585f, 1.0f,
                   (1.0f - 0.3457f - 0.3585f) / 0.3585f);
  else
    return false;
  // CreateRGBtoXYZ builds the table from RGB to XYZ; the inversion gives the direction the caller
  // needs.
  InvertMatrix(m);
  return true;
}

}  // namespace

// ---- loading ----

TExtLutCommands::TExtLutCommands(TVantorelDocument& doc, TRecentFiles& recentLuts, TUndoCommands& undo,
                                 TDecomposeCommands& decompose, QWidget* window)
    : QObject(window), FDoc(doc), FRecentLuts(recentLuts), FUndo(undo), FDecompose(decompose), FWindow(window) {}

// Call it once for each panel: Qt keeps every connection made, so a second call with the same
// panel would run each handler twice per signal. Null takes the panel away, and the read-out and
// the pop-up menu then do without it.
void TExtLutCommands::SetPanel(TExtLutPanel* panel) {
  FPanel = panel;
  if (!panel) return;
  connect(panel, &TExtLutPanel::SwitchClicked, this, &TExtLutCommands::ExternalLUTGlyphSwitchClick);
  connect(panel, &TExtLutPanel::SwitchChanged, this, &TExtLutCommands::ExternalLUTGlyphSwitchChange);
  connect(panel, &TExtLutPanel::StageChosen, this, &TExtLutCommands::UtilityLUTModeComboBoxChange);
  connect(panel, &TExtLutPanel::LoadClicked, this, &TExtLutCommands::LoadUtilityLutButtonClick);
  connect(panel, &TExtLutPanel::StepRequested, this, &TExtLutCommands::ExtLutPrevGlyphSwitchClick);
  connect(panel, &TExtLutPanel::BlendChanged, this, &TExtLutCommands::ExtLutBlendScrollBarChange);
  connect(panel, &TExtLutPanel::MenuClicked, this, &TExtLutCommands::ExtLUTMenuGlyphSwitchClick);
}

// A single level gives no interval to interpolate in, so a usable grid starts at two levels, and
// all three channel tables must exist.
bool TExtLutCommands::HasNodes(const T3DLut& lut) { return lut.NumLevels > 1 && lut.R && lut.G && lut.B; }

// The load and the step that finishes it both ask here, so the stage that gets the LUT is also the
// one switched on. The result can be null, and callers test it.
TExternalLUT* TExtLutCommands::Target() const {
  if (!FDoc.Preset) return nullptr;
  // In the block-diagram mode the current block, when it is an external LUT.
  if (FDoc.Preset->Mode == 2 && FDoc.Preset->Chain)
    if (auto* unit = dynamic_cast<TExternalLUT*>(FDoc.Preset->Chain->GetActiveEffect())) return unit;
  return FDoc.Preset->ExternalLUT;
}

bool TExtLutCommands::LoadExtLutFile(const std::string& fileName) {
  // Remembered before the file is checked, so the open dialog's folder and the previous/next
  // commands go on from this file even when it fails to load.
  FileName = fileName;
  std::error_code ec;
  // The error_code overload does not throw: a missing path, a folder or an unreadable location all
  // give false and end in the message.
  if (!fs::is_regular_file(fileName, ec)) {
    PlainMessageBox(Tr("File not found: ") + fileName);
    return false;
  }
  std::string bytes;
  // The size is tested first, so a file over the limit is not read into memory. When file_size
  // fails it returns the largest value of its type and sets ec, and either of these leads to the
  // message.
  if (fs::file_size(fileName, ec) > MaxLutPresetFileSize || ec || !vantorel::detail::ReadWholeFile(fileName, bytes)) {
    PlainMessageBox(Tr("Failed to load LUT from ") + fileName);
    return false;
  }
  return LoadExtLutFromStream(bytes, fileName);
}

namespace {

// What a LUT file gave: its nodes, the preset lines it carries and, for a
// camera profile, the profile's colour matrix.
struct TExtLutRead {
  T3DLut Lut;
  // Filled by the 3DL and Cube readers only; for the other formats it stays empty, and the stage
  // then ends up without a preset.
  TBlobList PresetLines;
  bool Ok = false;
  // Set only after the DCP reader has succeeded, so the matrix is not used while it still holds
  // its zeros.
  bool Dcp = false;
  double Matrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The reader of the file's format; false when the load ends here (already
// reported), otherwise Read.Ok tells whether the reader succeeded.
bool ReadExtLut(const TVantorelDocument& doc, const std::string& bytes, const std::string& fileName,
                TExtLutRead& read) {
  const TPreferencesModel& prefs = VantorelPreferences();
  // Opened before the format is known, though only the ICC and DCP readers take it. The wrapper
  // closes it on every return below and also when a reader throws.
  const TProfile imageProfile(OpenImageProfile(doc.SourceProfile));
  switch (ExtLutFormatFor(fileName)) {
    case TExtLutFormat::ICC:
      read.Ok = ICCTo3DLUTFromStream(bytes, fileName, read.Lut, imageProfile.Handle, true,
                                     static_cast<TGammaProfileId>(doc.CurrentCalculationSettings().WorkingColorSpace),
                                     prefs.Checked("InputICCForCaptureOneCheckBox"));
      return true;
    case TExtLutFormat::Image: {
      TImage64Holder image;
      // Decoding the picture and reading it as a LUT are separate steps. A picture that cannot be
      // decoded is reported here and ends the load with false; one that decodes but is no LUT
      // leaves with true and Ok unset.
      if (!LoadImage64FromStream(bytes, image.I, fileName, false, 1.0f)) {
        PlainMessageBox(Tr("Failed to load LUT from ") + fileName);
        return false;
      }
      // The file name alone decides which of the two picture layouts is assumed; the pixels are
      // not examined for it.
      read.Ok = IsGPUImageLutName(fileName) ? LoadFromGPUImage(read.Lut, image.I, true)
                                            : LoadFromHaldImage(read.Lut, image.I, true);
      return true;
    }
    case TExtLutFormat::VRS: {
      std::istringstream stream(bytes, std::ios::binary);
      read.Ok = read.Lut.LoadFromLCBStream(stream);
      return true;
    }
    case TExtLutFormat::ThreeDL:
      read.Ok = LoadFrom3DL(&read.Lut, bytes, fileName, true, true, read.PresetLines);
      return true;
    case TExtLutFormat::DCP:
      read.Ok = LoadFromDCP(read.Lut, std::string_view(bytes), fileName, prefs.Checked("DCPApplyHueSatCheckBox"),
                            imageProfile.Handle, read.Matrix);
      read.Dcp = read.Ok;
      return true;
    case TExtLutFormat::Cube:
      read.Ok = LoadFromCube(&read.Lut, bytes, fileName, true, true, read.PresetLines);
      return true;
    case TExtLutFormat::Unknown:
      ShowMessageLogged(Tr("Can't load LUT, unknown file type: ") + fileName);
      return false;
  }
  // Reached only by a value outside the enumerators, as each case above returns by itself.
  return false;
}

// The stage's LUT becomes the file's, named after it.
void TakeExtLut(TVantorelDocument& doc, TExternalLUT& target, const TExtLutRead& read, const std::string& fileName) {
  // The pause lasts until the function returns, so nodes, name, profile, gamma and carried preset
  // change under one pause.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  T3DLut& lut = target.Lut;
  lut.CopyFrom(&read.Lut);
  // Name, profile and gamma are set after CopyFrom, so these values stand whatever the copy did
  // with the same fields.
  lut.Name = fileName;
  lut.ImageProfile = read.Lut.ImageProfile;
  lut.InputGamma = read.Lut.InputGamma;
  // The preset the file carries stays with the LUT as it was written;
  // it is read only through the preset reader when asked for.
  lut.Settings.reset();
  // Without lines Settings stays null, and that is how the read-out, the swap and the preset
  // loading tell a LUT that carries no preset.
  if (read.PresetLines)
    lut.Settings = std::make_unique<std::stringstream>(DecodeTextLinesToStream(*read.PresetLines),
                                                       std::ios::in | std::ios::out | std::ios::binary);
}

}  // namespace

// A camera profile's matrix goes into the channel mixer, the LUT to the end.
void TExtLutCommands::SetMixerFromProfileMatrix(const double (&matrix)[9]) {
  TVantorelDocument& doc = FDoc;
  TMixerMatrix m;
  // The nine values are stored row by row: i = 5, for example, goes to row 5 / 3 = 1, column 5 % 3
  // = 2.
  for (int i = 0; i < 9; ++i) m.At(i / 3, i % 3) = matrix[i];
  TMixerMatrix table;
  // Only the two working spaces known to XYZToWorkingRGB change the matrix; with the others it
  // goes to the mixer as the profile gave it.
  if (XYZToWorkingRGB(doc.CurrentCalculationSettings().WorkingColorSpace, table)) PremultiplyMatrix(m, table);
  // While the count is above zero UtilityLUTModeComboBoxChange stops before the read-out, the
  // image and the undo step, so a selector that reports the new position adds no step of its own.
  // Each raise needs its matching decrement on every way out.
  ++doc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    doc.Preset->ExternalLUTPosition->SetValue(PositionOutput);
    if (TChannelMixerAdjustments* mixer = doc.Preset->ChannelMixer) {
      ChannelMixerToGridBox(m, mixer->ChannelMixerGrid->Lattice.get(), true, mixer->CameraCalibration->Value == 1);
      mixer->Enabled->SetBoolean(true);
    }
    // Comes after both the new position and the mixer's switch, so the rebuild sees the two
    // changes together.
    doc.Preset->Rebuild();
  }
  emit PageSwitchSet(piChannels, true);
  --doc.UpdateLockCount;
  // The page's read-outs follow the matrix it now shows.
  emit ChannelMixerChanged();
}

// Nothing in the document changes until the file has been read and found to hold nodes; a failure
// before that leaves the stage with its old LUT. Success here neither switches the stage on nor
// adds an undo step: FinishExternalLoad does both.
bool TExtLutCommands::LoadExtLutFromStream(const std::string& bytes, const std::string& fileName) {
  FileName = fileName;
  TExternalLUT* target = Target();
  if (!target) return false;
  TExtLutRead read;
  // The readers write into the local result, so when one throws half-way the partial nodes are
  // dropped with it.
  try {
    if (!ReadExtLut(FDoc, bytes, fileName, read)) return false;
  } catch (const std::exception&) {
    PlainMessageBox(Tr("Failed to load LUT from ") + fileName);
    return false;
  }
  // A reader's own success is not enough: a grid of one level or with a missing channel is refused
  // as well, since the stage could not apply it.
  if (!read.Ok || !HasNodes(read.Lut)) return false;
  TakeExtLut(FDoc, *target, read, fileName);
  // Runs after the LUT is in place and moves the stage to Output, so the mixer's matrix and the
  // profile's LUT come into use together.
  if (read.Dcp) SetMixerFromProfileMatrix(read.Matrix);
  UpdateExtLutInfo();
  emit SignalPathChanged();
  if (FDoc.Preset->Chain) FDoc.Preset->Chain->InvalidateActiveBlock();
  FDoc.InvalidateLutStages(1);
  return true;
}

// The common end of the load commands. The callers run the load while building the arguments, so
// it is over by now, and with loaded false neither the switch, the recent files nor the undo list
// is touched.
bool TExtLutCommands::FinishExternalLoad(bool loaded, const std::string& fileName, const std::string& caption) {
  if (!loaded) return false;
  ++FDoc.UpdateLockCount;
  if (TExternalLUT* unit = Target()) {
    const auto pause = FDoc.PauseCalculator();
    unit->ExtLUTSwitch->SetBoolean(true);
  }
  --FDoc.UpdateLockCount;
  // Only files that loaded get here, so the recent list takes in no file that failed.
  FRecentLuts.Add(fileName);
  FillRecentLutsMenu();
  emit SignalPathChanged();
  FDoc.InvalidateLutStages(0);
  FDoc.UpdateImage(true, false);
  // Added last, once the LUT is in and its switch is on, so that one step stands for the whole
  // load.
  FDoc.AddUndoStep(caption, false);
  return true;
}

bool TExtLutCommands::LoadExternalLUT(const std::string& fileName) {
  return FinishExternalLoad(LoadExtLutFile(fileName), fileName, Tr("Load External LUT from ") + fileName);
}

// For bytes that are already in memory. The name still matters: its type picks the reader, it
// becomes the LUT's name and it goes into the recent list.
bool TExtLutCommands::LoadExternalLUTFromStream(const std::string& bytes, const std::string& fileName) {
  return FinishExternalLoad(LoadExtLutFromStream(bytes, fileName), fileName, Tr("Load External LUT from ") + fileName);
}

void TExtLutCommands::LoadUtilityLutButtonClick() {
  const std::string masks = "*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp";
  // The filter is a chain of label|pattern pairs. The joined masks serve as both the text and the
  // pattern of the first pair, so a new type is added to them once.
  const std::string filter = "All LUT types (" + masks + ")|" + masks +
                             "|3DL files (*.3dl)|*.3dl|Cube files (*.cube)|*.cube|Abstract and Input ICC profiles "
                             "(*.icc; *.icm)|*.icc;*.icm|HALD images (*.png;*.tif;*.tiff)|*.png;*.tif;*.tiff|*.*|*.*";
  const std::string folder = FileName.empty() ? std::string() : fs::path(FileName).parent_path().string();
  const std::string chosen = NewOpenFileDialog(FWindow, filter, folder);
  // An empty name means the dialog was cancelled; the remembered file and the LUT stay as they
  // were.
  if (chosen.empty()) return;
  FinishExternalLoad(LoadExtLutFile(chosen), chosen,
                     Tr("Load External LUT from ") + fs::path(chosen).filename().string());
}

// ---- the read-out ----

void TExtLutCommands::UpdateExtLutInfo() {
  const TExternalLUT* unit = Target();
  const T3DLut* lut = unit ? &unit->Lut : nullptr;
  const bool hasPreset = lut && lut->Settings;
  // -1 means no preset at all, which keeps that case apart from a carried preset of zero bytes.
  int64_t presetBytes = -1;
  if (hasPreset) presetBytes = static_cast<int64_t>(lut->Settings->str().size());
  // Done before the panel test, so the menu item follows the LUT even when there is no panel. The
  // item itself is null until CreatePopupMenu has run.
  if (DeleteExternalLUTPreset1) DeleteExternalLUTPreset1->setVisible(hasPreset);
  if (!FPanel) return;
  FPanel->ShowLutName(lut ? lut->Name : std::string(), !lut || !HasNodes(*lut), presetBytes);
  // The start-up colour wheel, through the LUT when it has one.
  if (FDoc.Images32.size() > 6 && FDoc.Images32[6]->Data) {
    // Index 6 needs at least seven images, hence the size test first. The LUT is applied to a
    // copy, so the wheel stays unprocessed and the next read-out does not apply one LUT on top of
    // another.
    const TImage32& wheel = *FDoc.Images32[6];
    TImage32Holder picture(wheel.Width, wheel.Height);
    TImage32::Copy(*picture, wheel);
    if (lut && HasNodes(*lut)) lut->ProcessImage(wheel, *picture, false);
    // QImage only refers to the pixels here, so picture has to outlive it. The scaled pixmap holds
    // its own pixels and can stay in the label after picture is gone. Four bytes a pixel give the
    // row length.
    const QImage image(reinterpret_cast<const uchar*>(picture->Data), picture->Width, picture->Height,
                       picture->Width * 4, QImage::Format_RGB32);
    FPanel->ExternalLutImage->setPixmap(
        QPixmap::fromImage(image.scaled(75, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  }
}

// ---- panel handlers ----

void TExtLutCommands::UtilityLUTModeComboBoxChange() {
  FDoc.MarkChanged();
  {
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    // The position decides where the stage sits, so the preset is rebuilt even while updates are
    // locked; only the steps after the lock test are left to the holder of the lock.
    if (FDoc.Preset) FDoc.Preset->Rebuild();
  }
  FDoc.InvalidateLutStages(0);
  if (FDoc.UpdateLockCount > 0) return;
  emit PagesChanged();
  UpdateExtLutInfo();
  emit SignalPathChanged();
  FDoc.UpdateImage(true, false);
  FDoc.AddUndoStep(Tr("Switch External LUT Mode"), false);
}

void TExtLutCommands::ExternalLUTGlyphSwitchClick() {
  // Two signals share the switch: the click only adds the undo step, captioned by the state the
  // switch has now, while ExternalLUTGlyphSwitchChange recalculates and redraws. A missing preset
  // or stage reads as off.
  const bool on = FDoc.Preset && FDoc.Preset->ExternalLUT && FDoc.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean();
  FDoc.AddUndoStep(on ? Tr("Switch Ext. LUT On") : Tr("Switch Ext. LUT Off"), false);
}

void TExtLutCommands::ExternalLUTGlyphSwitchChange() {
  FDoc.InvalidateLutStages(0);
  FDoc.UpdateImage(true, false);
}

void TExtLutCommands::ExtLutBlendScrollBarChange(int32_t tag) {
  if (FDoc.Preset && FDoc.Preset->Chain && FDoc.Preset->ExternalLUT)
    FDoc.Preset->Chain->ResetCache(FDoc.Preset->ExternalLUT);
  // The tag comes from the panel and takes the place of the fixed 0 used by the other handlers.
  // The stage's cached result has to go first, as it was made with the old blend. No undo step is
  // added here.
  FDoc.InvalidateLutStages(tag);
  FDoc.UpdateImage(true, false);
}

void TExtLutCommands::ExtLutPrevGlyphSwitchClick(TExtLutStep step) {
  // Stepping needs a file to start from, so before the first load this does nothing.
  if (FileName.empty()) return;
  const TExtLutStepResult found = StepExtLutFolder(FileName, step, IndexDrawFrom(RandomEngine));
  // Nothing suitable in the folder: FileName is left alone, so the next try starts from the same
  // file.
  if (found.File.empty()) {
    emit Note(Tr(ExtLutStepFailureText(step)));
    return;
  }
  FileName = found.File;
  LoadExternalLUT(found.File);
  FDoc.UpdateImage(true, false);
}

void TExtLutCommands::ExtLUTMenuGlyphSwitchClick() {
  if (!FPopupMenu) return;
  // The menu opens at the panel's button, or at the window's top left corner when there is no
  // panel.
  const QWidget* at = FPanel ? static_cast<QWidget*>(FPanel->ExtLUTMenuGlyphSwitch) : FWindow;
  FPopupMenu->popup(at->mapToGlobal(QPoint(0, 0)));
}

// ---- commands ----

void TExtLutCommands::ResetExternalLUT1Click() {
  if (!FDoc.Preset || !FDoc.Preset->ExternalLUT) return;
  {
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    T3DLut& lut = FDoc.Preset->ExternalLUT->Lut;
    lut.FreeData();
    lut.Settings.reset();
    lut.Name.clear();
    // With zero levels HasNodes is false, and the swap takes the stage as empty instead of
    // refusing it for lack of a preset. The stage's position and switch are not touched.
    lut.NumLevels = 0;
  }
  FDoc.AddUndoStep(Tr("Reset External LUT"), false);
  FDoc.InvalidateLutStages(0);
  UpdateExtLutInfo();
  emit SignalPathChanged();
  FDoc.UpdateImage(true, false);
}

void TExtLutCommands::DeleteExternalLUTPreset1Click() {
  if (!FDoc.Preset || !FDoc.Preset->ExternalLUT) return;
  // Only the carried preset goes. The nodes stay, so the picture is the same and no stage is
  // invalidated. From here on a LUT of three or more levels is refused by the swap.
  FDoc.Preset->ExternalLUT->Lut.Settings.reset();
  UpdateExtLutInfo();
  emit SignalPathChanged();
  FDoc.AddUndoStep(Tr("Delete External LUT Preset"), false);
}

void TExtLutCommands::ProcessExtLUTbyitselfDoubleeffect1Click() {
  if (!FDoc.Preset || !FDoc.Preset->ExternalLUT || !HasNodes(FDoc.Preset->ExternalLUT->Lut)) return;
  {
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    T3DLut& ext = FDoc.Preset->ExternalLUT->Lut;
    // The call works from a separate copy of the nodes, so it does not read the table it is
    // changing. The copy goes at the end of the block, and what lasts is in ext.
    T3DLut copy;
    copy.CopyFrom(&ext);
    ProcessLutByLutCubic(copy, ext, copy, 1.0f);
  }
  FDoc.InvalidateLutStages(0);
  FDoc.AddUndoStep(Tr("Process Ext. LUT by itself (Double effect)"), false);
  UpdateExtLutInfo();
  emit SignalPathChanged();
  FDoc.UpdateImage(true, false);
}

void TExtLutCommands::ConvertLUTsRGBProphotoClick(int32_t target) {
  // The target is the row's index in the conversion submenu: 0 AdobeRGB, 1 MelissaRGB, 2 ProPhoto.
  // Any other value gives null, so the early return below has no profile to close.
  cmsHPROFILE to = target == 0   ? CreateAdobeRGBProfile()
                   : target == 1 ? CreateMelissaRGBProfile()
                   : target == 2 ? CreateProPhotoProfile()
                                 : nullptr;
  if (target < 0 || target > 2) {
    PlainMessageBox(Tr("Incorrect ConvertLUT call. Please contact support about this problem"));
    return;
  }
  // From here on both profiles are closed on every return, including the one taken when the LUT is
  // empty or a profile could not be created.
  const TProfile destination(to);
  const TProfile source(cmsCreate_sRGBProfile());
  if (!FDoc.Preset || !FDoc.Preset->ExternalLUT || !HasNodes(FDoc.Preset->ExternalLUT->Lut) || !destination.Handle ||
      !source.Handle)
    return;
  {
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    ConvertLUTProfile(FDoc.Preset->ExternalLUT->Lut, source.Handle, destination.Handle);
  }
  FDoc.InvalidateLutStages(0);
  FDoc.AddUndoStep(Tr("Convert Ext. LUT color profile"), false);
  UpdateExtLutInfo();
  emit SignalPathChanged();
  FDoc.UpdateImage(true, false);
}

// Adds no undo step: it only brings the calculation, the read-out and the picture in line with a
// LUT that has already been changed.
void TExtLutCommands::ExtLutChangedInPlace() {
  FDoc.InvalidateLutStages(0);
  UpdateExtLutInfo();
  emit SignalPathChanged();
  FDoc.UpdateImage(true, false);
}

// ---- commands on the whole preset ----

void TExtLutCommands::CompileLUTandloaditasexternalLUT1andResetClick(bool reset) {
  if (!FDoc.Preset) return;
  ++FDoc.UpdateLockCount;
  // Compiled before the reset, which would otherwise clear the very adjustments that are to go
  // into the LUT.
  std::unique_ptr<T3DLUTWithStatistics> compiled = CompileDocumentLut(FDoc, ExportLutSize(FDoc), true);
  if (compiled) {
    if (reset) emit PresetResetWanted(false);
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    // At Input, 0, the compiled LUT comes ahead of whatever adjustments the preset still has.
    // Position, switch, nodes and name are all set before the one rebuild.
    FDoc.Preset->ExternalLUTPosition->SetValue(PositionInput);
    FDoc.Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(true);
    FDoc.Preset->ExternalLUT->Lut.CopyFrom(compiled.get());
    FDoc.Preset->ExternalLUT->Lut.Name = CompiledLutName;
    FDoc.Preset->Rebuild();
  }
  --FDoc.UpdateLockCount;
  // Tested only after the lock count is back down. A failed compilation has changed nothing in the
  // preset, so there is nothing to announce or undo.
  if (!compiled) return;
  emit PresetControlsStale();
  UpdateExtLutInfo();
  emit SignalPathChanged();
  FDoc.AddUndoStep(Tr("Compile 3DLUT to external LUT"), false);
  FDoc.InvalidateLutStages(0);
  FDoc.UpdateImage(true, false);
  emit PagesChanged();
}

// One swap of the current adjustments with the external LUT.
struct TExtLutCommands::TLutSwap {
  // Empty when the LUT carries none; the preset is then reset instead of loaded.
  std::string Embedded;              // the preset the external LUT carries
  int32_t Position = PositionInput;  // the stage's position before the swap
  // Read before the swap starts, because SwitchOffForSwap may switch the stage off.
  bool WasOn = false;
  bool Masked = false;  // the masked variant: "Masked alt." with the mask on
  int32_t Size = 0;
  std::string Before;  // the whole preset, put back when the swap fails
  bool MasterOn = false;
  // Holds the grand master from KeepMaster to RestoreMaster, across the loading of the other
  // preset.
  std::stringstream Master{std::ios::in | std::ios::out | std::ios::binary};
  // Null until the compilation succeeds, and LoadSwappedPreset takes null as failure.
  std::unique_ptr<T3DLUTWithStatistics> Compiled;
};

namespace {

// The stage, the mask (for the masked variant) and the grand master are
// off while the adjustments are compiled. The grand master stays as the
// user set it: it is kept aside and put back over whatever the embedded
// preset holds.
void SwitchOffForSwap(TVantorelPreset& preset, bool& masterOn, int32_t position) {
  // Only the two ends are switched off. A stage at Middle, 2, for example, keeps its switch during
  // the compilation.
  if (position == PositionInput || position == PositionOutput) preset.ExternalLUT->ExtLUTSwitch->SetBoolean(false);
  masterOn = preset.Master && preset.Master->MasterSwitch->GetBoolean();
  if (preset.Master) preset.Master->MasterSwitch->SetBoolean(false);
}

void KeepMaster(TVantorelPreset& preset, bool masterOn, std::stringstream& kept) {
  if (!preset.Master) return;
  // The user's switch state is put back just for the saving, so the kept copy holds it, and is
  // then taken off again.
  preset.Master->MasterSwitch->SetBoolean(masterOn);
  preset.Master->SaveToStream(kept);
  preset.Master->MasterSwitch->SetBoolean(false);
}

void RestoreMaster(TVantorelPreset& preset, bool masterOn, std::stringstream& kept) {
  if (!preset.Master) return;
  // Reading starts at the beginning of what KeepMaster wrote. The switch is set once more after
  // the load, so it ends as the user had it.
  kept.seekg(0);
  preset.Master->LoadFromStream(kept);
  preset.Master->MasterSwitch->SetBoolean(masterOn);
}

// The compiled LUT goes to the other end of the chain.
void InstallCompiledLut(TVantorelPreset& preset, int32_t position, bool wasOn, bool masked,
                        const T3DLUTWithStatistics& compiled) {
  TExternalLUT& unit = *preset.ExternalLUT;
  // In the masked variant the mask is inverted, so the compiled LUT and the adjustments now loaded
  // trade the areas they apply to.
  if (masked) {
    preset.Mask->Invert->SetBoolean(!preset.Mask->Invert->GetBoolean());
    preset.ExternalLUTPosition->SetValue(PositionMaskedAlt);
  }
  unit.ExtLUTSwitch->SetBoolean(true);
  // The LUT carries the adjustments it was compiled from, so that a
  // second swap brings them back.
  unit.Lut.CopyFrom(&compiled);
  unit.Lut.Name = CompiledLutName;
  // Only a mask that covers everything is narrowed to leave out the external LUT; any other
  // destination chosen in the preset stays.
  auto moveMaskDestination = [&] {
    if (preset.MaskDestination->Value == mdAll) preset.MaskDestination->SetValue(mdAllExceptExtLUT);
  };
  // The position is the one from before the swap, not the one the embedded preset brought. Input,
  // 0, becomes Output, 3, and 3 becomes 0, so a second swap returns the stage to where it was. A
  // stage that was off goes to Input from any other position, while one that was on between the
  // ends is not moved here.
  if (position == PositionInput) {
    preset.ExternalLUTPosition->SetValue(PositionOutput);
    moveMaskDestination();
  } else if (position == PositionOutput || !wasOn) {
    preset.ExternalLUTPosition->SetValue(PositionInput);
    moveMaskDestination();
    unit.ExtLUTSwitch->SetBoolean(true);
  }
  preset.Rebuild();
}

}  // namespace

// Fails without a compiled LUT, before the current preset is replaced, so the adjustments are not
// thrown away with nothing to hold them. A LUT without a preset counts as success: the adjustments
// become the defaults.
bool TExtLutCommands::LoadSwappedPreset(const TLutSwap& swap) {
  if (!swap.Compiled) return false;
  if (!swap.Embedded.empty()) return FUndo.LoadPresetFromStream(swap.Embedded, "Embedded preset", swap.Masked);
  emit PresetResetWanted(true);
  return true;
}

// The order is fixed: compile the current adjustments, save the grand master, load the other
// preset over them, then put the master back and install the LUT. On false the switches are still
// off, and the caller has to restore the snapshot.
bool TExtLutCommands::SwapWithCompiledLut(TLutSwap& swap) {
  const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
  SwitchOffForSwap(*FDoc.Preset, swap.MasterOn, swap.Position);
  if (swap.Masked) emit PageSwitchSet(piMask, false);
  swap.Compiled = CompileDocumentLut(FDoc, swap.Size, false);
  KeepMaster(*FDoc.Preset, swap.MasterOn, swap.Master);
  if (!LoadSwappedPreset(swap)) return false;
  RestoreMaster(*FDoc.Preset, swap.MasterOn, swap.Master);
  InstallCompiledLut(*FDoc.Preset, swap.Position, swap.WasOn, swap.Masked, *swap.Compiled);
  return true;
}

void TExtLutCommands::MenuEditSwitchcurrentandExtLutClick() {
  if (!FDoc.Preset || !FDoc.Preset->ExternalLUT) return;
  const T3DLut& ext = FDoc.Preset->ExternalLUT->Lut;
  // The swap overwrites the LUT's nodes, so a real table without a preset is refused, as nothing
  // could bring it back. Fewer than three levels counts as empty and goes on: the adjustments move
  // into the LUT and the preset is reset.
  if (!ext.Settings && ext.NumLevels >= 3) {
    PlainMessageBox(Tr("Can not swap current and Ext. LUT: external LUT doesn't contain preset"));
    return;
  }
  TLutSwap swap;
  // Copied out as a string, because the stream belongs to the LUT that the swap replaces.
  swap.Embedded = ext.Settings ? ext.Settings->str() : std::string();
  swap.Position = FDoc.Preset->ExternalLUTPosition->Value;
  swap.WasOn = FDoc.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean();
  const TMaskAdjustments* mask = FDoc.Preset->Mask;
  swap.Masked = swap.Position == PositionMaskedAlt && mask && mask->Enabled && mask->Enabled->GetBoolean();
  swap.Size = ExportLutSize(FDoc);
  // Taken before any switch is touched, so it can undo every step of a swap that fails.
  swap.Before = FDoc.PresetSnapshot(true);

  ++FDoc.UpdateLockCount;
  const bool done = SwapWithCompiledLut(swap);
  if (done && swap.Masked) emit PageSwitchSet(piMask, true);
  // The lock ends before the result is looked at, so both the failed and the finished swap
  // announce their changes unlocked.
  --FDoc.UpdateLockCount;
  if (!done) {
    // Nothing half-swapped stays: the switches go back with the preset.
    FUndo.LoadPresetFromStream(swap.Before, FDoc.PresetName, false);
    emit PresetControlsStale();
    return;
  }
  emit PresetControlsStale();
  UpdateExtLutInfo();
  emit SignalPathChanged();
  FDoc.InvalidateLutStages(0);
  if (FDoc.DistributionCalculator) FDoc.DistributionCalculator->InvalidateAll();
  FDoc.AddUndoStep(Tr("Swap current and external LUT"), false);
  FDoc.UpdateImage(true, false);
}

void TExtLutCommands::LoadExtLUTPresetloosingcurrentpresetsettings1Click() {
  if (!FDoc.Preset || !FDoc.Preset->ExternalLUT) return;
  const T3DLut& ext = FDoc.Preset->ExternalLUT->Lut;
  if (!ext.Settings) {
    // An empty stage ends silently; the message is only for a LUT that has a table but no preset.
    if (ext.NumLevels > 2)
      PlainMessageBox(Tr("Can not load preset from Ext. LUT: external LUT doesn't contain preset"));
    return;
  }
  // str() gives a copy, so the bytes last even though loading replaces the settings around the LUT
  // they came from.
  const std::string bytes = ext.Settings->str();
  if (!FUndo.LoadPresetFromStream(bytes, "Embedded preset", false)) {
    PlainMessageBox(Tr("Failed to load preset: ") + "Embedded preset");
    return;
  }
  emit PresetControlsStale();
  FDoc.AddUndoStep(Tr("Load Ext.LUT Preset"), false);
  UpdateExtLutInfo();
  emit SignalPathChanged();
}

void TExtLutCommands::SmoothExtLUT1Click() {
  if (!FDoc.Preset || !FDoc.Preset->ExternalLUT) return;
  // Smoothing needs at least one node between the ends: a grid of two levels has only its end
  // nodes, one of three has a single inner node per axis.
  if (!HasNodes(FDoc.Preset->ExternalLUT->Lut) || FDoc.Preset->ExternalLUT->Lut.NumLevels <= 2) {
    PlainMessageBox(
        Tr("You can not smooth External LUT because it is empty. Please first load the External LUT from "
           "the file or compile your adjustments to the External LUT."));
    return;
  }
  // The signal brings back no result, so the refresh after it runs whether or not the LUT was
  // changed.
  emit SmoothDialogWanted();
  ExtLutChangedInPlace();
}

// ---- menus ----

void TExtLutCommands::FillRecentLutsMenu() {
  // The view is null until CreatePopupMenu has made it, so a LUT loaded before that only enters
  // the list, and the menu is filled when it is built.
  if (FRecentLutsView) FRecentLuts.FillMenu(*FRecentLutsView);
}

QAction* TExtLutCommands::AddItem(TCommandTable& commands, QMenu* menu, const char* name, const char* caption,
                                  const QKeySequence& keys, std::function<void()> run) {
  TCommand row{name, caption, {}, false, false, {}, std::move(run)};
  // An item without keys keeps an empty key list and is not bound to the window.
  if (!keys.isEmpty()) {
    row.Keys = {keys};
    row.WindowKey = true;
  }
  QAction* action = commands.Add(menu, std::move(row));
  // The pop-up's keys reach its items from anywhere in the window.
  if (!keys.isEmpty() && FWindow) FWindow->addAction(action);
  return action;
}

QMenu* TExtLutCommands::CreatePopupMenu(TCommandTable& t) {
  // The window is the menu's parent and deletes it. The members set below are used by
  // UpdateExtLutInfo, FillRecentLutsMenu and the menu button, which test them for null until this
  // has run.
  FPopupMenu = new QMenu(FWindow);
  FPopupMenu->setObjectName("ExternalLutPopupMenu");
  QMenu* m = FPopupMenu;
  AddItem(t, m, "ExternalLutPopupMenu.ResetExternalLUT", "Reset External LUT", {},
          [this] { ResetExternalLUT1Click(); });
  DeleteExternalLUTPreset1 = AddItem(t, m, "ExternalLutPopupMenu.DeleteExternalLUTPreset", "Delete External LUT Preset",
                                     {}, [this] { DeleteExternalLUTPreset1Click(); });
  // Hidden from the start, as no preset is known yet; UpdateExtLutInfo shows it once the LUT
  // carries one.
  DeleteExternalLUTPreset1->setVisible(false);
  FRecentLutsMenu = m->addMenu(QString::fromStdString(Tr("Recent LUTs")));
  FRecentLutsMenu->setObjectName("ExtLutMenuRecentLuts");
  FRecentLutsView = std::make_shared<TQtMenuView>(FRecentLutsMenu);
  // Has to follow the creation of the view, without which it does nothing.
  FillRecentLutsMenu();
  AddItem(t, m, "ExternalLutPopupMenu.SelectnextExtLUT", "Select next Ext. LUT", QKeySequence(Qt::Key_BracketRight),
          [this] { ExtLutPrevGlyphSwitchClick(TExtLutStep::Next); });
  AddItem(t, m, "ExternalLutPopupMenu.SelectpreviousExtLUT", "Select previous Ext. LUT",
          QKeySequence(Qt::Key_BracketLeft), [this] { ExtLutPrevGlyphSwitchClick(TExtLutStep::Previous); });
  AddItem(t, m, "ExternalLutPopupMenu.ExtractRGBCurvesfromExtLUT", "Extract RGB Curves from Ext. LUT", {},
          [this] { FDecompose.ExtractcurvefromExtLUT1Click(); });
  AddItem(t, m, "ExternalLutPopupMenu.ExtractchannelmixerfromExtLUT", "Extract channel mixer from Ext. LUT", {},
          [this] { FDecompose.ExtractchannelmixerfromExtLUT1Click(); });
  AddItem(t, m, "ExternalLutPopupMenu.LoadExtLUTPresetDiscardingcurrentpresettools",
          "Load Ext.LUT Preset (Discarding current preset tools)", {},
          [this] { LoadExtLUTPresetloosingcurrentpresetsettings1Click(); });
  AddItem(t, m, "ExternalLutPopupMenu.ProcessExtLUTbyitselfDoubleeffect", "Process Ext. LUT by itself (Double effect)",
          {}, [this] { ProcessExtLUTbyitselfDoubleeffect1Click(); });
  AddItem(t, m, "ExternalLutPopupMenu.SmoothExtLUT", "Smooth Ext. LUT...",
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [this] { SmoothExtLUT1Click(); });
  QMenu* convert = t.SubMenu(m, "Convert LUT Color Profile...");
  // Both arrays keep the order that ConvertLUTsRGBProphotoClick expects, since the index is passed
  // to it as the target. Row 1, for example, reads "sRGB to MelissaRGB" and selects the MelissaRGB
  // profile.
  const char* conversions[3] = {"sRGB to AdobeRGB", "sRGB to MelissaRGB", "sRGB to ProPhoto"};
  const char* conversionRows[3] = {"sRGBtoAdobeRGB", "sRGBtoMelissaRGB", "sRGBtoProPhoto"};
  // The index is captured by value, because the loop variable is gone by the time an item is
  // clicked.
  for (int32_t i = 0; i < 3; ++i)
    AddItem(t, convert, (std::string("ExternalLutPopupMenu.ConvertLUTColorProfile.") + conversionRows[i]).c_str(),
            conversions[i], {}, [this, i] { ConvertLUTsRGBProphotoClick(i); });
  // "Show LUT Statistics..." belongs to the analyzer's part.
  return m;
}
