#pragma once
// The analyzer window: measurements of the working image and of the current
// LUT in up to ten panels (histogram, waveform or RGB parade, vectorscope,
// averages, colour swatches, colour sort strip, colour circle, LUT curves,
// LUT statistics, gradient analyzer). The main window computes the data and
// fills the pictures through TAnalyzerHost, and gives the window its place
// (a dock of its own); this window holds the panels, their switches and
// options, lays them out in one to three columns, tells how much room they
// need, and turns mouse actions on its pictures into option changes, colour
// picks or swatch edits.

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Samples.h"
#include "controls/AnalyzerHost.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/QelImage.h"
#include "controls/ToolWindowPlacement.h"
#include "platform/TBitmap.h"

class QAction;
class QLabel;
class QMenu;
class QPainter;
class QScrollArea;
class TGlyphSwitch;
class TQelRadioGroup;

// A picture panel of the analyzer: the control set's image panel that also
// reports presses, moves, releases and clicks; a draggable one turns a left
// drag into DragX.
class TAnalyzerImage : public TQelImage {
  Q_OBJECT

public:
  explicit TAnalyzerImage(QWidget* parent = nullptr);

  bool Draggable = false;
  int32_t DragX = 0;
  // The panel's width at which it shows its picture as it is (0: any). A
  // narrower panel draws it shrunk in proportion (a narrow window shows it
  // whole); a pick reads the picture at ToPicture of the pointer.
  int32_t FullWidth = 0;
  // The panel's pixels per picture pixel: below 1 only where it shrinks.
  double Shrink() const;
  // A point of the panel in the picture's pixels.
  QPoint ToPicture(QPoint at) const;

  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown, OnMouseUp;
  std::function<void(QPoint)> OnMouseMove;
  std::function<void()> OnClick, OnDragged;
  // Drawn over the picture after each paint.
  std::function<void(QPainter&)> OnPaintOverlay;
  // A new picture of that size (black), or a copy of an image.
  void SetPictureSize(int32_t width, int32_t height);
  void SetPicture(const TImage32& image);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  bool FLeftDown = false;
  int FDragFrom = 0;
};

class TVantorelAnalyzerForm : public QWidget, public TToolContent {
  Q_OBJECT

public:
  TVantorelAnalyzerForm(TAnalyzerHost* host, const TGradientAnalyzerView* gradient, QWidget* parent = nullptr);
  ~TVantorelAnalyzerForm() override;

  // State read by the main window's analysis.
  TSample32Holder RedHistogram, GreenHistogram, BlueHistogram;
  int32_t VectorscopeSize = 256;
  bool VectorscopeCube = false;
  int32_t VectorscopeZoom = 0;
  bool WaveformParade = false;
  bool FollowContentHeight = false;
  int32_t CircleLevel = 255;
  int32_t CircleDragY = 0;
  bool CircleDragging = false;
  int32_t RestoringBounds = 0;
  int32_t HistogramWidth = 256;
  int32_t PanelsTop = 26;
  int32_t ContentHeight = 0;

  // Layout.
  void ArrangePanels();
  void FormResize();
  void FormShow();
  // The desktop height that caps the window's content (tests set it).
  int32_t DesktopHeight = 0;
  // The room it asks for within Most: one column as wide as its switches
  // need in one row, as far as Most allows; two or three columns where the
  // panels do not stand in Most's height and its width holds them; as high
  // as its panels, the rest scrolling; never narrower than its switches in
  // two rows. The window takes that width, and may narrow it down to the
  // least width (the switches wrapping onto more rows) where it has no
  // more room.
  QSize ContentSizeFor(const QSize& most) override;
  // The height its panels need (capped below the desktop's).
  int32_t WantedHeight() const { return FMaxHeight; }

  // A swatch's delete box asks for this; it runs from the event loop.
  void UpdateUI();
  void PostUpdateUI();

  // Switches and menu items.
  TGlyphSwitch* PanelSwitch(TAnalyzerPanel panel) const { return FSwitches[static_cast<size_t>(panel)]; }
  TGlyphSwitch* PopupMenuSwitch() const { return FPopupSwitch; }
  void PanelSwitchClick(TAnalyzerPanel panel);
  // 0 RGB, 1 Luminance, 2 Saturation, 3 Saturation / Lum, 4 Hue; -1 none.
  int HistogramKind() const;
  QAction* HistogramItem(int kind) const { return FHistogramItems[static_cast<size_t>(kind)]; }
  void AnalyzerHistogramRGBClick();
  QAction* WaveformX2Item() const { return FWaveformX2; }
  void AnalyzerWaveformRGBParadex2Click();
  QAction* ColorCirclePlaneItem() const { return FColorCirclePlane; }
  QAction* VectorscopeYUVCubeItem() const { return FVectorscopeYUVCube; }
  QAction* CurvesGrayscaleOppositeItem() const { return FCurvesGrayscale; }
  QAction* CurvesLockToNeutralItem() const { return FCurvesLockToNeutral; }
  QMenu* PopupMenu() const { return FPopupMenu; }
  // Filled by the main window from its recent swatch files.
  QMenu* RecentSwatchesMenu() const { return FRecentSwatchesMenu; }
  // The colour shapes of the statistics panel: maximum amplification, cast,
  // variability.
  QWidget* StatisticShape(int index) const { return FStatisticShapes[static_cast<size_t>(index)]; }
  // The statistics text, and the gradient panel's six labels: lower hue,
  // hue range, upper hue, lower saturation, saturation range, upper
  // saturation.
  QLabel* LutStatisticLabel() const { return FStatisticLabel; }
  // The picker's variability line ("Variability Hue: ...").
  QLabel* VariabilityLabel() const { return FVariabilityLabel; }
  QLabel* GradientLabel(int index) const { return FGradientLabels[static_cast<size_t>(index)]; }

