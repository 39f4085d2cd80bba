// The main window's external LUT: loading it from the LUT file formats,
// the Ext. LUT panel and its menu, stepping through the folder's LUTs,
// compiling the adjustments into it, swapping with it, and the commands
// that change it in place. A file is read whole into a LUT of its own; the
// stage takes it, is switched on and records its step only when the reader
// succeeded.

#include "app/commands/VantorelMainFormExtLut.h"
#include "app/commands/DecomposeCommands.h"
#include "app/commands/PresetFileCommands.h"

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

#include "app/document/ExtLutFolder.h"
#include "app/document/PreferencesModel.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/Page.h"
#include "app/pages/WindowLayout.h"
#include "app/document/PresetFiles.h"
#include "app/document/ProgramFlags.h"
#include "app/VantorelMainForm.h"
#include "app/dialogs/VantorelSmoothDlg.h"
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

constexpr const char* CompiledLutName = "Compiled 3DLUT from Vantorel";

// The positions of the selector "Input;After WB;Middle;Output;Mask;Masked alt.".
constexpr int32_t PositionInput = 0;
// The selector counts from 0, so "Output", its fourth entry, is 3.
constexpr int32_t PositionOutput = 3;
constexpr int32_t PositionMaskedAlt = 5;

void Notify(TVantorelMainForm& form, const std::string& text) {
  form.ShowNotification(text);
}

// A LUT counts as filled with at least two levels and its three channel arrays present. Freed or
// never loaded LUTs fail this test, which guards the code that reads nodes.
bool HasNodes(const T3DLut& lut) { return lut.NumLevels > 1 && lut.R && lut.G && lut.B; }

// An open profile closed when it goes.
struct TProfile {
  cmsHPROFILE Handle = nullptr;
  explicit TProfile(cmsHPROFILE h) : Handle(h) {}
  ~TProfile() {
    if (Handle) cmsCloseProfile(Handle);
  }
  // Copying is ruled out because two owners would close the same handle twice.
  TProfile(const TProfile&) = delete;
  TProfile& operator=(const TProfile&) = delete;
};

// The image profile the LUT readers work in; null (sRGB) without one.
cmsHPROFILE OpenImageProfile(const TICCProfileBlob& blob) {
  if (!blob.HasData()) return nullptr;
  // The caller owns the handle; ReadExtLut wraps it in TProfile, which closes it.
  return cmsOpenProfileFromMem(blob.Data.data(), blob.Size());
}

// XYZ (D50) to linear RGB of the working space's primaries, with the D50
// white: the camera-space tables a profile's forward matrix is carried into.
bool XYZToWorkingRGB(int workingSpace, TMixerMatrix& m) {
  // Space 5 uses the ProPhoto primaries and space 0 the sRGB ones. The white is D50 given by its
  // chromaticity: X = 0.3457 / 0.3585, about 0.9643, Y = 1 and Z = 0.2958 / 0.3585, about 0.8251.
  // For other spaces the function returns false with the matrix untouched.
  if (workingSpace == 5)
    CreateRGBtoXYZ(m, 0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f, 0.3457f / 0.3585f, 1.0f,
                   (1.0f - 0.3457f - 0.3585f) / 0.3585f);
  else if (workingSpace == 0)
    CreateRGBtoXYZ(m, 0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3457f / 0.3585f, 1.0f,
                   (1.0f - 0.3457f - 0.3585f) / 0.3585f);
  else
    return false;
  // CreateRGBtoXYZ yields the opposite direction, hence the inversion.
  InvertMatrix(m);
  return true;
}

}  // namespace

// ---- the panel's host ----

namespace {

// Passes the panel's events on to the window, so the panel needs to know just the host interface.
// It keeps a reference, so the window must outlive it.
class TMainFormExtLutHost : public TExtLutPanelHost {
public:
  explicit TMainFormExtLutHost(TVantorelMainForm& form) : F(form) {}
  void ExternalLUTGlyphSwitchClick() override { F.ExternalLUTGlyphSwitchClick(); }
  void ExternalLUTGlyphSwitchChange() override { F.ExternalLUTGlyphSwitchChange(); }
  void UtilityLUTModeComboBoxChange() override { F.UtilityLUTModeComboBoxChange(); }
  void LoadUtilityLutButtonClick() override { F.LoadUtilityLutButtonClick(); }
  void ExtLutPrevGlyphSwitchClick(TExtLutStep step) override { F.ExtLutPrevGlyphSwitchClick(step); }
  void ExtLutBlendScrollBarChange(int32_t tag) override { F.ExtLutBlendScrollBarChange(tag); }
  void ExtLUTMenuGlyphSwitchClick() override { F.ExtLUTMenuGlyphSwitchClick(); }

private:
  TVantorelMainForm& F;
};

}  // namespace

// ---- loading ----

