// The main window's side of the analyzer: which pages are shown, the
// options it hands to the passes, the refresh of the analyzer window from
// the published buffers, the View items and the external LUT's statistics.


#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QThread>

#include <algorithm>
#include <exception>

#include "app/view/AnalyzerPass.h"
#include "app/view/DisplayColor.h"
#include "app/document/ProgramFlags.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorWheelImages.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/ControlWidget.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelRadioGroup.h"
#include "controls/ScopeDrawing.h"
#include "lut/LUTComparison.h"
#include "lut/Lib3DLUTStatistics.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

namespace {


// Tells a call from the window apart from one made by a render pass, which must not touch widgets.
// Before the application object exists the answer is false.
bool OnGuiThread() { return qApp && QThread::currentThread() == qApp->thread(); }

// The View items of the pages, in the menu's order.
struct TAnalyzerPageItem {
  TAnalyzerPanel Panel;
  const char* Caption;
  // Empty for a page without a shortcut, and then none is set on its action.
  QKeySequence Keys;
};
// The row order affects only the menu. Actions are stored by Panel, so rows can be moved freely,
// but each panel needs its row or its action stays null. The leading spaces are part of the text
// given to Tr.
const TAnalyzerPageItem kAnalyzerPageItems[AnalyzerPanelCount] = {
    {TAnalyzerPanel::Histogram, "  Histogram", QKeySequence(Qt::Key_F8)},
    {TAnalyzerPanel::Waveform, "  Waveform", QKeySequence(Qt::Key_F9)},
    {TAnalyzerPanel::Vectorscope, "  Vectorscope", QKeySequence(Qt::Key_F10)},
    {TAnalyzerPanel::Averages, "  Averages", QKeySequence(Qt::Key_F11)},
    {TAnalyzerPanel::ColorSwatches, "  Color Swatches", QKeySequence(Qt::Key_F12)},
    {TAnalyzerPanel::LutStatistics, "  3DLUT Statistics", QKeySequence()},
    {TAnalyzerPanel::LutCurves, "  3DLUT Curves", QKeySequence()},
    {TAnalyzerPanel::ColorSort, "  Color sort", QKeySequence(Qt::ALT | Qt::Key_F11)},
    {TAnalyzerPanel::ColorCircle, "  Color circle", QKeySequence(Qt::ALT | Qt::Key_F12)},
    {TAnalyzerPanel::GradientAnalyzer, "  Gradient Analyzer", QKeySequence()}};

size_t Index(TAnalyzerPanel p) { return static_cast<size_t>(p); }

// Gives a holder even for an empty picture, so a caller tests its Data and not the pointer. The
// copy keeps a pass on another thread from sharing pixels that the window may redraw.
std::shared_ptr<const TImage32Holder> CopyOf(const TImage32& image) {
  auto copy = std::make_shared<TImage32Holder>();
  if (image.Data && image.Size > 0 && TImage32::Alloc(copy->I, image.Width, image.Height))
    TImage32::Copy(copy->I, image);
  return copy;
}

// Picker colours are pixels 0xAARRGGBB.
void PixelBytes(uint32_t pixel, int32_t& r, int32_t& g, int32_t& b) {
  // For example, 0xFF102030 gives 16, 32 and 48, and the alpha byte is dropped.
  r = int32_t((pixel >> 16) & 0xFF);
  g = int32_t((pixel >> 8) & 0xFF);
  b = int32_t(pixel & 0xFF);
}

// Colours of the watches and marks are 0x00BBGGRR.
void TColorBytes(uint32_t c, int32_t& r, int32_t& g, int32_t& b) {
  // Red is in the low byte here: 0x00302010 gives 16, 32 and 48, the same colour as the pixel
  // 0xFF102030. Mixing up the two readers swaps red and blue.
  r = int32_t(c & 0xFF);
  g = int32_t((c >> 8) & 0xFF);
  b = int32_t((c >> 16) & 0xFF);
}

uint32_t FloatToTColor(const TBGRAPixel128& p) {
  // Rounds to the nearest byte and clamps: 0.5 gives 128, 1.2 would give 306 and becomes 255, and
  // a negative value becomes 0.
  const auto byte = [](float v) { return uint32_t(std::clamp(int(v * 255.0f + 0.5f), 0, 255)); };
  return byte(p.R) | byte(p.G) << 8 | byte(p.B) << 16;
}

// The analyzer window hidden or closed: later passes compute nothing.
class TAnalyzerVisibilityWatch : public QObject {
public:
  TAnalyzerVisibilityWatch(TVantorelMainForm& form, QObject* parent) : QObject(parent), F(form) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The options are built anew because their Active flag comes from the window's visibility.
    if (event->type() == QEvent::Hide || event->type() == QEvent::Show) F.HandAnalyzerOptions();
    // The event is passed on, so the analyzer window still handles it itself.
    return QObject::eventFilter(watched, event);
  }

private:
  TVantorelMainForm& F;
};

}  // namespace

