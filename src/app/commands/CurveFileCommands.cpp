/*
 * Loads curves from other programs' files into the document and saves them in those formats. Loads
 * read into TCurveCopies and commit only after the reader has succeeded, so a failed read leaves
 * the document's curves as they were; the commit runs with the calculator paused and Recompute
 * follows it. The menu and drop handlers record the undo step themselves, while the Load functions
 * that return bool leave that to their caller. The four main curves travel in the order master,
 * red, green, blue.
 */
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/commands/CurveFileCommands.h"
#include "app/commands/CommandTexts.h"
#include "app/pages/EditorPattern.h"
#include "app/document/VantorelDocument.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "io/CurveFiles.h"
#include "lut/EnvelopeDots.h"
#include "lut/LUTComparison.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

namespace {

namespace fs = std::filesystem;

// Captions and patterns alternate between the bars, and semicolons join several patterns of one
// entry.
constexpr const char* LoadCurvesFilter =
    "All Curves Formats(*.acv;*.lrtemplate;*.copreset)|*.acv;*.lrtemplate;*.copreset|Photoshop curves "
    "(*.acv)|*.acv|Lightroom curves (*.lrtemplate)|*.lrtemplate|Capture One curves (*.copreset)|*.copreset|*.*|*.*";
constexpr const char* SaveCurvesFilter =
    "Photoshop Curves (*.acv)|*.acv|Lightroom Curves (*.lrtemplate)|*.lrtemplate|Capture One Curves "
    "(*.copreset)|*.copreset|Camera Raw Settings (*.xmp)|*.xmp|Raw Therapee curve (*.rtc)|*.rtc|Master Curve 1DLUT "
    "Cube (*.cube)|*.cube|Vantorel Preset (*.lux)|*.lux|*.*|*.*";
constexpr const char* SingleCurveLoadFilter = "*.acv|*.acv|*.*|*.*";
constexpr const char* SingleCurveSaveFilter =
    "Adobe Photoshop Curve (*.acv)|*.acv|Raw Therapee Curve (*.rtc)|*.rtc|*.*|*.*";
// Transfer function 6: the curves of Lightroom and Camera Raw.
constexpr uint8_t MelissaRGBGamma = 6;

// The dot is kept, so "Tone.acv" gives ".ACV"; a name without an extension gives an empty string.
std::string UpperExtension(const std::string& name) { return UpperAscii(fs::path(name).extension().string()); }

// Copies of curves that a reader fills; a curve the reader did not reach
// is left with no points, so an incomplete read can be told apart.
class TCurveCopies {
public:
  explicit TCurveCopies(const std::vector<TEnvelopeDots*>& curves) : FTargets(curves) {
    for (TEnvelopeDots* c : curves) {
      // A null curve gets a copy too, so that one index serves both vectors.
      auto copy = std::make_unique<TEnvelopeDots>();
      if (c) {
        copy->CopyFrom(c);
        // A reader fills the copy as it would the curve itself.
        copy->KeepEndPoints = c->KeepEndPoints;
      }
      FCopies.push_back(std::move(copy));
    }
  }
  // A missing curve shows as null, so callers can test copies[0] to learn whether there is
  // anything to load into.
  TEnvelopeDots* operator[](size_t i) { return FTargets[i] ? FCopies[i].get() : nullptr; }
  // Empties every copy: the reader must write each one.
  void MarkUnread() {
    for (auto& c : FCopies) c->SetCount(0);
  }
  // Two points are the least that counts as a curve. A copy that was never emptied still holds its
  // curve's own points and normally counts as read, so committing it changes nothing.
  bool Read(size_t i) const { return FCopies[i]->Count() >= 2; }
  bool AllRead() const {
    // Missing curves are not asked for, so this is true when all targets are null; callers test
    // for that beforehand.
    for (size_t i = 0; i < FCopies.size(); ++i)
      if (FTargets[i] && !Read(i)) return false;
    return true;
  }
  // The copies that were read become the curves.
  void Commit() {
    for (size_t i = 0; i < FCopies.size(); ++i)
      if (FTargets[i] && Read(i)) FTargets[i]->CopyFrom(FCopies[i].get());
  }

private:
  std::vector<TEnvelopeDots*> FTargets;
  std::vector<std::unique_ptr<TEnvelopeDots>> FCopies;
};

// Gives four entries even without a preset, so indices 0 to 3 are valid in any case. The preset
// keeps ownership of the curves.
std::vector<TEnvelopeDots*> FourCurves(TVantorelDocument& doc) {
  TRGBCurvesAdjustments* u = doc.Preset ? doc.Preset->RGBCurves : nullptr;
  if (!u) return {nullptr, nullptr, nullptr, nullptr};
  return {u->Master->Dots.get(), u->Red->Dots.get(), u->Green->Dots.get(), u->Blue->Dots.get()};
}

TEnvelopeDots* LuminanceCurve(TVantorelDocument& doc) {
  return doc.Preset && doc.Preset->ModelCurves ? doc.Preset->ModelCurves->Luminance->Dots.get() : nullptr;
}

// The current curve of the saturation/luminance box and its name.
TEnvelopeDots* CurrentModelCurve(TModelCurvesPage* page, std::string& name) {
  if (!page) return nullptr;
  // Keeps the index within the four curves: -1 becomes 0 and 7 becomes 3. The list of items may
  // still be shorter, and the name is then empty.
  const int32_t i = std::clamp(page->CurvesSaturationLuminanceGraphBox->CurrentEnvelope(), 0, 3);
  const std::vector<std::string>& items = page->SatLumRadioGroup->Items();
  name = i < static_cast<int32_t>(items.size()) ? ModelCurveNameOfItem(items[static_cast<size_t>(i)]) : "";
  return page->Curve(i);
}

}  // namespace

