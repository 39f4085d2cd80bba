// The on-image tools and the colour picker of the main window: what a press,
// a drag and a release on a colour source (the image view, a swatch, an
// analyzer picture, the chart's colour watch) do on each page, the white
// balance pick and the picker read-out. The rules without widgets are in
// OnImageTools; this file reads the controls and applies them.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/pages/ChannelsPage.h"
#include "app/pages/VolumePage.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/view/DisplayColor.h"
#include "app/pages/MasterPage.h"
#include "app/pages/MaskPage.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/TransformPage.h"
#include "app/pages/ABGridLogic.h"
#include "app/pages/CurveTargetTools.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/VantorelMainForm.h"
#include "app/commands/MainFormPages.h"
#include "app/VantorelSettings.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorHSL.h"
#include "colour/ColorLab.h"
#include "colour/ColorModelsHSP.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/ColorReadouts.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/Knob.h"
#include "controls/QelColorPlate.h"
#include "controls/QelColorWatch.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "lut/LUTMasks.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/PlatformKeys.h"

namespace {

// The mask's three channels (hue, saturation 0..1, lightness 0..1) of a
// colour in the HSP or LCh mask channel.
std::array<float, 3> MaskChannelsOf(const TBGRAPixel128& k, int32_t channel) {
  float h = 0, s = 0, l = 0;
  if (channel == MaskChannelHSP) {
    RGBtoHSP2pSingle(h, s, l, k.R, k.G, k.B);
  } else {
    RGBToLCh(l, s, h, k.R, k.G, k.B);
    s /= 128.0f;
  }
  return {h, s, l / 100.0f};
}

// The mask page's curve boxes; none before the page is made.
std::array<TEnvelopeGraphBox*, 3> MaskCurveBoxes(const TVantorelMainForm& form) {
  if (!form.MaskPage) return {};
  return form.MaskPage->MaskCurveEnvelopeGraphBoxes;
}

}  // namespace

