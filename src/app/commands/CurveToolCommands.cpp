// The Curves page's target tools: the tool selector and its companions, the
// press and drag on the image that set curve points (the rules in
// CurveTargetTools), and the page's layout on resize (the halves, the
// target tools and the command buttons).

#include <QEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "app/commands/ImageToolCommands.h"

#include "app/document/VantorelDocument.h"
#include "app/pages/CurveTargetTools.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/WindowLayout.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorModels.h"
#include "controls/ColorWheelController.h"
#include "controls/ControlWidget.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/MultiRangeScrollBar.h"
#include "controls/QelColorWatch.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

namespace {

void Park(TQelRadioGroup* g) {
  if (g) g->SetItemIndex(ParkedItem(g->ItemIndex()));
}

// Focus as the window keeps it, also while the window is not active.
bool Focused(QWidget* w) { return w && (w->hasFocus() || (w->window() && w->window()->focusWidget() == w)); }

}  // namespace

// ---------------------------------------------------------------- the selectors

void TImageToolCommands::CurvesTATTypeRadioGroupChange() {
  try {
    TEditorToolControls& t = S.EditorTools;
    if (!t.CurvesTATTypeRadioGroup) return;
    const int32_t i = t.CurvesTATTypeRadioGroup->ItemIndex();
    if (i < -1) return;
    if (i == -1) {
      emit ToolForPageWanted();
    } else {
      Park(t.ToolQelRadioGroup);
      if (t.ModelCurvesTATTypeRadioGroup) t.ModelCurvesTATTypeRadioGroup->SetItemIndex(-1);
      // The tools set channel points: the selector leaves the master.
      if (Pages.RGBCurves && Pages.RGBCurves->CurvesMRGBRadioGroup->ItemIndex() == 0)
        Pages.RGBCurves->CurvesMRGBRadioGroup->SetItemIndex(1);
    }
    emit ToolCursorsStale();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in CurvesTATTypeRadioGroupChange");
  }
}

void TImageToolCommands::CurvesColorPickerGlyphSwitchChange() {
  TEditorToolControls& t = S.EditorTools;
  if (t.CurvesTATTypeRadioGroup && t.CurvesColorPickerGlyphSwitch) {
    const int32_t i = t.CurvesTATTypeRadioGroup->ItemIndex();
    if (t.CurvesColorPickerGlyphSwitch->State())
      t.CurvesTATTypeRadioGroup->SetItemIndex(ParkedItem(i));
    else if (i < -1)
      // Only a parked tool comes back; with none parked nothing is chosen.
      t.CurvesTATTypeRadioGroup->SetItemIndex(~i);
  }
  emit ToolCursorsStale();
}

void TImageToolCommands::ModelCurvesTargetToolChanged(int item) {
  ShowPickerCompanions(item > 0);
  if (item == -1) {
    emit ToolForPageWanted();
  } else {
    // A model tool parks the general tool selector and clears the RGB one.
    TEditorToolControls& t = S.EditorTools;
    if (t.ToolQelRadioGroup) t.ToolQelRadioGroup->SetItemIndex(ParkedItem(t.ToolQelRadioGroup->ItemIndex()));
    if (t.CurvesTATTypeRadioGroup) t.CurvesTATTypeRadioGroup->SetItemIndex(-1);
  }
  emit ToolCursorsStale();
}

void TImageToolCommands::ParkToolSelectors() {
  Park(S.EditorTools.ToolQelRadioGroup);
  Park(S.EditorTools.ABGridTATTypeRadioGroup);
  Park(S.EditorTools.CurvesTATTypeRadioGroup);
}

void TImageToolCommands::CurvesColorLMinusGlyphSwitchChange(bool plus) {
  if (!FCurvesPickerColorShape) return;
  FCurvesPickerColorShape->SetFillColor(ShiftColorLightness(FCurvesPickerColorShape->FillColor(), plus ? 2.0f : -2.0f));
  FCurvesPickerColorShape->update();
}

// ---------------------------------------------------------------- press on the image

void TImageToolCommands::CurvesSetPoint(const TCurveToolColor& source, const TCurveToolColor& target, bool first) {
  const TQelRadioGroup* g = S.EditorTools.CurvesTATTypeRadioGroup;
  const int32_t tool = g ? g->ItemIndex() : -1;
  if (Pages.RGBCurves) Pages.RGBCurves->SetTargetPoint(tool, S.CurveTools, source, target, first);
}

