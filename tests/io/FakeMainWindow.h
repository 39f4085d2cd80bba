/*
 * Implements IMainWindowServices without a window or a renderer, so a test can check which
 * services were asked for and in what order. Action methods append their name to Calls, some with
 * an argument, except the update lock pair, which only counts. The preference getters return
 * public fields that the test sets beforehand, apart from the fixed export LUT size. The work
 * image comes in through ReplaceSourceImage16 and is released there or in the destructor.
 */
#pragma once
// A main window for the file layer's tests: it records what the file layer
// asked of it, keeps the work image it was handed, and compiles the LUT the
// test gave it.

#include <memory>
#include <string>
#include <vector>

#include "base/Images64.h"
#include "io/MainWindowServices.h"
#include "lut/Lib3DLUTStatistics.h"

namespace vantorel::test {

class TFakeMainWindow : public IMainWindowServices {
public:
  TImage64 Source;
  TICCProfileBlob SourceProfile;
  std::string SourceProfileName;
  std::vector<std::string> Calls;
  // Locks minus unlocks: 0 after balanced use, below 0 when an unlock came without its lock.
  int UpdateLock = 0;
  bool RendererRunning = true;
  // CompileLut hands out a copy of this LUT (none when null).
  std::unique_ptr<T3DLut> Lut;
  int RawItem = 0;
  int JpegItem = 3;
  bool SaveAlpha = true;
  TRawDecodeSettings Raw;

  ~TFakeMainWindow() override { TImage64::Dispose(Source); }

  bool RendererBlock() override {
    Calls.push_back("RendererBlock");
    RendererRunning = false;
    return true;
  }
  void RendererCreate() override {
    Calls.push_back("RendererCreate");
    RendererRunning = true;
  }
  void UpdateImage(int, int) override { Calls.push_back("UpdateImage"); }
  const TImage64& SourceImage16() const override { return Source; }
  void ReplaceSourceImage16(TImage64& image, const TICCProfileBlob& profile, const std::string& name) override {
    Calls.push_back("ReplaceSourceImage16");
    TImage64::Dispose(Source);
    // Ownership moves to Source. The caller's image is reset on the next line, so only Source is
    // left to dispose of.
    Source = image;
    image = TImage64{};
    SourceProfile = profile;
    SourceProfileName = name;
  }
  void SourceImageChanged() override { Calls.push_back("SourceImageChanged"); }
  void ManageColorProfile(int, int, int) override { Calls.push_back("ManageColorProfile"); }
  void ReprocessSourceImage() override { Calls.push_back("ReprocessSourceImage"); }
  void LoadInputProfile() override { Calls.push_back("LoadInputProfile"); }
  void LockUpdates() override { ++UpdateLock; }
  void UnlockUpdates() override { --UpdateLock; }
  void InvalidateAllDistributions() override { Calls.push_back("InvalidateAllDistributions"); }
  void PageControl1Change() override { Calls.push_back("PageControl1Change"); }
  void SetToolIndex(int index) override { Calls.push_back("SetToolIndex " + std::to_string(index)); }
  void BringToFront() override { Calls.push_back("BringToFront"); }
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int size) override {
    Calls.push_back("CompileLut " + std::to_string(size));
    // The call is recorded before this test, so Calls also shows a compile that gave nothing. The
    // size is recorded but does not shape the copy.
    if (!Lut) return nullptr;
    auto copy = std::make_unique<T3DLUTWithStatistics>();
    copy->CopyFrom(Lut.get());
    return copy;
  }
  int GetExportLutSize() override { return 33; }
  TRawDecodeSettings RawDecodePreferences() override { return Raw; }
  int RawColourItem() override { return RawItem; }
  int JPEGQualityItem() override { return JpegItem; }
  bool SaveAlphaChannel() override { return SaveAlpha; }
};

}  // namespace vantorel::test
