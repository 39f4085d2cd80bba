/*
 * Runs the A/B grid page: it creates the controls, binds them to the preset's parameters and turns
 * clicks, drags and typed values into changes of two lattices of dots, one for highlights and one
 * for shadows. A command that edits dots typically pauses the calculator, changes one or both
 * lattices, calls UnitChanged, then repaints, asks the document for a new image and records an
 * undo step. The active grid box in the shared page state decides which lattice the read-outs and
 * selection commands act on. The document's UpdateLockCount is the common guard: code that sets
 * controls itself raises it, and the handlers that test it then leave out undo steps and other
 * follow-up work.
 */
#include "app/document/Texts.h"
#include "app/pages/TransformPage.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QInputDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/pages/ABGridLogic.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/GridPageState.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/Page.h"
#include "app/commands/CommandTable.h"
#include "app/document/ProgramFlags.h"
#include "app/document/VantorelDocument.h"
#include "base/MiscPortable.h"
#include "base/RandomGenerator.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorModels.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/Knob.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "platform/PlatformKeys.h"
#include "platform/PlatformPaths.h"

namespace {

using TFlag = TVantorelDistributionCalculator::TFlag;

void Report(const std::string& text) { ShowMessageLogged(text); }

// Every dot of a lattice, in column order.
template <class Fn>
void EachDot(T2DEnvelopeDots& l, Fn&& fn) {
  // The moved dot and its start position are passed together with the indices, so a caller can
  // choose by where a dot began and write to the dot as it is now.
  for (int32_t i = 0; i < l.Cols; ++i)
    for (int32_t j = 0; j < l.Rows; ++j) fn(l.Dots[i][j], l.StartDots[i][j], i, j);
}

}  // namespace

// ---- the gradient strip ----

TABGradientStrip::TABGradientStrip(QWidget* parent) : QWidget(parent) {}

// The widget owns the pixels that DrawABGradient allocates for it through TImage32::Realloc, so
// they are released with it.
TABGradientStrip::~TABGradientStrip() { TImage32::Dispose(Strip); }

void TABGradientStrip::paintEvent(QPaintEvent*) {
  if (!Strip.Data) return;
  QPainter p(this);
  // QImage only wraps the strip's memory and copies nothing, so the pixels must stay in place
  // until drawImage returns. The line length is four bytes a pixel, 88 for a strip 22 pixels wide.
  const QImage image(reinterpret_cast<const uchar*>(Strip.Data), Strip.Width, Strip.Height, Strip.Width * 4,
                     QImage::Format_RGB32);
  p.drawImage(0, 0, image);
  const int32_t y = GradientMarkerRow(MarkerL, Strip.Height);
  // The marker contrasts with the lightness it stands on: black from 50 upwards, white below.
  p.setPen(MarkerL >= 50 ? Qt::black : Qt::white);
  p.drawLine(0, y, Strip.Width, y);
}

// ---- creation ----

TTransformPage::TTransformPage(const TPageContext& context, const TGridPageState& state, QWidget* parent)
    : TPage(context, parent), FState(state) {
  setObjectName("ABGridTabSheet");
  // The order of these four calls matters. The binding rows store pointers to the controls, and
  // Connect looks those rows up with RowOf to hook the tone controls, so it has to come after
  // CreateBindings.
  CreateControls();
  CreatePopupMenu();
  CreateBindings();
  Connect();
}

TTransformPage::~TTransformPage() {
  // The boxes are children that Qt deletes after this body has run. If one of them is the active
  // box, it is given up first, so that nothing goes on pointing to a deleted widget.
  if (FState.ActiveGridBox == DisplacementGridBox1 || FState.ActiveGridBox == DisplacementGridBox2)
    SetActiveGridBox(nullptr);
}

namespace {

template <auto Member>
constexpr TParameterOf OfBasic = &UnitParameter<&TVantorelPreset::Basic, Member>;

// A parameter of the A/B grid unit: found in the preset's own unit by the
// table, or in any unit of that kind a block of the chain holds.
template <auto Member>
struct TABGridMember {
  static constexpr TParameterOf Find = &UnitParameter<&TVantorelPreset::ABGrid, Member>;
  static TControlledParameter* Of(TABGridAdjustments& unit) { return unit.*Member; }
};

}  // namespace

void TTransformPage::CreateBindings() {
  // Enters one control in two lists: FBindings, whose row finds the parameter through the preset,
  // and FABGridRows, from which BindABGrid takes it out of any unit it is given. The member
  // argument is an empty object whose type alone is used, through decltype.
  const auto ab = [this](TBoundControl control, const char* name, int32_t stage, auto member, int32_t number,
                         bool unbindWithoutUnit = false) {
    FBindings.push_back({control, name, stage, decltype(member)::Find, number, unbindWithoutUnit});
    FABGridRows.push_back({control, &decltype(member)::Of});
  };
  // The numbers are the ones stored presets know these controls by.
  FBindings = {
      {TransformWhiteBalanceKnob, "Temperature", StageInput, OfBasic<&TBasicAdjustments::Temperature>, 328},
      {TransformTintKnob, "Tint", StageInput, OfBasic<&TBasicAdjustments::Tint>, 332},
      {TransformExposureKnob, "Exposure", StageInput, OfBasic<&TBasicAdjustments::Exposure>, 336},
      {BlacksGlyphScrollBar, "Blacks", StageInput, OfBasic<&TBasicAdjustments::Blacks>, 340},
      {DynamicRangeScrollBar, "DynamicRange", StageInput, OfBasic<&TBasicAdjustments::DynamicRange>, 344},
      {TransformSaturationKnob, "Saturation", StageTransform,
       &UnitParameter<&TVantorelPreset::ModelSaturation, &TModelSaturationAdjustments::Saturation>, 356},
      {TransformContrastKnob, "Contrast", StageTransform,
       &UnitParameter<&TVantorelPreset::RGBContrast, &TRGBContrastAdjustments::Contrast>, 360},
      {TransformPivotKnob, "Pivot", StageTransform,
       &UnitParameter<&TVantorelPreset::RGBContrast, &TRGBContrastAdjustments::Pivot>, 364},
  };
  // The grids and switches reach the effect chain through their parameters'
  // own notification. A box whose unit is gone lets go of it rather than
  // keep editing a freed lattice.
  using U = TABGridAdjustments;
  // These rows are appended, so they must follow the assignment to FBindings above, which replaces
  // the whole table.
  ab(DisplacementGridBox1, "Highlights", StageNone, TABGridMember<&U::Highlights>{}, 0, true);
  ab(DisplacementGridBox2, "Shadows", StageNone, TABGridMember<&U::Shadows>{}, 0, true);
  ab(TransformBrightnessKnob, "Brightness", StageInput, TABGridMember<&U::Brightness>{}, 264);
  ab(ShadowsHighlightsBalanceScrollBar, "HSThreshold", StageNone, TABGridMember<&U::HSThreshold>{}, 268);
  ab(AffectHighlightsCheckBox, "AffectHighlights", StageNone, TABGridMember<&U::AffectHighlights>{}, 8);
  ab(AffectShadowsCheckBox, "AffectShadows", StageNone, TABGridMember<&U::AffectShadows>{}, 7);
  ab(DoubleCheckBox, "Double", StageNone, TABGridMember<&U::Double>{}, 9);
  ab(ABLumaModeComboBox, "LumaMode", StageNone, TABGridMember<&U::LumaMode>{}, 33);
  FBindings.push_back({ColorModelComboBox, "WorkingColorModel", StageMaskKey,
                       &PresetParameter<&TVantorelPreset::WorkingColorModel>, 376});
  FBindings.push_back(
      {TransformHueTwistKnob, "HueTwist", StageTransform, &PresetParameter<&TVantorelPreset::HueTwist>, 380});
  // The handlers read a control's Tag as its stage, for example InvalidateLutStages(box->Tag), so
  // the tags are filled in after the last row has been added.
  ShowStagesInTags(FBindings);
}

// Points the A/B controls at the parameters of another unit, such as one held by a block of the
// chain, without touching the rows that go through the preset. A null unit leaves the present
// connections as they are.
void TTransformPage::BindABGrid(TABGridAdjustments* unit) {
  if (!unit) return;
  for (const auto& [control, of] : FABGridRows) {
    TControlledParameter* parameter = of(*unit);
    // A grid box takes its parameter as a TControlledParameterGrid and through a call of its own,
    // so it is picked out before the plain controllers.
    if (auto* const* box = std::get_if<TDisplacementGridBox*>(&control))
      (*box)->ConnectGridParameter(dynamic_cast<TControlledParameterGrid*>(parameter));
    else if (auto* const* c = std::get_if<TController*>(&control))
      (*c)->ConnectToParameter(parameter, true);
  }
}

const TBindingTable& TTransformPage::Bindings() const { return FBindings; }

TTransformPage::TInputProc TTransformPage::SetInputProc(TInputProc proc) { return editorpage::SetInputValueProc(std::move(proc)); }

namespace {

// A switch or button of the A/B panel; its hint is its tooltip too.
TGlyphSwitch* PanelSwitch(QWidget* panel, const char* name, TSwitchKind kind, const std::string& caption,
                          const std::string& hint) {
  return editorpage::NamedSwitch(panel, name, kind, caption, hint, hint);
}

}  // namespace

void TTransformPage::CreateControls() {
  ABPanel = new QWidget(this);
  ABPanel->setObjectName("ABPanel");
  ABPanel->setGeometry(0, 0, 560, 520);
  BasicPanel = new QWidget(this);
  BasicPanel->setObjectName("BasicPanel");
  CreateGridBoxes();
  CreateDoubleGridControls();
  CreateDotReadouts();
  CreateGridCommands();
  CreateToolBarSelectors();
  CreateBasicKnobs();
  CreateRawTools();
  // The two last calls place what the steps above have made. CreateLowerTools also moves
  // BasicPanel and RawToolsPanel, with the controls on them, into a new panel, so a control
  // created later would miss its place in the rows.
  PlaceTopRow();
  CreateLowerTools();
}

// The highlights grid and the shadows grid, which shows in Double mode only.
void TTransformPage::CreateGridBoxes() {
  // Both boxes cover -1000 to 1000 on each axis, in tenths of a colour unit. Code that passes
  // between the picker and the plane multiplies or divides by 10 to match.
  const editorpage::TGridBoxShape shape{-1000, 1000, -1000, 1000, 2000, 2000, true, true, 9};
  DisplacementGridBox1 = editorpage::ShapedGridBox(ABPanel, "DisplacementGridBox1", shape);
  DisplacementGridBox1->installEventFilter(this);
  DisplacementGridBox2 = editorpage::ShapedGridBox(ABPanel, "DisplacementGridBox2", shape);
  DisplacementGridBox2->installEventFilter(this);
  DisplacementGridBox2->hide();
}

// Shadows and highlights: the two grids' switches, Double with its copy
// and swap buttons, and the separation threshold.
void TTransformPage::CreateDoubleGridControls() {
  AffectHighlightsCheckBox = PanelSwitch(ABPanel, "AffectHighlightsCheckBox", skTumbler, "",
                                         "Highlights: Turn on/off grid effect on highlights");
  AffectShadowsCheckBox =
      PanelSwitch(ABPanel, "AffectShadowsCheckBox", skTumbler, "", "Shadows: Turn on/off grid effect on shadows");
  AffectHighlightsCheckBox->SetStateSilent(true);
  AffectShadowsCheckBox->SetStateSilent(true);
  // ABGridTabSheetResize hands the height of the shadows switch to ABGridLayout, so the size is
  // fixed here, ahead of any layout.
  AffectHighlightsCheckBox->resize(20, 20);
  AffectShadowsCheckBox->resize(20, 20);
  DoubleCheckBox = PanelSwitch(ABPanel, "DoubleCheckBox", skTumbler, "Double",
                               "Enable separate A/B grids for highlights (upper grid) and shadows (lower grid)");
  DoubleGridCopyDownGlyphSwitch = PanelSwitch(ABPanel, "DoubleGridCopyDownGlyphSwitch", skButton, "Copy Down", "");
  DoubleGridCopyUpGlyphSwitch = PanelSwitch(ABPanel, "DoubleGridCopyUpGlyphSwitch", skButton, "Copy Up", "");
  DoubleGridSwapGlyphSwitch = PanelSwitch(ABPanel, "DoubleGridSwapGlyphSwitch", skButton, "Swap", "");
  // They stay hidden until ABGridTabSheetResize finds that the layout shows the second box.
  for (TGlyphSwitch* s : {DoubleGridCopyDownGlyphSwitch, DoubleGridCopyUpGlyphSwitch, DoubleGridSwapGlyphSwitch})
    s->hide();
  ShadowsHighlightsBalanceScrollBar =
      editorpage::Named(new TGlyphScrollBar(ABPanel), "ShadowsHighlightsBalanceScrollBar");
  ShadowsHighlightsBalanceScrollBar->SetKind(sbVertical);
  ShadowsHighlightsBalanceScrollBar->Reverse = true;
  ShadowsHighlightsBalanceScrollBar->SetMin(-100);
  ShadowsHighlightsBalanceScrollBar->SetMax(100);
  ShadowsHighlightsBalanceScrollBar->SetUserValueSilent(0);
  ShadowsHighlightsBalanceScrollBar->Hint =
      "Shadows/Highlight separation threshold slider. Alt-Click to visualize shadows/highlights distribution.";
}