  TQelRadioGroup* ModeRadioGroup() const { return FModeGroup; }
  TQelRadioGroup* SourceRadioGroup() const { return FSourceGroup; }

  // Panels.
  TAnalyzerImage* HistogramImage() const { return FHistogramImage; }
  TAnalyzerImage* WaveformImage() const { return FWaveformImage; }
  // The waveform's scale as the window writes it over the picture's label
  // column: the column's width (as wide as its labels need), their font and
  // each label with its box in the waveform control's pixels, whole inside
  // the control; a label that would run into another is left out.
  int WaveformScaleWidth() const;
  QFont WaveformScaleFont() const;
  struct TScaleLabel {
    QString Text;
    QRect Box;
  };
  std::vector<TScaleLabel> WaveformScaleLabels() const;
  // The labels' ink: the scale's blue, light enough to read on black.
  static uint32_t WaveformScaleInk();
  TAnalyzerImage* VectorscopeImage() const { return FVectorscopeImage; }
  TAnalyzerImage* CurvesImage() const { return FCurvesImage; }
  TAnalyzerImage* ColorCircleImage() const { return FColorCircleImage; }
  TAnalyzerImage* ColorSortImage() const { return FColorSortImage; }
  TAnalyzerImage* GradientAnalyzerImage() const { return FGradientImage; }
  QWidget* AveragesPanel() const { return FAveragesPanel; }
  TQelColorWatch* ColorWatch(int index) const { return FAverageWatches[static_cast<size_t>(index)]; }
  QWidget* LutStatisticsPanel() const { return FStatisticsPanel; }
  QWidget* GradientAnalyzerPanel() const { return FGradientPanel; }
  QScrollArea* SwatchesBox() const { return FSwatchBox; }
  TAnalyzerSwatches& Swatches() { return *FSwatches; }
  const std::string& SwatchesBoxText() const { return FSwatchesText; }

  // The colour circle's level drag (Sender false: the menu's redraw).
  void ColorCircleMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint at);
  void ColorCircleMouseMove(QPoint at, bool fromPicture);
  void ColorCircleMouseUp(Qt::MouseButton button, QPoint at);
  void VectorscopeMouseDown(Qt::MouseButton button);

signals:
  // The panels' height (WantedHeight) changed at the width the window
  // stands at (a panel shown or hidden): whoever gives the window its room
  // may follow it.
  void ContentSizeChanged();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  void Recompute(int vectorscopeOnly);
  uint32_t PixelOf(TAnalyzerPicture picture, QPoint at) const;
  void PaintWaveformOverlay(QPainter& painter);
  void PaintGradientOverlay(QPainter& painter);
  int OuterWidth() const;
  // The pictures' widths and the switch rows for the window's width.
  void LayOutForWidth();
  // The switch rows at the window's width, and PanelsTop under them.
  void PlaceSwitches();
  // The statistics panel: its titles and every line of the report.
  int StatisticsPanelHeight() const;
  void PlaceStatisticsPanel(int width);
  // The gradient panel: its picture and read-outs in a column that wide.
  void PlaceGradientPanel(int width);
  // The panels, in a scroll area under the switch rows.
  QScrollArea* FScroll = nullptr;
  QWidget* FContent = nullptr;
  bool FScrolling = false;
  bool FRearranging = false;

  TAnalyzerHost* FHost;
  const TGradientAnalyzerView* FGradient;
  std::array<TGlyphSwitch*, AnalyzerPanelCount> FSwitches{};
  TGlyphSwitch* FPopupSwitch = nullptr;
  TQelRadioGroup* FModeGroup = nullptr;
  TQelRadioGroup* FSourceGroup = nullptr;
  TAnalyzerImage *FHistogramImage, *FWaveformImage, *FVectorscopeImage, *FCurvesImage, *FColorCircleImage,
      *FColorSortImage, *FGradientImage;
  QWidget* FAveragesPanel = nullptr;
  std::array<TQelColorWatch*, 3> FAverageWatches{};
  QWidget* FStatisticsPanel = nullptr;
  QWidget* FGradientPanel = nullptr;
  QScrollArea* FSwatchBox = nullptr;
  QWidget* FSwatchContent = nullptr;
  std::unique_ptr<TAnalyzerSwatches> FSwatches;
  std::string FSwatchesText;
  QMenu* FPopupMenu = nullptr;
  QMenu* FRecentSwatchesMenu = nullptr;
  std::array<QWidget*, 3> FStatisticShapes{};
  QLabel* FStatisticLabel = nullptr;
  QLabel* FVariabilityLabel = nullptr;
  std::array<QLabel*, 6> FGradientLabels{};
  std::array<QAction*, 5> FHistogramItems{};
  QAction *FWaveformX2, *FColorCirclePlane, *FVectorscopeYUVCube, *FCurvesGrayscale, *FCurvesLockToNeutral;
  int32_t FMinHeight = 0, FMaxHeight = 0;
  // The width the panels were last arranged at: a height that changes with
  // the width alone is the room's doing, not a change of the panels.
  int32_t FArrangedWidth = -1;
  bool FArranging = false;
};
