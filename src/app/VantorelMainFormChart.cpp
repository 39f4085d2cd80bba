// The main window's chart panel and overlay: the lattice of dots over the
// image view, the chart type selector, detection, sampling with the Delta E
// read-outs, the exposure taken from the chart, the popup menu's commands
// and the swatches made from the chart.
//
// The chart's reads of the LUTs go through what the calculator published
// (the current LUT and its first stage, each a whole copy), never through
// the calculator's own stages, which its next run may be writing.

#include <FreeImage.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>

#include "app/pages/ChartPanel.h"
#include "app/commands/CommandLine.h"
#include "app/view/DisplayColor.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/dialogs/TetrahedralizationForm.h"
#include "app/VantorelMainForm.h"
#include "app/commands/MainFormPages.h"
#include "base/ImageHolder.h"
#include "base/MiscPortable.h"
#include "colour/LibColorModels.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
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

namespace {

constexpr const char* kChartFileFilter = "Color chart files (*.cie;*.txt)|*.cie;*.txt|*.*|*.*";
constexpr const char* kChartSaveFilter =
    "Color chart files (*.cie;*.txt)|*.cie;*.txt|Color chart image (*.png)|*.png|*.*|*.*";

// The selector moved by a command, without its change handling.
void SelectSilently(TVantorelMainForm& form, QComboBox* box, int32_t index) {
  ++form.Doc.UpdateLockCount;
  box->setCurrentIndex(index);
  --form.Doc.UpdateLockCount;
}

// A colour 0..1 packed as 0x00BBGGRR.
uint32_t ToTColor(const TBGRAPixel128& p) {
  auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return c(p.R) | (c(p.G) << 8) | (c(p.B) << 16);
}

QString ColourStyle(uint32_t bgr) {
  if (bgr == 0) return {};
  return QString("color: #%1%2%3")
      .arg(bgr & 0xFF, 2, 16, QChar('0'))
      .arg((bgr >> 8) & 0xFF, 2, 16, QChar('0'))
      .arg((bgr >> 16) & 0xFF, 2, 16, QChar('0'));
}

// Clicks of the read-outs: the Delta E labels change formula or display,
// a double click on the exposure or deviation label applies the exposure.
class TChartLabelClicks : public QObject {
public:
  TChartLabelClicks(TVantorelMainForm& form, QObject* parent) : QObject(parent), F(form) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only presses reach the window: the labels also see events while the
    // window tears them down, when its members are already gone.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
    TChartPanel* p = F.ChartPanel;
    if (!p) return false;
    const bool shift = KeyStateDown(VK_SHIFT);
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == p->DeltaELabel || watched == p->MaxDeltaELabel || watched == p->SelectedDeltaELabel)) {
      F.DeltaELabelClick(shift);
      return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == p->ColorCheckerExposureLabel || watched == p->ColorCheckerDeviationLabel)) {
      F.SetExposureFromChart(shift);
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress && watched == p->TessellonPatchNeutralLabel) {
      F.TessellonPatchNeutralLabelClick();
      return true;
    }
    return false;
  }

private:
  TVantorelMainForm& F;
};

}  // namespace

bool TVantorelMainForm::ChartPatchMarks(std::vector<TChartPatchMark>& patches, double& stops) const {
  // The colours the last Delta E computation sampled, usable ones weighted 1.
  const TChartPanel* p = ChartPanel;
  if (!p) return false;
  const TImage128& source = p->Pairs.Source.I;
  if (!source.Data || source.Size <= 0) return false;
  patches.clear();
  patches.reserve(static_cast<size_t>(source.Size));
  for (int64_t i = 0; i < source.Size; ++i) {
    const TBGRAPixel128& px = source.Data[i];
    patches.push_back({px.R, px.G, px.B, px.A});
  }
  stops = p->ExposureShift;
  return true;
}

void TVantorelMainForm::ShowExperimentalChartControls() {
  if (TChartPanel* p = ChartPanel) {
    p->WhitePointMenu->menuAction()->setVisible(true);
    for (QAction* a : {p->ChartApplyBlackWhitecompensationtoimage, p->MenuChartSampleblacks, p->MenuChartSamplewhites})
      a->setVisible(true);
  }
}