// ---- View items ----

void TVantorelMainForm::CreateAnalyzerMenuItems() {
  // Without the pages there is no menu. The actions are then added to the window itself, where
  // their shortcuts still work.
  QMenu* menu = Pages ? Pages->MenuView : nullptr;
  if (menu) menu->addSeparator();
  const auto add = [&](const char* caption, const QKeySequence& keys) {
    auto* a = new QAction(QString::fromUtf8(Tr(caption).c_str()), this);
    a->setCheckable(true);
    if (!keys.isEmpty()) a->setShortcut(keys);
    if (menu)
      menu->addAction(a);
    else
      addAction(a);
    return a;
  };
  ViewAnalyzerwindow = add("Analyzer window", QKeySequence(Qt::Key_F7));
  // Qt emits triggered for a click or shortcut but not for setChecked, so the code that syncs the
  // checks doesn't come back through here.
  connect(ViewAnalyzerwindow, &QAction::triggered, this, [this](bool checked) {
    // The host's flag is set before the handler runs, because the handler reads the new state from
    // the host.
    AnalyzerHost().SetViewAnalyzerWindow(checked);
    ViewAnalyzerwindowClick();
  });
  for (const TAnalyzerPageItem& item : kAnalyzerPageItems) {
    QAction* a = add(item.Caption, item.Keys);
    MenuViewAnalyzerPages[Index(item.Panel)] = a;
    // A copy for the lambda to capture by value, as it runs long after the loop has ended.
    const TAnalyzerPanel panel = item.Panel;
    connect(a, &QAction::triggered, this, [this, panel](bool checked) {
      AnalyzerHost().SetViewPanel(panel, checked);
      MenuViewAveragesClick();
    });
  }
  MenuViewAnalyzerPages[Index(TAnalyzerPanel::Averages)]->setChecked(true);
  // Checking the item above emits no triggered signal, so the host must be told separately or menu
  // and host would start out different.
  AnalyzerHost().SetViewPanel(TAnalyzerPanel::Averages, true);
  MenuViewSwatchesOnVectorscope = add("Swatches points", QKeySequence());
  connect(MenuViewSwatchesOnVectorscope, &QAction::triggered, this, [this] { MenuViewSwatchesOnVectorscopeClick(); });
}

void TVantorelMainForm::ViewAnalyzerwindowClick() {
  TMainFormAnalyzerHost& host = AnalyzerHost();
  // The host's flag decides, and both the menu check and the window follow it. A caller therefore
  // sets the flag first, as MenuViewAveragesClick does.
  if (ViewAnalyzerwindow) ViewAnalyzerwindow->setChecked(host.ViewAnalyzerWindow());
  if (!AnalyzerWindow) {
    HandAnalyzerOptions();
    return;
  }
  const QRect bounds = AnalyzerWindow->geometry();
  const bool show = host.ViewAnalyzerWindow();
  // Must be worked out before setVisible, after which the window would already count as visible
  // and the pass at the end would not be asked for.
  const bool appears = show && !AnalyzerWindow->isVisible();
  AnalyzerWindow->setVisible(show);
  if (show) {
    // Showing re-lays the panels; the user's bounds stay.
    ++AnalyzerWindow->RestoringBounds;
    AnalyzerWindow->setGeometry(bounds);
    --AnalyzerWindow->RestoringBounds;
  }
  // Comes after the visibility change, since Active is read from isVisible(). Handed over earlier,
  // the options would describe the old state.
  HandAnalyzerOptions();
  if (show) {
    // Computing comes before showing: the refresh paints the set that was last published.
    CalcAnalyzer(false);
    UpdateAnalyzerWindow();
  }
  // The render passes analyse only while the analyzer shows: one that was
  // hidden has no picture of the result, or an old one. A pass brings it.
  if (appears) Doc.ProcessImageStart();
}

