// The main window's target adjustment tools of the Curves page: the tool
// selector and its companions, and the press and drag on the image that
// set curve points (the rules in CurveTargetTools).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "app/pages/CurveTargetTools.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/VantorelMainForm.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorModels.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelColorWatch.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

namespace {

// Puts a selector's tool aside without forgetting it. The handlers below read an index under -1 as
// parked, -1 as no tool and 0 or more as the active tool. A selector that has not been made is
// skipped.
void Park(TQelRadioGroup* g) {
  if (g) g->SetItemIndex(ParkedItem(g->ItemIndex()));
}

// Focus as the window keeps it, also while the window is not active.
bool Focused(QWidget* w) { return w && (w->hasFocus() || (w->window() && w->window()->focusWidget() == w)); }

}  // namespace

// Keeps the tool selectors exclusive. Choosing a curve tool parks the general tool, so it can come
// back, but clears the model curves' tool outright.
void TVantorelMainForm::CurvesTATTypeRadioGroupChange() {
  try {
    TEditorToolControls& t = EditorTools;
    if (!t.CurvesTATTypeRadioGroup) return;
    const int32_t i = t.CurvesTATTypeRadioGroup->ItemIndex();
    // A parked index is neither a choice nor a clearing, so the other selectors and the cursors
    // stay as they are.
    if (i < -1) return;
    if (i == -1) {
      SelectToolForPage();
    } else {
      Park(t.ToolQelRadioGroup);
      if (t.ModelCurvesTATTypeRadioGroup) t.ModelCurvesTATTypeRadioGroup->SetItemIndex(-1);
      // The tools set channel points: the selector leaves the master.
      if (RGBCurvesPage && RGBCurvesPage->CurvesMRGBRadioGroup->ItemIndex() == 0)
        RGBCurvesPage->CurvesMRGBRadioGroup->SetItemIndex(1);
    }
    UpdateToolCursors();
  } catch (const std::exception&) {
    // Selectors changed before the exception are not put back.
    ShowMessageLogged("Exception in CurvesTATTypeRadioGroupChange");
  }
}

// Switching the picker on parks the curve tool, and switching it off brings the tool back by
// bitwise complement: an index of -3 returns as ~(-3) = 2. An index of -1 must be left out, since
// ~(-1) is 0 and would choose the first tool.
void TVantorelMainForm::CurvesColorPickerGlyphSwitchChange() {
  TEditorToolControls& t = EditorTools;
  if (t.CurvesTATTypeRadioGroup && t.CurvesColorPickerGlyphSwitch) {
    const int32_t i = t.CurvesTATTypeRadioGroup->ItemIndex();
    if (t.CurvesColorPickerGlyphSwitch->State())
      t.CurvesTATTypeRadioGroup->SetItemIndex(ParkedItem(i));
    else if (i < -1)
      // Only a parked tool comes back; with none parked nothing is chosen.
      t.CurvesTATTypeRadioGroup->SetItemIndex(~i);
  }
  UpdateToolCursors();
}

// The model curves' selector is not parked here and keeps its item.
void TVantorelMainForm::ParkToolSelectors() {
  Park(EditorTools.ToolQelRadioGroup);
  Park(EditorTools.ABGridTATTypeRadioGroup);
  Park(EditorTools.CurvesTATTypeRadioGroup);
}

// Serves both lightness switches: plus selects a step of +2, otherwise -2. Each press starts from
// the fill colour the last one left, so presses add up.
void TVantorelMainForm::CurvesColorLMinusGlyphSwitchChange(bool plus) {
  if (!CurvesPickerColorShape) return;
  CurvesPickerColorShape->SetFillColor(ShiftColorLightness(CurvesPickerColorShape->FillColor(), plus ? 2.0f : -2.0f));
  CurvesPickerColorShape->update();
}

void TVantorelMainForm::CurvesSetPoint(const TCurveToolColor& source, const TCurveToolColor& target, bool first) {
  const int32_t tool = EditorTools.CurvesTATTypeRadioGroup ? EditorTools.CurvesTATTypeRadioGroup->ItemIndex() : -1;
  if (RGBCurvesPage) RGBCurvesPage->SetTargetPoint(tool, CurveTools, source, target, first);
}