bool TVantorelMainForm::DoChartAction(const std::string& verb, const std::string& argument) {
  if (!ChartPanel) return false;
  if (verb == "CHART") {
    const int32_t type = StrToIntLoose(argument);
    if (type >= 0 && type < ChartPanel->ColorCheckerTypeComboBox->count())
      ChartPanel->ColorCheckerTypeComboBox->setCurrentIndex(type);
    return true;
  }
  if (verb == "CHARTXY") {
    // The corners the command line read; the dots between follow them.
    InitializeColorCheckerGrid();
    T2DEnvelopeDots& l = ChartPanel->Lattice();
    if (l.Cols < 1 || l.Rows < 1) return true;
    PinChartCorners(l, CommandLineState().ChartCorners);
    if (TQelRadioGroup* tools = EditorTools.ToolQelRadioGroup) tools->SetItemIndex(ChartToolItem);
    ChartPanel->ColorCheckerDisplacementGridBox->update();
    return true;
  }
  if (verb == "CHARTMATCH") {
    const int32_t mode = StrToIntLoose(argument);
    if (mode >= 0 && mode < ChartPanel->ColorCheckerMatchingModeComboBox->count())
      ChartPanel->ColorCheckerMatchingModeComboBox->setCurrentIndex(mode);
    ColorCheckerMatchGlyphSwitchClick(false, false, false);
    return true;
  }
  if (verb == "CHARTMATCHMODE") {
    const int32_t mode = StrToIntLoose(argument);
    if (mode >= 0 && mode < ChartPanel->ColorCheckerMatchingModeComboBox->count())
      ChartPanel->ColorCheckerMatchingModeComboBox->setCurrentIndex(mode);
    return true;
  }
  return false;
}

// ---- the panel ----

void TVantorelMainForm::CreateChartPanel() {
  if (ChartPanel) return;
  TImageWithZoom* view = Pages ? Pages->ImageWithZoom1 : nullptr;
  QWidget* host = view && view->parentWidget() ? view->parentWidget() : static_cast<QWidget*>(this);
  ChartPanel = new TChartPanel(host);
  TChartPanel& p = *ChartPanel;
  p.ColorCheckerDisplacementGridBox->setParent(host);
  p.ColorCheckerDisplacementGridBox->setVisible(false);
  ChartDetector().Load(DefaultTessellonLibraryPath());
  if (Pages && Pages->ColorCheckerpoints1)
    connect(Pages->ColorCheckerpoints1, &QAction::toggled, this, [this] { UpdateChartPlaneLines(); });
  InstallTetrahedralizationViewer();

  connect(p.ColorCheckerGridEditDoneGlyphSwitch, &QPushButton::clicked, this, [this] {
    EditorTools.ToolQelRadioGroup->SetItemIndex(0);
    UpdateChartOverlayControls();
  });
  connect(p.ColorCheckerGridEditResetGlyphSwitch, &QPushButton::clicked, this,
          [this] { ColorCheckerGridEditResetGlyphSwitchClick(KeyStateDown(VK_SHIFT)); });
  connect(p.ColorCheckerMatchGlyphSwitch, &QPushButton::clicked, this, [this] {
    ColorCheckerMatchGlyphSwitchClick(KeyStateDown(VK_SHIFT), KeyStateDown(VK_MENU), KeyStateDown(VK_CONTROL));
  });
  connect(p.ColorCheckerTypeComboBox, &QComboBox::currentIndexChanged, this,
          [this] { ColorCheckerTypeComboBoxChange(); });
  connect(p.ColorCheckerRotateCWGlyphSwitch, &QPushButton::clicked, this, [this] { ColorCheckerRotateClick(1); });
  connect(p.ColorCheckerRotateCCWGlyphSwitch, &QPushButton::clicked, this, [this] { ColorCheckerRotateClick(-1); });
  connect(p.ColorCheckerPanelPinGlyphSwitch, &QPushButton::toggled, this, [this] { UpdateChartOverlayControls(); });
  connect(p.ColorCheckerGridEditAddWatchGlyphSwitch, &QPushButton::clicked, this,
          [this] { ColorCheckerGridEditAddWatchGlyphSwitchClick(KeyStateDown(VK_SHIFT)); });
  connect(p.TessellonPopupMenuGlyphSwitch, &QPushButton::clicked, this,
          [this] { TessellonPopupMenuGlyphSwitchClick(); });
  connect(p.TessellonMenuAddcolorstowatches, &QAction::triggered, this,
          [this] { ColorCheckerGridEditAddWatchGlyphSwitchClick(KeyStateDown(VK_SHIFT)); });
  connect(p.TessellonExposureCompensationMenuItem, &QAction::triggered, this,
          [this] { TessellonExposureCompensationMenuItemClick(); });
  connect(p.TessellonShowPatchestags1, &QAction::triggered, this, [this] { InitializeColorCheckerGrid(); });
  connect(p.ChartWhitePointD50, &QAction::triggered, this, [this] { ChartWhitePointClick(0); });
  connect(p.ChartWhitePointD60, &QAction::triggered, this, [this] { ChartWhitePointClick(1); });
  connect(p.ChartWhitePointD65, &QAction::triggered, this, [this] { ChartWhitePointClick(2); });
  connect(p.ChartApplyBlackWhitecompensationtoimage, &QAction::triggered, this,
          [this] { ChartApplyBlackWhitecompensationtoimageClick(); });
  connect(p.MenuChartSampleblacks, &QAction::triggered, this, [this] { MenuChartSampleMapClick(false); });
  connect(p.MenuChartSamplewhites, &QAction::triggered, this, [this] { MenuChartSampleMapClick(true); });
  connect(p.TessellonMarkPatchesWithBigDeltaE, &QAction::triggered, this, [this] { CalculateColorCheckerDeltaE(); });
  TDisplacementGridBox* box = p.ColorCheckerDisplacementGridBox;
  const auto changed = [this](TController*) { CalculateColorCheckerDeltaE(); };
  box->OnChange = changed;
  box->OnChangeEnd = changed;
  box->OnSelectDots = changed;
  auto* clicks = new TChartLabelClicks(*this, &p);
  for (QLabel* l : {p.DeltaELabel, p.MaxDeltaELabel, p.SelectedDeltaELabel, p.ColorCheckerExposureLabel,
                    p.ColorCheckerDeviationLabel, p.TessellonPatchNeutralLabel})
    l->installEventFilter(clicks);
  if (Pages)
    Pages->ChartMeasurements = [this](std::vector<TChartMeasurement>& patches, double& exposure) {
      return ChartMeasurements(patches, exposure);
    };
  InitializeColorCheckerGrid();
}

