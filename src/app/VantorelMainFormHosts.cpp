#include "app/VantorelMainFormHosts.h"

#include <QAction>

#include <algorithm>

#include "app/MainFormHooks.h"
#include "app/PreferencesModel.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "lut/Lib3DLUTStatistics.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"

using Hooks = TMainFormHookCalls;

// ---- the file layer's services ----

bool TMainFormServices::RendererBlock() { return F.RendererBlock(); }
void TMainFormServices::RendererCreate() { F.RendererCreate(); }
void TMainFormServices::UpdateImage(int leaveBefore, int synchronous) {
  F.UpdateImage(leaveBefore != 0, synchronous != 0);
}
const TImage64& TMainFormServices::SourceImage16() const { return F.SourceImage.Image64; }

void TMainFormServices::ReplaceSourceImage16(TImage64& image, const TICCProfileBlob& profile,
                                             const std::string& profileName) {
  TImage64::Dispose(F.SourceImage.Image64);
  F.SourceImage.Image64 = image;
  image = TImage64{};
  CopyICCBlob(profile, F.SourceProfile);
  F.SourceProfileName = profileName;
}

void TMainFormServices::SourceImageChanged() { F.SourceImageChanged(); }
void TMainFormServices::ManageColorProfile(int a, int b, int c) {
  Hooks::Each([&](TMainFormHooks& h) { h.ManageColorProfile(F, a, b, c != 0); });
}
void TMainFormServices::ReprocessSourceImage() {
  Hooks::Each([&](TMainFormHooks& h) { h.ReprocessSourceImage(F); });
}
void TMainFormServices::LoadInputProfile() {
  Hooks::Each([&](TMainFormHooks& h) { h.LoadInputProfile(F); });
}
void TMainFormServices::LockUpdates() { ++F.UpdateLockCount; }
void TMainFormServices::UnlockUpdates() { --F.UpdateLockCount; }
void TMainFormServices::InvalidateAllDistributions() {
  if (F.DistributionCalculator) F.DistributionCalculator->InvalidateAll();
}
void TMainFormServices::PageControl1Change() { F.PageControl1Change(); }
void TMainFormServices::SetToolIndex(int index) {
  Hooks::Each([&](TMainFormHooks& h) { h.SetToolIndex(F, index); });
}
void TMainFormServices::BringToFront() {
  F.raise();
  F.activateWindow();
}

std::unique_ptr<T3DLUTWithStatistics> TMainFormServices::CompileLut(int size) {
  return F.CompileLut(size);
}

int TMainFormServices::GetExportLutSize() { return F.GetExportLutSize(); }

TRawDecodeSettings TMainFormServices::RawDecodePreferences() {
  const TPreferencesModel& p = VantorelPreferences();
  TRawDecodeSettings s;
  s.Debanding = p.Checked("LibRawDebandingCheckBox");
  s.LineNoiseReduction = p.Checked("LibRawLineNoiseReductionCheckBox");
  s.ChromaticAberration = p.Checked("LibrawChromaticAberrationsCheckBox");
  s.Denoise = std::max(0, p.ItemIndex("LibrawDenoiseComboBox"));
  s.AHDPasses = p.Position("LibRawAHDPassesTrackBar");
  s.Demosaic = std::max(0, p.ItemIndex("LibrawDemosaicComboBox"));
  s.Highlight = std::max(0, p.ItemIndex("LibrawHighlightsComboBox"));
  s.UniWB = p.Checked("LibrawUniWBCheckBox");
  return s;
}

int TMainFormServices::RawColourItem() { return VantorelPreferences().ItemIndex("LibRawColorRadioGroup"); }
int TMainFormServices::JPEGQualityItem() { return VantorelPreferences().ItemIndex("JPEGQualityRadioGroup"); }

// ---- the LUT browser's host ----