TExternalLUT* TVantorelMainForm::ExtLutTarget() const {
  // The unit that loads and read-outs refer to. In mode 2 it is the current effect, if that is an
  // external LUT; otherwise it is the preset's own unit. The result can be null, which callers
  // test.
  if (!Doc.Preset) return nullptr;
  if (Doc.Preset->Mode == 2)
    if (auto* unit = dynamic_cast<TExternalLUT*>(GetCurrentEffect())) return unit;
  return Doc.Preset->ExternalLUT;
}

bool TVantorelMainForm::LoadExtLutFile(const std::string& fileName) {
  // Recorded before the checks, so a failed load still sets the folder that the open dialog and
  // the stepping commands start from.
  ExtLutFileName = fileName;
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) {
    PlainMessageBox(Tr("File not found: ") + fileName);
    return false;
  }
  std::string bytes;
  // The size is checked before reading, so an oversized file is not pulled into memory. When
  // file_size fails it returns the largest possible value and sets ec, so either test stops the
  // load.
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
  // Null when the file carried no preset; TakeExtLut tests it as a pointer.
  TBlobList PresetLines;
  bool Ok = false;
  bool Dcp = false;
  // Filled by the DCP reader, row by row, and meaningful only while Dcp is set.
  double Matrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The reader of the file's format; false when the load ends here (already
// reported), otherwise Read.Ok tells whether the reader succeeded.
bool ReadExtLut(TVantorelMainForm& form, const std::string& bytes, const std::string& fileName, TExtLutRead& read) {
  const TPreferencesModel& prefs = VantorelPreferences();
  // Stays open for the whole switch, because the ICC and DCP readers work through its handle; the
  // wrapper closes it on each way out.
  const TProfile imageProfile(OpenImageProfile(form.Doc.SourceProfile));
  switch (ExtLutFormatFor(fileName)) {
    case TExtLutFormat::ICC:
      read.Ok = ICCTo3DLUTFromStream(bytes, fileName, read.Lut, imageProfile.Handle, true,
                                     static_cast<TGammaProfileId>(form.GetWorkingColorSpace()),
                                     prefs.Checked("InputICCForCaptureOneCheckBox"));
      return true;
    case TExtLutFormat::Image: {
      TImage64Holder image;
      if (!LoadImage64FromStream(bytes, image.I, fileName, false, 1.0f)) {
        PlainMessageBox(Tr("Failed to load LUT from ") + fileName);
        return false;
      }
      // Both layouts are ordinary images, so the file name decides which reader unpacks the nodes.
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
      // Set from Ok, so the matrix is used only after a successful read.
      read.Dcp = read.Ok;
      return true;
    case TExtLutFormat::Cube:
      read.Ok = LoadFromCube(&read.Lut, bytes, fileName, true, true, read.PresetLines);
      return true;
    case TExtLutFormat::Unknown:
      ShowMessageLogged(Tr("Can't load LUT, unknown file type: ") + fileName);
      return false;
  }
  return false;
}

// The stage's LUT becomes the file's, named after it.
void TakeExtLut(TVantorelDocument& doc, TExternalLUT& target, const TExtLutRead& read, const std::string& fileName) {
  // The calculator may be reading this very LUT, so its nodes are replaced under a pause.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  T3DLut& lut = target.Lut;
  lut.CopyFrom(&read.Lut);
  lut.Name = fileName;
  // The profile and gamma tags belong to the nodes just copied and are assigned explicitly along
  // with them.
  lut.ImageProfile = read.Lut.ImageProfile;
  lut.InputGamma = read.Lut.InputGamma;
  // The preset the file carries stays with the LUT as it was written;
  // it is read only through the preset reader when asked for.
  lut.Settings.reset();
  // Without preset lines the slot stays empty after the reset, so a preset from the previous LUT
  // is not left attached to the new nodes.
  if (read.PresetLines)
    lut.Settings = std::make_unique<std::stringstream>(DecodeTextLinesToStream(*read.PresetLines),
                                                       std::ios::in | std::ios::out | std::ios::binary);
}

// A camera profile's matrix goes into the channel mixer, the LUT to the end.
void SetMixerFromProfileMatrix(TVantorelMainForm& form, const double (&matrix)[9]) {
  TVantorelDocument& doc = form.Doc;
  TMixerMatrix m;
  // Unpacks the flat array by rows: index 5 goes to row 1, column 2.
  for (int i = 0; i < 9; ++i) m.At(i / 3, i % 3) = matrix[i];
  TMixerMatrix table;
  // Carries the profile's matrix from XYZ into the working space. For a space without a table the
  // matrix goes into the mixer as it was read.
  if (XYZToWorkingRGB(form.GetWorkingColorSpace(), table)) PremultiplyMatrix(m, table);
  // Raised across both the parameter changes and the page switch, so handlers that test the count
  // stay quiet until the mixer and the LUT position agree.
  ++doc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    doc.Preset->ExternalLUTPosition->SetValue(PositionOutput);
    if (TChannelMixerAdjustments* mixer = doc.Preset->ChannelMixer) {
      ChannelMixerToGridBox(m, mixer->ChannelMixerGrid->Lattice.get(), true, mixer->CameraCalibration->Value == 1);
      mixer->Enabled->SetBoolean(true);
    }
    doc.Preset->Rebuild();
  }
  form.SetPageSwitch(piChannels, true);
  --doc.UpdateLockCount;
  // The page's read-outs follow the matrix it now shows.
  form.ChannelMixerGridChanged();
}

}  // namespace