bool TVantorelMainForm::ChartMeasurements(std::vector<TChartMeasurement>& patches, double& exposure) {
  if (!ChartPanel) return false;
  InitializeColorCheckerGrid();
  TColorPairs pairs;
  if (!SampleChartPairs(pairs) || ChartTable.Count < ChartTable.Columns * ChartTable.Rows) return false;
  exposure = MetadataBitmap ? GetExposureFromExif(MetadataBitmap.get(), FIMD_EXIF_EXIF) : 0;
  const TChartColourSpace& colour = ChartPanel->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
  const int64_t n = std::min({pairs.Source.I.Size, pairs.Target.I.Size, int64_t(ChartTable.Count)});
  for (int64_t i = 0; i < n; ++i) {
    const TBGRAPixel128& target = pairs.Target.I.Data[i];
    if (target.A <= 0) continue;
    const TBGRAPixel128& sample = pairs.Source.I.Data[i];
    TChartMeasurement m;
    m.Reference = ChartTable.Patches[size_t(i)].LabL;
    m.SampledText = PixelToTextF(sample);
    m.ReferenceText = PixelToTextF(target);
    m.SampledLinear = (colour.Decode(sample.R) + colour.Decode(sample.G) + colour.Decode(sample.B)) / 3.0;
    patches.push_back(m);
  }
  return !patches.empty();
}

void TVantorelMainForm::UpdateChartPlaneLines() {
  if (!ChartPanel) return;
  TChartPanel& p = *ChartPanel;
  const bool shown = !p.LinesAB.empty() || !p.LinesCL.empty();
  p.LinesAB.clear();
  p.LinesCL.clear();
  if (Pages && Pages->ColorCheckerpoints1 && Pages->ColorCheckerpoints1->isChecked() && Doc.PresetCalculator) {
    // The stage LUTs are the calculator's while it runs.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    const std::array<T3DLut, 6>& stages = Doc.PresetCalculator->StepLuts;
    p.LinesAB = ChartPatchLines(p.Pairs, ChartTable, &stages[2], ColorModelForward());
    p.LinesCL = ChartPatchLines(p.Pairs, ChartTable, &stages[3], ColorModelForward());
  }
  if (!shown && p.LinesAB.empty() && p.LinesCL.empty()) return;
  const std::array<TDisplacementGridBox*, 2> cl = CLGridBoxes();
  for (TDisplacementGridBox* box : {ABGridBox(0), ABGridBox(1), cl[0], cl[1]})
    if (box) box->update();
}

bool TVantorelMainForm::ChartToolSelected() const {
  return EditorTools.ToolQelRadioGroup->ItemIndexWithSubtools() == ChartToolItem;
}