// ---------------------------------------------------------------- loading

TCurveFileCommands::TCurveFileCommands(TVantorelDocument& doc, QWidget* dialogParent)
    : QObject(dialogParent), Doc(doc), FDialogParent(dialogParent) {}

// Either page may be null; the code here tests a page before using it.
void TCurveFileCommands::SetPages(TRGBCurvesPage* rgb, TModelCurvesPage* model) {
  FRGBPage = rgb;
  FModelPage = model;
}

// The curves switched on after a load of the master and RGB curves.
void TCurveFileCommands::SwitchLoadedCurvesOn(bool luminance) {
  if (TRGBCurvesAdjustments* u = Doc.Preset ? Doc.Preset->RGBCurves : nullptr) {
    if (!u->MasterEnabled->GetBoolean()) u->MasterEnabled->SetBoolean(true);
    if (!u->RGBEnabled->GetBoolean()) u->RGBEnabled->SetBoolean(true);
  }
  if (FRGBPage) {
    FRGBPage->CurvesMRGBRadioGroup->SetButtonState(0, true);
    FRGBPage->CurvesMRGBRadioGroup->SetButtonState(1, true);
  }
  // Only LoadCaptureOneCurves can ask for this, and only when the file really gave a luminance
  // curve.
  if (luminance && Doc.Preset && Doc.Preset->ModelCurves) {
    if (!Doc.Preset->ModelCurves->LuminanceCurveEnabled->GetBoolean())
      Doc.Preset->ModelCurves->LuminanceCurveEnabled->SetBoolean(true);
    if (FModelPage) FModelPage->SatLumRadioGroup->SetButtonState(0, true);
  }
  emit CurvesSwitchedOn();
}

void TCurveFileCommands::Repaint() {
  if (FRGBPage) FRGBPage->CurvesMRGBGraphBox->update();
  if (FModelPage) FModelPage->CurvesSaturationLuminanceGraphBox->update();
}

void TCurveFileCommands::Recompute() {
  {
    // The inner braces end the pause before UpdateImage is called.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    Doc.InvalidateLutStages(StageMaskKey);
  }
  Doc.UpdateImage(true, false);
}

namespace {

// An .acv file into copies of the four curves; true when all four records
// were read.
// The copies become the curves while the calculator waits.
void CommitUnderPause(TVantorelDocument& doc, TCurveCopies& copies) {
  // Held until the function returns, so the calculator does not resume with some curves new and
  // others old. Recompute later takes a pause of its own.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  copies.Commit();
}

bool ReadACV(const std::string& fileName, TCurveCopies& copies) {
  // Emptied first, so a file that fills only some of the four curves fails AllRead even if the
  // reader reports success.
  copies.MarkUnread();
  return LoadACVCurves(fileName, copies[0], copies[1], copies[2], copies[3]) && copies.AllRead();
}

}  // namespace

bool TCurveFileCommands::LoadPhotoshopCurves(const std::string& fileName) {
  TCurveCopies copies(FourCurves(Doc));
  if (!copies[0] || !ReadACV(fileName, copies)) return false;
  CommitUnderPause(Doc, copies);
  SwitchLoadedCurvesOn(false);
  Repaint();
  Recompute();
  return true;
}

