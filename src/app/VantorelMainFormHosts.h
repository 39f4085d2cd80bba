#pragma once
// The main window as the lower layers see it: the file layer's services, the
// analyzer window's host and the LUT browser's host. Each is a small object
// the window owns, so that the interfaces' names (UpdateLockCount, a
// ResetPreset without arguments) do not collide with the window's own
// fields; each forwards to the window, its document, the settings or the
// hooks of the parts built around the window.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Images.h"
#include "controls/AnalyzerHost.h"
#include "io/LutBrowserCommands.h"
#include "io/MainWindowServices.h"
#include "windows/LutManagerForm.h"

class QMenu;
class TMenuView;
class TVantorelMainForm;

class TMainFormServices : public IMainWindowServices {
public:
  explicit TMainFormServices(TVantorelMainForm& form) : F(form) {}
  bool RendererBlock() override;
  void RendererCreate() override;
  void UpdateImage(int leaveBefore, int synchronous) override;
  const TImage64& SourceImage16() const override;
  void ReplaceSourceImage16(TImage64& image, const TICCProfileBlob& profile, const std::string& profileName) override;
  void SourceImageChanged() override;
  void ManageColorProfile(int a, int b, int c) override;
  void ReprocessSourceImage() override;
  void LoadInputProfile() override;
  void LockUpdates() override;
  void UnlockUpdates() override;
  void InvalidateAllDistributions() override;
  void PageControl1Change() override;
  void SetToolIndex(int index) override;
  void BringToFront() override;
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int size) override;
  int GetExportLutSize() override;
  TRawDecodeSettings RawDecodePreferences() override;
  int RawColourItem() override;
  int JPEGQualityItem() override;

private:
  TVantorelMainForm& F;
};

class TMainFormLutBrowserHost : public TLutBrowserWindowHost {
public:
  explicit TMainFormLutBrowserHost(TVantorelMainForm& form) : F(form) {}
  bool LoadLutPresetsPreferred() const override;
  bool LoadPresetFromLutFile(const std::filesystem::path& fileName, bool messageWhenAbsent) override;
  bool LoadPresetFromStream(const std::string& bytes, const std::string& name) override;
  void LoadExternalLUT(const std::filesystem::path& fileName) override;
  void LoadExternalLUTFromStream(const std::string& bytes, const std::string& name) override;
  void ResetPreset() override;
  void LockUpdates() override;
  void UnlockUpdates() override;
  void PageControl1Change() override;
  void AddUndoStep(const std::string& actionText) override;
  void ShowNotification(const std::string& text) override;
  const TImage64& MainImage16() const override;
  const TImage32& HueWheelPicture() const override;
  void* DisplayTransform() const override;
  TProfileLutOptions LutLoadOptions() const override;
  uint32_t ViewerBackgroundColor() const override;
  uint32_t ViewerTextColor() const override;
  int32_t ThumbnailSizePreference() const override;
  void SetThumbnailSizePreference(int32_t size) override;
  std::string FavoriteLutFolder(int32_t which) const override;
  void SetFavoriteLutFolder(int32_t which, const std::string& folder) override;
  std::string AccountEmail() const override;
  void LookManagerClosed() override;

private:
  TVantorelMainForm& F;
  // Keeps the display transform handed out alive until the next is asked for.
  mutable std::shared_ptr<const struct TDisplayTransforms> FTransforms;
};

// Keeps the View items' states, the pictures and the picked colour; the
// analysis and the window's refresh go to the hooks.
class TMainFormAnalyzerHost : public TAnalyzerHost {
public:
  explicit TMainFormAnalyzerHost(TVantorelMainForm& form);
  ~TMainFormAnalyzerHost() override;
  bool CalcAnalyzer(int vectorscopeOnly) override;
  void UpdateAnalyzerWindow() override;
  void UpdateGradientAnalyzer() override;
  int32_t UpdateLockCount() const override;
  void UpdateToolCursors() override;
  bool ViewPanel(TAnalyzerPanel panel) const override;
  void SetViewPanel(TAnalyzerPanel panel, bool checked) override;
  bool ViewAnalyzerWindow() const override { return FViewWindow; }
  void SetViewAnalyzerWindow(bool checked) override { FViewWindow = checked; }
  void MenuViewAveragesClick() override;
  // View > "Show Before".
  bool ShowBefore() const override;
  TImage32& Picture(TAnalyzerPicture picture) override;
  void SetVectorscopeSize(int32_t width, int32_t height) override;
  uint32_t PickedColor() const override { return PickedColorValue; }
  int32_t PickedX() const override { return PickedXValue; }
  int32_t ViewerWidth() const override;
  bool SortByHue() const override { return FSortByHue; }
  void SetSortByHue(bool value) override { FSortByHue = value; }
  void SetColorSourceFlag(bool) override {}
  // The colour sources go to the window's tools (VantorelMainFormTools.cpp).
  void ColorSourceMouseDown(uint32_t color, int button, int shift, int x, int y, bool reference) override;
  void ColorSourceMouseMove(uint32_t color, int shift, int x, int y) override;
  void ColorSourceMouseUp(uint32_t color, int shift) override;
  void ShowAnalyzerSwatch(uint32_t color, bool global) override;
  void ClearColorWatches() override;
  int32_t DefaultPickerMode() const override;
  void SwatchStatusChanged(TAnalyzerSwatch& swatch) override;
  void ColorSwatchColorMouseDown(TAnalyzerSwatch& swatch, int button, int x, int y) override;
  void ColorSwatchColorMouseMove(TAnalyzerSwatch& swatch, int x, int y) override;
  void ColorSwatchColorMouseUp(TAnalyzerSwatch& swatch, int button, int x, int y) override;
  // The palette file joins the window's "ColorSwatches" list, which the
  // analyzer's "Recent swatches files" shows.
  void AddRecentSwatchFile(const std::string& fileName) override;
  void FillRecentSwatchesMenu();
  // Nobody to ask yet: no colour.
  bool ChooseColor(uint32_t&) override { return false; }
  std::string AskOpenFileName(const std::string& filter) override;
  std::string AskSaveFileName(const std::string& filter) override;
  int AskYesNoCancel(const std::string& caption, const std::string& text) override;

  uint32_t PickedColorValue = 0;
  int32_t PickedXValue = -1;
  int32_t VectorscopeWidth = 0, VectorscopeHeight = 0;

private:
  TVantorelMainForm& F;
  std::array<bool, AnalyzerPanelCount> FPanels{};
  bool FViewWindow = false;
  bool FSortByHue = false;
  std::array<TImage32, 8> FPictures{};
  std::shared_ptr<TMenuView> FRecentSwatchesView;
  QMenu* FRecentSwatchesMenu = nullptr;
};