namespace {

bool Has(Qt::KeyboardModifiers keys, Qt::KeyboardModifier k) { return keys.testFlag(k); }

// Model coordinates (L, A, B) of a colour 0xAARRGGBB.
void ModelOfColor(uint32_t c, double& l, double& a, double& b) {
  float fl = 0, fa = 0, fb = 0;
  SelectedColorModel().Forward(fl, fa, fb, ((c >> 16) & 0xFFu) / 255.0f, ((c >> 8) & 0xFFu) / 255.0f,
                               (c & 0xFFu) / 255.0f);
  l = fl, a = fa, b = fb;
}

// Watches and plates keep 0x00BBGGRR; picked colours are 0x00RRGGBB.
uint32_t SwapRB(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

void ReleaseCapture() {
  if (QWidget* g = QWidget::mouseGrabber()) g->releaseMouse();
}

bool SwitchOn(const TGlyphSwitch* s) { return s && s->State(); }

// The replace target's watch: the tools' own, else the one the Curves page made.
TQelColorWatch* Brush(TVantorelMainForm& form) {
  return form.ToolControls.BrushColor ? form.ToolControls.BrushColor : form.BrushColor;
}

int32_t Rnd(double v) { return RoundHalfEven<int32_t>(v); }

// The dot of a box's lattice that a press made current: pinned and selected.
void PinCurrentDot(TDisplacementGridBox* box) {
  T2DEnvelopeDots* d = box ? box->Lattice() : nullptr;
  if (!d || !d->HasDots()) return;
  TDotPoint& dot = d->Dots[static_cast<size_t>(d->EditCol)][static_cast<size_t>(d->EditRow)];
  dot.Pinned = 1;
  dot.Selected = 1;
}

int32_t SelectedDotCount(const T2DEnvelopeDots& d) {
  int32_t n = 0;
  for (int32_t c = 0; c < d.Cols; ++c)
    for (int32_t r = 0; r < d.Rows; ++r)
      if (d.Dots[static_cast<size_t>(c)][static_cast<size_t>(r)].Selected) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------- helpers of the window

int32_t TVantorelMainForm::CurrentToolCode() const {
  const TQelRadioGroup* g = EditorTools.ToolQelRadioGroup;
  return g && g->ItemIndex() >= 0 ? g->ItemIndexWithSubtools() : -1;
}

uint32_t TVantorelMainForm::ThroughStageLut(uint32_t color, int32_t stage) {
  if (!Doc.PresetCalculator) return color;
  const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
  const T3DLut* lut = stage <= 0   ? &Doc.PresetCalculator->MaskSourceLut
                      : stage <= 6 ? &Doc.PresetCalculator->StepLuts[static_cast<size_t>(stage - 1)]
                                   : nullptr;
  if (!lut || !lut->Computed || !lut->HasPlanes()) return color;
  return lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u);
}

namespace {

// A unit's lattice was written directly: its cached result and the stages
// after it are stale.
void GridUnitChanged(TVantorelMainForm& form, TLUTProcessingUnit* unit, int32_t stage) {
  const TVantorelDocument::TCalculatorPause pause = form.Doc.PauseCalculator();
  if (form.Doc.Preset && form.Doc.Preset->Chain && unit) form.Doc.Preset->Chain->ResetCache(unit);
  form.Doc.InvalidateLutStages(stage);
}

}  // namespace

// ---------------------------------------------------------------- press

void TVantorelMainForm::ColorSourceMouseDown(uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                             bool isTarget, int x, int y) {
  try {
    if (!Doc.Preset) return;
    const bool sh = Has(shift, Qt::ShiftModifier), alt = Has(shift, Qt::AltModifier),
               ctrl = Has(shift, Qt::ControlModifier);
    const int32_t tool = CurrentToolCode();
    const int32_t page = CurrentPageItem();

    // 1. The colour as it enters the unit of the page.
    uint32_t stageColor = color;
    if (!isTarget && Doc.PresetCalculator) {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      if (const T3DLut* lut = GetEffectStageLut(nullptr); lut && lut->Computed && lut->HasPlanes())
        stageColor = lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u);
    }
    double L = 0, A = 0, B = 0;
    ModelOfColor(stageColor, L, A, B);
    ToolState.PressX = x;
    ToolState.PressY = y;

    // 2. A swatch.
    if (tool == toolAddSwatch || (sh && alt)) {
      AnalyzerHost().ShowAnalyzerSwatch(SwapRB(color & 0xFFFFFFu), isTarget || ctrl);
      ReleaseCapture();
      return;
    }

    // 3. 2D curves.
    if (page == piCurves2D) {
      uint32_t c2 = color;
      if (!isTarget) {
        const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
        const T3DLut* lut = GetEffectStageLut(Doc.Preset->Curves2D);
        if (lut && lut->Computed && lut->HasPlanes()) c2 = lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u);
      }
      const std::array<TDisplacementGridBox*, 3> boxes = Curves2DGridBoxes();
      TDisplacementGridBox* box = nullptr;
      for (TDisplacementGridBox* b : boxes)
        if (b && b->hasFocus()) box = b;
      if (!box && std::find(std::begin(boxes), std::end(boxes), ToolState.Curves2DBox) != std::end(boxes))
        box = ToolState.Curves2DBox;
      if (!box) box = boxes[0];
      ToolState.Curves2DBox = box;
      if (!box) return;
      const T2DCurvesBox kind = box == boxes[0] ? cbRB : box == boxes[1] ? cbRG : cbGB;
      int32_t px = 0, py = 0;
      Curves2DPoint(kind, c2, px, py);
      if ((tool == toolPullIn || tool == toolPushOut) && button == Qt::LeftButton) {
        const bool push = Curves2DPushes(tool, alt);
        {
          const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
          box->Lattice()->PullInPushOut(false, true, static_cast<float>(px), static_cast<float>(py),
                                        static_cast<float>(Curves2DWeight(push)), true, true, false);
        }
        box->update();
        SetPageSwitch(piCurves2D, true);
        GridUnitChanged(*this, Doc.Preset->Curves2D, StageVolume);
        Doc.AddUndoStep(Tr(push ? "Push out 2D curves" : "Pull in 2D curves"), false);
      } else if (tool == toolMoveOne) {
        const QPoint at = box->EditPoint(px, py);
        if (alt) {
          GridUnitChanged(*this, Doc.Preset->Curves2D, StageVolume);
          Doc.UpdateImage(true, true);
        } else {
          (void)at;
          SetColorDropTarget(box);
        }
      }
      if (isTarget) {
        Doc.UpdateImage(true, false);
        ToolState.ToolDragBox = nullptr;
        ToolState.ToolDragShift = false;
        PinCurrentDot(box);
      } else if (tool == toolPullIn || tool == toolPushOut) {
        Doc.UpdateImage(true, false);
      }
      return;
    }

    // 4. The replace target colour. A target colour always stops here, so
    // the pages below only see colours of the image.
    const bool altTool = tool == toolMoveOne || tool == toolMoveFour || tool == toolPullIn || tool == toolMarquee ||
                         tool == toolAlphaMarquee || tool == toolPushOut;
    if (isTarget || (alt && !sh && !altTool) || SwitchOn(EditorTools.CurvesColorPickerGlyphSwitch)) {
      const bool transparent = (color >> 24) == 0 && UseAlphaChannel;
      const uint32_t target = (isTarget || transparent) ? color : stageColor;
      if (TQelColorWatch* b = Brush(*this)) b->SetColor1(SwapRB(target & 0xFFFFFFu));
      ReleaseCapture();
      return;
    }

    switch (page) {
      case piCLGrid: {
        const uint32_t c3 = ThroughStageLut(color, 3);
        ModelOfColor(c3, L, A, B);
        const double position = Doc.Preset->CLGrid ? Doc.Preset->CLGrid->GridRotation->Value : 0.5;
        const TCLPlaneGeometry plane = TCLPlaneGeometry::FromSlider(position, SelectedColorModel().Id);
        int32_t u = 0, v = 0, l10 = 0;
        plane.ToGrid1(L, A, B, u, l10);
        plane.ToGrid2(L, A, B, v, l10);
        if (SwitchOn(EditorTools.CLGridRotationPickerGSwitch)) {
          const int32_t angle = CLPickAxisAngle(A, B);
          const float s = static_cast<float>(angle / 180.0 + 0.5);
          TController* rotation = CLGridPage ? CLGridPage->CLGridRotationGlyphScrollBar : nullptr;
          if (rotation)
            rotation->SetControllerValueS(s);
          else if (Doc.Preset->CLGrid)
            Doc.Preset->CLGrid->GridRotation->SetValue(s);
          ScaleBPlusKnobChangeEnd(rotation);
          return;
        }
        const auto [la, lb] = CLGridBoxes();
        if (Doc.PreviewStep == psCLImageLA || Doc.PreviewStep == psCLImageLB) {
          if (la) la->SelectDotAt(u, l10, false), la->update();
          if (lb) lb->SelectDotAt(v, l10, false), lb->update();
          return;
        }
        TDisplacementGridBox* box = lb && lb->ManualFocus() ? lb : la && la->ManualFocus() ? la : nullptr;
        if (!box) return;
        ActiveGridBox = box;
        DoTool(color, l10, u, v, sh);
        return;
      }
      case piChannels: {
        TChannelMixerAdjustments* unit = Doc.Preset->ChannelMixer;
        if (!unit) return;
        TMixerMatrix m;
        unit->GetMatrix(m);
        TController* autoSwitch = ChannelsPage ? ChannelsPage->ChannelMixerAutoGammaGlyphSwitch : nullptr;
        const bool autoGamma = autoSwitch ? autoSwitch->GetControllerValue() != 0 : unit->AutoGamma->GetBoolean();
        const double exponent = 3.5 * unit->ChannelMixerGamma->Value + 0.5;
        const TBGRAPixel128 lin = LinearMixerColor(color, autoGamma, Doc.ColorSpaceContext.GammaId, exponent);
        if (tool == toolMoveOne) {
          ToolState.Mixer = StartMixerDrag(m, lin, x, y, sh);
          ToolState.MixerDrag = true;
          return;
        }
        if (tool != toolMoveFour && tool != toolPullIn && tool != toolPushOut) return;
        if (tool == toolMoveFour) {
          RandomizeMatrixKeepColor(m, lin.R, lin.G, lin.B);
        } else {
          int32_t rules[3] = {0, 0, 0};
          for (int k = 0; k < 3; ++k)
            if (EditorTools.CMRuleRadioGroups[k]) rules[k] = std::max(0, EditorTools.CMRuleRadioGroups[k]->ItemIndex());
          const bool down = (tool == toolPullIn) != alt;
          NudgeChannelMixer(m, rules[0], rules[1], lin.R, lin.G, lin.B, down ? -0.01f : 0.01f, rules[2]);
        }
        {
          const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
          unit->SetMatrix(m);
        }
        ChannelMixerGridChanged();
        GridUnitChanged(*this, unit, StageInput);
        Doc.AddUndoStep(Tr("Channel mixer hue rotate"), false);
        Doc.UpdateImage(true, false);
        return;
      }
      case piMask: {
        TMaskAdjustments* mask = Doc.Preset->Mask;
        if (!mask) return;
        const int32_t channel = mask->MaskType->Value;
        if (SwitchOn(EditorTools.ToolsMask1ColorPickerButton)) {
          const uint32_t key = ThroughStageLut(color, 0);
          if (MaskPage) MaskPage->ToolsMask1ColorShape->SetColor(SwapRB(key & 0xFFFFFFu));
          if (Doc.PresetCalculator) {
            const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
            Doc.PresetCalculator->MaskWorkLut.Computed = 0;
          }
          InvalidateMaskStage();
          UpdateMaskHistograms();
          Doc.AddUndoStep(Tr("Pick mask color"), false);
          Doc.UpdateImage(true, false);
          return;
        }
        const TBGRAPixel128 p = PixelOfColor(color);
        if (channel == MaskChannel3DHSL) {
          const int32_t radius = tool == toolMoveFour ? 1 : 0;
          const float value = alt ? 0.0f : 1.0f;
          {
            const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
            SelectHSLRegion(mask->Mask3D, radius, radius, p.R, p.G, p.B, value, value, value, radius);
            if (Doc.PresetCalculator) Doc.PresetCalculator->MaskWorkLut.Computed = 0;
          }
          InvalidateMaskStage();
          ToolState.Mask3DDrag = true;
          Doc.UpdateImage(true, false);
          return;
        }
        if (channel == MaskChannelHSP || channel == MaskChannelLCH) {
          const std::array<float, 3> hsl = MaskChannelsOf(PixelOfColor(ThroughStageLut(color, 0)), channel);
          const int32_t mode = alt ? 2 : sh ? 1 : 0;
          {
            const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
            mask->AddPickedColor(mode, hsl[0], hsl[1], hsl[2]);
          }
          for (TEnvelopeGraphBox* box : MaskCurveBoxes(*this))
            if (box) box->update();
          InvalidateMaskStage();
          Doc.UpdateImage(true, false);
          return;
        }
        // Any other channel: the first mask curve's point under the picked value.
        TEnvelopeGraphBox* box = MaskCurveBoxes(*this)[0];
        TEnvelopeDots* curve = box ? box->GetEnvelope(box->CurrentEnvelope()) : nullptr;
        if (!curve || curve->MarkerX < 0) return;
        int32_t index = curve->FindNearestPoint(curve->MarkerX, 321);
        if (index < 0) index = curve->AddPoint(curve->MarkerX, curve->GetValue(curve->MarkerX), 100);
        if (index < 0) return;
        box->SelectPointAndMoveCursor(index);
        SetColorDropTarget(box);
        return;
      }
      case piTransform: {
        if (ActiveGridBox != ABGridBox(0) && ActiveGridBox != ABGridBox(1)) ActiveGridBox = ABGridBox(0);
        TDisplacementGridBox* box = ActiveGridBox;
        if (Doc.PreviewStep == psABGrid || Doc.PreviewStep == psTransformImage) {
          if (box) box->SelectDotAt(Rnd(A * 10), Rnd(B * 10), false), box->update();
        } else if (SwitchOn(EditorTools.WhiteBalancePickerGlyphSwitch)) {
          PickWhiteBalance(color, true);
        } else {
          DoTool(color, Rnd(L), Rnd(A * 10), Rnd(B * 10), sh);
        }
        return;
      }
      case piCurves: {
        if (alt) {
          if (TQelColorWatch* b = Brush(*this)) b->SetColor1(SwapRB(color & 0xFFFFFFu));
          return;
        }
        const uint32_t c3 = ThroughStageLut(color, 3), c4 = ThroughStageLut(color, 4);
        CurvesMouseDown(c3, c4, sh && ctrl, shift);
        return;
      }
      default:
        return;
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ColorSourceMouseDown");
  }
}

// ---------------------------------------------------------------- grid tools

void TVantorelMainForm::DoTool(uint32_t /*color*/, int32_t l, int32_t p, int32_t q, bool shift) {
  try {
    if (!Doc.Preset) return;
    const std::array<TDisplacementGridBox*, 2> cl = CLGridBoxes();
    double Lt = 0, At = 0, Bt = 0;
    ModelOfColor(Brush(*this) ? SwapRB(Brush(*this)->Color1()) : 0, Lt, At, Bt);
    const int32_t page = CurrentPageItem();
    const int32_t tool = CurrentToolCode();
    TReplaceTool replace;
    const bool gridTool =
        tool == toolMoveOne || tool == toolMarquee || tool == toolMoveFour || tool == toolPullIn || tool == toolPushOut;
    if (!gridTool && !(EditorTools.ABGridTATTypeRadioGroup &&
                       ReplaceToolOf(EditorTools.ABGridTATTypeRadioGroup->ItemIndex(), replace))) {
      // Nothing to do: the page stays as it is.
      ReleaseCapture();
      QCoreApplication::processEvents();
      ShowMessageProc(Tr("No tool selected"));
      return;
    }
    TDisplacementGridBox* box = nullptr;
    bool clPage = false;
    if (page == piCLGrid) {
      clPage = true;
      box = ActiveGridBox == cl[1] && cl[1] ? cl[1] : cl[0];
      SetPageSwitch(piCLGrid, true);
    } else {
      const bool doubleOn = Doc.Preset->ABGrid && Doc.Preset->ABGrid->Double->GetBoolean();
      const int32_t threshold = Doc.Preset->ABGrid ? Rnd(Doc.Preset->ABGrid->HSThreshold->Value * 200.0 - 100.0) : 0;
      box = ColorInShadowsGrid(doubleOn, threshold, l) && ABGridBox(1) ? ABGridBox(1) : ABGridBox(0);
      if (box) box->SetManualFocus(true);
      SetPageSwitch(piTransform, true);
    }
    if (!box) return;
    ActiveGridBox = box;
    const bool isLB = box == cl[1];
    const int32_t x = clPage ? (isLB ? q : p) : p;
    const int32_t y = clPage ? l : q;
    switch (tool) {
      case toolMoveOne:
      case toolMarquee:
        ToolState.ToolDragBox = box;
        ToolState.ToolDragShift = shift;
        box->SetBrightnessReference(-10000);
        box->EditPoint(x, y);
        SetColorDropTarget(box);
        break;
      case toolMoveFour:
        ToolState.ToolDragBox = box;
        ToolState.ToolDragShift = shift;
        box->SetBrightnessReference(-10000);
        box->SelectCellAt(x, y);
        SetColorDropTarget(box);
        break;
      case toolPullIn:
        DoInTool(l, p, q, shift);
        Doc.AddUndoStep(Tr("Pull In tool"), false);
        Doc.UpdateImage(true, false);
        break;
      case toolPushOut:
        DoOutTool(l, p, q, shift);
        Doc.AddUndoStep(Tr("Push Out tool"), false);
        Doc.UpdateImage(true, false);
        break;
      default: {
        DoReplaceTool(static_cast<float>(l), static_cast<float>(p), static_cast<float>(q), static_cast<float>(Rnd(Lt)),
                      static_cast<float>(Rnd(At * 10)), static_cast<float>(Rnd(Bt * 10)), replace);
        Doc.AddUndoStep(Tr(replace.Caption), false);
        Doc.UpdateImage(true, false);
        break;
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in DoTool");
  }
}

namespace {

void PullPush(TVantorelMainForm& form, bool push, int32_t l, int32_t p, int32_t q, bool shift) {
  TDisplacementGridBox* box = form.ActiveGridBox;
  if (!box || !form.Doc.Preset) return;
  const std::array<TDisplacementGridBox*, 2> cl = form.CLGridBoxes();
  const bool la = box == cl[0], lb = box == cl[1];
  float x = static_cast<float>(la ? p : lb ? q : p);
  float y = static_cast<float>(la || lb ? l : q);
  T2DEnvelopeDots& d = *box->Lattice();
  {
    const TVantorelDocument::TCalculatorPause pause = form.Doc.PauseCalculator();
    if (push) {
      float z = 0;
      d.Interpolation(x, y, z);
    }
    const bool all = SelectedDotCount(d) < 2;
    const float weight = push ? -0.15f : 0.15f;
    if (la || lb)
      d.PullInPushOut(false, all, x, y, weight, true, !shift, false);
    else
      d.PullInPushOut(false, all, x, y, weight, true, true, shift);
  }
  TLUTProcessingUnit* unit = la || lb ? static_cast<TLUTProcessingUnit*>(form.Doc.Preset->CLGrid)
                                      : static_cast<TLUTProcessingUnit*>(form.Doc.Preset->ABGrid);
  GridUnitChanged(form, unit, StageVolume);
  box->update();
}

}  // namespace

void TVantorelMainForm::DoInTool(int32_t l, int32_t p, int32_t q, bool shift) {
  try {
    if (KeyStateDown(VK_CONTROL) || KeyStateDown(VK_MENU)) return;
    PullPush(*this, false, l, p, q, shift);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in DoInTool");
  }
}

void TVantorelMainForm::DoOutTool(int32_t l, int32_t p, int32_t q, bool shift) {
  try {
    if (KeyStateDown(VK_CONTROL) || KeyStateDown(VK_MENU)) return;
    PullPush(*this, true, l, p, q, shift);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in DoInTool");
  }
}

void TVantorelMainForm::DoReplaceTool(float sourceL, float sourceP, float sourceQ, float targetL, float targetP,
                                      float targetQ, const TReplaceTool& tool) {
  TDisplacementGridBox* box = ActiveGridBox;
  if (!box || !Doc.Preset) return;
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    box->MoveCellToTarget(sourceL, sourceP, sourceQ, targetL, targetP, targetQ, tool.MoveHue, tool.MoveChroma,
                          tool.MoveLuminance);
  }
  GridUnitChanged(*this, Doc.Preset->ABGrid, StageVolume);
  box->update();
}

// ---------------------------------------------------------------- drag

void TVantorelMainForm::ColorSourceMouseMove(uint32_t color, Qt::KeyboardModifiers shift, bool isTarget, int x, int y) {
  (void)shift;
  (void)isTarget;
  if (!Doc.Preset) return;
  if (EditorState.CurveToolDrag || CurveTools.ShiftToolPress) {
    if (CurveTools.ShiftToolPress) {
      const TCurveToolColor& p = CurveTools.PickedColor;
      ToolState.CurveToolSourceColor = 0xFF000000u |
                                       uint32_t(RoundHalfEven<int32_t>(std::clamp(p.R, 0.0f, 1.0f) * 255)) << 16 |
                                       uint32_t(RoundHalfEven<int32_t>(std::clamp(p.G, 0.0f, 1.0f) * 255)) << 8 |
                                       uint32_t(RoundHalfEven<int32_t>(std::clamp(p.B, 0.0f, 1.0f) * 255));
    }
    const int32_t tool = EditorTools.CurvesTATTypeRadioGroup ? EditorTools.CurvesTATTypeRadioGroup->ItemIndex() : -1;
    TEnvelopeGraphBox* box = RGBCurvesPage ? RGBCurvesPage->CurvesMRGBGraphBox : nullptr;
    const TBGRAPixel128 source = PixelOfColor(ToolState.CurveToolSourceColor);
    TBGRAPixel128 target;
    if (box && CurveToolTarget(tool, source, y - ToolState.PressY, target)) {
      const uint8_t mode =
          Doc.Preset->RGBCurves ? static_cast<uint8_t>(Doc.Preset->RGBCurves->CurveMode->Value) : uint8_t{0};
      const auto points = CurveToolPoints(source, target, mode);
      {
        const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
        for (int k = 0; k < 3 && k + 1 < box->NumberOfEnvelopes(); ++k)
          if (TEnvelopeDots* curve = box->GetEnvelope(k + 1))
            curve->AddPoint(points[static_cast<size_t>(k)][0], points[static_cast<size_t>(k)][1], 100);
        if (Doc.Preset->Chain && Doc.Preset->RGBCurves) Doc.Preset->Chain->ResetCache(Doc.Preset->RGBCurves);
        Doc.InvalidateLutStages(StageVolume);
      }
      box->update();
      Doc.UpdateImage(true, false);
    }
    return;
  }
  if (CurveTools.ToolPress) {
    // The Curves page's set-point drag: the colour under the pointer after
    // stage LUT 4 goes to the replace target.
    const uint32_t brush = Brush(*this) ? Brush(*this)->Color1() : 0;
    const TCurveToolColor target{(brush & 0xFFu) / 255.0f, ((brush >> 8) & 0xFFu) / 255.0f,
                                 ((brush >> 16) & 0xFFu) / 255.0f, 0.0f};
    CurvesSetPoint(CurveToolColorOfRGB(ThroughStageLut(color, 4) & 0xFFFFFFu), target, false);
    return;
  }
  if (ToolState.CurveSetPointDrag) {
    const uint32_t brush = Brush(*this) ? Brush(*this)->Color1() : 0;
    const TCurveToolColor target{(brush & 0xFFu) / 255.0f, ((brush >> 8) & 0xFFu) / 255.0f,
                                 ((brush >> 16) & 0xFFu) / 255.0f, 0.0f};
    CurvesSetPoint(CurveToolColorOfRGB(ThroughStageLut(color, 4) & 0xFFFFFFu), target, false);
    return;
  }
  if (ToolState.MixerDrag) {
    TMixerMatrix m;
    if (Doc.Preset->ChannelMixer && MixerDragMatrix(ToolState.Mixer, x, y, m)) {
      {
        const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
        Doc.Preset->ChannelMixer->SetMatrix(m);
      }
      ChannelMixerGridChanged();
      if (ChannelsPage) ChannelsPage->ChannelMixerDisplacementGridBox->update();
    }
    return;
  }
  if (ToolState.Mask3DDrag && CurrentPageItem() == piMask && Doc.Preset->Mask &&
      Doc.Preset->Mask->MaskType->Value == MaskChannel3DHSL) {
    const int32_t radius = CurrentToolCode() == toolMoveFour ? 1 : 0;
    const float value = KeyStateDown(VK_MENU) ? 0.0f : 1.0f;
    const TBGRAPixel128 p = PixelOfColor(color);
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      SelectHSLRegion(Doc.Preset->Mask->Mask3D, radius, radius, p.R, p.G, p.B, value, value, value, radius);
      if (Doc.PresetCalculator) Doc.PresetCalculator->MaskWorkLut.Computed = 0;
    }
    InvalidateMaskStage();
    Doc.UpdateImage(true, false);
    RedrawMaskImage();
    return;
  }
  EditorState.PickerSourceColor = color;
  if (!ToolState.PickerIsTarget) {
    const auto lut = Doc.CurrentLut();
    EditorState.PickerResultColor =
        lut && lut->HasPlanes() ? lut->ProcessColorBGRA32InGammaProfile(color | 0xFF000000u) : color;
  }
  UpdatePicker();
}

// ---------------------------------------------------------------- release

void TVantorelMainForm::ColorSourceMouseUp(uint32_t color, Qt::KeyboardModifiers shift) {
  (void)color;
  (void)shift;
  if (!Doc.Preset) return;
  const int32_t page = CurrentPageItem();
  if (page == piChannels && ToolState.MixerDrag) {
    {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      if (Doc.Preset->Chain && Doc.Preset->ChannelMixer) Doc.Preset->Chain->ResetCache(Doc.Preset->ChannelMixer);
      Doc.InvalidateLutStages(StageInput);
    }
    Doc.AddUndoStep(Tr("Change color hue/saturation with Channel Mixer"), false);
    Doc.UpdateImage(true, false);
  }
  if (page == piTransform && ToolState.ToolDragBox &&
      (ToolState.ToolDragBox == ABGridBox(0) || ToolState.ToolDragBox == ABGridBox(1))) {
    ToolState.ToolDragBox = nullptr;
    ToolState.ToolDragShift = false;
    Doc.AddUndoStep(Tr("Move A/B grid point"), false);
    Doc.UpdateImage(true, false);
  }
  if (page == piMask && Doc.Preset->Mask) {
    const int32_t channel = Doc.Preset->Mask->MaskType->Value;
    if (channel == MaskChannelHSP || channel == MaskChannelLCH) Doc.AddUndoStep(Tr("Change HSL Mask"), false);
    if (channel == MaskChannel3DHSL) Doc.AddUndoStep(Tr("Change 3D Mask"), false);
  }
  const int32_t curveTool = EditorTools.CurvesTATTypeRadioGroup ? EditorTools.CurvesTATTypeRadioGroup->ItemIndex() : -1;
  if (CurveTools.ToolPress || CurveTools.ShiftToolPress) {
    Doc.AddUndoStep(Tr("Change RGB curves ") + CurveToolName(curveTool), false);
    CurveTools.ClearFlags();
    UpdateToolCursors();
  }
  for (bool* flag : {&EditorState.CurveToolDrag, &ToolState.CurveSetPointDrag})
    if (*flag) {
      Doc.AddUndoStep(Tr("Change RGB curves ") + CurveToolName(curveTool), false);
      *flag = false;
      UpdateToolCursors();
    }
  ToolState.MixerDrag = false;
  ToolState.Mask3DDrag = false;
  ToolState.ToolDragBox = nullptr;
  ToolState.ToolDragShift = false;
}

// ---------------------------------------------------------------- swatches

void TVantorelMainForm::ColorSwatchColorMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                                  int x, int y) {
  auto* watch = dynamic_cast<TQelColorWatch*>(sender);
  if (!watch) return;
  const uint32_t color = SwapRB(watch->Color1() & 0xFFFFFFu) | 0xFF000000u;
  ColorSourceMouseDown(color, button, shift, watch->Status() == "G", x, y);
  activateWindow();
}

