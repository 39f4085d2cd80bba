/*
 * Carries pictures between the document and the image view, in both directions. The visible part
 * of the work image is copied into the processing image that the render passes read, and a
 * finished pass comes back to be published through the display transform. Because the passes read
 * that image on another thread, the renderer is blocked before it is rewritten and started again
 * afterwards. A new work image, a changed profile or a changed preset also invalidates the LUT
 * stages, and the rest of the window hears of changes through signals.
 */
#include "app/view/ImageViewFeed.h"

#include <QAction>
#include <QWidget>

#include <exception>

#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "app/view/AnalyzerView.h"
#include "app/view/DisplayTransforms.h"
#include "base/DebugLog.h"
#include "base/Images_ViewChannels.h"
#include "base/ShowMessageUniversal.h"
#include "controls/DisplacementGridBox.h"
#include "controls/ImageWithZoom.h"
#include "io/ImagesCMS.h"
#include "platform/PlatformMessages.h"

TImageViewFeed::TImageViewFeed(TVantorelDocument& doc, TImage64Holder& reference,
                               TDisplacementGridBox* const& activeGridBox, const bool& closing)
    : Doc(doc), FReference(reference), FActiveGridBox(activeGridBox), FClosing(closing) {
  connect(&FMessages, &TWindowMessageSocket::MessageArrived, this, &TImageViewFeed::RunWindowMessage);
}

TImageViewFeed::~TImageViewFeed() = default;

void TImageViewFeed::SetViewControls(const TViewControls& controls) { FControls = controls; }

// ---- the view ----

TImageWithZoom* TImageViewFeed::ViewShowingImages() {
  TImageWithZoom* view = ImageView();
  if (view) view->ShowImages(&Doc.SourceImage, &FReference.I);
  return view;
}

void TImageViewFeed::ConnectImageView() {
  TImageWithZoom* view = ViewShowingImages();
  if (!view) return;
  // The callback holds this object's address, so the feed has to outlive the view's use of it.
  view->OnRenderBefore = [this](TImageWithZoom*) { RenderBefore(); };
  TakeViewTransforms();
}

const T2DEnvelopeDots* TImageViewFeed::ActiveGridLattice() const {
  return FActiveGridBox ? FActiveGridBox->Lattice() : nullptr;
}

void TImageViewFeed::SetViewChannelsMode(uint8_t mode) {
  // The atomic copy is the one a pass reads through ViewChannelsMode(), while the view gets its
  // own.
  FViewChannels = mode;
  if (TImageWithZoom* v = ImageView()) v->ViewChannelsMode = mode;
}

bool TImageViewFeed::TakeViewTransforms() {
  std::shared_ptr<const TDisplayTransforms> now = DisplayTransformsNow();
  // The sets are compared by address: the same shared object means nothing changed, and
  // RepaintImageView then skips remaking the pictures and asking for a pass.
  if (now == FViewTransforms) return false;
  // This lets go of the old set, so both raw handles below must be taken again before anything is
  // painted with them. FViewTransforms is what keeps them valid.
  FViewTransforms = std::move(now);
  FViewTransform8 = FViewTransforms ? FViewTransforms->Display8.get() : nullptr;
  FViewTransform16 = FViewTransforms ? FViewTransforms->Display16.get() : nullptr;
  if (TImageWithZoom* view = ImageView()) {
    // The view receives the address of the member, not the handle, so it reads whatever handle the
    // member holds at that moment.
    view->DisplayTransform8 = &FViewTransform8;
    view->DisplayTransform16 = &FViewTransform16;
  }
  return true;
}

const TImage64* TImageViewFeed::VisiblePartOfView(bool rebuild) {
  TImageWithZoom* view = ImageView();
  if (!view) return nullptr;
  try {
    view->ZoomBy(true, rebuild);
    view->MakeVisibleBitmaps();
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: GetProcessingBitmap - Exception 2");
  }
  // After a reported exception the view's part is still handed on if it has pixels. Null means
  // there is no view or nothing visible.
  return view->VisiblePart.Data ? &view->VisiblePart : nullptr;
}

// Renderer thread: the finished pass becomes the view's processed frame in
// one step, through the proofing transform while soft proofing or the gamut
// warning is on, else through the monitor's.
void TImageViewFeed::DisplayResult(const TImage32& result) {
  TImageWithZoom* view = ImageView();
  if (!view) return;
  // The local shared pointer keeps the set alive until the copy ends, even if another set becomes
  // current meanwhile.
  const std::shared_ptr<const TDisplayTransforms> t = DisplayTransformsNow();
  cmsHTRANSFORM transform = nullptr;
  // With proofing on but no proof transform made, the monitor's is used. Without any set the
  // transform stays null.
  if (t) transform = t->Proofing && t->Proof8 ? t->Proof8.get() : t->Display8.get();
  view->PublishMainFrame([&](TBitmap& bitmap) { Image32CMSCopyTo(result, bitmap, transform); });
}