void TVantorelMainForm::SyncAnalyzerPanelSwitches() {
  TMainFormAnalyzerHost& host = AnalyzerHost();
  for (const TAnalyzerPageItem& item : kAnalyzerPageItems) {
    const bool on = host.ViewPanel(item.Panel);
    // Neither this nor the silent switch below is meant as a click: they only bring both controls
    // of a page in line with the host.
    if (QAction* a = MenuViewAnalyzerPages[Index(item.Panel)]) a->setChecked(on);
    if (AnalyzerWindow)
      if (TGlyphSwitch* s = AnalyzerWindow->PanelSwitch(item.Panel)) s->SetStateSilent(on);
  }
}

void TVantorelMainForm::MenuViewAveragesClick() {
  TMainFormAnalyzerHost& host = AnalyzerHost();
  SyncAnalyzerPanelSwitches();
  // Switching a page while the window is hidden opens the window as well. Pressing F9 then shows
  // the analyzer together with the waveform's new state.
  if (!host.ViewAnalyzerWindow()) {
    host.SetViewAnalyzerWindow(true);
    ViewAnalyzerwindowClick();
  }
  HandAnalyzerOptions();
  CalcAnalyzer(false);
  UpdateAnalyzerWindow();
}

void TVantorelMainForm::MenuViewSwatchesOnVectorscopeClick() {
  // The distributions mark the swatches too.
  DrawABDistribution(true);
  DrawCLDistribution(true);
  UpdateAnalyzerWindow();
}

// ---- the options and the pass ----

void TVantorelMainForm::HandAnalyzerOptions() {
  // Builds a fresh snapshot and hands it over whole, so a pass on another thread works from one
  // consistent set and has no need of the widgets. Call it on the GUI thread, and again after any
  // control it reads has changed.
  auto o = std::make_shared<TAnalyzerOptions>();
  TMainFormAnalyzerHost& host = AnalyzerHost();
  TVantorelAnalyzerForm* w = AnalyzerWindow;
  o->Active = AppReady && !Closing && w && w->isVisible();
  for (int k = 0; k < AnalyzerPanelCount; ++k) o->Pages[size_t(k)] = host.ViewPanel(static_cast<TAnalyzerPanel>(k));
  o->ShowBefore = AnalyzerHost().ShowBefore();
  // Cuts off the alpha byte: 0xFF102030 becomes 0x102030.
  o->PickerSourceColor = EditorState.PickerSourceColor & 0xFFFFFF;
  o->SortByHue = host.SortByHue();
  if (w) {
    // A negative index, as when nothing is selected, counts as the first choice. The same goes for
    // the mode and the histogram kind below.
    o->Source = w->SourceRadioGroup() ? std::max(0, w->SourceRadioGroup()->ItemIndex()) : 0;
    o->Mode = w->ModeRadioGroup() ? std::max(0, w->ModeRadioGroup()->ItemIndex()) : 0;
    o->HistogramKind = std::max(0, w->HistogramKind());
    o->WaveformParade = w->WaveformParade;
    if (w->WaveformImage()) {
      o->WaveformWidth = w->WaveformImage()->width();
      o->WaveformHeight = w->WaveformImage()->height();
    }
    // The drag distance is taken in hundredths, so a DragX of 150 gives an angle of 1.5.
    o->VectorscopeAngle = w->VectorscopeImage() ? float(w->VectorscopeImage()->DragX) / 100.0f : 0.0f;
    o->VectorscopeCube = w->VectorscopeCube || (w->VectorscopeYUVCubeItem() && w->VectorscopeYUVCubeItem()->isChecked());
    o->VectorscopeSize = std::max(1, w->VectorscopeSize);
    o->VectorscopeZoom = w->VectorscopeZoom;
    o->CurvesLockToNeutral = w->CurvesLockToNeutralItem() && w->CurvesLockToNeutralItem()->isChecked();
    o->CurvesOppositeColors = w->CurvesGrayscaleOppositeItem() && w->CurvesGrayscaleOppositeItem()->isChecked();
  }
  // The level circle is preferred, with the base circle standing in while the level has no pixels.
  const TImage32& level = host.Picture(TAnalyzerPicture::LevelCircle);
  o->Wheel = CopyOf(level.Data ? level : host.Picture(TAnalyzerPicture::BaseCircle));
  // The reference is converted only when it is the chosen source. Its visible part is used if
  // there is one, otherwise the whole reference. With neither, the options still get a holder, but
  // one without pixels.
  if (o->Source == 1 && Pages && Pages->ImageWithZoom1) {
    const TImageWithZoom& view = *Pages->ImageWithZoom1;
    const TImage64& reference = view.ReferenceVisiblePart.Data ? view.ReferenceVisiblePart : view.Reference();
    auto copy = std::make_shared<TImage32Holder>();
    if (reference.Data) TImage64::CopyToImage32(reference, copy->I);
    o->Reference = std::move(copy);
  }
  // The mask LUT is copied once and then kept for later calls. Code that changes the mask must
  // reset AnalyzerMaskLut, or the analyzer goes on with the old copy.
  if (o->Mode != 0 && !AnalyzerMaskLut && Doc.PresetCalculator) {
    auto mask = std::make_shared<T3DLut>();
    // The lock covers the copy, so the calculator can't rewrite the LUT halfway through it. It is
    // released at the end of this block, before the options are handed over.
    const std::unique_lock lock = Doc.OwnCalculator();
    mask->CopyFrom(&Doc.PresetCalculator->MaskStepLut);
    AnalyzerMaskLut = std::move(mask);
  }
  // Mode 0 hands over null even while a copy is kept, so a pass can tell that no mask applies.
  o->MaskLut = o->Mode != 0 ? AnalyzerMaskLut : nullptr;
  Analyzer.SetOptions(std::move(o));
}

