// The chart's reads of the LUTs go through what the calculator published
// (the current LUT and its first stage, each a whole copy), never through
// the calculator's own stages, which its next run may be writing.

#include "app/commands/ChartCommands.h"
#include "app/commands/CommandLine.h"
#include "app/commands/CommandTable.h"

#include <FreeImage.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>

#include "app/dialogs/TetrahedralizationForm.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/MasterPage.h"
#include "app/pages/TransformPage.h"
#include "app/view/AnalyzerView.h"
#include "app/view/DisplayTransforms.h"
#include "base/ImageHolder.h"
#include "base/MiscPortable.h"
#include "colour/LibColorModels.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/ControlWidget.h"
#include "controls/DisplacementGridBox.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "controls/StyleGui.h"
#include "io/Images_FreeImage.h"
#include "matching/ChartCommands.h"
#include "matching/ChartFiles.h"
#include "matching/ChartOverlay.h"
#include "matching/ChartTemplates.h"
#include "matching/ColorPairs.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformMessages.h"

// Set by the build: where an install puts the chart finder (relative to the
// program) and where this build made it.
#ifndef VANTOREL_TESSELLON_INSTALL_DIR
#define VANTOREL_TESSELLON_INSTALL_DIR ""
#endif
#ifndef VANTOREL_TESSELLON_BUILD_DIR
#define VANTOREL_TESSELLON_BUILD_DIR ""
#endif

namespace {

constexpr const char* kLoadImageFirst = "To use this function, please load the image first.";
constexpr const char* kNoChartFound =
    "No color chart was found in the image. The grid stays where it was: drag its corners onto the chart.";
constexpr const char* kSixByFourOnly =
    "Automatic chart detection finds 6 x 4 charts only. The grid stays where it was: drag its corners onto the chart.";
constexpr const char* kChartFileFilter = "Color chart files (*.cie;*.txt)|*.cie;*.txt|*.*|*.*";
constexpr const char* kChartSaveFilter =
    "Color chart files (*.cie;*.txt)|*.cie;*.txt|Color chart image (*.png)|*.png|*.*|*.*";

// A colour 0..1 packed as 0x00BBGGRR.
uint32_t ToTColor(const TBGRAPixel128& p) {
  // Values outside 0..1 are clamped before rounding, so 1.2 becomes 255 and 0.5 becomes 128. Red
  // goes to the low byte: R 1, G 0.5, B 0 packs to 0x0080FF.
  auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return c(p.R) | (c(p.G) << 8) | (c(p.B) << 16);
}

// The same colour as 0x00RRGGBB, as the colour sources take it.
uint32_t ToRGBColour(const TBGRAPixel128& p) {
  // Swaps the outer bytes and leaves green in place: 0x0080FF becomes 0xFF8000.
  const uint32_t c = ToTColor(p);
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

QString ColourStyle(uint32_t bgr) {
  // Zero stands for "no tint" and gives an empty style sheet, which lets the label fall back to
  // its normal text colour. Other values are written low byte first, so 0x0080FF reads "color:
  // #ff8000".
  if (bgr == 0) return {};
  return QString("color: #%1%2%3")
      .arg(bgr & 0xFF, 2, 16, QChar('0'))
      .arg((bgr >> 8) & 0xFF, 2, 16, QChar('0'))
      .arg((bgr >> 16) & 0xFF, 2, 16, QChar('0'));
}

// The colour space depends on the white point and image profile held in the shared display state,
// so callers fetch it anew for each operation and do not keep it across a white point change.
const TChartColourSpace& ChartColour(TChartPanel& panel) {
  return panel.Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
}

// Clicks of the read-outs: the Delta E labels change formula or display,
// a double click on the exposure or deviation label applies the exposure.
class TChartLabelClicks : public QObject {
public:
  // The chart commands object is the filter's parent, so the filter is destroyed with it and C
  // does not outlive its target.
  TChartLabelClicks(TChartCommands& chart, TChartPanel& panel) : QObject(&chart), C(chart), P(panel) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only presses reach the commands: the labels also see events while
    // they are torn down.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
    const bool shift = KeyStateDown(VK_SHIFT);
    // Qt delivers the second press of a double click as a separate event type. A fast double click
    // on a Delta E label therefore advances the formula once, and the second press passes through
    // unhandled.
    if (type == QEvent::MouseButtonPress &&
        (watched == P.DeltaELabel || watched == P.MaxDeltaELabel || watched == P.SelectedDeltaELabel)) {
      C.DeltaELabelClick(shift);
      return true;
    }
    if (type == QEvent::MouseButtonDblClick &&
        (watched == P.ColorCheckerExposureLabel || watched == P.ColorCheckerDeviationLabel)) {
      // Shift selects the chart side: the reference exposure shift is changed instead of the
      // photo's exposure.
      C.SetExposureFromChart(shift);
      return true;
    }
    if (type == QEvent::MouseButtonPress && watched == P.TessellonPatchNeutralLabel) {
      C.TessellonPatchNeutralLabelClick();
      return true;
    }
    return false;
  }

private:
  TChartCommands& C;
  TChartPanel& P;
};

}  // namespace

TChartCommands::TChartCommands(const TContext& context, QObject* parent)
    : QObject(parent),
      FDoc(context.Doc),
      FTable(context.Table),
      FPanel(context.Panel),
      FAnalyzer(context.Analyzer),
      FTools(context.Tools),
      FABPage(context.ABPage),
      FCLPage(context.CLPage),
      FView(context.View),
      FChartPoints(context.ChartPoints),
      FShowBefore(context.ShowBefore),
      FSplitCompare(context.SplitCompare),
      FMetadata(context.Metadata),
      FImageFolder(context.ImageFolder),
      FCommandLineCorners(context.CommandLineCorners),
      FWindow(context.Window),
      FPanelAlive(&context.Panel) {
  if (FChartPoints) connect(FChartPoints, &QAction::toggled, this, [this] { UpdateChartPlaneLines(); });
  InstallTetrahedralizationViewer();
  // The menu rows come before the first grid build, because building the lattice reads the check
  // state of the "Show patches tags" item created here.
  CreatePopupRows(context.Commands);
  ConnectPanel();
  InitializeColorCheckerGrid();
}

TChartCommands::~TChartCommands() {
  // The panel may already be gone when this object dies. If it still lives, its grid box holds
  // plain callbacks that capture this object; unlike Qt connections they are not cut by the
  // QObject destructor, so they are cleared by hand.
  if (!FPanelAlive) return;
  TDisplacementGridBox* box = FPanelAlive->ColorCheckerDisplacementGridBox;
  box->OnChange = nullptr;
  box->OnChangeEnd = nullptr;
  box->OnSelectDots = nullptr;
}

