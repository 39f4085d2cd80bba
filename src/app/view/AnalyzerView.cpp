/*
 * Ties the analyzer pass to the analyzer window: it gathers the window's and menu's state into an
 * options object, starts passes, and shows the last published set in the window's controls. The
 * usual order is HandAnalyzerOptions, RunAnalyzerPass, RefreshAnalyzerWindow; a pass that ran off
 * the GUI thread queues its refresh back to it. While the document's update lock is held, passes
 * and refreshes return at once, so a bulk change ends with one of each after the lock is let go.
 * Swatches feed the gradient analyzer and vectorscope marks, and the window's mouse events leave
 * here as signals.
 */
#include "app/document/Texts.h"
#include "app/view/AnalyzerView.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <exception>

#include "app/commands/CommandTable.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/EditorPattern.h"
#include "app/view/DisplayTransforms.h"
#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorModelsHSP.h"
#include "colour/ColorWheelImages.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/ControlWidget.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorPlate.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "controls/ScopeDrawing.h"
#include "lut/LUTComparison.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTStatistics.h"
#include "matching/Histogram3D.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

namespace {

// Without an application object there is no thread to compare with, so the pointer is tested first
// and the answer is false.
bool OnGuiThread() { return qApp && QThread::currentThread() == qApp->thread(); }

// The View items of the pages, in the menu's order.
struct TAnalyzerPageItem {
  TAnalyzerPanel Panel;
  const char* Caption;
  // An empty sequence means the page has no shortcut; CreateMenuItems then leaves the command's
  // key list empty.
  QKeySequence Keys;
  const char* Name;  // its row in the command table
};
// The row order sets the order of the menu items and nothing else, because the actions are stored
// under Index(item.Panel). The array has a fixed size: a panel without a row would leave a
// zero-filled one at the end, with null texts.
const TAnalyzerPageItem kAnalyzerPageItems[AnalyzerPanelCount] = {
    {TAnalyzerPanel::Histogram, "  Histogram", QKeySequence(Qt::Key_F8), "MenuView.Histogram"},
    {TAnalyzerPanel::Waveform, "  Waveform", QKeySequence(Qt::Key_F9), "MenuView.Waveform"},
    {TAnalyzerPanel::Vectorscope, "  Vectorscope", QKeySequence(Qt::Key_F10), "MenuView.Vectorscope"},
    {TAnalyzerPanel::Averages, "  Averages", QKeySequence(Qt::Key_F11), "MenuView.Averages"},
    {TAnalyzerPanel::ColorSwatches, "  Color Swatches", QKeySequence(Qt::Key_F12), "MenuView.ColorSwatches"},
    {TAnalyzerPanel::LutStatistics, "  3DLUT Statistics", QKeySequence(), "MenuView.3DLUTStatistics"},
    {TAnalyzerPanel::LutCurves, "  3DLUT Curves", QKeySequence(), "MenuView.3DLUTCurves"},
    {TAnalyzerPanel::ColorSort, "  Color sort", QKeySequence(Qt::ALT | Qt::Key_F11), "MenuView.Colorsort"},
    {TAnalyzerPanel::ColorCircle, "  Color circle", QKeySequence(Qt::ALT | Qt::Key_F12), "MenuView.Colorcircle"},
    {TAnalyzerPanel::GradientAnalyzer, "  Gradient Analyzer", QKeySequence(), "MenuView.GradientAnalyzer"}};

size_t Index(TAnalyzerPanel p) { return static_cast<size_t>(p); }

// An image without pixels, or a failed allocation, gives an empty holder and not a null pointer,
// so a reader has to test the pixels, as PagesBesideTheImage does with the wheel.
std::shared_ptr<const TImage32Holder> CopyOf(const TImage32& image) {
  auto copy = std::make_shared<TImage32Holder>();
  if (image.Data && image.Size > 0 && TImage32::Alloc(copy->I, image.Width, image.Height))
    TImage32::Copy(copy->I, image);
  return copy;
}

// Picker colours are pixels 0xAARRGGBB.
void PixelBytes(uint32_t pixel, int32_t& r, int32_t& g, int32_t& b) {
  // The alpha byte is dropped: 0xFF204060 gives r = 32, g = 64, b = 96.
  r = int32_t((pixel >> 16) & 0xFF);
  g = int32_t((pixel >> 8) & 0xFF);
  b = int32_t(pixel & 0xFF);
}

// Colours of the watches and marks are 0x00BBGGRR.
void TColorBytes(uint32_t c, int32_t& r, int32_t& g, int32_t& b) {
  // Red sits in the low byte here: 0x00204060 gives r = 96, g = 64, b = 32. Using this helper on a
  // picker colour, or PixelBytes on a swatch colour, would swap red and blue.
  r = int32_t(c & 0xFF);
  g = int32_t((c >> 8) & 0xFF);
  b = int32_t((c >> 16) & 0xFF);
}

uint32_t FloatToTColor(const TBGRAPixel128& p) {
  // Adding 0.5 before the cut to int rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
  // The clamp takes in values outside 0..1, so -0.1 gives 0 and 1.2 gives 255 and neither spills
  // into the neighbouring channel.
  const auto byte = [](float v) { return uint32_t(std::clamp(int(v * 255.0f + 0.5f), 0, 255)); };
  // The shift binds tighter than the bitwise or, so each byte is moved before it is merged; pure
  // red gives 0x0000FF.
  return byte(p.R) | byte(p.G) << 8 | byte(p.B) << 16;
}

// Palette pixels are 0xAARRGGBB; swatches take 0x00BBGGRR.
uint32_t PixelToTColor(uint32_t pixel) { return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16); }

// The analyzer's codes of buttons and keys: 2 the right button; 1 Shift,
// 2 Alt, 4 Ctrl.
Qt::MouseButton ButtonOfCode(int button) { return button == 2 ? Qt::RightButton : Qt::LeftButton; }

// The codes are bits and add up: 5 is Shift with Ctrl.
Qt::KeyboardModifiers ShiftOfCode(int shift) {
  Qt::KeyboardModifiers k;
  if (shift & 1) k |= Qt::ShiftModifier;
  if (shift & 2) k |= Qt::AltModifier;
  if (shift & 4) k |= Qt::ControlModifier;
  return k;
}

// The swatches report no keys: the keys held now.
Qt::KeyboardModifiers KeysNow() {
  Qt::KeyboardModifiers k;
  if (KeyStateDown(VK_SHIFT)) k |= Qt::ShiftModifier;
  // VK_MENU is the platform's name for the Alt key.
  if (KeyStateDown(VK_MENU)) k |= Qt::AltModifier;
  if (KeyStateDown(VK_CONTROL)) k |= Qt::ControlModifier;
  return k;
}