void TImageToolCommands::CurvesMouseDown(uint32_t stageColor2, uint32_t stageColor3, bool shiftAndCtrl,
                                         Qt::KeyboardModifiers shift) {
  if (!Pages.ModelCurves || !Pages.RGBCurves) return;
  TEnvelopeGraphBox* sat = Pages.ModelCurves->CurvesSaturationLuminanceGraphBox;
  TEnvelopeGraphBox* rgb = Pages.RGBCurves->CurvesMRGBGraphBox;
  if (ActiveCurveBox != sat && ActiveCurveBox != rgb && !Focused(sat) && !Focused(rgb)) sat->setFocus();
  if (Focused(sat))
    ActiveCurveBox = sat;
  else if (Focused(rgb))
    ActiveCurveBox = rgb;

  const int32_t mode = Pages.RGBCurves->Mode();
  const TCurveToolColor c3 = CurveToolColorOfRGB(stageColor3);
  float luminance = 0;
  std::array<float, 3> channels{};
  CurveChannelValues(c3, mode, luminance, channels);
  const TQelRadioGroup* g = S.EditorTools.CurvesTATTypeRadioGroup;
  const int32_t tool = g ? g->ItemIndex() : -1;
  TCurveTargetToolState& tools = S.CurveTools;

  if (tool >= 0) {
    Pages.RGBCurves->SwitchOnForTargetTool();
    tools.PickedColor = c3;
    const TCurveToolColor target = BrushTarget();
    // The drag that follows goes on with the edit the press began: with
    // Shift it turns the picked colour's hue, saturation or lightness by the
    // pointer's travel, else it sets the colour under the pointer.
    if (shift.testFlag(Qt::ShiftModifier) && tool > ttColor) {
      tools.ShiftToolPress = 1;
      S.EditorState.CurveToolDrag = true;
      CurvesSetPoint(tools.PickedColor, tools.PickedColor, true);
      emit ToolCursorsStale();
    } else {
      tools.ToolPress = 1;
      S.ToolState.CurveSetPointDrag = true;
      CurvesSetPoint(tools.PickedColor, target, true);
    }
    return;
  }

  if (shiftAndCtrl) {
    Pages.RGBCurves->AddChannelPointsAt(stageColor3);
    return;
  }

  TEnvelopeGraphBox* box = nullptr;
  int32_t index = -1;
  bool added = false;
  if (Focused(sat) || ActiveCurveBox == sat) {
    float l = 0, a = 0, b = 0;
    SelectedColorModel().Forward(l, a, b, ((stageColor2 >> 16) & 0xFFu) / 255.0f, ((stageColor2 >> 8) & 0xFFu) / 255.0f,
                                 (stageColor2 & 0xFFu) / 255.0f);
    if (TEnvelopeDots* c = sat->CurrentDots()) {
      const int32_t points = c->Count();
      index = FindOrAddCurvePoint(*c, ModelCurvePickX(sat->CurrentEnvelope(), l, a, b));
      added = c->Count() > points;
      box = sat;
    }
  } else if (Focused(rgb) || ActiveCurveBox == rgb) {
    const int32_t envelope = rgb->CurrentEnvelope();
    const float v = envelope == 0 ? luminance : channels[static_cast<size_t>(std::clamp(envelope - 1, 0, 2))];
    if (TEnvelopeDots* c = rgb->CurrentDots()) {
      const int32_t points = c->Count();
      index = FindOrAddCurvePoint(*c, static_cast<int32_t>(std::lround(double(v) * TEnvelopeDots::MaxX)));
      added = c->Count() > points;
      c->SetHighlight(index);
      box = rgb;
    }
  }
  if (!box || index < 0) return;
  box->SelectPointAndMoveCursor(index, FPressScreen, added);
  emit ColorDropTargetSet(box);
  tools.CurvePointPicked = 1;
  S.EditorState.CurvePointPicked = true;
}

// ---------------------------------------------------------------- making the tools

