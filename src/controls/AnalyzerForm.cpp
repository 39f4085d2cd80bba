/*
 * Lays out and drives the analyzer window: rows of switches over a scroll area whose panels stand
 * in one to three columns. The host owns the analysed pictures and view flags; the window passes
 * it mouse picks and switch changes and asks for new results through Recompute. A resize runs
 * FormResize, which fits switches and picture sizes to the width with LayOutForWidth.
 * ArrangePanels then stacks the shown panels and derives the window's height limits. It builds on
 * PanelsTop, so LayOutForWidth has to come first after a change of width, and FArranging tells its
 * own resizes from the user's.
 */
#include "controls/AnalyzerForm.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>
#include <cmath>
#include <exception>
#include <vector>

#include "base/ImagesGeometry.h"
#include "base/Rounding.h"
#include "colour/ColorWheelImages.h"
#include "controls/ControlWidget.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "controls/ScopeDrawing.h"
#include "controls/StyleGui.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"

namespace {

// The most that the histogram, waveform, vectorscope and swatch box grow to, and the width of the
// first column when there are several.
constexpr int kPanelWidth = 512;
// From this width on the nine panel switches stand in one row beside the
// radio groups; a window this wide shows one column of panels.
constexpr int kOneRowWidth = 642;
// From this width on the switches stand in two rows: the radio groups, the
// swatches switch and the menu's, and under them the nine. A narrower
// window wraps them onto as many rows as they need, the mode group as wide
// as the window: a window docked under the picture gives way before the
// pages beside it do.
constexpr int kTwoRowsWidth = 342;
// The least width: four panel switches in a row, the mode group's three
// buttons each wide enough for its caption, and the source group with the
// swatches and menu switches in a row.
constexpr int kLeastWidth = 147;
// The panels' top under two rows of switches.
constexpr int kTwoRowsTop = 51;
// The switches' size and the rows' pitch.
constexpr int kSwitchWidth = 36;
// The controls are 22 pixels high, which leaves one pixel between rows.
constexpr int kRowPitch = 23;
constexpr int kModeGroupWidth = 153;
constexpr int kSourceGroupWidth = 82;
constexpr int kPopupSwitchWidth = 23;
// The graphs' width (curves, colour circle, gradient) and the other panels'
// widths at which a column shows them unshrunk.
constexpr int kGraphWidth = 256;
constexpr int kCurvesHeight = 276;
constexpr int kGradientHeight = 120;
// Room for the 256-pixel picture at 3 and the read-outs, 92 wide from 262 on, which end at 354.
constexpr int kGradientPanelWidth = 356;
constexpr int kAverageWatchWidth = 235;
constexpr int kSortStripWidth = 300;
// However low its room, the window shows its switch rows and this much of
// its panels; the rest scrolls.
constexpr int kLeastPanelsHeight = 100;
// Below its panels' height the window leaves this much margin.
constexpr int kContentMargin = 5;
// The lines of the LUT statistics report.
constexpr int kStatisticLines = 10;

// Any button other than right and middle counts as 1, the left one.
int ButtonOf(Qt::MouseButton button) { return button == Qt::RightButton ? 2 : button == Qt::MiddleButton ? 3 : 1; }

// Packs the modifier keys into bits: Shift 1, Alt 2, Control 4, so Shift with Control gives 5.
int ShiftOf(Qt::KeyboardModifiers keys) {
  return (keys & Qt::ShiftModifier ? 1 : 0) | (keys & Qt::AltModifier ? 2 : 0) | (keys & Qt::ControlModifier ? 4 : 0);
}

// The captions and hints of the ten panel switches, in panel order.
struct TSwitchText {
  const char* Caption;
  const char* Hint;
};
// Indexed by the numeric value of TAnalyzerPanel, so the entries must stay in the order of that
// enum; moving one puts its caption and hint on another panel's switch.
constexpr TSwitchText kSwitchTexts[AnalyzerPanelCount] = {{"Hist", "Switch Histogram on/off"},
                                                          {"Wave", "Switch Waveform on/off"},
                                                          {"Vect", "Switch Vectorscope on/off"},
                                                          {"Avg", "Switch Averages on/off"},
                                                          {"Swat", "Switch Color swatches on/off"},
                                                          {"Sort", "Switch Color sort on/off"},
                                                          {"Circ", "Switch Color circle on/off"},
                                                          {"Curv", "Switch 3DLUT curves analyzer on/off"},
                                                          {"Stat", "Switch 3DLUT statistics display on/off"},
                                                          {"Grad", "Switch Gradient Analyzer on/off"}};

// The nine switches of the row, in their order on screen.
constexpr TAnalyzerPanel kRowOrder[9] = {
    TAnalyzerPanel::Histogram, TAnalyzerPanel::Waveform,      TAnalyzerPanel::Vectorscope,
    TAnalyzerPanel::Averages,  TAnalyzerPanel::ColorSort,     TAnalyzerPanel::ColorCircle,
    TAnalyzerPanel::LutCurves, TAnalyzerPanel::LutStatistics, TAnalyzerPanel::GradientAnalyzer};

}  // namespace

// ---- Picture panel --------------------------------------------------------------

TAnalyzerImage::TAnalyzerImage(QWidget* parent) : TQelImage(parent) {
  SetColor(0x0B0B0B);
  // The overlay draws with its own unscaled painter, in widget pixels, so a handler on a shrunk
  // panel has to apply Shrink() itself, as PaintGradientOverlay does.
  OnPaint = [this](TQelImage*) {
    if (!OnPaintOverlay) return;
    QPainter painter(this);
    OnPaintOverlay(painter);
  };
}

void TAnalyzerImage::SetPictureSize(int32_t width, int32_t height) {
  SetBackground(TBitmap(std::max(width, 0), std::max(height, 0), pf32bit));
}

void TAnalyzerImage::SetPicture(const TImage32& image) {
  TBitmap picture = Background();
  TImage32::CopyTo(image, picture);
  SetBackground(picture);
}

// The scale at which the picture is shown: a FullWidth of 256 in a widget 128 wide gives 0.5.
// Panels without a FullWidth, or at least that wide, give 1.0. A width of 0 counts as 1, so the
// result stays above zero and ToPicture can divide by it.
double TAnalyzerImage::Shrink() const {
  return FullWidth > 0 && width() < FullWidth ? std::max(width(), 1) / static_cast<double>(FullWidth) : 1.0;
}

// Turns a widget position into the picture's own pixel: at a scale of 0.5 the pointer at x 64
// reads picture column 128. Positions outside the widget are not clamped, so the result can lie
// outside the picture.
QPoint TAnalyzerImage::ToPicture(QPoint at) const {
  const double s = Shrink();
  if (s >= 1.0) return at;
  return QPoint(static_cast<int>(std::floor(at.x() / s)), static_cast<int>(std::floor(at.y() / s)));
}

