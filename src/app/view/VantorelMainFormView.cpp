// The image view's side of the road: the view shows the document's work and
// reference images without copying them, cuts out the visible part that the
// renderer processes, and receives each finished pass through the display
// transform; the compare and show modes pick what it paints.

#include <algorithm>
#include <exception>

#include "app/view/DisplayColor.h"
#include "app/document/ProgramFlags.h"
#include "app/VantorelMainForm.h"
#include "app/commands/MainFormPages.h"
#include "base/DebugLog.h"
#include "base/Images_ViewChannels.h"
#include "base/ShowMessageUniversal.h"
#include "controls/DisplacementGridBox.h"
#include "controls/ImageWithZoom.h"
#include "io/ImagesCMS.h"
#include "platform/PlatformMessages.h"

void TVantorelMainForm::SetViewChannelsMode(uint8_t mode) {
  FViewChannels = mode;
  if (TImageWithZoom* v = ImageView()) v->ViewChannelsMode = mode;
}

const T2DEnvelopeDots* TVantorelMainForm::ActiveGridLattice() const {
  return ActiveGridBox ? ActiveGridBox->Lattice() : nullptr;
}

TImageWithZoom* TVantorelMainForm::ImageView() const { return Pages ? Pages->ImageWithZoom1 : nullptr; }

void TVantorelMainForm::ConnectImageView() {
  TImageWithZoom* view = ImageView();
  if (!view) return;
  view->ShowImages(&Doc.SourceImage, &ReferenceImage.I);
  view->OnRenderBefore = [this](TImageWithZoom*) { RenderBefore(); };
  TakeViewTransforms();
}

bool TVantorelMainForm::TakeViewTransforms() {
  std::shared_ptr<const TDisplayTransforms> now = DisplayTransformsNow();
  if (now == FViewTransforms) return false;
  FViewTransforms = std::move(now);
  FViewTransform8 = FViewTransforms ? FViewTransforms->Display8.get() : nullptr;
  FViewTransform16 = FViewTransforms ? FViewTransforms->Display16.get() : nullptr;
  if (TImageWithZoom* view = ImageView()) {
    view->DisplayTransform8 = &FViewTransform8;
    view->DisplayTransform16 = &FViewTransform16;
  }
  return true;
}

const TImage64* TVantorelMainForm::VisiblePartOfView(bool rebuild) {
  TImageWithZoom* view = ImageView();
  if (!view) return nullptr;
  try {
    view->ZoomBy(true, rebuild);
    view->MakeVisibleBitmaps();
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: GetProcessingBitmap - Exception 2");
  }
  return view->VisiblePart.Data ? &view->VisiblePart : nullptr;
}

// Renderer thread: the finished pass becomes the view's processed frame in
// one step, through the proofing transform while soft proofing or the gamut
// warning is on, else through the monitor's.
void TVantorelMainForm::DisplayResult(const TImage32& result) {
  TImageWithZoom* view = ImageView();
  if (!view) return;
  const std::shared_ptr<const TDisplayTransforms> t = DisplayTransformsNow();
  cmsHTRANSFORM transform = nullptr;
  if (t) transform = t->Proofing && t->Proof8 ? t->Proof8.get() : t->Display8.get();
  view->PublishMainFrame([&](TBitmap& bitmap) { Image32CMSCopyTo(result, bitmap, transform); });
}

int32_t TVantorelMainForm::MainBitmapWidth() const { return FMainBitmapWidth; }

void TVantorelMainForm::RepaintImageView() {
  // A new display profile repaints the pictures the view makes itself and
  // asks for a pass, so the processed frame follows too.
  if (TakeViewTransforms()) {
    if (TImageWithZoom* view = ImageView()) {
      view->UpdateImageSize();
      view->MakeReferenceBitmapsCMS();
      view->Refresh();
    }
    Doc.ProcessImageStart();
  }
  RefreshChartOverlay();
}

void TVantorelMainForm::PaintBefore(const TImage32& before) {
  TImageWithZoom* view = ImageView();
  if (!view || !view->BeforeView.Bitmap) return;
  Image32CMSCopyTo(before, *view->BeforeView.Bitmap, FViewTransform8);
  view->BeforeView.Rendered = true;
  view->update();
}

void TVantorelMainForm::ImageViewResize() {
  TImageWithZoom* view = ImageView();
  if (!view) return;
  view->ShowImages(&Doc.SourceImage, &ReferenceImage.I);
  view->UpdateImageSize();
  view->Changed();
  if (Pages) Pages->ImageWithZoom1Resize();
  view->update();
}