// The panel's pop-up menu: its items are rows of the command table.
void TChartCommands::CreatePopupRows(TCommandTable& t) {
  TChartPanel& p = FPanel;
  QMenu* m = p.TessellonPopupMenu;
  // Builds a table row whose name carries the menu's prefix, for example
  // "TessellonPopupMenu.Showpatchestags", and returns the menu item so that the panel can keep it.
  const auto row = [&t](QMenu* menu, const char* name, std::string caption, bool checkable, bool checked,
                        std::function<void()> run) {
    return t.Add(
        menu,
        {std::string("TessellonPopupMenu.") + name, std::move(caption), {}, checkable, checked, {}, std::move(run)});
  };
  p.TessellonMenuAddcolorstowatches = row(m, "Addcolorstoswatches", "Add colors to swatches", false, false, [this] {
    ColorCheckerGridEditAddWatchGlyphSwitchClick(KeyStateDown(VK_SHIFT));
  });
  // This item has no action of its own: SampleChartPairs reads its check state at the next
  // sampling.
  p.ChartMenuAutopreserveexposure = row(m, "Autopreserveexposure", "Auto preserve exposure", true, false, {});
  // The zero in the caption is a starting value; the text is written again from the current shift
  // each time the menu is opened.
  p.TessellonExposureCompensationMenuItem = row(m, "Referenceexposureshift000", ExposureShiftMenuCaption(0), false,
                                                false, [this] { TessellonExposureCompensationMenuItemClick(); });
  p.TessellonShowPatchestags1 =
      row(m, "Showpatchestags", "Show patches tags", true, false, [this] { InitializeColorCheckerGrid(); });
  // The white point's submenu stands here, hidden.
  m->addMenu(p.WhitePointMenu);
  QMenu* white = p.WhitePointMenu;
  p.ChartWhitePointD50 = row(white, "Whitepoint.D50", "D50", true, true, [this] { ChartWhitePointClick(0); });
  p.ChartWhitePointD60 = row(white, "Whitepoint.D60", "D60", true, false, [this] { ChartWhitePointClick(1); });
  p.ChartWhitePointD65 = row(white, "Whitepoint.D65", "D65", true, false, [this] { ChartWhitePointClick(2); });
  p.ChartApplyBlackWhitecompensationtoimage =
      row(m, "ApplyBlackWhitecompensationtoimage", "Apply Black/White compensation to image", false, false,
          [this] { ChartApplyBlackWhitecompensationtoimageClick(); });
  p.MenuChartSampleblacks =
      row(m, "Sampleblacks", "Sample blacks", false, false, [this] { MenuChartSampleMapClick(false); });
  p.MenuChartSamplewhites =
      row(m, "Samplewhites", "Sample whites", false, false, [this] { MenuChartSampleMapClick(true); });
  // These three items stay hidden, like the white point submenu, until
  // ShowExperimentalChartControls is called.
  for (QAction* a : {p.ChartApplyBlackWhitecompensationtoimage, p.MenuChartSampleblacks, p.MenuChartSamplewhites})
    a->setVisible(false);
  p.TessellonMarkPatchesWithBigDeltaE = row(m, "MarkpatcheswithbigDeltaE", "Mark patches with big Delta E", true, false,
                                            [this] { CalculateColorCheckerDeltaE(); });
}

void TChartCommands::ConnectPanel() {
  TChartPanel& p = FPanel;
  // Done leaves the chart tool by selecting the first tool, then refreshes the overlay and panel
  // for that choice.
  connect(p.ColorCheckerGridEditDoneGlyphSwitch, &QPushButton::clicked, this, [this] {
    FTools.ToolQelRadioGroup->SetItemIndex(0);
    UpdateChartOverlayControls();
  });
  connect(p.ColorCheckerGridEditResetGlyphSwitch, &QPushButton::clicked, this,
          [this] { ColorCheckerGridEditResetGlyphSwitchClick(KeyStateDown(VK_SHIFT)); });
  // The match itself is run by whoever listens to the signal; the modifier keys are read here, at
  // the moment of the click.
  connect(p.ColorCheckerMatchGlyphSwitch, &QPushButton::clicked, this,
          [this] { emit MatchWanted(KeyStateDown(VK_SHIFT), KeyStateDown(VK_MENU), KeyStateDown(VK_CONTROL)); });
  connect(p.ColorCheckerTypeComboBox, &QComboBox::currentIndexChanged, this,
          [this] { ColorCheckerTypeComboBoxChange(); });
  connect(p.ColorCheckerRotateCWGlyphSwitch, &QPushButton::clicked, this, [this] { ColorCheckerRotateClick(1); });
  connect(p.ColorCheckerRotateCCWGlyphSwitch, &QPushButton::clicked, this, [this] { ColorCheckerRotateClick(-1); });
  connect(p.ColorCheckerPanelPinGlyphSwitch, &QPushButton::toggled, this, [this] { UpdateChartOverlayControls(); });
  connect(p.ColorCheckerGridEditAddWatchGlyphSwitch, &QPushButton::clicked, this,
          [this] { ColorCheckerGridEditAddWatchGlyphSwitchClick(KeyStateDown(VK_SHIFT)); });
  connect(p.TessellonPopupMenuGlyphSwitch, &QPushButton::clicked, this,
          [this] { TessellonPopupMenuGlyphSwitchClick(); });
  TDisplacementGridBox* box = p.ColorCheckerDisplacementGridBox;
  // Dragging, the end of a drag and a new selection all lead to the same full measurement, so the
  // read-outs follow the dots while they move.
  const auto changed = [this](TController*) { CalculateColorCheckerDeltaE(); };
  box->OnChange = changed;
  box->OnChangeEnd = changed;
  box->OnSelectDots = changed;
  ConnectSelectedColorWatch();
  auto* clicks = new TChartLabelClicks(*this, p);
  for (QLabel* l : {p.DeltaELabel, p.MaxDeltaELabel, p.SelectedDeltaELabel, p.ColorCheckerExposureLabel,
                    p.ColorCheckerDeviationLabel, p.TessellonPatchNeutralLabel})
    l->installEventFilter(clicks);
}

void TChartCommands::ConnectSelectedColorWatch() {
  TQelColorWatch* watch = FPanel.ColorCheckerSelectedColorWatch;
  // Each plate hands over the colour it stands for as it was at the press.
  const auto press = [this](bool referencePlate) {
    // The reference and the sampled plate share this handler and differ just in the flag. The
    // colour is stored at the press, so the release reports the same colour even if the selection
    // or the sampling changed in between. Without a selected patch nothing is stored and no signal
    // goes out.
    return [this, referencePlate](TQelColorWatch* watch, Qt::MouseButton button, Qt::KeyboardModifiers keys, int x,
                                  int y) {
      uint32_t reference = 0, sampled = 0;
      if (!SelectedPatchColours(reference, sampled)) return;
      FPressedColour = referencePlate ? reference : sampled;
      emit ColorSourcePressed(*FPressedColour, button, keys, referencePlate, x, y, watch->mapToGlobal(QPoint(x, y)));
    };
  };
  const auto release = [this](TQelColorWatch*, Qt::MouseButton, Qt::KeyboardModifiers keys, int, int) {
    // A release that had no valid press before it is ignored, and the stored colour is dropped so
    // that it cannot be reported twice.
    if (FPressedColour) emit ColorSourceReleased(*FPressedColour, keys);
    FPressedColour.reset();
  };
  watch->OnColorMouseDown = press(true);
  watch->OnColor2MouseDown = press(false);
  watch->OnColorMouseUp = release;
  watch->OnColor2MouseUp = release;
}