// A published picture into the view's own copy of it.
void CopyPicture(TImage32& to, const TImage32& from) {
  // The target takes the source's shape first, so that Copy works on two images of one size. A
  // source without pixels passes on its shape alone.
  TImage32::Realloc(to, from.Width, from.Height);
  if (from.Data) TImage32::Copy(to, from);
}

// The three watches: the darkest beside black, the average beside the grey
// of its three channels' mean, the brightest beside white.
void ShowAnalyzerAverages(TVantorelAnalyzerForm& w, const TAnalyzerResults& r, void* imageToLab) {
  int32_t R, G, B;
  TColorBytes(r.Average, R, G, B);
  // Integer mean, rounded down: channels 200, 100 and 50 give 350 / 3 = 116, shown as 0x747474.
  // With three equal bytes the byte order no longer matters.
  const uint32_t grey = uint32_t((R + G + B) / 3);
  const uint32_t colours[3][2] = {{r.Darkest, 0}, {r.Average, grey | grey << 8 | grey << 16}, {r.Brightest, 0xFFFFFF}};
  for (int k = 0; k < 3; ++k)
    if (TQelColorWatch* watch = w.ColorWatch(k)) {
      watch->SetColor1(colours[k][0]);
      watch->SetColor2(colours[k][1]);
      // A bare pointer, null when there are no Lab transforms. RefreshAnalyzerWindow keeps the
      // owner in FTransformsInUse, so the transform stays alive after the refresh has returned.
      watch->LabTransform = imageToLab;
    }
}

// The statistics text and the colours of the largest amplification and of
// the neutrals' cast.
void ShowAnalyzerStatistics(TVantorelAnalyzerForm& w, const TLutStatistics& s) {
  if (w.LutStatisticLabel()) w.LutStatisticLabel()->setText(QString::fromUtf8(TLutStatistics::AsString(s).c_str()));
  if (QWidget* shape = w.StatisticShape(0)) SetWidgetColor(shape, s.LAmplificationMaxColor);
  // The cast is a float pixel and needs the conversion to a byte colour, while the amplification
  // colour is handed on as it is.
  if (QWidget* shape = w.StatisticShape(1)) SetWidgetColor(shape, FloatToTColor(s.NeutralsCast));
}

// The analyzer window hidden or closed: later passes compute nothing.
class TAnalyzerVisibilityWatch : public QObject {
public:
  // V is a plain reference, so the view has to live at least as long as the window this object is
  // installed on.
  TAnalyzerVisibilityWatch(TAnalyzerView& view, QObject* parent) : QObject(parent), V(view) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // By the time Qt delivers the event of a window that was hidden or closed, isVisible is
    // already false. HandAnalyzerOptions reads it and hands over options with Active off, which
    // makes TAnalyzerPass::Run return early.
    if (event->type() == QEvent::Hide) V.HandAnalyzerOptions();
    if (event->type() == QEvent::Show) V.AnalyzerWindowShown();
    // The base class returns false, so the window still handles the event itself.
    return QObject::eventFilter(watched, event);
  }

private:
  TAnalyzerView& V;
};

// The analyzer window's gradient view reads the view's gradient analyzer.
class TGradientViewOf : public TGradientAnalyzerView {
public:
  // Holds a reference, not a copy: the window reads whatever bounds and colour model
  // UpdateGradientAnalyzer set last.
  explicit TGradientViewOf(const TDoubleGradientAnalyzer& analyzer) : F(analyzer) {}
  void Forward(float r, float g, float b, float& hue, float& second, float& third) const override {
    // The converter takes its three outputs first and r, g, b after them, the other way round from
    // this method.
    F.Source.ForwardConverter(hue, second, third, r, g, b);
  }
  int32_t HueToX(int32_t size, float hue) const override { return F.HueToX(size, hue); }
  int32_t SaturationToX(int32_t size, float value) const override { return F.SaturationToX(size, value); }

private:
  const TDoubleGradientAnalyzer& F;
};

}  // namespace

// The gradient view is bound to the member GradientAnalyzer by reference, so it must not be used
// after this object is gone.
TAnalyzerView::TAnalyzerView(TVantorelDocument& doc, const TEditorPatternState& editor, const bool& closing)
    : Doc(doc), Editor(editor), Closing(closing), FGradientView(std::make_unique<TGradientViewOf>(GradientAnalyzer)) {}

TAnalyzerView::~TAnalyzerView() {
  // The pictures are plain images and not holders, so their blocks are released by hand.
  for (TImage32& picture : FPictures) TImage32::Dispose(picture);
}

// ---- what the window hands over ----

void TAnalyzerView::CreateMenuItems(TCommandTable& commands, QMenu* menu, QWidget* owner) {
  if (menu) menu->addSeparator();
  // Check items whose keys are the window's own; without a menu the owner
  // holds them for their keys.
  const auto add = [&](const char* name, const char* caption, const QKeySequence& keys, bool checked,
                       std::function<void()> run) {
    // The row is filled by position, so a field added to or moved within TCommand changes what
    // these values mean.
    TCommand row{name, caption, {}, true, checked, {}, std::move(run)};
    if (!keys.isEmpty()) row.Keys = {keys};
    row.WindowKey = true;
    QAction* a = commands.Add(menu, std::move(row));
    if (!menu) owner->addAction(a);
    return a;
  };
  // The handler reads the member this call is about to set. That works because it runs on a later
  // click, when the action is already stored.
  ViewAnalyzerwindow = add("MenuView.Analyzerwindow", "Analyzer window", QKeySequence(Qt::Key_F7), false, [this] {
    // The action's check mark is copied into the view's flag first, because
    // ViewAnalyzerwindowClick works from the flag and would otherwise set the mark back.
    SetViewAnalyzerWindow(ViewAnalyzerwindow->isChecked());
    ViewAnalyzerwindowClick();
  });
  for (const TAnalyzerPageItem& item : kAnalyzerPageItems) {
    const size_t at = Index(item.Panel);
    // Copied out of the row, so that the handler captures plain values and no reference to the
    // loop variable.
    const TAnalyzerPanel panel = item.Panel;
    MenuViewAnalyzerPages[at] =
        add(item.Name, item.Caption, item.Keys, panel == TAnalyzerPanel::Averages, [this, panel, at] {
          SetViewPanel(panel, MenuViewAnalyzerPages[at]->isChecked());
          MenuViewAveragesClick();
        });
  }
  // The Averages item is created checked; the view's own flag has to be set to match, or the first
  // SyncAnalyzerPanelSwitches would clear the mark.
  SetViewPanel(TAnalyzerPanel::Averages, true);
  MenuViewSwatchesOnVectorscope = add("MenuView.Swatchespoints", "Swatches points", QKeySequence(), false,
                                      [this] { MenuViewSwatchesOnVectorscopeClick(); });
}

