#include "app/document/Texts.h"
#include "app/pages/Curves2DPage.h"

#include "app/document/VantorelDocument.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/commands/CommandTable.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/CurvesPageDocument.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "base/MiscPortableGUI.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "base/UpdateLock.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"

// ---------------------------------------------------------------- plain rules

TCurves2DLayout Curves2DPageLayout(int32_t width, int32_t height) {
  TCurves2DLayout l;
  // Each switch stands in a strip of its own above its box, not on it.
  constexpr int32_t d = Curves2DSwitchStrip;
  const int32_t a = std::max(0, std::min((height - 40 - 2 * d) / 2, (width - 30) / 2));
  l.Side = a;
  l.RB = QRect(8, 28 + d, a, a);
  l.RG = QRect(a + 16, 28 + d, a, a);
  l.GB = QRect(a / 2 + 12, a + 32 + 2 * d, a, a);
  l.RBSwitch = QPoint(a / 2 + 40, 28);
  l.RGSwitch = QPoint(a + a / 2 + 48, 28);
  l.GBSwitch = QPoint(a + 46, a + 32 + d);
  l.ButtonsPanelTop = a + 40 + d;
  return l;
}

void ResetDisplacementGridLuma(T2DEnvelopeDots& grid, double factor) {
  const double f = factor;
  for (int32_t i = 0; i < grid.Cols; ++i)
    for (int32_t j = 0; j < grid.Rows && j < static_cast<int32_t>(grid.Dots[static_cast<size_t>(i)].size()); ++j) {
      // The dot's place in an untouched lattice of the same range.
      const double p = grid.Cols > 1 ? grid.MinX + double(grid.MaxX - grid.MinX) * i / (grid.Cols - 1)
                                     : (grid.MinX + grid.MaxX) / 2.0;
      const double q = grid.Rows > 1 ? grid.MinY + double(grid.MaxY - grid.MinY) * j / (grid.Rows - 1)
                                     : (grid.MinY + grid.MaxY) / 2.0;
      TDotPoint& d = grid.Dots[static_cast<size_t>(i)][static_cast<size_t>(j)];
      const double x = d.X, y = d.Y, s = x + y, t = p + q;
      if (s != 0) {
        d.X = RoundHalfEven<int32_t>(f * (x / s * t) + (1 - f) * x);
        d.Y = RoundHalfEven<int32_t>(f * (t * y / s) + (1 - f) * y);
      } else {
        d.X = RoundHalfEven<int32_t>(f * p + (1 - f) * x);
        d.Y = RoundHalfEven<int32_t>(f * q + (1 - f) * y);
      }
    }
  grid.FixGrid();
}

const char* Curves2DBoxName(int32_t box) {
  switch (box) {
    case c2RB:
      return "RB";
    case c2RG:
      return "RG";
    case c2GB:
      return "GB";
    default:
      return "";
  }
}

uint8_t Curves2DPreviewStep(int32_t box) {
  switch (box) {
    case c2RB:
      return psCurvesRBGrid;
    case c2RG:
      return psCurvesRGGrid;
    case c2GB:
      return psCurvesGBGrid;
    default:
      return psNone;
  }
}

void Curves2DBoxAxes(int32_t box, int32_t& xChannel, int32_t& yChannel) {
  // R/B: blue across, red up; R/G: red across, green up; G/B: blue across,
  // green up.
  static constexpr int32_t kAxes[3][2] = {{2, 0}, {0, 1}, {2, 1}};
  const int32_t k = std::clamp(box, 0, 2);
  xChannel = kAxes[k][0];
  yChannel = kAxes[k][1];
}

