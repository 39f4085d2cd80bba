/*
 * Changes the pixels of the document's work image and puts the commands for it in the Image menu.
 * An edit takes its guards first, then works inside an inner block where TRendererHold keeps the
 * renderer off, and after that block calls Refresh to tell the view and the document what went
 * stale. The bake takes another way: it compiles the current LUT before it touches a pixel, runs
 * the image through it, then has the preset reset and records an undo step. A LUT that can't be
 * made therefore costs nothing of the image.
 */
#include <QMenu>

#include <algorithm>
#include <functional>
#include <array>
#include <exception>
#include <memory>

#include "app/commands/ImageEditCommands.h"
#include "app/commands/CommandTable.h"
#include "app/commands/CommandTexts.h"
#include "app/document/DocumentLut.h"
#include "app/document/VantorelDocument.h"
#include "base/Images64Filters.h"
#include "base/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/LutRenderer.h"
#include "platform/PlatformMessages.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"

namespace {

// The image edits change what the renderer reads: it is held off while
// they run.
class TRendererHold {
public:
  // FPaused keeps the answer of RendererBlock, so the destructor calls RendererCreate only if this
  // hold's own call returned true. A hold that got false leaves the renderer as it found it.
  explicit TRendererHold(TVantorelDocument& doc) : FDoc(doc), FPaused(doc.RendererBlock()) {}
  ~TRendererHold() {
    if (FPaused) FDoc.RendererCreate();
  }
  // A copy would carry the same FPaused and call RendererCreate a second time for one block.
  TRendererHold(const TRendererHold&) = delete;
  TRendererHold& operator=(const TRendererHold&) = delete;

private:
  TVantorelDocument& FDoc;
  bool FPaused;
};

}  // namespace

// Both references are kept, not their values: the bake sees the alpha switch as it stands at the
// click, and the document and the switch must outlive this object.
TImageEditCommands::TImageEditCommands(TVantorelDocument& doc, const bool& useAlphaChannel, QObject* parent)
    : QObject(parent), Doc(doc), UseAlphaChannel(useAlphaChannel) {}

void TImageEditCommands::AddCommands(TCommandTable& t, QMenu* image) {
  const std::function<bool()> hasImage = [this] { return !Doc.SourceImage.IsEmpty(); };
  struct TEdit {
    const char* Name;
    const char* Caption;
    std::function<void()> Run;
  };
  const TEdit edits[] = {
      {"FlipVertical1", "Flip Vertical", [this] { FlipVertical1Click(); }},
      {"FlipHorizontal1", "Flip Horizontal", [this] { FlipHorizontal1Click(); }},
      {"Resizeimageto501", "Resize image to 50%", [this] { Resizeimageto501Click(); }},
      {"Filltransparentareas1", "Fill transparent areas with white", [this] { Filltransparentareas1Click(); }},
      {"FillAlphaChannel1", "Fill Alpha Channel", [this] { FillAlphaChannel1Click(); }},
      {"InvertAlphaChannel1", "Invert Alpha Channel", [this] { InvertAlphaChannel1Click(); }},
      {"MenuImageShrinkAlphaChannelSelection1", "Contract Alpha Channel Selection",
       [this] { MenuImageShrinkAlphaChannelSelection1Click(); }},
      {"MenuImageExpandAlphaChannelSelection1", "Expand Alpha Channel Selection",
       [this] { MenuImageExpandAlphaChannelSelection1Click(); }},
      {"CreateAlphaChannelfromMask1", "Create Alpha Channel from Mask", [this] { CreateAlphaChannelfromMask1Click(); }},
  };
  // The rows differ only in name, caption and handler. The empty braces are the shortcut slot, and
  // hasImage is asked again whenever the table wants the state, so it follows the image loaded at
  // that time.
  for (const TEdit& e : edits) t.Add(image, {e.Name, e.Caption, {}, false, false, hasImage, e.Run});
  QMenu* destructive = t.SubMenu(image, "Image Processing (Destructive)");
  t.Add(destructive, {"MedianFilter1", "Median Filter", {}, false, false, hasImage, [this] { MedianFilter1Click(); }});
  // This row has no hasImage condition: the handler tests for an image itself and tells the user
  // when there is none.
  t.Add(image, {"ProcessimagewithcurrentLUTandresetsettings1",
                "Process image with current LUT and reset settings",
                {},
                false,
                false,
                {},
                [this] { ProcessimagewithcurrentLUTandresetsettings1Click(); },
                "PROCESSIMAGEWITHLUT"});
  // The menu row drops the handler's result; this callback returns it, so a run by argument learns
  // of a missing image or LUT as false.
  t.SetArgument("ProcessimagewithcurrentLUTandresetsettings1", "PROCESSIMAGEWITHLUT", TArgumentKind::None,
                [this](const std::string&) { return ProcessimagewithcurrentLUTandresetsettings1Click(); });
}