// At full width the base class paints. A narrower panel is painted here instead, with the whole
// picture scaled down rather than cut off at the right edge.
void TAnalyzerImage::paintEvent(QPaintEvent* event) {
  const double s = Shrink();
  if (s >= 1.0) {
    TQelImage::paintEvent(event);
    return;
  }
  {
    // As the panel draws at its full width, scaled down.
    QPainter painter(this);
    painter.fillRect(rect(), ColorToQColor(GetColor()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(s, s);
    const int b = Bevel();
    painter.drawImage(b, b, OpaqueView(Background().Image()));
    // Back to widget pixels, so that the bevel keeps its full thickness however far the picture is
    // shrunk.
    painter.resetTransform();
    if (b > 0) {
      const QColor bevel = ColorToQColor(BevelColor());
      for (const QRect edge : {QRect(0, 0, width(), b), QRect(0, 0, b, height()), QRect(width() - b, 0, b, height()),
                               QRect(0, height() - b, width(), b)})
        painter.fillRect(edge, bevel);
    }
  }
  // Called after the block above has ended its painter: Qt allows one active painter on a widget
  // at a time, and OnPaint opens another.
  if (OnPaint) OnPaint(this);
}

void TAnalyzerImage::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton) FLeftDown = true, FDragFrom = at.x();
  if (OnMouseDown) OnMouseDown(event->button(), event->modifiers(), at);
}

void TAnalyzerImage::mouseMoveEvent(QMouseEvent* event) {
  TQelImage::mouseMoveEvent(event);
  const QPoint at = event->position().toPoint();
  if (Draggable && FLeftDown && at.x() != FDragFrom) {
    // Adds just the step since the last move and then shifts the start along: a press at 10
    // followed by moves to 14 and 20 adds 4 and 6, in total 10. DragX keeps its sum from one drag
    // to the next.
    DragX += at.x() - FDragFrom;
    FDragFrom = at.x();
    if (OnDragged) OnDragged();
  }
  if (OnMouseMove) OnMouseMove(at);
}

void TAnalyzerImage::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A click needs a left press on this panel and a release inside it; leaving the panel before
  // letting go cancels it. The test is taken before FLeftDown is cleared, and OnMouseUp runs ahead
  // of OnClick.
  const bool click = FLeftDown && rect().contains(at);
  FLeftDown = false;
  if (OnMouseUp) OnMouseUp(event->button(), event->modifiers(), at);
  if (click && OnClick) OnClick();
}

// ---- The window ----------------------------------------------------------------

