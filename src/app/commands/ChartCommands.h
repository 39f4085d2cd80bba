#pragma once
// The colour chart on the main window: the panel's controls and read-outs,
// the lattice of dots laid over the image view, the chart type selector,
// detection, sampling with the Delta E read-outs, the exposure taken from
// the chart, the popup menu's commands and the swatches made from the
// chart. It works on the document, the chart table and the pages it is
// handed; what another part must do (show a note, change page, edit the
// work image, run the match, ...) it says by its signals.

#include <QAction>
#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TCommandTable;
class QWidget;
class TAnalyzerView;
class TCLGridPage;
class TChartPanel;
class TImageWithZoom;
class TTessellonTable;
class TTransformPage;
class TVantorelDocument;
struct TChartDeltaEReadout;
struct FIBITMAP;
struct TColorPairs;
struct TEditorToolControls;

// One included patch of the chart measurement export.
struct TChartMeasurement {
  double Reference = 0;       // the patch's reference value
  std::string SampledText;    // the sampled colour as text
  std::string ReferenceText;  // the reference colour as text
  double SampledLinear = 0;   // the sampled value made linear by the working space's curve
};

class TChartCommands : public QObject {
  Q_OBJECT

public:
  // What the chart reads and works on, kept by whoever makes it.
  struct TContext {
    TVantorelDocument& Doc;
    // The reference table; the match reads it too.
    TTessellonTable& Table;
    TChartPanel& Panel;
    // The analyzer: the swatch list the chart fills and reads.
    TAnalyzerView& Analyzer;
    // The tool selector (read when a command runs: it is made later).
    const TEditorToolControls& Tools;
    // The A/B page; the C/L page is made after the chart, so the holder of
    // its pointer is read when the lines are drawn.
    TTransformPage* ABPage;
    TCLGridPage* const& CLPage;
    // The image view and its menu items ("Color Chart points", "Show
    // before", "Split compare"); any may be null.
    TImageWithZoom* View;
    QAction* ChartPoints;
    QAction* ShowBefore;
    QAction* SplitCompare;
    // The work image's metadata (the exposure of the export), the folder
    // the file dialogs open in, the corners of the command line's chart
    // switch.
    const std::shared_ptr<FIBITMAP>& Metadata;
    const std::string& ImageFolder;
    const std::array<int32_t, 8>& CommandLineCorners;
    // Owns the dialogs.
    QWidget* Window;
    // Where the panel's pop-up items are made.
    TCommandTable& Commands;
  };

  explicit TChartCommands(const TContext& context, QObject* parent = nullptr);
  ~TChartCommands() override;

