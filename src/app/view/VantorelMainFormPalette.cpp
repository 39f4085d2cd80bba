// The main window's swatches, the palette made from the image, the palette
// LUT of the "Discrete Colors" page and the gradient analyzer it owns.

#include <QApplication>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <exception>

#include "app/VantorelMainForm.h"
#include "app/pages/MasterPage.h"
#include "base/ImageHolder.h"
#include "colour/ColorModelsHSP.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "lut/Lib3DLUT.h"
#include "matching/Histogram3D.h"
#include "pipeline/LUTCalculator.h"
#include "platform/PlatformMessages.h"

namespace {


// Palette pixels are 0xAARRGGBB; swatches take 0x00BBGGRR.
uint32_t PixelToTColor(uint32_t pixel) {
  // Red and blue trade places, green stays and the alpha byte is dropped: 0xFF112233 becomes
  // 0x00332211.
  return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}

// The analyzer window's gradient view reads the main window's analyzer.
class TMainFormGradientView : public TGradientAnalyzerView {
public:
  explicit TMainFormGradientView(const TDoubleGradientAnalyzer& analyzer) : F(analyzer) {}
  void Forward(float r, float g, float b, float& hue, float& second, float& third) const override {
    F.Source.ForwardConverter(hue, second, third, r, g, b);
  }
  int32_t HueToX(int32_t size, float hue) const override { return F.HueToX(size, hue); }
  int32_t SaturationToX(int32_t size, float value) const override { return F.SaturationToX(size, value); }

private:
  // Held by reference, so the analyzer must outlive this view; in return the view needs no
  // rebuilding when the analyzer's bounds change.
  const TDoubleGradientAnalyzer& F;
};

}  // namespace

// The view is made on the first call and kept, so later calls return the same object.
const TGradientAnalyzerView& TVantorelMainForm::GradientAnalyzerView() const {
  if (!GradientView) GradientView = std::make_unique<TMainFormGradientView>(GradientAnalyzer);
  return *GradientView;
}

// ---- swatches ----

void TVantorelMainForm::ShowAnalyzerSwatch(uint32_t color, bool reference) {
  if (!SwatchList) return;
  // Taken before the new swatch is added, so that its last entry is the neighbour the new one is
  // placed under.
  const std::vector<TAnalyzerSwatch*> before = SwatchList->Swatches();
  TAnalyzerSwatch* swatch = SwatchList->AddColorSwatch(reference ? "G" : "L", color);
  if (!swatch) return;
  // Under an update lock no events run here and the recalculation at the end is left to the
  // caller; AddSwatchColors relies on this to add many swatches with one update.
  if (Doc.UpdateLockCount == 0) QCoreApplication::processEvents();
  TMainFormAnalyzerHost& host = AnalyzerHost();
  if (!host.ViewPanel(TAnalyzerPanel::ColorSwatches)) host.SetViewPanel(TAnalyzerPanel::ColorSwatches, true);
  if (!host.ViewAnalyzerWindow()) host.SetViewAnalyzerWindow(true);
  if (AnalyzerWindow && !AnalyzerWindow->isVisible()) AnalyzerWindow->show();
  // The second colour is the first one sent through the current LUT; without a LUT that has levels
  // it is not set here.
  if (const auto lut = Doc.CurrentLut(); lut && lut->NumLevels > 0) swatch->SetColor2(lut->ProcessColor(color));
  if (!before.empty()) {
    const TAnalyzerSwatch* previous = before.back();
    swatch->move(previous->x(), previous->y() + TAnalyzerSwatch::RowStep);
  }
  if (AnalyzerWindow && AnalyzerWindow->SwatchesBox())
    if (QScrollBar* bar = AnalyzerWindow->SwatchesBox()->verticalScrollBar()) bar->setValue(bar->maximum());
  if (Doc.UpdateLockCount == 0) {
    CalcAnalyzer(false);
    UpdateAnalyzerWindow();
    UpdateToolCursors();
  }
}