void TVantorelMainForm::ColorSwatchColorMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
  auto* watch = dynamic_cast<TQelColorWatch*>(sender);
  if (!watch) return;
  const uint32_t color = SwapRB(watch->Color1() & 0xFFFFFFu) | 0xFF000000u;
  EditorState.PickerSourceColor = color;
  const auto lut = Doc.CurrentLut();
  EditorState.PickerResultColor = lut && lut->HasPlanes() ? lut->ProcessColorBGRA32InGammaProfile(color) : color;
  EditorState.PickerLive = true;
  UpdatePicker();
  ColorSourceMouseMove(color, shift, watch->Status() == "G", x, y);
}

void TVantorelMainForm::ColorSwatchColorMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers shift, int, int) {
  SetColorDropTarget(nullptr);
  ColorSourceMouseUp(EditorState.PickerSourceColor, shift);
}

// ---------------------------------------------------------------- white balance

bool TVantorelMainForm::PickWhiteBalance(uint32_t color, bool runInputStages) {
  if (!Doc.Preset) return false;
  const std::string refusal = WhiteBalanceByteRefusal(color, ColorToTextFull(color & 0xFFFFFFu, 0, nullptr, 2.4f));
  if (!refusal.empty()) {
    ShowMessageProc(Tr(refusal));
    return false;
  }
  const std::array<float, 3> rgb =
      ApplyInputStagesToColor(color, runInputStages, Doc.Preset->LogDecoder, Doc.Preset->Basic, Doc.ColorSpaceContext);
  const std::string linearRefusal = WhiteBalanceLinearRefusal(rgb[0], rgb[1], rgb[2]);
  if (!linearRefusal.empty()) {
    ShowMessageProc(Tr(linearRefusal));
    return false;
  }
  ++Doc.UpdateLockCount;
  TTransformPage* ab = Pages ? Pages->Transform : nullptr;
  const TWhiteBalancePositions s = WhiteBalanceForColor(color, rgb, runInputStages, Doc.Preset->LogDecoder,
                                                        Doc.Preset->Basic, Doc.ColorSpaceContext);
  if (s.TintFailed) ShowMessageProc(Tr("Failed to set tint!"));
  const auto set = [&](TController* control, TControlledParameterSingle* p, double v) {
    if (control)
      control->SetControllerValueS(static_cast<float>(v));
    else if (p)
      p->SetValue(static_cast<float>(v));
  };
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    set(ab ? ab->TransformWhiteBalanceKnob : nullptr, Doc.Preset->Basic ? Doc.Preset->Basic->Temperature : nullptr,
        s.Temperature);
    set(ab ? ab->TransformTintKnob : nullptr, Doc.Preset->Basic ? Doc.Preset->Basic->Tint : nullptr, s.Tint);
  }
  --Doc.UpdateLockCount;
  Doc.AddUndoStep(Tr("White balance pick"), false);
  {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    if (Doc.Preset->Chain && Doc.Preset->Basic) Doc.Preset->Chain->ResetCache(Doc.Preset->Basic);
    Doc.InvalidateLutStages(StageMaskKey);
  }
  Doc.UpdateImage(true, false);
  DrawABDistribution(true);
  const auto lut = Doc.CurrentLut();
  EditorState.PickerResultColor =
      lut && lut->HasPlanes() ? lut->ProcessColorBGRA32InGammaProfile(EditorState.PickerSourceColor | 0xFF000000u)
                              : EditorState.PickerSourceColor;
  UpdatePicker();
  return true;
}