// Each of the three may be null: ShowBefore then reads as off, no reference image is copied into
// the options, and ViewerWidth gives 0.
void TAnalyzerView::SetViewControls(QAction* showBefore, TImageWithZoom* view, QWidget* viewer) {
  FShowBefore = showBefore;
  FView = view;
  FViewer = viewer;
}

void TAnalyzerView::CreateBuffers() {
  // The colour wheel is drawn once; the circle's level starts full.
  TImage32& base = Picture(TAnalyzerPicture::BaseCircle);
  TImage32& level = Picture(TAnalyzerPicture::LevelCircle);
  TImage32::Realloc(base, AnalyzerWheelSize, AnalyzerWheelSize);
  TImage32::Realloc(level, AnalyzerWheelSize, AnalyzerWheelSize);
  // In an unseen run the two circles have their size but are left undrawn.
  if (base.Data && level.Data && RunAttendance() != TRunAttendance::Unseen) {
    DrawColorWheel(base);
    TImage32::Copy(level, base);
  }
  // The same 256 x 200 that UpdateAnalyzerHistogram asks for when it finds this picture without
  // pixels.
  TImage32::Realloc(Picture(TAnalyzerPicture::Histogram), 256, 200);
}

TVantorelAnalyzerForm* TAnalyzerView::CreateWindow(QWidget* parent) {
  FWindow = new TVantorelAnalyzerForm(this, FGradientView.get(), parent);
  // This pointer leads into the window, so it is valid just as long as FWindow; ForgetWindow
  // clears the two together.
  FSwatches = &FWindow->Swatches();
  // The window is the watch's parent, so Qt deletes the watch with it.
  FWindow->installEventFilter(new TAnalyzerVisibilityWatch(*this, FWindow));
  return FWindow;
}

// Deletes nothing, it just lets go of the pointers. Afterwards a refresh returns at once, and
// HandAnalyzerOptions hands over options with Active off.
void TAnalyzerView::ForgetWindow() {
  FSwatches = nullptr;
  FWindow = nullptr;
}

// ---- View items ----

void TAnalyzerView::SetViewAnalyzerWindow(bool checked) {
  // Changes the flag and the check mark but not the window; callers follow with
  // ViewAnalyzerwindowClick, which shows or hides it.
  FViewWindow = checked;
  if (ViewAnalyzerwindow) ViewAnalyzerwindow->setChecked(checked);
}

void TAnalyzerView::ViewAnalyzerwindowClick() {
  if (ViewAnalyzerwindow) ViewAnalyzerwindow->setChecked(ViewAnalyzerWindow());
  // Without a window there is nothing to show, but the pass still has to learn the current state
  // of the options.
  if (!FWindow) {
    HandAnalyzerOptions();
    return;
  }
  const bool show = ViewAnalyzerWindow();
  // Showing places the window beside the main one and re-lays its panels.
  FWindow->setVisible(show);
  // Has to follow setVisible: Active is taken from isVisible and would otherwise describe the
  // state before the click.
  HandAnalyzerOptions();
  if (show) {
    // The pass goes first so that the refresh finds a set made with the options just handed over.
    RunAnalyzerPass(false);
    RefreshAnalyzerWindow();
  }
}

void TAnalyzerView::AnalyzerWindowShown() {
  HandAnalyzerOptions();
  // The render passes analyse only while the analyzer shows: one that was
  // hidden, however it comes up (its View item, a swatch added, the
  // settings), has no picture of the result, or an old one. A pass brings
  // it. The window may come up while a caller holds the update lock (the
  // chart's colours added one by one): the pass is asked for once the lock
  // is let go, from the event loop or the refresh that follows the lock.
  FRenderWanted = true;
  // The view is the context object, so Qt drops the queued call if the view is destroyed before
  // the event loop reaches it.
  QMetaObject::invokeMethod(
      this, [this] { AskRenderPassIfWanted(); }, Qt::QueuedConnection);
}

void TAnalyzerView::AskRenderPassIfWanted() {
  // A wish that cannot be met yet stays set. RefreshAnalyzerWindow calls this again, so the render
  // is asked for at the first refresh after the lock count is back to 0.
  if (!FRenderWanted || !AppReady || Closing || Doc.UpdateLockCount > 0) return;
  // Cleared before the render starts, so that a refresh coming out of it does not ask for another
  // one.
  FRenderWanted = false;
  Doc.ProcessImageStart();
}

// The view's panel flags are the master; the menu items and the window's switches are set from
// them. Either may be missing, since the menu and the window are created in separate steps.
void TAnalyzerView::SyncAnalyzerPanelSwitches() {
  for (const TAnalyzerPageItem& item : kAnalyzerPageItems) {
    const bool on = ViewPanel(item.Panel);
    if (QAction* a = MenuViewAnalyzerPages[Index(item.Panel)]) a->setChecked(on);
    if (FWindow)
      if (TGlyphSwitch* s = FWindow->PanelSwitch(item.Panel)) s->SetStateSilent(on);
  }
}

// Serves every page item, not just Averages: CreateMenuItems sets the flag of the clicked page and
// then calls this.
void TAnalyzerView::MenuViewAveragesClick() {
  SyncAnalyzerPanelSwitches();
  if (!ViewAnalyzerWindow()) {
    // Changing any page while the window is off turns the window on. The flag goes first because
    // ViewAnalyzerwindowClick reads it to decide between showing and hiding.
    SetViewAnalyzerWindow(true);
    ViewAnalyzerwindowClick();
  }
  HandAnalyzerOptions();
  RunAnalyzerPass(false);
  RefreshAnalyzerWindow();
}

void TAnalyzerView::MenuViewSwatchesOnVectorscopeClick() {
  // The distributions mark the swatches too.
  emit SwatchMarksChanged();
  // No pass is needed: the marks are drawn on a copy of the published vectorscope at each refresh.
  RefreshAnalyzerWindow();
}

// ---- the options and the pass ----

void TAnalyzerView::MaskChanged() {
  // Just the cached copy is dropped. Options already handed over hold their own share of the old
  // mask, so a pass that is running is not disturbed; the next options with a mask mode copy the
  // new one.
  FMaskLut.reset();
  HandAnalyzerOptions();
}