TVantorelAnalyzerForm::TVantorelAnalyzerForm(TAnalyzerHost* host, const TGradientAnalyzerView* gradient,
                                             QWidget* parent)
    // Its owner gives it a place: a dock of the main window, in the window
    // or taken out of it.
    : QWidget(parent), FHost(host), FGradient(gradient) {
  setWindowTitle("Analyzer");
  SetWidgetColor(this, 0x0B0B0B);
  setAutoFillBackground(true);
  try {
    FModeGroup = new TQelRadioGroup(this);
    FModeGroup->SetItems({"Full`Analyze full image",
                          "Inside`Analyze only the part of the image that is inside the mask",
                          "Outside`Analyze only the part of the image that is outside the mask"});
    // One row of buttons: the group is one button high.
    FModeGroup->SetColumns(3);
    FModeGroup->SetBounds(1, 3, 153, 22);
    FSourceGroup = new TQelRadioGroup(this);
    FSourceGroup->SetItems({"Work`Analyze source image", "Ref.`Analyze reference image"});
    FSourceGroup->SetColumns(2);
    FSourceGroup->SetBounds(156, 3, 82, 22);
    for (TQelRadioGroup* group : {FModeGroup, FSourceGroup}) {
      // The index is set before the handler is attached, so building the window cannot start a
      // recompute.
      group->SetItemIndex(0);
      group->OnChange = [this](TController*) { Recompute(0); };
    }

    for (int k = 0; k < AnalyzerPanelCount; ++k) {
      auto* s = new TGlyphSwitch(this);
      s->SetCaption(kSwitchTexts[k].Caption);
      s->Hint = kSwitchTexts[k].Hint;
      s->resize(36, 22);
      // The loop index serves both as the row of kSwitchTexts and as the panel's id; the click
      // handler keeps its own copy of the id.
      const auto panel = static_cast<TAnalyzerPanel>(k);
      s->OnClick = [this, panel](TController*) { PanelSwitchClick(panel); };
      FSwitches[static_cast<size_t>(k)] = s;
    }
    FPopupSwitch = new TGlyphSwitch(this);
    FPopupSwitch->setObjectName("AnalyzerPopupMenuGlyphSwitch");
    FPopupSwitch->SetKind(skButton);
    FPopupSwitch->resize(23, 22);
    // The menu is made further down in this constructor. The handler reads FPopupMenu when
    // clicked, not now, so the order does no harm.
    FPopupSwitch->OnClick = [this](TController*) { FPopupMenu->popup(FPopupSwitch->mapToGlobal(QPoint(0, 0))); };

    // The panels stand in a scroll area under the switch rows: a window
    // lower than its panels scroll them.
    FScroll = new QScrollArea(this);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // ArrangePanels gives FContent its size itself; a resizable content widget would be stretched
    // to the viewport instead.
    FScroll->setWidgetResizable(false);
    FContent = new QWidget;
    FScroll->setWidget(FContent);

    // Makes a picture panel inside the scrolled content, with a 300 by 100 picture to start with;
    // some panels get another picture size right after.
    const auto image = [this](int w, int h) {
      auto* i = new TAnalyzerImage(FContent);
      i->SetPictureSize(300, 100);
      i->resize(w, h);
      return i;
    };
    FHistogramImage = image(256, 200);
    FWaveformImage = image(150, 201);
    FWaveformImage->SetBevel(1);
    FWaveformImage->OnPaintOverlay = [this](QPainter& p) { PaintWaveformOverlay(p); };
    FWaveformImage->OnClick = [this] {
      WaveformParade = !WaveformParade;
      Recompute(0);
    };
    FWaveformImage->OnMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
      if (button != Qt::RightButton) return;
      // QAction::setChecked does not emit triggered, so the menu item's handler has to be called
      // by hand after the box is flipped.
      FWaveformX2->setChecked(!FWaveformX2->isChecked());
      AnalyzerWaveformRGBParadex2Click();
    };
    FVectorscopeImage = image(256, 256);
    FVectorscopeImage->SetPictureSize(300, 256);
    FVectorscopeImage->Draggable = true;
    FVectorscopeImage->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
      VectorscopeMouseDown(button);
    };
    FVectorscopeImage->OnMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { Recompute(1); };
    FVectorscopeImage->OnDragged = [this] { Recompute(1); };
    FCurvesImage = image(256, 276);
    FCurvesImage->SetBevel(1);
    FCurvesImage->SetPictureSize(300, 276);
    // With FullWidth set, a column narrower than the graph shows all of it scaled down, and picks
    // are mapped back by ToPicture.
    FCurvesImage->FullWidth = kGraphWidth;
    FColorCircleImage = image(128, 128);
    FColorCircleImage->SetPictureSize(300, 128);
    FColorCircleImage->FullWidth = kGraphWidth;
    FColorCircleImage->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers k, QPoint at) {
      ColorCircleMouseDown(b, k, at);
    };
    FColorCircleImage->OnMouseMove = [this](QPoint at) { ColorCircleMouseMove(at, true); };
    FColorCircleImage->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint at) {
      ColorCircleMouseUp(b, at);
    };
    FColorSortImage = image(kSortStripWidth, 100);
    FColorSortImage->FullWidth = kSortStripWidth;
    // The strip's second row, under the pointer.
    const auto sortPick = [this](QPoint at) {
      return PixelOf(TAnalyzerPicture::ColorSort, QPoint(FColorSortImage->ToPicture(at).x(), 1));
    };
    FColorSortImage->OnMouseDown = [this, sortPick](Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint at) {
      if (!FHost) return;
      // The right button, or any press while it is held, flips the order of the strip between its
      // two sortings instead of picking a colour.
      if (button == Qt::RightButton || (QGuiApplication::mouseButtons() & Qt::RightButton)) {
        FHost->SetSortByHue(!FHost->SortByHue());
        Recompute(0);
        return;
      }
      // The colour is looked up at the picture's position, while the x and y passed along stay in
      // widget pixels. The other pick handlers do the same.
      FHost->ColorSourceMouseDown(sortPick(at), ButtonOf(button), ShiftOf(keys), at.x(), at.y(), false);
    };
    FColorSortImage->OnMouseMove = [this, sortPick](QPoint at) {
      if (!FHost) return;
      FHost->ColorSourceMouseMove(sortPick(at), 0, at.x(), at.y());
    };
    FColorSortImage->OnMouseUp = [this, sortPick](Qt::MouseButton, Qt::KeyboardModifiers keys, QPoint at) {
      if (!FHost) return;
      FHost->ColorSourceMouseUp(sortPick(at), ShiftOf(keys));
      FColorSortImage->releaseMouse();
    };

    FAveragesPanel = new QWidget(FContent);
    FAveragesPanel->resize(256, 100);
    const char* titles[3] = {"Darkest", "Average", "Brightest"};
    for (int k = 0; k < 3; ++k) {
      auto* w = new TQelColorWatch(FAveragesPanel);
      // The three read-outs stand 32 pixels apart but are 34 high, so neighbours overlap by two;
      // the last ends at 98, inside the panel's 100.
      w->setGeometry(0, 32 * k, kAverageWatchWidth, 34);
      w->SetTitle(titles[k]);
      w->SetShowSecondNumbers(false);
      w->SetStatus("L");
      w->Editable = false;
      FAverageWatches[static_cast<size_t>(k)] = w;
    }

    FStatisticsPanel = new QWidget(FContent);
    auto* amplification = new QLabel("Maximum amplification: ", FStatisticsPanel);
    QFont font = amplification->font();
    font.setPixelSize(10);
    amplification->setFont(font);
    amplification->adjustSize();
    amplification->move(4, 4);
    FVariabilityLabel = new QLabel("Variability:", FStatisticsPanel);
    FVariabilityLabel->setFont(font);
    FStatisticLabel = new QLabel(FStatisticsPanel);
    FStatisticLabel->setFont(font);
    FStatisticLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Maximum amplification, cast and variability colours.
    for (int k = 0; k < 3; ++k) {
      auto* shape = new QWidget(FStatisticsPanel);
      shape->setAutoFillBackground(true);
      FStatisticShapes[static_cast<size_t>(k)] = shape;
    }
    // A first placement at full column width; ArrangePanels repeats it with the real width
    // whenever the panel is shown.
    PlaceStatisticsPanel(kPanelWidth);

    FGradientPanel = new QWidget(FContent);
    // The picture and, beside it, the hue and saturation read-outs.
    FGradientImage = new TAnalyzerImage(FGradientPanel);
    FGradientImage->SetPictureSize(128, 128);
    FGradientImage->FullWidth = kGraphWidth;
    FGradientImage->OnPaintOverlay = [this](QPainter& p) { PaintGradientOverlay(p); };
    const auto gradientPick = [this](QPoint at) {
      return PixelOf(TAnalyzerPicture::GradientAnalyzer, FGradientImage->ToPicture(at));
    };
    // The last argument is true when the source group stands on its second item, the reference
    // image. The other panels pass false.
    FGradientImage->OnMouseDown = [this, gradientPick](Qt::MouseButton b, Qt::KeyboardModifiers k, QPoint at) {
      if (FHost)
        FHost->ColorSourceMouseDown(gradientPick(at), ButtonOf(b), ShiftOf(k), at.x(), at.y(),
                                    FSourceGroup->ItemIndex() == 1);
    };
    FGradientImage->OnMouseMove = [this, gradientPick](QPoint at) {
      if (!FHost) return;
      FHost->ColorSourceMouseMove(gradientPick(at), 0, at.x(), at.y());
    };
    FGradientImage->OnMouseUp = [this, gradientPick](Qt::MouseButton, Qt::KeyboardModifiers k, QPoint at) {
      if (FHost) FHost->ColorSourceMouseUp(gradientPick(at), ShiftOf(k));
    };
    // The first three labels are the hue read-outs, the last three the saturation ones;
    // PlaceGradientPanel stacks them in this order.
    for (int k = 0; k < 6; ++k)
      FGradientLabels[static_cast<size_t>(k)] = new QLabel(k < 3 ? "Hue:" : "Sat:", FGradientPanel);
    PlaceGradientPanel(kGradientPanelWidth);

    FSwatchBox = new QScrollArea(FContent);
    FSwatchBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FSwatchContent = new QWidget();
    FSwatchBox->setWidget(FSwatchContent);
    FSwatches = std::make_unique<TAnalyzerSwatches>(FSwatchContent, host);
    FSwatches->ArrangePanels = [this] { ArrangePanels(); };
    // Goes through the event loop rather than straight to UpdateUI, so the refresh starts after
    // the swatch code that asked for it has returned.
    FSwatches->RequestUpdateUI = [this] { PostUpdateUI(); };

    FPopupMenu = new QMenu(this);
    // An action group is exclusive by default, so checking one histogram kind unchecks the one
    // before it.
    auto* kinds = new QActionGroup(this);
    const char* kindCaptions[5] = {"Histogram - RGB", "Histogram - Luminance", "Histogram - Saturation",
                                   "Histogram - Saturation / Lum", "Histogram - Hue"};
    for (int k = 0; k < 5; ++k) {
      QAction* a = FPopupMenu->addAction(kindCaptions[k]);
      a->setCheckable(true);
      kinds->addAction(a);
      connect(a, &QAction::triggered, this, [this] { AnalyzerHistogramRGBClick(); });
      FHistogramItems[static_cast<size_t>(k)] = a;
    }
    // Set in code, which does not emit triggered: the default kind is chosen without starting an
    // analysis.
    FHistogramItems[0]->setChecked(true);
    FPopupMenu->addSeparator();
    const auto check = [this](const char* caption) {
      QAction* a = FPopupMenu->addAction(caption);
      a->setCheckable(true);
      return a;
    };
    FWaveformX2 = check("Waveform / RGB Parade x2");
    connect(FWaveformX2, &QAction::triggered, this, [this] { AnalyzerWaveformRGBParadex2Click(); });
    FColorCirclePlane = check("Color Circle / Color plane");
    // Passing false for fromPicture gets past the early return for plain pointer moves, so the
    // circle is redrawn in the new mode at once.
    connect(FColorCirclePlane, &QAction::triggered, this, [this] { ColorCircleMouseMove(QPoint(), false); });
    FVectorscopeYUVCube = check("Vectorscope YUV / Cube");
    FCurvesGrayscale = check("Curves grayscale / opposite colors");
    for (QAction* a : {FVectorscopeYUVCube, FCurvesGrayscale})
      connect(a, &QAction::triggered, this, [this] { Recompute(1); });
    FCurvesLockToNeutral = check("Curves - lock to neutral");
    FPopupMenu->addSeparator();
    connect(FPopupMenu->addAction("Add custom color to swatches..."), &QAction::triggered, this,
            [this] { FSwatches->AddCustomColor(); });
    connect(FPopupMenu->addAction("Clear color swatches"), &QAction::triggered, this, [this] {
      if (FHost) FHost->ClearColorWatches();
    });
    connect(FPopupMenu->addAction("Load color swatches..."), &QAction::triggered, this,
            [this] { FSwatches->LoadFromMenu(); });
    connect(FPopupMenu->addAction("Save color swatches..."), &QAction::triggered, this,
            [this] { FSwatches->SaveFromMenu(false); });
    connect(FPopupMenu->addAction("Save only reference color swatches..."), &QAction::triggered, this,
            [this] { FSwatches->SaveFromMenu(true); });
    FRecentSwatchesMenu = FPopupMenu->addMenu("Recent swatches files");
    connect(FPopupMenu->addAction("Swap Local and Global swatches"), &QAction::triggered, this,
            [this] { FSwatches->SwapLocalAndGlobal(); });
    connect(FPopupMenu->addAction("Sort swatches by luminance"), &QAction::triggered, this,
            [this] { FSwatches->SortByLuminance(); });

    setMinimumWidth(kLeastWidth);
    setMaximumWidth(1556);
    TSample32Holder* const histograms[3] = {&RedHistogram, &GreenHistogram, &BlueHistogram};
    for (TSample32Holder* h : histograms) {
      TSample32::Alloc(h->I, 256);
      TSample32::Clear(h->I);
    }
    resize(653, 871);
  } catch (const std::exception&) {
    // A failure while building is reported and leaves the window partly made; the constructor
    // itself still completes, without turning height following on.
    PlainMessageBox("Exception in TVantorelAnalyzerForm.FormCreate");
    return;
  }
  FollowContentHeight = true;
}

