#pragma once
// The main window as the lower layers see it: the file layer's services and
// the LUT browser's host. Each is a small object the window owns, so that the
// interfaces' names (a ResetPreset without arguments) do not collide with the
// window's own fields; each forwards to the document, the settings or the
// parts the window is made of, never to the window itself.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Images.h"
#include "io/LutBrowserCommands.h"
#include "io/MainWindowServices.h"
#include "windows/LutManagerForm.h"

class QMenu;
class QWidget;
class TDisplayColour;
class TEditorCommands;
class TExtLutCommands;
class TImageViewFeed;
class TMainFormPages;
class TMenuView;
class TPresetFileCommands;
class TPresetSession;
class TVantorelDocument;

// What the adapters reach: the window's frame, document and parts. Most
// parts are made after the adapters, so they are followed by reference; a
// call that arrives before its part exists does nothing.
struct TWindowHostParts {
  QWidget& Window;
  TVantorelDocument& Doc;
  TImageViewFeed& ImageFeed;
  TPresetSession& Session;
  TDisplayColour* const& DisplayColour;
  TEditorCommands* const& Editor;
  TPresetFileCommands* const& PresetFiles;
  TExtLutCommands* const& ExtLut;
  TMainFormPages* const& Pages;
};

class TMainFormServices : public IMainWindowServices {
public:
  explicit TMainFormServices(const TWindowHostParts& parts) : F(parts) {}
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
  bool SaveAlphaChannel() override;

private:
  const TWindowHostParts F;
};

class TMainFormLutBrowserHost : public TLutBrowserWindowHost {
public:
  explicit TMainFormLutBrowserHost(const TWindowHostParts& parts) : F(parts) {}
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
  std::string AccountPassword() const override;
  void LookManagerClosed() override;

private:
  const TWindowHostParts F;
  // Keeps the display transform handed out alive until the next is asked for.
  mutable std::shared_ptr<const struct TDisplayTransforms> FTransforms;
};