void TVantorelMainForm::UpdateChartOverlayControls() {
  if (!ChartPanel) return;
  TChartPanel& p = *ChartPanel;
  const bool tool = ChartToolSelected();
  if (tool) {
    // The chart is placed on the work image: neither the reference nor the
    // comparison may show instead.
    ShowReference = false;
    CompareMode = false;
    SetShowReference(false);
    if (Pages && Pages->CompareCheckBox) Pages->CompareCheckBox->SetStateSilent(false);
  }
  TDisplacementGridBox* box = p.ColorCheckerDisplacementGridBox;
  const bool overlay = ChartOverlayShown(tool, ::SpaceHeld.load(), p.Swatches());
  box->setVisible(overlay);
  if (overlay) {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    TImageWithZoom* view = Pages ? Pages->ImageWithZoom1 : nullptr;
    if (view) {
      left = view->MainView.Left, right = view->MainView.Right, top = view->MainView.Top,
      bottom = view->MainView.Bottom;
      box->setGeometry(view->geometry());
    } else {
      right = Doc.SourceImage.GetWidth(), bottom = Doc.SourceImage.GetHeight();
    }
    if (right - left < 6) {
      left = 0, right = 1000, top = 1000, bottom = 0;
      std::swap(top, bottom);
    }
    // Image rows grow downward; the lattice's Y grows upward.
    box->SetMinX(left);
    box->SetMaxX(right);
    box->SetMinY(bottom);
    box->SetMaxY(top);
    UpdateColorCheckerGridBackground();
    InitializeColorCheckerGrid();
  }
  const int32_t toolIndex = EditorTools.ToolQelRadioGroup ? EditorTools.ToolQelRadioGroup->ItemIndex() : 0;
  const bool panel = ChartPanelShown(tool, toolIndex, p.ColorCheckerPanelPinGlyphSwitch->isChecked());
  p.setVisible(panel);
  if (panel) CalculateColorCheckerDeltaE();
}

void TVantorelMainForm::UpdateColorCheckerGridBackground() {
  if (!ChartPanel || ChartPanel->ColorCheckerDisplacementGridBox->isHidden()) return;
  try {
    TImageWithZoom* view = Pages ? Pages->ImageWithZoom1 : nullptr;
    if (view) {
      const bool before = Pages->MenuViewShowBefore1 && Pages->MenuViewShowBefore1->isChecked() &&
                          !(Pages->Splitcompare1 && Pages->Splitcompare1->isChecked());
      // The processed frame is written by the renderer: a copy taken under
      // the view's frame lock.
      ChartPanel->ColorCheckerDisplacementGridBox->SetBackground(before ? view->FullBefore() : view->MainFrameCopy());
    }
    ChartPanel->ColorCheckerDisplacementGridBox->update();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in UpdateColorCheckerGridBackground");
  }
}

void TVantorelMainForm::InitializeColorCheckerGrid() {
  if (!ChartPanel || ChartTable.Columns <= 0 || ChartTable.Count <= 0) return;
  TChartPanel& p = *ChartPanel;
  try {
    TChartOverlayLook look;
    look.Colour = &p.Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
    look.ExposureShift = p.ExposureShift;
    look.ShowTags = p.TessellonShowPatchestags1->isChecked();
    BuildChartLattice(ChartTable, p.Lattice(), look);
    p.ColorCheckerDisplacementGridBox->update();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in InitializeColorCheckerGrid, N=0");
  }
}

void TVantorelMainForm::ColorCheckerGridEditResetGlyphSwitchClick(bool shift) {
  if (!ChartPanel) return;
  ResetChartGrid(ChartPanel->Lattice());
  if (shift) DetectChart();
  ChartPanel->ColorCheckerDisplacementGridBox->update();
  CalculateColorCheckerDeltaE();
}

void TVantorelMainForm::DetectChart() {
  if (!ChartPanel) return;
  if (!ChartDetector().Bound()) {
    // Reported by the detection itself.
    TImage32 none{};
    ::DetectChart(ChartDetector(), none, 0, ChartPanel->Lattice());
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TImage32Holder copy;
    Doc.SourceImage.CopyToImage32(copy.I);
    if (copy.I.Data)
      ::DetectChart(ChartDetector(), copy.I, ChartPanel->ColorCheckerTypeComboBox->currentIndex(),
                    ChartPanel->Lattice());
  } catch (const std::exception&) {
    PlainMessageBox("Exception in DetectChart");
  }
  QApplication::restoreOverrideCursor();
  UpdateToolCursors();
  CalculateColorCheckerDeltaE();
}

void TVantorelMainForm::ShowMatchingProgress(int32_t percent) {
  if (!ChartPanel) return;
  ChartPanel->DeltaELabel->setText(QString("Matching: %1%").arg(percent));
  if (!ChartPanel->ProgressThrottle.Due()) return;
  ChartPanel->DeltaELabel->repaint();
  QCoreApplication::processEvents();
}

bool TVantorelMainForm::LoadTessellonFile(const std::filesystem::path& fileName, bool showErrors) {
  if (!ChartTable.LoadTessellon(fileName, showErrors)) return false;
  InitializeColorCheckerGrid();
  UpdatePatchNeutralLabel();
  return true;
}

