// The Image menu's destructive edits: they change the work image's pixels
// rather than the LUT, record no undo step of their own, and end by handing
// the new picture to the view and recomputing.

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

#include "app/VantorelMainForm.h"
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
  explicit TRendererHold(TVantorelDocument& doc) : FDoc(doc), FPaused(doc.RendererBlock()) {}
  ~TRendererHold() {
    if (FPaused) FDoc.RendererCreate();
  }
  TRendererHold(const TRendererHold&) = delete;
  TRendererHold& operator=(const TRendererHold&) = delete;

private:
  TVantorelDocument& FDoc;
  bool FPaused;
};

}  // namespace

namespace {

// A: the view takes the new size. B: the same size, new pixels. D: only the
// processing picture is rebuilt.
enum class TRefresh { A, B, C, D };

void Refresh(TVantorelMainForm& form, TRefresh kind) {
  switch (kind) {
    case TRefresh::A:
      form.RefreshImageView(true);
      break;
    case TRefresh::B:
      form.RefreshImageView(false);
      break;
    case TRefresh::C:
      form.SourceImageChanged();
      return;
    case TRefresh::D:
      break;
  }
  form.ReprocessSourceImage();
  form.Doc.UpdateImage(true, false);
}

}  // namespace

void TVantorelMainForm::FlipVertical1Click() {
  {
    TRendererHold hold(Doc);
    Doc.SourceImage.FlipVertical();
  }
  Refresh(*this, TRefresh::A);
}

void TVantorelMainForm::FlipHorizontal1Click() {
  {
    TRendererHold hold(Doc);
    Doc.SourceImage.FlipHorizontal();
  }
  Refresh(*this, TRefresh::A);
}

void TVantorelMainForm::Resizeimageto501Click() {
  if (!AskConfirmation(Tr("Confirmation"), Tr("Are you sure you want to reduce image size? This is not undoable!")))
    return;
  {
    TRendererHold hold(Doc);
    Doc.SourceImage.HalfSize();
  }
  Refresh(*this, TRefresh::A);
}

void TVantorelMainForm::Filltransparentareas1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    TRGBAPixel64 white;
    white.R = white.G = white.B = 65535;
    TImage64::FillTransparent(Doc.SourceImage.Image64, white);
  }
  Refresh(*this, TRefresh::A);
}

void TVantorelMainForm::FillAlphaChannel1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    TImage64& im = Doc.SourceImage.Image64;
    for (int64_t i = 0; i < im.Size; ++i) im.Data[i].A = 65535;
  }
  Refresh(*this, TRefresh::B);
}

void TVantorelMainForm::InvertAlphaChannel1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    TImage64& im = Doc.SourceImage.Image64;
    for (int64_t i = 0; i < im.Size; ++i) im.Data[i].A = uint16_t(65535 - im.Data[i].A);
  }
  Refresh(*this, TRefresh::B);
}

void TVantorelMainForm::MedianFilter1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    FilterMin(Doc.SourceImage.Image64);  // the 3 x 3 median of every channel
  }
  Refresh(*this, TRefresh::B);
}

void TVantorelMainForm::MenuImageShrinkAlphaChannelSelection1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    FilterMinAlpha(Doc.SourceImage.Image64);
  }
  Refresh(*this, TRefresh::C);
}

void TVantorelMainForm::MenuImageExpandAlphaChannelSelection1Click() {
  if (!Doc.SourceImage.Is16()) return;
  {
    TRendererHold hold(Doc);
    FilterMaxAlpha(Doc.SourceImage.Image64);
  }
  Refresh(*this, TRefresh::C);
}

std::unique_ptr<T3DLUTWithStatistics> TVantorelMainForm::CompileMaskLut(int32_t size) {
  if (!Doc.Preset || !Doc.PresetCalculator) return nullptr;
  try {
    auto mask = std::make_unique<T3DLUTWithStatistics>();
    T3DLut result, source, work;
    std::array<T3DLut, 6> stages;
    if (!mask->SetSize(size) || !result.SetSize(size) || !source.SetSize(size) || !work.SetSize(size)) return nullptr;
    for (T3DLut& st : stages)
      if (!st.SetSize(size)) return nullptr;
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    TColorModelPreferences context = Doc.ColorSpaceContext;
    TVantorelPresetCalculator::TStageLuts luts{&result, {}, &source, &work, mask.get()};
    for (size_t k = 0; k < stages.size(); ++k) luts.Steps[k] = &stages[k];
    Doc.PresetCalculator->CalcLutTransform(luts, size, context, 0, nullptr);
    return mask;
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CompileLut");
    return nullptr;
  }
}

void TVantorelMainForm::CreateAlphaChannelfromMask1Click() {
  if (!Doc.SourceImage.Is16() || !Doc.Preset || !Doc.PresetCalculator) return;
  std::unique_ptr<T3DLUTWithStatistics> lut = CompileMaskLut(GetExportLutSize());
  if (!lut) return;
  {
    TRendererHold hold(Doc);
    lut->ProcessImage64ToAlpha(Doc.SourceImage.Image64, Doc.SourceImage.Image64);
  }
  Refresh(*this, TRefresh::D);
}

void TVantorelMainForm::ProcessimagewithcurrentLUTandresetsettings1Click() {
  if (Doc.SourceImage.IsEmpty() || !Doc.Preset) return;
  std::unique_ptr<T3DLUTWithStatistics> lut = CompileLut(GetExportLutSize());
  if (!lut) return;
  {
    TRendererHold hold(Doc);
    if (Doc.SourceImage.Is16())
      lut->ProcessImage64(Doc.SourceImage.Image64, Doc.SourceImage.Image64, UseAlphaChannel);
    else
      lut->ProcessImage(Doc.SourceImage.Image32, Doc.SourceImage.Image32, false);
  }
  lut.reset();
  RefreshImageView(true);
  ReprocessSourceImage();
  ResetPreset(false);
  SourceImageChanged();
  PageControl1Change();
  AddUndoStep(Tr("Start new preset"), false);
}