// Reads the pairs of the last measurement with the patch selected now. The two can be out of step,
// so the index is checked against both images before use. Target holds the reference colour and
// Source the sampled one; on failure the outputs are left untouched.
bool TChartCommands::SelectedPatchColours(uint32_t& reference, uint32_t& sampled) const {
  const int32_t patch = ChartCurrentPatch();
  const TImage128& source = FPanel.Pairs.Source.I;
  const TImage128& target = FPanel.Pairs.Target.I;
  if (patch < 0 || !source.Data || !target.Data || patch >= source.Size || patch >= target.Size) return false;
  reference = ToRGBColour(target.Data[patch]);
  sampled = ToRGBColour(source.Data[patch]);
  return true;
}

void TChartCommands::ShowSelectedColours(const TChartDeltaEReadout& r) {
  TQelColorWatch* watch = FPanel.ColorCheckerSelectedColorWatch;
  watch->setVisible(r.SelectedVisible);
  if (!r.SelectedVisible) return;
  // The transforms are handed over before UpdateColorsCMS converts the two colours. The plates
  // take the colours with red in the low byte, whereas the press signals carry red in the high
  // byte.
  FWatchTransforms = HandReadoutTransforms(*watch);
  watch->SetColor1(ToTColor(r.SelectedRef));
  watch->SetColor2(ToTColor(r.SelectedCur));
  watch->UpdateColorsCMS();
  watch->UpdateText();
}

void TChartCommands::ShowExperimentalChartControls() {
  FPanel.WhitePointMenu->menuAction()->setVisible(true);
  for (QAction* a :
       {FPanel.ChartApplyBlackWhitecompensationtoimage, FPanel.MenuChartSampleblacks, FPanel.MenuChartSamplewhites})
    a->setVisible(true);
}

// An index outside the list is ignored. A changed index makes the selector emit its signal, which
// runs ColorCheckerTypeComboBoxChange; choosing the entry already shown does nothing.
void TChartCommands::SelectChartType(int32_t type) {
  if (type >= 0 && type < FPanel.ColorCheckerTypeComboBox->count()) FPanel.ColorCheckerTypeComboBox->setCurrentIndex(type);
}

void TChartCommands::PinCommandLineCorners() {
  // The corners the command line read; the dots between follow them.
  InitializeColorCheckerGrid();
  // The lattice has the table's columns and rows only after the rebuild above, so the corners are
  // pinned afterwards. Without a table it may have no dots, and there is nothing to pin.
  T2DEnvelopeDots& l = FPanel.Lattice();
  if (l.Cols < 1 || l.Rows < 1) return;
  PinChartCorners(l, FCommandLineCorners);
  if (TQelRadioGroup* tools = FTools.ToolQelRadioGroup) tools->SetItemIndex(ChartToolItem);
  FPanel.ColorCheckerDisplacementGridBox->update();
}

void TChartCommands::SelectMatchingMode(int32_t mode) {
  if (mode >= 0 && mode < FPanel.ColorCheckerMatchingModeComboBox->count())
    FPanel.ColorCheckerMatchingModeComboBox->setCurrentIndex(mode);
}

void TChartCommands::AddCommandLineRows(TCommandTable& commands) {
  const auto row = [&commands](const char* name, const char* verb, std::function<bool(const std::string&)> run) {
    commands.AddCommandLineRow(ArgumentRow(name, verb, TArgumentKind::Text, std::move(run)));
  };
  row("SetChartType", "", [this](const std::string& type) {
    const int32_t chart = StrToIntLoose(type);
    SelectChartType(chart);
    // A card the program has no reference values for leaves the selector
    // elsewhere, having said why.
    return FPanel.ColorCheckerTypeComboBox->currentIndex() == chart ||
           CommandLineFailed("Chart " + type + " could not be chosen", true);
  });
  row("LoadChartFile", "", [this](const std::string& fileName) {
    // Error display is switched off for the load, since the failure is reported through the
    // command line instead.
    return LoadTessellonFile(fileName, false) || CommandLineFailed("Failed to load chart file " + fileName);
  });
  row("SetChartMatchMode", "", [this](const std::string& mode) {
    SelectMatchingMode(StrToIntLoose(mode));
    return true;
  });
  row("SetMatchingSortOrder", "", [this](const std::string& order) {
    FPanel.MatchingSortOrder = StrToIntLoose(order);
    return true;
  });
  // Any argument given is not read. The exposure is the one the chart
  // shows as it lies on the photo now (corners just pinned have not been
  // measured yet); without a chart measured there is none to take.
  row("SetChartExposureShift", "SetChartExposureShift", [this](const std::string&) {
    CalculateColorCheckerDeltaE();
    if (!FPanel.Readout.Computed)
      return CommandLineFailed("SetChartExposureShift: no colour chart is measured on the image");
    // The measured exposure goes into the chart's reference shift, so this command does not touch
    // the photo's exposure setting.
    SetExposureFromChart(true);
    return true;
  });
  commands.AddCommandLineRow({"SetChartCorners", "", {}, false, false, {}, [this] { PinCommandLineCorners(); }});
}

// Appends one record for each patch that has a reference. The vector is not cleared first, and the
// result tells whether it holds anything, so callers should pass an empty one.
bool TChartCommands::ChartMeasurements(std::vector<TChartMeasurement>& patches, double& exposure) {
  InitializeColorCheckerGrid();
  TColorPairs pairs;
  // A false return means the pairs came from the swatches and not from a chart. A table with fewer
  // entries than its columns times rows is refused too: a 6 x 4 layout needs 24.
  if (!SampleChartPairs(pairs) || FTable.Count < FTable.Columns * FTable.Rows) return false;
  exposure = FMetadata ? GetExposureFromExif(FMetadata.get(), FIMD_EXIF_EXIF) : 0;
  const TChartColourSpace& colour = ChartColour(FPanel);
  // The three lengths can differ, so the loop stops at the shortest and each index is valid in all
  // of them.
  const int64_t n = std::min({pairs.Source.I.Size, pairs.Target.I.Size, int64_t(FTable.Count)});
  for (int64_t i = 0; i < n; ++i) {
    const TBGRAPixel128& target = pairs.Target.I.Data[i];
    // A target alpha of zero or less marks a patch that has no usable reference here, so it is
    // left out.
    if (target.A <= 0) continue;
    const TBGRAPixel128& sample = pairs.Source.I.Data[i];
    TChartMeasurement m;
    m.Reference = FTable.Patches[size_t(i)].LabL;
    m.SampledText = PixelToTextF(sample);
    m.ReferenceText = PixelToTextF(target);
    // The channels are decoded to linear light before averaging; averaging the encoded values
    // would give a different result. Decoded values of 0.2, 0.3 and 0.4 give 0.3.
    m.SampledLinear = (colour.Decode(sample.R) + colour.Decode(sample.G) + colour.Decode(sample.B)) / 3.0;
    patches.push_back(m);
  }
  return !patches.empty();
}