bool TVantorelMainForm::RunAnalyzerPass(bool vectorscopeOnly) {
  TAnalyzerInputs in;
  // On the GUI thread the options are refreshed first. A render pass can't read widgets, so it
  // works with the options last handed over and adds its own processed image.
  if (OnGuiThread()) {
    HandAnalyzerOptions();
  } else {
    in.Rendered = &Doc.ProcessedImage();
  }
  // Nothing to do counts as success, as does a missing LUT below. A false answer can come only
  // from the analyzer's own run.
  if (!AppReady || Doc.UpdateLockCount >= 1) return true;
  in.CurrentLut = Doc.CurrentLut();
  if (!in.CurrentLut) return true;
  in.Processing = &Doc.ProcessingImage();
  return Analyzer.Run(in, vectorscopeOnly);
}

bool TVantorelMainForm::CalcAnalyzerLutCurves() {
  // The LUT curves follow the passes; this recomputes them alone, with the
  // options as they are now.
  if (!AppReady || !Doc.CurrentLut() || !AnalyzerWindow || !AnalyzerWindow->isVisible() || Doc.UpdateLockCount > 0 ||
      !AnalyzerHost().ViewPanel(TAnalyzerPanel::LutCurves))
    return true;
  HandAnalyzerOptions();
  return RunAnalyzerPass(false);
}

// ---- the refresh ----