// The gradient strip, the grid reset, and the current dot's read-outs with
// their resets.
void TTransformPage::CreateDotReadouts() {
  ABGradientImage = new TABGradientStrip(ABPanel);
  ABGradientImage->setObjectName("ABGradientImage");
  ResetGridButton =
      PanelSwitch(ABPanel, "ResetGridButton", skButton, "",
                  "Reset selected or all grid points to their default location. Alt-click to partially restore.");
  auto labelBox = [&](const char* name, int32_t min, int32_t max, TChangeDirection direction) {
    auto* b = editorpage::Named(new TLabelBox(ABPanel), name);
    b->SetMin(min);
    b->SetMax(max);
    // A double click opens the entry of a typed value (HueLabelBoxDblClick and its like), so the
    // box's own reset on double click is switched off.
    b->ResetOnDoubleClick = false;
    b->ChangeDirection = direction;
    return b;
  };
  // Saturation and hue are held in tenths: 1500 is a saturation of 150.0, and 3600 is a full turn
  // of 360.0 degrees. Luminance is held in whole units.
  SatLabelBox = labelBox("SatLabelBox", 0, 1500, cdHorizontal);
  HueLabelBox = labelBox("HueLabelBox", -3600, 3600, static_cast<TChangeDirection>(3));
  LumLabelBox = labelBox("LumLabelBox", -128, 128, cdHorizontal);
  TransformResetSaturationGlyphSwitch =
      PanelSwitch(ABPanel, "TransformResetSaturationGlyphSwitch", skButton, "",
                  "Reset selected or all grid points saturation, retaining their current hue angle");
  TransformResetHueGlyphSwitch =
      PanelSwitch(ABPanel, "TransformResetHueGlyphSwitch", skButton, "",
                  "Reset selected or all grid points hue angle, retaining their current saturation");
  TransformResetDotLumGlyphSwitch = PanelSwitch(ABPanel, "TransformResetDotLumGlyphSwitch", skButton, "",
                                                "Reset selected or all grid points luminance changes");
}

// Grid size and shape, Pin All, Smooth, the luma mode and the page menu.
void TTransformPage::CreateGridCommands() {
  GridSizeRadioGroup = editorpage::Named(new TQelRadioGroup(ABPanel), "GridSizeRadioGroup");
  // The captions must keep step with ABGridSizeOfItem, which turns the item's index into the
  // number of divisions. The item selected at the start, index 2, is the one that reads 8.
  GridSizeRadioGroup->SetItems({"4", "6", "8", "12", "16", "20", "24", "32"});
  GridSizeRadioGroup->SetColumns(8);
  GridSizeRadioGroup->SetItemIndex(2);
  GridSizeRadioGroup->Hint = "A/B grid division";
  ABGridShapeRadioGroup = editorpage::Named(new TQelRadioGroup(ABPanel), "ABGridShapeRadioGroup");
  // Pictures of the two shapes (AssignControlIcons); the names are read out.
  ABGridShapeRadioGroup->SetItems({"Rectangular", "Circular"});
  ABGridShapeRadioGroup->SetColumns(2);
  // GridSizeRadioGroupClick takes item 1 as circular, so the two shapes may not change places.
  ABGridShapeRadioGroup->SetItemIndex(0);
  PinAllButton = PanelSwitch(ABPanel, "PinAllButton", skTumbler, "Pin All",
                             "Pin all points on the grids. When all points are pinned, they don't follow their "
                             "neighbors, and each point can be moved individually");
  SmoothButton = PanelSwitch(ABPanel, "SmoothButton", skButton, "Smooth",
                             "Smooth selected points positions. Shift-click to smooth only brightness values. "
                             "Ctrl-click to smooth only tensions");
  ABLumaModeComboBox = editorpage::Named(new TQelComboBoxController(ABPanel), "ABLumaModeComboBox");
  ABLumaModeComboBox->SetCaption("Gamma;Multiply;Add;Compress");
  ABLumaModeComboBox->Hint = "Mode of luminance curve applied when brightness changed on A/B grid";
  TransformPopupMenuGlyphSwitch = PanelSwitch(ABPanel, "TransformPopupMenuGlyphSwitch", skButton, "", "");
}

// The working colour model and the replace tools of the window's tool bar.
void TTransformPage::CreateToolBarSelectors() {
  ColorModelComboBox = editorpage::Named(new TQelComboBoxController(this), "ColorModelComboBox");
  // The position in this list goes straight to SelectColorModel as the model's id, so the names
  // have to stand in the order of the ids.
  ColorModelComboBox->SetCaption(ColorModelNamesList);
  {
    ++ColorModelComboBox->ChangeLock;
    ColorModelComboBox->SetSelectorPosition(DefaultColorModelId);
    --ColorModelComboBox->ChangeLock;
  }
  FLastColorModel = DefaultColorModelId;
  ABGridTATTypeRadioGroup = editorpage::Named(new TQelRadioGroup(this), "ABGridTATTypeRadioGroup");
  ABGridTATTypeRadioGroup->SetItems({"Exact", "Color", "Hue", "Luminance"});
  ABGridTATTypeRadioGroup->SetColumns(4);
}

// The basic panel's knobs: white balance, exposure and the tone and colour
// knobs (the stage each makes stale is its binding row's).
void TTransformPage::CreateBasicKnobs() {
  // The value a knob starts with is also stored as its DefaultValue, so both come from the one
  // argument and cannot drift apart.
  auto knob = [&](const char* name, const std::string& caption, int32_t min, int32_t max, int32_t value) {
    auto* k = editorpage::Named(new TKnob(BasicPanel), name);
    k->Text = caption;
    k->SetMin(min);
    k->SetMax(max);
    k->SetValue(value);
    k->DefaultValue = value;
    return k;
  };
  TransformWhiteBalanceKnob = knob("TransformWhiteBalanceKnob", "Temp.", -1000, 1000, 0);
  TransformTintKnob = knob("TransformTintKnob", "Tint", -1000, 1000, 0);
  TransformExposureKnob = knob("TransformExposureKnob", "Exposure", -100, 100, 0);
  // Hidden but still at work: it stays bound to the Exposure parameter, and
  // SetWhiteBalanceFromColor reads its position and may set it.
  TransformExposureKnob->hide();
  // This knob stands among the basic ones, yet its row belongs to the A/B grid unit. BindABGrid
  // therefore moves it to another unit together with the grids.
  TransformBrightnessKnob = knob("TransformBrightnessKnob", "Brightness", -100, 100, 0);
  TransformSaturationKnob = knob("TransformSaturationKnob", "Saturation", 0, 200, 100);
  TransformContrastKnob = knob("TransformContrastKnob", "Contrast", -100, 100, 0);
  TransformPivotKnob = knob("TransformPivotKnob", "Pivot", 0, 100, 50);
  TransformHueTwistKnob = knob("TransformHueTwistKnob", "Hue twist", 0, 100, 0);
}

// The raw recovery sliders and the film curve, the hidden blacks and
// dynamic range sliders, and the white balance picker.
void TTransformPage::CreateRawTools() {
  RawToolsPanel = new QWidget(this);
  RawToolsPanel->setObjectName("RawToolsPanel");
  const auto recovery = [&](const char* name, const char* caption) {
    auto* b = editorpage::Named(new TGlyphScrollBarWithCaption(RawToolsPanel), name);
    b->SetMin(0);
    b->SetMax(100);
    b->SetCaption(caption);
    return b;
  };
  LogRecoveryGlyphScrollBar = recovery("LogRecoveryGlyphScrollBar", "Whites");
  ColorRecoveryGlyphScrollBar = recovery("ColorRecoveryGlyphScrollBar", "Color recover");
  FilmCurveComboBoxController =
      editorpage::Named(new TQelComboBoxController(RawToolsPanel), "FilmCurveComboBoxController");
  FilmCurveComboBoxController->SetCaption("Off;ACR2012;Exp+1;Exp+2");
  FilmCurveComboBoxController->setToolTip(QString::fromStdString(Tr("Film curve for finalizing RAW/Log developing")));
  BlacksGlyphScrollBar = editorpage::Named(new TGlyphScrollBar(BasicPanel), "BlacksGlyphScrollBar");
  DynamicRangeScrollBar = editorpage::Named(new TGlyphScrollBar(BasicPanel), "DynamicRangeScrollBar");
  // Both sliders are out of sight but keep their rows in FBindings and their handlers from
  // Connect, so they still follow and change their parameters.
  BlacksGlyphScrollBar->hide();
  DynamicRangeScrollBar->hide();
  WhiteBalancePickerGlyphSwitch = editorpage::Named(new TGlyphSwitch(BasicPanel), "WhiteBalancePickerGlyphSwitch");
  WhiteBalancePickerGlyphSwitch->SetKind(skTumbler);
  WhiteBalancePickerGlyphSwitch->SetCaption("P");
  WhiteBalancePickerGlyphSwitch->Hint = "White balance picker tool, click on neutral object to make it grey";
}

// The panel's top row; the read-outs' row stands under the box and moves
// with the panel's height (ABGridTabSheetResize).
void TTransformPage::PlaceTopRow() {
  DoubleCheckBox->setGeometry(5, 2, 60, 20);
  GridSizeRadioGroup->setGeometry(70, 2, 240, 20);
  ABGridShapeRadioGroup->setGeometry(315, 2, 44, 20);
  PinAllButton->setGeometry(362, 2, 56, 20);
  SmoothButton->setGeometry(420, 2, 56, 20);
  ResetGridButton->setGeometry(478, 2, 20, 20);
  // The controls from here on get only a size. ABGridTabSheetResize sets their positions and uses
  // these widths to space the read-outs' row.
  ABLumaModeComboBox->resize(80, 20);
  SatLabelBox->resize(90, 20);
  HueLabelBox->resize(110, 20);
  LumLabelBox->resize(70, 20);
  for (TGlyphSwitch* s : {TransformResetSaturationGlyphSwitch, TransformResetHueGlyphSwitch,
                          TransformResetDotLumGlyphSwitch})
    s->resize(18, 18);
  TransformPopupMenuGlyphSwitch->resize(20, 20);
}

void TTransformPage::CreateLowerTools() {
  namespace ep = editorpage;
  LowerToolsPanel = new QWidget(this);
  LowerToolsPanel->setObjectName("ABLowerToolsPanel");
  QVBoxLayout* column = ep::Column(LowerToolsPanel, 2, 2);

  // The basic panel: the white balance group, then the tone and colour knobs.
  BasicPanel->setParent(LowerToolsPanel);
  auto* basic = new QHBoxLayout(BasicPanel);
  basic->setContentsMargins(0, 0, 0, 0);
  basic->setSpacing(2);
  // Each knob with its name under it.
  auto cell = [&](TKnob* k) { basic->addWidget(ep::WithCaption(ep::Sized(k, 40, 40), k->Text, 58, true)); };
  cell(TransformWhiteBalanceKnob);
  cell(TransformTintKnob);
  auto* whiteBalance = new QVBoxLayout();
  whiteBalance->setContentsMargins(0, 4, 0, 0);
  whiteBalance->setSpacing(4);
  whiteBalance->addWidget(ep::Sized(WhiteBalancePickerGlyphSwitch, 24, 20));
  // Kept so that AddWhiteBalanceButton can add a button to this column later.
  WhiteBalanceButtons = whiteBalance;
  whiteBalance->addStretch(1);
  basic->addLayout(whiteBalance);
  basic->addSpacing(6);
  for (TKnob* k : {TransformExposureKnob, TransformBrightnessKnob, TransformSaturationKnob, TransformContrastKnob,
                   TransformPivotKnob, TransformHueTwistKnob})
    cell(k);
  basic->addStretch(1);
  BasicPanel->setFixedHeight(54);
  column->addWidget(BasicPanel);

  ep::AddRow(column, {ep::Sized(ColorModelComboBox, 120, 20), ep::Sized(ABGridTATTypeRadioGroup, 280, 20)});

  RawToolsPanel->setParent(LowerToolsPanel);
  auto* raw = new QHBoxLayout(RawToolsPanel);
  raw->setContentsMargins(0, 0, 0, 0);
  raw->setSpacing(4);
  // Both sliders have a stretch of 1 and share the spare width equally; the film curve's box has
  // none and keeps its own width.
  raw->addWidget(ep::Sized(LogRecoveryGlyphScrollBar, 0, 20), 1);
  raw->addWidget(ep::Sized(ColorRecoveryGlyphScrollBar, 0, 20), 1);
  raw->addWidget(ep::WithCaption(ep::Sized(FilmCurveComboBoxController, 90, 20), Tr("Film"), 28));
  RawToolsPanel->setFixedHeight(20);
  column->addWidget(RawToolsPanel);
  // The LOG group joins as the last row when it is made (AddLowerToolsRow).
}