void TChartCommands::UpdateChartPlaneLines() {
  TChartPanel& p = FPanel;
  // Remembers whether lines were on screen before they are cleared. The grids must be redrawn once
  // to erase old lines, but when there were none before and there are none now, the repaint is
  // skipped.
  const bool shown = !p.LinesAB.empty() || !p.LinesCL.empty();
  p.LinesAB.clear();
  p.LinesCL.clear();
  if (FChartPoints && FChartPoints->isChecked() && FDoc.PresetCalculator) {
    // The stage LUTs are the calculator's while it runs.
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    const std::array<T3DLut, 6>& stages = FDoc.PresetCalculator->StepLuts;
    // The A/B lines are taken at stage index 2 and the C/L lines at index 3, both from the pairs
    // of the last measurement.
    p.LinesAB = ChartPatchLines(p.Pairs, FTable, &stages[2], ColorModelForward());
    p.LinesCL = ChartPatchLines(p.Pairs, FTable, &stages[3], ColorModelForward());
  }
  if (!shown && p.LinesAB.empty() && p.LinesCL.empty()) return;
  // Zero initialised, so the slots of a page that was not supplied stay null and are passed over
  // in the loop below.
  std::array<TDisplacementGridBox*, 4> boxes{};
  if (FABPage) boxes[0] = FABPage->DisplacementGridBox1, boxes[1] = FABPage->DisplacementGridBox2;
  if (FCLPage) boxes[2] = FCLPage->DisplacementGridBoxLA, boxes[3] = FCLPage->DisplacementGridBoxLB;
  for (TDisplacementGridBox* box : boxes)
    if (box) box->update();
}

bool TChartCommands::ChartToolSelected() const {
  return FTools.ToolQelRadioGroup && FTools.ToolQelRadioGroup->ItemIndexWithSubtools() == ChartToolItem;
}

// A split comparison shows the processed image too, so it does not count as "before". The answer
// decides both the grid's background and whether Delta E is measured through the current LUT.
bool TChartCommands::ShowingBefore() const {
  return FShowBefore && FShowBefore->isChecked() && !(FSplitCompare && FSplitCompare->isChecked());
}

void TChartCommands::UpdateChartOverlayControls() {
  // Showing the panel lays the image panel out again, which asks for this
  // once more.
  if (FPlacingOverlay) return;
  // Set for the rest of the method and lowered at its end. A new early return below this line
  // would have to lower it, or later calls would do nothing.
  FPlacingOverlay = true;
  TChartPanel& p = FPanel;
  const bool tool = ChartToolSelected();
  if (tool) emit WorkImageWanted();
  // The panel first: it takes its room above the view, and the overlay
  // then covers the view where it now is.
  const int32_t toolIndex = FTools.ToolQelRadioGroup ? FTools.ToolQelRadioGroup->ItemIndex() : 0;
  const bool panel = ChartPanelShown(tool, toolIndex, p.ColorCheckerPanelPinGlyphSwitch->isChecked());
  p.setVisible(panel);
  TDisplacementGridBox* box = p.ColorCheckerDisplacementGridBox;
  const bool overlay = ChartOverlayShown(tool, ::SpaceHeld.load(), p.Swatches());
  box->setVisible(overlay);
  if (overlay) {
    // The bounds are in image pixels: the visible part of the picture when there is a view,
    // otherwise the whole picture.
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    if (FView) {
      left = FView->MainView.Left, right = FView->MainView.Right, top = FView->MainView.Top,
      bottom = FView->MainView.Bottom;
      box->setGeometry(FView->geometry());
      box->raise();
    } else {
      right = FDoc.SourceImage.GetWidth(), bottom = FDoc.SourceImage.GetHeight();
    }
    // A range narrower than 6 pixels gives no usable grid area, so a 1000 x 1000 one stands in.
    // After the swap, top is 0 and bottom is 1000, the same orientation as the real bounds.
    if (right - left < 6) {
      left = 0, right = 1000, top = 1000, bottom = 0;
      std::swap(top, bottom);
    }
    // Image rows grow downward; the lattice's Y grows upward.
    box->SetMinX(left);
    box->SetMaxX(right);
    // For a view of rows 0 to 1000 this sets MinY to 1000 and MaxY to 0; the reversed pair is what
    // turns the axis over.
    box->SetMinY(bottom);
    box->SetMaxY(top);
    UpdateColorCheckerGridBackground();
    InitializeColorCheckerGrid();
    // A lattice left where no picture is (the first showing, a smaller
    // picture since) is laid out anew over the visible part of this one.
    const int32_t w = FDoc.SourceImage.GetWidth(), h = FDoc.SourceImage.GetHeight();
    // Skipped without a picture, because there is no area to test the dots against.
    if (w > 0 && h > 0 && LatticeOffImage(p.Lattice(), w, h)) {
      ResetChartGrid(p.Lattice());
      box->update();
    }
  }
  // Measured last, once the lattice has its final position; measuring earlier would sample the
  // places the dots have just left.
  if (panel) CalculateColorCheckerDeltaE();
  FPlacingOverlay = false;
}

void TChartCommands::UpdateColorCheckerGridBackground() {
  if (FPanel.ColorCheckerDisplacementGridBox->isHidden()) return;
  try {
    if (FView)
      // The processed frame is written by the renderer: a copy taken under
      // the view's frame lock, at the size of the box laid over the view.
      FPanel.ColorCheckerDisplacementGridBox->SetBackground(ShowingBefore() ? FView->FullBefore()
                                                                            : FView->MainFrameInControlPixels());
    FPanel.ColorCheckerDisplacementGridBox->update();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in UpdateColorCheckerGridBackground");
  }
}

// Carries the table, the white point, the exposure shift and the tag setting into the lattice. It
// has to run again after a change to one of them, or the overlay keeps showing the old values.
// Without a table it returns and leaves the lattice alone.
void TChartCommands::InitializeColorCheckerGrid() {
  if (FTable.Columns <= 0 || FTable.Count <= 0) return;
  TChartPanel& p = FPanel;
  try {
    TChartOverlayLook look;
    // The look borrows a pointer to the colour space for the duration of the build below.
    look.Colour = &ChartColour(p);
    look.ExposureShift = p.ExposureShift;
    look.ShowTags = p.TessellonShowPatchestags1->isChecked();
    BuildChartLattice(FTable, p.Lattice(), look);
    p.ColorCheckerDisplacementGridBox->update();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in InitializeColorCheckerGrid, N=0");
  }
}