namespace {

// A published picture into the window's own copy of it.
void CopyPicture(TImage32& to, const TImage32& from) {
  // The target takes the source's size first, so the copy below is between equal sizes. An empty
  // source has no pixels to copy.
  TImage32::Realloc(to, from.Width, from.Height);
  if (from.Data) TImage32::Copy(to, from);
}

// The three watches: the darkest beside black, the average beside the grey
// of its three channels' mean, the brightest beside white.
void ShowAnalyzerAverages(TVantorelAnalyzerForm& w, const TAnalyzerResults& r, void* imageToLab) {
  int32_t R, G, B;
  TColorBytes(r.Average, R, G, B);
  // The plain mean of the three bytes: an average of 16, 32 and 48 sums to 96 and gives 32, which
  // the next line repeats in each channel as 0x202020.
  const uint32_t grey = uint32_t((R + G + B) / 3);
  const uint32_t colours[3][2] = {{r.Darkest, 0}, {r.Average, grey | grey << 8 | grey << 16}, {r.Brightest, 0xFFFFFF}};
  for (int k = 0; k < 3; ++k)
    if (TQelColorWatch* watch = w.ColorWatch(k)) {
      watch->SetColor1(colours[k][0]);
      watch->SetColor2(colours[k][1]);
      // The watch stores a bare handle. RefreshAnalyzerWindow puts its owner in
      // AnalyzerTransformsInUse before calling this, and that must outlast the watch's use of it.
      watch->LabTransform = imageToLab;
    }
}

// The window's colour, its panels laid out, the histogram and the averages.
void ShowAnalyzerLayout(TVantorelMainForm& f, TVantorelAnalyzerForm& w, const TAnalyzerResults& r, void* imageToLab) {
  SetWidgetColor(&w, 0x0B0B0B);
  // The panels are arranged before anything is drawn, and the refresh hands over the options again
  // at its end to pick up the sizes that result.
  w.ArrangePanels();
  const bool histogram = f.AnalyzerHost().ViewPanel(TAnalyzerPanel::Histogram);
  if (histogram) f.UpdateAnalyzerHistogram();
  if (w.HistogramImage()) w.HistogramImage()->setVisible(histogram);
  // A set without averages leaves the watches with the colours they had.
  if (r.HasAverages) ShowAnalyzerAverages(w, r, imageToLab);
}

// The waveform, the LUT curves and the vectorscope with its marks.
void ShowAnalyzerScopes(TVantorelMainForm& f, TVantorelAnalyzerForm& w, const TAnalyzerResults& r) {
  TMainFormAnalyzerHost& host = f.AnalyzerHost();
  if (host.ViewPanel(TAnalyzerPanel::Waveform) && r.Waveform && w.WaveformImage()) {
    // The host keeps its own copy, because the published set may be replaced by the next pass.
    CopyPicture(host.Picture(TAnalyzerPicture::Waveform), r.Waveform->I);
    w.WaveformImage()->SetPictureSize(r.Waveform->I.Width, r.Waveform->I.Height);
    w.WaveformImage()->SetPicture(r.Waveform->I);
  }
  if (host.ViewPanel(TAnalyzerPanel::LutCurves)) f.ShowAnalyzerLutCurves();
  if (host.ViewPanel(TAnalyzerPanel::Vectorscope) && r.Vectorscope && w.VectorscopeImage()) {
    CopyPicture(host.Picture(TAnalyzerPicture::Vectorscope), r.Vectorscope->I);
    // The marks are drawn on a separate bitmap, so the copy just made for the host stays free of
    // them.
    f.DrawVectorscopeMarks();
  }
}

// The statistics text and the colours of the largest amplification and of
// the neutrals' cast.
void ShowAnalyzerStatistics(TVantorelAnalyzerForm& w, const TLutStatistics& s) {
  if (w.LutStatisticLabel()) w.LutStatisticLabel()->setText(QString::fromUtf8(TLutStatistics::AsString(s).c_str()));
  if (QWidget* shape = w.StatisticShape(0)) SetWidgetColor(shape, s.LAmplificationMaxColor);
  // The cast comes as float channels and needs converting, while the amplification colour above is
  // passed on as it is.
  if (QWidget* shape = w.StatisticShape(1)) SetWidgetColor(shape, FloatToTColor(s.NeutralsCast));
}

// The level circle with "Show Before", else the processed circle.
void ShowAnalyzerColorCircle(TMainFormAnalyzerHost& host, TVantorelAnalyzerForm& w, const TAnalyzerResults& r) {
  const TImage32& wheel = host.Picture(TAnalyzerPicture::LevelCircle);
  // The level circle needs both the "Show Before" state and pixels. If neither branch applies, the
  // control keeps the picture it has.
  if (host.ShowBefore() && wheel.Data) {
    w.ColorCircleImage()->SetPicture(wheel);
  } else if (r.ColorCircle && r.ColorCircle->I.Data) {
    CopyPicture(host.Picture(TAnalyzerPicture::ProcessedCircle), r.ColorCircle->I);
    w.ColorCircleImage()->SetPicture(r.ColorCircle->I);
  }
}

// Once a set: the gradients drawn from the swatches and their bounds.
void ShowAnalyzerGradient(TVantorelMainForm& f, TVantorelAnalyzerForm& w, const TAnalyzerResults& r) {
  TMainFormAnalyzerHost& host = f.AnalyzerHost();
  // Remembering the generation is what makes the caller skip this set at the next refresh, so the
  // gradients are not drawn again for each repaint.
  f.AnalyzerGradientGeneration = r.Generation;
  TImage32::Realloc(host.Picture(TAnalyzerPicture::GradientAnalyzer), 256, 120);
  host.UpdateGradientAnalyzer();
  // The bounds are read after the host's update above, so that the labels belong to the gradients
  // just drawn.
  const TDoubleGradientAnalyzer& g = f.GradientAnalyzer;
  const TGradientAnalyzerLabels t =
      GradientAnalyzerLabelTexts(g.HueMin, g.HueMax, g.SatMin, g.SatMax, Tr("Hue: "), Tr("Range: "), Tr("Sat: "));
  // The order has to match the label numbers 0 to 5: hue minimum, range and maximum, then the same
  // for saturation.
  const std::string* texts[6] = {&t.MinHue, &t.HueRange, &t.MaxHue, &t.MinSat, &t.SatRange, &t.MaxSat};
  for (int k = 0; k < 6; ++k)
    if (QLabel* label = w.GradientLabel(k)) label->setText(QString::fromUtf8(texts[k]->c_str()));
  if (w.GradientAnalyzerImage())
    w.GradientAnalyzerImage()->SetPicture(host.Picture(TAnalyzerPicture::GradientAnalyzer));
}

// The pages that read the LUT or the swatches: statistics, colour circle,
// colour sort and gradient analyzer.
void ShowAnalyzerLutPages(TVantorelMainForm& f, TVantorelAnalyzerForm& w, const TAnalyzerResults& r) {
  TMainFormAnalyzerHost& host = f.AnalyzerHost();
  if (host.ViewPanel(TAnalyzerPanel::LutStatistics) && r.Statistics) ShowAnalyzerStatistics(w, *r.Statistics);
  if (host.ViewPanel(TAnalyzerPanel::ColorCircle) && w.ColorCircleImage()) ShowAnalyzerColorCircle(host, w, r);
  // A page is refreshed only when it is shown and the set holds its result, so a page switched on
  // before its first pass stays as it was.
  if (host.ViewPanel(TAnalyzerPanel::ColorSort) && r.ColorSort && r.ColorSort->I.Data) {
    TImage32& strip = host.Picture(TAnalyzerPicture::ColorSort);
    CopyPicture(strip, r.ColorSort->I);
    if (w.ColorSortImage()) w.ColorSortImage()->SetPicture(strip);
  }
  // The gradients go by generation and not by a page switch: a set already drawn is passed over.
  if (r.GradientDue && r.Generation != f.AnalyzerGradientGeneration) ShowAnalyzerGradient(f, w, r);
}

// Every swatch with the read-out transforms; a "G" swatch shows its colour
// alone, any other also the colour through the current LUT.
void ShowAnalyzerSwatches(TVantorelMainForm& f) {
  if (!f.AnalyzerHost().ViewPanel(TAnalyzerPanel::ColorSwatches) || !f.SwatchList) return;
  const auto lut = f.Doc.CurrentLut();
  for (TAnalyzerSwatch* s : f.SwatchList->Swatches()) {
    // The set the refresh took: only this thread publishes a new one.
    HandReadoutTransforms(*s);
    const bool global = s->IsGlobal();
    s->SetShowSecondNumbers(!global);
    s->SetShowSecondColorPlate(!global);
    // A LUT with fewer than two levels has no interval to interpolate in, so the second colour is
    // then simply the first.
    if (global || !lut || lut->NumLevels < 2)
      s->SetColor2(s->Color1());
    else
      s->SetColor2(lut->ProcessColor(s->Color1()));
    s->update();
  }
}

}  // namespace

