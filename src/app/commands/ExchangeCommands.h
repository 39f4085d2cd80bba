#pragma once
// The exchanges with outside programs (images from Photoshop, After
// Effects, MLVProducer and Pocketlume; the LUT and the processed image sent
// to Photoshop), the LUT export with its option forms, and the processed
// work image saved or copied. An image that came in becomes the work image,
// or the reference when asked for or, for Photoshop's, when the view shows
// the reference.

#include <QObject>

#include <filesystem>
#include <string>

class QWidget;
class T3DLut;
class TImageViewFeed;
class TVantorelDocument;
struct TImage64;
struct TICCProfileBlob;

// The image library's save flags for a processed image going to FileName:
// the "JPEG Save quality" of a JPEG.
int PreferredImageSaveFlags(const std::filesystem::path& fileName);
// The work image through Lut into FileName, as "Save Image" and the command
// line's /Save: write it: a band at a time on its way into the file (no
// full-size copy), with the photo's profile, the "JPEG Save quality" of a
// JPEG, and the photo's alpha channel where the photo has one (a pixel that
// is not opaque) and "Save Alpha channel to TIFF & PNG files" is checked.
// UseAlphaChannel lets the alpha mask the LUT. LastUseOfWorkImage: nothing
// reads the work image afterwards, so its own block becomes the file's
// bitmap and the document is left without a work image. False when nothing
// was written (the save said why).
bool SaveGradedWorkImage(TVantorelDocument& doc, const T3DLut& lut, bool useAlphaChannel,
                         const std::filesystem::path& fileName, bool lastUseOfWorkImage);
// The name proposed for the processed image of WorkFileName: its folder and
// name with Extension (".tif"), a "+" before it when Plus; empty for an image
// without a name of its own (pasted, or from another program).
std::string ProposedImageFileName(const std::string& workFileName, const std::string& extension, bool plus);

class TExchangeCommands : public QObject {
  Q_OBJECT

public:
  // DialogParent: the file dialogs' owner, activated when a program hands
  // an image back. WorkFileName is what the caption names the work image by;
  // View tells whether the reference is shown. UseAlphaChannel: Image >
  // "Use Alpha Channel", read when the processed image is made.
  TExchangeCommands(TVantorelDocument& doc, std::string& workFileName, const TImageViewFeed& view,
                    const bool& useAlphaChannel, QWidget* dialogParent);

  // AsReference: Ctrl on the button; Masked: Shift (the selection or layer
  // mask as alpha).
  // Whether an image came back from the host program (else it has said
  // what it could of why).
  bool ImageFromPhotoshopButtonClick(bool asReference, bool masked);
  // True when Photoshop can be reached: at once for the configured program;
  // the other choices need COM automation, which is reported missing.
  bool ConnectToPhotoshop();
  void ImportimagefromPocketlume1Click();
  void Photoshopdiagnostics1Click();
  void LUTToPhotoshopButtonClick();
  void ExportProcessedImagetoPhotoshopLayer1Click();
  // The work image through the compiled LUT: to a file or to the
  // clipboard. True when written. "Save Image as..." asks for the file,
  // proposing the photo's name in the photo's own type (TIFF for a type it
  // is not saved as) unless the user chose another type in this run;
  // "Save Image" writes without asking to the file this work image was last
  // saved to in this run, else, while "Add + symbol to image filenames on
  // saving" is checked, to its "+" name when no file has it yet, and asks
  // otherwise: it never replaces a file the user did not choose.
  bool SaveImageas1Click();
  bool SaveImage1Click();
  bool SaveProcessedImage(const std::filesystem::path& fileName);
  void mnuCopyprocessedimageClick();
  // "Export 3DLUT File...": the format's option form first (its Cancel
  // writes nothing), then the compiled LUT at the export size.
  void SaveTo3dLutButtonClick();
  // Takes the image's pixels: as the work image, or handed to the view as
  // the reference. False when there are none.
  bool TakeImportedImage(TImage64& image, TICCProfileBlob& profile, bool asReference, const std::string& name);


signals:
  // A pop-up note for the user.
  void Notify(const std::string& text);
  // The reference image taken (its pixels the receiver's to take), with its
  // profile and the name the caption shows.
  void ReferenceImported(TImage64& image, const TICCProfileBlob& profile, const std::string& name);
  // The work image and its profile were replaced: the input profile is read
  // anew (done when the emit returns), then the view follows the image.
  void InputProfileChanged();
  void WorkImageReplaced();
  // The caption names another file.
  void CaptionStale();

private:
  bool ProcessedWorkImage(TImage64& out);
  // The save dialog, on Proposed (a full name, or empty for none).
  bool AskAndSaveProcessedImage(const std::string& proposed);

  TVantorelDocument& Doc;
  std::string& FWorkFileName;
  const TImageViewFeed& FView;
  // The folder the last export went to ("Last used folder").
  std::filesystem::path FLastLutFolder;
  // The work file whose processed image was saved last, and where to.
  std::string FSavedWork;
  std::filesystem::path FSavedTo;
  // The extension of the type last chosen in the save dialog when it was
  // not the photo's own; empty while the user keeps to the photos' types.
  std::string FChosenImageType;
  QWidget* FDialogParent = nullptr;
  // Whether the processed image carries the alpha channel through the LUT.
  const bool& UseAlphaChannel;
};
