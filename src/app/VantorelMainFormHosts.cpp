/*
 * Carries requests from the file layer and the LUT browser to the document, the session, the
 * preferences and the window's parts. Both adapters work on a set of references, F, and look up a
 * part at the moment of the call, so a part made later is found without registering it again.
 * Commands to a part that is still null are dropped, and queries then return a fallback. The two
 * adapters share the document's update lock count, so locks taken through one add to those taken
 * through the other. Loaded source pictures change owner on their way into the document.
 */
#include "app/commands/UndoCommands.h"
#include "app/view/ImageViewFeed.h"
#include "app/VantorelMainFormHosts.h"
#include "app/commands/EditorCommands.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <algorithm>

#include "app/pages/ChartPanel.h"
#include "app/document/DocumentLut.h"
#include "app/view/DisplayColor.h"
#include "app/commands/ExtLutCommands.h"
#include "controls/QelRadioGroup.h"
#include "controls/AnalyzerForm.h"
#include "controls/QelFileDialogs.h"
#include "pipeline/RecentFiles.h"
#include "platform/widgets/QtListViews.h"
#include "controls/ImageWithZoom.h"
#include "app/document/PreferencesModel.h"
#include "app/document/StorageSettings.h"
#include "app/commands/PresetSession.h"
#include "app/commands/FileCommands.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/TransformPage.h"
#include "app/commands/PresetFileCommands.h"
#include "app/commands/MainFormPages.h"
#include "lut/Lib3DLUTStatistics.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"

// ---- the file layer's services ----

bool TMainFormServices::RendererBlock() { return F.Doc.RendererBlock(); }
void TMainFormServices::RendererCreate() { F.Doc.RendererCreate(); }
// The interface passes flags as int; any value other than 0 counts as true, so 2 and -1 act like
// 1.
void TMainFormServices::UpdateImage(int leaveBefore, int synchronous) {
  F.Doc.UpdateImage(leaveBefore != 0, synchronous != 0);
}
const TImage64& TMainFormServices::SourceImage16() const { return F.Doc.SourceImage.Image64; }

void TMainFormServices::ReplaceSourceImage16(TImage64& image, const TICCProfileBlob& profile,
                                             const std::string& profileName) {
  // The document's old picture is released first, because the assignment below overwrites the only
  // handle shown to it here. The caller's image is then reset, so that one picture does not end up
  // with two owners; the caller must expect it to be empty. Nothing is announced from here:
  // SourceImageChanged is a separate call.
  TImage64::Dispose(F.Doc.SourceImage.Image64);
  F.Doc.SourceImage.Image64 = image;
  image = TImage64{};
  CopyICCBlob(profile, F.Doc.SourceProfile);
  F.Doc.SourceProfileName = profileName;
}

void TMainFormServices::SourceImageChanged() { F.ImageFeed.SourceImageChanged(); }
// The third argument is accepted for the interface and ignored.
void TMainFormServices::ManageColorProfile(int a, int b, int) {
  if (F.DisplayColour) F.DisplayColour->ManageColorProfile(a != 0, b != 0);
}
void TMainFormServices::ReprocessSourceImage() { F.ImageFeed.ReprocessSourceImage(); }
void TMainFormServices::LoadInputProfile() {
  if (F.DisplayColour) F.DisplayColour->LoadInputProfile();
}
// The lock is a count, so locks can be nested: two locks and one unlock leave it one higher than
// before. Each lock needs its own unlock, also on early returns. Unlocking lowers the count and
// asks for no update itself.
void TMainFormServices::LockUpdates() { ++F.Doc.UpdateLockCount; }
void TMainFormServices::UnlockUpdates() { --F.Doc.UpdateLockCount; }
void TMainFormServices::InvalidateAllDistributions() {
  if (F.Doc.DistributionCalculator) F.Doc.DistributionCalculator->InvalidateAll();
}
void TMainFormServices::PageControl1Change() { F.Session.RefreshPages(); }
void TMainFormServices::SetToolIndex(int index) {
  if (F.Editor) F.Editor->SetToolIndex(index);
}
// Raising puts the window on top of the others, and activating asks for the keyboard focus;
// neither does the other's work.
void TMainFormServices::BringToFront() {
  F.Window.raise();
  F.Window.activateWindow();
}

std::unique_ptr<T3DLUTWithStatistics> TMainFormServices::CompileLut(int size) {
  return CompileDocumentLut(F.Doc, size);
}

int TMainFormServices::GetExportLutSize() { return ExportLutSize(F.Doc); }

TRawDecodeSettings TMainFormServices::RawDecodePreferences() { return RawDecodeSettingsFromPreferences(); }

int TMainFormServices::RawColourItem() { return VantorelPreferences().ItemIndex("LibRawColorRadioGroup"); }
int TMainFormServices::JPEGQualityItem() { return VantorelPreferences().ItemIndex("JPEGQualityRadioGroup"); }
bool TMainFormServices::SaveAlphaChannel() { return VantorelPreferences().Checked("SaveAlphaChannelCheckBox"); }

// ---- the LUT browser's host ----