// Reads into a local result first and touches the stage only once that has nodes, so a failed read
// leaves the current LUT as it was. It neither switches the stage on nor records an undo step;
// FinishExternalLoad does both for the callers that load on the user's behalf.
bool TVantorelMainForm::LoadExtLutFromStream(const std::string& bytes, const std::string& fileName) {
  ExtLutFileName = fileName;
  TExternalLUT* target = ExtLutTarget();
  if (!target) return false;
  TExtLutRead read;
  try {
    // The reader has already told the user why when it returns false here.
    if (!ReadExtLut(*this, bytes, fileName, read)) return false;
  } catch (const std::exception&) {
    PlainMessageBox(Tr("Failed to load LUT from ") + fileName);
    return false;
  }
  // Covers a reader that failed without an exception as well as one that succeeded but gave no
  // usable nodes.
  if (!read.Ok || !HasNodes(read.Lut)) return false;
  TakeExtLut(Doc, *target, read, fileName);
  if (read.Dcp) SetMixerFromProfileMatrix(*this, read.Matrix);
  UpdateExtLutInfo();
  DrawSignalPath();
  if (Doc.Preset->Chain) Doc.Preset->Chain->InvalidateActiveBlock();
  Doc.InvalidateLutStages(1);
  return true;
}

namespace {

// A load that worked switches the stage on and records Caption.
bool FinishExternalLoad(TVantorelMainForm& form, bool loaded, const std::string& fileName, const std::string& caption) {
  // The load has already run as the argument of this call. After a failure nothing is switched,
  // listed or recorded.
  if (!loaded) return false;
  // Keeps handlers that test the count from reacting to the switch; the redraw and the single undo
  // step follow below.
  ++form.Doc.UpdateLockCount;
  if (TExternalLUT* unit = form.ExtLutTarget()) {
    const auto pause = form.Doc.PauseCalculator();
    unit->ExtLUTSwitch->SetBoolean(true);
  }
  --form.Doc.UpdateLockCount;
  // Added after a successful load only, so files that could not be read do not enter the recent
  // list.
  form.RecentLists[TVantorelMainForm::RecentLuts]->Add(fileName);
  form.FillRecentLutsMenu();
  form.DrawSignalPath();
  form.Doc.InvalidateLutStages(0);
  form.Doc.UpdateImage(true, false);
  form.AddUndoStep(caption, false);
  return true;
}

}  // namespace

bool TVantorelMainForm::LoadExternalLUT(const std::string& fileName) {
  return FinishExternalLoad(*this, LoadExtLutFile(fileName), fileName, Tr("Load External LUT from ") + fileName);
}

// The name is not opened here: it selects the reader, becomes the LUT's name and appears in the
// undo caption.
bool TVantorelMainForm::LoadExternalLUTFromStream(const std::string& bytes, const std::string& fileName) {
  return FinishExternalLoad(*this, LoadExtLutFromStream(bytes, fileName), fileName,
                            Tr("Load External LUT from ") + fileName);
}

void TVantorelMainForm::LoadUtilityLutButtonClick() {
  const std::string masks = "*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp";
  const std::string filter = "All LUT types (" + masks + ")|" + masks +
                             "|3DL files (*.3dl)|*.3dl|Cube files (*.cube)|*.cube|Abstract and Input ICC profiles "
                             "(*.icc; *.icm)|*.icc;*.icm|HALD images (*.png;*.tif;*.tiff)|*.png;*.tif;*.tiff|*.*|*.*";
  const std::string folder = ExtLutFileName.empty() ? std::string() : fs::path(ExtLutFileName).parent_path().string();
  const std::string chosen = NewOpenFileDialog(this, filter, folder);
  if (chosen.empty()) return;
  // The caption shows the bare file name, while the full path goes into the recent list.
  FinishExternalLoad(*this, LoadExtLutFile(chosen), chosen,
                     Tr("Load External LUT from ") + fs::path(chosen).filename().string());
}

// ---- the read-out ----

