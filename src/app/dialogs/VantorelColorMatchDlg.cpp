#include "app/dialogs/VantorelColorMatchDlg.h"

#include <QAction>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/pages/ABGridLogic.h"
#include "app/pages/EditorPageSupport.h"
#include "app/view/DisplayTransforms.h"
#include "app/document/InputStages.h"
#include "app/document/PreferencesModel.h"
#include "app/document/VantorelDocument.h"
#include "base/DebugLog.h"
#include "base/Filters.h"
#include "base/Images96.h"
#include "base/Rounding.h"
#include "base/SampleBuffers.h"
#include "base/ImagesColorRoutines.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"
#include "controls/DistributionPlots.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageStatistics.h"
#include "controls/QelComboBox.h"
#include "controls/QelImage.h"
#include "controls/QelTips.h"
#include "controls/ScopeDrawing.h"
#include "controls/ShowSampleModal.h"
#include "controls/WaveFormViewer.h"
#include "controls/WaveWindow.h"
#include "controls/ToolWindowPlacement.h"
#include "io/ImagesCMS.h"
#include "matching/ChartMatchModes.h"
#include "matching/CurveExtraction.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/PlatformMessages.h"
#include "platform/RunAttendance.h"

namespace {

TColorMatchDialogRunner& DialogRunner() {
  static TColorMatchDialogRunner runner;
  return runner;
}

// The reference image, or null without one.
const TImage64* ReferenceImageOf(const TImage64Holder& reference) { return reference->Data ? &*reference : nullptr; }

// A colour 0x00BBGGRR as components 0..1.
TMatchColor ColorOf(uint32_t c) {
  return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

// Where a plot of 128 x 128 cells puts the chroma plane: half the plot per
// 105 chroma units, centred.
TPlotPlacement PlotPlacement(int32_t size) {
  TPlotPlacement at;
  at.Ox = at.Oy = size / 2.0;
  at.Sa = at.Sb = size / 2.0 / 105.0;
  return at;
}

constexpr int32_t PlotSize = 128;

// RGB (63, 0, 0) as a pixel: the lightness outside the matched range.
constexpr uint32_t OutsideRangePixel = 0x003F0000u;

// The plot as shown: density as brightness over the a/b plane at lightness
// 60, with the centre cross.
void FinishPlot(TImage96& plot) {
  TImage96::AlphaSqrt(plot);
  NormalizeDensity64(plot, 0, 65536);
  DrawABPlaneBackground64(plot, false, 60);
  TImage96::PremultiplyAlpha(plot, 2);
  DrawCenterCross64(plot);
}

// The document's side of a match: the preset's units.
class TDocumentMatchUnits : public TColorMatchDocument {
public:
  TDocumentMatchUnits(TVantorelDocument& doc, TVantorelColorMatchDlg& dialog) : FDoc(doc), FDialog(dialog) {}

  void RaiseUpdateLock() override { ++FDoc.UpdateLockCount; }
  void LowerUpdateLock() override { --FDoc.UpdateLockCount; }
  void PauseCalculator() override { FPause.emplace(FDoc.LutCalculator.get()); }
  void UnpauseCalculator() override { FPause.reset(); }

  void PrepareMatchingGrids(bool isDouble, int32_t gridSize) override {
    TABGridAdjustments& ab = Grid();
    ab.Double->SetBoolean(isDouble);
    const int32_t model = std::clamp(FDoc.Preset->WorkingColorModel->Value, 0, ColorModelCount - 1);
    // The circular lattice the A/B page lays out for this size: its spokes
    // and no more than twelve rings.
    const TABGridShape shape = ABGridShape(gridSize, true, ColorModels[model].ChromaScale);
    for (TControlledParameterGrid* grid : {ab.Highlights, ab.Shadows}) {
      T2DEnvelopeDots& dots = *grid->Lattice;
      dots.SetBounds(-shape.Radius, -shape.Radius, shape.Radius, shape.Radius);
      dots.SetSize(shape.Cols, shape.Rows);
      dots.InitializeCircular(true);
    }
  }
  T2DEnvelopeDots& MatchingGrid(int32_t index) override {
    return *(index == 0 ? Grid().Highlights : Grid().Shadows)->Lattice;
  }
  void GridMatched(int32_t index) override { MatchingGrid(index).NotifyChange(); }
  void ShowHueScales(const TSample32& sourceAmount, const TSample32& sourceSaturation,
                     const TSample32& sourceLightness, const TSample32& referenceAmount,
                     const TSample32& referenceSaturation, const TSample32& referenceLightness) override {
    DrawHuesScale(FDialog.SourceHuesPicture, sourceAmount, sourceSaturation, sourceLightness);
    DrawHuesScale(FDialog.ReferenceHuesPicture, referenceAmount, referenceSaturation, referenceLightness);
  }
  TEnvelopeDots& LuminanceCurve() override { return *Units().ModelCurves->Luminance->Dots; }
  void MatchingCurvesSet(double curvesDepth) override {
    TVantorelPreset& p = Units();
    p.ABGrid->Enabled->SetBoolean(true);
    p.CurvesEnabled->SetBoolean(true);
    p.ModelCurves->Enabled->SetBoolean(true);
    p.ModelCurves->LuminanceCurveEnabled->SetBoolean(true);
    p.RGBCurves->Enabled->SetBoolean(true);
    p.RGBCurves->RGBEnabled->SetBoolean(true);
    p.RGBCurves->RGBDepth->SetValue(static_cast<float>(curvesDepth));
    FDoc.InvalidateLutStages(0);
  }

private:
  TVantorelPreset& Units() {
    if (!FDoc.Preset || !FDoc.Preset->ABGrid || !FDoc.Preset->ModelCurves || !FDoc.Preset->RGBCurves)
      throw std::runtime_error("the preset has no A/B grid or curves");
    return *FDoc.Preset;
  }
  TABGridAdjustments& Grid() { return *Units().ABGrid; }

  TVantorelDocument& FDoc;
  TVantorelColorMatchDlg& FDialog;
  std::optional<TVantorelDocument::TCalculatorPause> FPause;
};

// Linear R, G, B (0..1) of a colour through the input stages (log decoder
// and basic unit without white balance and exposure), or decoded with the
// working space's transfer curve alone.
TMatchColor InputStagesColor(TVantorelDocument& doc, const TMatchColor& c, bool runInputStages) {
  if (runInputStages && doc.Preset && doc.Preset->Basic) {
    T3DLut lut;
    TColorModelPreferences context = doc.ColorSpaceContext;
    if (MakeInputStageLut(doc.Preset->LogDecoder, *doc.Preset->Basic, &context, lut)) {
      float r = static_cast<float>(c.R), g = static_cast<float>(c.G), b = static_cast<float>(c.B);
      lut.ProcessColorTetrahedralSingle(r, g, b);
      return {r, g, b};
    }
  }
  const TGammaProfileId id = doc.ColorSpaceContext.GammaId;
  return {GammaToLinear(id, static_cast<float>(c.R)), GammaToLinear(id, static_cast<float>(c.G)),
          GammaToLinear(id, static_cast<float>(c.B))};
}

// Temperature and tint so that the colour becomes neutral (exposure kept).
void SetWhiteBalanceFromColor(TVantorelDocument& doc, const TMatchColor& c) {
  if (!doc.Preset || !doc.Preset->Basic) return;
  double temperature = 0.5, tint = 0.5;
  bool tintRefused = false;
  WhiteBalancePositions(c.R, c.G, c.B, true, temperature, tint, &tintRefused);
  if (tintRefused) PlainMessageBox("Failed to set tint!");
  ++doc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    doc.Preset->Basic->Temperature->SetValue(static_cast<float>(temperature));
    doc.Preset->Basic->Tint->SetValue(static_cast<float>(tint));
  }
  --doc.UpdateLockCount;
}

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TColorMatchDialogRunner SetColorMatchDialogRunner(TColorMatchDialogRunner runner) {
  TColorMatchDialogRunner previous = std::move(DialogRunner());
  DialogRunner() = std::move(runner);
  return previous;
}

int RunColorMatchDialog(TVantorelColorMatchDlg& dialog) {
  if (DialogRunner()) return DialogRunner()(dialog);
  // Nobody there to press its buttons: the match it makes as it opens is
  // taken, as OK pressed at once takes it (the match the command line asked
  // for).
  if (!UnattendedAnswer(dialog.windowTitle().toStdString(), "the colours matched as it opens", TYesDoes::GoOnAsAsked,
                        "OK", "Cancel"))
    return dialog.exec();
  dialog.show();
  dialog.MatchOKButton->click();
  return dialog.result();
}

// ---- creation ----

TVantorelColorMatchDlg::TVantorelColorMatchDlg(TVantorelDocument& doc, const TImage64Holder& reference, QWidget* parent)
    : QDialog(parent), FDoc(doc), FReference(reference), FNotifier(std::make_unique<TPopupNotifier>()) {
  FormCreate();
  MarkPreviewDialog(*this);
}

TVantorelColorMatchDlg::~TVantorelColorMatchDlg() { FormDestroy(); }

void TVantorelColorMatchDlg::FormCreate() {
  setObjectName("VantorelColorMatchDlg");
  setWindowTitle("Color Match Dialog");
  setFixedSize(659, 522);
  FNotifier->Owner = this;
  CreateControls();
  TWidgetControls controls(*this);
  FControllers.AttachControls(controls);
  ConnectHandlers();
  for (TImage32* picture : {&SourceHuesPicture, &ReferenceHuesPicture})
    TImage32::Realloc(*picture, 25, 128);
  TImage32::Realloc(HuesPicture, 149, 10);
  TImage32::Realloc(SourceHistogramPicture, 128, 33);
  TImage32::Realloc(ReferenceHistogramPicture, 128, 33);
  for (TImage32* picture :
       {&SourceHuesPicture, &ReferenceHuesPicture, &HuesPicture, &SourceHistogramPicture, &ReferenceHistogramPicture})
    TImage32::Clear(*picture);
  AddMatchUndoStep("Start");
  FCreated = true;
}

void TVantorelColorMatchDlg::FormDestroy() {
  FreeSourceImages();
  TImage32::Dispose(WorkingReference);
  for (TImage32* picture :
       {&SourceHuesPicture, &ReferenceHuesPicture, &HuesPicture, &SourceHistogramPicture, &ReferenceHistogramPicture})
    TImage32::Dispose(*picture);
}

namespace {

// The sizes the dialog fixes: its pictures show plots and scales of these
// sizes pixel for pixel. Everything else is placed by the layouts.
struct TPictureSize {
  TQelImage* TVantorelColorMatchDlg::*Picture;
  const char* Name;
  int32_t Width, Height;
};
constexpr TPictureSize kPictures[] = {
    {&TVantorelColorMatchDlg::MatchingReferenceImage, "MatchingReferenceImage", 329, 238},
    {&TVantorelColorMatchDlg::MatchingSourceDistributionImage, "MatchingSourceDistributionImage", 128, 128},
    {&TVantorelColorMatchDlg::MatchingSourceHuesImage, "MatchingSourceHuesImage", 25, 128},
    {&TVantorelColorMatchDlg::MatchingReferenceDistributionImage, "MatchingReferenceDistributionImage", 128, 128},
    {&TVantorelColorMatchDlg::MatchingReferenceHuesImage, "MatchingReferenceHuesImage", 25, 128},
    {&TVantorelColorMatchDlg::SourceHistogramImage, "SourceHistogramImage", 128, 33},
    {&TVantorelColorMatchDlg::ReferenceHistogramImage, "ReferenceHistogramImage", 128, 33},
    {&TVantorelColorMatchDlg::HuesImage, "HuesImage", 149, 10}};

// Heights of a row of skinned controls and of the dialog's buttons; the
// small glyph buttons are square.
constexpr int32_t kRowHeight = 20;
constexpr int32_t kGlyphButton = 24;

// Makes the dialog's controls: each named, with its hint, and numbered for
// the dialog's controllers array when it has a number.
class TMatchControlFactory {
public:
  explicit TMatchControlFactory(TVantorelColorMatchDlg& dlg) : FDialog(dlg) {}