namespace {

std::string Formatted(const std::string& pattern, const std::string& name) {
  std::string text = pattern;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// A colour 0x00RRGGBB from channel values by position (0 red, 1 green, 2 blue).
uint32_t PackChannels(const int32_t (&c)[3]) {
  const auto byte = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

int32_t ChannelOf(uint32_t color, int32_t channel) {
  return static_cast<int32_t>((color >> (channel == 0 ? 16 : channel == 1 ? 8 : 0)) & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------- the page

namespace {

// The lattices notify the effect chain themselves.
constexpr int32_t Curves2DStage = StageNone;

template <auto Member>
TBinding Curves2DRow(TBoundControl control, const char* parameter, int32_t controllerNumber = 0) {
  return UnitRow<&TVantorelPreset::Curves2D, Member>(control, parameter, Curves2DStage, controllerNumber);
}

}  // namespace

TCurves2DPage::TCurves2DPage(const TPageContext& context, QWidget* parent) : TPage(context, parent) {
  setObjectName("Curves2DTabSheetPage");
  CreateControls();
  Curves2DTabSheetResize();
  using U = T2DCurvesAdjustments;
  // The numbers are those older preset files know the controls by.
  FBindings = {
      Curves2DRow<&U::Blend>(Curves2DDepthScrollBar, "Blend", 30),
      Curves2DRow<&U::RGEnabled>(Curves2DRGGlyphSwitch, "RGEnabled", 82),
      Curves2DRow<&U::RBEnabled>(Curves2DRBGlyphSwitch, "RBEnabled", 81),
      Curves2DRow<&U::GBEnabled>(Curves2DGBGlyphSwitch, "GBEnabled", 83),
      Curves2DRow<&U::Proportional>(Curves2DProportionalGlyphSwitch, "Proportional", 17),
      Curves2DRow<&U::RG>(CurvesRGDisplacementGridBox, "RG"),
      Curves2DRow<&U::RB>(CurvesRBDisplacementGridBox, "RB"),
      Curves2DRow<&U::GB>(CurvesGBDisplacementGridBox, "GB"),
  };
}

TCurves2DPage::~TCurves2DPage() = default;

void TCurves2DPage::Bind(TVantorelPreset& preset) {
  TPage::Bind(preset);
  if (preset.Curves2D) TurnBoxes();
}

void TCurves2DPage::BindUnit(T2DCurvesAdjustments& unit) {
  BindTableToUnit(FBindings, Context.Doc.Preset.get(), &unit);
  TurnBoxes();
}

void TCurves2DPage::TurnBoxes() {
  for (TDisplacementGridBox* box : Boxes()) box->SetRotated(true);
}

namespace {

// A button or switch of the page: the caption translated; the hint, when
// there is one, kept as written and shown translated as the tooltip.
TGlyphSwitch* PageButton(QWidget* parent, const char* name, TSwitchKind kind, const std::string& caption,
                         const std::string& hint) {
  return editorpage::NamedSwitch(parent, name, kind, Tr(caption), hint, hint.empty() ? std::string() : Tr(hint));
}

}  // namespace

void TCurves2DPage::CreateControls() {
  Curves2DPanel = new QWidget(this);
  Curves2DPanel->setObjectName("Curves2DPanel");
  CreateGridBoxes();
  CreateGridSwitches();
  CreateHeaderRow();
  CreateButtonsColumn();
  CreatePopupMenu();
}

// The three channel-pair lattices: R/B, R/G and G/B.
void TCurves2DPage::CreateGridBoxes() {
  const char* boxNames[3] = {"CurvesRBDisplacementGridBox", "CurvesRGDisplacementGridBox",
                             "CurvesGBDisplacementGridBox"};
  TDisplacementGridBox** boxes[3] = {&CurvesRBDisplacementGridBox, &CurvesRGDisplacementGridBox,
                                     &CurvesGBDisplacementGridBox};
  for (int k = 0; k < 3; ++k) {
    auto* b = editorpage::ShapedGridBox(Curves2DPanel, boxNames[k], {0, 1000, 0, 1000, 1000, 1000, true, false, 7});
    b->NumberOfButtons = 7;
    b->OnChange = [this](TController* s) { CurvesRGDisplacementGridBoxChange(s); };
    b->OnChangeEnd = [this](TController* s) { CurvesRGDisplacementGridBoxChangeEnd(s); };
    b->OnPaint = [this](TController* s) { CurvesRBDisplacementGridBoxPaint(s); };
    b->installEventFilter(this);
    *boxes[k] = b;
  }
}

// Each lattice's on/off switch, on from the start.
void TCurves2DPage::CreateGridSwitches() {
  const std::string switchHint =
      "Switch 2D Curve on/off. Ctrl-click to reset grid, shift-ctrl-click for partial reset.";
  const char* switchNames[3] = {"Curves2DRBGlyphSwitch", "Curves2DRGGlyphSwitch", "Curves2DGBGlyphSwitch"};
  TGlyphSwitch** switches[3] = {&Curves2DRBGlyphSwitch, &Curves2DRGGlyphSwitch, &Curves2DGBGlyphSwitch};
  const int32_t switchNumbers[3] = {81, 82, 83};
  for (int k = 0; k < 3; ++k) {
    auto* s = editorpage::Named(new TGlyphSwitch(Curves2DPanel), switchNames[k]);
    s->SetControllerNumber(switchNumbers[k]);
    s->SetKind(skTumbler);
    s->Hint = switchHint;
    s->setToolTip(QString::fromStdString(Tr(switchHint)));
    s->setGeometry(0, 0, 24, 16);
    s->SetStateSilent(true);
    s->OnClick = [this](TController* sender) { Curves2DRBGlyphSwitchClick(sender, IsCtrlDown(), IsShiftDown()); };
    *switches[k] = s;
  }
}

// The row above the lattices: reset, Blend, the page menu and "Update
// Distributions".
void TCurves2DPage::CreateHeaderRow() {
  Curves2DResetGlyphSwitch = PageButton(Curves2DPanel, "Curves2DResetGlyphSwitch", skButton, "", "");
  Curves2DResetGlyphSwitch->setGeometry(4, 4, 20, 20);
  Curves2DResetGlyphSwitch->OnClick = [this](TController*) { Curves2DResetGlyphSwitchClick(IsShiftDown()); };
  Curves2DDepthScrollBar = editorpage::Named(new TGlyphScrollBarWithCaption(Curves2DPanel), "Curves2DDepthScrollBar");
  Curves2DDepthScrollBar->SetCaption(Tr("Blend"));
  Curves2DDepthScrollBar->SetMin(0);
  Curves2DDepthScrollBar->SetMax(200);
  Curves2DDepthScrollBar->SetDefaultValue(100);
  Curves2DDepthScrollBar->SetValueSilent(100);
  Curves2DDepthScrollBar->Tag = 0;
  Curves2DDepthScrollBar->SetControllerNumber(30);
  Curves2DDepthScrollBar->setGeometry(30, 4, 240, 20);
  Curves2DDepthScrollBar->OnChange = [this](TController* s) { Curves2DDepthScrollBarChange(s); };
  Curves2DDepthScrollBar->OnChangeEnd = [this](TController*) { Curves2DDepthScrollBarChangeEnd(); };
  Curves2DMenuGlyphSwitch = PageButton(Curves2DPanel, "Curves2DMenuGlyphSwitch", skButton, "", "");
  Curves2DMenuGlyphSwitch->setGeometry(276, 4, 20, 20);
  Curves2DMenuGlyphSwitch->OnClick = [this](TController*) { Curves2DMenuGlyphSwitchClick(); };
  UpdateDistributionsGlyphSwitch =
      PageButton(Curves2DPanel, "UpdateDistributionsGlyphSwitch", skButton, "Update Distributions", "");
  UpdateDistributionsGlyphSwitch->setGeometry(302, 4, 140, 20);
  UpdateDistributionsGlyphSwitch->OnClick = [this](TController*) { UpdateDistributionsGlyphSwitchClick(); };
  UpdateDistributionsGlyphSwitch->hide();
}

// The column of lattice operations: pins, proportional mode, resets,
// smoothing and randomising, one under the other.
void TCurves2DPage::CreateButtonsColumn() {
  Curves2DButtonsPanel = new QWidget(Curves2DPanel);
  Curves2DButtonsPanel->setObjectName("Curves2DButtonsPanel");
  int32_t y = 0;
  const auto place = [&](const char* name, TSwitchKind kind, const std::string& caption, const std::string& hint) {
    TGlyphSwitch* s = PageButton(Curves2DButtonsPanel, name, kind, caption, hint);
    s->setGeometry(0, y, 110, 20);
    y += 24;
    return s;
  };
  Curves2DPinAllGlyphSwitch = place("Curves2DPinAllGlyphSwitch", skTumbler, "Pin all", "");
  Curves2DPinAllGlyphSwitch->SetControllerNumber(27);
  Curves2DPinAllGlyphSwitch->OnChange = [this](TController* s) { Curves2DPinAllGlyphSwitchChange(s); };
  Curves2DPinNeutralsGlyphSwitch = place("Curves2DPinNeutralsGlyphSwitch", skButton, "Pin neutrals", "");
  // The step is recorded after the dots are pinned, so that it holds them.
  Curves2DPinNeutralsGlyphSwitch->OnClick = [this](TController*) {
    Curves2DPinNeutralsGlyphSwitchChange();
    Curves2DPinNeutralsGlyphSwitchClick();
  };
  Curves2DProportionalGlyphSwitch =
      place("Curves2DProportionalGlyphSwitch", skTumbler, "Proportional",
            "Automatically adjust 3rd (invisible) channel in 2D curves to maintain color when changing brightness");
  Curves2DProportionalGlyphSwitch->SetStateSilent(true);
  Curves2DProportionalGlyphSwitch->SetControllerNumber(17);
  Curves2DProportionalGlyphSwitch->OnClick = [this](TController*) { Curves2DProportionalGlyphSwitchClick(); };
  Curves2DResetLumaGlyphSwitch = place("Curves2DResetLumaGlyphSwitch", skButton, "Reset Luma",
                                       "Reset luminance changes of 2D grids. Shift-click for partial reset.");
  Curves2DResetLumaGlyphSwitch->OnClick = [this](TController*) { Curves2DResetLumaGlyphSwitchClick(IsShiftDown()); };
  Curves2DResetNeutralsGlyphSwitch = place("Curves2DResetNeutralsGlyphSwitch", skButton, "Reset Neutral", "");
  Curves2DResetNeutralsGlyphSwitch->OnClick = [this](TController*) { Curves2DResetNeutralsGlyphSwitchClick(); };
  Curves2DSmoothGlyphSwitch =
      place("Curves2DSmoothGlyphSwitch", skButton, "Smooth",
            "Smooth 2D grids. Shift-click to smooth only depth changes. Alt click to smooth only the luminance.");
  Curves2DSmoothGlyphSwitch->OnClick = [this](TController*) {
    Curves2DSmoothGlyphSwitchClick(IsShiftDown(), IsAltDown());
  };
  Curves2DRandomizeGlyphSwitch = place("Curves2DRandomizeGlyphSwitch", skButton, "Randomize",
                                       "Randomize 2D Curves. Shift-Click or Alt-Click for alternative methods");
  Curves2DRandomizeGlyphSwitch->OnClick = [this](TController*) {
    Curves2DRandomizeGlyphSwitchClick(IsShiftDown(), IsAltDown());
  };
  Curves2DButtonsPanel->resize(112, y);
}

// "Reset All" and the page preset.
void TCurves2DPage::CreatePopupMenu() {
  Curves2DPopupMenu = new QMenu(this);
  Curves2DPopupMenu->setObjectName("Curves2DPopupMenu");
  // "Reset All" resets the page as its reset button does: an item that
  // did nothing would only mislead.
  TCommandTable& t = Context.Commands;
  ResetAll2D = t.Add(Curves2DPopupMenu, {"Curves2DPopupMenu.ResetAll", "Reset All", {}, false, false, {}, [this] {
                                           Curves2DResetGlyphSwitchClick(false);
                                         }});
  SaveTabPreset2D =
      t.Add(Curves2DPopupMenu,
            {"Curves2DPopupMenu.SaveTabpresettofile", "Save Tab preset to file...", {}, false, false, {}, [this] {
               emit SavePresetRequested();
             }});
}

std::array<TDisplacementGridBox*, 3> TCurves2DPage::Boxes() const {
  return {CurvesRBDisplacementGridBox, CurvesRGDisplacementGridBox, CurvesGBDisplacementGridBox};
}

std::array<TGlyphSwitch*, 3> TCurves2DPage::Switches() const {
  return {Curves2DRBGlyphSwitch, Curves2DRGGlyphSwitch, Curves2DGBGlyphSwitch};
}

int32_t TCurves2DPage::BoxIndex(const TController* sender) const {
  const auto boxes = Boxes();
  const auto switches = Switches();
  for (int32_t k = 0; k < 3; ++k)
    if (sender == boxes[static_cast<size_t>(k)] || sender == switches[static_cast<size_t>(k)]) return k;
  return -1;
}

std::array<T2DEnvelopeDots*, 3> TCurves2DPage::Lattices() const {
  const auto boxes = Boxes();
  return {boxes[0]->Lattice(), boxes[1]->Lattice(), boxes[2]->Lattice()};
}

// ---- the document and the window's selectors ----

T2DCurvesAdjustments* TCurves2DPage::CurvesUnit() const {
  return Context.Doc.Preset ? Context.Doc.Preset->Curves2D : nullptr;
}

bool TCurves2DPage::PageActive() const { return FPageSelector && FPageSelector->ItemIndex() == piCurves2D; }

int32_t TCurves2DPage::OnImageTool() const {
  const TQelRadioGroup* g = FTools ? FTools->ToolQelRadioGroup : nullptr;
  return g ? g->ItemIndexWithSubtools() : toolMoveOne;
}

uint32_t TCurves2DPage::PointerColor() const { return FPicker ? FPicker->PickerSourceColor & 0xFFFFFFu : 0; }

// In the block diagram the input of the active block as the last
// calculation handed it over; else the calculator's stage before the unit.
const T3DLut* TCurves2DPage::EnteringLut() const {
  if (!CurvesUnit()) return nullptr;
  if (BlockDiagramMode) return Context.Doc.GraphStage();
  return CalculatorStageLut(Context.Doc, 5);
}

void TCurves2DPage::RepaintBoxes() {
  for (TDisplacementGridBox* b : Boxes()) b->update();
}

bool TCurves2DPage::Locked() { return Context.Doc.UpdateLockCount > 0; }

void TCurves2DPage::LatticesChanged() {
  // Written past the boxes: the lattices tell their parameters themselves,
  // and the unit's cache goes.
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    for (T2DEnvelopeDots* l : Lattices()) l->NotifyChange();
  }
  TVantorelPreset* preset = Context.Doc.Preset.get();
  if (preset && preset->Chain && CurvesUnit()) preset->Chain->ResetCache(CurvesUnit());
  RepaintBoxes();
}

void TCurves2DPage::SetUpdateDistributionsVisible(bool visible) {
  FUpdateDistributionsShown = visible;
  UpdateDistributionsGlyphSwitch->setVisible(visible);
}

// ---- layout ----

void TCurves2DPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Curves2DTabSheetResize();
}

void TCurves2DPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  emit PageShown();
}

void TCurves2DPage::Curves2DTabSheetResize() {
  const TCurves2DLayout l = Curves2DPageLayout(width(), height());
  Curves2DPanel->setGeometry(rect());
  CurvesRBDisplacementGridBox->setGeometry(l.RB);
  CurvesRGDisplacementGridBox->setGeometry(l.RG);
  CurvesGBDisplacementGridBox->setGeometry(l.GB);
  Curves2DRBGlyphSwitch->move(l.RBSwitch);
  Curves2DRGGlyphSwitch->move(l.RGSwitch);
  Curves2DGBGlyphSwitch->move(l.GBSwitch);
  Curves2DButtonsPanel->move(Curves2DButtonsPanel->x(), l.ButtonsPanelTop);
  emit DistributionsStale(false);
}

// ---- boxes ----

void TCurves2DPage::CurvesRGDisplacementGridBoxChange(TController* sender) {
  if (Locked()) return;
  emit PageSwitchSet(true);
  const int32_t k = BoxIndex(sender);
  if (k >= 0) Switches()[static_cast<size_t>(k)]->SetState(true);
  Context.Doc.InvalidateLutStages(Curves2DStage);
  Context.Doc.UpdateImage(true, false);
  if (k >= 0) Boxes()[static_cast<size_t>(k)]->update();
}

void TCurves2DPage::CurvesRGDisplacementGridBoxChangeEnd(TController* sender) {
  const int32_t k = BoxIndex(sender);
  if (k != c2GB) SetUpdateDistributionsVisible(true);
  const char* captions[3] = {"Move R/B 2D curves", "Move R/G 2D curves", "Move G/B 2D curves"};
  Context.Doc.AddUndoStep(Tr(k >= 0 ? captions[k] : "Move 2D curves"), false);
}

void TCurves2DPage::CurvesRBDisplacementGridBoxMouseDown(TController* sender, bool alt, bool shift, int x, int y) {
  const int32_t k = BoxIndex(sender);
  if (k < 0) return;
  TDisplacementGridBox* box = Boxes()[static_cast<size_t>(k)];
  if (alt && !shift && PageActive()) {
    emit GridBoxActivated(box);
    Context.Doc.PreviewStep = Curves2DPreviewStep(k);
    const QPoint dot = box->DotAtPixel(x, y);
    T2DEnvelopeDots& l = *box->Lattice();
    l.EditCol = dot.x();
    l.EditRow = dot.y();
    Context.Doc.InvalidateLutStages(StageNone);
    Context.Doc.UpdateImage(true, false);
  }
  const int32_t tool = OnImageTool();
  if (tool == toolPullIn || tool == toolPushOut) emit ColorSourcePressed(PointerColor());
}

void TCurves2DPage::CurvesRBDisplacementGridBoxMouseUp(TController*) {
  Context.Doc.PreviewStep = psNone;
  Context.Doc.InvalidateLutStages(StageNone);
  Context.Doc.UpdateImage(true, false);
}

void TCurves2DPage::CurvesRGDisplacementGridBoxMouseMove(TController* sender, int x, int y) {
  try {
    if (FPicker) FPicker->PickerLive = false;
    const int32_t k = BoxIndex(sender);
    if (k < 0) return;
    TDisplacementGridBox* box = Boxes()[static_cast<size_t>(k)];
    const T2DEnvelopeDots& l = *box->Lattice();
    const bool dragged = box->Dragging() && l.EditCol >= 0 && l.EditRow >= 0 && l.EditCol < l.Cols &&
                         l.EditRow < l.Rows;
    int32_t sx = 0, sy = 0;
    if (dragged) {
      const TDotPoint& d = l.Dots[static_cast<size_t>(l.EditCol)][static_cast<size_t>(l.EditRow)];
      sx = d.X;
      sy = d.Y;
    } else {
      const QPoint p = box->Calibrate(x, y, false);
      sx = p.x();
      sy = p.y();
    }
    sx = std::clamp(sx, 0, 1000);
    sy = std::clamp(sy, 0, 1000);
    double rx = sx, ry = sy;
    if (dragged) {
      float fx = float(sx), fy = float(sy), fz = 0;
      l.Interpolation(fx, fy, fz);
      rx = std::clamp<double>(fx, 0, 1000);
      ry = std::clamp<double>(fy, 0, 1000);
    }
    int32_t cx = 0, cy = 0;
    Curves2DBoxAxes(k, cx, cy);
    int32_t source[3] = {0, 0, 0}, result[3] = {0, 0, 0};
    source[cx] = sx * 255 / 1000;
    source[cy] = sy * 255 / 1000;
    result[cx] = RoundHalfEven<int32_t>(rx * 255 / 1000);
    result[cy] = RoundHalfEven<int32_t>(ry * 255 / 1000);
    if (FPicker) {
      FPicker->PickerSourceColor = PackChannels(source);
      FPicker->PickerResultColor = PackChannels(result);
    }
    emit PickerColorsChanged();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in CurvesRGDisplacementGridBoxMouseMove");
  }
}

bool Curves2DStageColor(const T3DLut* lut, uint32_t color, uint32_t& entering) {
  if (!lut || lut->NumLevels < 1 || !lut->HasPlanes()) return false;
  entering = lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u);
  return true;
}

bool TCurves2DPage::CrossPoint(int32_t box, int32_t& x, int32_t& y) {
  uint32_t c = 0;
  {
    // The stage LUTs are the calculator's while it runs.
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    if (!Curves2DStageColor(EnteringLut(), PointerColor(), c)) return false;
  }
  int32_t cx = 0, cy = 0;
  Curves2DBoxAxes(box, cx, cy);
  x = ChannelOf(c, cx) * 1000 / 255;
  y = ChannelOf(c, cy) * 1000 / 255;
  return true;
}

void TCurves2DPage::CurvesRBDisplacementGridBoxPaint(TController* sender) {
  const int32_t k = BoxIndex(sender);
  if (k < 0) return;
  int32_t px = 0, py = 0;
  if (!CrossPoint(k, px, py)) return;
  TDisplacementGridBox* box = Boxes()[static_cast<size_t>(k)];
  const QPoint at = box->Calibrate(px, py, true);
  QPainter p(box);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setPen(Qt::white);
  p.drawLine(at.x() - 4, at.y() - 4, at.x() + 5, at.y() + 5);
  p.drawLine(at.x() - 4, at.y() + 4, at.x() + 5, at.y() - 5);
}

bool TCurves2DPage::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<TDisplacementGridBox*>(watched);
  if (box && BoxIndex(box) >= 0) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      CurvesRBDisplacementGridBoxMouseDown(box, (m->modifiers() & Qt::AltModifier) || IsAltDown(),
                                           (m->modifiers() & Qt::ShiftModifier) || IsShiftDown(),
                                           int(m->position().x()), int(m->position().y()));
    } else if (event->type() == QEvent::MouseButtonRelease) {
      CurvesRBDisplacementGridBoxMouseUp(box);
    } else if (event->type() == QEvent::MouseMove) {
      auto* m = static_cast<QMouseEvent*>(event);
      CurvesRGDisplacementGridBoxMouseMove(box, int(m->position().x()), int(m->position().y()));
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- switches and commands ----

void TCurves2DPage::Curves2DRBGlyphSwitchClick(TController* sender, bool ctrl, bool shift) {
  const int32_t k = BoxIndex(sender);
  if (k < 0) return;
  TGlyphSwitch* sw = Switches()[static_cast<size_t>(k)];
  T2DEnvelopeDots& l = *Lattices()[static_cast<size_t>(k)];
  const std::string name = Curves2DBoxName(k);
  std::string caption;
  if (ctrl && !shift) {
    emit PageSwitchSet(true);
    l.ResetToStart();
    LatticesChanged();
    sw->SetState(false);
    caption = Formatted(Tr("Reset %s 2D curve"), name);
  } else if (ctrl) {
    emit PageSwitchSet(true);
    l.BlendTowardStart(true, false, 0.1f);
    LatticesChanged();
    sw->SetState(true);
    caption = Formatted(Tr("Partial restore of %s 2D curve"), name);
  } else {
    // The switch has turned itself already.
    caption = Formatted(Tr(sw->State() ? "Switch %s 2D Curve On" : "Switch %s 2D Curve Off"), name);
  }
  Context.Doc.AddUndoStep(caption, false);
  SetUpdateDistributionsVisible(true);
  Context.Doc.UpdateImage(true, false);
}

void TCurves2DPage::Curves2DResetGlyphSwitchClick(bool shift) {
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    if (shift) {
      for (T2DEnvelopeDots* l : Lattices()) l->ClearBrightness(false);
    } else {
      for (TDisplacementGridBox* b : Boxes()) b->CreateGrid();
    }
  }
  LatticesChanged();
  emit PageSwitchSet(false);
  // The pins follow "Pin all" again, without a step of their own.
  Curves2DPinAllGlyphSwitchChange(nullptr);
  Context.Doc.AddUndoStep(Tr(shift ? "Reset 2D curves Brightness" : "Reset 2D curves"), false);
  Context.Doc.UpdateImage(true, false);
  SetUpdateDistributionsVisible(true);
}