// Takes a snapshot of everything a pass needs from the widgets, which may be touched on the GUI
// thread alone. Each call builds a new object and swaps it in whole, so a running pass goes on
// with the options it started with. Without a window the fields read from it keep their defaults.
void TAnalyzerView::HandAnalyzerOptions() {
  auto o = std::make_shared<TAnalyzerOptions>();
  TVantorelAnalyzerForm* w = FWindow;
  o->Active = AppReady && !Closing && w && w->isVisible();
  for (int k = 0; k < AnalyzerPanelCount; ++k) o->Pages[size_t(k)] = ViewPanel(static_cast<TAnalyzerPanel>(k));
  o->ShowBefore = ShowBefore();
  // The alpha byte is cut off, since the options carry the colour as 0x00RRGGBB.
  o->PickerSourceColor = Editor.PickerSourceColor & 0xFFFFFF;
  o->SortByHue = SortByHue();
  if (w) {
    // A group without a selection, or no group at all, counts as the first entry: the work image
    // here, the full picture for the mode.
    o->Source = w->SourceRadioGroup() ? std::max(0, w->SourceRadioGroup()->ItemIndex()) : 0;
    o->Mode = w->ModeRadioGroup() ? std::max(0, w->ModeRadioGroup()->ItemIndex()) : 0;
    o->HistogramKind = std::max(0, w->HistogramKind());
    o->WaveformParade = w->WaveformParade;
    if (w->WaveformImage()) {
      // Both sizes stay 0 without a waveform control. The pass makes its buffer one row lower than
      // the control, so 200 here gives 199 rows.
      o->WaveformWidth = w->WaveformImage()->width();
      o->WaveformHeight = w->WaveformImage()->height();
      o->WaveformScaleWidth = w->WaveformScaleWidth();
    }
    // A hundred pixels of dragging turn the scope by one radian: DragX = 157 gives 1.57, about a
    // quarter turn.
    o->VectorscopeAngle = w->VectorscopeImage() ? float(w->VectorscopeImage()->DragX) / 100.0f : 0.0f;
    o->VectorscopeCube =
        w->VectorscopeCube || (w->VectorscopeYUVCubeItem() && w->VectorscopeYUVCubeItem()->isChecked());
    // Kept at 1 or more, so a control without a size yet still leads to a valid square buffer.
    o->VectorscopeSize = std::max(1, w->VectorscopeSize);
    o->VectorscopeZoom = w->VectorscopeZoom;
    o->CurvesLockToNeutral = w->CurvesLockToNeutralItem() && w->CurvesLockToNeutralItem()->isChecked();
    o->CurvesOppositeColors = w->CurvesGrayscaleOppositeItem() && w->CurvesGrayscaleOppositeItem()->isChecked();
  }
  const TImage32& level = Picture(TAnalyzerPicture::LevelCircle);
  // The options get a copy because a pass may read the wheel on the renderer thread while the GUI
  // thread redraws its own picture. The base circle stands in while the level circle has no
  // pixels.
  o->Wheel = CopyOf(level.Data ? level : Picture(TAnalyzerPicture::BaseCircle));
  if (o->Source == 1 && FView) {
    // The part of the reference on view is preferred; the whole reference serves when no such part
    // has been made.
    const TImage64& reference = FView->ReferenceVisiblePart.Data ? FView->ReferenceVisiblePart : FView->Reference();
    auto copy = std::make_shared<TImage32Holder>();
    if (reference.Data) TImage64::CopyToImage32(reference, copy->I);
    // Set even when the reference has no pixels; AnalyzerSource then finds an empty image and
    // reports nothing to analyse.
    o->Reference = std::move(copy);
  }
  // The mask is copied when a mask mode first needs it and kept until MaskChanged drops it, so the
  // frequent calls of this method do not copy a whole LUT each time.
  if (o->Mode != 0 && !FMaskLut && Doc.PresetCalculator) {
    auto mask = std::make_shared<T3DLut>();
    // Held until the end of the block, so the calculator cannot change the mask while it is being
    // copied.
    const std::unique_lock lock = Doc.OwnCalculator();
    mask->CopyFrom(&Doc.PresetCalculator->MaskStepLut);
    // Stored once it is complete; from here on it is shared as const with the passes and must not
    // be written.
    FMaskLut = std::move(mask);
  }
  o->MaskLut = o->Mode != 0 ? FMaskLut : nullptr;
  Pass.SetOptions(std::move(o));
}

// Runs on either thread. True also covers the cases where nothing was computed (unseen run, update
// lock, no LUT, analyzer inactive); false means that an exception stopped the pass, and the old
// set then stays published.
bool TAnalyzerView::RunAnalyzerPass(bool vectorscopeOnly) {
  // Nobody would see what it computes.
  if (RunAttendance() == TRunAttendance::Unseen) return true;
  TAnalyzerInputs in;
  const bool gui = OnGuiThread();
  if (gui) {
    // Done on the GUI thread alone, since it reads widgets. A pass on the renderer thread uses the
    // options handed over last.
    HandAnalyzerOptions();
  } else {
    // On the GUI thread this stays null and the pass reads the copy kept from the last render,
    // because the renderer may be writing its own buffer at that moment.
    in.Rendered = &Doc.ProcessedImage();
  }
  if (!AppReady || Doc.UpdateLockCount >= 1) return true;
  in.CurrentLut = Doc.CurrentLut();
  if (!in.CurrentLut) return true;
  in.Processing = &Doc.ProcessingImage();
  // Run returns true for an inactive analyzer too, so the return value does not tell whether there
  // is a new set. A changed number does.
  const uint64_t before = Pass.Generation();
  const bool ok = Pass.Run(in, vectorscopeOnly);
  // The renderer hands its refresh over only while nobody holds it; a set
  // published by a pass that ended while the GUI thread held the renderer
  // would otherwise wait, unseen, for the next pass.
  if (!gui && Pass.Generation() != before)
    QMetaObject::invokeMethod(
        this, [this] { RefreshNewSet(); }, Qt::QueuedConnection);
  return ok;
}

void TAnalyzerView::RefreshNewSet() {
  // Several of these calls can be waiting in the event loop, and an ordinary refresh may have
  // shown the set already. Comparing the numbers lets the surplus ones end here.
  if (Pass.Generation() != FShownGeneration) RefreshAnalyzerWindow();
}

// ---- the refresh ----

// The window's colour, its panels laid out, the histogram and the averages.
void TAnalyzerView::ShowAnalyzerLayout(const TAnalyzerResults& r, void* imageToLab) {
  SetWidgetColor(FWindow, 0x0B0B0B);
  FWindow->ArrangePanels();
  const bool histogram = ViewPanel(TAnalyzerPanel::Histogram);
  // The picture is drawn before the control is made visible, so it does not appear with an
  // outdated histogram.
  if (histogram) UpdateAnalyzerHistogram();
  if (FWindow->HistogramImage()) FWindow->HistogramImage()->setVisible(histogram);
  // The set that exists before the first pass has no averages; the watches then keep their
  // colours.
  if (r.HasAverages) ShowAnalyzerAverages(*FWindow, r, imageToLab);
}

