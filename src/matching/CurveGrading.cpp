/*
 * Takes tone curves out of an image and stores them in the editor's red, green and blue curves. A
 * file import runs from ImportCurvesFromFile down through ExtractCurves and
 * ExtractCurvesFromPicture, while GradeCurvesToReference works on a copy of the reference; both
 * end in ExtractCurvesImg, which extracts and writes. Masking has to come first, because it sets
 * the alpha that the extraction reads. The undo step follows once the curves have been written.
 */
#include "matching/CurveGrading.h"

#include <exception>

#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"
#include "io/Images_FreeImage.h"
#include "matching/CurveExtraction.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

namespace {

// Only pixels well inside the mask keep an alpha above the analysis
// threshold: the mask value at the pixel's colour scales an opaque alpha.
void MaskByLut(TImage32& image, const T3DLut& mask) {
  // Alpha the picture came with is overwritten, so its own transparency has no say in which pixels
  // count.
  TImage32::SetAlpha(image, 255);
  mask.ProcessMaskAlphaInverted(image, image, image);
}

const T3DLut* UsableLut(const T3DLut* lut) { return T3DLut::IsEmpty(lut) ? nullptr : lut; }

// Uses the mask LUT as the host has it now, so the caller must have run ComputeMaskStage before.
void MaskIfAsked(TCurveGradingHost& host, const TCurveGradingSettings& settings, TImage32& image) {
  if (!settings.Masked || image.Data == nullptr) return;
  if (const T3DLut* mask = UsableLut(host.MaskLut())) MaskByLut(image, *mask);
}

std::string ExtractCurvesFailure(const std::filesystem::path& fileName) {
  return "Vantorel Pro: Exception in ExtractCurves from " + fileName.string();
}

}  // namespace

void MaskOtherImage(TCurveGradingHost& host, const TCurveGradingSettings& settings, TImage32& image,
                    bool invalidateMaskFirst) {
  if (!settings.Masked) return;
  host.ComputeMaskStage(invalidateMaskFirst);
  MaskIfAsked(host, settings, image);
}

// The result holds references to the unit's own dots, so it must not outlive them.
TRGBCurves RGBCurvesOf(TRGBCurvesAdjustments& unit) { return {*unit.Red->Dots, *unit.Green->Dots, *unit.Blue->Dots}; }

// The caller must pass image already masked; only the copy of the loaded image is masked in here.
bool ExtractCurvesImg(TCurveGradingHost& host, const TCurveGradingSettings& settings, TImage32& image,
                      const TImageVBPP& loadedImage, const TRGBCurves& curves) {
  if (settings.Masked) host.ComputeMaskStage(false);
  // Everything is built in curves of our own: the editor's change only once
  // every extraction has worked.
  TEnvelopeDots red, green, blue;
  if (settings.InvertedImport) {
    TImage32Holder work;
    // If there is nothing to copy or the allocation fails, work.I stays empty and the extraction
    // below refuses it, which ends the command.
    if (!loadedImage.IsEmpty() && TImage32::Alloc(work.I, loadedImage.GetWidth(), loadedImage.GetHeight())) {
      loadedImage.CopyToImage32(work.I);
      // The mask is looked up by the loaded colours, so it has to run before the input LUT changes
      // them.
      MaskIfAsked(host, settings, work.I);
      if (const T3DLut* input = UsableLut(host.CurvesInputLut())) input->ProcessImage(work.I, work.I, false);
    }
    if (!ExtractCurvesFromImage(work.I, red, green, settings.Levels, true, settings.Method, blue)) return false;
    TEnvelopeDots toRed, toGreen, toBlue;
    // On a 0..255 scale, if loaded red 100 sits at level 120 and the other image has red 140 at
    // that level, composing takes 100 to 140.
    if (!ExtractCurvesFromImage(image, toRed, toGreen, settings.Levels, false, settings.Method, toBlue)) return false;
    // Loaded colour -> level -> the other image's colour at that level.
    red.Compose(toRed);
    green.Compose(toGreen);
    blue.Compose(toBlue);
    // Only combined curves are smoothed; curves taken straight from one image are copied as
    // extracted, whatever Unsmoothed says.
    if (!settings.Unsmoothed) {
      red.SmoothXY();
      green.SmoothXY();
      blue.SmoothXY();
    }
  } else if (!ExtractCurvesFromImage(image, red, green, settings.Levels, false, settings.Method, blue)) {
    return false;
  }
  curves.Red.CopyFrom(&red);
  curves.Green.CopyFrom(&green);
  curves.Blue.CopyFrom(&blue);
  host.RGBCurvesExtracted();
  return true;
}

bool ExtractCurvesFromPicture(TCurveGradingHost& host, const TCurveGradingSettings& settings, TImage32& picture,
                              const TImageVBPP& loadedImage, const TRGBCurves& curves) {
  MaskOtherImage(host, settings, picture, false);
  return ExtractCurvesImg(host, settings, picture, loadedImage, curves);
}

bool ExtractCurves(TCurveGradingHost& host, const TCurveGradingSettings& settings,
                   const std::filesystem::path& fileName, const TImageVBPP& loadedImage, const TRGBCurves& curves) {
  try {
    TImage32Holder image;
    if (!LoadImage32FromFile(image.I, fileName) || image.I.Data == nullptr) {
      host.ShowMessage(ExtractCurvesFailure(fileName));
      return false;
    }
    return ExtractCurvesFromPicture(host, settings, image.I, loadedImage, curves);
  } catch (const std::exception&) {
    host.ShowMessage(ExtractCurvesFailure(fileName));
    return false;
  }
}

bool ImportCurvesFromFile(TCurveGradingHost& host, const TCurveGradingSettings& settings,
                          const std::filesystem::path& loadedImageFile, const TImageVBPP& loadedImage,
                          const TRGBCurves& curves) {
  try {
    const std::optional<std::filesystem::path> chosen =
        host.ChooseImageFile(loadedImageFile.parent_path(), ImportCurvesFileFilter);
    // Cancelling the dialog ends the command without a message or an undo step.
    if (!chosen) return false;
    if (!ExtractCurves(host, settings, *chosen, loadedImage, curves)) return false;
    host.AddUndoStep(ImportCurvesUndoCaption);
    return true;
  } catch (const std::exception&) {
    host.ShowMessage("Vantorel Pro: Exception in ImportCurvesFromFile");
    return false;
  }
}

bool GradeCurvesToReference(TCurveGradingHost& host, const TCurveGradingSettings& settings, const TImage64& reference,
                            const TImageVBPP& loadedImage, const TRGBCurves& curves) {
  if (reference.Width <= 1 || reference.Height <= 1 || reference.Data == nullptr) {
    host.ShowMessage(NoReferenceForGradeMessage);
    return false;
  }
  try {
    TImage32Holder copy;
    // Masking and extraction change pixels, so they work on a 32-bit copy and the reference stays
    // as it was.
    TImage64::CopyToImage32(reference, copy.I);
    if (copy.I.Data == nullptr) return false;
    // Unlike the file import, this marks the mask stage stale first.
    MaskOtherImage(host, settings, copy.I, true);
    if (!ExtractCurvesImg(host, settings, copy.I, loadedImage, curves)) return false;
    host.RefreshCaption();
    host.AddUndoStep(GradeUndoCaption);
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in GradeCurvesToReference");
    return false;
  }
}