void TCurves2DPage::Curves2DDepthScrollBarChange(TController* sender) {
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfCurves2D);
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfToolsPage);
  Context.Doc.MarkChanged();
  if (Locked()) return;
  emit PageSwitchSet(true);
  const auto* w = dynamic_cast<const TControlWidget*>(sender);
  Context.Doc.InvalidateLutStages(w ? w->Tag : 0);
  Context.Doc.UpdateImage(true, false);
}

void TCurves2DPage::Curves2DDepthScrollBarChangeEnd() {
  Context.Doc.AddUndoStep(
      Tr("Change ") + Tr("Blend") + Tr(" to ") + Curves2DDepthScrollBar->ValueText(Curves2DDepthScrollBar->Value()),
      false);
}

void TCurves2DPage::Curves2DPinAllGlyphSwitchChange(TController* sender) {
  const auto lattices = Lattices();
  const bool on = Curves2DPinAllGlyphSwitch->State();
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    if (on) {
      // The R/G lattice's size serves all three; a smaller lattice keeps to
      // its own dots.
      const T2DEnvelopeDots& rg = *lattices[c2RG];
      for (T2DEnvelopeDots* l : lattices)
        for (int32_t i = 0; i < std::min(rg.Cols, l->Cols); ++i)
          for (int32_t j = 0; j < std::min(rg.Rows, l->Rows); ++j)
            l->Dots[static_cast<size_t>(i)][static_cast<size_t>(j)].Pinned = 1;
    } else {
      for (T2DEnvelopeDots* l : lattices) l->UnPinAll();
    }
  }
  LatticesChanged();
  if (sender && !Locked()) {
    Context.Doc.AddUndoStep(Tr(on ? "2D curves Pin All" : "2D curves Unpin All"), false);
    Context.Doc.UpdateImage(true, false);
  }
}