// Pixel i goes to swatch i: a swatch already at that index is recoloured, otherwise one is
// appended. Swatches beyond the palette's end stay as they are, so a caller wanting only the new
// colours must clear the list first.
void TVantorelMainForm::AddSwatchColors(const TImage32& palette) {
  if (!SwatchList) return;
  ++Doc.UpdateLockCount;
  try {
    for (int64_t i = 0; i < palette.Size && palette.Data; ++i) {
      const uint32_t color = PixelToTColor(palette.Data[i]);
      if (TAnalyzerSwatch* s = SwatchList->GetSwatch(int32_t(i))) {
        s->SetColor1(color);
        if (const auto lut = Doc.CurrentLut(); lut && lut->NumLevels > 0) s->SetColor2(lut->ProcessColor(color));
      } else {
        ShowAnalyzerSwatch(color, false);
      }
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in AddSwatchColors");
  }
  // Reached after a caught exception too, so the lock count stays balanced; the analyzer is then
  // brought up to date once for the whole palette.
  --Doc.UpdateLockCount;
  CalcAnalyzer(false);
  UpdateAnalyzerWindow();
}

void TVantorelMainForm::Clearcolorwatches1Click() {
  if (SwatchList) SwatchList->Clear();
  UpdateAnalyzerWindow();
  // The flags are raised before the page change handler is called, so it already finds them set.
  if (Doc.DistributionCalculator) {
    Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
    Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfCLPage, true);
  }
  PageControl1Change();
}

void TVantorelMainForm::SetSwatchDisplay(TAnalyzerSwatch& swatch) {
  if (Doc.DistributionCalculator) Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
  const bool local = !swatch.IsGlobal();
  swatch.SetShowSecondColorPlate(local);
  swatch.SetShowSecondNumbers(local);
  UpdateAnalyzerWindow();
  UpdatePicker();
}

// Splits the swatches by kind: local ones go to list1, global ones to list2, each as a one-row
// float image. Without swatches both lists stay disposed.
void TVantorelMainForm::BuildGradientFromSwatches(TImage128& list1, TImage128& list2) const {
  TImage128::Dispose(list1);
  TImage128::Dispose(list2);
  const std::vector<TAnalyzerSwatch*> swatches = SwatchList ? SwatchList->Swatches() : std::vector<TAnalyzerSwatch*>{};
  const int32_t count = static_cast<int32_t>(swatches.size());
  if (count == 0) return;
  // Either list may have to take every swatch, so both get the full count and are cut down after
  // the loop.
  TImage128::Alloc(list1, count, 1);
  TImage128::Alloc(list2, count, 1);
  int32_t n1 = 0, n2 = 0;
  for (const TAnalyzerSwatch* s : swatches) {
    TImage128& list = s->IsGlobal() ? list2 : list1;
    int32_t& n = s->IsGlobal() ? n2 : n1;
    if (!list.Data) continue;
    const uint32_t c = s->Color1();
    // The swatch colour is 0x00BBGGRR, so blue is written first: 0x00332211 gives 0.2, 0.133,
    // 0.067 and alpha 1.
    list.Data[n++] = {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f, 1.0f};
  }
  // Only the filled part may be read: of five swatches with two global, list1 ends at 3 and list2
  // at 2. The height is 1, so size equals width.
  list1.Width = n1;
  list1.Size = n1;
  list2.Width = n2;
  list2.Size = n2;
}

// ---- the palette LUT ----

void TVantorelMainForm::CalcLutKuler(int32_t only) {
  // A positive document size wins; otherwise the current LUT's size is used, but at least 2.
  const int32_t n = Doc.LutSize > 0 ? Doc.LutSize : std::max(Doc.CurrentLutSize(), 2);
  auto lut = std::make_shared<T3DLUTWithStatistics>();
  try {
    if (!lut->SetSize(n)) return;
    {
      // The calculator would publish its own LUT over this one meanwhile.
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      TPaletteLut(PaletteLutSettingsFrom(MasterControls)).Fill(*lut, only);
      // The LUT is published only once filled, and the local pointer is empty after the move.
      Doc.PublishLut(std::move(lut));
    }
    Doc.LUTCalculationFinished();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CalcLutKuler");
  }
}