TVantorelAnalyzerForm::~TVantorelAnalyzerForm() = default;

// Called with a column's width: at 512 the colour patches start at 466 and the report below is 504
// wide. The maxima keep the positions and sizes from going negative in a very narrow column.
void TVantorelAnalyzerForm::PlaceStatisticsPanel(int width) {
  // The colour patches stand at the panel's right edge, the lines left of
  // them take the rest; the report below shows each of its lines whole.
  const int shapeLeft = std::max(width - 46, 0);
  FVariabilityLabel->setGeometry(4, 40, std::max(shapeLeft - 8, 1), 20);
  // A line drawn on a screen may take a pixel more than the font's whole
  // pixel metrics say (they round ascent and descent apart).
  const QFontMetricsF metrics(FStatisticLabel->font());
  const int line = static_cast<int>(std::ceil(std::max(metrics.lineSpacing(), metrics.height()))) + 1;
  FStatisticLabel->setGeometry(4, 64, std::max(width - 8, 1), kStatisticLines * line + 4);
  for (int k = 0; k < 3; ++k) FStatisticShapes[static_cast<size_t>(k)]->setGeometry(shapeLeft, 4 + 20 * k, 42, 17);
  // StatisticsPanelHeight reads the report label's geometry, so the label has to be placed before
  // this line.
  FStatisticsPanel->resize(width, StatisticsPanelHeight());
}

void TVantorelAnalyzerForm::PlaceGradientPanel(int width) {
  // The read-outs beside the picture where the column holds both, else
  // under it, the picture shrunk to the column.
  const bool beside = width >= kGradientPanelWidth;
  // In a column 200 wide the picture becomes 194 by 90, the labels start at 97 and the panel is
  // 219 high. From 356 on the picture keeps its 256 by 120 and the panel its fixed 128.
  const int pictureW = std::clamp(width - 6, 1, kGraphWidth);
  const int pictureH = kGradientHeight * pictureW / kGraphWidth;
  FGradientImage->setGeometry(3, 3, pictureW, pictureH);
  const int labelsLeft = beside ? 262 : 4, labelsTop = beside ? 4 : pictureH + 7;
  for (int k = 0; k < 6; ++k)
    FGradientLabels[static_cast<size_t>(k)]->setGeometry(labelsLeft, labelsTop + 20 * k,
                                                         beside ? 92 : std::max(width - 8, 1), 18);
  FGradientPanel->resize(beside ? kGradientPanelWidth : std::max(width, 1), beside ? 128 : labelsTop + 20 * 6 + 2);
}

// Follows the report label, whose height depends on the font. The fixed number stands in only
// while the label does not exist yet.
int TVantorelAnalyzerForm::StatisticsPanelHeight() const {
  return FStatisticLabel ? FStatisticLabel->geometry().bottom() + 5 : 154;
}

// The width including a window frame when there is one. The thresholds for switch rows and column
// count compare against this, while the columns themselves are cut from width().
int TVantorelAnalyzerForm::OuterWidth() const { return std::max(width(), frameGeometry().width()); }

// Analyses first and shows the results after. The argument goes straight to CalcAnalyzer: callers
// pass 1 after a change to the vectorscope or the curves display, and 0 for everything else. Does
// nothing without a host.
void TVantorelAnalyzerForm::Recompute(int vectorscopeOnly) {
  if (!FHost) return;
  FHost->CalcAnalyzer(vectorscopeOnly);
  FHost->UpdateAnalyzerWindow();
}

uint32_t TVantorelAnalyzerForm::PixelOf(TAnalyzerPicture picture, QPoint at) const {
  return FHost ? TImage32::GetPixel(FHost->Picture(picture), at.x(), at.y()) : 0;
}

// Copies the switch's state into the host, so the switch must already hold its new state. The same
// menu handler is then run for every panel, not just for the averages.
void TVantorelAnalyzerForm::PanelSwitchClick(TAnalyzerPanel panel) {
  if (!FHost) return;
  FHost->SetViewPanel(panel, PanelSwitch(panel)->State());
  FHost->MenuViewAveragesClick();
}

// The position of the checked kind in the menu, 0 to 4, or -1 when none is checked.
int TVantorelAnalyzerForm::HistogramKind() const {
  for (int k = 0; k < 5; ++k)
    if (FHistogramItems[static_cast<size_t>(k)]->isChecked()) return k;
  return -1;
}

// Shared by all five histogram kinds; which one was picked is read back through HistogramKind.
void TVantorelAnalyzerForm::AnalyzerHistogramRGBClick() {
  if (HistogramKind() < 0) FHistogramItems[0]->setChecked(true);
  if (!FHost) return;
  FHost->CalcAnalyzer(0);
  TGlyphSwitch* s = PanelSwitch(TAnalyzerPanel::Histogram);
  // Choosing a kind while the histogram is hidden also shows it. The switch is set first because
  // PanelSwitchClick passes on whatever state it finds there.
  if (!s->State()) {
    s->SetStateSilent(true);
    PanelSwitchClick(TAnalyzerPanel::Histogram);
  }
  FHost->UpdateAnalyzerWindow();
}

// Changes the height only. The panels below move when ArrangePanels next runs, since it stacks
// them by the waveform's current height.
void TVantorelAnalyzerForm::AnalyzerWaveformRGBParadex2Click() {
  FWaveformImage->resize(FWaveformImage->width(), FWaveformX2->isChecked() ? 513 : 201);
  // While the host's updates are locked the new height is kept but nothing is recomputed.
  if (FHost && FHost->UpdateLockCount() == 0) Recompute(0);
}