void TVantorelMainForm::RefreshAnalyzerWindow() {
  if (!AppReady || Doc.UpdateLockCount > 0 || Closing) return;
  TVantorelAnalyzerForm* w = AnalyzerWindow;
  if (!w) return;
  // Held for the whole refresh, so the pictures stay valid even if a pass publishes a new set
  // meanwhile.
  const std::shared_ptr<const TAnalyzerResults> r = Analyzer.Published();
  const std::shared_ptr<const TLabTransforms> lab = LabTransformsNow();
  const std::shared_ptr<const TDisplayTransforms> display = DisplayTransformsNow();
  // The watches keep raw handles: the transforms live while they are shown.
  AnalyzerTransformsInUse =
      std::make_shared<std::pair<std::shared_ptr<const TLabTransforms>, std::shared_ptr<const TDisplayTransforms>>>(
          lab, display);
  // Without a Lab set the watches get a null handle.
  void* imageToLab = lab ? lab->ImageToLab8.get() : nullptr;
  // The refresh runs in four guarded steps, so an exception in one is logged and the later ones
  // still run. The layout comes first because it arranges the panels the others draw into.
  try {
    ShowAnalyzerLayout(*this, *w, *r, imageToLab);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in UpdateAnalyzerWindow 1");
  }
  try {
    ShowAnalyzerScopes(*this, *w, *r);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in UpdateAnalyzerWindow 2");
  }
  try {
    ShowAnalyzerLutPages(*this, *w, *r);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in UpdateAnalyzerWindow 3");
  }
  try {
    ShowAnalyzerSwatches(*this);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in UpdateAnalyzerWindow 4");
  }
  // Options may have changed meanwhile (sizes after the layout).
  HandAnalyzerOptions();
}