bool TCurveFileCommands::LoadCaptureOneCurves(const std::string& fileName) {
  std::vector<TEnvelopeDots*> curves = FourCurves(Doc);
  // Luminance becomes index 4 and may be null, in which case the copies pass null on to the
  // reader.
  curves.push_back(LuminanceCurve(Doc));
  TCurveCopies copies(curves);
  if (!copies[0]) return false;
  copies.MarkUnread();
  // The leading :: picks the free reader; without it the name would mean this member function.
  if (!::LoadCaptureOneCurves(fileName, copies[0], copies[1], copies[2], copies[3], copies[4])) return false;
  // The luminance entry is optional in these presets; the master and RGB
  // curves must all be there.
  for (size_t i = 0; i < 4; ++i)
    if (!copies.Read(i)) return false;
  CommitUnderPause(Doc, copies);
  // If the file gave no luminance curve, Commit has skipped it, and its switch is left alone too.
  SwitchLoadedCurvesOn(copies[4] && copies.Read(4));
  Repaint();
  Recompute();
  return true;
}

// Kind is compared in upper case and without a dot, unlike what UpperExtension returns. An unknown
// kind leaves ok false and changes nothing.
bool TCurveFileCommands::LoadCurveFileByKind(const std::filesystem::path& fileName, const std::string& kind) {
  const std::string name = fileName.string();
  if (kind == "ACV") return LoadPhotoshopCurves(name);
  if (kind == "COPRESET") return LoadCaptureOneCurves(name);
  // The copies are not emptied here, because these formats may fill only some of them: RTC is
  // given the master alone, JSON only red, green and blue. The others are committed with the
  // points they already had.
  TCurveCopies copies(FourCurves(Doc));
  if (!copies[0]) return false;
  bool ok = false;
  if (kind == "LRTEMPLATE") {
    // A curve the file holds no block for stays as it is.
    ok = LoadLRTemplateCurves(fileName, copies[0], copies[1], copies[2], copies[3]);
  } else if (kind == "RTC") {
    ok = LoadRTCCurve(fileName, *copies[0]);
  } else if (kind == "JSON") {
    ok = LoadJSONCurves(fileName, copies[1], copies[2], copies[3]);
  }
  if (!ok) return false;
  CommitUnderPause(Doc, copies);
  SwitchLoadedCurvesOn(false);
  Repaint();
  Recompute();
  return true;
}

void TCurveFileCommands::LoadRGBCurvesMenuItemClick() {
  const std::string name = NewOpenFileDialog(FDialogParent, LoadCurvesFilter, "");
  if (name.empty()) return;
  // Only .acv files are read here; other formats go to whoever handles OpenFileWanted. The flag is
  // false from this menu and true for a dropped .lrtemplate.
  if (UpperExtension(name) != ".ACV") {
    emit OpenFileWanted(name, false);
    return;
  }
  TCurveCopies copies(FourCurves(Doc));
  // Unlike LoadPhotoshopCurves, this does not switch the curves on. The commit comes first so that
  // the page's handler and the undo step find the new points.
  if (copies[0] && ReadACV(name, copies)) {
    CommitUnderPause(Doc, copies);
    if (FRGBPage) FRGBPage->CurvesGraphBoxChange();
    Doc.AddUndoStep(Tr("Load RGB curves"), false);
    Recompute();
  }
  Repaint();
}

void TCurveFileCommands::Loadsinglecurve1Click() {
  std::string curveName;
  TEnvelopeDots* curve = CurrentModelCurve(FModelPage, curveName);
  if (!curve) return;
  const std::string name = NewOpenFileDialog(FDialogParent, SingleCurveLoadFilter, "");
  if (name.empty()) return;
  TCurveCopies copies({curve});
  copies.MarkUnread();
  // Only the first slot has a curve to fill, and AllRead then asks for that one alone.
  if (!LoadACVCurves(name, copies[0], nullptr, nullptr, nullptr) || !copies.AllRead()) return;
  CommitUnderPause(Doc, copies);
  if (FModelPage) FModelPage->CurvesSaturationLuminanceGraphBoxChange();
  Doc.AddUndoStep(Tr("Load single ") + curveName + Tr(" curve"), false);
  Recompute();
}

