#pragma once
// The chart panel of the main window and the overlay of dots laid over the
// image view: the panel's controls (chart type and matching mode selectors,
// read-outs, commands and the chart popup menu) and the state the chart
// commands keep between calls (exposure shift, Delta E formula and display,
// the pairs of the last Delta E, the compensation results). The chart
// commands (ChartCommands.cpp, ChartMatchCommands.cpp) work on it;
// what they decide without widgets is here as plain functions.

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "matching/ChartColour.h"
#include "matching/ChartDeltaE.h"
#include "matching/ChartMatchModes.h"
#include "colour/ColorModelPreferences.h"
#include "matching/ChartSampling.h"

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QBoxLayout;
class QEvent;
class TDisplacementGridBox;
class TQelColorWatch;


// ---- the patches' lines over the grid planes ----

// A patch's line over a grid plane: from its reference colour to where its
// sampled colour lands after the grid, both in the working model's L, A, B.
struct TChartPatchLine {
  float RefL = 0, RefA = 0, RefB = 0;
  float SampleL = 0, SampleA = 0, SampleB = 0;
};
// The lines of the sampled patches whose reference lightness is above 0;
// Stage (when computed) carries the samples through the grid.
std::vector<TChartPatchLine> ChartPatchLines(const TColorPairs& pairs, const TTessellonTable& table,
                                             const T3DLut* stage, TColorModelConverter forward);

// ---- the chart type selector ----

// The items after the built-in cards, recognised from the end of the list.
enum class TChartTypeKind { Template, Custom, Load, Save, Swatches, None };
struct TChartTypeItem {
  TChartTypeKind Kind = TChartTypeKind::None;
  int32_t Template = -1;  // the card's index for Template
};
// What item Index of a selector of Count items is.
TChartTypeItem ChartTypeItemAt(int32_t index, int32_t count);
// The selector's texts: the cards, "Custom", "Load...", "Save...", "Color swatches".
std::vector<std::string> ChartTypeItems();
inline constexpr const char* ChartMatchingModeItems =
    "White balance;Matrix;Offsets+Matrix;Curves;Curves+Matrix;A/B;3DLUT;Curves+3DLUT";
inline constexpr int32_t DefaultChartMatchingMode = 6;

// The tool selector's item of the chart tool.
inline constexpr int32_t ChartToolItem = 7;
// The overlay shows while the chart tool is selected, the space bar is not
// held and the chart is not the swatches.
constexpr bool ChartOverlayShown(bool chartTool, bool spaceHeld, bool swatches) {
  return chartTool && !spaceHeld && !swatches;
}
// The panel shows with the chart tool, with the selector parked on it
// (item index -8) or while pinned.
constexpr bool ChartPanelShown(bool chartTool, int32_t toolItemIndex, bool pinned) {
  return chartTool || toolItemIndex == -8 || pinned;
}

// The answer to "Number of grid columns:" (or rows): 1..50, else nothing.
std::optional<int32_t> CustomLatticeSide(const std::optional<std::string>& answer);
// 76 -> 94 -> 2000 -> 76.
TDeltaEFormula NextDeltaEFormula(TDeltaEFormula formula);
// "Reference exposure shift: 0.50 ..." for the popup item.
std::string ExposureShiftMenuCaption(double shift);

// ---- progress of long matching commands ----

// Lets a repaint through at most every 50 ms.
class TChartProgressThrottle {
public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  explicit TChartProgressThrottle(TClock clock = {});
  // True when the last true answer is 50 ms old or there was none.
  bool Due();
  void Reset() { FLast.reset(); }

private:
  TClock FClock;
  std::optional<std::chrono::steady_clock::time_point> FLast;
};

// ---- questions the panel asks (tests answer them) ----
// In a run nobody attends they take the answer of UnattendedAnswer: their
// Yes, or the number typed, changes something.

// An input box: the text typed, nothing when cancelled.
using TChartInputProc =
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                             const std::string& value)>;
TChartInputProc SetChartInputProc(TChartInputProc proc);
std::optional<std::string> ChartInputQuery(const std::string& caption, const std::string& prompt,
                                           const std::string& value);
// A Yes/No/Cancel box: 1 Yes, 0 No, -1 Cancel.
using TChartYesNoCancelProc = std::function<int(const std::string& caption, const std::string& text)>;
TChartYesNoCancelProc SetChartYesNoCancelProc(TChartYesNoCancelProc proc);
int ChartYesNoCancel(const std::string& caption, const std::string& text);

// ---- the panel ----

class TChartPanel : public QWidget {
public:
  explicit TChartPanel(QWidget* parent = nullptr);
  ~TChartPanel() override;