void TTransformPage::AddLowerToolsRow(QWidget* row) {
  // The row becomes a child of the lower panel, and the stretch after it keeps the rows packed at
  // the top. A stretch is added on each call, so a second row would stand below the first one's
  // empty space instead of close under it.
  if (auto* column = qobject_cast<QBoxLayout*>(LowerToolsPanel->layout())) {
    row->setParent(LowerToolsPanel);
    column->addWidget(row);
    column->addStretch(1);
  }
}

void TTransformPage::AddWhiteBalanceButton(QWidget* button) {
  if (!WhiteBalanceButtons) return;
  button->setParent(BasicPanel);
  // Index 1 is the place right under the picker. A later button goes in at the same index and
  // pushes the earlier one down.
  WhiteBalanceButtons->insertWidget(1, editorpage::Sized(button, 24, 20));
}

void TTransformPage::CreatePopupMenu() {
  TransformPopupMenu = new QMenu(this);
  TransformPopupMenu->setObjectName("TransformPopupMenu");
  // Keys reach the menu through the window's shortcut filter only.
  const auto add = [this](QMenu* menu, std::string name, const char* caption, const QKeySequence& keys,
                          std::function<void()> fn) {
    // Each item is a row of the window's command table, named with the menu's prefix: "PinAll"
    // becomes "TransformPopupMenu.PinAll". An empty key sequence leaves the row without a
    // shortcut.
    TCommand row{"TransformPopupMenu." + name, caption, {}, false, false, {}, std::move(fn)};
    if (!keys.isEmpty()) row.Keys = {keys};
    return Context.Commands.Add(menu, std::move(row));
  };
  Resetalltransform1 = add(TransformPopupMenu, "Resetall", "Reset all", {}, [this] { Resetalltransform1Click(); });
  ResetLumachanges1 =
      add(TransformPopupMenu, "ResetLumachanges", "Reset Luma changes", {}, [this] { ResetLumachanges1Click(); });
  PinAll1 =
      add(TransformPopupMenu, "PinAll", "Pin All", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { PinAll1Click(); });
  Pinallselecteddots1 = add(TransformPopupMenu, "PinAllSelectedPoints", "Pin All Selected Points",
                            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), [this] { Pinallselecteddots1Click(); });
  Selectallpinneddots1 = add(TransformPopupMenu, "SelectAllPinnedPoints", "Select All Pinned Points",
                             QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_A), [this] { Selectallpinneddots1Click(); });
  Selectallmoveddots1 = add(TransformPopupMenu, "SelectAllMovedPoints", "Select All Moved Points",
                            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), [this] { Selectallmoveddots1Click(); });
  SelectColorMenu = Context.Commands.SubMenu(TransformPopupMenu, "Select color");
  // The position in this array is the tag given to HueSelectionContains, so Red is 0 and Cold is
  // 9. The word also goes into the command's name, which means that changing a caption here
  // renames its command.
  const char* hues[] = {"Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta", "Warm", "Cold"};
  for (int32_t tag = 0; tag < 10; ++tag)
    add(SelectColorMenu, std::string("Selectcolor.") + hues[tag], hues[tag], {},
        [this, tag] { MenuEditSelectColorRedClick(tag); });
  // Captions and command names are separate lists because the names have no spaces: tag 1 shows
  // "Mid saturation" but is registered as "Selectcolor.Midsaturation" after the menu's prefix. The
  // two must keep the same order.
  const char* sats[] = {"Neutrals", "Mid saturation", "High saturation"};
  const char* satRows[] = {"Neutrals", "Midsaturation", "Highsaturation"};
  for (int32_t tag = 0; tag < 3; ++tag)
    add(SelectColorMenu, std::string("Selectcolor.") + satRows[tag], sats[tag], {},
        [this, tag] { MenuEditSelectColorNeutralsClick(tag); });
  Expandselection1 =
      add(TransformPopupMenu, "Expandselection", "Expand selection", {}, [this] { Expandselection1Click(); });
  Saveselection1 = add(TransformPopupMenu, "Saveselection", "Save selection", {}, [this] { Saveselection1Click(); });
  Restoreselection1 =
      add(TransformPopupMenu, "Restoreselection", "Restore selection", {}, [this] { Restoreselection1Click(); });
  TransformSmoothTensionsSelect = add(TransformPopupMenu, "Smoothtensions", "Smooth tensions", {},
                                      [this] { TransformSmoothTensionsSelectClick(); });
  Removeoverlappings1 =
      add(TransformPopupMenu, "Removeoverlappings", "Remove overlappings", {}, [this] { Removeoverlappings1Click(); });
  RandomizeABgrid =
      add(TransformPopupMenu, "RandomizeABgrid", "Randomize A/B grid", {}, [this] { RandomizeABgridClick(); });
  LoadABgridpreset1 =
      add(TransformPopupMenu, "LoadABgridpreset", "Load A/B grid preset...", {}, [this] { LoadABgridpreset1Click(); });
  // The page-preset writer belongs to the mask page's commands.
  SaveABgridpreset1 = add(TransformPopupMenu, "SaveABgridpresettofile", "Save A/B grid preset to file...", {}, {});
  // Its row was added with no function to run, so the item starts out disabled.
  SaveABgridpreset1->setEnabled(false);
}

void TTransformPage::Connect() {
  // Both boxes share one set of handlers, which find out from the sender which lattice is meant.
  for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2}) {
    b->OnChangeStart = [this](TController* s) { DisplacementGridBox1ChangeStart(s); };
    b->OnChange = [this](TController* s) { DisplacementGridBox1Change(s); };
    b->OnChangeEnd = [this](TController* s) { DisplacementGridBox1ChangeEnd(s); };
    b->OnSelectDots = [this](TController* s) { DisplacementGridBox1SelectDots(s); };
    b->OnManualFocusChange = [this](TController* s) { DisplacementGridBox1ManualFocusChange(s); };
  }
  // Size and shape run the same handler, since a lattice is rebuilt from the two choices together.
  GridSizeRadioGroup->OnClick = [this](TController*) { GridSizeRadioGroupClick(); };
  ABGridShapeRadioGroup->OnClick = [this](TController*) { GridSizeRadioGroupClick(); };
  ColorModelComboBox->OnClick = [this](TController* s) { ColorModelRadioGroupClick(s); };
  // Temperature and tint have a change handler of their own because it also raises the
  // calculator's flags before the row's edit is passed on.
  for (TKnob* k : {TransformWhiteBalanceKnob, TransformTintKnob}) {
    k->OnChange = [this](TController* s) { TransformWhiteBalanceKnob1Change(s); };
    k->OnChangeEnd = [this](TController* s) { TransformWhiteBalanceKnobChangeEnd(s); };
  }
  // The tone and saturation controls hand each change, with their row's
  // stage, to the document while they move, and record one undo step when
  // they stop. (The raw recovery sliders' rows are the log panel's, which
  // hooks their changes.)
  const auto ended = [this](TController* s) { emit ToneControlChangeEnded(s); };
  // The row is copied into the handler, so the handler does not depend on where FBindings keeps
  // its elements. A control without a row gets no change handler at all.
  const auto edits = [this](auto* control) {
    if (const TBinding* row = RowOf(FBindings, control))
      control->OnChange = [this, row = *row](TController*) { RowEdited(row); };
  };
  for (TKnob* k : {TransformExposureKnob, TransformBrightnessKnob, TransformSaturationKnob, TransformContrastKnob,
                   TransformPivotKnob, TransformHueTwistKnob}) {
    edits(k);
    k->OnChangeEnd = ended;
  }
  for (TGlyphScrollBar* b : {BlacksGlyphScrollBar, DynamicRangeScrollBar}) {
    edits(b);
    b->OnChangeEnd = ended;
  }
  for (TGlyphScrollBarWithCaption* b : {LogRecoveryGlyphScrollBar, ColorRecoveryGlyphScrollBar})
    b->OnChangeEnd = ended;
  FilmCurveComboBoxController->OnChange = [this](TController*) { emit FilmCurveChanged(RawToolsStage); };
  // The Alt key is looked up at the moment of the press, because it decides whether the drag shows
  // the distribution or the normal picture.
  ShadowsHighlightsBalanceScrollBar->OnMouseDown = [this](TController*) {
    ShadowsHighlightsBalanceScrollBarMouseDown(KeyStateDown(VK_MENU));
  };
  ShadowsHighlightsBalanceScrollBar->OnChange = [this](TController*) { ShadowsHighlightsBalanceScrollBarChange(); };
  ShadowsHighlightsBalanceScrollBar->OnChangeEnd = [this](TController* s) {
    ShadowsHighlightsBalanceScrollBarChangeEnd(s);
  };
  AffectShadowsCheckBox->OnClick = [this](TController* s) { AffectShadowsCheckBoxClick(s); };
  AffectHighlightsCheckBox->OnClick = [this](TController* s) { AffectShadowsCheckBoxClick(s); };
  // The work is split between two hooks: OnChange lays the page out and asks for a new image,
  // OnClick only records the undo step.
  DoubleCheckBox->OnChange = [this](TController*) { DoubleCheckBoxChange(); };
  DoubleCheckBox->OnClick = [this](TController*) { DoubleCheckBoxClick(); };
  DoubleGridCopyDownGlyphSwitch->OnClick = [this](TController*) { DoubleGridCopyDownGlyphSwitchClick(); };
  DoubleGridCopyUpGlyphSwitch->OnClick = [this](TController*) { DoubleGridCopyUpGlyphSwitchClick(); };
  DoubleGridSwapGlyphSwitch->OnClick = [this](TController*) { DoubleGridSwapGlyphSwitchClick(); };
  ABLumaModeComboBox->OnChange = [this](TController*) { ABLumaModeComboBoxChange(); };
  ResetGridButton->OnClick = [this](TController*) { ResetGridButtonClick(); };
  TransformResetSaturationGlyphSwitch->OnClick = [this](TController*) { TransformResetSaturationGlyphSwitchClick(); };
  TransformResetHueGlyphSwitch->OnClick = [this](TController*) { TransformResetHueGlyphSwitchClick(); };
  TransformResetDotLumGlyphSwitch->OnClick = [this](TController*) { TransformResetDotLumGlyphSwitchClick(); };
  // The same split as for Double. The argument true marks a change of the button itself; commands
  // that rebuild lattices call the method with false.
  PinAllButton->OnChange = [this](TController*) { PinAllButtonChange(true); };
  PinAllButton->OnClick = [this](TController*) { PinAllButtonClick(); };
  SmoothButton->OnClick = [this](TController*) { SmoothButtonClick(); };
  TransformPopupMenuGlyphSwitch->OnClick = [this](TController*) { TransformPopupMenuGlyphSwitchClick(); };
  for (TLabelBox* b : {HueLabelBox, SatLabelBox, LumLabelBox}) {
    b->OnMouseDown = [this](TController*) { HueLabelBoxMouseDown(); };
  }
  HueLabelBox->OnChange = [this](TController*) { HueLabelBoxChange(); };
  SatLabelBox->OnChange = [this](TController*) { SatLabelBoxChange(); };
  LumLabelBox->OnChange = [this](TController*) { LumLabelBoxChange(); };
  HueLabelBox->OnChangeEnd = [this](TController*) { HueLabelBoxChangeEnd(); };
  SatLabelBox->OnChangeEnd = [this](TController*) { SatLabelBoxChangeEnd(); };
  LumLabelBox->OnChangeEnd = [this](TController*) { LumLabelBoxChangeEnd(); };
  HueLabelBox->OnDblClick = [this](TController*) { HueLabelBoxDblClick(); };
  SatLabelBox->OnDblClick = [this](TController*) { SatLabelBoxDblClick(); };
  LumLabelBox->OnDblClick = [this](TController*) { LumLabelBoxDblClick(); };
  DisplacementGridBox1->OnPaint = [this](TController* s) { PaintOverlay(s); };
  DisplacementGridBox2->OnPaint = [this](TController* s) { PaintOverlay(s); };
}

// ---- the unit ----

TABGridAdjustments* TTransformPage::Unit() const { return Context.Doc.Preset ? Context.Doc.Preset->ABGrid : nullptr; }

// The commands below use the returned lattice without testing it, so both boxes need one whenever
// a command can run, also while the shadows box is hidden.
T2DEnvelopeDots* TTransformPage::HighlightsLattice() const { return DisplacementGridBox1->Lattice(); }

T2DEnvelopeDots* TTransformPage::ShadowsLattice() const { return DisplacementGridBox2->Lattice(); }

bool TTransformPage::DoubleOn() const { return DoubleCheckBox->State(); }

int32_t TTransformPage::Threshold() const { return ShadowsHighlightsBalanceScrollBar->UserValue(); }