// ---- the palette of the image ----

void TVantorelMainForm::MenuEditCreateColorPaletteFromImageClick() {
  if (Doc.SourceImage.IsEmpty()) {
    PlainMessageBox(Tr("To use this function, please load the image first."));
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // Old swatches go first, since AddSwatchColors would otherwise recolour them by index and keep
    // any surplus.
    Clearcolorwatches1Click();
    if (!Histogram3D) Histogram3D = std::make_unique<THistogram3D>(64);
    THistogram3D& h = *Histogram3D;
    h.Clear();
    if (Doc.SourceImage.Is16()) {
      h.AddImage(Doc.SourceImage.Image64);
    } else {
      // The histogram is fed 16-bit pixels, so an 8-bit image is widened into a temporary copy.
      TImage64Holder wide;
      TImage64::CopyFromImage32(*wide, Doc.SourceImage.Image32);
      h.AddImage(*wide);
    }
    constexpr int32_t k = 21;
    h.Prepare(k);
    // Only entries that found colours of the image become swatches.
    auto writePalette = [&] {
      const std::vector<uint32_t> colours = h.SeededColours();
      TImage32Holder palette(int32_t(colours.size()), 1);
      if (palette->Data) std::copy(colours.begin(), colours.end(), palette->Data);
      AddSwatchColors(*palette);
    };
    // At most 21 * 21 + 1 = 442 passes, fewer when Iterate reports false.
    for (int32_t i = 0; i < k * k + 1; ++i)
      if (!h.Iterate()) {
        writePalette();
        break;
      }
    writePalette();
    h.FreeBuffer();
    // Sorting waits until the palette is written, because writing addresses swatches by index.
    if (SwatchList) SwatchList->SortByLuminance();
    UpdateCaption();
    Doc.UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CreateColorPaletteFromImage");
  }
  QApplication::restoreOverrideCursor();
  UpdateToolCursors();
}

// ---- the gradient view ----

void TVantorelMainForm::UpdateGradientAnalyzer() {
  // Set ahead of the panel check, so the colour model is in place even while the panel is hidden.
  GradientAnalyzer.SetColorModel(&RGBtoHSP3Single, &HSP3SingleToRGB);
  TMainFormAnalyzerHost& host = AnalyzerHost();
  if (!host.ViewPanel(TAnalyzerPanel::GradientAnalyzer)) return;
  try {
    TImage128Holder source, reference;
    BuildGradientFromSwatches(*source, *reference);
    TImage32& picture = host.Picture(TAnalyzerPicture::GradientAnalyzer);
    if (picture.Data) TImage32::Clear(picture);
    GradientAnalyzer.Reference.CalculateGradientBounds(*reference);
    // Only the local colours pass through the LUT, in place, and only when the "before" state is
    // not shown; the reference keeps its own colours.
    if (!host.ShowBefore())
      if (const auto lut = Doc.CurrentLut(); lut && lut->NumLevels > 0 && source->Size > 0)
        lut->ProcessImage128(*source, *source, 1.0f, true);
    GradientAnalyzer.Source.CalculateGradientBounds(*source);
    // Needs the bounds of both gradients, so it follows both calculations.
    GradientAnalyzer.Align();
    TDoubleGradientAnalyzer& g = GradientAnalyzer;
    // Both are drawn with the same hue and saturation limits, which keeps them comparable; the
    // source comes last and lies over the reference.
    g.Reference.DrawGradientAnalyzer(picture, g.HueMin, g.HueMax, g.SatMin, g.SatMax);
    g.Source.DrawGradientAnalyzer(picture, g.HueMin, g.HueMax, g.SatMin, g.SatMax);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in UpdateGradientAnalyzer");
  }
}