namespace {

// Lays the page out whenever the sheet changes size.
class TSheetResizeFilter : public QObject {
public:
  TSheetResizeFilter(TImageToolCommands& tools, QWidget* sheet) : QObject(sheet), Tools(tools), Sheet(sheet) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == Sheet && event->type() == QEvent::Resize) Tools.CurvesTabSheetResize();
    return false;
  }

private:
  TImageToolCommands& Tools;
  QWidget* Sheet;
};

}  // namespace

void TImageToolCommands::CreateCurvesTargetTools(QWidget* sheet) {
  if (!sheet || FCurvesSheet || !Pages.ModelCurves) return;
  FCurvesSheet = sheet;
  auto* tat = new TQelRadioGroup(sheet);
  tat->setObjectName("CurvesTATTypeRadioGroup");
  // One row of named tools: a face with no name says nothing to the user.
  tat->SetColumns(5);
  tat->SetItems({"Grey", "Exact", "Color", "Hue", "Sat"});
  tat->SetItemIndex(-1);
  tat->hide();
  tat->OnChange = [this](TController*) { CurvesTATTypeRadioGroupChange(); };
  tat->OnClick = [this](TController*) { CurvesTATTypeRadioGroupChange(); };
  S.EditorTools.CurvesTATTypeRadioGroup = tat;
  S.EditorTools.ModelCurvesTATTypeRadioGroup = Pages.ModelCurves->ModelCurvesTATTypeRadioGroup;
  FCurvesBrush = new TQelColorWatch(sheet);
  FCurvesBrush->setObjectName("BrushColor");
  FCurvesBrush->setToolTip(QString::fromStdString(Tr("Reference color used for replace color tools")));
  FCurvesBrush->hide();
  FCurvesPickerColorShape = new TQelColorPlateShape(sheet);
  FCurvesPickerColorShape->setObjectName("CurvesPickerColorShape");
  FCurvesPickerColorShape->SetFillColor(11192550);
  FCurvesPickerColorShape->hide();
  auto button = [&](const char* name, const char* caption) {
    auto* b = new TGlyphSwitch(sheet);
    b->setObjectName(name);
    b->SetCaption(caption);
    b->hide();
    return b;
  };
  FCurvesColorLMinusGlyphSwitch = button("CurvesColorLMinusGlyphSwitch", "L-");
  FCurvesColorLPlusGlyphSwitch = button("CurvesColorLPlusGlyphSwitch", "L+");
  FCurvesColorLMinusGlyphSwitch->OnClick = [this](TController*) { CurvesColorLMinusGlyphSwitchChange(false); };
  FCurvesColorLPlusGlyphSwitch->OnClick = [this](TController*) { CurvesColorLMinusGlyphSwitchChange(true); };
  TGlyphSwitch* picker = button("CurvesColorPickerGlyphSwitch", "P");
  picker->OnClick = [this](TController*) { CurvesColorPickerGlyphSwitchChange(); };
  S.EditorTools.CurvesColorPickerGlyphSwitch = picker;

  if (Pages.RGBCurves) ActiveCurveBox = Pages.RGBCurves->CurvesMRGBGraphBox;
  sheet->installEventFilter(new TSheetResizeFilter(*this, sheet));
  CurvesTabSheetResize();
}

// The picker companions of the RGB curves' target tools ("P", L-, L+).
void TImageToolCommands::ShowPickerCompanions(bool visible) {
  if (FCurvesPickerColorShape) FCurvesPickerColorShape->setVisible(visible);
  if (FCurvesColorLMinusGlyphSwitch) FCurvesColorLMinusGlyphSwitch->setVisible(visible);
  if (FCurvesColorLPlusGlyphSwitch) FCurvesColorLPlusGlyphSwitch->setVisible(visible);
  if (TGlyphSwitch* p = S.EditorTools.CurvesColorPickerGlyphSwitch) {
    p->setVisible(visible);
    p->SetState(false);
  }
}

// ---------------------------------------------------------------- layout