void TVantorelMainForm::UpdateExtLutInfo() {
  const TExternalLUT* unit = ExtLutTarget();
  const T3DLut* lut = unit ? &unit->Lut : nullptr;
  const bool hasPreset = lut && lut->Settings;
  // The value -1 tells the read-out that there is no preset, as distinct from one of zero bytes.
  int64_t presetBytes = -1;
  if (hasPreset) presetBytes = static_cast<int64_t>(lut->Settings->str().size());
  // Done before the panel test, because the menu entry exists independently of the panel.
  if (DeleteExternalLUTPreset1) DeleteExternalLUTPreset1->setVisible(hasPreset);
  if (!ExtLutPanel) return;
  TLabelBox* label = ExtLutPanel->UtilityLutNameLabelBox;
  const QFontMetrics metrics(label->font());
  // The name is fitted by measuring it in the label's font. The width available is the label's
  // less 90 pixels, but at least 60: a 200 pixel label leaves 110, a 120 pixel one gets 60.
  const TExtLutReadout readout = ExtLutReadout(
      lut ? lut->Name : std::string(), !lut || !HasNodes(*lut), presetBytes,
      [&](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); },
      std::max(label->width() - 90, 60));
  label->SetCaption(readout.Caption);
  label->setToolTip(QString::fromStdString(readout.Hint));
  // The start-up colour wheel, through the LUT when it has one.
  if (Doc.Images32.size() > 6 && Doc.Images32[6]->Data) {
    const TImage32& wheel = *Doc.Images32[6];
    // The wheel is copied so that the LUT colours the copy; the stored image must stay neutral for
    // the next update.
    TImage32Holder picture(wheel.Width, wheel.Height);
    TImage32::Copy(*picture, wheel);
    if (lut && HasNodes(*lut)) lut->ProcessImage(wheel, *picture, false);
    // QImage merely wraps the picture's memory, so the pixmap has to be made before the picture
    // goes out of scope.
    const QImage image(reinterpret_cast<const uchar*>(picture->Data), picture->Width, picture->Height,
                       picture->Width * 4, QImage::Format_RGB32);
    ExtLutPanel->ExternalLutImage->setPixmap(
        QPixmap::fromImage(image.scaled(75, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  }
}

// ---- panel handlers ----

void TVantorelMainForm::UtilityLUTModeComboBoxChange() {
  ImageChanged();
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    // The mode decides where the unit sits in the chain, so the chain is rebuilt before its stages
    // are invalidated.
    if (Doc.Preset) Doc.Preset->Rebuild();
  }
  Doc.InvalidateLutStages(0);
  // A change made by the program under a raised count stops here: the chain is up to date, but no
  // redraw or undo step is made for it.
  if (Doc.UpdateLockCount > 0) return;
  PageControl1Change();
  UpdateExtLutInfo();
  DrawSignalPath();
  Doc.UpdateImage(true, false);
  AddUndoStep(Tr("Switch External LUT Mode"), false);
}

// Only records the undo step; the recalculation is done in ExternalLUTGlyphSwitchChange. The
// caption is read from the switch after it has flipped, so "on" names the new state.
void TVantorelMainForm::ExternalLUTGlyphSwitchClick() {
  const bool on = Doc.Preset && Doc.Preset->ExternalLUT && Doc.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean();
  AddUndoStep(on ? Tr("Switch Ext. LUT On") : Tr("Switch Ext. LUT Off"), false);
}

void TVantorelMainForm::ExternalLUTGlyphSwitchChange() {
  Doc.InvalidateLutStages(0);
  Doc.UpdateImage(true, false);
}

void TVantorelMainForm::ExtLutBlendScrollBarChange(int32_t tag) {
  if (Doc.Preset && Doc.Preset->Chain && Doc.Preset->ExternalLUT)
    Doc.Preset->Chain->ResetCache(Doc.Preset->ExternalLUT);
  // The control's tag is the first stage to recalculate.
  Doc.InvalidateLutStages(tag);
  Doc.UpdateImage(true, false);
}

void TVantorelMainForm::ExtLutPrevGlyphSwitchClick(TExtLutStep step) {
  if (ExtLutFileName.empty()) return;
  // The random engine is handed in for steps that draw a file by chance; the search starts from
  // the last file tried.
  const TExtLutStepResult found = StepExtLutFolder(ExtLutFileName, step, IndexDrawFrom(ExtLutRandomEngine));
  if (found.File.empty()) {
    Notify(*this, Tr(ExtLutStepFailureText(step)));
    return;
  }
  // The position moves on even if the found file then fails to load, so the next step goes past it
  // instead of trying it again.
  ExtLutFileName = found.File;
  LoadExternalLUT(found.File);
  Doc.UpdateImage(true, false);
}

void TVantorelMainForm::ExtLUTMenuGlyphSwitchClick() {
  if (!ExternalLutPopupMenu) return;
  // Without the panel the menu opens at the window's own corner.
  const QWidget* at = ExtLutPanel ? static_cast<QWidget*>(ExtLutPanel->ExtLUTMenuGlyphSwitch) : this;
  ExternalLutPopupMenu->popup(at->mapToGlobal(QPoint(0, 0)));
}

// ---- commands ----

void TVantorelMainForm::CompileLUTandloaditasexternalLUT1andResetClick(bool reset) {
  if (!Doc.Preset) return;
  ++Doc.UpdateLockCount;
  // Has to come before the reset, which would wipe the adjustments being compiled.
  std::unique_ptr<T3DLUTWithStatistics> compiled = CompileLut(GetCompileLutSize(), true);
  if (compiled) {
    if (reset) ResetPreset(false);
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    Doc.Preset->ExternalLUTPosition->SetValue(PositionInput);
    Doc.Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(true);
    Doc.Preset->ExternalLUT->Lut.CopyFrom(compiled.get());
    Doc.Preset->ExternalLUT->Lut.Name = CompiledLutName;
    Doc.Preset->Rebuild();
  }
  // Lowered before the early return, so the count stays balanced when the compile gave nothing. In
  // that case the preset is unchanged and no undo step is made.
  --Doc.UpdateLockCount;
  if (!compiled) return;
  BindPresetControls();
  UpdateExtLutInfo();
  DrawSignalPath();
  AddUndoStep(Tr("Compile 3DLUT to external LUT"), false);
  Doc.InvalidateLutStages(0);
  Doc.UpdateImage(true, false);
  PageControl1Change();
}

namespace {

// One swap of the current adjustments with the external LUT.
struct TLutSwap {
  // Copied out of the LUT, because installing the compiled LUT later replaces the stream it came
  // from.
  std::string Embedded;  // the preset the external LUT carries
  int32_t Position = PositionInput;  // the stage's position before the swap
  bool WasOn = false;
  bool Masked = false;  // the masked variant: "Masked alt." with the mask on
  int32_t Size = 0;
  std::string Before;  // the whole preset, put back when the swap fails
  // The state the user had, remembered because the master is switched off for the compile.
  bool MasterOn = false;
  std::stringstream Master{std::ios::in | std::ios::out | std::ios::binary};
  std::unique_ptr<T3DLUTWithStatistics> Compiled;
};

// Prepares the preset so that the compile captures the tools alone. At the input and the output
// the external LUT is switched off, otherwise its look would be baked in together with the tools;
// at the other positions its switch is left alone.
void SwitchOffForSwap(TVantorelMainForm& form, TLutSwap& swap) {
  TVantorelPreset& preset = *form.Doc.Preset;
  if (swap.Position == PositionInput || swap.Position == PositionOutput)
    preset.ExternalLUT->ExtLUTSwitch->SetBoolean(false);
  if (swap.Masked) form.SetPageSwitch(piMask, false);
  // The grand master stays as the user set it: it is kept aside and put
  // back over whatever the embedded preset holds.
  swap.MasterOn = preset.Master && preset.Master->MasterSwitch->GetBoolean();
  if (preset.Master) preset.Master->MasterSwitch->SetBoolean(false);
}

// The master is off during the compile. Its switch is then set to the user's state just long
// enough to save the unit: with MasterOn true it goes on, is written to the stream and goes off
// again before the embedded preset is loaded.
void CompileAndKeepMaster(TVantorelMainForm& form, TLutSwap& swap) {
  swap.Compiled = form.CompileLut(swap.Size, false);
  TVantorelPreset& preset = *form.Doc.Preset;
  if (!preset.Master) return;
  preset.Master->MasterSwitch->SetBoolean(swap.MasterOn);
  preset.Master->SaveToStream(swap.Master);
  preset.Master->MasterSwitch->SetBoolean(false);
}

// The embedded preset becomes the current one; an external LUT without one
// counts as empty and resets it.
bool LoadSwappedPreset(TVantorelMainForm& form, const TLutSwap& swap) {
  // A failed compile stops the swap before the current adjustments are replaced.
  if (!swap.Compiled) return false;
  // Completeness is tested first, so a truncated preset is rejected before loading begins.
  if (!swap.Embedded.empty())
    return form.PresetFiles->PresetStreamComplete(swap.Embedded) &&
           form.LoadPresetFromStream(swap.Embedded, "Embedded preset", swap.Masked);
  form.ResetPreset(true);
  return true;
}

void RestoreMaster(TVantorelPreset& preset, TLutSwap& swap) {
  if (!preset.Master) return;
  // Reading starts from the beginning of what CompileAndKeepMaster wrote.
  swap.Master.seekg(0);
  preset.Master->LoadFromStream(swap.Master);
  preset.Master->MasterSwitch->SetBoolean(swap.MasterOn);
}

// The compiled LUT goes to the other end of the chain.
void InstallCompiledLut(TVantorelPreset& preset, const TLutSwap& swap) {
  // Sets the position, mask and switch that go with the new LUT and rebuilds the chain once at the
  // end. It works on the preset just loaded, so the old position and switch state come from the
  // swap record.
  TExternalLUT& unit = *preset.ExternalLUT;
  if (swap.Masked) {
    // The tools and the LUT have traded places, so the mask is inverted to keep each look on its
    // own side.
    preset.Mask->Invert->SetBoolean(!preset.Mask->Invert->GetBoolean());
    preset.ExternalLUTPosition->SetValue(PositionMaskedAlt);
  }
  unit.ExtLUTSwitch->SetBoolean(true);
  // The LUT carries the adjustments it was compiled from, so that a
  // second swap brings them back.
  unit.Lut.CopyFrom(swap.Compiled.get());
  unit.Lut.Name = CompiledLutName;
  auto moveMaskDestination = [&] {
    // Keeps a mask over everything from also limiting the compiled LUT; other destinations stay as
    // they are.
    if (preset.MaskDestination->Value == mdAll) preset.MaskDestination->SetValue(mdAllExceptExtLUT);
  };
  // Input moves to output and output to input. A LUT that was off at another position goes to the
  // input. One that was on elsewhere, such as position 5 with the mask on, takes neither branch
  // and keeps the position already set.
  if (swap.Position == PositionInput) {
    preset.ExternalLUTPosition->SetValue(PositionOutput);
    moveMaskDestination();
  } else if (swap.Position == PositionOutput || !swap.WasOn) {
    preset.ExternalLUTPosition->SetValue(PositionInput);
    moveMaskDestination();
    unit.ExtLUTSwitch->SetBoolean(true);
  }
  preset.Rebuild();
}

// The swap itself, with the calculator paused; false when the embedded
// preset could not be loaded.
bool SwapWithCompiledLut(TVantorelMainForm& form, TLutSwap& swap) {
  const TVantorelDocument::TCalculatorPause pause = form.Doc.PauseCalculator();
  // The order is binding: switches go off before the compile, the compile runs before the load
  // that replaces the tools, and the master comes back after that load would have overwritten it.
  // On false the preset is left half changed, and the caller puts back its snapshot.
  SwitchOffForSwap(form, swap);
  CompileAndKeepMaster(form, swap);
  if (!LoadSwappedPreset(form, swap)) return false;
  RestoreMaster(*form.Doc.Preset, swap);
  InstallCompiledLut(*form.Doc.Preset, swap);
  return true;
}

}  // namespace

void TVantorelMainForm::MenuEditSwitchcurrentandExtLutClick() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return;
  const T3DLut& ext = Doc.Preset->ExternalLUT->Lut;
  // A LUT of three or more levels without a preset holds a look that could not be turned back into
  // tools, so it is refused. Smaller ones count as empty and lead to a reset preset in
  // LoadSwappedPreset.
  if (!ext.Settings && ext.NumLevels >= 3) {
    PlainMessageBox(Tr("Can not swap current and Ext. LUT: external LUT doesn't contain preset"));
    return;
  }
  TLutSwap swap;
  swap.Embedded = ext.Settings ? ext.Settings->str() : std::string();
  swap.Position = Doc.Preset->ExternalLUTPosition->Value;
  swap.WasOn = Doc.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean();
  // Position 5 alone is not enough; the mask page must be on too.
  swap.Masked = swap.Position == PositionMaskedAlt && PageSwitch(piMask);
  swap.Size = GetCompileLutSize();
  // Taken before a switch is touched, so a failed swap can return to exactly this state.
  swap.Before = Doc.PresetSnapshot(true);

  ++Doc.UpdateLockCount;
  const bool done = SwapWithCompiledLut(*this, swap);
  // SwitchOffForSwap turned the mask off for the compile. It comes back while the count is still
  // raised, so it does not count as a change by the user.
  if (done && swap.Masked) SetPageSwitch(piMask, true);
  --Doc.UpdateLockCount;
  if (!done) {
    // Nothing half-swapped stays: the switches go back with the preset.
    LoadPresetFromStream(swap.Before, Doc.PresetName, false);
    BindPresetControls();
    return;
  }
  BindPresetControls();
  UpdateExtLutInfo();
  DrawSignalPath();
  Doc.InvalidateLutStages(0);
  if (Doc.DistributionCalculator) Doc.DistributionCalculator->InvalidateAll();
  AddUndoStep(Tr("Swap current and external LUT"), false);
  Doc.UpdateImage(true, false);
}