void TChartCommands::ColorCheckerGridEditResetGlyphSwitchClick(bool shift) {
  T2DEnvelopeDots& lattice = FPanel.Lattice();
  // A detection that finds no chart leaves the grid where the user had it.
  const T2DDotsArray dots = lattice.Dots, starts = lattice.StartDots;
  // A plain click ends with this fresh layout. With Shift, detection starts from it, and a failed
  // detection puts back the dots copied above, so the reset does not remain.
  ResetChartGrid(lattice);
  if (shift && !DetectChart()) {
    lattice.Dots = dots;
    lattice.StartDots = starts;
  }
  FPanel.ColorCheckerDisplacementGridBox->update();
  // DetectChart measures before the saved dots are put back, so the measurement is repeated for
  // the grid as it finally lies.
  CalculateColorCheckerDeltaE();
}

bool TChartCommands::DetectChart() {
  if (FDoc.SourceImage.IsEmpty()) {
    PlainMessageBox(Tr(kLoadImageFirst));
    return false;
  }
  // The chart finder library and its image library are loaded when a
  // detection first asks for them: most runs never look for a chart.
  TTessellonDetector& detector = ChartDetector();
  detector.Load(
      TessellonLibraryCandidates(ProgramFolder(), VANTOREL_TESSELLON_INSTALL_DIR, VANTOREL_TESSELLON_BUILD_DIR));
  if (!detector.Bound()) {
    // Reported by the detection itself.
    TImage32 none{};
    ::DetectChart(detector, none, 0, FPanel.Lattice());
    return false;
  }
  // Columns are compared with 6 and rows with 4, so a 4 x 6 lattice is refused as well.
  if (FPanel.Lattice().Cols != 6 || FPanel.Lattice().Rows != 4) {
    PlainMessageBox(Tr(kSixByFourOnly));
    return false;
  }
  // The outcome is kept in two flags so that the message box opens after the wait cursor is gone.
  // The catch also makes sure the cursor override is taken off again, since Qt stacks overrides
  // and each one needs its own restore.
  bool found = false, failed = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TImage32Holder copy;
    // Detection works on an 8-bit copy, whatever the depth of the source; if the copy has no data,
    // the result is the same as finding no chart.
    FDoc.SourceImage.CopyToImage32(copy.I);
    if (copy.I.Data)
      found = ::DetectChart(detector, copy.I, FPanel.ColorCheckerTypeComboBox->currentIndex(), FPanel.Lattice());
  } catch (const std::exception&) {
    failed = true;
  }
  QApplication::restoreOverrideCursor();
  if (failed)
    PlainMessageBox("Exception in DetectChart");
  else if (!found)
    PlainMessageBox(Tr(kNoChartFound));
  emit ToolCursorsStale();
  // Runs whether or not a chart was found, so the read-outs match the lattice as detection left
  // it.
  CalculateColorCheckerDeltaE();
  return found;
}

void TChartCommands::ShowMatchingProgress(int32_t percent) {
  FPanel.DeltaELabel->setText(QString("Matching: %1%").arg(percent));
  // The text is set on each call, but painting and event handling are throttled. Handling events
  // here can bring the user back into this class during a match, which the depth counter in
  // CalculateColorCheckerDeltaE guards against.
  if (!FPanel.ProgressThrottle.Due()) return;
  FPanel.DeltaELabel->repaint();
  QCoreApplication::processEvents();
}

bool TChartCommands::LoadTessellonFile(const std::filesystem::path& fileName, bool showErrors) {
  // When the file cannot be loaded the method stops here, without rebuilding the grid or touching
  // the patch label.
  if (!FTable.LoadTessellon(fileName, showErrors)) return false;
  InitializeColorCheckerGrid();
  UpdatePatchNeutralLabel();
  // The table is read; its dots wait for a picture to sit on.
  if (FDoc.SourceImage.IsEmpty())
    emit Note(Tr("Color chart loaded from ") + fileName.filename().string() +
              Tr(". Open a photo of the chart to place its grid and match it."));
  return true;
}

// ---- the chart type selector ----

void TChartCommands::SelectTypeSilently(int32_t index) {
  // Changing the index emits the selector's signal at once, and ColorCheckerTypeComboBoxChange
  // returns while the lock count is above zero. Without the lock this would run the command of the
  // newly shown entry.
  ++FDoc.UpdateLockCount;
  FPanel.ColorCheckerTypeComboBox->setCurrentIndex(index);
  --FDoc.UpdateLockCount;
}

// The overlay and the cursors follow a new table.
void TChartCommands::ChartToolChanged() {
  UpdateChartOverlayControls();
  emit ToolCursorsStale();
}

// A template: its reference values and layout. False when the card has no
// reference data; the selector then shows what the table holds.
bool TChartCommands::ChartTypeFromTemplate(int32_t customIndex, int32_t cardIndex) {
  std::filesystem::path source;
  // The path is filled in when the values came from a file on the system, and stays empty
  // otherwise; the note below depends on that.
  if (!SetChartFromTemplate(FTable, cardIndex, &source)) {
    SelectTypeSilently(customIndex);
    return false;
  }
  // Values read from a file of the system: the user sees which one.
  if (!source.empty()) emit Note("Reference values read from " + source.string());
  InitializeColorCheckerGrid();
  ChartToolChanged();
  return true;
}

// "Custom": a lattice of the columns and rows the user asks for. False when
// either question was refused.
bool TChartCommands::ChartTypeCustom() {
  const std::optional<int32_t> columns =
      CustomLatticeSide(ChartInputQuery("Number of grid columns:", "Number of grid columns:", "6"));
  if (!columns) {
    SelectTypeSilently(0);
    return false;
  }
  const std::optional<std::string> rowsText = ChartInputQuery("Number of grid rows:", "Number of grid rows:", "4");
  if (!rowsText) {
    SelectTypeSilently(0);
    return false;
  }
  const std::optional<int32_t> rows = CustomLatticeSide(rowsText);
  if (!rows) return false;
  // The table is changed only after both answers were accepted, so a refusal keeps the previous
  // chart. Answers of 6 and 4 give 24 patches. The fill comes last, when the count and both sides
  // are set.
  FTable.Clear();
  FTable.SetCount(*columns * *rows);
  FTable.Columns = *columns;
  FTable.Rows = *rows;
  FTable.FillCustom();
  InitializeColorCheckerGrid();
  ChartToolChanged();
  return true;
}

// "Load...": a chart file the user picks.
void TChartCommands::ChartTypeLoad(int32_t customIndex) {
  // The selector leaves the "Load..." entry before the dialog opens, so it already shows "Custom"
  // if the user cancels, and the entry can be picked again later.
  SelectTypeSilently(customIndex);
  const std::string name = NewOpenFileDialog(FWindow, kChartFileFilter, FImageFolder);
  if (!name.empty()) LoadTessellonFile(name);
  ChartToolChanged();
}