namespace {

void Place(QWidget* w, const TLayoutRect& r, int32_t dx, int32_t dy) {
  if (w) w->setGeometry(r.Left - dx, r.Top - dy, std::max(r.Width, 1), std::max(r.Height, 1));
}

void Move(QWidget* w, int32_t left, int32_t top) {
  if (w) w->move(left, top);
}

// The command buttons stand under the RGB box, right of the method and of
// the target tools, then in rows of their own: the boxes give up whole rows
// until every button has its place.
TCurvesPageLayout FittedCurvesLayout(const std::vector<TGlyphSwitch*>& buttons, int32_t W, int32_t H, bool model,
                                     bool rgb, int32_t methodRowUsed) {
  std::vector<int32_t> widths;
  for (const TGlyphSwitch* b : buttons) widths.push_back(editorpage::CommandButtonWidth(*b));
  const auto fits = [&](const TCurvesPageLayout& layout) {
    for (const QRect& placed : FlowOnShelves(CurvesCommandShelves(layout, methodRowUsed, H), widths))
      if (placed.isEmpty()) return false;
    return true;
  };
  TCurvesPageLayout l = CurvesPageLayout(W, H, model, rgb);
  for (int32_t rows = 1; rgb && !fits(l) && rows <= static_cast<int32_t>(widths.size()); ++rows)
    l = CurvesPageLayout(W, H, model, rgb, rows);
  return l;
}

void PlaceModelHalf(TModelCurvesPage& m, const TCurvesPageLayout& l, int32_t W, int32_t H, bool model, bool rgb) {
  m.setGeometry(0, 0, rgb && !l.Stacked ? std::max(l.RGBArea.Left, 1) : std::max(W, 1),
                rgb && l.Stacked ? std::max(l.RGBArea.Top, 1) : std::max(H, 1));
  m.setVisible(model);
  Move(m.CurvesSaturationLuminocityResetButton, l.ModelResetLeft, l.ModelTop);
  // A selector never runs under its half's menu switch.
  m.SatLumRadioGroup->setGeometry(
      l.ModelSelectorLeft, l.ModelTop,
      std::max(std::min(CurvesSelectorWidth, l.ModelMenuLeft - 4 - l.ModelSelectorLeft), 40), CurvesSelectorHeight);
  Move(m.CurvesPopupMenuGlyphSwitch, l.ModelMenuLeft, l.ModelTop);
  Place(m.CurvesSaturationLuminanceGraphBox, l.ModelBox, 0, 0);
}

// The RGB half at its area, its controls in the half's own coordinates.
void PlaceRGBHalf(TRGBCurvesPage& r, const TCurvesPageLayout& l, int32_t W, int32_t H, bool rgb) {
  const int32_t L = l.RGBArea.Left, T = l.RGBArea.Top;
  r.setGeometry(L, T, std::max(W - L, 1), std::max(H - T, 1));
  r.setVisible(rgb);
  Move(r.CurvesMRGBResetGlyphSwitch, l.RGBResetLeft - L, l.RGBTop - T);
  r.CurvesMRGBRadioGroup->setGeometry(
      l.RGBSelectorLeft - L, l.RGBTop - T,
      std::max(std::min(CurvesRGBSelectorWidth, l.RGBMenuLeft - 8 - CurvesDepthMinWidth - l.RGBSelectorLeft), 40), 24);
  if (auto* menu = r.findChild<QWidget*>("MRGBCurvesPopupMenuGlyphSwitch")) Move(menu, l.RGBMenuLeft - L, l.RGBTop - T);
  Move(r.CurvesMasterBeforeAfterGlyphSwitch, l.BeforeAfter.Left - L, l.BeforeAfter.Top - T);
  Place(r.CurvesMRGBGraphBox, l.RGBBox, L, T);
  Place(r.CurvesMasterModeGlyphSwitch, l.ModeSwitch, L, T);
  const std::array<TColorWheelController*, 3> wheels{r.ColorWheelOffset, r.ColorWheelGamma, r.ColorWheelGain};
  for (size_t k = 0; k < 3; ++k) Place(wheels[k], l.Wheels[k], L, T);
  Place(r.RingsMultiRangeScrollBar, l.Rings, L, T);
  // The controls the layout leaves alone go under the box.
  const int32_t below = l.RGBBox.Top + l.RGBBox.Height + CurvesMethodRowOffset - T;
  Move(r.CurvesExtractorMethodComboBox, l.RGBBox.Left - L, below);
  Move(r.DegradeMaskedSwitch, l.RGBBox.Left - L + r.CurvesExtractorMethodComboBox->width() + 4, below);
}

// The target tools and their companions, under the RGB half's box.
void PlaceCurvesTools(const std::initializer_list<QWidget*>& companions, TQelRadioGroup* tat,
                      const TCurvesPageLayout& l, bool rgb) {
  const int32_t toolsLeft = l.RGBBox.Left, toolsTop = l.RGBBox.Top + l.RGBBox.Height + CurvesToolsRowOffset;
  if (tat) {
    tat->setGeometry(toolsLeft, toolsTop, CurvesTATWidth, 20);
    tat->setVisible(rgb);
  }
  // The replace tools' colour stands in the tools panel's picker strip.
  int32_t x = toolsLeft + CurvesTATWidth + 4;
  for (QWidget* w : companions) {
    if (w) w->setGeometry(x, toolsTop, 24, 20);
    x += CurvesToolCompanionPitch;
  }
}

// The depth slider fills what the selector leaves before the menu switch;
// the command buttons go on the shelves.
void PlaceDepthAndCommands(TRGBCurvesPage& r, const std::vector<TGlyphSwitch*>& buttons, const TCurvesPageLayout& l,
                           int32_t H, int32_t methodRowUsed) {
  const int32_t L = l.RGBArea.Left, T = l.RGBArea.Top;
  const int32_t depthLeft = r.CurvesMRGBRadioGroup->x() + r.CurvesMRGBRadioGroup->width() + 4;
  r.CurvesRGBDepthGlyphScrollBar->setGeometry(depthLeft, l.DepthTop - T,
                                              std::max(l.RGBMenuLeft - L - 4 - depthLeft, CurvesDepthMinWidth), 18);
  // The shelves are in the page's coordinates, the buttons on the RGB half.
  std::vector<QRect> shelves = CurvesCommandShelves(l, methodRowUsed, H);
  for (QRect& shelf : shelves) shelf.translate(-L, -T);
  editorpage::PlaceOnShelves(buttons, shelves);
}

}  // namespace