  void ShowExperimentalChartControls();
  // What the command line's chart switches ask: the chart type and the
  // matching mode by their numbers (out of range: unchanged), the corners
  // it read pinned and the dots between following them.
  void SelectChartType(int32_t type);
  void SelectMatchingMode(int32_t mode);
  void PinCommandLineCorners();
  // The rows of the command line's chart switches and of the verb
  // "SetChartExposureShift".
  void AddCommandLineRows(TCommandTable& commands);
  // The included patches for the measurement export (reference L*, the
  // sample and the reference as text, the sample's mean in linear light).
  bool ChartMeasurements(std::vector<TChartMeasurement>& patches, double& exposure);
  // The patches' lines over the A/B boxes (samples through "Transform A/B")
  // and the C/L boxes (through "Transform All") while "Color Chart points"
  // is checked, and the four boxes repainted.
  void UpdateChartPlaneLines();
  bool ChartToolSelected() const;
  void UpdateChartOverlayControls();
  void UpdateColorCheckerGridBackground();
  void InitializeColorCheckerGrid();
  void ColorCheckerGridEditResetGlyphSwitchClick(bool shift);
  // True when the chart finder placed the grid; otherwise it says why.
  bool DetectChart();
  // "Matching: N%" in the Delta E label; repaints and runs pending events
  // at most every 50 ms.
  void ShowMatchingProgress(int32_t percent);
  bool LoadTessellonFile(const std::filesystem::path& fileName, bool showErrors = true);
  void ColorCheckerTypeComboBoxChange();
  // The patch of the current dot, -1 without one.
  int32_t ChartCurrentPatch() const;
  void UpdatePatchNeutralLabel();
  // Samples the pairs (UpdateColorCheckerStatistics); false for swatches.
  bool SampleChartPairs(TColorPairs& pairs);
  void CalculateColorCheckerDeltaE();
  void DeltaELabelClick(bool shift);
  void SetExposureFromChart(bool toReference);
  void ColorCheckerRotateClick(int32_t tag);
  void TessellonPopupMenuGlyphSwitchClick();
  void TessellonExposureCompensationMenuItemClick();
  void TessellonPatchNeutralLabelClick();
  void ChartWhitePointClick(int32_t which);
  void ColorCheckerGridEditAddWatchGlyphSwitchClick(bool shift);
  void ChartApplyBlackWhitecompensationtoimageClick();
  void MenuChartSampleMapClick(bool whites);
  // The colours the watch's plates hand over (0x00RRGGBB): the selected
  // patch's reference and its sampled colour; false without a selected
  // patch.
  bool SelectedPatchColours(uint32_t& reference, uint32_t& sampled) const;

signals:
  // "Match" with the keys held.
  void MatchWanted(bool shift, bool alt, bool ctrl);
  // The chart tool is placed on the work image: neither the reference nor
  // the comparison may show instead.
  void WorkImageWanted();
  void ToolCursorsStale();
  void Note(const std::string& text);
  // The pages must show the chart's points anew.
  void PagesStale();
  // Edit changes the work image in place (true when it did); whoever
  // shows the image runs it with the renderer stopped.
  void WorkImageEditWanted(const std::function<bool()>& edit);
  // A new chart white point: the Lab transforms follow it.
  void LabTransformsStale();
  // A press and its release on a plate of the selected-colour watch: the
  // colour (0x00RRGGBB) goes to the on-image tool as a picked colour, the
  // reference as a target (it passes through no stage).
  void ColorSourcePressed(uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers keys, bool isTarget, int x,
                          int y, QPoint screen);
  void ColorSourceReleased(uint32_t color, Qt::KeyboardModifiers keys);

private:
  void ConnectPanel();
  void ConnectSelectedColorWatch();
  void ShowSelectedColours(const TChartDeltaEReadout& readout);
  // The chart type selector's items.
  bool ChartTypeFromTemplate(int32_t customIndex, int32_t cardIndex);
  bool ChartTypeCustom();
  void ChartTypeLoad(int32_t customIndex);
  void ChartTypeSave(int32_t customIndex);
  void ChartTypeChanged();
  void ChartToolChanged();
  // The selector moved by a command, without its change handling.
  void SelectTypeSilently(int32_t index);
  // "Show before" without the split comparison: the overlay and the Delta E
  // read the unprocessed image.
  bool ShowingBefore() const;

  TVantorelDocument& FDoc;
  TTessellonTable& FTable;
  TChartPanel& FPanel;
  TAnalyzerView& FAnalyzer;
  const TEditorToolControls& FTools;
  QPointer<TTransformPage> FABPage;
  TCLGridPage* const& FCLPage;
  TImageWithZoom* FView;
  QPointer<QAction> FChartPoints;
  QPointer<QAction> FShowBefore;
  QPointer<QAction> FSplitCompare;
  const std::shared_ptr<FIBITMAP>& FMetadata;
  const std::string& FImageFolder;
  const std::array<int32_t, 8>& FCommandLineCorners;
  QWidget* FWindow;
  // The panel goes with the view's parent; the grid box's handlers are
  // taken back only while it is there.
  QPointer<TChartPanel> FPanelAlive;
  void CreatePopupRows(TCommandTable& commands);
  // UpdateChartOverlayControls is running.
  bool FPlacingOverlay = false;
  // The display and Lab transforms the watch reads its colours through.
  std::shared_ptr<const void> FWatchTransforms;
  // The colour a plate handed over at its press, until the release.
  std::optional<uint32_t> FPressedColour;
};