namespace {

// What a change of the chart type selector works with.
struct TChartTypeChange {
  TVantorelMainForm& Form;
  QComboBox* Selector;
  // "Custom": where the selector goes when the table holds what no
  // template names.
  int32_t CustomIndex;
  TChartTypeItem Item;
};

// The overlay and the cursors follow a new table.
void ChartToolChanged(TVantorelMainForm& form) {
  form.UpdateChartOverlayControls();
  form.UpdateToolCursors();
}

// A template: its reference values and layout. False when the card has no
// reference data; the selector then shows what the table holds.
bool ChartTypeFromTemplate(const TChartTypeChange& c) {
  TVantorelMainForm& form = c.Form;
  std::filesystem::path source;
  if (!SetChartFromTemplate(form.ChartTable, c.Item.Template, &source)) {
    SelectSilently(form, c.Selector, c.CustomIndex);
    return false;
  }
  // Values read from a file of the system: the user sees which one.
  if (!source.empty()) form.ShowNotification("Reference values read from " + source.string());
  form.InitializeColorCheckerGrid();
  ChartToolChanged(form);
  return true;
}

// "Custom": a lattice of the columns and rows the user asks for. False when
// either question was refused.
bool ChartTypeCustom(const TChartTypeChange& c) {
  TVantorelMainForm& form = c.Form;
  const std::optional<int32_t> columns =
      CustomLatticeSide(ChartInputQuery("Number of grid columns:", "Number of grid columns:", "6"));
  if (!columns) {
    SelectSilently(form, c.Selector, 0);
    return false;
  }
  const std::optional<std::string> rowsText = ChartInputQuery("Number of grid rows:", "Number of grid rows:", "4");
  if (!rowsText) {
    SelectSilently(form, c.Selector, 0);
    return false;
  }
  const std::optional<int32_t> rows = CustomLatticeSide(rowsText);
  if (!rows) return false;
  TTessellonTable& table = form.ChartTable;
  table.Clear();
  table.SetCount(*columns * *rows);
  table.Columns = *columns;
  table.Rows = *rows;
  table.FillCustom();
  form.InitializeColorCheckerGrid();
  ChartToolChanged(form);
  return true;
}

// "Load...": a chart file the user picks.
void ChartTypeLoad(const TChartTypeChange& c) {
  SelectSilently(c.Form, c.Selector, c.CustomIndex);
  const std::string name = NewOpenFileDialog(&c.Form, kChartFileFilter, c.Form.LastImageFolder);
  if (!name.empty()) c.Form.LoadTessellonFile(name);
  ChartToolChanged(c.Form);
}

// "Save...": the sampled patches, mapped through the current LUT, become
// the table's references and go to a chart file, or to a picture of one
// pixel a patch.
void ChartTypeSave(const TChartTypeChange& c) {
  TVantorelMainForm& form = c.Form;
  TTessellonTable& table = form.ChartTable;
  TChartPanel& p = *form.ChartPanel;
  SelectSilently(form, c.Selector, c.CustomIndex);
  const bool shift = KeyStateDown(VK_SHIFT);
  std::string name, filterText;
  NewSaveFileDialog(&form, kChartSaveFilter, form.LastImageFolder, name, filterText, 1, "");
  if (name.empty()) return;
  T2DEnvelopeDots& lattice = p.Lattice();
  if (int64_t(lattice.Cols) * lattice.Rows != table.Count) {
    PlainMessageBox("Save color chart: number of samples mismatch");
    return;
  }
  TColorPairs pairs;
  form.SampleChartPairs(pairs);
  TImage128& samples = pairs.Source.I;
  if (shift && table.MapValid) table.CopyBlackMap(samples);
  const TChartColourSpace& colour = p.Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
  const auto lut = form.Doc.CurrentLut();
  if (IsChartImageFileName(name)) {
    SaveChartSamplesImage(name, samples, table.Columns, table.Rows, form.Doc.SourceProfile);
    ChartTakeSampledColours(table, samples, lut.get(), colour);
    return;
  }
  ChartTakeSampledColours(table, samples, lut.get(), colour);
  table.SaveTessellon(name, form.Doc.SourceProfileName);
  form.InitializeColorCheckerGrid();
  ChartToolChanged(form);
}

// After a new table or the swatches: the grid pages redraw the chart's
// points when they show them, and the image recomputes.
void ChartTypeChanged(TVantorelMainForm& form) {
  if (form.Pages && form.Pages->ColorCheckerpoints1 && form.Pages->ColorCheckerpoints1->isChecked()) {
    if (form.Doc.DistributionCalculator) {
      form.Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
      form.Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfCLPage, true);
    }
    form.PageControl1Change();
  }
  form.Doc.UpdateImage(true, false);
}

}  // namespace