void TImageViewFeed::RepaintImageView() {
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

void TImageViewFeed::PaintBefore(const TImage32& before) {
  TImageWithZoom* view = ImageView();
  if (!view || !view->BeforeView.Bitmap) return;
  // This goes through the view's own display transform, which has no proofing choice, unlike
  // DisplayResult.
  Image32CMSCopyTo(before, *view->BeforeView.Bitmap, FViewTransform8);
  view->BeforeView.Rendered = true;
  view->update();
}

void TImageViewFeed::ImageViewResize() {
  TImageWithZoom* view = ViewShowingImages();
  if (!view) return;
  view->UpdateImageSize();
  view->Changed();
  emit ViewResized();
  view->update();
}

void TImageViewFeed::RefreshImageView(bool sizeChanged) {
  TImageWithZoom* view = ImageView();
  if (!view) return;
  if (sizeChanged) {
    ImageViewResize();
  } else {
    view->UpdateImageSize();
    view->Refresh();
  }
  // Both branches end here, since the processing image still holds the old pixels until it is
  // copied anew.
  GetProcessingBitmap();
}

void TImageViewFeed::SetReferenceImage(TImage64Holder&& image) {
  FReference = std::move(image);
  ReferenceImageChanged();
}

void TImageViewFeed::ReferenceImageChanged() {
  TImageWithZoom* view = ViewShowingImages();
  if (!view) return;
  view->MakeVisiblePartReference();
  view->MakeReferenceBitmap();
  view->MakeReferenceBitmapsCMS();
  view->update();
}

void TImageViewFeed::RefreshChartOverlay() {
  // A handler of ChartOverlayStale may lead back here. The depth count makes such a nested call
  // return at once instead of recursing.
  if (Doc.ChartOverlayRefreshDepth > 0) return;
  ++Doc.ChartOverlayRefreshDepth;
  try {
    emit ChartOverlayStale();
    if (TImageWithZoom* view = ImageView()) view->update();
  } catch (...) {
    // The count must come down on an exception too, or each later refresh would be turned away
    // above.
    --Doc.ChartOverlayRefreshDepth;
    throw;
  }
  --Doc.ChartOverlayRefreshDepth;
}

void TImageViewFeed::SourceImageChanged() {
  DebugLog("SourceImageChanged Start", 1);
  const bool blocked = Doc.RendererBlock();
  // While the count is raised, a GetProcessingBitmap reached through ViewResized cancels before it
  // paints the before picture. The full one follows below, once the stages are invalidated.
  ++Doc.UpdateLockCount;
  ImageViewResize();
  --Doc.UpdateLockCount;
  Doc.InvalidateLutStages(0);
  CalcAnalyzer(false);
  UpdatePicker();
  UpdateAnalyzerWindow();
  GetProcessingBitmap();
  if (FControls.Panel) FControls.Panel->update();
  // The renderer starts again only if this call blocked it and no outer update lock is still held.
  if (Doc.UpdateLockCount == 0 && blocked) Doc.RendererCreate();
  Doc.UpdateImage(true, false);
  emit WorkImageReplaced();
  // The size is stored after WorkImageReplaced, so handlers of that signal run before this write.
  const int32_t w = Doc.SourceImage.GetWidth(), hgt = Doc.SourceImage.GetHeight();
  Doc.SourceImageSize[0] = w;
  Doc.SourceImageSize[1] = hgt;
  DebugLog("SourceImageChanged End", -1);
}

void TImageViewFeed::ReprocessSourceImage() {
  // The work image is kept in its own profile (the transforms follow the
  // profile instead), so only the view's pictures are made again.
  if (TImageWithZoom* view = ImageView(); view && Doc.SourceImage.Is16()) {
    view->ZoomBy(true, false);
    view->MakeReferenceBitmapsCMS();
    view->MakeReferenceBitmap();
  }
  // The stages are dropped for any work image, while the pictures above are remade only for a
  // 16-bit one.
  Doc.InvalidateLutStages(0);
}

void TImageViewFeed::OnPresetChanged(TVantorelPreset*, int32_t stage) {
  Doc.InvalidateLutStages(stage);
  emit SignalPathStale();
}

// ---- the processing image ----

void TImageViewFeed::GetProcessingBitmap() {
  // Nobody would see the pass it feeds.
  if (FClosing || !AppReady || !ImageView() || RunAttendance() == TRunAttendance::Unseen) return;
  DebugLog("GetProcessingBitmap start", 1);
  // A pass reads the processing image: none runs while it is rewritten,
  // even when its size stays.
  const bool blocked = Doc.RendererBlock();
  const TImageWithZoom& view = *ImageView();
  const int32_t w = view.VisiblePart.Width, h = view.VisiblePart.Height;
  // True when the processing or result image doesn't fit the visible part, or when there is no
  // renderer. For example, a processing image of 800 by 600 against a visible part of 900 by 600
  // makes the view rebuild its rectangles.
  const bool rebuild = !(Doc.ProcessingImage().GetWidth() == w && Doc.ProcessingImage().GetHeight() == h &&
                         Doc.ProcessingImage().Is16() && Doc.ResultImage().Width == w &&
                         Doc.ResultImage().Height == h && Doc.ResultImage().Data && Doc.LutRenderer);
  const TImage64* part = VisiblePartOfView(rebuild);
  try {
    if (part) {
      TImageVBPP& processing = Doc.ProcessingImage();
      // The size is tested again because re-applying the zoom may have given a part of another
      // size than the one read above.
      if (processing.GetWidth() != part->Width || processing.GetHeight() != part->Height || !processing.Is16()) {
        TImageVBPP::Dispose(&processing);
        processing.Realloc(part->Width, part->Height, true);
        // The result image is resized together with the processing image: the two must have equal
        // sizes, as the rebuild test above expects.
        TImage32::Realloc(Doc.ResultImage(), part->Width, part->Height);
      }
      processing.CopyFromImage64(*part);
      FMainBitmapWidth = part->Width;
    }
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: GetProcessingBitmap - Exception 3");
  }
  // Undoes this call's own block and nothing else. Each way out from here on must run it, or the
  // renderer would stay stopped.
  const auto restart = [&] {
    if (!blocked) return;
    try {
      Doc.RendererCreate();
    } catch (const std::exception&) {
      PlainMessageBox("Vantorel Pro: GetProcessingBitmap - Exception 5");
    }
  };
  // Under an update lock the processing image is already up to date, but the before picture and
  // the view's refresh are left to a later call.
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

void TImageViewFeed::RenderBefore() {
  try {
    DebugLog("RenderBefore");
    TImage32 before{};
    // Each word to its nearest byte, as the pass makes the processed picture
    // and the picker reads the photo: Before, After and the read-out agree.
    const TImageVBPP& processing = Doc.ProcessingImage();
    if (processing.Image64.Data)
      TImage64::CopyToImage32Nearest(processing.Image64, before);
    else
      processing.CopyToImage32(before);
    // An empty processing image yields no pixels, and the view then keeps the before picture it
    // has.
    if (before.Data) {
      ViewChannelsProcess(before, ViewChannelsMode());
      PaintBefore(before);
    }
    TImage32::Dispose(before);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in RenderBefore");
  }
}

// ---- show modes ----

void TImageViewFeed::ShowResultView() {
  if (TImageWithZoom* view = ImageView()) view->setVisible(true);
  if (!FControls.ShowBefore || !FControls.ShowBefore->isChecked()) return;
  try {
    // In Qt, setChecked does not emit triggered, so no click handler connected to that signal
    // runs. ShowModeChanged tells the others instead.
    FControls.ShowBefore->setChecked(false);
    if (FControls.ShowResult) FControls.ShowResult->setChecked(true);
    emit ShowModeChanged();
  } catch (const std::exception&) {
    ShowMessageLogged("Vantorel Pro: Exception in Do");
  }
}

void TImageViewFeed::SetShowBefore(bool on) {
  // Returning when the state already fits keeps the signal to real switches, so a handler that
  // calls back with the same value can't loop.
  if (!FControls.ShowBefore || FControls.ShowBefore->isChecked() == on) return;
  FControls.ShowBefore->setChecked(on);
  emit ShowBeforeSwitched();
}

void TImageViewFeed::SetShowReference(bool on) {
  if (!FControls.ShowReference || FControls.ShowReference->isChecked() == on) return;
  FControls.ShowReference->setChecked(on);
  emit ShowReferenceSwitched();
}

bool TImageViewFeed::ShowReferenceChecked() const {
  return FControls.ShowReference && FControls.ShowReference->isChecked();
}

bool TImageViewFeed::ShowingReference() const { return ShowReferenceChecked() && !CompareViewOn(); }

bool TImageViewFeed::CompareViewOn() const { return FControls.Compare && FControls.Compare->isChecked(); }

// ---- the commands other processes send ----

void TImageViewFeed::RunWindowMessage(int32_t message) {
  if (message == TWindowMessageSocket::UpdateImage) {
    Doc.UpdateImage(true, false);
  } else if (message == TWindowMessageSocket::Repaint) {
    // A repaint shows again what is already computed and asks for no pass here, unlike
    // UpdateImage. Other message numbers are ignored.
    RefreshChartOverlay();
    if (FAnalyzer) FAnalyzer->RefreshAnalyzerWindow();
    UpdatePicker();
  }
}

// ---- what the renderer hands each pass to ----

bool TImageViewFeed::CalcAnalyzer(bool vectorscopeOnly) {
  // Without an analyzer there is nothing to compute, which is no failure.
  return !FAnalyzer || FAnalyzer->RunAnalyzerPass(vectorscopeOnly);
}

void TImageViewFeed::UpdateAnalyzerWindow() {
  // After a pass: the analyzer shows the set the pass published, once.
  if (FAnalyzer) FAnalyzer->RefreshNewSet();
}

void TImageViewFeed::UpdatePicker() { emit PickerStale(); }