// ---------------------------------------------------------------- picker read-out

void TVantorelMainForm::UpdatePickerReadout() {
  try {
    const auto lut = Doc.CurrentLut();
    if (!lut || !lut->HasPlanes()) return;
    const uint32_t source = EditorState.PickerSourceColor;
    EditorState.PickerResultColor =
        ToolState.PickerIsTarget ? source : lut->ProcessColorBGRA32InGammaProfile(source | 0xFF000000u);
    const int32_t mode = std::clamp(ToolState.PickerMode, 0, 7);
    if (TQelColorWatch* w = ToolControls.PickerColorWatch) {
      PickerTransformsInUse = HandReadoutTransforms(*w);
      w->SetReadoutMode(mode);
      w->SetColor1Title("Src:");
      w->SetColor2Title("Res:");
      w->SetColor1(SwapRB(source & 0xFFFFFFu));
      w->SetColor2(SwapRB(EditorState.PickerResultColor & 0xFFFFFFu));
      w->SetShowSecondColorPlate(!ToolState.PickerIsTarget);
      w->SetShowSecondNumbers(!ToolState.PickerIsTarget);
    }

    const int32_t page = CurrentPageItem();
    TEnvelopeGraphBox* rgbBox = RGBCurvesPage ? RGBCurvesPage->CurvesMRGBGraphBox : nullptr;
    // Markers over the curves while the pointer is live.
    const auto clearMarkers = [](TEnvelopeGraphBox* box) {
      if (!box) return;
      for (int32_t i = 0; i < box->NumberOfEnvelopes(); ++i)
        if (TEnvelopeDots* d = box->GetEnvelope(i)) d->MarkerX = -1;
      box->update();
    };
    if (EditorState.PickerLive && page == piMask && Doc.Preset && Doc.Preset->Mask) {
      const int32_t channel = Doc.Preset->Mask->MaskType->Value;
      float v[3] = {0, 0, 0};
      if (channel == MaskChannelHSP || channel == MaskChannelLCH) {
        const std::array<float, 3> hsl = MaskChannelsOf(PixelOfColor(ThroughStageLut(source, 0)), channel);
        v[0] = hsl[0], v[1] = hsl[1], v[2] = hsl[2];
      } else {
        const TBGRAPixel128 k = PixelOfColor(ThroughStageLut(source, 0));
        v[0] = k.R, v[1] = k.G, v[2] = k.B;
      }
      for (int i = 0; i < 3; ++i)
        if (TEnvelopeGraphBox* box = MaskCurveBoxes(*this)[static_cast<size_t>(i)]) {
          if (TEnvelopeDots* d = box->GetEnvelope(box->CurrentEnvelope())) d->MarkerX = Rnd(v[i] * 16384);
          box->update();
        }
    } else if (EditorState.PickerLive && page == piCurves) {
      if (TEnvelopeGraphBox* box = rgbBox) {
        const TBGRAPixel128 k = PixelOfColor(ThroughStageLut(source, 4));
        const bool drag = EditorState.CurveToolDrag || ToolState.CurveSetPointDrag;
        for (int i = 1; i <= 3 && i < box->NumberOfEnvelopes(); ++i)
          if (TEnvelopeDots* d = box->GetEnvelope(i)) d->MarkerX = Rnd((i == 1 ? k.R : i == 2 ? k.G : k.B) * 16384);
        if (TEnvelopeDots* m = box->GetEnvelope(0))
          m->MarkerX = drag || box->CurrentEnvelope() != 0 ? -1 : Rnd(PixelLumaF(k) * 16384);
        box->update();
      }
    } else {
      for (TEnvelopeGraphBox* box : MaskCurveBoxes(*this)) clearMarkers(box);
      clearMarkers(rgbBox);
    }
    if (page == piCurves2D)
      for (TDisplacementGridBox* box : Curves2DGridBoxes())
        if (box) box->update();

    // The grid marker.
    if (ActiveGridBox && ToolState.ToolDragBox != ActiveGridBox) {
      const uint32_t m = ToolState.PickerIsTarget ? source : ThroughStageLut(source, page == piTransform ? 2 : 3);
      ModelOfColor(m, EditorState.PickerL, EditorState.PickerA, EditorState.PickerB);
      if (page == piCLGrid && CLGridPage) CLGridPage->DrawCLAxisPosition();
      const auto [la, lb] = CLGridBoxes();
      for (TDisplacementGridBox* box : {ABGridBox(0), ABGridBox(1), la, lb})
        if (box) box->update();
    }
    if (AnalyzerWindow && AnalyzerWindow->isVisible()) {
      UpdateAnalyzerWindow();
      UpdatePickerVariability();
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in UpdatePicker");
  }
}

void TVantorelMainForm::UpdatePickerVariability() {
  // The "3DLUT Statistics" page of the analyzer, from the View menu or the
  // analyzer's own switch.
  if (!AnalyzerHost().ViewPanel(TAnalyzerPanel::LutStatistics)) return;
  const auto lut = Doc.CurrentLut();
  if (!lut || !lut->HasPlanes()) return;
  // The local variability: how far the LUT's output moves in hue,
  // saturation and contrast around the picked colour, one node step apart.
  const TBGRAPixel128 p = PixelOfColor(EditorState.PickerSourceColor);
  const float step = lut->NumLevels > 1 ? 1.0f / static_cast<float>(lut->NumLevels - 1) : 0.1f;
  auto out = [&](float r, float g, float b) {
    lut->ProcessColorTetrahedralSingle(r, g, b);
    TBGRAPixel128 q;
    q.R = r, q.G = g, q.B = b;
    return q;
  };
  const TBGRAPixel128 centre = out(p.R, p.G, p.B);
  double hue = 0, sat = 0, contrast = 0;
  for (int k = 0; k < 3; ++k) {
    float v[3] = {p.R, p.G, p.B};
    v[k] = std::min(1.0f, v[k] + step);
    const TBGRAPixel128 q = out(v[0], v[1], v[2]);
    float h1 = 0, s1 = 0, l1 = 0, h0 = 0, s0 = 0, l0 = 0;
    RGBToSXYeHue(h1, s1, l1, q.R, q.G, q.B);
    RGBToSXYeHue(h0, s0, l0, centre.R, centre.G, centre.B);
    hue = std::max(hue, std::fabs(static_cast<double>(h1) - h0));
    sat = std::max(sat, std::fabs(static_cast<double>(s1) - s0));
    contrast = std::max(contrast, std::fabs(static_cast<double>(PixelLumaF(q)) - PixelLumaF(centre)) / step);
  }
  const std::string text = PickerVariabilityText(hue, sat, contrast);
  const uint32_t result = EditorState.PickerResultColor;
  if (!AnalyzerWindow) return;
  if (QLabel* label = AnalyzerWindow->VariabilityLabel()) label->setText(QString::fromStdString(text));
  if (QWidget* shape = AnalyzerWindow->StatisticShape(2)) {
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, QColor(int(result >> 16 & 0xFF), int(result >> 8 & 0xFF), int(result & 0xFF)));
    shape->setPalette(palette);
  }
  if (TAnalyzerImage* curves = AnalyzerWindow->CurvesImage()) curves->update();
}

