#pragma once
// The exchanges with outside programs (images from Photoshop, After
// Effects, MLVProducer and Pocketlume; the LUT and the processed image sent
// to Photoshop) and the processed work image saved or copied. An image that
// came in is handed to the window by a signal: it decides where it goes.

#include <QObject>

#include <filesystem>
#include <string>

class QWidget;
class TVantorelDocument;
struct TImage64;
struct TICCProfileBlob;

class TExchangeCommands : public QObject {
  Q_OBJECT

public:
  // DialogParent: the file dialogs' owner, activated when a program hands
  // an image back.
  TExchangeCommands(TVantorelDocument& doc, QWidget* dialogParent);

  // AsReference: Ctrl on the button; Masked: Shift (the selection or layer
  // mask as alpha).
  void ImageFromPhotoshopButtonClick(bool asReference, bool masked);
  // True when Photoshop can be reached: at once for the configured program;
  // the other choices need COM automation, which is reported missing.
  bool ConnectToPhotoshop();
  void ImportimagefromPocketlume1Click();
  void Photoshopdiagnostics1Click();
  void LUTToPhotoshopButtonClick();
  void ExportProcessedImagetoPhotoshopLayer1Click();
  // The work image through the compiled LUT: to a file (asked for) or to
  // the clipboard. True when written.
  bool SaveImageas1Click();
  bool SaveProcessedImage(const std::filesystem::path& fileName);
  void mnuCopyprocessedimageClick();

  // Whether the processed image carries the alpha channel through the LUT.
  bool UseAlphaChannel = false;

signals:
  // An image handed over by another program (its pixels the receiver's to
  // take): the work image, or the reference when AsReference, or when
  // FollowView and the view shows the reference. Name is what the caption
  // shows.
  void ImageImported(TImage64& image, TICCProfileBlob& profile, bool asReference, bool followView,
                     const std::string& name);
  // A pop-up note for the user.
  void Notify(const std::string& text);

private:
  bool ProcessedWorkImage(TImage64& out);

  TVantorelDocument& Doc;
  QWidget* FDialogParent = nullptr;
};