void TVantorelMainForm::UpdateAnalyzerHistogram() {
  try {
    TVantorelAnalyzerForm* w = AnalyzerWindow;
    if (!w) return;
    TImage32& image = AnalyzerHost().Picture(TAnalyzerPicture::Histogram);
    const std::shared_ptr<const TAnalyzerResults> r = Analyzer.Published();
    // New counts replace the window's arrays only where the sizes agree. With nothing published
    // yet, the picture is drawn from whatever the window already holds.
    if (r->Histograms) {
      // The window holds the arrays the picture is drawn from.
      TSample32Holder* own[3] = {&w->RedHistogram, &w->GreenHistogram, &w->BlueHistogram};
      const TSample32Holder* computed[3] = {&r->Histograms->Red, &r->Histograms->Green, &r->Histograms->Blue};
      for (int k = 0; k < 3; ++k)
        if (own[k]->I.Count == computed[k]->I.Count) TSample32::Copy(own[k]->I, computed[k]->I);
    }
    // The picture is normally made at the start by CreateAnalyzerBuffers. This covers a call that
    // finds it empty, and the test below ends the work if the memory can't be had.
    if (!image.Data) TImage32::Realloc(image, 256, 200);
    if (!image.Data) return;
    TAnalyzerHistograms drawn;
    // The published kind goes with the published counts. The control's own choice may already have
    // moved on, so it serves only when no set has histograms.
    drawn.Kind = r->Histograms ? r->Histograms->Kind : std::max(0, w->HistogramKind());
    TSample32Holder* own[3] = {&w->RedHistogram, &w->GreenHistogram, &w->BlueHistogram};
    TSample32Holder* copies[3] = {&drawn.Red, &drawn.Green, &drawn.Blue};
    for (int k = 0; k < 3; ++k) {
      // At least one bin is allocated, so the drawing has an array to read. A count of 0 gives one
      // zeroed bin and no copy, since 0 and 1 differ, while a count of 256 is copied in full.
      TSample32::Alloc(copies[k]->I, std::max(own[k]->I.Count, 1));
      TSample32::Clear(copies[k]->I);
      if (own[k]->I.Count == copies[k]->I.Count) TSample32::Copy(copies[k]->I, own[k]->I);
    }
    TImage64::Alloc(drawn.BinColors.I, 256, 1);
    if (drawn.BinColors->Data) {
      if (r->Histograms && r->Histograms->BinColors->Data)
        TImage64::Copy(drawn.BinColors.I, r->Histograms->BinColors.I);
      else
        std::fill(drawn.BinColors->Data, drawn.BinColors->Data + 256, TRGBAPixel64{});
    }
    int32_t R, G, B;
    PixelBytes(EditorState.PickerResultColor, R, G, B);
    DrawAnalyzerHistogram(drawn, R, G, B, image);
    if (w->HistogramImage()) {
      w->HistogramImage()->SetPictureSize(image.Width, image.Height);
      w->HistogramImage()->SetPicture(image);
      w->HistogramImage()->update();
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in UpdateAnalyzerHistogram");
  }
}

void TVantorelMainForm::ShowAnalyzerLutCurves() {
  if (!AnalyzerHost().ViewPanel(TAnalyzerPanel::LutCurves) || !AnalyzerWindow || !AnalyzerWindow->CurvesImage()) return;
  const std::shared_ptr<const TAnalyzerResults> r = Analyzer.Published();
  // Without a published picture the control keeps its last one.
  if (!r->LutCurves || !r->LutCurves->I.Data) return;
  AnalyzerWindow->CurvesImage()->SetPictureSize(r->LutCurves->I.Width, r->LutCurves->I.Height);
  AnalyzerWindow->CurvesImage()->SetPicture(r->LutCurves->I);
  AnalyzerWindow->CurvesImage()->update();
}

void TVantorelMainForm::DrawVectorscopeMarks() {
  try {
    TVantorelAnalyzerForm* w = AnalyzerWindow;
    // A hidden or nearly flat panel isn't worth drawing. The marks are made again from the
    // published set when a later refresh finds it visible.
    if (!w || !w->isVisible() || !w->VectorscopeImage() || w->VectorscopeImage()->height() <= 10) return;
    const std::shared_ptr<const TAnalyzerResults> r = Analyzer.Published();
    if (!r->Vectorscope || !r->Vectorscope->I.Data) return;
    const TImage32& buffer = r->Vectorscope->I;
    // Each call starts from the unmarked published buffer, so marks from earlier calls don't pile
    // up.
    TBitmap picture(buffer.Width, buffer.Height, pf32bit);
    TImage32::CopyTo(buffer, picture);
    // The marks use the options as last handed over, not the controls. After a change of angle,
    // cube or zoom, HandAnalyzerOptions has to run before this.
    const std::shared_ptr<const TAnalyzerOptions> o = Analyzer.Options();
    // The zoom setting counts from 0: 0 gives a factor of 1 and 1 gives a factor of 2.
    const float zoom = float(o->VectorscopeZoom + 1);
    const auto mark = [&](int32_t R, int32_t G, int32_t B, uint32_t colour) {
      VectorscopeDrawMark(picture, o->VectorscopeCube, R, G, B, colour, o->VectorscopeAngle, zoom);
    };
    const bool swatchPoints = MenuViewSwatchesOnVectorscope && MenuViewSwatchesOnVectorscope->isChecked();
    if (SwatchList)
      for (const TAnalyzerSwatch* s : SwatchList->Swatches()) {
        int32_t R, G, B;
        // Global swatches are marked by their own colour whatever the menu says. The others appear
        // only with "Swatches points" checked, at their colour after the LUT.
        if (s->IsGlobal()) {
          TColorBytes(s->Color1(), R, G, B);
          mark(R, G, B, 0xFFFFFF);
        } else if (swatchPoints) {
          TColorBytes(s->Color2(), R, G, B);
          mark(R, G, B, 0x00FFFF);
        }
      }
    int32_t R, G, B;
    PixelBytes(EditorState.PickerResultColor, R, G, B);
    // The picker's mark is drawn last so that it lies over the swatches' marks, and it appears
    // even without any swatches.
    mark(R, G, B, 0xFFFFFF);
    w->VectorscopeImage()->SetBackground(picture);
    w->VectorscopeImage()->update();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in DrawVectorscopeMarks");
  }
}

// ---- the external LUT's statistics ----

void TVantorelMainForm::LUTStatistics1Click() {
  TExternalLUT* unit = Doc.Preset ? Doc.Preset->ExternalLUT : nullptr;
  // Without a preset or an external LUT unit the click does nothing.
  if (!unit) return;
  // The statistics fill the LUT's hue amounts: they are taken of a copy.
  T3DLUTWithStatistics copy;
  copy.CopyFrom(&unit->Lut);
  TLutStatistics stats;
  TLutStatistics::Calculate(stats, copy);
  PlainMessageBox(InfoText(unit->Lut) + "\n" + TLutStatistics::AsString(stats));
}

// ---- the window's start and end ----

void TVantorelMainForm::CreateAnalyzerBuffers() {
  // The colour wheel is drawn once; the circle's level starts full.
  TMainFormAnalyzerHost& host = AnalyzerHost();
  TImage32& base = host.Picture(TAnalyzerPicture::BaseCircle);
  TImage32& level = host.Picture(TAnalyzerPicture::LevelCircle);
  TImage32::Realloc(base, AnalyzerWheelSize, AnalyzerWheelSize);
  TImage32::Realloc(level, AnalyzerWheelSize, AnalyzerWheelSize);
  // Both buffers must exist before drawing, because the level is filled by copying the finished
  // wheel.
  if (base.Data && level.Data) {
    DrawColorWheel(base);
    TImage32::Copy(level, base);
  }
  TImage32::Realloc(host.Picture(TAnalyzerPicture::Histogram), 256, 200);
}

void TVantorelMainForm::CreateAnalyzerWindow() {
  AnalyzerWindow = new TVantorelAnalyzerForm(&AnalyzerHost(), &GradientAnalyzerView(), this);
  // Points into the analyzer window and doesn't own the list, so it is valid only as long as that
  // window lives.
  SwatchList = &AnalyzerWindow->Swatches();
  // The filter is a child of the window it watches, so Qt deletes the two together.
  AnalyzerWindow->installEventFilter(new TAnalyzerVisibilityWatch(*this, AnalyzerWindow));
}

void TVantorelMainForm::FreeAnalyzerWindow() {
  // The window's host goes with the main window: the analyzer goes first.
  // Its hiding, while it is destroyed, reaches the window's handlers: they
  // must no longer find it.
  SwatchList = nullptr;
  // The pointer is kept in a local so that the member can be null before the delete.
  // HandAnalyzerOptions, if reached by the hiding, then finds no window and hands over inactive
  // options.
  TVantorelAnalyzerForm* going = AnalyzerWindow;
  AnalyzerWindow = nullptr;
  // Deleting a child also removes it from its parent's list, so the main window won't delete it a
  // second time.
  delete going;
}