void TCurves2DPage::Curves2DPinNeutralsGlyphSwitchChange() {
  const auto lattices = Lattices();
  const int32_t n = lattices[c2RG]->Cols;
  for (T2DEnvelopeDots* l : lattices)
    for (int32_t i = 0; i < n && i < l->Cols && i < l->Rows; ++i)
      l->Dots[static_cast<size_t>(i)][static_cast<size_t>(i)].Pinned = 1;
  LatticesChanged();
  Context.Doc.UpdateImage(true, false);
}

void TCurves2DPage::Curves2DPinNeutralsGlyphSwitchClick() {
  Context.Doc.AddUndoStep(Tr("Pin 2D Curves neutrals"), false);
  Context.Doc.UpdateImage(true, false);
  SetUpdateDistributionsVisible(true);
}

void TCurves2DPage::Curves2DProportionalGlyphSwitchClick() {
  Context.Doc.AddUndoStep(Tr("Switch 2D curves Proportional mode"), false);
  Context.Doc.UpdateImage(true, false);
  SetUpdateDistributionsVisible(true);
}

void TCurves2DPage::Curves2DResetLumaGlyphSwitchClick(bool shift) {
  for (T2DEnvelopeDots* l : Lattices()) ResetDisplacementGridLuma(*l, shift ? 0.1 : 1.0);
  LatticesChanged();
  Context.Doc.UpdateImage(true, false);
  Context.Doc.AddUndoStep(Tr("Reset 2D curves Luminance"), false);
}