// Handles a press on the image in a fixed order: an active target tool first, then Shift with
// Ctrl, and last picking a point on the active curve. A parked tool is below 0, so the press falls
// through to the later cases.
void TVantorelMainForm::CurvesMouseDown(uint32_t stageColor2, uint32_t stageColor3, bool shiftAndCtrl,
                                        Qt::KeyboardModifiers shift) {
  if (!ModelCurvesPage || !RGBCurvesPage) return;
  TEnvelopeGraphBox* sat = ModelCurvesPage->CurvesSaturationLuminanceGraphBox;
  TEnvelopeGraphBox* rgb = RGBCurvesPage->CurvesMRGBGraphBox;
  // The saturation box gets the focus only when neither box has it and neither is remembered as
  // active.
  if (ActiveCurveBox != sat && ActiveCurveBox != rgb && !Focused(sat) && !Focused(rgb)) sat->setFocus();
  // Real focus overrides the remembered box; when the focus is elsewhere, ActiveCurveBox keeps its
  // last value.
  if (Focused(sat))
    ActiveCurveBox = sat;
  else if (Focused(rgb))
    ActiveCurveBox = rgb;

  const int32_t mode = RGBCurvesPage->Mode();
  const TCurveToolColor c3 = CurveToolColorOfRGB(stageColor3);
  float luminance = 0;
  std::array<float, 3> channels{};
  CurveChannelValues(c3, mode, luminance, channels);
  const int32_t tool = EditorTools.CurvesTATTypeRadioGroup ? EditorTools.CurvesTATTypeRadioGroup->ItemIndex() : -1;

  if (tool >= 0) {
    RGBCurvesPage->SwitchOnForTargetTool();
    CurveTools.PickedColor = c3;
    // BrushColor is 0x00BBGGRR: red is the low byte.
    const uint32_t brush = BrushColor ? BrushColor->Color1() : 0;
    // For a brush of 0x00FF8000 this gives red 0, green 128/255 (about 0.5) and blue 1. Without a
    // brush control the target is black.
    const TCurveToolColor target{(brush & 0xFFu) / 255.0f, ((brush >> 8) & 0xFFu) / 255.0f,
                                 ((brush >> 16) & 0xFFu) / 255.0f, 0.0f};
    // With Shift, the picked colour is both source and target, so the brush colour plays no part
    // in this press.
    if (shift.testFlag(Qt::ShiftModifier) && tool > ttColor) {
      CurveTools.ShiftToolPress = 1;
      CurvesSetPoint(CurveTools.PickedColor, CurveTools.PickedColor, true);
      UpdateToolCursors();
    } else {
      CurveTools.ToolPress = 1;
      CurvesSetPoint(CurveTools.PickedColor, target, true);
    }
    return;
  }

  if (shiftAndCtrl) {
    RGBCurvesPage->AddChannelPointsAt(stageColor3);
    return;
  }

  TEnvelopeGraphBox* box = nullptr;
  int32_t index = -1;
  if (Focused(sat) || ActiveCurveBox == sat) {
    float l = 0, a = 0, b = 0;
    // The bytes are passed from bits 16 to 23 downwards, the reverse of the order used for the
    // brush above.
    SelectedColorModel().Forward(l, a, b, ((stageColor2 >> 16) & 0xFFu) / 255.0f, ((stageColor2 >> 8) & 0xFFu) / 255.0f,
                                 (stageColor2 & 0xFFu) / 255.0f);
    if (TEnvelopeDots* c = sat->CurrentDots()) {
      index = FindOrAddCurvePoint(*c, ModelCurvePickX(sat->CurrentEnvelope(), l, a, b));
      box = sat;
    }
  } else if (Focused(rgb) || ActiveCurveBox == rgb) {
    const int32_t envelope = rgb->CurrentEnvelope();
    // Envelope 0 is the master and takes the luminance; 1 to 3 take channels 0 to 2. The clamp
    // keeps other numbers inside the array, so 5 would read channel 2.
    const float v = envelope == 0 ? luminance : channels[static_cast<size_t>(std::clamp(envelope - 1, 0, 2))];
    if (TEnvelopeDots* c = rgb->CurrentDots()) {
      // Scales the value to the curve's x range, so 0 gives 0 and 1 gives MaxX, rounded to the
      // nearest step.
      index = FindOrAddCurvePoint(*c, static_cast<int32_t>(std::lround(double(v) * TEnvelopeDots::MaxX)));
      c->SetHighlight(index);
      box = rgb;
    }
  }
  // Without current dots, box stays null and the press ends with no point marked as picked.
  if (!box || index < 0) return;
  box->SelectPointAndMoveCursor(index);
  SetColorDropTarget(box);
  // The pick is recorded in both CurveTools and EditorState, so code that changes one must keep
  // the other in step.
  CurveTools.CurvePointPicked = 1;
  EditorState.CurvePointPicked = true;
}