void TVantorelMainForm::Switchpickerformat1Click() {
  ToolState.PickerMode = (ToolState.PickerMode + 1) % 8;
  if (TQelColorWatch* w = ToolControls.PickerColorWatch) w->SetReadoutMode(ToolState.PickerMode);
  UpdatePickerReadout();
}

void TVantorelMainForm::ImageWithZoom1MouseLeave() {
  EditorState.PickerLive = false;
  if (TDisplacementGridBox* box = ABGridBox(0)) box->update();
  UpdatePicker();
}

// ---------------------------------------------------------------- making the controls

namespace {

// The general tool selector: item index + 32 x sub-tool index is the tool
// code the rules read.
const std::vector<std::string>& ToolItems() {
  static const std::vector<std::string> items = {
      "Move`Move single point",
      "Four`Move four points around current color",
      "|Pull`Pull`Pull points into current color|Push`Push`Push points away from current color",
      "Marquee`Select grid points by marquee selection over image",
      "Swatch`Add color to color swatches palette",
      "|Zoom in`Zoom in`Zoom in|Zoom out`Zoom out`Zoom out|Window`Zoom window`Zoom window",
      "Alpha`Alpha channel marquee selection",
      "Chart`Color chart grid tool"};
  return items;
}

// The tool selector, the replace-tool selector, the white-balance picker
// and the image view reach the window's tool rules.
void ConnectTools(TVantorelMainForm& form, TMainFormPages& pages) {
  TEditorToolControls& t = form.EditorTools;
  TVantorelMainForm* f = &form;
  if (!t.ToolQelRadioGroup && pages.ToolsPanel) {
    auto* tools = new TQelRadioGroup(pages.ToolsPanel);
    tools->setObjectName("ToolQelRadioGroup");
    tools->SetName("ToolQelRadioGroup");
    tools->SetItems(ToolItems());
    tools->SetColumns(static_cast<int32_t>(ToolItems().size()));
    tools->SetItemIndex(toolMoveOne);
    const int32_t left = pages.CompareCheckBox ? pages.CompareCheckBox->geometry().right() + 8 : 90;
    tools->SetBounds(left, pages.CompareCheckBox ? pages.CompareCheckBox->y() : 630, 440, 24);
    tools->OnChange = [f](TController* sender) { f->ToolQelRadioGroupChange(sender); };
    t.ToolQelRadioGroup = tools;
  }
  if (TTransformPage* page = pages.Transform) {
    if (!t.ABGridTATTypeRadioGroup && page->ABGridTATTypeRadioGroup) {
      t.ABGridTATTypeRadioGroup = page->ABGridTATTypeRadioGroup;
      page->ABGridTATTypeRadioGroup->AllowAllOff = true;
      page->ABGridTATTypeRadioGroup->OnChange = [f](TController* sender) { f->ABGridTATTypeRadioGroupChange(sender); };
    }
    if (!t.WhiteBalancePickerGlyphSwitch && page->WhiteBalancePickerGlyphSwitch) {
      t.WhiteBalancePickerGlyphSwitch = page->WhiteBalancePickerGlyphSwitch;
      page->WhiteBalancePickerGlyphSwitch->OnClick = [f](TController* sender) {
        f->WhiteBalancePickerGlyphSwitchClick(sender);
      };
    }
  }
  if (TImageWithZoom* view = pages.ImageWithZoom1; view && !t.ImageWithZoom1) {
    t.ImageWithZoom1 = view;
    view->OnMouseDown = [f](TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      f->Image1MouseDown(sender, button, x, y);
    };
    view->OnMouseMove = [f](TImageWithZoom* sender, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
      f->Image1MouseMove(sender, x, y);
    };
    view->OnMouseUp = [f](TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      f->Image1MouseUp(sender, button, x, y);
    };
    view->OnSelection = [f](TImageWithZoom* sender) { f->ImageWithZoom1Selection(sender); };
  }
}

}  // namespace