// The right button flips between cube and plain view. Any other press toggles the zoom between 0
// and 1, but only in plain view; in the cube it just recomputes. A press that begins a drag
// toggles too.
void TVantorelAnalyzerForm::VectorscopeMouseDown(Qt::MouseButton button) {
  if (button == Qt::RightButton)
    VectorscopeCube = !VectorscopeCube;
  else if (!VectorscopeCube)
    VectorscopeZoom = 1 - VectorscopeZoom;
  Recompute(1);
}

void TVantorelAnalyzerForm::ColorCircleMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint at) {
  // The right button, any press while it is held, or a press with Alt down starts a drag that
  // changes the circle's level instead of picking a colour.
  if (button == Qt::RightButton || (QGuiApplication::mouseButtons() & Qt::RightButton) || KeyStateDown(VK_MENU)) {
    CircleDragging = true;
    CircleDragY = at.y();
    // Keeps the moves coming while the pointer is outside the circle, until ColorCircleMouseUp
    // lets go.
    FColorCircleImage->grabMouse();
    return;
  }
  if (FHost)
    FHost->ColorSourceMouseDown(PixelOf(TAnalyzerPicture::LevelCircle, FColorCircleImage->ToPicture(at)),
                                ButtonOf(button), ShiftOf(keys), at.x(), at.y(), false);
}

// Every move is first reported to the host with the colour under the pointer. Only a level drag,
// or a call with fromPicture false, goes on to redraw the circle.
void TVantorelAnalyzerForm::ColorCircleMouseMove(QPoint at, bool fromPicture) {
  if (!FHost) return;
  FHost->ColorSourceMouseMove(PixelOf(TAnalyzerPicture::LevelCircle, FColorCircleImage->ToPicture(at)), 0, at.x(),
                              at.y());
  if (!CircleDragging && fromPicture) return;
  if (CircleDragging) {
    // Dragging upwards raises the level: from y 80 to 70 adds 10. The start moves along even when
    // the level is clamped below, so turning back after an overshoot takes effect at once.
    CircleLevel += CircleDragY - at.y();
    CircleDragY = at.y();
  }
  CircleLevel = std::clamp(CircleLevel, 0, 255);
  // Held by reference: the new circle is drawn straight into the host's picture, which therefore
  // has to be finished before Recompute.
  TImage32& level = FHost->Picture(TAnalyzerPicture::LevelCircle);
  if (FColorCirclePlane->isChecked())
    DrawColorCircle(level, CircleLevel);
  else
    Image32SaturationEqual(FHost->Picture(TAnalyzerPicture::BaseCircle), level, CircleLevel);
  Recompute(0);
  FColorCircleImage->update();
}

// The release of any button ends the level drag and the mouse grab, but a right release is not
// reported as a pick.
void TVantorelAnalyzerForm::ColorCircleMouseUp(Qt::MouseButton button, QPoint at) {
  if (button != Qt::RightButton && FHost)
    FHost->ColorSourceMouseUp(PixelOf(TAnalyzerPicture::LevelCircle, FColorCircleImage->ToPicture(at)), 0);
  CircleDragging = false;
  FColorCircleImage->releaseMouse();
}

void TVantorelAnalyzerForm::UpdateUI() {
  if (!FHost) return;
  FHost->UpdateGradientAnalyzer();
  FHost->UpdateAnalyzerWindow();
}

// Queued, so UpdateUI runs once control is back in the event loop. As the window is the context
// object, Qt drops the call if the window is destroyed first.
void TVantorelAnalyzerForm::PostUpdateUI() {
  QMetaObject::invokeMethod(
      this, [this] { UpdateUI(); }, Qt::QueuedConnection);
}

void TVantorelAnalyzerForm::FormShow() { ArrangePanels(); }

void TVantorelAnalyzerForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TVantorelAnalyzerForm::closeEvent(QCloseEvent* event) {
  if (FHost) FHost->SetViewAnalyzerWindow(false);
  QWidget::closeEvent(event);
}

void TVantorelAnalyzerForm::keyPressEvent(QKeyEvent* event) {
  // Both the press and the release of Shift refresh the tool cursors, so they follow the key while
  // this window has the focus. The event still goes on to the base class.
  if (event->key() == Qt::Key_Shift && FHost) FHost->UpdateToolCursors();
  QWidget::keyPressEvent(event);
}

void TVantorelAnalyzerForm::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift && FHost) FHost->UpdateToolCursors();
  QWidget::keyReleaseEvent(event);
}

void TVantorelAnalyzerForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TVantorelAnalyzerForm::FormResize() {
  // LayOutForWidth uses the host without a test of its own, so this check must stand before it.
  if (!FHost) return;
  // The layout sets the window's limits: that is no user's choice of
  // height, so it neither turns following on or off nor recomputes.
  if (RestoringBounds == 0 && FMaxHeight > 0 && !FArranging) FollowContentHeight = height() >= FMaxHeight - 30;
  // Comes before the two steps below: it sizes the pictures that Recompute has drawn, and it sets
  // PanelsTop, where the scroll area starts.
  LayOutForWidth();
  if (!FArranging) Recompute(0);
  FSwatchBox->resize(std::min(width(), kPanelWidth), FSwatchBox->height());
  FScroll->setGeometry(0, PanelsTop, width(), std::max(height() - PanelsTop, 0));
}

void TVantorelAnalyzerForm::LayOutForWidth() {
  try {
    for (TAnalyzerImage* i : {FHistogramImage, FWaveformImage}) {
      i->SetBevel(2);
      i->SetBevelColor(0x303030);
    }
    // At an outer width of 400 this gives 384, and from 528 on the full 512.
    HistogramWidth = std::min(OuterWidth() - 16, kPanelWidth);
    FHistogramImage->resize(HistogramWidth, FHistogramImage->height());
    FWaveformImage->resize(HistogramWidth, FWaveformImage->height());
    // The 4 is twice the bevel of 2 set above. The host's histogram picture and the panel's
    // background must both have this inner size.
    const int innerW = std::max(0, HistogramWidth - 4), innerH = std::max(0, FHistogramImage->height() - 4);
    TImage32::Realloc(FHost->Picture(TAnalyzerPicture::Histogram), innerW, innerH);
    FHistogramImage->SetPictureSize(innerW, innerH);
    // This is the size the last ArrangePanels settled on, not one worked out from the new width.
    FHost->SetVectorscopeSize(VectorscopeSize, VectorscopeSize);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TVantorelAnalyzerForm.FormResize 0.0");
  }
  if (FVectorscopeImage->Background().Width() > 0) FVectorscopeImage->SetPictureSize(VectorscopeSize, VectorscopeSize);
  PlaceSwitches();
}