void TVantorelMainForm::ColorCheckerTypeComboBoxChange() {
  if (Doc.UpdateLockCount > 0 || !ChartPanel) return;
  QComboBox* selector = ChartPanel->ColorCheckerTypeComboBox;
  const int32_t count = selector->count();
  const TChartTypeChange change{*this, selector, count - 4, ChartTypeItemAt(selector->currentIndex(), count)};
  switch (change.Item.Kind) {
    case TChartTypeKind::None:
      return;
    case TChartTypeKind::Template:
      if (!ChartTypeFromTemplate(change)) return;
      break;
    case TChartTypeKind::Custom:
      if (!ChartTypeCustom(change)) return;
      break;
    case TChartTypeKind::Load:
      ChartTypeLoad(change);
      break;
    case TChartTypeKind::Save:
      ChartTypeSave(change);
      return;
    case TChartTypeKind::Swatches:
      UpdateChartOverlayControls();
      break;
  }
  ChartTypeChanged(*this);
}

int32_t TVantorelMainForm::ChartCurrentPatch() const {
  if (!ChartPanel) return -1;
  const T2DEnvelopeDots& l = ChartPanel->Lattice();
  if (l.EditCol < 0 || l.EditRow < 0 || l.EditCol >= l.Cols || l.EditRow >= l.Rows) return -1;
  if (!l.Dots[size_t(l.EditCol)][size_t(l.EditRow)].Selected) return -1;
  const int32_t index = l.EditRow * l.Cols + l.EditCol;
  return ChartTable.ValidIndex(index) ? index : -1;
}

void TVantorelMainForm::UpdatePatchNeutralLabel() {
  if (!ChartPanel) return;
  ChartPanel->TessellonPatchNeutralLabel->setText(
      QString::fromStdString(PatchNeutralCaption(ChartTable, ChartPanel->Lattice(), ChartCurrentPatch())));
}

std::string TVantorelMainForm::TessellonPatchIndexToName(int32_t index) const {
  try {
    return ::TessellonPatchIndexToName(ChartTable, index, ChartPanel && ChartPanel->Swatches());
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TessellonPatchIndexToName");
    return "-";
  }
}

// ---- sampling and Delta E ----

bool TVantorelMainForm::SampleChartPairs(TColorPairs& pairs) {
  if (!ChartPanel) return false;
  TChartPanel& p = *ChartPanel;
  if (p.Swatches()) {
    BuildGradientFromSwatches(SwatchList, pairs.Source.I, pairs.Target.I);
    const int64_t n = std::min(pairs.Source.I.Size, pairs.Target.I.Size);
    pairs.Neutral.assign(size_t(std::max<int64_t>(n, 0)), false);
    return false;
  }
  TImage64Holder wide;
  const TImage64* image = nullptr;
  if (Doc.SourceImage.Is16()) {
    image = &Doc.SourceImage.Image64;
  } else {
    TImage64::CopyFromImage32(wide.I, Doc.SourceImage.Image32);
    image = &wide.I;
  }
  TChartSampling options;
  options.Colour = &p.Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
  options.ExposureShift = p.ExposureShift;
  options.AutoPreserveExposure = p.ChartMenuAutopreserveexposure->isChecked();
  options.Stage1 = Doc.PublishedStage1();
  options.Compensate = VantorelPreferences().Checked("ChartBlackWhiteInterpolationCheckBox");
  TChartSamplingResult result;
  UpdateColorCheckerStatistics(*image, ChartTable, p.Lattice(), options, pairs, p.Deviation, result);
  p.ExposureShift = options.ExposureShift;
  p.NoiseText = result.NoiseText;
  p.ColorCheckerNoiseLabel->setText(QString::fromStdString(result.NoiseText));
  if (result.ExposureShifted) InitializeColorCheckerGrid();
  return true;
}