// "Save...": the sampled patches, mapped through the current LUT, become
// the table's references and go to a chart file, or to a picture of one
// pixel a patch.
void TChartCommands::ChartTypeSave(int32_t customIndex) {
  SelectTypeSilently(customIndex);
  // Read before the dialog opens, because the key will hardly still be down once a file name has
  // been chosen.
  const bool shift = KeyStateDown(VK_SHIFT);
  std::string name, filterText;
  NewSaveFileDialog(FWindow, kChartSaveFilter, FImageFolder, name, filterText, 1, "");
  if (name.empty()) return;
  T2DEnvelopeDots& lattice = FPanel.Lattice();
  // Samples are written by index into the table, so the lattice and the table must have the same
  // number of patches. The product is taken in 64 bits so that large sides cannot overflow.
  if (int64_t(lattice.Cols) * lattice.Rows != FTable.Count) {
    PlainMessageBox("Save color chart: number of samples mismatch");
    return;
  }
  TColorPairs pairs;
  SampleChartPairs(pairs);
  TImage128& samples = pairs.Source.I;
  if (shift && FTable.MapValid) FTable.CopyBlackMap(samples);
  const TChartColourSpace& colour = ChartColour(FPanel);
  // Kept in a local variable because the calls below take a bare pointer; the LUT has to stay
  // alive until they return, even if a newer one is published meanwhile.
  const auto lut = FDoc.CurrentLut();
  if (IsChartImageFileName(name)) {
    // The picture is written from the samples as measured, before the next call maps them into the
    // table's references.
    SaveChartSamplesImage(name, samples, FTable.Columns, FTable.Rows, FDoc.SourceProfile);
    ChartTakeSampledColours(FTable, samples, lut.get(), colour);
    return;
  }
  // The references are taken over first, since the file is written from the table.
  ChartTakeSampledColours(FTable, samples, lut.get(), colour);
  FTable.SaveTessellon(name, FDoc.SourceProfileName);
  InitializeColorCheckerGrid();
  ChartToolChanged();
}

// After a new table or the swatches: the grid pages redraw the chart's
// points when they show them, and the image recomputes.
void TChartCommands::ChartTypeChanged() {
  if (FChartPoints && FChartPoints->isChecked()) {
    // Marks the distributions of both grid pages as due before the pages are asked to redraw, so
    // that they are not drawn from old data.
    if (FDoc.DistributionCalculator) {
      FDoc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
      FDoc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfCLPage, true);
    }
    emit PagesStale();
  }
  FDoc.UpdateImage(true, false);
}

void TChartCommands::ColorCheckerTypeComboBoxChange() {
  if (FDoc.UpdateLockCount > 0) return;
  QComboBox* selector = FPanel.ColorCheckerTypeComboBox;
  const int32_t count = selector->count();
  // "Custom": where the selector goes when the table holds what no
  // template names.
  const int32_t customIndex = count - 4;
  // The selector ends with four entries that are not templates, the first of them "Custom". With
  // 12 entries, "Custom" is at index 8.
  const TChartTypeItem item = ChartTypeItemAt(selector->currentIndex(), count);
  switch (item.Kind) {
    case TChartTypeKind::None:
      return;
    case TChartTypeKind::Template:
      // A refused template or custom size leaves the picture as it is, so the recomputation at the
      // end is skipped.
      if (!ChartTypeFromTemplate(customIndex, item.Template)) return;
      break;
    case TChartTypeKind::Custom:
      if (!ChartTypeCustom()) return;
      break;
    case TChartTypeKind::Load:
      ChartTypeLoad(customIndex);
      break;
    case TChartTypeKind::Save:
      ChartTypeSave(customIndex);
      // Saving returns without the common ending below, so it does not ask for a new image.
      return;
    case TChartTypeKind::Swatches:
      UpdateChartOverlayControls();
      break;
  }
  ChartTypeChanged();
}

int32_t TChartCommands::ChartCurrentPatch() const {
  const T2DEnvelopeDots& l = FPanel.Lattice();
  // The edit position can outlast a change of layout, so it is checked against the present columns
  // and rows before the dot is read.
  if (l.EditCol < 0 || l.EditRow < 0 || l.EditCol >= l.Cols || l.EditRow >= l.Rows) return -1;
  if (!l.Dots[size_t(l.EditCol)][size_t(l.EditRow)].Selected) return -1;
  // Dots are stored by column, then row, while the table runs row by row: in a 6-column chart, row
  // 1 and column 2 give patch 8.
  const int32_t index = l.EditRow * l.Cols + l.EditCol;
  return FTable.ValidIndex(index) ? index : -1;
}

void TChartCommands::UpdatePatchNeutralLabel() {
  FPanel.TessellonPatchNeutralLabel->setText(
      QString::fromStdString(PatchNeutralCaption(FTable, FPanel.Lattice(), ChartCurrentPatch())));
}


// ---- sampling and Delta E ----

bool TChartCommands::SampleChartPairs(TColorPairs& pairs) {
  TChartPanel& p = FPanel;
  // Swatches replace the chart as the source of pairs, and the false return tells callers so. A
  // chart without a picture returns true with empty pairs, so callers still have to check the
  // sizes.
  if (p.Swatches()) {
    BuildGradientFromSwatches(FAnalyzer.Swatches(), pairs.Source.I, pairs.Target.I);
    const int64_t n = std::min(pairs.Source.I.Size, pairs.Target.I.Size);
    // One flag for each pair, none of them neutral; the flags have to match the pairs in number
    // for code that walks them together.
    pairs.Neutral.assign(size_t(std::max<int64_t>(n, 0)), false);
    return false;
  }
  if (FDoc.SourceImage.IsEmpty()) {
    // No picture, nothing under the dots: no pairs.
    pairs = TColorPairs{};
    return true;
  }
  // Holds the widened copy of an 8-bit picture. It is declared at this level because image may
  // point into it until the sampling is done; a 16-bit picture is used directly.
  TImage64Holder wide;
  const TImage64* image = nullptr;
  if (FDoc.SourceImage.Is16()) {
    image = &FDoc.SourceImage.Image64;
  } else {
    TImage64::CopyFromImage32(wide.I, FDoc.SourceImage.Image32);
    image = &wide.I;
  }
  TChartSampling options;
  options.Colour = &ChartColour(p);
  options.ExposureShift = p.ExposureShift;
  options.AutoPreserveExposure = p.ChartMenuAutopreserveexposure->isChecked();
  options.Stage1 = FDoc.PublishedStage1();
  options.Compensate = VantorelPreferences().Checked("ChartBlackWhiteInterpolationCheckBox");
  TChartSamplingResult result;
  UpdateColorCheckerStatistics(*image, FTable, p.Lattice(), options, pairs, p.Deviation, result);
  // Sampling can change the shift through the options, for instance when exposure is to be
  // preserved, so the value is taken back. If it did change, the lattice is rebuilt, since its
  // look depends on the shift.
  p.ExposureShift = options.ExposureShift;
  p.NoiseText = result.NoiseText;
  p.ColorCheckerNoiseLabel->setText(QString::fromStdString(result.NoiseText));
  if (result.ExposureShifted) InitializeColorCheckerGrid();
  return true;
}