// Places the switches by the outer width in one row, two rows or as many as needed, and sets
// PanelsTop to where the panels may begin below them.
void TVantorelAnalyzerForm::PlaceSwitches() {
  const int outer = OuterWidth();
  if (outer >= kTwoRowsWidth) {
    const bool wide = outer >= kOneRowWidth;
    FModeGroup->SetBounds(1, 3, kModeGroupWidth, 22);
    FSourceGroup->SetBounds(156, 3, kSourceGroupWidth, 22);
    PanelSwitch(TAnalyzerPanel::ColorSwatches)->move(240, 3);
    // In one row the nine switches end at 276 + 9 * 36 = 600, so the menu switch follows at 601.
    // In two rows it stands at 302 and ends at 325, level with the end of the nine below.
    FPopupSwitch->move(wide ? 601 : 302, 3);
    PanelsTop = wide ? 26 : 51;
    for (int k = 0; k < 9; ++k)
      PanelSwitch(kRowOrder[k])->move(wide ? 276 + kSwitchWidth * k : 1 + kSwitchWidth * k, wide ? 3 : 26);
    return;
  }
  // Each in turn where the row has room for it, else at the start of the
  // next row; the panel switches start a row of their own.
  const int right = std::max(width(), kLeastWidth) - 1;
  int x = 1, y = 3;
  // Sets one control at the running position and moves on by its width and gap. Radio groups also
  // get their width here; the others are only moved.
  const auto place = [&](QWidget* w, int w0, int gap, bool newRow) {
    // At the least width right is 146. The mode group fills the first row, and the source group
    // and two switches end exactly at 146 in the second. The nine then wrap as four, four and one,
    // the last row at y 95, so PanelsTop becomes 120. Testing x > 1 keeps a control wider than the
    // row from leaving an empty row behind.
    if (x > 1 && (newRow || x + w0 > right)) x = 1, y += kRowPitch;
    if (auto* group = qobject_cast<TQelRadioGroup*>(w))
      group->SetBounds(x, y, w0, 22);
    else
      w->move(x, y);
    x += w0 + gap;
  };
  place(FModeGroup, std::min(kModeGroupWidth, right - 1), 2, false);
  place(FSourceGroup, kSourceGroupWidth, 2, false);
  place(PanelSwitch(TAnalyzerPanel::ColorSwatches), kSwitchWidth, 2, false);
  place(FPopupSwitch, kPopupSwitchWidth, 2, false);
  for (int k = 0; k < 9; ++k) place(PanelSwitch(kRowOrder[k]), kSwitchWidth, 0, k == 0);
  PanelsTop = y + kRowPitch + 2;
}