TDisplacementGridBox* TTransformPage::ActiveBox() const {
  // The active box is shared and may be one that is not on this page. In that case the answer is
  // null, which keeps this page's commands off other grids.
  TDisplacementGridBox* active = FState.ActiveGridBox;
  return active == DisplacementGridBox1 || active == DisplacementGridBox2 ? active : nullptr;
}

TDisplacementGridBox* TTransformPage::FocusedBoxWithSelection(int32_t minimum) const {
  // Finds the box a reset should be limited to: it has the keyboard focus or the manual focus, and
  // at least minimum dots are selected in it. The highlights box is asked first and wins if both
  // qualify. A null result makes the callers treat both lattices in full.
  for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2})
    if ((b->hasFocus() || b->ManualFocus()) && b->Lattice()->SelectedCount() >= minimum) return b;
  return nullptr;
}

void TTransformPage::SnapshotBoth() {
  DisplacementGridBox1->SnapshotDots();
  DisplacementGridBox2->SnapshotDots();
}

void TTransformPage::RepaintBoxes() {
  DisplacementGridBox1->update();
  DisplacementGridBox2->update();
}

int32_t TTransformPage::CurrentTool() const {
  const TQelRadioGroup* tools = FState.Tools.ToolQelRadioGroup;
  return tools ? tools->ItemIndexWithSubtools() : 0;
}

void TTransformPage::TurnOnPageSwitch() { emit PageSwitchWanted(piTransform, true); }

void TTransformPage::RaiseFlag(int flag) {
  if (Context.Doc.DistributionCalculator) Context.Doc.DistributionCalculator->Set(static_cast<TFlag>(flag), true);
}

void TTransformPage::RaiseAfterGridChange() {
  // The flag of this page's own distribution, dfABPage, is not among these four. Changes of size,
  // colour model, Double and threshold raise it in their own handlers.
  for (TFlag f : {TVantorelDistributionCalculator::dfCLPage, TVantorelDistributionCalculator::dfModelCurves,
                  TVantorelDistributionCalculator::dfRGBCurves, TVantorelDistributionCalculator::dfCurves2D})
    RaiseFlag(f);
}

void TTransformPage::AddUndo(const std::string& caption, bool notify) { Context.Doc.AddUndoStep(caption, notify); }

// To be called after dots have been written directly and before a new image is asked for;
// otherwise the chain could go on with the result it has cached for this unit. Without a preset,
// chain or unit it does nothing.
void TTransformPage::UnitChanged() {
  // Dots written here bypass the grid parameter's own notification.
  if (Context.Doc.Preset && Context.Doc.Preset->Chain && Unit()) Context.Doc.Preset->Chain->ResetCache(Unit());
}

// ---- grid box events ----

void TTransformPage::DisplacementGridBox1ChangeStart(TController*) {
  // Both lattices are snapshotted although only one is being dragged, so the pair is held as it
  // was at one moment.
  SnapshotBoth();
  emit GridDragStarted();
}

void TTransformPage::DisplacementGridBox1Change(TController*) {
  // With the lock raised, the change came from code that does the rest itself, so only the flags
  // are raised. Without it the change counts as an edit by the user: the page's switch goes on,
  // the read-outs follow and a new image is asked for.
  if (Context.Doc.UpdateLockCount == 0) {
    TurnOnPageSwitch();
    UpdateHueSat();
    if (Context.Doc.Preset && Context.Doc.Preset->Chain) Context.Doc.Preset->Chain->ActivateActiveEffect();
    Context.Doc.UpdateImage(true, false);
  }
  RaiseAfterGridChange();
}

void TTransformPage::DisplacementGridBox1ChangeEnd(TController* sender) {
  auto* box = dynamic_cast<TDisplacementGridBox*>(sender);
  if (!box) return;
  const T2DEnvelopeDots& l = *box->Lattice();
  // The caption tells three drags apart: a change of brightness, a move with no current dot, and a
  // move of one dot. With column 3 and row 2 as the current dot it reads "A/B Grid: move point
  // 3,2".
  std::string caption;
  if (box->LastDragWasBrightness())
    caption = "Transform Grid change brightness";
  else if (l.EditCol < 0 || l.EditRow < 0)
    caption = "Transform Grid Move";
  else
    caption = "A/B Grid: move point " + std::to_string(l.EditCol) + "," + std::to_string(l.EditRow);
  AddUndo(Tr(caption));
}

bool TTransformPage::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the box handles the event itself. The events go on to the box
  // afterwards, because the base class's answer is returned and it does not stop them, so the
  // box's own dragging and selecting still work.
  auto* box = qobject_cast<TDisplacementGridBox*>(watched);
  if (box && (box == DisplacementGridBox1 || box == DisplacementGridBox2)) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      DisplacementGridBox1MouseDown(box, m->button(), m->modifiers(), int(m->position().x()),
                                    int(m->position().y()));
    } else if (event->type() == QEvent::MouseButtonRelease) {
      DisplacementGridBox1MouseUp(box);
    } else if (event->type() == QEvent::MouseMove) {
      auto* m = static_cast<QMouseEvent*>(event);
      DisplacementGridBox1MouseMove(box, int(m->position().x()), int(m->position().y()));
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TTransformPage::DisplacementGridBox1MouseDown(TController* sender, Qt::MouseButton button,
                                                   Qt::KeyboardModifiers keys, int x, int y) {
  auto* box = dynamic_cast<TDisplacementGridBox*>(sender);
  if (!box) return;
  // A press with any button makes this box the active one, and it does so ahead of the early
  // return below. The read-outs and selection commands then act on this lattice.
  SetActiveGridBox(box);
  if (keys.testFlag(Qt::AltModifier) && !keys.testFlag(Qt::ShiftModifier)) {
    // Alt without Shift shows an earlier step of the processing for as long as the button is held;
    // DisplacementGridBox1MouseUp puts the step back to 0. No dot is changed on this path, so
    // there is no undo step.
    Context.Doc.PreviewStep = 2;
    {
      // The pause lasts to the end of the inner block and is over when UpdateImage is called. The
      // edits further down keep the same bracket around the code that changes lattices or stages.
      auto pause = Context.Doc.PauseCalculator();
      Context.Doc.InvalidateLutStages(box->Tag);
    }
    Context.Doc.UpdateImage(true, false);
    return;
  }
  // With false, Calibrate turns widget pixels into plane coordinates; PaintOverlay passes true for
  // the way back.
  const QPoint plane = box->Calibrate(x, y, false);
  const int32_t tool = CurrentTool();
  if (button == Qt::LeftButton && (tool == toolPullIn || tool == toolPushOut)) {
    T2DEnvelopeDots& l = *box->Lattice();
    {
      auto pause = Context.Doc.PauseCalculator();
      // With two dots or fewer selected, the tool is told to take the whole lattice. From three
      // dots up the selection limits it.
      const bool all = l.SelectedCount() <= 2;
      const bool turn = keys.testFlag(Qt::ShiftModifier);
      // Pull In and Push Out are one operation around the pressed point and differ only in sign:
      // 0.2 against -0.2. Shift is passed on as the last argument.
      l.PullInPushOut(false, all, float(plane.x()), float(plane.y()), tool == toolPullIn ? 0.2f : -0.2f, true, true,
                      turn);
      UnitChanged();
    }
    box->update();
    TurnOnPageSwitch();
    AddUndo(Tr(tool == toolPullIn ? "AB Grid Pull In" : "AB Grid Push Out"));
    Context.Doc.UpdateImage(true, false);
  }
}

void TTransformPage::DisplacementGridBox1MouseUp(TController*) {
  // A step of 0 means that no preview was running, so an ordinary release does not cause another
  // image update.
  if (Context.Doc.PreviewStep == 0) return;
  Context.Doc.PreviewStep = 0;
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::DisplacementGridBox1MouseMove(TController* sender, int x, int y) {
  try {
    auto* box = dynamic_cast<TDisplacementGridBox*>(sender);
    if (!box || !Context.Doc.CurrentLut()) return;
    QPoint plane;
    const T2DEnvelopeDots& l = *box->Lattice();
    // While a dot is dragged, the picker follows the dot itself, wherever the lattice has put it,
    // and not the mouse. The indices are checked against the lattice's size because EditCol and
    // EditRow may be -1 or left over from a larger grid.
    if (box->Dragging() && l.EditCol >= 0 && l.EditRow >= 0 && l.EditCol < l.Cols && l.EditRow < l.Rows) {
      plane = QPoint(l.Dots[l.EditCol][l.EditRow].X, l.Dots[l.EditCol][l.EditRow].Y);
      SetActiveGridBox(box);
    } else {
      plane = box->Calibrate(x, y, false);
    }
    // Plane coordinates are tenths, so a point at (250, -100) is picked as 25.0 and -10.0. The
    // gradient strip is drawn from the picker's colour and is therefore redrawn after it.
    PickPlanePoint(FState, Context.Tools, Context.Doc, 50, plane.x() / 10.0, plane.y() / 10.0);
    DrawABGradient();
  } catch (const std::exception&) {
    Report("DisplacementGridBox1MouseMove - Exception");
  }
}

void TTransformPage::DisplacementGridBox1SelectDots(TController* sender) {
  auto* box = dynamic_cast<TDisplacementGridBox*>(sender);
  emit ManualFocusTaken(box);
  // Only one box may hold the manual focus. Boxes elsewhere are told by the signal, the other box
  // of this page is cleared directly, and this one takes the focus last.
  for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2})
    if (b != box && b->ManualFocus()) b->SetManualFocus(false);
  if (box) box->SetManualFocus(true);
  UpdateHueSat();
}

void TTransformPage::DisplacementGridBox1ManualFocusChange(TController* sender) {
  auto* box = dynamic_cast<TDisplacementGridBox*>(sender);
  // Only gaining the manual focus matters here. The test also ends the call that
  // SetManualFocus(false) below may set off for the other box.
  if (!box || !box->ManualFocus()) return;
  emit ManualFocusTaken(box);
  for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2})
    if (b != box && b->ManualFocus()) b->SetManualFocus(false);
}

void TTransformPage::PaintOverlay(TController* sender) {
  auto* box = dynamic_cast<TDisplacementGridBox*>(sender);
  // Runs for both boxes each time they paint. The lines of the chart patches may appear on either
  // one; the frames and the change arrow are for the active box only.
  if (!box) return;
  QPainter p(box);
  // Each chart patch's line goes to the box its landing colour belongs to.
  if (const std::vector<TChartPatchLine>& lines = PatchLinesOn(FState, true); !lines.empty()) {
    const bool shadowsBox = box == DisplacementGridBox2;
    // Patch colours are in whole units and the plane in tenths, so they are multiplied by 10
    // first: 12.34 becomes 123. The result is then turned into pixels.
    const auto at = [box](float a, float b) {
      return box->Calibrate(int32_t(std::lround(a * 10)), int32_t(std::lround(b * 10)), true);
    };
    p.setPen(Qt::white);
    for (const TChartPatchLine& line : lines)
      if (ChartPointInShadowsGrid(line.SampleL, Threshold(), DoubleOn()) == shadowsBox)
        p.drawLine(at(line.RefA, line.RefB), at(line.SampleA, line.SampleB));
  }
  if (box != ActiveBox()) return;
  const TEditorPatternState& picker = FState.Editor;
  const int32_t px = int32_t(std::lround(picker.PickerA * 10)), py = int32_t(std::lround(picker.PickerB * 10));
  if (picker.PickerLive) {
    // The dots the on-image tool would take: the marker's cell for the
    // four-point tool, else the nearest dot.
    const T2DEnvelopeDots& l = *box->Lattice();
    std::vector<std::pair<int32_t, int32_t>> dots;
    const int32_t tool = CurrentTool();
    int32_t c = -1, r = -1;
    if (tool == 1) {
      // The four corners of the cell under the marker are collected. Columns wrap round, so with 8
      // columns cell 7 uses columns 7 and 0, which closes the ring of a circular lattice. Rows do
      // not wrap, and a row beyond the last is left out.
      l.CellAt(px, py, c, r);
      if (c >= 0 && r >= 0 && l.Cols > 0)
        for (int32_t dc : {0, 1})
          for (int32_t dr : {0, 1})
            if (r + dr < l.Rows) dots.emplace_back((c + dc) % l.Cols, r + dr);
    } else {
      l.NearestIndexAt(px, py, c, r);
      if (c >= 0 && r >= 0) dots.emplace_back(c, r);
    }
    p.setPen(QColor(208, 208, 208));
    for (const auto& [dc, dr] : dots) {
      if (dc >= l.Cols || dr >= l.Rows) continue;
      const QPoint at = box->CalibrateDot(l.Dots[dc][dr], true);
      p.drawRect(at.x() - 7, at.y() - 7, 14, 14);
    }
  }
  if (!ShowChangeArrow) return;
  // Interpolation rewrites x and y in place with the point the lattice carries this colour to, so
  // they have to start at the picker's position. If they are left alone, result equals source and
  // the cross is drawn without an arrow head.
  float x = float(px), y = float(py), z = 0;
  const QPoint source = box->Calibrate(px, py, true);
  // A colour of the reference pane is a target: the lattice does not move it.
  if (!Context.Tools.PickerIsTarget) box->Lattice()->Interpolation(x, y, z);
  const QPoint result = box->Calibrate(int32_t(std::lround(x)), int32_t(std::lround(y)), true);
  p.setPen(Qt::white);
  p.drawLine(result, source);
  p.drawLine(source - QPoint(5, 5), source + QPoint(5, 5));
  p.drawLine(source + QPoint(-5, 5), source + QPoint(5, -5));
  // The test also keeps len from being zero in the divisions below.
  if (source != result) {
    const double dx = source.x() - result.x(), dy = source.y() - result.y();
    const double len = std::hypot(dx, dy);
    // The arrow head is the direction from the result back to the source, turned by 0.3 radian
    // (about 17 degrees) to each side and drawn 10 pixels long. For a source 20 pixels to the
    // right, the strokes end at (10, 3) and (10, -3) from the result.
    for (double turn : {0.3, -0.3}) {
      const double ux = (dx * std::cos(turn) - dy * std::sin(turn)) / len;
      const double uy = (dx * std::sin(turn) + dy * std::cos(turn)) / len;
      p.drawLine(result, result + QPoint(int(std::lround(10 * ux)), int(std::lround(10 * uy))));
    }
  }
}