void TChartCommands::CalculateColorCheckerDeltaE() {
  if (!AppReady || FTable.Count <= 0) return;
  TChartPanel& p = FPanel;
  // A hidden panel is not measured: the labels get dashes so that no old figure is shown when it
  // appears again, and the pairs and the read-out keep their last contents.
  if (p.isHidden()) {
    p.DeltaELabel->setText("---");
    p.MaxDeltaELabel->setText("---");
    return;
  }
  // Sampling may pump events (progress of a match); one run at a time.
  if (p.DeltaEDepth > 0) return;
  // Raised until the very end of the method. The catch below lets a failed run reach the decrement
  // too; otherwise no later measurement would start.
  ++p.DeltaEDepth;
  try {
    // The pairs are kept in the panel, because the selected patch's colour plates and the chart
    // lines on the grid pages read them afterwards.
    SampleChartPairs(p.Pairs);
    TChartDeltaEInput input;
    input.Pairs = &p.Pairs;
    input.Table = &FTable;
    input.Colour = &ChartColour(p);
    // In the "before" view the LUT is left unset, so the figures describe the picture without the
    // preset.
    if (!ShowingBefore()) input.Lut = FDoc.CurrentLut();
    input.Formula = p.Formula;
    input.Display = p.DeltaEDisplay;
    input.CurrentDot = ChartCurrentPatch();
    input.MarkBigDeltaE = p.TessellonMarkPatchesWithBigDeltaE->isChecked();
    input.Deviation = p.Deviation;
    input.CompensationEnabled = VantorelPreferences().Checked("ChartBlackWhiteInterpolationCheckBox");
    TChartDeltaEReadout& r = p.Readout;
    // Cleared first, so nothing from an earlier measurement, such as Computed or the markers,
    // survives a run that yields no result.
    r = TChartDeltaEReadout{};
    ::CalculateColorCheckerDeltaE(input, r);
    p.DeltaELabel->setText(QString::fromStdString(r.DeltaE));
    p.MaxDeltaELabel->setText(QString::fromStdString(r.MaxDeltaE));
    // The worst patch's tint, lightened as far as it takes to read on the
    // panel (a dark patch's tint alone hardly shows there).
    const uint32_t back = QColorToColor(p.palette().color(p.backgroundRole()));
    // A tint of zero is passed on unchanged, because ColourStyle reads it as "no tint"; adjusting
    // it for contrast would turn it into a real colour.
    const auto readable = [back](uint32_t tint) {
      return tint == 0 ? 0u : TextColourReadableOn(tint, back, ReadableTextContrast);
    };
    p.MaxDeltaELabel->setStyleSheet(ColourStyle(readable(r.MaxDeltaEColour)));
    p.SelectedDeltaELabel->setVisible(r.SelectedVisible);
    p.SelectedDeltaELabel->setText(QString::fromStdString(r.Selected));
    p.SelectedDeltaELabel->setStyleSheet(ColourStyle(readable(r.SelectedColour)));
    ShowSelectedColours(r);
    // Without a result these three labels keep their former text.
    if (r.Computed) {
      p.CheckerContrastLabel->setText(QString::fromStdString(r.Contrast));
      p.ColorCheckerExposureLabel->setText(QString::fromStdString(r.Exposure));
      p.ColorCheckerDeviationLabel->setText(QString::fromStdString(r.Deviation));
    }
    T2DEnvelopeDots& l = p.Lattice();
    for (int32_t row = 0; row < l.Rows; ++row)
      for (int32_t col = 0; col < l.Cols; ++col) {
        // Markers run row by row while the dots are stored by column: with 6 columns, row 2 and
        // column 3 use marker 15. Dots past the end of the list get 0, which removes a mark left
        // from before.
        const size_t i = size_t(row) * size_t(l.Cols) + size_t(col);
        l.Dots[size_t(col)][size_t(row)].MarkColor = i < r.Markers.size() ? r.Markers[i] : 0;
      }
    UpdatePatchNeutralLabel();
    p.ColorCheckerDisplacementGridBox->update();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CalculateColorCheckerDeltaE, I=0");
  }
  // Called after the try block, so the lines on the grid pages are renewed from the current pairs
  // even if the measurement failed.
  UpdateChartPlaneLines();
  --p.DeltaEDepth;
}

void TChartCommands::DeltaELabelClick(bool shift) {
  if (shift)
    FPanel.DeltaEDisplay ^= 1;
  else
    FPanel.Formula = NextDeltaEFormula(FPanel.Formula);
  CalculateColorCheckerDeltaE();
}

void TChartCommands::SetExposureFromChart(bool toReference) {
  // The number is read back from the label's text, so it has the precision the user sees and not
  // that of the measurement.
  const double number = ExposureFromReadout(FPanel.ColorCheckerExposureLabel->text().toStdString());
  if (toReference) {
    // Added to the present shift, not put in its place: the read-out already takes the earlier
    // shift into account. The lattice is rebuilt before the new measurement.
    FPanel.ExposureShift += number;
    InitializeColorCheckerGrid();
    CalculateColorCheckerDeltaE();
    return;
  }
  if (!FDoc.Preset || !FDoc.Preset->Basic || number == 0) return;
  // The exposure knob's steps: 200 over the ten stops of the parameter.
  TControlledParameterSingle& exposure = *FDoc.Preset->Basic->Exposure;
  // The parameter runs from 0 to 1 with 0.5 in the middle, and one stop is 20 knob steps. From 0.6
  // with a reading of 0.5 stops: 20 - 10 = 10 steps, which the next line stores as 0.55. Rounding
  // keeps the knob on whole steps.
  const double knob = std::round((double(exposure.Value) - 0.5) * 200.0 - number * 20.0);
  // Limiting the knob to -100..100 keeps the stored value within 0..1 when the chart asks for more
  // than the control can give.
  exposure.SetValue(static_cast<float>(std::clamp(knob, -100.0, 100.0) / 200.0 + 0.5));
  FDoc.InvalidateLutStages(1);
  FDoc.UpdateImage(true, false);
  FDoc.AddUndoStep("Set Exposure from color checker", false);
}

void TChartCommands::ColorCheckerRotateClick(int32_t tag) {
  T2DEnvelopeDots& l = FPanel.Lattice();
  // Turns the dots a quarter turn about their common centre, the tag's sign giving the direction.
  // The table is not changed: the same references now meet other places in the picture, which is
  // why a new measurement follows.
  l.RotateAround(l.MeanX(), l.MeanY(), static_cast<float>(tag * std::numbers::pi / 2));
  FPanel.ColorCheckerDisplacementGridBox->update();
  CalculateColorCheckerDeltaE();
}

// ---- the popup menu ----