void TVantorelMainForm::CalculateColorCheckerDeltaE() {
  if (!AppReady || !ChartPanel || ChartTable.Count <= 0) return;
  TChartPanel& p = *ChartPanel;
  if (p.isHidden()) {
    p.DeltaELabel->setText("---");
    p.MaxDeltaELabel->setText("---");
    return;
  }
  // Sampling may pump events (progress of a match); one run at a time.
  if (p.DeltaEDepth > 0) return;
  ++p.DeltaEDepth;
  try {
    SampleChartPairs(p.Pairs);
    TChartDeltaEInput input;
    input.Pairs = &p.Pairs;
    input.Table = &ChartTable;
    input.Colour = &p.Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
    const bool before = Pages && Pages->MenuViewShowBefore1 && Pages->MenuViewShowBefore1->isChecked() &&
                        !(Pages->Splitcompare1 && Pages->Splitcompare1->isChecked());
    if (!before) input.Lut = Doc.CurrentLut();
    input.Formula = p.Formula;
    input.Display = p.DeltaEDisplay;
    input.CurrentDot = ChartCurrentPatch();
    input.MarkBigDeltaE = p.TessellonMarkPatchesWithBigDeltaE->isChecked();
    input.Deviation = p.Deviation;
    input.CompensationEnabled = VantorelPreferences().Checked("ChartBlackWhiteInterpolationCheckBox");
    TChartDeltaEReadout& r = p.Readout;
    r = TChartDeltaEReadout{};
    ::CalculateColorCheckerDeltaE(input, r);
    p.DeltaELabel->setText(QString::fromStdString(r.DeltaE));
    p.MaxDeltaELabel->setText(QString::fromStdString(r.MaxDeltaE));
    p.MaxDeltaELabel->setStyleSheet(ColourStyle(r.MaxDeltaEColour));
    p.SelectedDeltaELabel->setVisible(r.SelectedVisible);
    p.SelectedDeltaELabel->setText(QString::fromStdString(r.Selected));
    p.SelectedDeltaELabel->setStyleSheet(ColourStyle(r.SelectedColour));
    if (r.Computed) {
      p.CheckerContrastLabel->setText(QString::fromStdString(r.Contrast));
      p.ColorCheckerExposureLabel->setText(QString::fromStdString(r.Exposure));
      p.ColorCheckerDeviationLabel->setText(QString::fromStdString(r.Deviation));
    }
    T2DEnvelopeDots& l = p.Lattice();
    for (int32_t row = 0; row < l.Rows; ++row)
      for (int32_t col = 0; col < l.Cols; ++col) {
        const size_t i = size_t(row) * size_t(l.Cols) + size_t(col);
        l.Dots[size_t(col)][size_t(row)].MarkColor = i < r.Markers.size() ? r.Markers[i] : 0;
      }
    UpdatePatchNeutralLabel();
    p.ColorCheckerDisplacementGridBox->update();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in CalculateColorCheckerDeltaE, I=0");
  }
  UpdateChartPlaneLines();
  --p.DeltaEDepth;
}

void TVantorelMainForm::DeltaELabelClick(bool shift) {
  if (!ChartPanel) return;
  if (shift)
    ChartPanel->DeltaEDisplay ^= 1;
  else
    ChartPanel->Formula = NextDeltaEFormula(ChartPanel->Formula);
  CalculateColorCheckerDeltaE();
}

void TVantorelMainForm::SetExposureFromChart(bool toReference) {
  if (!ChartPanel) return;
  const double number = ExposureFromReadout(ChartPanel->ColorCheckerExposureLabel->text().toStdString());
  if (toReference) {
    ChartPanel->ExposureShift += number;
    InitializeColorCheckerGrid();
    CalculateColorCheckerDeltaE();
    return;
  }
  if (!Doc.Preset || !Doc.Preset->Basic || number == 0) return;
  // The exposure knob's steps: 200 over the ten stops of the parameter.
  TControlledParameterSingle& exposure = *Doc.Preset->Basic->Exposure;
  const double knob = std::round((double(exposure.Value) - 0.5) * 200.0 - number * 20.0);
  exposure.SetValue(static_cast<float>(std::clamp(knob, -100.0, 100.0) / 200.0 + 0.5));
  Doc.InvalidateLutStages(1);
  Doc.UpdateImage(true, false);
  Doc.AddUndoStep("Set Exposure from color checker", false);
}

void TVantorelMainForm::ColorCheckerRotateClick(int32_t tag) {
  if (!ChartPanel) return;
  T2DEnvelopeDots& l = ChartPanel->Lattice();
  l.RotateAround(l.MeanX(), l.MeanY(), static_cast<float>(tag * std::numbers::pi / 2));
  ChartPanel->ColorCheckerDisplacementGridBox->update();
  CalculateColorCheckerDeltaE();
}

// ---- the popup menu ----