// Call it after the hold has ended, since the common tail asks for a new picture. A and B first
// tell the view about the pixels, D goes straight to the tail, and C leaves the rest to whoever
// takes the image up whole.
void TImageEditCommands::Refresh(TRefresh kind) {
  switch (kind) {
    case TRefresh::A:
      emit ViewPixelsChanged(true);
      break;
    case TRefresh::B:
      emit ViewPixelsChanged(false);
      break;
    case TRefresh::C:
      emit WorkImageReplaced();
      // Returning here skips ProcessingPictureStale and UpdateImage, which the other kinds reach.
      return;
    case TRefresh::D:
      break;
  }
  emit ProcessingPictureStale();
  Doc.UpdateImage(true, false);
}

void TImageEditCommands::FlipVertical1Click() {
  {
    // The inner braces matter: the hold's destructor runs at their end, before Refresh asks the
    // document for a picture. Without them the renderer would still be held during that call.
    TRendererHold hold(Doc);
    Doc.SourceImage.FlipVertical();
  }
  Refresh(TRefresh::A);
}

void TImageEditCommands::FlipHorizontal1Click() {
  {
    TRendererHold hold(Doc);
    Doc.SourceImage.FlipHorizontal();
  }
  Refresh(TRefresh::A);
}

void TImageEditCommands::Resizeimageto501Click() {
  // The question comes before the hold, so the renderer isn't kept off while the dialog waits for
  // an answer.
  if (!AskConfirmation(Tr("Confirmation"), Tr("Are you sure you want to reduce image size? This is not undoable!")))
    return;
  {
    TRendererHold hold(Doc);
    Doc.SourceImage.HalfSize();
  }
  Refresh(TRefresh::A);
}

void TImageEditCommands::Filltransparentareas1Click() {
  // The fill works on the 16-bit buffer Image64; an image held otherwise is left alone without a
  // message.
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    TRGBAPixel64 white;
    white.R = white.G = white.B = 65535;
    TImage64::FillTransparent(Doc.SourceImage.Image64, white);
  }
  Refresh(TRefresh::A);
}

void TImageEditCommands::FillAlphaChannel1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    TImage64& im = Doc.SourceImage.Image64;
    // 65535 is the top of a 16-bit channel, so each pixel ends with full alpha whatever it had.
    // The colour channels aren't touched.
    for (int64_t i = 0; i < im.Size; ++i) im.Data[i].A = 65535;
  }
  Refresh(TRefresh::B);
}

void TImageEditCommands::InvertAlphaChannel1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    TImage64& im = Doc.SourceImage.Image64;
    // The subtraction is done as int and stays within 0..65535, so the cast loses nothing: 0
    // becomes 65535 and 16384 becomes 49151. Running the command twice gives the old alpha back.
    for (int64_t i = 0; i < im.Size; ++i) im.Data[i].A = uint16_t(65535 - im.Data[i].A);
  }
  Refresh(TRefresh::B);
}

void TImageEditCommands::MedianFilter1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    FilterMin(Doc.SourceImage.Image64);  // the 3 x 3 median of every channel
  }
  Refresh(TRefresh::B);
}

void TImageEditCommands::MenuImageShrinkAlphaChannelSelection1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    FilterMinAlpha(Doc.SourceImage.Image64);
  }
  Refresh(TRefresh::C);
}

void TImageEditCommands::MenuImageExpandAlphaChannelSelection1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    FilterMaxAlpha(Doc.SourceImage.Image64);
  }
  Refresh(TRefresh::C);
}

void TImageEditCommands::CreateAlphaChannelfromMask1Click() {
  if (!Doc.SourceImage.Is16() || !Doc.Preset || !Doc.PresetCalculator) return;
  // Compiled before the hold and the write, so a null result ends the command with the old alpha
  // intact.
  std::unique_ptr<T3DLUTWithStatistics> lut = CompileDocumentMaskLut(Doc, ExportLutSize(Doc));
  if (!lut) return;
  {
    TRendererHold hold(Doc);
    // Source and destination are the same image: the result goes into the alpha of the pixels it
    // was computed from.
    lut->ProcessImage64ToAlpha(Doc.SourceImage.Image64, Doc.SourceImage.Image64);
  }
  Refresh(TRefresh::D);
}

bool TImageEditCommands::ProcessimagewithcurrentLUTandresetsettings1Click() {
  if (Doc.SourceImage.IsEmpty() || !Doc.Preset) {
    PlainMessageBox(Tr("To use this function, please load the image first."));
    return false;
  }
  std::unique_ptr<T3DLUTWithStatistics> lut = CompileDocumentLut(Doc, ExportLutSize(Doc));
  if (!lut) {
    PlainMessageBox("The LUT could not be made: the image is left as it was.");
    return false;
  }
  {
    TRendererHold hold(Doc);
    // The 16-bit path follows the alpha switch; the other path passes false whatever the switch
    // says.
    if (Doc.SourceImage.Is16())
      lut->ProcessImage64OnWorkers(Doc.SourceImage.Image64, Doc.SourceImage.Image64, UseAlphaChannel);
    else
      lut->ProcessImage(Doc.SourceImage.Image32, Doc.SourceImage.Image32, false);
  }
  // The LUT is freed before the signal, so it doesn't take up memory while the listeners rebuild.
  lut.reset();
  // Sent before the undo step, so that the step records the preset after its reset. In the other
  // order it would hold the old look on top of pixels that already contain it.
  emit LookBakedIn();
  Doc.AddUndoStep(Tr("Start new preset"), false);
  return true;
}