// Stacks the shown panels top down into up to three columns, each with its own running height in
// y, then puts the swatches underneath and derives the window's limits from the tallest column.
// Hidden panels take no room.
void TVantorelAnalyzerForm::ArrangePanels() {
  if (!FHost) return;
  // Moving and resizing below can lead back here through resize events and the host; the nested
  // call is ignored.
  if (FArranging) return;
  FArranging = true;
  // Less the scroll bar when the panels scroll.
  const int clientW = width() - (FScrolling ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0);
  const auto shown = [this](TAnalyzerPanel p) { return FHost->ViewPanel(p); };
  // The current column, its left edge, and the number of panels placed so far, by which
  // columnBreak looks up its estimate.
  int col = 0, left = 0, placed = 0;
  const int w0 = std::min(clientW, kPanelWidth);
  int colW = w0;
  // Tops in the scrolled panels, which start at PanelsTop in the window.
  int y[3] = {0, 0, 0};
  const int outer = OuterWidth();
  // One column below 769 pixels, two below 1045, three from there on.
  const int n = outer < 769 ? 1 : outer < 1045 ? 2 : 3;
  const bool averages = shown(TAnalyzerPanel::Averages), curves = shown(TAnalyzerPanel::LutCurves);
  // Rough heights that serve only to decide where a column ends; the real positions come from the
  // sizes the panels get below.
  const int estimates[9] = {shown(TAnalyzerPanel::Histogram) ? 200 : 0,
                            shown(TAnalyzerPanel::Waveform) ? FWaveformImage->height() : 0,
                            shown(TAnalyzerPanel::Vectorscope) ? 512 : 0,
                            averages ? 276 : 0,
                            shown(TAnalyzerPanel::ColorSort) && !averages ? 256 : 0,
                            curves ? 100 : 0,
                            shown(TAnalyzerPanel::LutStatistics) && !curves ? 50 : 0,
                            shown(TAnalyzerPanel::ColorCircle) ? 140 : 0,
                            shown(TAnalyzerPanel::GradientAnalyzer) ? 120 : 0};
  int total = 0;
  for (int e : estimates) total += e;
  // Opens the next column when the height stacked so far, plus a third of an estimate, passes an
  // even share of the total. With histogram, waveform and vectorscope in two columns the total is
  // 913 and the share 456; after the waveform, 405 + 26 + 170 = 601 is above it, so the
  // vectorscope starts the second column. The last column is never left.
  const auto columnBreak = [&] {
    if (n <= 1 || col >= n - 1) return;
    int s = y[0] + PanelsTop + (col > 0 ? y[1] + PanelsTop : 0);
    s += estimates[std::min(placed, 8)] / 3;
    if (s > total / n) {
      ++col;
      left += colW;
      // The last column takes all the width that remains and a middle one half of what the first
      // leaves: a client width of 1550 gives 512, 519 and 519.
      colW = col == n - 1 ? clientW - left : (clientW - kPanelWidth) / (n - col);
    }
  };
  if (shown(TAnalyzerPanel::Histogram)) {
    FHistogramImage->move(left, y[col]);
    y[col] += 200;
    ++placed;
  }
  if (shown(TAnalyzerPanel::Waveform)) {
    FWaveformImage->move(left, y[col] + 2);
    FWaveformImage->show();
    y[col] += FWaveformImage->height() + 4;
    ++placed;
  } else {
    FWaveformImage->hide();
  }
  columnBreak();
  if (shown(TAnalyzerPanel::Vectorscope)) {
    FVectorscopeImage->move(left, y[col] + 2);
    // Kept in a member because LayOutForWidth sizes the host's vectorscope picture and the panel's
    // background by it later.
    VectorscopeSize = std::min(colW, kPanelWidth);
    FVectorscopeImage->resize(VectorscopeSize, std::min(VectorscopeSize, kPanelWidth));
    FVectorscopeImage->show();
    FVectorscopeImage->update();
    y[col] += FVectorscopeImage->height() + 5;
    ++placed;
  } else {
    FVectorscopeImage->hide();
  }
  columnBreak();
  if (curves) {
    // A column narrower than the graph shrinks it, in proportion.
    const int curvesW = std::min(kGraphWidth, colW);
    // A column 128 wide gives a graph 138 high.
    const int curvesH = kCurvesHeight * curvesW / kGraphWidth;
    FCurvesImage->setGeometry(left, y[col] + 2, curvesW, curvesH);
    FCurvesImage->show();
    FCurvesImage->update();
    y[col] += curvesH + 5;
    ++placed;
  } else {
    FCurvesImage->hide();
  }
  // The last place where a column can end: the colour circle and all panels after it share one
  // column.
  columnBreak();
  if (shown(TAnalyzerPanel::ColorCircle)) {
    FColorCircleImage->show();
    // With room for both, 256 and 256, the circle goes to the right of the curves. As y has
    // already moved past the curves, their height and gap are taken off again, and the column
    // grows no further.
    if (curves && FCurvesImage->x() == left && colW > 511) {
      FColorCircleImage->move(left + FCurvesImage->width(), y[col] - FCurvesImage->height() - 5);
    } else {
      FColorCircleImage->move(left, y[col]);
      y[col] += std::min(kGraphWidth, colW);
    }
    // In a narrow column the circle becomes a square of the column's width, in step with the
    // height added above.
    if (colW < kGraphWidth)
      FColorCircleImage->resize(colW, colW);
    else
      FColorCircleImage->resize(outer, kGraphWidth);
  } else {
    FColorCircleImage->hide();
  }
  FAveragesPanel->move(left, y[col]);
  {
    // The read-outs narrow with a narrow column.
    const int averagesW = std::min(kGraphWidth, colW);
    FAveragesPanel->resize(averagesW, FAveragesPanel->height());
    for (TQelColorWatch* w : FAverageWatches) {
      w->resize(std::min(kAverageWatchWidth, averagesW), w->height());
      // A watch too narrow for the plate it is compared with shows its own
      // plate and numbers alone.
      if (const bool fits = w->Plate2()->geometry().right() < w->width(); w->ShowSecondColorPlate() != fits)
        w->SetShowSecondColorPlate(fits);
    }
  }
  if (averages) {
    FAveragesPanel->resize(FAveragesPanel->width(), 100);
    FAveragesPanel->show();
    y[col] += 100;
  } else {
    FAveragesPanel->resize(FAveragesPanel->width(), 0);
    FAveragesPanel->hide();
  }
  if (shown(TAnalyzerPanel::ColorSort)) {
    // Needs the averages in this same column and 512 pixels of width; the strip then stands beside
    // them and adds no height. Otherwise it takes 50 pixels below.
    if (averages && FAveragesPanel->x() == left && colW > 511) {
      FColorSortImage->move(left + 256, FAveragesPanel->y());
    } else {
      FColorSortImage->move(left, y[col]);
      y[col] += 50;
    }
    FColorSortImage->resize(std::min(kSortStripWidth, colW), FColorSortImage->height());
    FColorSortImage->show();
    FColorSortImage->SetPicture(FHost->Picture(TAnalyzerPicture::ColorSort));
    FColorSortImage->update();
  } else {
    FColorSortImage->hide();
  }
  FStatisticsPanel->move(left, y[col]);
  FStatisticsPanel->setVisible(shown(TAnalyzerPanel::LutStatistics));
  if (shown(TAnalyzerPanel::LutStatistics)) {
    // The panel has to be placed at the column's width before its height is read in the next line.
    PlaceStatisticsPanel(colW);
    y[col] += StatisticsPanelHeight();
  }
  if (shown(TAnalyzerPanel::GradientAnalyzer)) {
    FGradientPanel->move(left, y[col]);
    // Narrowing can move the read-outs under the picture and make the panel higher, so its height
    // is taken only afterwards.
    PlaceGradientPanel(colW);
    y[col] += FGradientPanel->height() + 2;
    FGradientPanel->show();
    FGradientImage->SetPicture(FHost->Picture(TAnalyzerPicture::GradientAnalyzer));
    FGradientImage->update();
  } else {
    FGradientPanel->hide();
  }
  // The swatch box is at most as wide as the first column, so beside further columns it only has
  // to clear the first. With one column, or a first one below full width, it goes under the taller
  // of the first two.
  const int boxTop = (w0 < kPanelWidth || n < 2) ? std::max(y[0], y[1]) : y[0];
  FSwatchBox->move(0, boxTop);
  const bool swatches = shown(TAnalyzerPanel::ColorSwatches);
  FSwatchBox->setVisible(swatches);
  if (swatches) {
    y[0] = boxTop;
    const int added = FSwatches->Arrange(FSwatchBox->width(), FSwatchBox->verticalScrollBar()->value());
    // FSwatchBox does not size its content itself; it must be made as high as the rows that
    // Arrange reports, and at least one pixel.
    FSwatchContent->resize(FSwatchBox->width(), std::max(added + 1, 1));
    y[0] += added;
    if (FSwatches->SwatchCount() == 0) {
      FSwatchesText = "No color swatches";
      // Room for the line of text that replaces the swatches.
      y[0] += 15;
    } else {
      FSwatchesText.clear();
    }
    y[0] += 10;
    // As high as its rows: the panels scroll, not the swatches alone.
    FSwatchBox->resize(FSwatchBox->width(), std::max(y[0] - boxTop, 30));
  }
  const int contentHeight = std::max({y[0], y[1], y[2]});
  int h = contentHeight + PanelsTop;
  // A set DesktopHeight takes precedence over the primary screen. Without either, the large number
  // means no limit in practice.
  const int desktop = DesktopHeight > 0 ? DesktopHeight
                      : QGuiApplication::primaryScreen()
                          ? QGuiApplication::primaryScreen()->availableGeometry().height()
                          : 100000;
  // Leaves 80 pixels of the desktop free, however many panels are shown.
  h = std::min(h, desktop - 80);
  // As high as the panels, wanted; as low as the switch rows and a strip of
  // the panels at least, the rest scrolling. The room it stands in may be
  // higher (a tab beside a higher tool window).
  const int previousMax = FMaxHeight;
  // The height at which nothing scrolls, unless the desktop limit cut it: a content of 700 under a
  // PanelsTop of 26 wants 731.
  FMaxHeight = h + kContentMargin;
  // Laid out at another width (a narrow pass while a window settles, a
  // column that wraps its switches), the height it asks for is no new wish:
  // a room kept from the last run would otherwise shrink or grow with it.
  const bool sameWidth = std::exchange(FArrangedWidth, width()) == width();
  // (Rows its switches wrap onto in a narrow window take that strip's
  // room: its least height does not change with its width.)
  FMinHeight = std::min(h, std::min(PanelsTop, kTwoRowsTop) + kLeastPanelsHeight) + kContentMargin;
  // This can resize the window at once. FArranging is still set, so FormResize neither takes it
  // for the user's choice of height nor recomputes.
  setMinimumHeight(FMinHeight);
  FContent->resize(clientW, contentHeight + kContentMargin);
  FScroll->setGeometry(0, PanelsTop, width(), std::max(height() - PanelsTop, 0));
  ContentHeight = h;
  // Cleared before the signal and the second pass below: with the flag still set, the nested
  // ArrangePanels would return at once.
  FArranging = false;
  // Announced only when the wanted height changed while the width stayed the same, so a change of
  // width alone asks for no new height.
  if (FMaxHeight != previousMax && sameWidth) emit ContentSizeChanged();
  // The scroll bar came or went: the columns are laid out again without or
  // with its width.
  const bool scrolling = contentHeight + 5 > height() - PanelsTop;
  // FRearranging allows a single extra pass. Without it, panels that fit without the scroll bar
  // but not beside it would switch the bar on and off without end.
  if (scrolling != FScrolling && !FRearranging) {
    FScrolling = scrolling;
    FRearranging = true;
    ArrangePanels();
    FRearranging = false;
  }
}