void TVantorelMainForm::RefreshImageView(bool sizeChanged) {
  TImageWithZoom* view = ImageView();
  if (!view) return;
  if (sizeChanged) {
    ImageViewResize();
  } else {
    view->UpdateImageSize();
    view->Refresh();
  }
  GetProcessingBitmap();
}

void TVantorelMainForm::SetReferenceImage(TImage64Holder&& image) {
  ReferenceImage = std::move(image);
  ReferenceImageChanged();
}

void TVantorelMainForm::ReferenceImageChanged() {
  TImageWithZoom* view = ImageView();
  if (!view) return;
  view->ShowImages(&Doc.SourceImage, &ReferenceImage.I);
  view->MakeVisiblePartReference();
  view->MakeReferenceBitmap();
  view->MakeReferenceBitmapsCMS();
  view->update();
}

void TVantorelMainForm::ShowResultView() {
  if (TImageWithZoom* view = ImageView()) view->setVisible(true);
  if (!Pages || !Pages->MenuViewShowBefore1->isChecked()) return;
  try {
    Pages->MenuViewShowBefore1->setChecked(false);
    Pages->ShowResult1->setChecked(true);
    Pages->UpdateShowModeMenus();
  } catch (const std::exception&) {
    ShowMessageLogged("Vantorel Pro: Exception in Do");
  }
}

void TVantorelMainForm::SetShowBefore(bool on) {
  if (!Pages || Pages->MenuViewShowBefore1->isChecked() == on) return;
  Pages->MenuViewShowBefore1->setChecked(on);
  Pages->MenuViewShowBefore1Click();
}

void TVantorelMainForm::SetShowReference(bool on) {
  if (!Pages || Pages->ShowReference1->isChecked() == on) return;
  Pages->ShowReference1->setChecked(on);
  Pages->ShowReference1Click();
}

bool TVantorelMainForm::ShowingReference() const {
  return Pages && Pages->ShowReference1->isChecked() && !Pages->Compare1->isChecked();
}

bool TVantorelMainForm::CompareViewOn() const { return Pages && Pages->Compare1->isChecked(); }

// ---- the processing image ----

void TVantorelMainForm::GetProcessingBitmap() {
  if (Closing || !AppReady || !ImageView()) return;
  DebugLog("GetProcessingBitmap start", 1);
  // A pass reads the processing image: none runs while it is rewritten,
  // even when its size stays.
  const bool blocked = Doc.RendererBlock();
  const TImageWithZoom& view = *ImageView();
  const int32_t w = view.VisiblePart.Width, h = view.VisiblePart.Height;
  const bool rebuild = !(Doc.ProcessingImage().GetWidth() == w && Doc.ProcessingImage().GetHeight() == h &&
                         Doc.ProcessingImage().Is16() && Doc.ResultImage().Width == w &&
                         Doc.ResultImage().Height == h && Doc.ResultImage().Data && Doc.LutRenderer);
  const TImage64* part = VisiblePartOfView(rebuild);
  try {
    if (part) {
      TImageVBPP& processing = Doc.ProcessingImage();
      if (processing.GetWidth() != part->Width || processing.GetHeight() != part->Height || !processing.Is16()) {
        TImageVBPP::Dispose(&processing);
        processing.Realloc(part->Width, part->Height, true);
        TImage32::Realloc(Doc.ResultImage(), part->Width, part->Height);
      }
      processing.CopyFromImage64(*part);
      FMainBitmapWidth = part->Width;
    }
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: GetProcessingBitmap - Exception 3");
  }
  const auto restart = [&] {
    if (!blocked) return;
    try {
      Doc.RendererCreate();
    } catch (const std::exception&) {
      PlainMessageBox("Vantorel Pro: GetProcessingBitmap - Exception 5");
    }
  };
  if (!part || Doc.UpdateLockCount > 0) {
    restart();
    DebugLog("GetProcessingBitmap cancel", -1);
    return;
  }
  try {
    RenderBefore();
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: GetProcessingBitmap - Exception 4");
  }
  if (TImageWithZoom* v = ImageView()) v->Refresh();
  restart();
  DebugLog("GetProcessingBitmap finish", -1);
}

void TVantorelMainForm::RenderBefore() {
  try {
    DebugLog("RenderBefore");
    TImage32 before{};
    Doc.ProcessingImage().CopyToImage32(before);
    if (before.Data) {
      ViewChannelsProcess(before, ViewChannelsMode());
      PaintBefore(before);
    }
    TImage32::Dispose(before);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in RenderBefore");
  }
}
