#pragma once
// The Curves page's commands that take a grading from images into the RGB
// curves, without widgets: "Import curves from file..." (curves read from an
// image file), "Grade" (curves that turn the loaded image into the look of
// the reference image) and the extraction both share. The main window
// implements TCurveGradingHost and reads the settings from its controls.
//
// The editor curves change only when every extraction a command needs has
// succeeded; a refused command leaves them as they were.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Images.h"
#include "base/Images64.h"
#include "base/ImagesVariableBits.h"
#include "lut/EnvelopeDots.h"
#include "lut/Lib3DLUT.h"

class TRGBCurvesAdjustments;

// The Red, Green and Blue curves the commands write.
struct TRGBCurves {
  TEnvelopeDots& Red;
  TEnvelopeDots& Green;
  TEnvelopeDots& Blue;
};
TRGBCurves RGBCurvesOf(TRGBCurvesAdjustments& unit);

struct TCurveGradingSettings {
  int32_t Levels = 10;          // "Degrade points" (DegradeLevelsOfItem)
  int32_t Method = 0;           // the extractor method selector (CurveExtractorMethod)
  bool Masked = false;          // "Masked": only pixels inside the mask count
  bool InvertedImport = false;  // "Inverted import": take the loaded image's own grading off first
  bool Unsmoothed = false;      // Shift held: the combined curves are not smoothed
};

// What the commands ask of the main window. Called on the GUI thread.
class TCurveGradingHost {
public:
  virtual ~TCurveGradingHost() = default;
  // Shows a message of a command (the host translates it).
  virtual void ShowMessage(const std::string& text) = 0;
  // Brings the calculator's mask LUT up to date, first marking the mask
  // stage stale when asked.
  virtual void ComputeMaskStage(bool invalidateFirst) = 0;
  // The calculator's mask LUT (plane R the mask value); nullptr when none.
  virtual const T3DLut* MaskLut() = 0;
  // The calculator's LUT of the stages before the curves; nullptr when none.
  virtual const T3DLut* CurvesInputLut() = 0;
  // After new RGB curves: the in-use marks of Red and of the Curves page,
  // Red selected in place of Master, the editor repainted, UpdateImage (1, 0).
  virtual void RGBCurvesExtracted() = 0;
  virtual void RefreshCaption() = 0;
  virtual void AddUndoStep(const std::string& caption) = 0;
  // The open dialog: a file chosen in Folder with the filter, or nothing.
  virtual std::optional<std::filesystem::path> ChooseImageFile(const std::filesystem::path& folder,
                                                               const std::string& filter) = 0;
};

inline constexpr const char* ImportCurvesFileFilter =
    "*.jpg;*.jpeg;*.tif;*.tiff;*.png|*.jpg;*.jpeg;*.tif;*.tiff;*.png|*.*|*.*";
inline constexpr const char* NoReferenceForGradeMessage =
    "To copy grading curves from reference image, please load the reference image first.";
inline constexpr const char* GradeUndoCaption = "RGB curves grade to reference";
inline constexpr const char* ImportCurvesUndoCaption = "Import curves from file";

// An image to take curves from, with Masked: the mask stage brought up to
// date (marked stale first when asked), then alpha 255 times the mask LUT's
// value at each pixel's colour, so that only pixels well inside the mask
// count. Nothing without Masked or without a mask LUT.
void MaskOtherImage(TCurveGradingHost& host, const TCurveGradingSettings& settings, TImage32& image,
                    bool invalidateMaskFirst);

// Curves from Image (filtered in place for most methods) into the editor
// curves. With InvertedImport the curves become the loaded image's inverse
// curves (read after the stages before the curves) followed by Image's
// curves, smoothed unless Unsmoothed. True when the curves changed.
bool ExtractCurvesImg(TCurveGradingHost& host, const TCurveGradingSettings& settings, TImage32& image,
                      const TImageVBPP& loadedImage, const TRGBCurves& curves);

// ExtractCurvesImg on a picture from outside (a file, the clipboard), first
// masked as other images are (MaskOtherImage).
bool ExtractCurvesFromPicture(TCurveGradingHost& host, const TCurveGradingSettings& settings, TImage32& picture,
                              const TImageVBPP& loadedImage, const TRGBCurves& curves);

// ExtractCurvesFromPicture on an image file. A file that does not load is
// reported with its name and changes nothing.
bool ExtractCurves(TCurveGradingHost& host, const TCurveGradingSettings& settings,
                   const std::filesystem::path& fileName, const TImageVBPP& loadedImage, const TRGBCurves& curves);

// "Import curves from file...": the open dialog in the folder of the loaded
// image's file, then ExtractCurves; an undo step when the curves changed.
bool ImportCurvesFromFile(TCurveGradingHost& host, const TCurveGradingSettings& settings,
                          const std::filesystem::path& loadedImageFile, const TImageVBPP& loadedImage,
                          const TRGBCurves& curves);

// "Grade": curves that take the loaded image toward the reference image
// (use InvertedImport for that; without it the reference's own curves).
// Refused with NoReferenceForGradeMessage when no reference is loaded (width
// or height 1 or less, or no pixels).
bool GradeCurvesToReference(TCurveGradingHost& host, const TCurveGradingSettings& settings, const TImage64& reference,
                            const TImageVBPP& loadedImage, const TRGBCurves& curves);