  QLabel* Label(const char* text) const { return new QLabel(QString::fromUtf8(text), &FDialog); }

  TGlyphScrollBarWithCaption* Slider(const char* name, const char* caption, int32_t min, int32_t max, int32_t initial,
                                     int32_t deflt, int32_t number, const char* hint) const {
    auto* s = Named(new TGlyphScrollBarWithCaption(&FDialog), name, hint, 0);
    s->SetCaption(caption);
    s->SetMin(min);
    s->SetMax(max);
    s->SetDefaultValue(deflt);
    s->SetValueSilent(initial);
    SetNumber(s, number);
    return s;
  }

  TGlyphSwitch* Toggle(const char* name, const char* caption, TSwitchKind kind, int32_t number, const char* hint,
                       int32_t width = 0) const {
    auto* g = Named(new TGlyphSwitch(&FDialog), name, hint, width);
    g->SetKind(kind);
    g->SetCaption(caption);
    if (number > 0) SetNumber(g, number);
    return g;
  }

  TQelComboBoxController* Selector(const char* name, const char* items, int32_t number, const char* hint) const {
    auto* c = Named(new TQelComboBoxController(&FDialog), name, hint, 0);
    c->SetCaption(items);
    c->SelectorModesCount = c->ItemsCount();
    SetNumber(c, number);
    return c;
  }

  QPushButton* Button(const char* name, const char* caption) const {
    auto* b = new QPushButton(caption, &FDialog);
    b->setObjectName(name);
    b->setFixedSize(75, 25);
    return b;
  }

  // The pictures, at their fixed sizes; the dialog watches their clicks.
  void Pictures() const {
    for (const TPictureSize& p : kPictures) {
      auto* picture = new TQelImage(&FDialog);
      picture->setObjectName(p.Name);
      picture->setFixedSize(p.Width, p.Height);
      picture->installEventFilter(&FDialog);
      FDialog.*p.Picture = picture;
    }
  }

private:
  template <typename Control>
  Control* Named(Control* control, const char* name, const char* hint, int32_t width) const {
    control->setObjectName(name);
    control->Name = name;
    control->setToolTip(QString::fromUtf8(hint));
    editorpage::Sized(control, width, kRowHeight);
    return control;
  }
  static void SetNumber(TController* control, int32_t number) { control->ControllerNumber = number; }