  // ---- controls (made by the constructor, children of the panel) ----
  QComboBox* ColorCheckerTypeComboBox = nullptr;
  QComboBox* ColorCheckerMatchingModeComboBox = nullptr;
  QPushButton* ColorCheckerGridEditDoneGlyphSwitch = nullptr;
  QPushButton* ColorCheckerGridEditResetGlyphSwitch = nullptr;
  QPushButton* ColorCheckerMatchGlyphSwitch = nullptr;
  QPushButton* ColorCheckerRotateCWGlyphSwitch = nullptr;
  QPushButton* ColorCheckerRotateCCWGlyphSwitch = nullptr;
  QPushButton* ColorCheckerPanelPinGlyphSwitch = nullptr;  // checkable
  QPushButton* ColorCheckerGridEditAddWatchGlyphSwitch = nullptr;
  QPushButton* TessellonPopupMenuGlyphSwitch = nullptr;
  QLabel* DeltaELabel = nullptr;
  QLabel* MaxDeltaELabel = nullptr;
  QLabel* SelectedDeltaELabel = nullptr;
  QLabel* ColorCheckerExposureLabel = nullptr;
  QLabel* ColorCheckerDeviationLabel = nullptr;
  QLabel* CheckerContrastLabel = nullptr;
  QLabel* ColorCheckerNoiseLabel = nullptr;
  QLabel* TessellonPatchNeutralLabel = nullptr;
  // The selected patch: its reference ("Ref:", first plate) and its colour
  // after the current LUT ("Cur:", second plate); hidden without one.
  TQelColorWatch* ColorCheckerSelectedColorWatch = nullptr;
  static constexpr QSize SelectedColorWatchSize{220, 40};

  QMenu* TessellonPopupMenu = nullptr;
  QAction* TessellonMenuAddcolorstowatches = nullptr;
  QAction* ChartMenuAutopreserveexposure = nullptr;
  QAction* TessellonExposureCompensationMenuItem = nullptr;
  QAction* TessellonShowPatchestags1 = nullptr;
  QMenu* WhitePointMenu = nullptr;  // hidden until the experimental mode
  QAction* ChartWhitePointD50 = nullptr;
  QAction* ChartWhitePointD60 = nullptr;
  QAction* ChartWhitePointD65 = nullptr;
  QAction* ChartApplyBlackWhitecompensationtoimage = nullptr;
  QAction* MenuChartSampleblacks = nullptr;
  QAction* MenuChartSamplewhites = nullptr;
  QAction* TessellonMarkPatchesWithBigDeltaE = nullptr;

  // The overlay over the image view; its own lattice is the chart's
  // (dot column c, row r belongs to patch r * Columns + c).
  TDisplacementGridBox* ColorCheckerDisplacementGridBox = nullptr;
  T2DEnvelopeDots& Lattice() const;

  // ---- state ----
  // Stops; the references are scaled by 2 to this power.
  double ExposureShift = 0;
  TDeltaEFormula Formula = TDeltaEFormula::CIE76;
  int32_t DeltaEDisplay = 0;
  TChartWhitePoint WhitePoint = TChartWhitePoint::D50;
  // The pairs of the last Delta E and its read-outs.
  TColorPairs Pairs;
  // Their lines over the A/B and the C/L boxes while "Color Chart points"
  // is checked (empty otherwise).
  std::vector<TChartPatchLine> LinesAB, LinesCL;
  TChartDeltaEReadout Readout;
  TChartDeviation Deviation;
  std::string NoiseText;
  // "/MATCHINGSORTORDER:" of the command line.
  int32_t MatchingSortOrder = 0;
  // The last white-balance or matrix match.
  TColorPairsMatch LastMatch;
  TChartProgressThrottle ProgressThrottle;
  // Delta E runs; a call while it runs (events pumped by progress) waits.
  int32_t DeltaEDepth = 0;

  // The colour side of the chart for the current working profile and chart
  // white point, made again when either changed.
  const TChartColourSpace& Colour(const cmsCIExyY& white, const std::shared_ptr<void>& workingProfile);

  // The mode selector's item (0..7).
  TChartMatchMode MatchingMode() const;
  bool Swatches() const;

  // The panel's rows fold where it is narrow: the commands in two rows, the
  // patch's colours under the figures instead of beside them, a line of
  // figures one under another; so every text stays whole. Its height
  // follows, for the width it is offered.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // Told when the figures' texts changed the height the panel needs: the
  // window lays the bar and the view out again.
  std::function<void()> OnFoldingChanged;

protected:
  bool event(QEvent* event) override;

private:
  void CreateCommandRow(QHBoxLayout* row);
  void CreateFigureRow(QHBoxLayout* row);
  // Folds the rows for a panel Width wide; true when a row changed.
  bool FoldFor(int width) const;
  void CreatePopupMenu();
  void CreateOverlay();

  std::unique_ptr<TChartColourSpace> FColour;
  cmsCIExyY FColourWhite{};
  // Kept alive with the transforms made from it.
  std::shared_ptr<void> FColourProfile;
  QPointer<TDisplacementGridBox> FOverlay;
  // The rows that fold: the commands' two halves, the figures beside the
  // patch's colours, and each line of figures.
  QBoxLayout* FCommandRow = nullptr;
  QBoxLayout* FCommandStart = nullptr;
  QBoxLayout* FCommandEnd = nullptr;
  QBoxLayout* FFigureRow = nullptr;
  std::vector<QBoxLayout*> FFigureLines;
  // The height last asked of the window.
  int FWantedHeight = -1;
};