void TVantorelMainForm::CreateMasterAndToolControls() {
  TMainFormPages& pages = *Pages;
  auto* hidden = new QWidget(this);
  hidden->setObjectName("HiddenPages");
  hidden->hide();
  CreateMasterPage(hidden);
  if (BrushColor) ToolControls.BrushColor = BrushColor;
  if (QWidget* panel = pages.ToolsPanel) {
    auto* brush = BrushColor ? nullptr : new TQelColorWatch(panel);
    if (brush) {
      brush->setObjectName("BrushColor");
      brush->setToolTip(QString::fromStdString(Tr("Reference color used for replace color tools")));
      brush->setGeometry(4, 660, 120, 24);
      ToolControls.BrushColor = brush;
    }
    auto* picker = new TQelColorWatch(panel);
    picker->setObjectName("PickerColorWatch");
    picker->setGeometry(130, 660, 420, 40);
    ToolControls.PickerColorWatch = picker;
  }
  QAction* item = pages.MenuView->addAction(QString::fromStdString(Tr("Switch picker format")));
  item->setShortcut(QKeySequence(Qt::Key_M));
  item->setShortcutContext(Qt::WidgetShortcut);
  QObject::connect(item, &QAction::triggered, this, [this] { Switchpickerformat1Click(); });
  ToolControls.Switchpickerformat1 = item;
  if (pages.ImageWithZoom1)
    pages.ImageWithZoom1->OnMouseLeave = [this](TImageWithZoom*) { ImageWithZoom1MouseLeave(); };
  ConnectTools(*this, pages);
  BindPresetControls();
}