void TVantorelMainForm::ResetExternalLUT1Click() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    T3DLut& lut = Doc.Preset->ExternalLUT->Lut;
    // Frees the nodes and sets the level count to 0, so HasNodes reports the LUT as empty. The
    // stage's position and switch are not changed.
    lut.FreeData();
    lut.Settings.reset();
    lut.Name.clear();
    lut.NumLevels = 0;
  }
  AddUndoStep(Tr("Reset External LUT"), false);
  Doc.InvalidateLutStages(0);
  UpdateExtLutInfo();
  DrawSignalPath();
  Doc.UpdateImage(true, false);
}

void TVantorelMainForm::DeleteExternalLUTPreset1Click() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return;
  // The nodes stay, so the picture is the same and no recalculation is requested.
  Doc.Preset->ExternalLUT->Lut.Settings.reset();
  UpdateExtLutInfo();
  DrawSignalPath();
  AddUndoStep(Tr("Delete External LUT Preset"), false);
}

void TVantorelMainForm::LoadExtLUTPresetloosingcurrentpresetsettings1Click() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return;
  const T3DLut& ext = Doc.Preset->ExternalLUT->Lut;
  if (!ext.Settings) {
    // An empty LUT ends the command quietly; the message is kept for a real LUT that carries no
    // preset.
    if (ext.NumLevels > 2)
      PlainMessageBox(Tr("Can not load preset from Ext. LUT: external LUT doesn't contain preset"));
    return;
  }
  // Copied to a local string because loading the preset may replace the LUT that owns the stream.
  const std::string bytes = ext.Settings->str();
  if (!PresetFiles->PresetStreamComplete(bytes) || !LoadPresetFromStream(bytes, "Embedded preset", false)) {
    PlainMessageBox(Tr("Failed to load preset: ") + "Embedded preset");
    return;
  }
  BindPresetControls();
  AddUndoStep(Tr("Load Ext.LUT Preset"), false);
  UpdateExtLutInfo();
  DrawSignalPath();
}