void TCurveFileCommands::CurvesFileDrop(const std::vector<std::string>& names) {
  if (names.empty()) return;
  // Further files of the same drop are ignored.
  const std::string& name = names.front();
  const std::string ext = UpperExtension(name);
  if (ext == ".ACV") {
    // LoadPhotoshopCurves records no undo step, so it is added here, and only after a successful
    // load.
    if (LoadPhotoshopCurves(name)) Doc.AddUndoStep(Tr("Load curves"), false);
  } else if (ext == ".LRTEMPLATE") {
    emit OpenFileWanted(name, true);
  } else if (ext == ".JSON") {
    TCurveCopies copies(FourCurves(Doc));
    if (!copies[0] || !LoadJSONCurves(name, copies[1], copies[2], copies[3])) return;
    CommitUnderPause(Doc, copies);
    Repaint();
    Recompute();
    std::string caption = Tr("Load curves from %s");
    // The file name is put in by hand; a translation without "%s" is used as it stands.
    if (const size_t at = caption.find("%s"); at != std::string::npos) caption.replace(at, 2, name);
    Doc.AddUndoStep(caption, false);
  } else {
    // Whatever has another extension, or none, is passed on as a picture.
    emit CurvesPictureDropped(name);
  }
}

// Commits nothing itself: the curves must already hold the extracted points when this is called.
void TCurveFileCommands::TakeExtractedCurves() {
  Repaint();
  Recompute();
  Doc.AddUndoStep(Tr("Extract curves"), false);
}

// ---------------------------------------------------------------- saving

void TCurveFileCommands::SaveRGBCurvesMenuItemClick() {
  const std::vector<TEnvelopeDots*> curves = FourCurves(Doc);
  // Without RGB curves FourCurves returns four nulls, so this test must come before the references
  // taken below.
  if (!curves[0]) return;
  std::string name, filterText;
  NewSaveFileDialog(FDialogParent, SaveCurvesFilter, "", name, filterText, 1, "");
  if (name.empty()) return;
  const std::string ext = UpperExtension(name);
  const fs::path file(name);
  const TEnvelopeDots &m = *curves[0], &r = *curves[1], &g = *curves[2], &b = *curves[3];
  bool ok = false;
  if (ext == ".LUX") {
    ok = Doc.Preset && Doc.Preset->SaveToXMLFile(file, Doc.Preset->RGBCurves);
  } else if (ext == ".CUBE") {
    // A 1D cube takes the master curve only, together with the number of the working colour space.
    ok = SaveCurveAs1DCube(file, m, static_cast<uint8_t>(Doc.CurrentCalculationSettings().WorkingColorSpace));
  } else if (ext == ".COPRESET") {
    // The writer takes its luminance curve by reference, so a document without one hands over this
    // freshly reset curve.
    TEnvelopeDots identity;
    identity.Reset(2);
    const TEnvelopeDots* luminance = LuminanceCurve(Doc);
    ok = SaveCaptureOneCurves(file, m, r, g, b, luminance ? *luminance : identity);
  } else if (ext == ".RTC") {
    ok = SaveRTCCurve(file, m);
  } else if (ext == ".LRTEMPLATE" || ext == ".XMP") {
    // The other programs read their curves in MelissaRGB: copies are
    // re-expressed, the page's curves stay as they are.
    std::array<TEnvelopeDots, 4> copies;
    const auto working = static_cast<TGammaProfileId>(Doc.CurrentCalculationSettings().WorkingColorSpace);
    // The master is converted along with the three channels, from the working space's transfer
    // function to number 6.
    for (size_t i = 0; i < 4; ++i) {
      copies[i].CopyFrom(curves[i]);
      ProcessCurveGammaChangeGammaProfile(copies[i], working, MelissaRGBGamma);
    }
    ok = ext == ".XMP" ? SaveXMPCurves(file, copies[0], copies[1], copies[2], copies[3])
                       : SaveLRTemplateCurves(file, copies[0], copies[1], copies[2], copies[3]);
  } else {
    // Any other extension, or none, gets the Photoshop format: "Tone.txt" holds .acv data under
    // the name the user chose.
    ok = SaveACVCurves(file, m, &r, &g, &b);
  }
  if (!ok) PlainMessageBox(Tr("Failed to save RGB curves to ") + name);
}

void TCurveFileCommands::Savesinglecurve1Click() {
  std::string curveName;
  const TEnvelopeDots* curve = CurrentModelCurve(FModelPage, curveName);
  if (!curve) return;
  std::string name, filterText;
  NewSaveFileDialog(FDialogParent, SingleCurveSaveFilter, "", name, filterText, 1, "");
  if (name.empty()) return;
  const fs::path file(name);
  // Only .rtc, in upper or lower case, selects the Raw Therapee writer. Otherwise the curve goes
  // out as .acv with null for the three channels.
  const bool ok = UpperExtension(name) == ".RTC" ? SaveRTCCurve(file, *curve)
                                                 : SaveACVCurves(file, *curve, nullptr, nullptr, nullptr);
  // A save that did not happen must not pass for one.
  if (!ok) PlainMessageBox(Tr("Failed to save curve to ") + name);
}