// The waveform, the LUT curves and the vectorscope with its marks.
void TAnalyzerView::ShowAnalyzerScopes(const TAnalyzerResults& r) {
  TVantorelAnalyzerForm& w = *FWindow;
  // The buffer needs its own test: a page that no pass has computed yet has none, even though its
  // panel is switched on.
  if (ViewPanel(TAnalyzerPanel::Waveform) && r.Waveform && w.WaveformImage()) {
    CopyPicture(Picture(TAnalyzerPicture::Waveform), r.Waveform->I);
    w.WaveformImage()->SetPictureSize(r.Waveform->I.Width, r.Waveform->I.Height);
    w.WaveformImage()->SetPicture(r.Waveform->I);
  }
  if (ViewPanel(TAnalyzerPanel::LutCurves)) ShowAnalyzerLutCurves();
  if (ViewPanel(TAnalyzerPanel::Vectorscope) && r.Vectorscope && w.VectorscopeImage()) {
    CopyPicture(Picture(TAnalyzerPicture::Vectorscope), r.Vectorscope->I);
    DrawVectorscopeMarks();
  }
}

// The level circle with "Show Before", else the processed circle.
void TAnalyzerView::ShowAnalyzerColorCircle(const TAnalyzerResults& r) {
  // With "Show Before" the circle comes from the view's own picture, so it does not have to wait
  // for a pass.
  const TImage32& wheel = Picture(TAnalyzerPicture::LevelCircle);
  if (ShowBefore() && wheel.Data) {
    FWindow->ColorCircleImage()->SetPicture(wheel);
  } else if (r.ColorCircle && r.ColorCircle->I.Data) {
    CopyPicture(Picture(TAnalyzerPicture::ProcessedCircle), r.ColorCircle->I);
    FWindow->ColorCircleImage()->SetPicture(r.ColorCircle->I);
  }
}

// Once a set: the gradients drawn from the swatches and their bounds.
void TAnalyzerView::ShowAnalyzerGradient(const TAnalyzerResults& r) {
  // Noted before the drawing, so a failure further down is not repeated by each later refresh of
  // the same set.
  FGradientGeneration = r.Generation;
  TImage32::Realloc(Picture(TAnalyzerPicture::GradientAnalyzer), 256, 120);
  // Has to come before the labels, because it sets the hue and saturation bounds they are made
  // from.
  UpdateGradientAnalyzer();
  const TDoubleGradientAnalyzer& g = GradientAnalyzer;
  const TGradientAnalyzerLabels t =
      GradientAnalyzerLabelTexts(g.HueMin, g.HueMax, g.SatMin, g.SatMax, Tr("Hue: "), Tr("Range: "), Tr("Sat: "));
  // The order is that of the window's labels 0 to 5: three for the hue, then three for the
  // saturation.
  const std::string* texts[6] = {&t.MinHue, &t.HueRange, &t.MaxHue, &t.MinSat, &t.SatRange, &t.MaxSat};
  for (int k = 0; k < 6; ++k)
    if (QLabel* label = FWindow->GradientLabel(k)) label->setText(QString::fromUtf8(texts[k]->c_str()));
  if (FWindow->GradientAnalyzerImage())
    FWindow->GradientAnalyzerImage()->SetPicture(Picture(TAnalyzerPicture::GradientAnalyzer));
}

// The pages that read the LUT or the swatches: statistics, colour circle,
// colour sort and gradient analyzer.
void TAnalyzerView::ShowAnalyzerLutPages(const TAnalyzerResults& r) {
  TVantorelAnalyzerForm& w = *FWindow;
  if (ViewPanel(TAnalyzerPanel::LutStatistics) && r.Statistics) ShowAnalyzerStatistics(w, *r.Statistics);
  if (ViewPanel(TAnalyzerPanel::ColorCircle) && w.ColorCircleImage()) ShowAnalyzerColorCircle(r);
  if (ViewPanel(TAnalyzerPanel::ColorSort) && r.ColorSort && r.ColorSort->I.Data) {
    TImage32& strip = Picture(TAnalyzerPicture::ColorSort);
    CopyPicture(strip, r.ColorSort->I);
    if (w.ColorSortImage()) w.ColorSortImage()->SetPicture(strip);
  }
  // The same set can be refreshed several times, for example after a swatch mark is switched; the
  // number keeps the gradients from being drawn again for it.
  if (r.GradientDue && r.Generation != FGradientGeneration) ShowAnalyzerGradient(r);
}

// Every swatch with the read-out transforms; a "G" swatch shows its colour
// alone, any other also the colour through the current LUT.
void TAnalyzerView::ShowAnalyzerSwatches() {
  if (!ViewPanel(TAnalyzerPanel::ColorSwatches) || !FSwatches) return;
  // Taken once, so all swatches of a refresh show the same LUT even if another is published
  // meanwhile.
  const auto lut = Doc.CurrentLut();
  for (TAnalyzerSwatch* s : FSwatches->Swatches()) {
    // The set the refresh took: only this thread publishes a new one.
    HandReadoutTransforms(*s);
    const bool global = s->IsGlobal();
    s->SetShowSecondNumbers(!global);
    s->SetShowSecondColorPlate(!global);
    // A LUT needs at least two levels to map anything. Without one the second colour repeats the
    // first, so no result of an earlier LUT stays on show.
    if (global || !lut || lut->NumLevels < 2)
      s->SetColor2(s->Color1());
    else
      s->SetColor2(lut->ProcessColor(s->Color1()));
    s->update();
  }
}

// Brings the whole window up to the published set; GUI thread only. While the update lock is held
// it does nothing, so whoever raises the lock has to refresh after lowering it, as AddSwatchColors
// does.
void TAnalyzerView::RefreshAnalyzerWindow() {
  if (!AppReady || Doc.UpdateLockCount > 0 || Closing) return;
  if (!FWindow) return;
  AskRenderPassIfWanted();
  // Holding the shared pointer keeps this set and its buffers alive to the end of the refresh,
  // even if the renderer publishes the next one meanwhile.
  const std::shared_ptr<const TAnalyzerResults> r = Pass.Published();
  // The histogram, curves and vectorscope helpers fetch the published set again and may find a
  // newer one. Noting the number of the set taken here means RefreshNewSet still sees a difference
  // and brings the other pages up too.
  FShownGeneration = r->Generation;
  const std::shared_ptr<const TLabTransforms> lab = LabTransformsNow();
  const std::shared_ptr<const TDisplayTransforms> display = DisplayTransformsNow();
  // Owns both transform sets on behalf of the controls, which are given bare pointers into them.
  FTransformsInUse =
      std::make_shared<std::pair<std::shared_ptr<const TLabTransforms>, std::shared_ptr<const TDisplayTransforms>>>(
          lab, display);
  void* imageToLab = lab ? lab->ImageToLab8.get() : nullptr;
  // Each group of pages has its own try block, so a failure in one is logged and the others are
  // still shown.
  try {
    ShowAnalyzerLayout(*r, imageToLab);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in UpdateAnalyzerWindow 1");
  }
  try {
    ShowAnalyzerScopes(*r);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in UpdateAnalyzerWindow 2");
  }
  try {
    ShowAnalyzerLutPages(*r);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in UpdateAnalyzerWindow 3");
  }
  try {
    ShowAnalyzerSwatches();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in UpdateAnalyzerWindow 4");
  }
  // Options may have changed meanwhile (sizes after the layout).
  HandAnalyzerOptions();
}