// Which halves the page shows: both while the preset is fixed, else the one
// the selected effect edits. False when the selected effect has no half here
// (the page keeps its places).
bool TImageToolCommands::ShownCurvesHalves(bool& model, bool& rgb) const {
  model = rgb = true;
  const TVantorelPreset* preset = Doc.Preset.get();
  if (!preset || preset->Mode == 1 || !S.BlockEditingEnabled) return true;
  // Only a block diagram (mode 2) has a selected effect.
  const TLUTEffectChain* chain = preset->Mode == 2 ? preset->Chain : nullptr;
  const bool selected = chain && chain->ActiveBlock >= 0 && chain->ActiveBlock < chain->BlockCount();
  const uint8_t type = selected ? chain->Blocks[size_t(chain->ActiveBlock)].EffectType : 0;
  if (type == 9) {
    rgb = false;
  } else if (type == 13) {
    model = false;
  } else {
    return false;
  }
  return true;
}

void TImageToolCommands::CurvesTabSheetResize() {
  if (!FCurvesSheet || !Pages.ModelCurves || !Pages.RGBCurves) return;
  bool model = true, rgb = true;
  if (!ShownCurvesHalves(model, rgb)) return;
  const int32_t W = FCurvesSheet->width(), H = FCurvesSheet->height();
  TRGBCurvesPage& r = *Pages.RGBCurves;
  const int32_t methodRowUsed = r.CurvesExtractorMethodComboBox->width() + 4 + r.DegradeMaskedSwitch->width();
  const TCurvesPageLayout l = FittedCurvesLayout(S.CurvesCommandButtons, W, H, model, rgb, methodRowUsed);
  PlaceModelHalf(*Pages.ModelCurves, l, W, H, model, rgb);
  PlaceRGBHalf(r, l, W, H, rgb);
  r.UpdateWheelsVisibility(rgb);
  PlaceCurvesTools({S.EditorTools.CurvesColorPickerGlyphSwitch, FCurvesPickerColorShape, FCurvesColorLMinusGlyphSwitch,
                    FCurvesColorLPlusGlyphSwitch},
                   S.EditorTools.CurvesTATTypeRadioGroup, l, rgb);
  PlaceDepthAndCommands(r, S.CurvesCommandButtons, l, H, methodRowUsed);
  emit CurvesHistogramsStale();
}