// Finds a size for the window within the given room by trying the widths out on the window itself,
// narrowest first. The window is left laid out at the last width tried, so this is not a mere
// query.
QSize TVantorelAnalyzerForm::ContentSizeFor(const QSize& most) {
  // It asks for its two rows' width at least: narrower it stands only where
  // the window it is docked in has no more room to give it.
  const int least = std::max(minimumWidth(), kTwoRowsWidth);
  // The first width is the one-row width cut to the room: 642 with enough room, 500 when most is
  // 500 wide, and 342 when it is only 300.
  std::vector<int> widths = {std::clamp(kOneRowWidth, least, std::max(most.width(), least))};
  // Every column as wide as a panel: two columns from 1024 pixels on,
  // three from 1550.
  if (most.width() >= 1024) widths.push_back(1024);
  if (most.width() >= 1550) widths.push_back(1550);
  int chosen = widths.front();
  for (int w : widths) {
    chosen = w;
    resize(w, std::max(height(), FMinHeight));
    // Called directly because Qt puts off the resize event of a hidden window, and a resize to the
    // same size sends none; the layout has to be ready before ArrangePanels measures.
    LayOutForWidth();
    ArrangePanels();
    // Stops at the first width whose panels fit the height whole; if none does, the widest stays
    // chosen and the panels scroll.
    if (FMaxHeight <= most.height()) break;
  }
  // The height never goes below FMinHeight, even where the room is lower.
  return {chosen, std::max(std::min(FMaxHeight, most.height()), FMinHeight)};
}

// Wide enough for the longest label in the current font. The painted strip, the labels and the
// position lines all take their offset from here, so they stay in step.
int TVantorelAnalyzerForm::WaveformScaleWidth() const {
  return std::max<int>(::WaveformScaleWidth,
                       QFontMetrics(WaveformScaleFont()).horizontalAdvance(QStringLiteral("100%")) + 6);
}

QFont TVantorelAnalyzerForm::WaveformScaleFont() const { return font(); }

uint32_t TVantorelAnalyzerForm::WaveformScaleInk() {
  return TextColourReadableOn(0x805830, 0x000000, ReadableTextContrast);
}

// Places each label centred on its row and leaves out those that do not fit. Earlier entries win,
// so the order of the list is the order of importance.
std::vector<TVantorelAnalyzerForm::TScaleLabel> TVantorelAnalyzerForm::WaveformScaleLabels() const {
  std::vector<TScaleLabel> labels;
  if (!FWaveformImage) return labels;
  const QFontMetrics metrics(WaveformScaleFont());
  // The picture is one row shorter than the control and drawn a pixel in.
  const int H = FWaveformImage->height(), h = H - 1, c = h - 5, a = h - 4;
  const int right = WaveformScaleWidth() - 5;
  // The ends first, then the middle, then the rest: a crowded scale keeps
  // those.
  const std::pair<const char*, int> rows[] = {{"100%", 0},           {"0%", c},
                                              {"50%", a * 50 / 100}, {"80%", a * 20 / 100},
                                              {"20%", a * 80 / 100}, {"60%", a * 40 / 100},
                                              {"40%", a * 60 / 100}, {"LR", c * 83 / 1023},
                                              {"LR", c * 959 / 1023}};
  for (const auto& [text, row] : rows) {
    const QString t = QString::fromLatin1(text);
    const int w = metrics.horizontalAdvance(t), lh = metrics.height();
    QRect box(right - w, row + 1 - lh / 2, w, lh);
    // Keeps the end labels inside the control: with text 15 high, 100% would start at -6 and is
    // moved to 1, and 0% moves up from 189 to 185.
    box.moveTop(std::clamp(box.top(), 1, std::max(1, H - 1 - lh)));
    // Widening each placed box by one row above and below keeps a gap between labels. In the same
    // example the upper LR would start at 9, inside the 100% label, and is dropped.
    const bool crowded = std::any_of(labels.begin(), labels.end(),
                                     [&](const TScaleLabel& l) { return l.Box.adjusted(0, -1, 0, 1).intersects(box); });
    if (!crowded && box.left() >= 1) labels.push_back({t, box});
  }
  return labels;
}

// Draws the scale first and then marks the picked pixel: a horizontal dotted line at each
// channel's level, and vertical lines at its place across the picture.
void TVantorelAnalyzerForm::PaintWaveformOverlay(QPainter& p) {
  if (!FHost) return;
  const int W = FWaveformImage->width(), H = FWaveformImage->height();
  const int scale = WaveformScaleWidth();
  // The scale's labels in the window's font over the picture's own small
  // glyphs.
  p.save();
  p.fillRect(QRect(1, 1, scale - 4, H - 2), Qt::black);
  p.setFont(WaveformScaleFont());
  p.setPen(ColorToQColor(WaveformScaleInk()));
  for (const TScaleLabel& label : WaveformScaleLabels())
    p.drawText(label.Box, Qt::AlignRight | Qt::AlignVCenter, label.Text);
  p.restore();
  const uint32_t picked = FHost->PickedColor();
  QPen pen(Qt::DotLine);
  // Combines the line colours bitwise with what is already drawn, so the waveform stays visible
  // through the lines.
  p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  const QColor colors[3] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
  for (int k = 0; k < 3; ++k) {
    const int c = (picked >> (16 - 8 * k)) & 0xFF;
    pen.setColor(colors[k]);
    p.setPen(pen);
    // Level 255 lies at the top row 0 and level 0 at H - 2; in a control 201 high, 128 comes to
    // row 99.
    const int yy = (H - 2) * (255 - c) / 255;
    p.drawLine(0, yy, W, yy);
  }
  pen.setColor(Qt::white);
  p.setPen(pen);
  // Maps the pixel's column in the viewer to the picture's width without the scale. The lower
  // bound of 1 avoids a division by zero when the viewer has no width.
  const int d = FHost->PickedX() * (W - scale) / std::max(FHost->ViewerWidth(), 1);
  if (!WaveformParade) {
    p.drawLine(d + scale, 0, d + scale, H);
  } else {
    // The parade shows three plots side by side, each a third as wide, so the same column is
    // marked once in every plot.
    const int d1 = d / 3 + scale;
    for (int x : {d1, d1 + (W - scale) / 3, d1 + (W - scale) * 2 / 3}) p.drawLine(x, 0, x, H);
  }
}

// Marks the picked colour in the gradient picture: c3 gives the vertical line, and c1 and c2 the
// two horizontal ones for hue and saturation.
void TVantorelAnalyzerForm::PaintGradientOverlay(QPainter& p) {
  if (!FHost || !FGradient) return;
  const uint32_t picked = FHost->PickedColor();
  float c1, c2, c3;
  FGradient->Forward(((picked >> 16) & 0xFF) / 255.0f, ((picked >> 8) & 0xFF) / 255.0f, (picked & 0xFF) / 255.0f, c1,
                     c2, c3);
  const int W = FGradientImage->width(), H = FGradientImage->height();
  QPen pen(Qt::white, 1, Qt::DotLine);
  p.setPen(pen);
  // The picture is 256 wide unshrunk and this painter is not scaled, so the position is: c3 of 0.5
  // at a scale of 0.5 gives 63.75, rounded to 64.
  const int x = static_cast<int>(RoundHalfEven(c3 * 255.0 * FGradientImage->Shrink()));
  p.drawLine(x, 0, x, H);
  // Despite their names, these two results serve as rows here, with the picture's height as the
  // range.
  const int y1 = FGradient->HueToX(H, c1);
  // A colour without saturation has no hue to mark, so c2 has to be above zero; a negative row is
  // skipped as well.
  if (y1 >= 0 && c2 > 0) p.drawLine(0, y1, W, y1);
  const int y2 = FGradient->SaturationToX(H, c2);
  if (y2 > 0) p.drawLine(0, y2, W, y2);
}