void TChartCommands::TessellonPopupMenuGlyphSwitchClick() {
  TChartPanel& p = FPanel;
  // The shift can have changed since the menu was last open, through a measurement or the exposure
  // label, so the caption is renewed here.
  p.TessellonExposureCompensationMenuItem->setText(QString::fromStdString(ExposureShiftMenuCaption(p.ExposureShift)));
  QPushButton* b = p.TessellonPopupMenuGlyphSwitch;
  p.TessellonPopupMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void TChartCommands::TessellonExposureCompensationMenuItemClick() {
  char value[64];
  std::snprintf(value, sizeof value, "%.2f", FPanel.ExposureShift);
  const std::optional<std::string> answer =
      ChartInputQuery("Enter color chart exposure shift", "Enter color chart exposure shift", value);
  // Cancelling and an empty answer both keep the shift as it is.
  if (!answer || answer->empty()) return;
  // The typed number replaces the shift, unlike the exposure label, which adds to it.
  FPanel.ExposureShift = StrToFloatLoose(*answer);
  InitializeColorCheckerGrid();
  CalculateColorCheckerDeltaE();
}

void TChartCommands::TessellonPatchNeutralLabelClick() {
  ChartNeutralLabelClick(FTable, FPanel.Lattice());
  CalculateColorCheckerDeltaE();
  // The measurement above renews this label as well, but it can return early, for example while
  // another one is running; this call covers that case.
  UpdatePatchNeutralLabel();
}

void TChartCommands::ChartWhitePointClick(int32_t which) {
  // Checked before the cast, so that no value outside the three menu entries becomes a white
  // point.
  if (which < 0 || which > 2) return;
  const auto point = static_cast<TChartWhitePoint>(which);
  cmsCIExyY white{};
  if (!ChartWhitePointXyY(point, white)) {
    PlainMessageBox("!");
    return;
  }
  FPanel.WhitePoint = point;
  // The three items are independent check boxes to Qt, and clicking the one already checked would
  // clear it. Setting all three here leaves exactly one checked.
  FPanel.ChartWhitePointD50->setChecked(which == 0);
  FPanel.ChartWhitePointD60->setChecked(which == 1);
  FPanel.ChartWhitePointD65->setChecked(which == 2);
  // The shared white point is set before the signal and before the rebuild, because both the Lab
  // transforms and the lattice colours are derived from it.
  DisplayColor().ChartWhitePoint = white;
  emit LabTransformsStale();
  InitializeColorCheckerGrid();
}

void TChartCommands::ColorCheckerGridEditAddWatchGlyphSwitchClick(bool shift) {
  TAnalyzerSwatches* swatches = FAnalyzer.Swatches();
  if (!swatches) return;
  if (!swatches->Swatches().empty()) {
    const int answer = ChartYesNoCancel(
        "Confirmation",
        "You have colors in your color swatches panel, and adding a new colors set. Do you want to clear your "
        "current colors list?");
    // A negative answer cancels the whole command, a positive one empties the list first, and zero
    // adds the new colours to those already there.
    if (answer < 0) return;
    if (answer > 0) swatches->Clear();
  }
  TColorPairs pairs;
  try {
    SampleChartPairs(pairs);
    for (int64_t i = 0; i < std::min(pairs.Source.I.Size, pairs.Target.I.Size); ++i) {
      const TBGRAPixel128& t = pairs.Target.I.Data[i];
      // A black target counts as "no reference". The other sources get an alpha of 1 before
      // duplicates are merged, and the loop below passes over pairs whose alpha is not above zero
      // after the merge.
      if (t.R != 0 || t.G != 0 || t.B != 0) pairs.Source.I.Data[i].A = 1;
    }
    ColorPairsAverageDuplicates(pairs.Source.I, pairs.Target.I, pairs.Neutral);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ColorCheckerGridEditAddWatchGlyphSwitchClick 1");
    return;
  }
  ++FDoc.UpdateLockCount;
  try {
    const int64_t n = std::min(pairs.Source.I.Size, pairs.Target.I.Size);
    for (int64_t i = 0; i < n; ++i) {
      const TBGRAPixel128& t = pairs.Target.I.Data[i];
      const TBGRAPixel128& s = pairs.Source.I.Data[i];
      if ((t.R == 0 && t.G == 0 && t.B == 0) || s.A <= 0) continue;
      // With Shift, nearly neutral references are left out: a saturation of 0.02 is skipped and
      // 0.05 is kept.
      if (shift && PixelSaturationF(t) <= 0.03f) continue;
      // The sampled colour goes in first and its reference second, with the flag telling them
      // apart, so the order of the two calls must stay.
      FAnalyzer.ShowAnalyzerSwatch(ToTColor(s), false);
      FAnalyzer.ShowAnalyzerSwatch(ToTColor(t), true);
      // Refreshes at pairs 9, 29, 49 and so on, unless that pair was skipped above, so that the
      // swatches appear in steps during a long chart.
      if (i % 20 == 9) {
        FAnalyzer.RefreshAnalyzerWindow();
        QCoreApplication::processEvents();
      }
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ColorCheckerGridEditAddWatchGlyphSwitchClick");
  }
  --FDoc.UpdateLockCount;
  // The analyzer came up while the lock was held, and the view gave it
  // room: the picture is made anew for it, and the pass that makes it
  // measures it for the analyzer.
  FDoc.ProcessImageStart();
  FAnalyzer.RefreshAnalyzerWindow();
  emit ToolCursorsStale();
}

void TChartCommands::ChartApplyBlackWhitecompensationtoimageClick() {
  TColorPairs pairs;
  SampleChartPairs(pairs);
  // The deviations are worked out from a fresh sampling before the edit is requested, since the
  // edit applies what the table then holds.
  CompensateDeviations(FTable, pairs.Source.I, FPanel.Deviation);
  TVantorelDocument& doc = FDoc;
  TTessellonTable& table = FTable;
  const T2DEnvelopeDots& lattice = FPanel.Lattice();
  // The edit is handed over as a function for the listener to run on the work image; its result
  // tells whether the compensation was applied.
  emit WorkImageEditWanted([&] {
    if (doc.SourceImage.Is16()) return TessellonApplyCompensationToImage(doc.SourceImage.Image64, table, lattice);
    // An 8-bit image is compensated at 16 bits and narrowed back.
    TImage64Holder wide;
    TImage64::CopyFromImage32(wide.I, doc.SourceImage.Image32);
    // The 8-bit picture is written only after the compensation succeeded, so a failure leaves it
    // as it was.
    if (!TessellonApplyCompensationToImage(wide.I, table, lattice)) return false;
    TImage64::CopyToImage32(wide.I, doc.SourceImage.Image32);
    return true;
  });
}

void TChartCommands::MenuChartSampleMapClick(bool whites) {
  TColorPairs pairs;
  SampleChartPairs(pairs);
  // Held in a local variable so that the LUT outlives the call below, which gets a bare pointer.
  const auto lut = FDoc.CurrentLut();
  ChartReferencesFromMap(FTable, whites, lut.get(), ChartColour(FPanel));
  // Brings the grid in line with the new references, and measures again if the panel is shown.
  UpdateChartOverlayControls();
}