void TVantorelMainForm::TessellonPopupMenuGlyphSwitchClick() {
  if (!ChartPanel) return;
  TChartPanel& p = *ChartPanel;
  p.TessellonExposureCompensationMenuItem->setText(QString::fromStdString(ExposureShiftMenuCaption(p.ExposureShift)));
  QPushButton* b = p.TessellonPopupMenuGlyphSwitch;
  p.TessellonPopupMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void TVantorelMainForm::TessellonExposureCompensationMenuItemClick() {
  if (!ChartPanel) return;
  char value[64];
  std::snprintf(value, sizeof value, "%.2f", ChartPanel->ExposureShift);
  const std::optional<std::string> answer =
      ChartInputQuery("Enter color chart exposure shift", "Enter color chart exposure shift", value);
  if (!answer || answer->empty()) return;
  ChartPanel->ExposureShift = StrToFloatLoose(*answer);
  InitializeColorCheckerGrid();
  CalculateColorCheckerDeltaE();
}

void TVantorelMainForm::ChartWhitePointClick(int32_t which) {
  if (!ChartPanel || which < 0 || which > 2) return;
  const auto point = static_cast<TChartWhitePoint>(which);
  cmsCIExyY white{};
  if (!ChartWhitePointXyY(point, white)) {
    PlainMessageBox("!");
    return;
  }
  ChartPanel->WhitePoint = point;
  ChartPanel->ChartWhitePointD50->setChecked(which == 0);
  ChartPanel->ChartWhitePointD60->setChecked(which == 1);
  ChartPanel->ChartWhitePointD65->setChecked(which == 2);
  DisplayColor().ChartWhitePoint = white;
  MakeLABTransforms(*this);
  InitializeColorCheckerGrid();
}

void TVantorelMainForm::ColorCheckerGridEditAddWatchGlyphSwitchClick(bool shift) {
  if (!ChartPanel || !SwatchList) return;
  if (!SwatchList->Swatches().empty()) {
    const int answer = ChartYesNoCancel(
        "Confirmation",
        "You have colors in your color swatches panel, and adding a new colors set. Do you want to clear your "
        "current colors list?");
    if (answer < 0) return;
    if (answer > 0) SwatchList->Clear();
  }
  TColorPairs pairs;
  try {
    SampleChartPairs(pairs);
    for (int64_t i = 0; i < std::min(pairs.Source.I.Size, pairs.Target.I.Size); ++i) {
      const TBGRAPixel128& t = pairs.Target.I.Data[i];
      if (t.R != 0 || t.G != 0 || t.B != 0) pairs.Source.I.Data[i].A = 1;
    }
    ColorPairsAverageDuplicates(pairs.Source.I, pairs.Target.I, pairs.Neutral);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ColorCheckerGridEditAddWatchGlyphSwitchClick 1");
    return;
  }
  ++Doc.UpdateLockCount;
  try {
    const int64_t n = std::min(pairs.Source.I.Size, pairs.Target.I.Size);
    for (int64_t i = 0; i < n; ++i) {
      const TBGRAPixel128& t = pairs.Target.I.Data[i];
      const TBGRAPixel128& s = pairs.Source.I.Data[i];
      if ((t.R == 0 && t.G == 0 && t.B == 0) || s.A <= 0) continue;
      if (shift && PixelSaturationF(t) <= 0.03f) continue;
      AnalyzerHost().ShowAnalyzerSwatch(ToTColor(s), false);
      AnalyzerHost().ShowAnalyzerSwatch(ToTColor(t), true);
      if (i % 20 == 9) {
        UpdateAnalyzerWindow();
        QCoreApplication::processEvents();
      }
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ColorCheckerGridEditAddWatchGlyphSwitchClick");
  }
  --Doc.UpdateLockCount;
  UpdateAnalyzerWindow();
  UpdateToolCursors();
}

void TVantorelMainForm::ChartApplyBlackWhitecompensationtoimageClick() {
  if (!ChartPanel) return;
  TColorPairs pairs;
  SampleChartPairs(pairs);
  CompensateDeviations(ChartTable, pairs.Source.I, ChartPanel->Deviation);
  EditWorkImage([&] {
    if (Doc.SourceImage.Is16())
      return TessellonApplyCompensationToImage(Doc.SourceImage.Image64, ChartTable, ChartPanel->Lattice());
    // An 8-bit image is compensated at 16 bits and narrowed back.
    TImage64Holder wide;
    TImage64::CopyFromImage32(wide.I, Doc.SourceImage.Image32);
    if (!TessellonApplyCompensationToImage(wide.I, ChartTable, ChartPanel->Lattice())) return false;
    TImage64::CopyToImage32(wide.I, Doc.SourceImage.Image32);
    return true;
  });
}

void TVantorelMainForm::MenuChartSampleMapClick(bool whites) {
  if (!ChartPanel) return;
  TColorPairs pairs;
  SampleChartPairs(pairs);
  const auto lut = Doc.CurrentLut();
  ChartReferencesFromMap(ChartTable, whites, lut.get(),
                         ChartPanel->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile));
  UpdateChartOverlayControls();
}