void TVantorelMainForm::ProcessExtLUTbyitselfDoubleeffect1Click() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT || !HasNodes(Doc.Preset->ExternalLUT->Lut)) return;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    T3DLut& ext = Doc.Preset->ExternalLUT->Lut;
    T3DLut copy;
    // The copy serves both as the input and as the LUT applied to it. Reading from the LUT being
    // written would feed already processed nodes back into the calculation.
    copy.CopyFrom(&ext);
    ProcessLutByLutCubic(copy, ext, copy, 1.0f);
  }
  Doc.InvalidateLutStages(0);
  AddUndoStep(Tr("Process Ext. LUT by itself (Double effect)"), false);
  UpdateExtLutInfo();
  DrawSignalPath();
  Doc.UpdateImage(true, false);
}

void TVantorelMainForm::SmoothExtLUT1Click() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return;
  // A LUT of two levels has only end nodes with nothing between them to smooth, so three is the
  // least accepted.
  if (!HasNodes(Doc.Preset->ExternalLUT->Lut) || Doc.Preset->ExternalLUT->Lut.NumLevels <= 2) {
    PlainMessageBox(Tr("You can not smooth External LUT because it is empty. Please first load the External LUT from "
                       "the file or compile your adjustments to the External LUT."));
    return;
  }
  SmoothExternalLutCommand(*this);
  Doc.InvalidateLutStages(0);
  UpdateExtLutInfo();
  DrawSignalPath();
  Doc.UpdateImage(true, false);
}