bool TMainFormLutBrowserHost::LoadLutPresetsPreferred() const {
  return VantorelPreferences().Checked("LoadLUTPresetsCheckBox");
}
bool TMainFormLutBrowserHost::LoadPresetFromLutFile(const std::filesystem::path& fileName, bool messageWhenAbsent) {
  return Hooks::LoadPresetFromLutFile(F, fileName, messageWhenAbsent);
}
bool TMainFormLutBrowserHost::LoadPresetFromStream(const std::string& bytes, const std::string& name) {
  return F.LoadPresetSnapshot(bytes, name);
}
void TMainFormLutBrowserHost::LoadExternalLUT(const std::filesystem::path& fileName) {
  Hooks::Each([&](TMainFormHooks& h) { h.LoadExternalLUT(F, fileName); });
}
void TMainFormLutBrowserHost::LoadExternalLUTFromStream(const std::string& bytes, const std::string& name) {
  Hooks::Each([&](TMainFormHooks& h) { h.LoadExternalLUTFromStream(F, bytes, name); });
}
void TMainFormLutBrowserHost::ResetPreset() { F.ResetPreset(false); }
void TMainFormLutBrowserHost::LockUpdates() { ++F.UpdateLockCount; }
void TMainFormLutBrowserHost::UnlockUpdates() { --F.UpdateLockCount; }
void TMainFormLutBrowserHost::PageControl1Change() { F.PageControl1Change(); }
void TMainFormLutBrowserHost::AddUndoStep(const std::string& actionText) { F.AddUndoStep(actionText, true); }
void TMainFormLutBrowserHost::ShowNotification(const std::string& text) {
  Hooks::Each([&](TMainFormHooks& h) { h.ShowNotification(F, text); });
}

// ---- the analyzer window's host ----

TMainFormAnalyzerHost::TMainFormAnalyzerHost(TVantorelMainForm& form) : F(form) {}

TMainFormAnalyzerHost::~TMainFormAnalyzerHost() {
  for (TImage32& picture : FPictures) TImage32::Dispose(picture);
}

bool TMainFormAnalyzerHost::CalcAnalyzer(int vectorscopeOnly) { return F.CalcAnalyzer(vectorscopeOnly != 0); }
void TMainFormAnalyzerHost::UpdateAnalyzerWindow() { F.UpdateAnalyzerWindow(); }
void TMainFormAnalyzerHost::UpdateGradientAnalyzer() {
  F.UpdateGradientAnalyzer();
  Hooks::Each([&](TMainFormHooks& h) { h.UpdateGradientAnalyzer(F); });
}
void TMainFormAnalyzerHost::ShowAnalyzerSwatch(uint32_t color, bool global) { F.ShowAnalyzerSwatch(color, global); }
void TMainFormAnalyzerHost::ClearColorWatches() { F.Clearcolorwatches1Click(); }
void TMainFormAnalyzerHost::SwatchStatusChanged(TAnalyzerSwatch& swatch) { F.SetSwatchDisplay(swatch); }
int32_t TMainFormAnalyzerHost::UpdateLockCount() const { return F.UpdateLockCount; }
void TMainFormAnalyzerHost::UpdateToolCursors() {
  F.UpdateToolCursors();
}
bool TMainFormAnalyzerHost::ViewPanel(TAnalyzerPanel panel) const {
  return FPanels[static_cast<size_t>(panel)];
}
void TMainFormAnalyzerHost::SetViewPanel(TAnalyzerPanel panel, bool checked) {
  FPanels[static_cast<size_t>(panel)] = checked;
}
bool TMainFormAnalyzerHost::ShowBefore() const {
  return F.Pages && F.Pages->MenuViewShowBefore1 && F.Pages->MenuViewShowBefore1->isChecked();
}
void TMainFormAnalyzerHost::MenuViewAveragesClick() {
  Hooks::Each([&](TMainFormHooks& h) { h.MenuViewAveragesClick(F); });
}
TImage32& TMainFormAnalyzerHost::Picture(TAnalyzerPicture picture) {
  return FPictures[static_cast<size_t>(picture)];
}
void TMainFormAnalyzerHost::SetVectorscopeSize(int32_t width, int32_t height) {
  VectorscopeWidth = width;
  VectorscopeHeight = height;
}
int32_t TMainFormAnalyzerHost::ViewerWidth() const { return F.ImagePanel ? F.ImagePanel->width() : 0; }
int32_t TMainFormAnalyzerHost::DefaultPickerMode() const {
  return std::max(0, VantorelPreferences().ItemIndex("DefaultPickerModeComboBox"));
}
