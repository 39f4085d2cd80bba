#pragma once
// What the file layer's imports, bridges and batch processing ask of the
// main window. The main window lives in a higher layer; it implements this
// interface and hands it down (SetMainWindowServices). Tests use a fake.
// Every call is made on the GUI thread.

#include <memory>
#include <string>

#include "base/Images64.h"
#include "colour/ICCProfileBlob.h"
#include "io/Images_LibRaw.h"

class T3DLUTWithStatistics;

class IMainWindowServices {
public:
  virtual ~IMainWindowServices() = default;

  // --- renderer ---
  // Pauses the renderer before the work image is replaced; whether it did.
  virtual bool RendererBlock() = 0;
  // Creates the renderer when there is none and lets it run again.
  virtual void RendererCreate() = 0;
  virtual void UpdateImage(int leaveBefore, int synchronous) = 0;

  // --- the work image ---
  // The 16-bit part of the work image, empty when no image is loaded.
  virtual const TImage64& SourceImage16() const = 0;
  // Takes Image's block as the work image's 16-bit part (Image is left
  // empty) with its profile and that profile's name.
  virtual void ReplaceSourceImage16(TImage64& image, const TICCProfileBlob& profile,
                                    const std::string& profileName) = 0;
  virtual void SourceImageChanged() = 0;
  virtual void ManageColorProfile(int a, int b, int c) = 0;
  virtual void ReprocessSourceImage() = 0;
  virtual void LoadInputProfile() = 0;

  // --- document and view ---
  virtual void LockUpdates() = 0;
  virtual void UnlockUpdates() = 0;
  // Raises every flag of the distribution calculator.
  virtual void InvalidateAllDistributions() = 0;
  virtual void PageControl1Change() = 0;
  virtual void SetToolIndex(int index) = 0;
  virtual void BringToFront() = 0;

  // --- LUT ---
  // A new LUT of the current preset at that size, owned by the caller.
  virtual std::unique_ptr<T3DLUTWithStatistics> CompileLut(int size) = 0;
  virtual int GetExportLutSize() = 0;

  // --- preferences ---
  // Raw decoding preferences; the output colour comes from RawColourItem.
  virtual TRawDecodeSettings RawDecodePreferences() = 0;
  // The item of " RAW Color space ".
  virtual int RawColourItem() = 0;
  // The item of the JPEG quality preference: "Normal (50)", "Good (75)",
  // "Better (95)", "Superb (100)".
  virtual int JPEGQualityItem() = 0;
  // "Save Alpha channel to TIFF & PNG files": an image's alpha goes into
  // the TIFF and PNG files the program writes.
  virtual bool SaveAlphaChannel() = 0;
};

// The services in force (nullptr until the main window sets them).
IMainWindowServices* MainWindowServices();
void SetMainWindowServices(IMainWindowServices* services);