bool TMainFormLutBrowserHost::LoadLutPresetsPreferred() const {
  return VantorelPreferences().Checked("LoadLUTPresetsCheckBox");
}
// False means either that the preset files part is not there yet or that it loaded nothing; the
// caller cannot tell the two apart.
bool TMainFormLutBrowserHost::LoadPresetFromLutFile(const std::filesystem::path& fileName, bool messageWhenAbsent) {
  return F.PresetFiles && F.PresetFiles->LoadPresetFromLutFile(fileName.string(), messageWhenAbsent);
}
bool TMainFormLutBrowserHost::LoadPresetFromStream(const std::string& bytes, const std::string& name) {
  return F.Session.LoadPresetSnapshot(bytes, name);
}
void TMainFormLutBrowserHost::LoadExternalLUT(const std::filesystem::path& fileName) {
  if (F.ExtLut) F.ExtLut->LoadExternalLUT(fileName.string());
}
void TMainFormLutBrowserHost::LoadExternalLUTFromStream(const std::string& bytes, const std::string& name) {
  if (F.ExtLut) F.ExtLut->LoadExternalLUTFromStream(bytes, name);
}
// The argument is the lockMask flag that the window also passes on from PresetResetWanted; from
// the browser it is always false.
void TMainFormLutBrowserHost::ResetPreset() { F.Session.ResetPreset(false); }
void TMainFormLutBrowserHost::LockUpdates() { ++F.Doc.UpdateLockCount; }
void TMainFormLutBrowserHost::UnlockUpdates() { --F.Doc.UpdateLockCount; }
void TMainFormLutBrowserHost::PageControl1Change() { F.Session.RefreshPages(); }
void TMainFormLutBrowserHost::AddUndoStep(const std::string& actionText) { F.Doc.AddUndoStep(actionText, true); }
void TMainFormLutBrowserHost::ShowNotification(const std::string& text) {
  if (F.Pages) F.Pages->ShowNotification(text);
}
const TImage64& TMainFormLutBrowserHost::MainImage16() const { return F.Doc.SourceImage.Image64; }
// The reference is to the document's own picture, so slot 6 has to be filled before the browser
// asks for it.
const TImage32& TMainFormLutBrowserHost::HueWheelPicture() const { return *F.Doc.Images32[6]; }
void* TMainFormLutBrowserHost::DisplayTransform() const {
  // The local shared pointer holds the transforms while the member is exchanged. That exchange may
  // free the ones behind the pointer returned last time, so callers should ask again instead of
  // storing it. The result is null when there are no transforms.
  const std::shared_ptr<const TDisplayTransforms> t = DisplayTransformsNow();
  FTransforms = t;
  return t ? t->Display8.get() : nullptr;
}
TProfileLutOptions TMainFormLutBrowserHost::LutLoadOptions() const {
  TProfileLutOptions o;
  // The colour space is read once and narrowed to 8 bits, so only ids from 0 to 255 come through
  // unchanged.
  o.GammaId = static_cast<uint8_t>(F.Doc.WorkingColorSpace.load());
  o.Gamma18 = VantorelPreferences().Checked("InputICCForCaptureOneCheckBox");
  o.UseHueSatMap = VantorelPreferences().Checked("DCPApplyHueSatCheckBox");
  return o;
}
uint32_t TMainFormLutBrowserHost::ViewerBackgroundColor() const {
  const TImageWithZoom* view = F.Pages ? F.Pages->ImageWithZoom1 : nullptr;
  return view ? view->BackgroundColor() : 0;
}
// With no view the text is 0xFFFFFF and the background above is 0, which keeps the pair readable
// as white on black.
uint32_t TMainFormLutBrowserHost::ViewerTextColor() const {
  const TImageWithZoom* view = F.Pages ? F.Pages->ImageWithZoom1 : nullptr;
  return view ? view->TextColor : 0xFFFFFF;
}
int32_t TMainFormLutBrowserHost::ThumbnailSizePreference() const {
  return VantorelPreferences().Position("LutManagerThumbnailSizeTrackBar");
}
void TMainFormLutBrowserHost::SetThumbnailSizePreference(int32_t size) {
  VantorelPreferences().SetPosition("LutManagerThumbnailSizeTrackBar", size);
}
// Only 2 selects the second folder; 0, 1, 3 and the rest select the first. The setter below uses
// the same test, and the two must stay alike or a folder would be stored under one key and read
// from another.
std::string TMainFormLutBrowserHost::FavoriteLutFolder(int32_t which) const {
  return VantorelPreferences().Text(which == 2 ? "FavoriteLUTFolder2DirectorySelector" : "FavoriteLUTFolderDirectorySelector");
}
void TMainFormLutBrowserHost::SetFavoriteLutFolder(int32_t which, const std::string& folder) {
  VantorelPreferences().SetText(which == 2 ? "FavoriteLUTFolder2DirectorySelector" : "FavoriteLUTFolderDirectorySelector",
                                folder);
}
std::string TMainFormLutBrowserHost::AccountEmail() const { return StorageAccountEmail(); }
std::string TMainFormLutBrowserHost::AccountPassword() const { return StorageAccountPassword(); }
// Clears the menu's check mark when the look manager has closed, so the menu does not go on
// showing it as open.
void TMainFormLutBrowserHost::LookManagerClosed() {
  if (F.Pages && F.Pages->MenuLookmanager) F.Pages->MenuLookmanager->setChecked(false);
}