void TCurves2DPage::Curves2DResetNeutralsGlyphSwitchClick() {
  const auto lattices = Lattices();
  const int32_t n = lattices[c2RG]->Cols;
  for (T2DEnvelopeDots* l : lattices)
    for (int32_t i = 0; i < n && i < l->Cols && i < l->Rows; ++i) {
      const size_t u = static_cast<size_t>(i);
      if (u >= l->StartDots.size() || u >= l->StartDots[u].size()) continue;
      l->Dots[u][u] = l->StartDots[u][u];
      l->Dots[u][u].Pinned = 1;
    }
  LatticesChanged();
  Context.Doc.UpdateImage(true, false);
  Context.Doc.AddUndoStep(Tr("Reset 2D curves Neutral points"), false);
}

void TCurves2DPage::Curves2DSmoothGlyphSwitchClick(bool shift, bool alt) {
  // R/G, R/B, G/B: positions unless Shift, the luminance term only with Alt,
  // the depth always, over all dots.
  const auto lattices = Lattices();
  for (T2DEnvelopeDots* l : {lattices[c2RG], lattices[c2RB], lattices[c2GB]})
    l->Smooth(!shift, !shift, true, false, alt, false);
  LatticesChanged();
  Context.Doc.UpdateImage(true, false);
  Context.Doc.AddUndoStep(Tr("Smooth 2D Grids"), false);
}

void TCurves2DPage::Curves2DRandomizeGlyphSwitchClick(bool shift, bool alt) {
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    const auto lattices = Lattices();
    for (T2DEnvelopeDots* l : {lattices[c2RB], lattices[c2RG], lattices[c2GB]}) {
      if (alt) {
        l->RandomizeEndDots();
      } else if (shift) {
        l->RandomizeCornerRegions(400, true);
      } else {
        l->ResetToStart();
        l->RandomizeCorners(400, true);
      }
    }
  }
  LatticesChanged();
  if (!FPageSelector || !FPageSelector->GetButtonState(piCurves2D)) emit PageSwitchSet(true);
  Context.Doc.UpdateImage(true, false);
  Context.Doc.AddUndoStep(Tr("Randomize 2D curves"), true);
}

void TCurves2DPage::UpdateDistributionsGlyphSwitchClick() { emit DistributionsStale(true); }

void TCurves2DPage::Curves2DMenuGlyphSwitchClick() {
  Curves2DPopupMenu->popup(Curves2DMenuGlyphSwitch->mapToGlobal(QPoint(0, Curves2DMenuGlyphSwitch->height())));
}