void TVantorelMainForm::ConvertLUTsRGBProphotoClick(int32_t target) {
  // Targets other than 0, 1 and 2 leave this null, so the return with the message below has
  // nothing to close.
  cmsHPROFILE to = target == 0   ? CreateAdobeRGBProfile()
                   : target == 1 ? CreateMelissaRGBProfile()
                   : target == 2 ? CreateProPhotoProfile()
                                 : nullptr;
  if (target < 0 || target > 2) {
    PlainMessageBox(Tr("Incorrect ConvertLUT call. Please contact support about this problem"));
    return;
  }
  // Both handles are wrapped at once, so the returns that follow close them.
  const TProfile destination(to);
  const TProfile source(cmsCreate_sRGBProfile());
  if (!Doc.Preset || !Doc.Preset->ExternalLUT || !HasNodes(Doc.Preset->ExternalLUT->Lut) || !destination.Handle ||
      !source.Handle)
    return;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    // Converts in place from sRGB: the LUT is taken to be sRGB whatever it was loaded from, so
    // running the command twice converts twice.
    ConvertLUTProfile(Doc.Preset->ExternalLUT->Lut, source.Handle, destination.Handle);
  }
  Doc.InvalidateLutStages(0);
  AddUndoStep(Tr("Convert Ext. LUT color profile"), false);
  UpdateExtLutInfo();
  DrawSignalPath();
  Doc.UpdateImage(true, false);
}

// ---- menus ----

void TVantorelMainForm::FillRecentLutsMenu() {
  // Called both while the menus are being built and after loads, so the view or the list may not
  // exist yet.
  if (ExtLutMenuRecentLutsView && RecentLists[RecentLuts]) RecentLists[RecentLuts]->FillMenu(*ExtLutMenuRecentLutsView);
}