void TVantorelMainForm::ApplyPickerSettings() {
  ToolState.PickerMode = std::clamp(MainSettings().PickerMode, 0, 7);
  if (TQelColorWatch* w = ToolControls.PickerColorWatch) w->SetReadoutMode(ToolState.PickerMode);
}

bool TVantorelMainForm::DoToolAction(const std::string& verb, const std::string& argument) {
  if (verb != "SELECTTOOL" || !EditorTools.ToolQelRadioGroup) return false;
  EditorTools.ToolQelRadioGroup->SetItemIndex(StrToIntLoose(argument));
  return true;
}

void TVantorelMainForm::UpdateLogSelectorCaptions() {
  // The LOG selectors' items follow the language; the choice stays.
  const auto refill = [](TController* control, const std::string& items) {
    auto* selector = dynamic_cast<TQelComboBoxController*>(control);
    if (!selector) return;
    const int32_t position = selector->SelectorPosition();
    selector->SetCaption(items);
    selector->SetSelectorPosition(position);
  };
  ++Doc.UpdateLockCount;
  if (LogPanel) {
    refill(LogPanel->InputLogComboBox, LogCurveNamesList(true) + ";" + Tr("Load Custom 1DLUT..."));
    refill(LogPanel->OutputLogComboBox, LogCurveNamesList(false));
  }
  --Doc.UpdateLockCount;
}