// ---- layout and strip ----

void TTransformPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ABGridTabSheetResize();
}

void TTransformPage::ABGridTabSheetResize() {
  // At the sheet's right edge, inside the panel that holds it.
  TransformPopupMenuGlyphSwitch->move(std::min(width() - 27, ABPanel->width() - TransformPopupMenuGlyphSwitch->width()),
                                      TransformPopupMenuGlyphSwitch->y());
  // Sizes and places depend on the panel's size and on Double alone, so this method runs on a
  // resize and again from DoubleCheckBoxChange. When the second box is not shown it is only hidden
  // and keeps its last geometry.
  const TABGridLayout L = ABGridLayout(ABPanel->width(), ABPanel->height(), DoubleOn(), AffectShadowsCheckBox->height());
  DisplacementGridBox1->setGeometry(L.Box1);
  if (L.Box2Visible) DisplacementGridBox2->setGeometry(L.Box2);
  DisplacementGridBox2->setVisible(L.Box2Visible);
  // The three buttons start at the left edge of the lower box and step by 74 pixels, 70 of width
  // and 4 of gap: from 5 they stand at 5, 79 and 153.
  int32_t bx = L.Box2Visible ? L.Box2.x() : 5;
  for (TGlyphSwitch* s : {DoubleGridCopyDownGlyphSwitch, DoubleGridCopyUpGlyphSwitch, DoubleGridSwapGlyphSwitch}) {
    s->setGeometry(bx, L.ButtonsTop, 70, 22);
    s->setVisible(L.Box2Visible);
    bx += 74;
  }
  ABGradientImage->setGeometry(L.Gradient);
  ShadowsHighlightsBalanceScrollBar->setGeometry(L.Threshold);
  AffectHighlightsCheckBox->move(L.AffectHighlights);
  AffectShadowsCheckBox->move(L.AffectShadows);
  // The current dot's read-outs in the strip under the boxes.
  const int32_t row = ABPanel->height() - 26;
  // Controls of different heights are centred in a band 20 pixels high, so an 18-pixel button sits
  // 1 pixel lower. Each takes its width plus a gap of 4: the mode box, 80 wide, stands at 5, the
  // saturation box at 89, hue at 183 and luminance at 297.
  int32_t x = 5;
  for (QWidget* w : std::initializer_list<QWidget*>{ABLumaModeComboBox, SatLabelBox, HueLabelBox, LumLabelBox,
                                                    TransformResetSaturationGlyphSwitch, TransformResetHueGlyphSwitch,
                                                    TransformResetDotLumGlyphSwitch}) {
    w->move(x, row + (20 - w->height()) / 2);
    x += w->width() + 4;
  }
  DrawABGradient();
}

void TTransformPage::DrawABGradient() {
  // A strip that has not been laid out may have no height, so at least one row is allocated.
  const int32_t h = std::max(1, ABGradientImage->height());
  TImage32::Realloc(ABGradientImage->Strip, 22, h);
  const TColorModel& model = SelectedColorModel();
  // The colour model works in float and returns its results through references; this adapter
  // offers it in the double form the strip's drawing takes.
  const TLabToRgb toRgb = [&model](double l, double a, double b, double& r, double& g, double& bl) {
    float fr, fg, fb;
    model.Inverse(fr, fg, fb, float(l), float(a), float(b));
    r = fr;
    g = fg;
    bl = fb;
  };
  // Both maps stay empty for a target colour, which the lattices must not move. Otherwise hi
  // carries a point through the highlights lattice, and sh is filled only in Double mode. The
  // lambdas hold bare pointers to the lattices, which is enough because they are used before this
  // method returns.
  TPlaneMap hi, sh;
  const TEditorPatternState& picker = FState.Editor;
  if (!Context.Tools.PickerIsTarget) {
    const T2DEnvelopeDots* hl = HighlightsLattice();
    hi = [hl](double& x, double& y) {
      float fx = float(x), fy = float(y), fz = 0;
      hl->Interpolation(fx, fy, fz);
      x = fx;
      y = fy;
    };
    if (DoubleOn()) {
      const T2DEnvelopeDots* sl = ShadowsLattice();
      sh = [sl](double& x, double& y) {
        float fx = float(x), fy = float(y), fz = 0;
        sl->Interpolation(fx, fy, fz);
        x = fx;
        y = fy;
      };
    }
  }
  DrawABGradientStrip(ABGradientImage->Strip, picker.PickerA, picker.PickerB, Threshold(), toRgb, hi, sh);
  ABGradientImage->MarkerL = picker.PickerL;
  ABGradientImage->update();
}

// ---- size, shape and colour model ----

void TTransformPage::GridSizeRadioGroupClick() {
  try {
    const int32_t n = ABGridSizeOfItem(GridSizeRadioGroup->ItemIndex());
    const bool circular = ABGridShapeRadioGroup->ItemIndex() == 1;
    const TABGridShape shape = ABGridShape(n, circular, ColorModelChromaScale());
    // Raised so that notices from the boxes during the rebuild do not pass for edits by the user.
    // If a caller holds a lock as well, the count does not get back to 0 below, and the undo step
    // and image are left to that caller.
    ++Context.Doc.UpdateLockCount;
    {
      auto pause = Context.Doc.PauseCalculator();
      RaiseFlag(TVantorelDistributionCalculator::dfABPage);
      for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2}) {
        // This has to be asked before the resize. An untouched grid is created anew and stays
        // untouched at its new size, while an edited one keeps what ResizeABLattice has made of
        // it.
        const bool atStart = b->Lattice()->IsAtStart();
        ResizeABLattice(*b->Lattice(), shape, circular);
        if (atStart) b->CreateGrid();
        b->ZoomToRange();
        b->update();
      }
      // The rebuilt lattices may no longer agree with the Pin All button, so its state is applied
      // to them again, without a new snapshot.
      PinAllButtonChange(false);
      UnitChanged();
    }
    --Context.Doc.UpdateLockCount;
    emit PicturesStale();
    if (Context.Doc.UpdateLockCount == 0) {
      AddUndo(Tr("Switch grid size"));
      Context.Doc.UpdateImage(true, false);
    }
  } catch (const std::exception&) {
    Report("Exception in GridSizeRadioGroupClick");
  }
}

void TTransformPage::ColorModelRadioGroupClick(TController* sender) {
  // Taken before the new model is selected, to be compared afterwards. If both models use the same
  // forward converter, the colours stay as they are, so the lattices, masks and distribution flags
  // are left alone.
  const TColorModelConverter before = ColorModelForward();
  const int32_t index = ColorModelComboBox->SelectorPosition();
  SelectColorModel(static_cast<uint8_t>(index));
  // The C/L planes' chroma scale follows the model.
  emit ColorModelChanged();
  // Until the program is ready, only the model itself is switched; nothing is rebuilt and no undo
  // step is recorded.
  if (!AppReady) return;
  const bool changed = ColorModelForward() != before;
  {
    auto pause = Context.Doc.PauseCalculator();
    if (changed) {
      for (TFlag f : {TVantorelDistributionCalculator::dfABPage, TVantorelDistributionCalculator::dfCLPage,
                      TVantorelDistributionCalculator::dfModelCurves, TVantorelDistributionCalculator::dfRGBCurves,
                      TVantorelDistributionCalculator::dfCurves2D})
        RaiseFlag(f);
      // The rebuilt lattices are no edit of the user's: the page stays as
      // it was and only the model's own step is recorded.
      ++Context.Doc.UpdateLockCount;
      for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2}) {
        T2DEnvelopeDots& l = *b->Lattice();
        // Columns, rows and shape are kept. A circular lattice gets its radius from the new
        // model's chroma scale, a rectangular one always uses 1000, the edge of the plane.
        TABGridShape shape{l.Cols, l.Rows, l.Circular ? ABGridShape(l.Cols, true, ColorModelChromaScale()).Radius : 1000};
        const bool atStart = l.IsAtStart();
        ResizeABLattice(l, shape, l.Circular);
        if (atStart) b->CreateGrid();
      }
      PinAllButtonChange(false);
      --Context.Doc.UpdateLockCount;
      DisplacementGridBox1->ZoomToRange();
      DisplacementGridBox2->ZoomToRange();
      // The blocks that work in the model, and the blocks feeding them,
      // recompute in the new one; the masks measure in it too.
      if (TLUTEffectChain* chain = Context.Doc.Preset ? Context.Doc.Preset->Chain : nullptr) {
        chain->InvalidateColorModelBlocks();
        chain->InvalidateMasks();
      }
    }
    // The control's Tag names the first stage to recompute; a sender that is not a control widget
    // has none, and 0 is passed.
    const auto* control = dynamic_cast<TControlWidget*>(sender);
    Context.Doc.InvalidateLutStages(control ? control->Tag : 0);
  }
  FLastColorModel = index;
  // Choosing a model is recorded and redrawn even if its converter is the same. The pictures are
  // declared stale only when the colours have really changed.
  if (Context.Doc.UpdateLockCount <= 0) {
    AddUndo(Tr("Set Color model to ") + ColorModelComboBox->GetItemText(index));
    Context.Doc.UpdateImage(true, true);
    if (changed && Context.Doc.UpdateLockCount == 0) emit PicturesStale();
  }
}

// ---- white balance ----

void TTransformPage::TransformWhiteBalanceKnob1Change(TController* sender) {
  // Each flag from 0 to dfCount - 1 is raised except that of the mask curves, so the list need not
  // be touched when a flag is added to the enumeration.
  if (Context.Doc.DistributionCalculator)
    for (int f = 0; f < TVantorelDistributionCalculator::dfCount; ++f)
      if (f != TVantorelDistributionCalculator::dfToolsPageMaskCurves) RaiseFlag(f);
  if (const TBinding* row = RowOf(FBindings, dynamic_cast<const QWidget*>(sender))) RowEdited(*row);
}

void TTransformPage::TransformWhiteBalanceKnobChangeEnd(TController* sender) {
  // Code that sets the knobs under a lock, as SetWhiteBalanceFromColor does, must not leave undo
  // steps behind.
  if (Context.Doc.UpdateLockCount > 0) return;
  // A knob with a caption is recorded by name and value, for example "Change Temp. to 250". A
  // sender without one is named by its controller number instead.
  auto* knob = dynamic_cast<TKnob*>(sender);
  if (knob && !knob->Text.empty())
    AddUndo(Tr("Change ") + Tr(knob->Text) + Tr(" to ") + std::to_string(knob->Value()));
  else if (sender)
    AddUndo(Tr("Set controller ") + std::to_string(sender->ControllerNumber));
}

void TTransformPage::SetWhiteBalanceFromColor(bool invert, bool setExposure, double r, double g, double b,
                                              double exposure) {
  // All positions are worked out before a knob is moved, so the present exposure position goes
  // into the calculation unchanged.
  const TWhiteBalanceSetting s =
      WhiteBalanceFromColor(invert, setExposure, r, g, b, exposure, TransformExposureKnob->ValueS());
  if (s.TintFailed) Report("Failed to set tint!");
  // One lock spans the two or three knobs, so their handlers find it raised. No image is asked for
  // and no undo step is recorded here; both are left to the caller.
  ++Context.Doc.UpdateLockCount;
  TransformWhiteBalanceKnob->SetValueS(float(s.TemperaturePosition));
  TransformTintKnob->SetValueS(float(s.TintPosition));
  if (s.SetsExposure) TransformExposureKnob->SetValueS(float(s.ExposurePosition));
  --Context.Doc.UpdateLockCount;
}

// ---- shadows and highlights ----