void TVantorelMainForm::CreateExtLutCommands() {
  auto item = [this](QMenu* menu, const char* caption, QKeySequence keys, std::function<void()> run) {
    QAction* action = menu->addAction(QString::fromStdString(Tr(caption)));
    if (!keys.isEmpty()) {
      action->setShortcut(keys);
      // Adding the action to the window as well lets its shortcut work while the popup menu is
      // closed.
      addAction(action);
    }
    connect(action, &QAction::triggered, this, [run] { run(); });
    return action;
  };
  ExternalLutPopupMenu = new QMenu(this);
  ExternalLutPopupMenu->setObjectName("ExternalLutPopupMenu");
  QMenu* m = ExternalLutPopupMenu;
  item(m, "Reset External LUT", {}, [this] { ResetExternalLUT1Click(); });
  DeleteExternalLUTPreset1 = item(m, "Delete External LUT Preset", {}, [this] { DeleteExternalLUTPreset1Click(); });
  // Stays hidden until UpdateExtLutInfo finds a LUT that carries a preset.
  DeleteExternalLUTPreset1->setVisible(false);
  ExtLutMenuRecentLuts = m->addMenu(QString::fromStdString(Tr("Recent LUTs")));
  ExtLutMenuRecentLuts->setObjectName("ExtLutMenuRecentLuts");
  // Must exist before FillRecentLutsMenu, which does nothing without it.
  ExtLutMenuRecentLutsView = std::make_shared<TQtMenuView>(ExtLutMenuRecentLuts);
  FillRecentLutsMenu();
  item(m, "Select next Ext. LUT", QKeySequence(Qt::Key_BracketRight), [this] { ExtLutPrevGlyphSwitchClick(TExtLutStep::Next); });
  item(m, "Select previous Ext. LUT", QKeySequence(Qt::Key_BracketLeft),
       [this] { ExtLutPrevGlyphSwitchClick(TExtLutStep::Previous); });
  // Decompose is looked up when the entry is chosen, not when the menu is built.
  item(m, "Extract RGB Curves from Ext. LUT", {}, [this] { Decompose->ExtractcurvefromExtLUT1Click(); });
  item(m, "Extract channel mixer from Ext. LUT", {}, [this] { Decompose->ExtractchannelmixerfromExtLUT1Click(); });
  item(m, "Load Ext.LUT Preset (Discarding current preset tools)", {},
       [this] { LoadExtLUTPresetloosingcurrentpresetsettings1Click(); });
  item(m, "Process Ext. LUT by itself (Double effect)", {}, [this] { ProcessExtLUTbyitselfDoubleeffect1Click(); });
  item(m, "Smooth Ext. LUT...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [this] { SmoothExtLUT1Click(); });
  QMenu* convert = m->addMenu(QString::fromStdString(Tr("Convert LUT Color Profile...")));
  item(convert, "sRGB to AdobeRGB", {}, [this] { ConvertLUTsRGBProphotoClick(0); });
  item(convert, "sRGB to MelissaRGB", {}, [this] { ConvertLUTsRGBProphotoClick(1); });
  item(convert, "sRGB to ProPhoto", {}, [this] { ConvertLUTsRGBProphotoClick(2); });
  // "Show LUT Statistics..." belongs to the analyzer's part.

  if (MenuEdit) {
    item(MenuEdit, "Compile 3DLUT, load it as external LUT and reset", {},
         [this] { CompileLUTandloaditasexternalLUT1andResetClick(true); });
    item(MenuEdit, "Compile 3DLUT and copy it as external LUT", {},
         [this] { CompileLUTandloaditasexternalLUT1andResetClick(false); });
    item(MenuEdit, "Swap current and external LUT", QKeySequence(Qt::CTRL | Qt::Key_W),
         [this] { MenuEditSwitchcurrentandExtLutClick(); });
  }
  if (MenuFile) {
    // Entries are inserted directly in front of Exit, so they appear in the order of the calls
    // below.
    QAction* before = MenuExit;
    auto fileItem = [&](const char* caption, QKeySequence keys, std::function<void()> run) {
      QAction* action = new QAction(QString::fromStdString(Tr(caption)), MenuFile);
      if (!keys.isEmpty()) action->setShortcut(keys);
      connect(action, &QAction::triggered, this, [run] { run(); });
      MenuFile->insertAction(before, action);
      return action;
    };
    fileItem("Save preset as...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] { PresetFiles->MenuPresetSaveButtonClick(); });
    fileItem("Load preset...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O), [this] { PresetFiles->LoadPresetClick(); });
    FileMenuRecentPresets = new QMenu(QString::fromStdString(Tr("Recent presets")), MenuFile);
    FileMenuRecentPresets->setObjectName("FileMenuRecentPresets");
    MenuFile->insertMenu(before, FileMenuRecentPresets);
    FileMenuRecentPresetsView = std::make_shared<TQtMenuView>(FileMenuRecentPresets);
    FillRecentPresetsMenu();
    Import3DLFileexperimental1 =
        fileItem("Import 3DL File (experimental)", {}, [this] { PresetFiles->Import3DLFileexperimental1Click(); });
    // The entry is created in either case and merely hidden outside experimental mode.
    Import3DLFileexperimental1->setVisible(ExperimentalMode);
  }
}

// ---- the window's start ----

void TVantorelMainForm::CreateExtLutDock() {
  auto* dock = new QDockWidget(QString::fromStdString(Tr("Ext. LUT")), this);
  dock->setObjectName("ExternalLutDock");
  // Always there, always as wide: it is part of the window, not a palette.
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  // Created before the panel, which takes a reference to it, and held by the window so that the
  // reference stays valid.
  ExtLutHost = std::make_shared<TMainFormExtLutHost>(*this);
  ExtLutPanel = new TExtLutPanel(PageContext(), *ExtLutHost, dock);
  ExtLutPanel->setFixedWidth(TWindowMetrics::ExtLutDockWidth);
  dock->setWidget(ExtLutPanel);
  addDockWidget(Qt::RightDockWidgetArea, dock);
  // Called last, when the panel's controls exist and can be tied to the current preset.
  BindPresetControls();
}