  TVantorelColorMatchDlg& FDialog;
};

// The reference preview with the previous and next reference buttons in
// its lower corners.
QLayout* ReferenceGroup(TVantorelColorMatchDlg& dlg, const TMatchControlFactory& make) {
  auto* group = new QGridLayout;
  group->setSpacing(2);
  group->addWidget(make.Label("Reference"), 0, 0);
  dlg.PrevReferenceGlyphSwitch = make.Toggle("PrevReferenceGlyphSwitch", "<", skButton, 0, "", kGlyphButton);
  dlg.NextReferenceGlyphSwitch = make.Toggle("NextReferenceGlyphSwitch", ">", skButton, 0, "", kGlyphButton);
  group->addWidget(dlg.MatchingReferenceImage, 1, 0);
  group->addWidget(dlg.PrevReferenceGlyphSwitch, 1, 0, Qt::AlignLeft | Qt::AlignBottom);
  group->addWidget(dlg.NextReferenceGlyphSwitch, 1, 0, Qt::AlignRight | Qt::AlignBottom);
  dlg.PrevReferenceGlyphSwitch->raise();
  dlg.NextReferenceGlyphSwitch->raise();
  return group;
}

// The a/b distributions with their hue scales, and the lightness
// histograms under them: the source on the left, the reference beside it.
QLayout* DistributionGroup(TVantorelColorMatchDlg& dlg, const TMatchControlFactory& make) {
  auto* group = new QGridLayout;
  group->setHorizontalSpacing(4);
  group->setVerticalSpacing(4);
  group->setColumnMinimumWidth(2, 3);
  group->addWidget(make.Label("Source distribution"), 0, 0, 1, 2);
  group->addWidget(make.Label("Reference distribution"), 0, 3, 1, 2);
  group->addWidget(dlg.MatchingSourceDistributionImage, 1, 0);
  group->addWidget(dlg.MatchingSourceHuesImage, 1, 1);
  group->addWidget(dlg.MatchingReferenceDistributionImage, 1, 3);
  group->addWidget(dlg.MatchingReferenceHuesImage, 1, 4);
  group->addWidget(dlg.SourceHistogramImage, 2, 0);
  group->addWidget(dlg.ReferenceHistogramImage, 2, 3);
  return group;
}

// Rows of the right-hand column: a control alone across both halves, or
// one in each half.
struct TMatchColumn {
  QGridLayout* Grid;
  int32_t Row = 0;
  void Across(QWidget* w) { Grid->addWidget(w, Row++, 0, 1, 2); }
  void Across(QLayout* l) { Grid->addLayout(l, Row++, 0, 1, 2); }
  void Halves(QWidget* left, QWidget* right, Qt::Alignment rightAlign = {}) {
    if (left) Grid->addWidget(left, Row, 0);
    if (right) Grid->addWidget(right, Row, 1, rightAlign);
    ++Row;
  }
};

// What the analysis reads: the de-grading of the reference, the lightness
// range, the area, the white balance and the colour model.
void AnalysisGroup(TVantorelColorMatchDlg& dlg, const TMatchControlFactory& make, TMatchColumn& column) {
  column.Halves(make.Label("Analysis"), nullptr);
  column.Halves(nullptr, make.Label("Curves Degrade method"));
  dlg.SimilarImagesGlyphSwitch =
      make.Toggle("SimilarImagesGlyphSwitch", "Similar images", skTumbler, 1,
                  "If enabled, degrade curves are created to match the reference image to the source image");
  dlg.MatchingCurvesExtractorMethodComboBox =
      make.Selector("MatchingCurvesExtractorMethodComboBox",
                    "Average;MinMaxMid;MinMaxMid 2;MinMax;MinMaxAvg;Red;Green;Blue;Equalize", 2,
                    "Method of degrading curves calculation");
  column.Halves(dlg.SimilarImagesGlyphSwitch, dlg.MatchingCurvesExtractorMethodComboBox);
  dlg.DegradeReferenceCaption = make.Slider("DegradeReferenceCaption", "Degrade ref.", 0, 100, 0, 0, 3,
                                            "Degrade reference to analyze colors without grading effect");
  dlg.LumRangeScrollBar =
      make.Slider("LumRangeScrollBar", "Lum range", 50, 100, 90, 90, 4,
                  "Luminance range around middle luminance value. Blacks and white areas can be discarded.");
  dlg.AreaScrollBar = make.Slider("AreaScrollBar", "Area", 10, 100, 70, 90, 5, "Take areas of colors into account");
  dlg.MatchWhiteBalanceScrollBar =
      make.Slider("MatchWhiteBalanceScrollBar", "White balance", 0, 200, 100, 100, 7, "White balance matching");
  for (QWidget* s : {dlg.DegradeReferenceCaption, dlg.LumRangeScrollBar, dlg.AreaScrollBar,
                     dlg.MatchWhiteBalanceScrollBar})
    column.Across(s);
  dlg.ColorModelComboBox = make.Selector("ColorModelComboBox", ColorModelNamesList, 6, "");
  dlg.ColorModelComboBox->SetSelectorPosition(DefaultColorModelId);
  column.Halves(make.Label("Model"), dlg.ColorModelComboBox);
}

// What the match reads: double grids, the locked hue and the depths of the
// hue, saturation, luminance and curves, and the hue method.
void MatchingGroup(TVantorelColorMatchDlg& dlg, const TMatchControlFactory& make, TMatchColumn& column) {
  dlg.MatchingDoubleCheckBox = make.Toggle("MatchingDoubleCheckBox", "Double", skTumbler, 9,
                                           "Enable separate A/B grids for highlights and shadows");
  column.Halves(make.Label("Matching"), dlg.MatchingDoubleCheckBox);
  dlg.ColorMatchLockedHueScrollBar = make.Slider("ColorMatchLockedHueScrollBar", "Locked Hue", 0, 3600, 650, 650, 10,
                                                 "Hue on A/B plane that will not change it's hue.");
  dlg.ColorMatchLockedHueScrollBar->SetValueScale(0.1f);
  dlg.LockWidthScrollBar =
      make.Slider("LockWidthScrollBar", "Locked Range", 0, 100, 10, 3, 11, "Range of locked hues");
  dlg.HueMatchScrollBar = make.Slider("HueMatchScrollBar", "Hue", 0, 100, 30, 100, 12, "");
  dlg.SaturationMatchScrollBar = make.Slider("SaturationMatchScrollBar", "Saturation", 0, 100, 80, 100, 13, "");
  dlg.LuminanceMatchScrollBar = make.Slider("LuminanceMatchScrollBar", "Luminance", 0, 100, 50, 50, 14, "");
  dlg.MatchingRGBGradingScrollBar =
      make.Slider("MatchingRGBGradingScrollBar", "Curves Grading", 0, 200, 0, 30, 15, "");
  for (QWidget* s : {dlg.ColorMatchLockedHueScrollBar, dlg.LockWidthScrollBar, dlg.HueMatchScrollBar,
                     dlg.SaturationMatchScrollBar, dlg.LuminanceMatchScrollBar, dlg.MatchingRGBGradingScrollBar})
    column.Across(s);
  column.Grid->setRowMinimumHeight(column.Row++, 8);
  column.Halves(make.Label("Hue Method"), nullptr);
  dlg.HueMatchingMethodComboBox = make.Selector("HueMatchingMethodComboBox", "Hue Redistribute;Nearest", 8, "");
  dlg.PreviewLockedHuesGlyphSwitch =
      make.Toggle("PreviewLockedHuesGlyphSwitch", "", skTumbler, 0, "Preview locked hues", kGlyphButton);
  column.Halves(dlg.HueMatchingMethodComboBox, dlg.PreviewLockedHuesGlyphSwitch, Qt::AlignLeft);
  column.Halves(dlg.HuesImage, nullptr);
}

// The view switches, resets, the dialog's undo and redo, OK and Cancel.
void CommandGroup(TVantorelColorMatchDlg& dlg, const TMatchControlFactory& make, TMatchColumn& column) {
  dlg.ShowEffectCheckBox = new TQelCheckBox(&dlg);
  dlg.ShowEffectCheckBox->setObjectName("ShowEffectCheckBox");
  dlg.ShowEffectCheckBox->SetCaption("Show effect");
  dlg.ShowEffectCheckBox->SetChecked(true);
  editorpage::Sized(dlg.ShowEffectCheckBox, 120, kRowHeight);
  dlg.MatchCompareCheckBox =
      make.Toggle("MatchCompareCheckBox", "Compare", skTumbler, 0, "Compare Reference and Processed image", 80);
  dlg.ColorMatchResetButton =
      make.Toggle("ColorMatchResetButton", "R", skButton, 0, "Reset Luminance and Saturation curves", kGlyphButton);
  dlg.MatchingToZeroGlyphSwitch =
      make.Toggle("MatchingToZeroGlyphSwitch", "0", skButton, 0, "Reset Luminance and Saturation curves", kGlyphButton);
  dlg.UndoGlyphSwitch = make.Toggle("UndoGlyphSwitch", "Undo", skButton, 0, "Undo", 60);
  dlg.RedoGlyphSwitch = make.Toggle("RedoGlyphSwitch", "Redo", skButton, 0, "Redo", 60);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(10);
  editorpage::AddRow(rows, {dlg.ShowEffectCheckBox, dlg.MatchCompareCheckBox, dlg.ColorMatchResetButton,
                            dlg.MatchingToZeroGlyphSwitch});
  editorpage::AddRow(rows, {dlg.UndoGlyphSwitch, dlg.RedoGlyphSwitch});
  column.Across(rows);
  column.Grid->setRowStretch(column.Row++, 1);
  dlg.MatchOKButton = make.Button("MatchOKButton", "OK");
  dlg.MatchOKButton->setDefault(true);
  dlg.MatchCancelButton = make.Button("MatchCancelButton", "Cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(dlg.MatchOKButton);
  buttons->addWidget(dlg.MatchCancelButton);
  column.Across(buttons);
}

}  // namespace

void TVantorelColorMatchDlg::CreateControls() {
  const TMatchControlFactory make(*this);
  make.Pictures();
  auto* pictures = new QVBoxLayout;
  pictures->setSpacing(6);
  pictures->addLayout(ReferenceGroup(*this, make));
  pictures->addLayout(DistributionGroup(*this, make));
  pictures->addStretch(1);
  TMatchColumn column{new QGridLayout};
  column.Grid->setHorizontalSpacing(5);
  column.Grid->setVerticalSpacing(4);
  AnalysisGroup(*this, make, column);
  MatchingGroup(*this, make, column);
  CommandGroup(*this, make, column);
  auto* dialog = new QHBoxLayout(this);
  dialog->setContentsMargins(8, 4, 8, 7);
  dialog->setSpacing(8);
  dialog->addLayout(pictures);
  dialog->addLayout(column.Grid, 1);
}

void TVantorelColorMatchDlg::ConnectHandlers() {
  // The matching sliders: a change rematches, the end of a change records
  // the step.
  const std::pair<TGlyphScrollBarWithCaption*, const char*> sliders[] = {
      {AreaScrollBar, "Set Area"},
      {ColorMatchLockedHueScrollBar, "Set Locked Hue"},
      {LockWidthScrollBar, "Set Locked Hue Range"},
      {HueMatchScrollBar, "Set Hue matching depth"},
      {SaturationMatchScrollBar, "Set Saturation matching depth"},
      {LuminanceMatchScrollBar, "Set Luminance matching depth"},
      {MatchingRGBGradingScrollBar, "Set RGB curves grading depth"}};
  for (const auto& [s, caption] : sliders) {
    s->OnChange = [this](TController*) { Rematch(false); };
    s->OnChangeEnd = [this, caption = std::string(caption)](TController*) { AddMatchUndoStep(caption); };
  }
  DegradeReferenceCaption->OnChange = [this](TController*) { Rematch(true); };
  DegradeReferenceCaption->OnChangeEnd = [this](TController*) { AddMatchUndoStep("Set Reference Degrade"); };
  MatchWhiteBalanceScrollBar->OnChange = [this](TController*) { Rematch(true); };
  MatchWhiteBalanceScrollBar->OnChangeEnd = [this](TController*) { AddMatchUndoStep("Set white balance"); };
  LumRangeScrollBar->OnChange = [this](TController*) {
    try {
      DrawLumRangeHistograms();
      Rematch(true);
    } catch (const std::exception&) {
      PlainMessageBox("Exception in LumRangeScrollBarChange");
    }
  };
  LumRangeScrollBar->OnChangeEnd = [this](TController*) {
    if (Busy > 0) return;
    StartMatching();
    DoMatching();
    AddMatchUndoStep("Set Lum Range");
  };
  MatchingCurvesExtractorMethodComboBox->OnChange = [this](TController*) { Rematch(true); };
  MatchingCurvesExtractorMethodComboBox->OnClick = [this](TController*) { AddMatchUndoStep("Set degrading method"); };
  SimilarImagesGlyphSwitch->OnChange = [this](TController*) { Rematch(true); };
  SimilarImagesGlyphSwitch->OnClick = [this](TController*) { AddMatchUndoStep("Switch"); };
  MatchingDoubleCheckBox->OnChange = [this](TController*) {
    if (FDoc.Preset && FDoc.Preset->ABGrid) {
      const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
      FDoc.Preset->ABGrid->Double->SetBoolean(MatchingDoubleCheckBox->State());
    }
    emit GridShapeChanged();
    Rematch(true);
  };
  MatchingDoubleCheckBox->OnClick = [this](TController*) { AddMatchUndoStep("Switch"); };
  HueMatchingMethodComboBox->OnChange = [this](TController*) { Rematch(false); };
  HueMatchingMethodComboBox->OnClick = [this](TController*) {
    if (Busy > 0) return;
    DoMatching();
    AddMatchUndoStep("Set Hue Matching method");
  };
  ColorModelComboBox->OnChange = [this](TController*) { ColorModelChange(); };
  ColorModelComboBox->OnClick = [this](TController*) { AddMatchUndoStep("Switch color model"); };
  PreviewLockedHuesGlyphSwitch->OnClick = [this](TController*) { DoMatching(); };
  ColorMatchResetButton->OnClick = [this](TController*) { ResetClick(); };
  MatchingToZeroGlyphSwitch->OnClick = [this](TController*) { ToZeroClick(); };
  UndoGlyphSwitch->OnClick = [this](TController*) { UndoMatchStep(); };
  RedoGlyphSwitch->OnClick = [this](TController*) { RedoMatchStep(); };
  PrevReferenceGlyphSwitch->OnClick = [this](TController*) { NextReference(false); };
  NextReferenceGlyphSwitch->OnClick = [this](TController*) { NextReference(true); };
  MatchCompareCheckBox->OnClick = [this](TController*) {
    const bool on = MatchCompareCheckBox->State();
    FShowingReference = on;
    emit ShowReferenceRequested(on);
  };
  ShowEffectCheckBox->OnClick = [this](TController*) { ShowEffectClick(); };
  connect(MatchOKButton, &QPushButton::clicked, this, [this] {
    PreviewLockedHuesGlyphSwitch->SetStateSilent(false);
    DoMatching();
    done(QDialog::Accepted);
  });
  connect(MatchCancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

// ---- showing and closing ----

void TVantorelColorMatchDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TVantorelColorMatchDlg::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TVantorelColorMatchDlg::FormShow() {
  if (Busy > 0) return;
  try {
    ++Busy;
    try {
      ShowEffectCheckBox->SetChecked(true);
      if (FDoc.Preset)
        ColorModelComboBox->SetSelectorPosition(
            std::clamp(FDoc.Preset->WorkingColorModel->Value, 0, ColorModelCount - 1));
      MatchCompareCheckBox->SetStateSilent(FShowingReference);
    } catch (...) {
      --Busy;
      throw;
    }
    --Busy;
    MakeHueScale();
    StartMatching();
    DoMatching();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in FormShow");
  }
}

void TVantorelColorMatchDlg::FormClose() { TImage32::Dispose(WorkingReference); }

// ---- the source copies ----

bool TVantorelColorMatchDlg::PrepareSourceImages() {
  try {
    const TImage64* reference = ReferenceImageOf(FReference);
    if (!reference || !PrepareMatchingImages(FDoc.SourceImage, *reference, SourceCopy, ReferenceCopy, FRandom))
      throw std::runtime_error("no copies of the images");
    return true;
  } catch (const std::exception&) {
    FreeSourceImages();
    PlainMessageBox("Exception in PrepareSourceImages");
    return false;
  }
}

void TVantorelColorMatchDlg::FreeSourceImages() {
  TImage32::Dispose(SourceCopy);
  TImage32::Dispose(ReferenceCopy);
}

// ---- pictures ----

void TVantorelColorMatchDlg::ShowPicture(TQelImage* picture, const TImage32& image) {
  if (!picture || !image.Data) return;
  TBitmap bitmap(image.Width, image.Height, pf32bit);
  TImage32::CopyTo(image, bitmap);
  picture->SetBackground(bitmap);
}

void TVantorelColorMatchDlg::ShowReferencePicture(bool original) {
  const TImage32& image = original ? ReferenceCopy : WorkingReference;
  if (!image.Data || image.Width < 1 || image.Height < 1) return;
  const int32_t bevel = MatchingReferenceImage->Bevel();
  const int32_t W = MatchingReferenceImage->width() - 2 * bevel, H = MatchingReferenceImage->height() - 2 * bevel;
  if (W < 1 || H < 1) return;
  // The whole reference, its aspect kept, centred in the box, through the
  // transform in use now (the monitor profile may change while the dialog
  // is open). Three bytes a pixel in blue, green, red order: what the
  // display transform writes and what the copy without one writes too.
  TBitmap fitted(0, 0, pf24bit);
  const std::shared_ptr<const TDisplayTransforms> display = DisplayTransformsNow();
  Image32CMSCopyToFit(image, fitted, W, display ? display->Display8.get() : nullptr, H);
  // The margins around the picture take the dialog's own colour.
  const TRect at = Image32FitRect(image, W, H);
  const int32_t left = at.Left, top = at.Top, w = at.Right - at.Left, h = at.Bottom - at.Top;
  if (w < 1 || h < 1 || fitted.Width() < at.Right || fitted.Height() < at.Bottom) return;
  TBitmap box(W, H, pf24bit);
  const QColor around = palette().color(QPalette::Window);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = box.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      row[3 * x] = static_cast<uint8_t>(around.blue());
      row[3 * x + 1] = static_cast<uint8_t>(around.green());
      row[3 * x + 2] = static_cast<uint8_t>(around.red());
    }
    if (y >= top && y < top + h) std::memcpy(row + 3 * left, fitted.ScanLine(y) + 3 * left, static_cast<size_t>(3 * w));
  }
  MatchingReferenceImage->SetBackground(box);
}

void TVantorelColorMatchDlg::MakeHueScale() {
  try {
    const TColorModelConverter inverse =
        ColorModels[std::clamp(ColorModelComboBox->ItemIndex(), 0, ColorModelCount - 1)].Inverse;
    const int32_t w = HuesPicture.Width;
    for (int32_t i = 0; i < w; ++i) {
      const uint32_t colour =
          SwapRedBlue(HueScaleColor(inverse, w > 1 ? static_cast<double>(i) / (w - 1) : 0.0)) | 0xFF000000u;
      for (int32_t y = 0; y < HuesPicture.Height; ++y) HuesPicture.Data[static_cast<int64_t>(y) * w + i] = colour;
    }
    ShowPicture(HuesImage, HuesPicture);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in MakeHueScale");
  }
}

void TVantorelColorMatchDlg::DrawLumRangeHistograms() {
  const int32_t lumRange = LumRangeScrollBar->Value();
  const int32_t lo = (100 - lumRange) / 2;
  const int32_t hi = 100 - (100 - lumRange) / 2;
  const std::pair<TImage32*, const TSample32*> pictures[] = {
      {&SourceHistogramPicture, &Analysis.SourceLightness.I}, {&ReferenceHistogramPicture, &Analysis.ReferenceLightness.I}};
  for (const auto& [image, histogram] : pictures) {
    if (!image->Data) continue;
    TImage32::Fill(*image, 0x282828);
    const int32_t w = image->Width;
    for (int32_t y = 0; y < image->Height; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (x * 100 < lo * w || x * 100 > hi * w) image->Data[static_cast<int64_t>(y) * w + x] = OutsideRangePixel;
    TBitmap bitmap(image->Width, image->Height, pf32bit);
    TImage32::CopyTo(*image, bitmap);
    if (histogram->Data) DrawSampleHistogram(*histogram, bitmap, true);
    (image == &SourceHistogramPicture ? SourceHistogramImage : ReferenceHistogramImage)->SetBackground(bitmap);
  }
}

// ---- the analysis ----

namespace {

// What one analysis carries from step to step.
struct TAnalysisRun {
  // The source copy, shown after the input stages from step 1.1 on.
  TImage32Holder Scratch;
  TMatchColor SourceMidtone;
  int32_t Method = 0;
  int32_t Levels = 0;
  float Degrade = 0;
  bool Similar = false;
};

// One numbered step of the analysis: a failure is told, and the caller goes
// on with the next step.
void GuardedStep(const char* message, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    if (DebugMode) DebugLogAdd(std::string(message) + ": " + e.what());
    PlainMessageBox(message);
  }
}

void CopyInto(TImage32& to, const TImage32& from) {
  TImage32::Realloc(to, from.Width, from.Height);
  if (!to.Data) throw std::bad_alloc();
  TImage32::Copy(to, from);
}

// 1.0: the scratch source and its midtone, the working reference and its
// de-grading curves.
void CopyImagesAndExtractCurves(TVantorelColorMatchDlg& dlg, TAnalysisRun& run) {
  CopyInto(*run.Scratch, dlg.SourceCopy);
  run.SourceMidtone = ColorOf(AverageMidtoneColor(*run.Scratch, 128));
  CopyInto(dlg.WorkingReference, dlg.ReferenceCopy);
  // The extraction filters the image it reads (its minimum filter darkens
  // every textured area): it reads a copy, so that the reference analysed
  // below is the reference as it is and a picture matched to itself finds
  // nothing to change.
  TImage32Holder filtered;
  CopyInto(*filtered, dlg.ReferenceCopy);
  ExtractCurvesFromImage(*filtered, dlg.CurveR, dlg.CurveG, run.Levels, true, run.Method, dlg.CurveB);
}

// 1.01: the reference de-graded (unless the images are similar), then the
// white balance that carries the source's midtone to the reference's.
void WhiteBalanceFromMidtones(TVantorelDocument& doc, TVantorelColorMatchDlg& dlg, const TAnalysisRun& run) {
  TMatchColor referenceMidtone;
  if (!run.Similar) {
    for (TEnvelopeDots* c : {&dlg.CurveR, &dlg.CurveG, &dlg.CurveB})
      for (int i = 0; i < 3; ++i) c->SmoothXY();
    ApplyCurvesToImage32(dlg.WorkingReference, dlg.CurveR, dlg.CurveG, run.Degrade, dlg.CurveB);
    referenceMidtone = InputStagesColor(doc, ColorOf(AverageMidtoneColor(dlg.WorkingReference, 128)), false);
  }
  const TMatchColor source = InputStagesColor(doc, run.SourceMidtone, true);
  const double k = 2.0 * dlg.MatchWhiteBalanceScrollBar->SPosition();
  SetWhiteBalanceFromColor(doc, MatchingWhiteBalanceColor(source, referenceMidtone, k));
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  doc.InvalidateLutStages(0);
}

// 1.1: the scratch source through the input stages.
void SourceThroughInputStages(TVantorelDocument& doc, TAnalysisRun& run) {
  if (!doc.PresetCalculator || !run.Scratch->Data) return;
  T3DLut stage;
  if (!InputStagesLut(doc, stage)) throw std::runtime_error("no input stage");
  stage.ProcessImage(*run.Scratch, *run.Scratch, true);
}

// 1.2: for similar images, the source's own curves composed into the
// reference's, and the reference de-graded by the result.
void CurvesOfSimilarImages(TVantorelColorMatchDlg& dlg, const TAnalysisRun& run) {
  if (!run.Similar || !run.Scratch->Data) return;
  TImage32Holder copy(run.Scratch->Width, run.Scratch->Height);
  TImage32::Copy(*copy, *run.Scratch);
  TEnvelopeDots r, g, b;
  if (!ExtractCurvesFromImage(*copy, r, g, run.Levels, true, run.Method, b)) return;
  const std::pair<TEnvelopeDots*, TEnvelopeDots*> pairs[] = {{&r, &dlg.CurveR}, {&g, &dlg.CurveG}, {&b, &dlg.CurveB}};
  for (const auto& [fresh, reference] : pairs) {
    reference->SwapXY();
    TEnvelopeDots composed;
    composed.CopyFrom(reference);
    composed.Compose(*fresh);
    reference->CopyFrom(&composed);
    reference->SwapXY();
  }
  ApplyCurvesToImage32(dlg.WorkingReference, dlg.CurveR, dlg.CurveG, run.Degrade, dlg.CurveB);
}

// 1.3 (first part): the lightness range of the analysis.
void MatchedLightnessRange(TVantorelDocument& doc, TVantorelColorMatchDlg& dlg) {
  const double balance =
      doc.Preset && doc.Preset->ABGrid ? doc.Preset->ABGrid->HSThreshold->Value : 0.5;
  dlg.Analysis.Range = MatchingLightnessRange(dlg.LumRangeScrollBar->Value(), balance);
}

// 1.3 (last part): the inverted de-grading curves become the window's red,
// green and blue curves.
void CurvesIntoWindow(TVantorelDocument& doc, const TVantorelColorMatchDlg& dlg) {
  if (!doc.Preset || !doc.Preset->RGBCurves) return;
  const std::pair<const TEnvelopeDots*, TControlledParameterCurve*> curves[] = {
      {&dlg.CurveR, doc.Preset->RGBCurves->Red},
      {&dlg.CurveG, doc.Preset->RGBCurves->Green},
      {&dlg.CurveB, doc.Preset->RGBCurves->Blue}};
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  for (const auto& [from, to] : curves) {
    TEnvelopeDots inverted;
    inverted.CopyFrom(from);
    inverted.SwapXY();
    to->Dots->CopyFrom(&inverted);
  }
}

// The a/b density plots of the source and the reference.
struct TDistributionPlots {
  TImage96Holder Source;
  TImage96Holder Reference;
};

TImage96Holder ClearedPlot() {
  TImage96Holder plot(PlotSize, PlotSize);
  if (!plot->Data) throw std::bad_alloc();
  TImage96::Clear(*plot);
  return plot;
}

void FillZone(TImage96& plot, TColorDistributionZone& zone) {
  HueHistogramsFromABPlanes(plot, zone.Amount, zone.Saturation, zone.Lightness);
}

// 1.4, one zone: the whole lightness range into the main zones.
void PlotSingleZone(const TImage32& source, const TImage32& reference, TColorMatchAnalysis& analysis,
                    TDistributionPlots& plots) {
  const TPlotPlacement at = PlotPlacement(PlotSize);
  const TLightnessRange& range = analysis.Range;
  PlotABPointsMapped(source, *plots.Source, nullptr, at, range.High, range.Low);
  PlotABPointsMapped(reference, *plots.Reference, nullptr, at, range.High, range.Low);
  // The neutral centre would outweigh every hue of the reference.
  plots.Reference->Data[static_cast<int64_t>(PlotSize / 2) * PlotSize + PlotSize / 2].A >>= 4;
  NormalizeDensity64(*plots.Source, 128, 65536);
  NormalizeDensity64(*plots.Reference, 128, 65536);
  FillZone(*plots.Source, analysis.Source.Main);
  FillZone(*plots.Reference, analysis.Reference.Main);
  TSample32::Clear(analysis.Source.Shadows.Saturation);
  TSample32::Clear(analysis.Reference.Shadows.Saturation);
  TImage96::AlphaToGrey(*plots.Reference);
}

// 1.4, "Double": highlights into the main zones, shadows into the shadow
// zones; the plots show both.
void PlotDoubleZones(const TImage32& source, const TImage32& reference, TColorMatchAnalysis& analysis,
                     TDistributionPlots& plots) {
  const TPlotPlacement at = PlotPlacement(PlotSize);
  const TLightnessRange& range = analysis.Range;
  TImage96Holder sourceShadows = ClearedPlot(), referenceShadows = ClearedPlot();
  PlotABPointsMapped(source, *plots.Source, nullptr, at, range.High, range.Threshold);
  PlotABPointsMapped(reference, *plots.Reference, nullptr, at, range.High, range.Threshold);
  PlotABPointsMapped(source, *sourceShadows, nullptr, at, range.Threshold, range.Low);
  PlotABPointsMapped(reference, *referenceShadows, nullptr, at, range.Threshold, range.Low);
  for (TImage96* plot : {&*plots.Source, &*plots.Reference, &*sourceShadows, &*referenceShadows})
    NormalizeDensity64(*plot, 128, 65536);
  FillZone(*plots.Source, analysis.Source.Main);
  FillZone(*plots.Reference, analysis.Reference.Main);
  FillZone(*sourceShadows, analysis.Source.Shadows);
  FillZone(*referenceShadows, analysis.Reference.Shadows);
  TImage96::AddAlphaAt(*plots.Source, 0, 0, *sourceShadows);
  TImage96::AddAlphaAt(*plots.Reference, 0, 0, *referenceShadows);
}

void ShowPlot(TQelImage* picture, TImage96& plot) {
  FinishPlot(plot);
  TBitmap bitmap(PlotSize, PlotSize, pf32bit);
  TImage96::CopyToBitmap(plot, bitmap);
  picture->SetBackground(bitmap);
}

// 1.4: the distributions of both images, their plots on show, the
// lightness histograms, and the analysis finished.
void AnalyseDistributions(TVantorelColorMatchDlg& dlg, const TImage32& source) {
  const TImage32& reference = dlg.WorkingReference;
  TColorMatchAnalysis& analysis = dlg.Analysis;
  analysis.Ready = false;
  analysis.Source.Clear();
  analysis.Reference.Clear();
  analysis.Source.SetCount(ColorMatchHueBins);
  analysis.Reference.SetCount(ColorMatchHueBins);
  TDistributionPlots plots{ClearedPlot(), ClearedPlot()};
  if (dlg.MatchingDoubleCheckBox->State())
    PlotDoubleZones(source, reference, analysis, plots);
  else
    PlotSingleZone(source, reference, analysis, plots);
  ShowPlot(dlg.MatchingReferenceDistributionImage, *plots.Reference);
  if (!dlg.ProcessedSource) ShowPlot(dlg.MatchingSourceDistributionImage, *plots.Source);
  CalcLightnessChromaHistogram(source, analysis.SourceLightness.I, analysis.SourceChroma.I, nullptr);
  CalcLightnessChromaHistogram(reference, analysis.ReferenceLightness.I, analysis.ReferenceChroma.I, nullptr);
  FinishMatchingAnalysis(analysis, dlg.Smoothing);
  dlg.DrawLumRangeHistograms();
}

}  // namespace

void TVantorelColorMatchDlg::StartMatching() {
  if (!SourceCopy.Data || !ReferenceCopy.Data) return;
  TAnalysisRun run;
  run.Method = std::clamp(MatchingCurvesExtractorMethodComboBox->ItemIndex(), 0, 8);
  run.Levels = DegradeLevelsOfItem(VantorelPreferences().ItemIndex("CurvesDegradeComboBox"));
  run.Degrade = DegradeReferenceCaption->SPosition();
  run.Similar = SimilarImagesGlyphSwitch->State();
  GuardedStep("Exception in StartMatching 1.0", [&] { CopyImagesAndExtractCurves(*this, run); });
  GuardedStep("Exception in StartMatching 1.01", [&] { WhiteBalanceFromMidtones(FDoc, *this, run); });
  GuardedStep("Exception in StartMatching 1.1", [&] { SourceThroughInputStages(FDoc, run); });
  GuardedStep("Exception in StartMatching 1.2", [&] { CurvesOfSimilarImages(*this, run); });
  GuardedStep("Exception in StartMatching 1.3", [&] {
    MatchedLightnessRange(FDoc, *this);
    ShowReferencePicture(false);
    CurvesIntoWindow(FDoc, *this);
  });
  GuardedStep("Exception in StartMatching", [&] {
    if (run.Scratch->Data && WorkingReference.Data) AnalyseDistributions(*this, *run.Scratch);
  });
}

// ---- the match ----

TColorMatchSettings TVantorelColorMatchDlg::Settings() const {
  TColorMatchSettings s;
  s.Area = AreaScrollBar->Value();
  s.LockedHue = ColorMatchLockedHueScrollBar->Value();
  s.LockedRange = LockWidthScrollBar->Value();
  s.Hue = HueMatchScrollBar->SPosition();
  s.Saturation = SaturationMatchScrollBar->SPosition();
  s.Luminance = LuminanceMatchScrollBar->SPosition();
  s.CurvesGrading = MatchingRGBGradingScrollBar->SPosition();
  s.HueMethod = HueMatchingMethodComboBox->ItemIndex();
  s.Double = MatchingDoubleCheckBox->State();
  s.PreviewLockedHues = PreviewLockedHuesGlyphSwitch->State();
  s.Smoothing = Smoothing;
  return s;
}

void TVantorelColorMatchDlg::DoMatching() {
  int32_t column = -1;
  try {
    if (!ShowEffectCheckBox->Checked()) {
      ShowEffectCheckBox->SetChecked(true);
    }
    TDocumentMatchUnits document(FDoc, *this);
    RunColorMatching(document, Analysis, Settings(), column);
    ShowPicture(MatchingSourceHuesImage, SourceHuesPicture);
    ShowPicture(MatchingReferenceHuesImage, ReferenceHuesPicture);
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if ((QGuiApplication::queryKeyboardModifiers() & all) == all) {
      ShowSampleModalGraph(Analysis.SourceAmount.I, this, true);
      ShowSampleModalGraph(Analysis.ReferenceAmount.I, this, true);
    }
    FDoc.UpdateImage(true, true);
    if (ProcessedSource && SourceCopy.Data && FDoc.PresetCalculator) {
      TImage32Holder processed(SourceCopy.Width, SourceCopy.Height);
      TImage96Holder plot(PlotSize, PlotSize);
      if (processed->Data && plot->Data) {
        {
          const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
          FDoc.PresetCalculator->StepLuts[2].ProcessImage(SourceCopy, *processed, true);
        }
        TImage96::Clear(*plot);
        PlotABPointsMapped(*processed, *plot, nullptr, PlotPlacement(PlotSize), Analysis.Range.High,
                           Analysis.Range.Low);
        NormalizeDensity64(*plot, 128, 65536);
        FinishPlot(*plot);
        TBitmap bitmap(PlotSize, PlotSize, pf32bit);
        TImage96::CopyToBitmap(*plot, bitmap);
        MatchingSourceDistributionImage->SetBackground(bitmap);
      }
    }
  } catch (const std::exception& e) {
    if (DebugMode) DebugLogAdd(std::string("DoMatching: ") + e.what());
    PlainMessageBox("Exception in DoMatching, I=" + std::to_string(column) +
                    ", MHV=" + std::to_string(ColorMatchGridSize));
  }
}

void TVantorelColorMatchDlg::Rematch(bool analyse) {
  if (Busy > 0) return;
  const auto start = std::chrono::steady_clock::now();
  if (analyse) StartMatching();
  DoMatching();
  LastMatchMilliseconds = MillisecondsSince(start);
}

// ---- the dialog's own undo ----

void TVantorelColorMatchDlg::AddMatchUndoStep(const std::string& caption) {
  std::ostringstream stream(std::ios::binary);
  FControllers.SaveToStream(stream);
  FUndoList.Add(stream.str(), caption);
}

void TVantorelColorMatchDlg::UndoMatchStep() {
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  std::string caption;
  if (!FUndoList.Undo(stream, caption)) {
    FNotifier->Popup(x(), frameGeometry().bottom() + 5, "No undo steps available", width());
    return;
  }
  stream.seekg(0);
  FControllers.LoadFromStream(stream);
}

void TVantorelColorMatchDlg::RedoMatchStep() {
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  std::string caption;
  if (!FUndoList.Redo(stream, caption)) {
    FNotifier->Popup(x(), frameGeometry().bottom() + 5, "No redo steps available", width());
    return;
  }
  stream.seekg(0);
  FControllers.LoadFromStream(stream);
}

// ---- handlers ----

void TVantorelColorMatchDlg::ColorModelChange() {
  if (Busy > 0) return;
  if (FDoc.Preset) {
    ++FDoc.UpdateLockCount;
    {
      const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
      FDoc.Preset->WorkingColorModel->SetValue(ColorModelComboBox->ItemIndex());
      FDoc.InvalidateLutStages(0);
    }
    emit ColorModelChanged();
    --FDoc.UpdateLockCount;
  }
  MakeHueScale();
  StartMatching();
  DoMatching();
}

void TVantorelColorMatchDlg::ResetClick() {
  try {
    ++Busy;
    try {
      MatchingDoubleCheckBox->SetState(false);
      HueMatchingMethodComboBox->SetSelectorPosition(0);
      MatchingCurvesExtractorMethodComboBox->SetSelectorPosition(0);
      for (TGlyphScrollBarWithCaption* s :
           {DegradeReferenceCaption, LumRangeScrollBar, AreaScrollBar, MatchWhiteBalanceScrollBar,
            ColorMatchLockedHueScrollBar, LockWidthScrollBar, HueMatchScrollBar, SaturationMatchScrollBar,
            LuminanceMatchScrollBar, MatchingRGBGradingScrollBar})
        s->ResetToDefault();
    } catch (...) {
      --Busy;
      throw;
    }
    --Busy;
    StartMatching();
    DoMatching();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ColorMatchResetButtonClick");
  }
}

void TVantorelColorMatchDlg::ToZeroClick() {
  ++Busy;
  for (TGlyphScrollBarWithCaption* s : {MatchWhiteBalanceScrollBar, HueMatchScrollBar, SaturationMatchScrollBar,
                                        LuminanceMatchScrollBar, MatchingRGBGradingScrollBar})
    s->SetValue(0);
  --Busy;
  StartMatching();
  DoMatching();
  AddMatchUndoStep("Reset to zero");
}

void TVantorelColorMatchDlg::NextReference(bool next) {
  FreeSourceImages();
  emit NextReferenceRequested(next);
  if (!PrepareSourceImages()) return;
  StartMatching();
  DoMatching();
}

void TVantorelColorMatchDlg::PictureDoubleClick(QObject* picture, Qt::KeyboardModifiers modifiers) {
  const bool shiftAlt = (modifiers & Qt::ShiftModifier) && (modifiers & Qt::AltModifier);
  if (!shiftAlt) {
    ProcessedSource = !ProcessedSource;
    StartMatching();
    DoMatching();
    return;
  }
  const TColorDistributionPair& pair =
      picture == MatchingSourceDistributionImage ? Analysis.Source : Analysis.Reference;
  // The wave window reads the distribution along its axis; the saturations
  // are normalised in a copy, so that the analysis stays as it was.
  const bool saturations = modifiers & Qt::ControlModifier;
  TSample32Holder normalised(saturations ? pair.Main.Saturation.Count : 0);
  const TSample32* shown = &pair.Main.Amount;
  if (saturations) {
    if (!normalised->Data) return;
    TSample32::Copy(*normalised, pair.Main.Saturation);
    TSample32::Normalize(*normalised);
    shown = &*normalised;
  }
  TMonoStereoSamples buffer;
  SampleBufferInit(buffer);
  buffer.Mono.Count = shown->Count;
  buffer.Mono.Data = shown->Data;
  TWaveWindowForm wave(this);
  wave.setWindowTitle(saturations ? "Avg saturation distribution" : "Hue amount distribution");
  wave.WaveFormViewer1->Samples = &buffer;
  RunModal(wave);
}

// ---- events and keys ----

bool TVantorelColorMatchDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MatchingReferenceImage) {
    if (event->type() == QEvent::MouseButtonPress) ShowReferencePicture(true);
    if (event->type() == QEvent::MouseButtonRelease) ShowReferencePicture(false);
  }
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == MatchingSourceDistributionImage || watched == MatchingReferenceDistributionImage ||
       watched == MatchingSourceHuesImage || watched == MatchingReferenceHuesImage ||
       watched == SourceHistogramImage || watched == ReferenceHistogramImage)) {
    PictureDoubleClick(watched, static_cast<QMouseEvent*>(event)->modifiers());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool TVantorelColorMatchDlg::IsShortcutKey(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return false;
  return key == Qt::Key_Backslash || key == Qt::Key_Equal || key == Qt::Key_Plus;
}

bool TVantorelColorMatchDlg::ShortcutKey(int key, Qt::KeyboardModifiers modifiers) {
  if (!IsShortcutKey(key, modifiers)) return false;
  if (key == Qt::Key_Backslash) {
    ShowEffectCheckBox->SetChecked(!ShowEffectCheckBox->Checked());
    ShowEffectClick();
  } else {
    MatchCompareCheckBox->Click();
  }
  return true;
}

void TVantorelColorMatchDlg::ShowEffectClick() {
  const bool before = !ShowEffectCheckBox->Checked();
  emit ShowBeforeRequested(before);
}

bool TVantorelColorMatchDlg::event(QEvent* event) {
  // These keys reach the dialog as key presses before any shortcut of the
  // dialog can take them.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsShortcutKey(key->key(), key->modifiers())) {
      event->accept();
      return true;
    }
  }
  return QDialog::event(event);
}

void TVantorelColorMatchDlg::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers m = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = event->key();
  if (m == (Qt::AltModifier | Qt::ShiftModifier)) {
    if (key == Qt::Key_S) {
      Smoothing = !Smoothing;
      StartMatching();
      DoMatching();
      return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
      NextReference(key == Qt::Key_Right);
      return;
    }
  }
  if (key == Qt::Key_Z && m == Qt::ControlModifier) {
    UndoMatchStep();
    return;
  }
  if (key == Qt::Key_Z && m == (Qt::ControlModifier | Qt::ShiftModifier)) {
    RedoMatchStep();
    return;
  }
  if (ShortcutKey(key, m)) return;
  QDialog::keyPressEvent(event);
}