void TTransformPage::ShadowsHighlightsBalanceScrollBarMouseDown(bool alt) {
  // With Alt the picture shows how shadows and highlights are spread, until
  // ShadowsHighlightsBalanceScrollBarChangeEnd sets the step back to 0. The stages from the
  // slider's Tag on are invalidated so that the switch of view takes effect.
  Context.Doc.PreviewStep = alt ? 14 : 0;
  {
    auto pause = Context.Doc.PauseCalculator();
    Context.Doc.InvalidateLutStages(ShadowsHighlightsBalanceScrollBar->Tag);
  }
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::ShadowsHighlightsBalanceScrollBarChange() {
  {
    // Two caches are reset because the slider may be bound to a block of the chain or to the
    // preset's own unit: the active effect's here, and the preset unit's through UnitChanged.
    auto pause = Context.Doc.PauseCalculator();
    if (Context.Doc.Preset && Context.Doc.Preset->Chain)
      Context.Doc.Preset->Chain->ResetCache(Context.Doc.Preset->Chain->GetActiveEffect());
    UnitChanged();
  }
  // The strip is drawn from the threshold too, so it has to follow the slider while it moves.
  DrawABGradient();
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::ShadowsHighlightsBalanceScrollBarChangeEnd(TController* sender) {
  Context.Doc.PreviewStep = 0;
  // A missing sender is taken for the slider itself; any other control that ends this change is
  // recorded by its controller number.
  if (sender == ShadowsHighlightsBalanceScrollBar || !sender)
    AddUndo(Tr("Set A/B grid Shadows/Highlights threshold"));
  else
    AddUndo(Tr("Set controller ") + std::to_string(sender->ControllerNumber));
  // The page's distribution and the pictures wait for the end of the drag and are not renewed at
  // each step of it.
  RaiseFlag(TVantorelDistributionCalculator::dfABPage);
  if (Context.Doc.UpdateLockCount == 0) emit PicturesStale();
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::AffectShadowsCheckBoxClick(TController* sender) {
  auto* s = dynamic_cast<TGlyphSwitch*>(sender);
  if (!s) return;
  const bool shadows = s == AffectShadowsCheckBox;
  const std::string part = Tr(shadows ? "Shadows" : "Highlights");
  TDisplacementGridBox* box = shadows ? DisplacementGridBox2 : DisplacementGridBox1;
  // Shift smooths the lattice of this part and Ctrl puts it back to its start; with both held,
  // Shift wins. The lattice is changed whether its switch is on or off.
  const bool shift = KeyStateDown(VK_SHIFT), ctrl = KeyStateDown(VK_CONTROL);
  if (shift || ctrl) {
    // The click was a command, not a toggle.
    s->SetState(!s->State());
    {
      auto pause = Context.Doc.PauseCalculator();
      if (shift)
        box->Lattice()->Smooth(true, true, true, false, false, false);
      else
        box->CreateGrid();
      UnitChanged();
    }
    box->update();
    AddUndo(shift ? (shadows ? Tr("Smooth Transform Shadows") : Tr("Smooth Transform Highlights"))
                  : (shadows ? Tr("Reset Transform Shadows") : Tr("Reset Transform Highlights")));
    Context.Doc.UpdateImage(true, false);
    RaiseAfterGridChange();
    return;
  }
  // The switch already has its new state here, so the caption names what the click has brought
  // about.
  AddUndo((s->State() ? Tr("Turn on ") : Tr("Turn off ")) + part);
  Context.Doc.UpdateImage(true, false);
  emit SignalPathChanged();
}

void TTransformPage::DoubleCheckBoxChange() {
  // The layout follows the switch even under a lock, so the boxes always match its state. Only the
  // signal and the new image are held back.
  ABGridTabSheetResize();
  RaiseFlag(TVantorelDistributionCalculator::dfABPage);
  if (Context.Doc.UpdateLockCount <= 0) {
    emit LayoutChanged();
    Context.Doc.UpdateImage(true, false);
  }
}

void TTransformPage::DoubleCheckBoxClick() {
  AddUndo(DoubleOn() ? Tr("Switch Double Grid On") : Tr("Switch Double Grid Off"));
}

void TTransformPage::DoubleGridCopyDownGlyphSwitchClick() {
  SnapshotBoth();
  const bool shift = KeyStateDown(VK_SHIFT);
  {
    auto pause = Context.Doc.PauseCalculator();
    // Shift moves the shadows a share of 0.05 towards the highlights, so repeated clicks bring
    // them closer step by step. A plain click copies the lattice outright.
    if (shift)
      ShadowsLattice()->BlendWith(*HighlightsLattice(), 0.05f);
    else
      ShadowsLattice()->Assign(*HighlightsLattice());
    UnitChanged();
  }
  DisplacementGridBox2->update();
  Context.Doc.UpdateImage(true, false);
  AddUndo(shift ? Tr("Pull A/B shadows grid to highlights grid") : Tr("Copy A/B grid down"));
}

void TTransformPage::DoubleGridCopyUpGlyphSwitchClick() {
  SnapshotBoth();
  const bool shift = KeyStateDown(VK_SHIFT);
  {
    auto pause = Context.Doc.PauseCalculator();
    // The same as copying down with the roles exchanged: only the highlights lattice is written,
    // so only the upper box is repainted.
    if (shift)
      HighlightsLattice()->BlendWith(*ShadowsLattice(), 0.05f);
    else
      HighlightsLattice()->Assign(*ShadowsLattice());
    UnitChanged();
  }
  DisplacementGridBox1->update();
  Context.Doc.UpdateImage(true, false);
  AddUndo(shift ? Tr("Pull A/B Highlights grid to Shadows grid") : Tr("Copy A/B grid up"));
}

void TTransformPage::DoubleGridSwapGlyphSwitchClick() {
  SnapshotBoth();
  {
    auto pause = Context.Doc.PauseCalculator();
    T2DEnvelopeDots temp;
    // The old highlights are set aside because the next line overwrites them.
    temp.Assign(*HighlightsLattice());
    HighlightsLattice()->Assign(*ShadowsLattice());
    ShadowsLattice()->Assign(temp);
    UnitChanged();
  }
  RepaintBoxes();
  Context.Doc.UpdateImage(true, false);
  AddUndo(Tr("Swap transform grids"));
}

void TTransformPage::ABLumaModeComboBoxChange() {
  Context.Doc.UpdateImage(true, false);
  // The image is asked for in any case; the undo step and the signals follow only when the mode
  // was not set under a lock.
  if (Context.Doc.UpdateLockCount == 0) {
    emit PicturesStale();
    AddUndo(Tr("Switch A/B Luminance Mode"));
    emit SignalPathChanged();
  }
}

// ---- reset buttons ----

void TTransformPage::PinAllButtonChange(bool byUser) {
  try {
    // Only a change of the button itself takes a snapshot. Commands that call this after a rebuild
    // pass false and leave the snapshots alone.
    if (byUser) SnapshotBoth();
    const bool on = PinAllButton->State();
    // Only the highlights lattice is compared, yet both are switched. This relies on the two being
    // in the same mode, so neither may be pinned or unpinned as a whole on its own.
    if (on != HighlightsLattice()->PinAllMode) {
      for (T2DEnvelopeDots* l : {HighlightsLattice(), ShadowsLattice()}) {
        if (on)
          l->PinAll();
        else
          l->UnPinAll();
      }
      RepaintBoxes();
    }
    // Done on each call, also when the lattices already agreed with the button, so the menu's tick
    // follows in every case.
    PinAll1->setCheckable(true);
    PinAll1->setChecked(on);
  } catch (const std::exception&) {
    Report("Exception in PinAllButtonChange");
  }
}

void TTransformPage::PinAllButtonClick() {
  AddUndo(PinAllButton->State() ? Tr("Turn Pin All On") : Tr("Turn Pin All Off"));
}

void TTransformPage::ResetGridButtonClick() {
  TDisplacementGridBox* active = ActiveBox();
  // The keys choose among three resets. Alt brings dots back by a share of 0.1; Shift alone clears
  // the brightness of both lattices; a plain click resets the selected dots of the focused box or,
  // without such a selection, both grids. With Alt held, Shift does not choose the branch but is
  // handed on to the blend.
  const bool alt = KeyStateDown(VK_MENU), shift = KeyStateDown(VK_SHIFT);
  std::string caption;
  bool turnOff = false;
  {
    auto pause = Context.Doc.PauseCalculator();
    if (alt) {
      // One selected dot does not count as a selection here: the restore is limited to the active
      // box from two dots up, and otherwise covers both lattices.
      if (!active || active->Lattice()->SelectedCount() < 2) {
        HighlightsLattice()->BlendTowardStart(true, shift, 0.1f);
        ShadowsLattice()->BlendTowardStart(true, shift, 0.1f);
      } else {
        active->Lattice()->BlendTowardStart(false, shift, 0.1f);
      }
      caption = "Restore transform grid";
    } else if (shift) {
      HighlightsLattice()->ClearBrightness(false);
      ShadowsLattice()->ClearBrightness(false);
      caption = "Reset transform grid brightness";
    } else {
      TDisplacementGridBox* focused = nullptr;
      // The same search as FocusedBoxWithSelection(2): the highlights box comes first, and two
      // selected dots are needed.
      for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2})
        if (!focused && (b->hasFocus() || b->ManualFocus()) && b->Lattice()->SelectedCount() > 1) focused = b;
      if (focused) {
        focused->Lattice()->ResetSelected(false, false);
        caption = "Reset grid points";
      } else {
        DisplacementGridBox1->CreateGrid();
        DisplacementGridBox2->CreateGrid();
        turnOff = true;
        caption = "Reset A/B grid";
      }
    }
    PinAllButtonChange(false);
    UnitChanged();
  }
  RepaintBoxes();
  // Only the full reset turns the page's switch off, since both grids are then back at their
  // start. After a partial reset other dots may still be moved, so the switch stays as it is.
  if (turnOff) emit PageSwitchWanted(piTransform, false);
  if (Context.Doc.UpdateLockCount == 0) AddUndo(Tr(caption));
  UpdateHueSat();
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::TransformResetSaturationGlyphSwitchClick() {
  {
    auto pause = Context.Doc.PauseCalculator();
    // Saturation is a dot's distance from the centre, so giving back the start radius resets it
    // and keeps the hue angle. Here a single selected dot is enough to limit the reset to its box.
    if (TDisplacementGridBox* b = FocusedBoxWithSelection(1))
      b->Lattice()->RestoreStartRadii(true);
    else
      for (T2DEnvelopeDots* l : {HighlightsLattice(), ShadowsLattice()}) l->RestoreStartRadii(false);
    UnitChanged();
  }
  RepaintBoxes();
  AddUndo(Tr("Reset transform grid saturation"));
  PinAllButtonChange(false);
  UpdateHueSat();
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::TransformResetHueGlyphSwitchClick() {
  const bool alt = KeyStateDown(VK_MENU);
  {
    auto pause = Context.Doc.PauseCalculator();
    TDisplacementGridBox* b = FocusedBoxWithSelection(1);
    for (T2DEnvelopeDots* l : {HighlightsLattice(), ShadowsLattice()}) {
      // With a selection in a focused box the other lattice is skipped; without one both are
      // treated. The same test, b != nullptr, tells the lattice whether to take its selected dots
      // only.
      if (b && b->Lattice() != l) continue;
      // Alt turns the dots a share of 0.1 of the way back, so the hue can be restored in several
      // clicks.
      if (alt)
        l->BlendAnglesTowardStart(b != nullptr, 0.1f);
      else
        l->RestoreStartAngles(b != nullptr);
    }
    UnitChanged();
  }
  RepaintBoxes();
  AddUndo(Tr("Reset transform grid hue"));
  PinAllButtonChange(false);
  UpdateHueSat();
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::TransformResetDotLumGlyphSwitchClick() {
  {
    auto pause = Context.Doc.PauseCalculator();
    // The luminance change of a dot is its Z, cleared here without moving the dot in the plane.
    // True limits this to the selected dots, false takes the whole lattice.
    if (TDisplacementGridBox* b = FocusedBoxWithSelection(1))
      b->Lattice()->ClearBrightness(true);
    else
      for (T2DEnvelopeDots* l : {HighlightsLattice(), ShadowsLattice()}) l->ClearBrightness(false);
    UnitChanged();
  }
  RepaintBoxes();
  AddUndo(Tr("Reset transform grid luminance"));
  PinAllButtonChange(false);
  UpdateHueSat();
  Context.Doc.UpdateImage(true, false);
}

// ---- read-outs ----

void TTransformPage::RefreshReadoutCaptions() {
  // The three boxes are enabled and disabled together, so testing one is enough. A disabled box
  // shows the empty caption set by UpdateHueSat, which must not be written over.
  if (!HueLabelBox->isEnabled()) return;
  HueLabelBox->SetCaption(HueReadoutCaption(Tr("Hue "), HueLabelBox->DefaultValue, HueLabelBox->Value()));
  SatLabelBox->SetCaption(SatReadoutCaption(Tr("Sat "), SatLabelBox->DefaultValue, SatLabelBox->Value()));
  LumLabelBox->SetCaption(LumReadoutCaption(Tr("Lum "), LumLabelBox->Value()));
}

void TTransformPage::UpdateHueSat() {
  try {
    TDisplacementGridBox* box = ActiveBox();
    if (!box) return;
    // Setting the read-outs sets off their change handlers. With the lock raised,
    // EditSelectedFromSnapshot returns before it touches the dots, so showing a value does not
    // edit the grid.
    ++Context.Doc.UpdateLockCount;
    T2DEnvelopeDots& l = *box->Lattice();
    const bool noCurrent = l.EditCol < 0 || l.EditRow < 0 || l.EditCol >= l.Cols || l.EditRow >= l.Rows;
    // When the lattice has no current dot but some are selected, the farthest selected one becomes
    // current. This writes to EditCol and EditRow, so merely showing the read-outs can change the
    // current dot.
    if (noCurrent && l.SelectedCount() > 0) l.FarthestSelectedDot(l.EditCol, l.EditRow);
    const bool valid = l.EditCol >= 0 && l.EditRow >= 0 && l.EditCol < l.Cols && l.EditRow < l.Rows;
    for (TLabelBox* b : {HueLabelBox, SatLabelBox, LumLabelBox}) b->setEnabled(valid);
    if (valid) {
      const TDotPoint& d = l.Dots[l.EditCol][l.EditRow];
      const TDotPoint& s = l.StartDots[l.EditCol][l.EditRow];
      // The default is the value at the dot's start position and the value is the one it has now,
      // so the caption can be built from both.
      HueLabelBox->DefaultValue = DotHue(s.X, s.Y);
      HueLabelBox->SetValue(DotHue(d.X, d.Y));
      SatLabelBox->DefaultValue = DotSat(s.X, s.Y);
      SatLabelBox->SetValue(DotSat(d.X, d.Y));
      LumLabelBox->SetValue(d.Z);
      RefreshReadoutCaptions();
    } else {
      HueLabelBox->SetCaption(EmptyReadoutCaption(Tr("Hue ")));
      SatLabelBox->SetCaption(EmptyReadoutCaption(Tr("Sat ")));
      LumLabelBox->SetCaption(EmptyReadoutCaption(Tr("Lum ")));
    }
    // Kept as the starting point for a change that does not begin with a mouse press;
    // EditSelectedFromSnapshot takes it as the press value.
    FHueShown = HueLabelBox->Value();
    FSatShown = SatLabelBox->Value();
    FLumShown = LumLabelBox->Value();
    --Context.Doc.UpdateLockCount;
  } catch (const std::exception&) {
    // An exception after the increment skips the decrement above, so it is made up for here,
    // without letting the count fall below zero.
    Context.Doc.UpdateLockCount = std::max<int32_t>(0, Context.Doc.UpdateLockCount - 1);
    Report("Exception in UpdateHueSat");
  }
}

void TTransformPage::HueLabelBoxMouseDown() {
  // Stores what a drag of any of the three read-outs starts from. Each step is then worked out
  // anew from this snapshot and these values and not from the step before, so rounding errors do
  // not add up.
  if (TDisplacementGridBox* box = ActiveBox()) box->SnapshotDots();
  HuePressValue = HueLabelBox->Value();
  SatPressValue = SatLabelBox->Value();
  LumPressValue = LumLabelBox->Value();
}

void TTransformPage::CopyCentreRing(T2DEnvelopeDots& l) {
  // In a circular lattice, row 0 holds one dot per column for what is a single centre point. The
  // dots must stay together, so the first selected one in column order is copied to the whole row.
  // With none selected, or in a rectangular lattice, nothing happens.
  if (!l.Circular || l.Rows < 1) return;
  for (int32_t c = 0; c < l.Cols; ++c) {
    if (!l.Dots[c][0].Selected) continue;
    for (int32_t k = 0; k < l.Cols; ++k) {
      l.Dots[k][0].X = l.Dots[c][0].X;
      l.Dots[k][0].Y = l.Dots[c][0].Y;
      l.Dots[k][0].Z = l.Dots[c][0].Z;
    }
    return;
  }
}

void TTransformPage::EditSelectedFromSnapshot(
    TLabelBox* readout, int32_t& pressValue, int32_t& shown,
    const std::function<void(const TDotPoint& snap, TDotPoint& dot, bool isCurrent)>& edit, bool interpolate) {
  // The common path of the three read-outs. Under a lock the new value was set by code, so only
  // the captions follow and the dots stay put.
  if (Context.Doc.UpdateLockCount == 0) TurnOnPageSwitch();
  RefreshReadoutCaptions();
  TDisplacementGridBox* box = ActiveBox();
  if (Context.Doc.UpdateLockCount > 0 || !box) return;
  ++Context.Doc.UpdateLockCount;
  {
    auto pause = Context.Doc.PauseCalculator();
    // A change without a drag had no press to start from, so the snapshot is taken now and the
    // value shown before serves as the press value. If 300 was shown and the hue box now holds
    // 310, the dots turn by 10 tenths, one degree. The edit functions read the press value, so
    // this must come before the loop.
    if (!readout->Dragging()) {
      box->SnapshotDots();
      pressValue = shown;
    }
    T2DEnvelopeDots& l = *box->Lattice();
    const T2DEnvelopeDots& snap = box->SnapshotLattice();
    // A snapshot of another size has no matching dots, so nothing is edited from it.
    if (snap.Cols == l.Cols && snap.Rows == l.Rows) {
      for (int32_t i = 0; i < l.Cols; ++i)
        for (int32_t j = 0; j < l.Rows; ++j) {
          TDotPoint& d = l.Dots[i][j];
          if (!d.Selected) continue;
          // The edit gets the dot as it was in the snapshot and writes the live one. The flag for
          // the current dot lets saturation give that dot the exact value shown.
          edit(snap.Dots[i][j], d, i == l.EditCol && j == l.EditRow);
          d.Pinned = 1;
        }
      // The centre is brought together before the interpolation, so that the untouched dots are
      // worked out from its final position.
      CopyCentreRing(l);
      l.Changed = true;
      // Saturation and luminance let the untouched dots follow the edited ones at each step; hue
      // passes false and leaves them where they are.
      if (interpolate) l.InterpolateUntouchedDots();
    }
    UnitChanged();
  }
  // Brought up to date after each edit, so that the next change without a drag starts from this
  // value.
  shown = readout->Value();
  box->update();
  --Context.Doc.UpdateLockCount;
  {
    auto pause = Context.Doc.PauseCalculator();
    Context.Doc.InvalidateLutStages(999);
  }
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::HueLabelBoxChange() {
  // The angle is the difference from the press value: pressed at 200 and now at 350, the dots
  // stand 15.0 degrees from their place in the snapshot. All selected dots turn by the same angle
  // and keep their spacing in hue.
  const int32_t value = HueLabelBox->Value();
  EditSelectedFromSnapshot(
      HueLabelBox, HuePressValue, FHueShown,
      [&](const TDotPoint& s, TDotPoint& d, bool) { RotateDotHue(s.X, s.Y, value - HuePressValue, d.X, d.Y); },
      false);
}

void TTransformPage::SatLabelBoxChange() {
  const int32_t value = SatLabelBox->Value();
  EditSelectedFromSnapshot(
      SatLabelBox, SatPressValue, FSatShown,
      [&](const TDotPoint& s, TDotPoint& d, bool isCurrent) {
        // The radius uses the read-out's tenths: a dot at (300, 400) has r = 500, a saturation of
        // 50.0. The current dot takes the value shown as its radius, while the others get a radius
        // worked out from their own and from the change since the press.
        const double r = std::sqrt(double(s.X) * s.X + double(s.Y) * s.Y);
        SetDotRadius(s.X, s.Y, isCurrent ? double(value) : ScaledDotRadius(r, SatPressValue, value), d.X, d.Y);
      },
      true);
}

void TTransformPage::LumLabelBoxChange() {
  // The change since the press is added to each selected dot, so their differences remain: from 10
  // to 25 adds 15, and a dot at -5 goes to 10. No limit is applied until LumLabelBoxChangeEnd.
  const int32_t value = LumLabelBox->Value();
  EditSelectedFromSnapshot(
      LumLabelBox, LumPressValue, FLumShown,
      [&](const TDotPoint& s, TDotPoint& d, bool) { d.Z = s.Z + (value - LumPressValue); }, true);
}

void TTransformPage::HueLabelBoxChangeEnd() {
  if (TDisplacementGridBox* box = ActiveBox()) {
    auto pause = Context.Doc.PauseCalculator();
    // The lattice is put in order once, when the turning ends. During a drag the selected dots are
    // written afresh from the snapshot at each step, so a correction made in between would be
    // lost.
    box->Lattice()->FixGridSavingAngle();
    box->update();
  }
  UpdateHueSat();
  AddUndo(Tr("A/B Hue Rotate"));
}

void TTransformPage::SatLabelBoxChangeEnd() {
  AddUndo(Tr("A/B Saturation scale"));
  // As with hue, the lattice is corrected at the end of the change and the read-outs are refreshed
  // after it, since the correction may have moved the current dot.
  if (TDisplacementGridBox* box = ActiveBox()) {
    auto pause = Context.Doc.PauseCalculator();
    box->Lattice()->FixGridSavingAngle();
    box->update();
  }
  UpdateHueSat();
}

void TTransformPage::LumLabelBoxChangeEnd() {
  AddUndo(Tr("A/B Luminance change"));
  if (TDisplacementGridBox* box = ActiveBox()) {
    auto pause = Context.Doc.PauseCalculator();
    // The steps of the drag add to Z without a limit; the values are brought back into range here,
    // and UpdateHueSat then shows what is left.
    box->Lattice()->ClampBrightness();
    box->update();
  }
  UpdateHueSat();
}

bool TTransformPage::InputValue(const std::string& caption, std::string& value) {
  return editorpage::InputValue(caption, value, this);
}

void TTransformPage::HueLabelBoxDblClick() {
  // The read-out holds tenths and the dialog shows units: 1234 is offered as 123.4.
  std::string text = FloatToStrDec2(float(HueLabelBox->Value()) / 10.0f);
  const std::string before = text;
  // A cancelled dialog, an empty text and an unchanged one all leave the grid alone. The last case
  // matters because applying a value also gives it to the other selected dots and pins them.
  if (!InputValue(Tr("Enter Hue Value"), text) || text.empty() || text == before) return;
  ApplyTypedHue(text);
}

void TTransformPage::SatLabelBoxDblClick() {
  std::string text = FloatToStrDec2(float(SatLabelBox->Value()) / 10.0f);
  const std::string before = text;
  if (!InputValue(Tr("Enter Saturation Value"), text) || text.empty() || text == before) return;
  ApplyTypedSaturation(text);
}

void TTransformPage::LumLabelBoxDblClick() {
  // Luminance is not held in tenths, so the value is shown as it is.
  std::string text = std::to_string(LumLabelBox->Value());
  const std::string before = text;
  if (!InputValue(Tr("Enter Lum Value"), text) || text.empty() || text == before) return;
  ApplyTypedLuminance(text);
}

void TTransformPage::ApplyTyped(const std::function<void(TDotPoint& dot)>& edit, const std::string& caption) {
  TDisplacementGridBox* box = ActiveBox();
  if (!box) return;
  // Unlike a drag, which works from a press value, a typed value is applied outright to the
  // selected dots. The snapshot keeps them as they were before.
  box->SnapshotDots();
  {
    auto pause = Context.Doc.PauseCalculator();
    T2DEnvelopeDots& l = *box->Lattice();
    for (int32_t i = 0; i < l.Cols; ++i)
      for (int32_t j = 0; j < l.Rows; ++j) {
        TDotPoint& d = l.Dots[i][j];
        if (!d.Selected) continue;
        edit(d);
        d.Pinned = 1;
      }
    // As in EditSelectedFromSnapshot, the centre is settled first and the untouched dots are
    // interpolated after it.
    CopyCentreRing(l);
    l.InterpolateUntouchedDots();
    UnitChanged();
  }
  // The dots were written directly, so the box's change handler is called by hand. It turns the
  // page's switch on and raises the flags, as a drag would.
  DisplacementGridBox1Change(box);
  box->update();
  UpdateHueSat();
  AddUndo(caption);
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::ApplyTypedHue(const std::string& text) {
  const double h = StrToFloatLoose(text);
  // Kept in tenths, so 45.5 becomes 455. The caption below is built from it before ApplyTyped
  // runs; UpdateHueSat later replaces it with the hue of the dot's start position.
  HueLabelBox->DefaultValue = RoundHalfEven<int32_t>(10 * h);
  ApplyTyped(
      [h](TDotPoint& d) {
        // The distance from the centre is kept and only the angle is replaced, so the saturation
        // of each dot survives.
        const double r = std::sqrt(double(d.X) * d.X + double(d.Y) * d.Y);
        SetDotHueDegrees(r, h, d.X, d.Y);
      },
      Tr("Set Hue to ") + FloatToStrDec2(float(HueLabelBox->DefaultValue) / 10.0f));
}

void TTransformPage::ApplyTypedSaturation(const std::string& text) {
  const double v = StrToFloatLoose(text);
  SatLabelBox->DefaultValue = RoundHalfEven<int32_t>(10 * v);
  ApplyTyped(
      [v](TDotPoint& d) {
        const double r = std::sqrt(double(d.X) * d.X + double(d.Y) * d.Y);
        // A dot at the centre has no direction to move in and would cause a division by zero, so
        // it stays. Others are scaled along their own direction: for v = 25 the dot (300, 400)
        // with r = 500 goes to (150, 200), a radius of 250 tenths.
        if (r > 0.001) {
          d.X = RoundHalfEven<int32_t>(d.X * 10 * v / r);
          d.Y = RoundHalfEven<int32_t>(d.Y * 10 * v / r);
        }
      },
      Tr("Set Saturation to ") + FloatToStrDec2(float(SatLabelBox->DefaultValue) / 10.0f));
}

void TTransformPage::ApplyTypedLuminance(const std::string& text) {
  // All selected dots get this same value, whereas dragging the read-out shifts each from its own.
  const int32_t v = StrToIntLoose(text);
  ApplyTyped([v](TDotPoint& d) { d.Z = v; }, Tr("Set Points Luminance to ") + IntToStrSigned(v));
}

// ---- selections ----

void TTransformPage::DefaultActiveBox() {
  // The highlights box steps in only while this page is visible, so a general command given
  // elsewhere does not take the active grid away from another page.
  if (!ActiveBox() && isVisible()) SetActiveGridBox(DisplacementGridBox1);
}

void TTransformPage::SelectAll1Click() {
  DefaultActiveBox();
  if (TDisplacementGridBox* b = ActiveBox()) {
    // The current dot is given up, so that UpdateHueSat chooses the farthest selected one for the
    // read-outs.
    b->Lattice()->EditCol = b->Lattice()->EditRow = -1;
    b->Lattice()->SelectAll();
    b->update();
  }
  UpdateHueSat();
}

void TTransformPage::MenuEditInverseSelectionClick() {
  DefaultActiveBox();
  if (TDisplacementGridBox* b = ActiveBox()) {
    b->Lattice()->InvertSelection();
    b->update();
  }
  UpdateHueSat();
}

void TTransformPage::Deselect1Click() {
  // Both boxes are cleared whichever is active, and the signal lets the grids outside this page
  // follow.
  for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2}) {
    b->Lattice()->DeselectAll();
    b->update();
  }
  emit OthersDeselected();
  UpdateHueSat();
}

void TTransformPage::Selectallpinneddots1Click() {
  // Without an active box nothing is selected; unlike Select All, this command does not make one
  // active.
  if (TDisplacementGridBox* b = ActiveBox()) b->SelectPinnedDots();
  UpdateHueSat();
}

void TTransformPage::Selectallmoveddots1Click() {
  if (TDisplacementGridBox* b = ActiveBox()) b->SelectMovedDots();
  UpdateHueSat();
}

void TTransformPage::Expandselection1Click() {
  if (TDisplacementGridBox* b = ActiveBox()) b->ExpandSelection();
  UpdateHueSat();
}

void TTransformPage::Saveselection1Click() {
  DisplacementGridBox1->SaveSelection();
  DisplacementGridBox2->SaveSelection();
}

void TTransformPage::Restoreselection1Click() {
  DisplacementGridBox1->LoadSelection();
  DisplacementGridBox2->LoadSelection();
  UpdateHueSat();
}

void TTransformPage::ShowPageForSelection() {
  // From the Curves page the selection is made without leaving it.
  emit PageWantedForSelection();
}

void TTransformPage::MenuEditSelectColorRedClick(int32_t tag) {
  ShowPageForSelection();
  T2DEnvelopeDots& l = *HighlightsLattice();
  EachDot(l, [&](TDotPoint& d, const TDotPoint& s, int32_t, int32_t) {
    // A dot that starts at the centre has no hue, so it keeps the selection it has.
    if (s.X == 0 && s.Y == 0) return;
    // The start position decides, so a dot is still found by its original hue after it has been
    // moved.
    d.Selected = HueSelectionContains(tag, s.X, s.Y) ? 1 : 0;
  });
  DisplacementGridBox1->update();
  UpdateHueSat();
}

void TTransformPage::MenuEditSelectColorNeutralsClick(int32_t tag) {
  ShowPageForSelection();
  T2DEnvelopeDots& l = *HighlightsLattice();
  EachDot(l, [&](TDotPoint& d, const TDotPoint& s, int32_t, int32_t) {
    // Dots starting at the centre are judged as well, because they do have a saturation, namely
    // zero.
    d.Selected = SaturationSelectionContains(tag, s.X, s.Y) ? 1 : 0;
  });
  if (DoubleOn()) {
    T2DEnvelopeDots& sl = *ShadowsLattice();
    EachDot(sl, [&](TDotPoint& d, const TDotPoint&, int32_t i, int32_t j) {
      // A shadows dot takes over the selection of the highlights dot with the same indices. If the
      // shadows lattice is larger, its extra dots keep theirs.
      if (i < l.Cols && j < l.Rows) d.Selected = l.Dots[i][j].Selected;
    });
  }
  RepaintBoxes();
  UpdateHueSat();
  // With the focus here, FocusedBoxWithSelection finds this box first, so a reset that follows
  // applies to the dots just selected.
  DisplacementGridBox1->setFocus();
}

// ---- page commands ----

void TTransformPage::SmoothButtonClick() {
  if (KeyStateDown(VK_CONTROL)) {
    TransformSmoothTensionsSelectClick();
    return;
  }
  // Shift switches off the first two parts of Smooth, the positions, and leaves the third, the
  // brightness.
  const bool shift = KeyStateDown(VK_SHIFT);
  TDisplacementGridBox* active = ActiveBox();
  std::string caption;
  {
    auto pause = Context.Doc.PauseCalculator();
    // Fewer than two selected dots give nothing to smooth between, so both lattices are smoothed
    // whole. Otherwise the last argument limits the work to the selection of the active box.
    if (!active || active->Lattice()->SelectedCount() < 2) {
      for (T2DEnvelopeDots* l : {HighlightsLattice(), ShadowsLattice()})
        l->Smooth(!shift, !shift, true, false, false, false);
      caption = shift ? "Smooth A/B grid brightness" : "Smooth A/B grid";
    } else {
      active->Lattice()->Smooth(!shift, !shift, true, false, false, true);
      caption = shift ? "Smooth A/B grid brightness" : "Smooth selected A/B grid points";
    }
    UnitChanged();
  }
  RepaintBoxes();
  Context.Doc.UpdateImage(true, false);
  AddUndo(Tr(caption));
}

void TTransformPage::TransformSmoothTensionsSelectClick() {
  {
    auto pause = Context.Doc.PauseCalculator();
    for (T2DEnvelopeDots* l : {HighlightsLattice(), ShadowsLattice()}) {
      // Each lattice has its own limit, four fifths of its widest distance between neighbours: 500
      // gives 400. Multiplying first matters, since 4 / 5 alone is 0 in integers.
      const int32_t d = l->MaxNeighbourDistance();
      l->RelaxStretched(d * 4 / 5);
    }
    UnitChanged();
  }
  RepaintBoxes();
  Context.Doc.UpdateImage(true, false);
  AddUndo(Tr("A/B grid smooth tensions"));
}

// Goes through the button, so that its state, the lattices and the undo step stay together.
void TTransformPage::PinAll1Click() { PinAllButton->Click(); }

void TTransformPage::Pinallselecteddots1Click() {
  if (TDisplacementGridBox* b = ActiveBox()) {
    // Pinning moves no dot, so no new image is asked for.
    b->Lattice()->PinSelected();
    b->update();
    AddUndo(Tr("Pin all selected dots"));
  }
}

void TTransformPage::Resetalltransform1Click() {
  {
    auto pause = Context.Doc.PauseCalculator();
    // Resets both grids whatever is selected and, unlike the full reset of the reset button,
    // leaves the page's switch as it is.
    DisplacementGridBox1->CreateGrid();
    DisplacementGridBox2->CreateGrid();
    PinAllButtonChange(false);
    UnitChanged();
  }
  Context.Doc.UpdateImage(true, false);
  AddUndo(Tr("Reset grid"));
}

void TTransformPage::ResetLumachanges1Click() {
  {
    auto pause = Context.Doc.PauseCalculator();
    // Only Z is cleared, so the dots keep their places in the plane; false takes whole lattices
    // and not just the selection.
    HighlightsLattice()->ClearBrightness(false);
    ShadowsLattice()->ClearBrightness(false);
    UnitChanged();
  }
  RepaintBoxes();
  Context.Doc.UpdateImage(true, false);
  AddUndo(Tr("Reset Luma changes on AB grid"));
}

void TTransformPage::Removeoverlappings1Click() {
  {
    auto pause = Context.Doc.PauseCalculator();
    HighlightsLattice()->UncrossDots();
    ShadowsLattice()->UncrossDots();
    UnitChanged();
  }
  RepaintBoxes();
  Context.Doc.UpdateImage(true, false);
  AddUndo(Tr("Remove overlappings on A/B grid"));
}

void TTransformPage::RandomizeABgridClick() {
  {
    auto pause = Context.Doc.PauseCalculator();
    const bool circular = HighlightsLattice()->Circular;
    // The kind of change is drawn once, so both lattices get the same kind, each with random
    // values of its own. A circular lattice has a single way to be randomized, and its choice of 0
    // is not used.
    const int32_t choice = circular ? 0 : RandomInt(3);
    for (T2DEnvelopeDots* l : {HighlightsLattice(), ShadowsLattice()}) {
      // Starting from rest keeps repeated runs from piling one random change on another.
      l->ResetToStart();
      if (l->Circular)
        l->RandomizeOuterAngles();
      else if (choice == 0)
        l->RandomJitter(3, 400);
      else if (choice == 1)
        l->RandomizeCorners(600, false);
      else
        l->RandomizeCornerRegions(600, false);
    }
    UnitChanged();
  }
  RepaintBoxes();
  TurnOnPageSwitch();
  Context.Doc.UpdateImage(true, false);
  AddUndo(Tr("Randomize A/B grid"), true);
}

void TTransformPage::TransformPopupMenuGlyphSwitchClick() {
  TransformPopupMenu->popup(TransformPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
}

void TTransformPage::LoadABgridpreset1Click() {
  const std::string file = NewOpenFileDialog(this, "*.lux|*.lux|*.*|*.*", "");
  // An empty name means that the dialog was cancelled.
  if (file.empty()) return;
  TLUTProcessingUnit* current =
      Context.Doc.Preset && Context.Doc.Preset->Chain ? Context.Doc.Preset->Chain->GetActiveEffect() : nullptr;
  // The preset goes into the active effect, which may be a block of the chain, and not into the
  // unit that Unit() returns. The cast gives null both for an effect of another kind and for a
  // missing one, so the same message covers a missing chain.
  auto* unit = dynamic_cast<TABGridAdjustments*>(current);
  if (!unit) {
    Report("Error - AB is not current effect");
    return;
  }
  bool loaded = false;
  {
    auto pause = Context.Doc.PauseCalculator();
    loaded = unit->LoadFromFile(ToNativePath(file));
    // Reading the file writes the unit's dots directly, so its cache is reset. Preset and chain
    // are known to exist here, because the unit came from them.
    if (loaded) Context.Doc.Preset->Chain->ResetCache(unit);
  }
  if (!loaded) {
    Report("Failed to load A/B Grid preset from " + file);
    return;
  }
  RepaintBoxes();
  AddUndo(Tr("Load A/B preset from ") + file);
  Context.Doc.UpdateImage(true, false);
}

void TTransformPage::Showstartpoints1Click(bool checked) {
  for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2}) b->SetShowStartDotsPos(checked);
  emit StartPointsShown(checked);
}

void TTransformPage::Startpointsonlyforpinnedpoints1Click(bool checked) {
  for (TDisplacementGridBox* b : {DisplacementGridBox1, DisplacementGridBox2})
    b->SetShowStartDotsPosOnlyTouched(checked);
}

void TTransformPage::RunGridCommand(TABGridCommand command) {
  // Runs the same handlers as the menu items, so a command behaves and is recorded alike whichever
  // way it arrives.
  switch (command) {
    case TABGridCommand::PinAll:
      PinAll1Click();
      break;
    case TABGridCommand::SelectPinned:
      Selectallpinneddots1Click();
      break;
    case TABGridCommand::SelectMoved:
      Selectallmoveddots1Click();
      break;
    case TABGridCommand::ExpandSelection:
      Expandselection1Click();
      break;
    case TABGridCommand::RemoveOverlappings:
      Removeoverlappings1Click();
      break;
  }
}