// Draws the histogram with the picker's marker from the published set and needs no new pass, so it
// can be called on its own when just the marker has moved.
void TAnalyzerView::UpdateAnalyzerHistogram() {
  try {
    TVantorelAnalyzerForm* w = FWindow;
    if (!w) return;
    TImage32& image = Picture(TAnalyzerPicture::Histogram);
    const std::shared_ptr<const TAnalyzerResults> r = Pass.Published();
    if (r->Histograms) {
      // The window holds the arrays the picture is drawn from.
      TSample32Holder* own[3] = {&w->RedHistogram, &w->GreenHistogram, &w->BlueHistogram};
      const TSample32Holder* computed[3] = {&r->Histograms->Red, &r->Histograms->Green, &r->Histograms->Blue};
      // Arrays of different length are skipped; the window then keeps its old values.
      for (int k = 0; k < 3; ++k)
        if (own[k]->I.Count == computed[k]->I.Count) TSample32::Copy(own[k]->I, computed[k]->I);
    }
    if (!image.Data) TImage32::Realloc(image, 256, 200);
    if (!image.Data) return;
    TAnalyzerHistograms drawn;
    // The kind comes from the computed set and not from the menu: after a new choice the bins
    // still belong to the old kind until the next pass, and the drawing has to match the bins.
    drawn.Kind = r->Histograms ? r->Histograms->Kind : std::max(0, w->HistogramKind());
    TSample32Holder* own[3] = {&w->RedHistogram, &w->GreenHistogram, &w->BlueHistogram};
    TSample32Holder* copies[3] = {&drawn.Red, &drawn.Green, &drawn.Blue};
    for (int k = 0; k < 3; ++k) {
      // At least one entry, so there is an array even if the window's is empty. In that case the
      // counts differ (0 against 1), the copy below is skipped and the cleared entry stays.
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
    PixelBytes(Editor.PickerResultColor, R, G, B);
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

void TAnalyzerView::ShowAnalyzerLutCurves() {
  if (!ViewPanel(TAnalyzerPanel::LutCurves) || !FWindow || !FWindow->CurvesImage()) return;
  const std::shared_ptr<const TAnalyzerResults> r = Pass.Published();
  // No set has curves until a pass has run with this page on; the control keeps its picture until
  // then.
  if (!r->LutCurves || !r->LutCurves->I.Data) return;
  FWindow->CurvesImage()->SetPictureSize(r->LutCurves->I.Width, r->LutCurves->I.Height);
  FWindow->CurvesImage()->SetPicture(r->LutCurves->I);
  FWindow->CurvesImage()->update();
}

void TAnalyzerView::DrawVectorscopeMarks() {
  try {
    TVantorelAnalyzerForm* w = FWindow;
    // A scope of 10 pixels or less in height gets no picture.
    if (!w || !w->isVisible() || !w->VectorscopeImage() || w->VectorscopeImage()->height() <= 10) return;
    const std::shared_ptr<const TAnalyzerResults> r = Pass.Published();
    if (!r->Vectorscope || !r->Vectorscope->I.Data) return;
    const TImage32& buffer = r->Vectorscope->I;
    // The marks go onto a bitmap of their own, because the published buffer is shared and must
    // stay as the pass wrote it. Each redraw therefore starts without the old marks.
    TBitmap picture(buffer.Width, buffer.Height, pf32bit);
    TImage32::CopyTo(buffer, picture);
    const std::shared_ptr<const TAnalyzerOptions> o = Pass.Options();
    // Step 0 gives a factor of 1 and step 1 a factor of 2, as in BuildAnalyzerVectorscope; with
    // another factor the marks would not lie on the matching colours.
    const float zoom = float(o->VectorscopeZoom + 1);
    const auto mark = [&](int32_t R, int32_t G, int32_t B, uint32_t colour) {
      VectorscopeDrawMark(picture, o->VectorscopeCube, R, G, B, colour, o->VectorscopeAngle, zoom);
    };
    const bool swatchPoints = MenuViewSwatchesOnVectorscope && MenuViewSwatchesOnVectorscope->isChecked();
    if (FSwatches)
      for (const TAnalyzerSwatch* s : FSwatches->Swatches()) {
        int32_t R, G, B;
        // A global swatch is marked in white at its own colour whether or not "Swatches points" is
        // checked. The others appear just with the item checked, in yellow (0x00FFFF with red in
        // the low byte), at the colour the LUT gives them.
        if (s->IsGlobal()) {
          TColorBytes(s->Color1(), R, G, B);
          mark(R, G, B, 0xFFFFFF);
        } else if (swatchPoints) {
          TColorBytes(s->Color2(), R, G, B);
          mark(R, G, B, 0x00FFFF);
        }
      }
    int32_t R, G, B;
    PixelBytes(Editor.PickerResultColor, R, G, B);
    // Drawn last, so the picker's mark lies on top of the swatches' marks.
    mark(R, G, B, 0xFFFFFF);
    w->VectorscopeImage()->SetBackground(picture);
    w->VectorscopeImage()->update();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in DrawVectorscopeMarks");
  }
}

// ---- the external LUT's statistics ----

void TAnalyzerView::LUTStatistics1Click() {
  TExternalLUT* unit = Doc.Preset ? Doc.Preset->ExternalLUT : nullptr;
  if (!unit) return;
  // The statistics fill the LUT's hue amounts: they are taken of a copy.
  T3DLUTWithStatistics copy;
  copy.CopyFrom(&unit->Lut);
  TLutStatistics stats;
  TLutStatistics::Calculate(stats, copy);
  PlainMessageBox(InfoText(unit->Lut) + "\n" + TLutStatistics::AsString(stats));
}

// ---- swatches ----

void TAnalyzerView::ShowAnalyzerSwatch(uint32_t color, bool reference) {
  if (!FSwatches) return;
  // Taken before the new swatch is added, so that its last entry is the one to place the new
  // swatch under.
  const std::vector<TAnalyzerSwatch*> before = FSwatches->Swatches();
  TAnalyzerSwatch* swatch = FSwatches->AddColorSwatch(reference ? "G" : "L", color);
  if (!swatch) return;
  // Left out under the update lock, so that a whole palette is added without handling events
  // between its colours.
  if (Doc.UpdateLockCount == 0) QCoreApplication::processEvents();
  if (!ViewPanel(TAnalyzerPanel::ColorSwatches)) SetViewPanel(TAnalyzerPanel::ColorSwatches, true);
  // Shown as its View item shows it.
  if (!ViewAnalyzerWindow() || (FWindow && FWindow->isHidden())) {
    // Also reached when the flag is set but the window is hidden; the click routine then shows it
    // again.
    SetViewAnalyzerWindow(true);
    ViewAnalyzerwindowClick();
  }
  if (const auto lut = Doc.CurrentLut(); lut && lut->NumLevels > 0) swatch->SetColor2(lut->ProcessColor(color));
  if (!before.empty()) {
    const TAnalyzerSwatch* previous = before.back();
    // One row below the previous swatch at the same x, wherever that swatch stands now. The first
    // swatch keeps the place it was created at.
    swatch->move(previous->x(), previous->y() + TAnalyzerSwatch::RowStep);
  }
  if (FWindow && FWindow->SwatchesBox())
    if (QScrollBar* bar = FWindow->SwatchesBox()->verticalScrollBar()) bar->setValue(bar->maximum());
  // Under the lock these calls would return without effect; the caller that holds it runs one pass
  // and one refresh at the end.
  if (Doc.UpdateLockCount == 0) {
    RunAnalyzerPass(false);
    RefreshAnalyzerWindow();
    emit ToolCursorsStale();
  }
}

void TAnalyzerView::AddSwatchColors(const TImage32& palette) {
  if (!FSwatches) return;
  // Raised so that ShowAnalyzerSwatch adds each colour without a pass or refresh of its own. The
  // catch below lies inside the raised span, so the count is lowered after a standard exception
  // too.
  ++Doc.UpdateLockCount;
  try {
    for (int64_t i = 0; i < palette.Size && palette.Data; ++i) {
      const uint32_t color = PixelToTColor(palette.Data[i]);
      // Entry i recolours swatch i if there is one, else a swatch is added. Swatches beyond the
      // palette stay: with 5 swatches and 3 colours the last two are untouched.
      if (TAnalyzerSwatch* s = FSwatches->GetSwatch(int32_t(i))) {
        s->SetColor1(color);
        if (const auto lut = Doc.CurrentLut(); lut && lut->NumLevels > 0) s->SetColor2(lut->ProcessColor(color));
      } else {
        ShowAnalyzerSwatch(color, false);
      }
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in AddSwatchColors");
  }
  // Has to come before the pass, which does nothing while the count is 1 or more.
  --Doc.UpdateLockCount;
  RunAnalyzerPass(false);
  RefreshAnalyzerWindow();
}

void TAnalyzerView::Clearcolorwatches1Click() {
  if (FSwatches) FSwatches->Clear();
  RefreshAnalyzerWindow();
  // The distributions mark the swatches too, so both pages are flagged after the list has been
  // emptied.
  if (Doc.DistributionCalculator) {
    Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
    Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfCLPage, true);
  }
  emit SwatchesCleared();
}

void TAnalyzerView::SetSwatchDisplay(TAnalyzerSwatch& swatch) {
  if (Doc.DistributionCalculator) Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
  // A global swatch shows its own colour alone, the same rule ShowAnalyzerSwatches applies at each
  // refresh.
  const bool local = !swatch.IsGlobal();
  swatch.SetShowSecondColorPlate(local);
  swatch.SetShowSecondNumbers(local);
  RefreshAnalyzerWindow();
  emit PickerStale();
}

void BuildGradientFromSwatches(const TAnalyzerSwatches* list, TImage128& list1, TImage128& list2) {
  // Both lists are emptied first, so without any swatch the caller gets two empty images and not
  // the old ones.
  TImage128::Dispose(list1);
  TImage128::Dispose(list2);
  const std::vector<TAnalyzerSwatch*> swatches = list ? list->Swatches() : std::vector<TAnalyzerSwatch*>{};
  const int32_t count = static_cast<int32_t>(swatches.size());
  if (count == 0) return;
  // Each list gets room for all swatches, since the split is not known yet; the widths are cut
  // afterwards. With 5 swatches of which 2 are global, both blocks hold 5 pixels and end with
  // widths 3 and 2.
  TImage128::Alloc(list1, count, 1);
  TImage128::Alloc(list2, count, 1);
  int32_t n1 = 0, n2 = 0;
  for (const TAnalyzerSwatch* s : swatches) {
    TImage128& list = s->IsGlobal() ? list2 : list1;
    int32_t& n = s->IsGlobal() ? n2 : n1;
    if (!list.Data) continue;
    const uint32_t c = s->Color1();
    // The swatch colour has blue in its third byte, and blue goes first into the pixel: 0x003366FF
    // becomes 0.2, 0.4, 1.0 with alpha 1.
    list.Data[n++] = {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f, 1.0f};
  }
  // Size has to shrink along with Width, or loops over Size would run into the unfilled rest of
  // the block.
  list1.Width = n1;
  list1.Size = n1;
  list2.Width = n2;
  list2.Size = n2;
}

// ---- the palette LUT ----

void TAnalyzerView::CalcLutKuler(const TPaletteLutSettings& settings, int32_t only) {
  // A positive LutSize wins; otherwise the current LUT's size is used, raised to 2 because a
  // smaller LUT cannot map colours.
  const int32_t n = Doc.LutSize > 0 ? Doc.LutSize : std::max(Doc.CurrentLutSize(), 2);
  auto lut = std::make_shared<T3DLUTWithStatistics>();
  try {
    if (!lut->SetSize(n)) return;
    {
      // The calculator would publish its own LUT over this one meanwhile.
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      TPaletteLut(settings).Fill(*lut, only);
      // Still inside the pause, which ends with this block. The pointer is moved away, so lut is
      // empty from here on.
      Doc.PublishLut(std::move(lut));
    }
    Doc.LUTCalculationFinished();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CalcLutKuler");
  }
}

// ---- the palette of the image ----

void TAnalyzerView::MenuEditCreateColorPaletteFromImageClick() {
  if (Doc.SourceImage.IsEmpty()) {
    PlainMessageBox(Tr("To use this function, please load the image first."));
    return;
  }
  // Qt stacks override cursors, so this call needs exactly one restore. The catch lets standard
  // exceptions reach it too.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // Emptied first because AddSwatchColors recolours by index: left-over swatches beyond the new
    // palette would stay in the list.
    Clearcolorwatches1Click();
    // The histogram object is created on first use and kept; it is cleared before each image, and
    // its buffer is released at the end.
    if (!FHistogram3D) FHistogram3D = std::make_unique<THistogram3D>(64);
    THistogram3D& h = *FHistogram3D;
    h.Clear();
    if (Doc.SourceImage.Is16()) {
      h.AddImage(Doc.SourceImage.Image64);
    } else {
      TImage64Holder wide;
      // An 8-bit image is widened first, so the histogram gets 16-bit channels in both cases.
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
    // At most 21 * 21 + 1 = 442 iterations. When Iterate returns false the palette is written and
    // the loop ends early.
    for (int32_t i = 0; i < k * k + 1; ++i)
      if (!h.Iterate()) {
        writePalette();
        break;
      }
    // After an early end the swatches exist already, so this call recolours them in place and adds
    // none.
    writePalette();
    h.FreeBuffer();
    // Sorting has to wait until the last palette is written, since AddSwatchColors matches colours
    // to swatches by index.
    if (FSwatches) FSwatches->SortByLuminance();
    emit PaletteMade();
    Doc.UpdateImage(true, false);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CreateColorPaletteFromImage");
  }
  QApplication::restoreOverrideCursor();
  emit ToolCursorsStale();
}

// ---- the gradient view ----

void TAnalyzerView::UpdateGradientAnalyzer() {
  // Set even with the page switched off, because the window's gradient view converts colours
  // through this analyzer.
  GradientAnalyzer.SetColorModel(&RGBtoHSP3Single, &HSP3SingleToRGB);
  if (!ViewPanel(TAnalyzerPanel::GradientAnalyzer)) return;
  try {
    TImage128Holder source, reference;
    // The ordinary swatches become the source gradient, the global ones the reference.
    BuildGradientFromSwatches(FSwatches, *source, *reference);
    TImage32& picture = Picture(TAnalyzerPicture::GradientAnalyzer);
    if (picture.Data) TImage32::Clear(picture);
    GradientAnalyzer.Reference.CalculateGradientBounds(*reference);
    // The source goes through the LUT in place before its bounds are taken, so bounds and drawing
    // show the result. The reference stays as picked, and with "Show Before" so does the source.
    if (!ShowBefore())
      if (const auto lut = Doc.CurrentLut(); lut && lut->NumLevels > 0 && source->Size > 0)
        lut->ProcessImage128(*source, *source, 1.0f, true);
    GradientAnalyzer.Source.CalculateGradientBounds(*source);
    // Needs the bounds of both gradients. Both are then drawn with the same hue and saturation
    // limits, which makes them comparable in one picture; the source lies on top.
    GradientAnalyzer.Align();
    TDoubleGradientAnalyzer& g = GradientAnalyzer;
    g.Reference.DrawGradientAnalyzer(picture, g.HueMin, g.HueMax, g.SatMin, g.SatMax);
    g.Source.DrawGradientAnalyzer(picture, g.HueMin, g.HueMax, g.SatMin, g.SatMax);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in UpdateGradientAnalyzer");
  }
}

// ---- the analyzer window's host ----

bool TAnalyzerView::CalcAnalyzer(int vectorscopeOnly) { return RunAnalyzerPass(vectorscopeOnly != 0); }
void TAnalyzerView::UpdateAnalyzerWindow() { RefreshAnalyzerWindow(); }
int32_t TAnalyzerView::UpdateLockCount() const { return Doc.UpdateLockCount; }
void TAnalyzerView::UpdateToolCursors() { emit ToolCursorsStale(); }
bool TAnalyzerView::ViewPanel(TAnalyzerPanel panel) const { return FPanels[static_cast<size_t>(panel)]; }
void TAnalyzerView::SetViewPanel(TAnalyzerPanel panel, bool checked) { FPanels[static_cast<size_t>(panel)] = checked; }
bool TAnalyzerView::ShowBefore() const { return FShowBefore && FShowBefore->isChecked(); }
TImage32& TAnalyzerView::Picture(TAnalyzerPicture picture) { return FPictures[static_cast<size_t>(picture)]; }
void TAnalyzerView::SetVectorscopeSize(int32_t width, int32_t height) {
  VectorscopeWidth = width;
  VectorscopeHeight = height;
}
int32_t TAnalyzerView::ViewerWidth() const { return FViewer ? FViewer->width() : 0; }
void TAnalyzerView::ColorSourceMouseDown(uint32_t color, int button, int shift, int x, int y, bool reference) {
  // The analyzer's pictures hand no drag on: the pointer's place now
  // serves as the press's.
  emit ColorSourcePressed(color, ButtonOfCode(button), ShiftOfCode(shift), reference, x, y, QCursor::pos());
}
void TAnalyzerView::ColorSourceMouseMove(uint32_t color, int shift, int x, int y) {
  // A move is reported as not being a reference, whatever the press was; a receiver that needs to
  // know has to remember it from the press.
  emit ColorSourceMoved(color, ShiftOfCode(shift), false, x, y);
}
void TAnalyzerView::ColorSourceMouseUp(uint32_t color, int shift) {
  emit ColorSourceReleased(color, ShiftOfCode(shift));
}
void TAnalyzerView::ClearColorWatches() { Clearcolorwatches1Click(); }
int32_t TAnalyzerView::DefaultPickerMode() const {
  // With nothing selected the index is negative, and the first mode is used.
  return std::max(0, VantorelPreferences().ItemIndex("DefaultPickerModeComboBox"));
}
void TAnalyzerView::SwatchStatusChanged(TAnalyzerSwatch& swatch) { SetSwatchDisplay(swatch); }
void TAnalyzerView::ColorSwatchColorMouseDown(TAnalyzerSwatch& swatch, int button, int x, int y) {
  emit SwatchColorPressed(&swatch, ButtonOfCode(button), KeysNow(), x, y);
}
void TAnalyzerView::ColorSwatchColorMouseMove(TAnalyzerSwatch& swatch, int x, int y) {
  emit SwatchColorMoved(&swatch, KeysNow(), x, y);
}
void TAnalyzerView::ColorSwatchColorMouseUp(TAnalyzerSwatch& swatch, int button, int x, int y) {
  emit SwatchColorReleased(&swatch, ButtonOfCode(button), KeysNow(), x, y);
}
void TAnalyzerView::AddRecentSwatchFile(const std::string& fileName) { emit RecentSwatchFileAdded(fileName); }
bool TAnalyzerView::ChooseColor(uint32_t& color) {
  // The dialog opens on the colour chosen last and not on the caller's. On cancel both that colour
  // and the caller's variable stay as they were.
  uint32_t chosen = FLastCustomColor;
  if (!RunColorDialog(FWindow, chosen)) return false;
  FLastCustomColor = color = chosen;
  return true;
}
std::string TAnalyzerView::AskOpenFileName(const std::string& filter) { return NewOpenFileDialog(FWindow, filter, ""); }
std::string TAnalyzerView::AskSaveFileName(const std::string& filter) {
  std::string name, filterText;
  NewSaveFileDialog(FWindow, filter, "", name, filterText, 0, "");
  return name;
}
int TAnalyzerView::AskYesNoCancel(const std::string& caption, const std::string& text) {
  const int answer = ChartYesNoCancel(Tr(caption), Tr(text));
  // A positive answer becomes 1, zero becomes 2 and a negative one 0. Callers must compare the
  // value, since both 1 and 2 count as true.
  return answer > 0 ? 1 : answer == 0 ? 2 : 0;
}
