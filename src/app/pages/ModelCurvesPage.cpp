/*
 * Lays out the curves page, works out the plain curve arithmetic, and runs the editor for the four
 * model curves: luminance, saturation by luma, luma by saturation, and saturation. The free
 * functions need no page and change only what they are handed; the page methods find the curves in
 * the preset, call those functions and report the result. A typical edit changes a curve, sets its
 * on/off switch, marks the LUT stages stale, records an undo step and then asks for a new picture,
 * so stale marks come before the repaint. Bulk edits run under the document's update lock, which
 * the box's change handler reads to tell them from the user's own drags. One index, 0 to 3, links
 * selector item, box envelope, preset curve and switch, so their orders must stay the same.
 */
#include "app/document/Texts.h"
#include "app/pages/ModelCurvesPage.h"

#include <QMenu>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>

#include "app/commands/CommandTable.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/CurvesPageDocument.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/CurvesPageShared.h"
#include "app/pages/WindowLayout.h"
#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images64.h"
#include "base/MiscPortable.h"
#include "base/MiscPortableGUI.h"
#include "base/Rounding.h"
#include "base/Samples.h"
#include "base/ShowMessageUniversal.h"
#include "base/UpdateLock.h"
#include "colour/ColorLab.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageStatistics.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"
#include "lut/LUTInProfile.h"
#include "matching/CurveExtraction.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"

// ---------------------------------------------------------------- layout

TCurvesPageLayout CurvesPageLayout(int32_t width, int32_t height, bool modelShown, bool rgbShown,
                                   int32_t commandRows) {
  TCurvesPageLayout l;
  l.ModelShown = modelShown;
  l.RGBShown = rgbShown;
  // Here a is the height left for a graph box and b the width of one half. With both halves shown
  // at 1000 x 600 and no command rows, a is 482 and b is 980, which then splits into two halves of
  // 480 with the second starting at 500.
  int32_t a = height - 118;
  int32_t b = width - 20;
  int32_t t = 0, c = 0;
  // The rows the command buttons need under the RGB box; the halves are
  // stacked or not by the page's own proportions all the same.
  const int32_t rows = rgbShown ? std::max(commandRows, 0) * TWindowMetrics::CommandRowPitch : 0;
  if (modelShown && rgbShown) {
    // A narrow page stacks the halves whatever its height: each box needs
    // about 700 pixels side by side to stay usable.
    if (b < a + 100 || b < 700) {
      // Stacked halves share the height after the command rows are taken off. At 600 x 600 without
      // rows, a goes from 482 to 231 and t becomes 261, one pixel below the end of the model box
      // (29 + 231 = 260).
      a = (a - rows) / 2 - 10;
      t = a + 30;
      l.Stacked = true;
    } else {
      a -= rows;
      b = b / 2 - 10;
      c = b + 20;
    }
  } else {
    a -= rows;
  }
  const int32_t boxWidth = b - 67;
  l.ModelTop = 4;
  l.ModelResetLeft = CurvesResetLeft;
  l.ModelSelectorLeft = CurvesSelectorLeft;
  l.ModelMenuLeft = b - 7;
  l.ModelBox = {75, 29, boxWidth, a};

  // The RGB positions that follow are offsets from this area's corner, so the same formulas serve
  // the stacked, side by side and single layouts.
  l.RGBArea = modelShown ? TLayoutRect{c, t, b, a + 29} : TLayoutRect{0, 0, b, a + 29};
  const int32_t L = l.RGBArea.Left, T = l.RGBArea.Top;
  l.RGBResetLeft = l.ModelResetLeft + L;
  l.RGBSelectorLeft = l.ModelSelectorLeft + L;
  l.RGBMenuLeft = L + b - 7;
  l.RGBTop = T + 4;
  l.BeforeAfter = {L + 5, T + 54, 0, 0};
  l.RGBBox = {L + 75, T + 29, boxWidth, a};
  l.ModeSwitch = {L + 5, T + 29, 65, 22};
  // A wheel is as large as a third of the box width or the box height allows, whichever is
  // smaller.
  const int32_t s = std::min(boxWidth / 3, a);
  // Multiplying before dividing keeps rounding from adding up: for a box 413 wide the wheels start
  // at offsets 0, 137 and 275, where two steps of 137 would give 274.
  for (int32_t k = 0; k < 3; ++k) l.Wheels[static_cast<size_t>(k)] = {L + 75 + k * boxWidth / 3, T + 29, s, s + 14};
  l.Rings = {L + 75, T + s + 14 + 34, boxWidth, 25};
  l.DepthTop = t + 3;
  return l;
}

// Returns the free strips for command buttons, top to bottom: the rest of the method row, the rest
// of the tools row, then full-width rows for as long as a whole button still fits above height.
// The first two strips are returned whatever the height, and a strip with no room left has width 0
// rather than a negative one.
std::vector<QRect> CurvesCommandShelves(const TCurvesPageLayout& l, int32_t methodRowUsed, int32_t height) {
  using M = TWindowMetrics;
  const int32_t left = l.RGBBox.Left, right = l.RGBBox.Left + l.RGBBox.Width;
  const int32_t bottom = l.RGBBox.Top + l.RGBBox.Height;
  const auto stretch = [&](int32_t from, int32_t top) {
    return QRect(from, top, std::max(right - from, 0), M::CommandButtonHeight);
  };
  std::vector<QRect> shelves;
  shelves.push_back(stretch(left + methodRowUsed + M::CommandButtonGap, bottom + CurvesMethodRowOffset));
  const int32_t toolsUsed = CurvesTATWidth + CurvesToolCompanions * CurvesToolCompanionPitch;
  shelves.push_back(stretch(left + toolsUsed + M::CommandButtonGap, bottom + CurvesToolsRowOffset));
  for (int32_t top = bottom + CurvesToolsRowOffset + M::CommandRowPitch; top + M::CommandButtonHeight <= height;
       top += M::CommandRowPitch)
    shelves.push_back(stretch(left, top));
  return shelves;
}

// ---------------------------------------------------------------- plain rules

void ResetModelCurve(TEnvelopeDots& curve, int32_t envelope) {
  // Envelopes 1 and 2 are reset to a flat line at ModelCurveFlatY, while 0 and 3 take the ordinary
  // reset. The index therefore has to match the curve passed in, or the curve gets the wrong
  // neutral shape.
  if (envelope == 1 || envelope == 2)
    curve.ResetFlat(ModelCurveFlatY, 2);
  else
    curve.Reset(2);
}

// Cuts the bracketed prefix off a selector item for use in undo captions: "[x12]Sat/Luma" gives
// "Sat/Luma". Text without a closing bracket is returned whole.
std::string ModelCurveNameOfItem(const std::string& itemText) {
  const size_t at = itemText.find(']');
  return at == std::string::npos ? itemText : itemText.substr(at + 1);
}

namespace {

// The chroma that falls on the right end of the saturation curve. Applying and extracting both
// scale by it, so the two directions agree.
constexpr double ChromaRange = 130.0;

// The radius (grid units) a chroma radius D takes through Curve. Past the
// curve's range (the corners of the A/B lattice lie there) the curve's end
// ratio carries on, so the identity keeps those dots where they are instead
// of pulling them in to the range's edge.
int32_t RadiusThrough(const TEnvelopeDots& curve, double d) {
  // Grid units are tenths of a chroma unit. A radius of 650 is chroma 65, half the range, so the
  // curve is read at half of MaxX; a value of 16384 there gives 10 x 130 x 0.5 = 650 again. A
  // radius of 1950 lies at 1.5 times the range and gets 1.5 times the radius of the curve's end.
  const double x = d / 10.0 / ChromaRange * TEnvelopeDots::MaxX;
  const double y = x <= TEnvelopeDots::MaxX
                       ? curve.GetValueS(static_cast<float>(x))
                       : curve.GetValueS(float(TEnvelopeDots::MaxX)) * x / TEnvelopeDots::MaxX;
  return RoundHalfEven<int32_t>(10.0 * ChromaRange * y / 32768.0);
}

template <class Fn>
void ForEachDot(T2DEnvelopeDots& grid, Fn fn) {
  for (auto& row : grid.Dots)
    for (TDotPoint& dot : row) fn(dot);
}

}  // namespace

// Moves each dot of the lattice to the radius the curve gives for its present one. The chroma
// argument always holds the dot being worked on, so after a failure the caller can report where it
// stopped.
bool ApplySaturationCurveToGrid(const TEnvelopeDots& satSat, T2DEnvelopeDots& grid, double& chroma) {
  try {
    ForEachDot(grid, [&](TDotPoint& dot) {
      const int32_t d = dot.Distance();
      chroma = d / 10.0;
      const int32_t radius = RadiusThrough(satSat, d);
      // Setting the radius it has already would only add rounding noise.
      if (radius != d) dot.SetDistance(static_cast<float>(radius));
      // Dots whose radius did not change are pinned as well, so the whole lattice counts as set
      // after this pass.
      dot.Pinned = 1;
    });
  } catch (const std::exception&) {
    // Nothing is rolled back: dots handled before the exception keep their new radius.
    return false;
  }
  return true;
}

// Measures how much the grids raise saturation, stores that as the curve, then takes the same
// amount out of the grids. Both lists may hold null entries, which are skipped, and they may name
// the same lattices, so all measuring has to be finished before the first dot is rewritten.
bool ExtractSaturationCurveFromGrids(const std::vector<const T2DEnvelopeDots*>& measure,
                                     const std::vector<T2DEnvelopeDots*>& rewrite, TEnvelopeDots& satSat,
                                     int32_t& index) {
  // Cleared before the try block, so that a failure in the reset reports point 0. Afterwards it
  // follows the curve point in work, and it equals the point count once the measuring is done.
  index = 0;
  try {
    satSat.Reset(16);
    {
      const TEnvelopeDots::TEditScope edit(satSat);
      // Each curve point stands for a circle of chroma r around the neutral centre, from 0 at the
      // left to 130 at the right.
      for (index = 0; index < satSat.Count(); ++index) {
        const double r = satSat.Point(index).X / double(TEnvelopeDots::MaxX) * ChromaRange;
        double largest = 0;
        for (const T2DEnvelopeDots* grid : measure) {
          if (!grid) continue;
          // The circle is sampled in 32 directions, 11.25 degrees apart. Interpolation writes the
          // mapped position back into x and y, and the largest radius found over the directions
          // and grids is kept.
          for (int32_t k = 0; k < 32; ++k) {
            const double angle = k / 32.0 * 2.0 * std::numbers::pi;
            float x = static_cast<float>(r * 10.0 * std::cos(angle));
            float y = static_cast<float>(r * 10.0 * std::sin(angle));
            float z = 0;
            grid->Interpolation(x, y, z);
            largest = std::max(largest, std::hypot(double(x), double(y)) / 10.0);
          }
        }
        // Chroma is turned into curve units: a largest radius of 65 becomes 16384. Results beyond
        // the range are held at MaxY.
        satSat.Point(index).Y =
            std::clamp(RoundHalfEven<int32_t>(largest / ChromaRange * 32768.0), 0, TEnvelopeDots::MaxY);
      }
      satSat.Recalc();
    }
    // With its axes swapped the extracted curve undoes itself. Running the dots through this
    // inverse removes from the grids what the curve now holds, so the saturation change is not
    // applied twice.
    TEnvelopeDots inverse;
    inverse.CopyFrom(&satSat);
    inverse.SwapXY();
    for (T2DEnvelopeDots* grid : rewrite) {
      if (!grid) continue;
      ForEachDot(*grid, [&](TDotPoint& dot) {
        const int32_t d = dot.Distance();
        const int32_t radius = RadiusThrough(inverse, d);
        if (radius != d) dot.SetDistance(static_cast<float>(radius));
        dot.Pinned = 1;
      });
      grid->FixGridSavingAngle();
      grid->InterpolateUntouchedDots();
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Builds a luminance curve from two pictures compared pixel by pixel at the same index. Source
// pixels are sorted into 16 lightness bins, each bin averages the ratio of new to old lightness,
// and the averages become curve points. If the sizes differ, only the common number of pixels is
// read.
void MakeLuminanceCurveFromImages(const TImage64& before, const TImage64& after, TEnvelopeDots& curve) {
  std::array<double, 16> sum{}, count{};
  const int64_t n = std::min(before.Size, after.Size);
  for (int64_t i = 0; i < n; ++i) {
    const TRGBAPixel64& p = before.Data[i];
    // Fully transparent source pixels take no part in the averages.
    if (p.A == 0) continue;
    const TRGBAPixel64& q = after.Data[i];
    float lb = 0, la = 0, a = 0, b = 0;
    RGBToLab(lb, a, b, p.R / 65535.0f, p.G / 65535.0f, p.B / 65535.0f);
    RGBToLab(la, a, b, q.R / 65535.0f, q.G / 65535.0f, q.B / 65535.0f);
    // Lightness 50 falls into bin 8. Lightness 100 would round to 16 and is held in the last bin,
    // 15.
    const auto k = static_cast<size_t>(std::clamp(RoundHalfEven<int32_t>(16.0 * lb / 100.0), 0, 15));
    // The divisor is at least 1, so nearly black pixels cannot produce huge ratios or a division
    // by zero.
    const double unprocessed = std::max(double(lb), 1.0);
    sum[k] += (la / 100.0) / (unprocessed / 100.0);
    count[k] += 1;
  }
  TEnvelopeDots work;
  work.Reset(2);
  // Bin 0 is left out, because its point would lie at x = 0 and come out as 0 whatever the ratio;
  // empty bins are left out because they have no average. For bin 8 with a mean ratio of 1.2, x is
  // 8/15 and y is 0.64, stored as 20972.
  for (size_t k = 1; k < 16; ++k) {
    if (count[k] <= 0) continue;
    const double x = k / 15.0;
    work.AddPoint(RoundHalfEven<int32_t>(x * TEnvelopeDots::MaxX), RoundHalfEven<int32_t>(x * sum[k] / count[k] * 32768.0),
                  100);
  }
  work.SmoothXY();
  // The points so far lead from source lightness to processed lightness. Swapping the axes makes
  // the curve lead back from processed to source, and smoothing on both sides of the swap evens
  // out the curve along each axis.
  work.SwapXY();
  work.SmoothXY();
  work.ThinOut();
  curve.CopyFrom(&work);
  curve.Bipolar = 0;
}

// Draws a framed grey ramp and grades only its lower half, so the untouched and the graded greys
// lie one above the other. The picture must already be allocated; one without data or size is left
// alone.
void MakeRingsRailPicture(const T1DLut& lut, TImage32& picture) {
  const int32_t w = picture.Width, h = picture.Height;
  if (!picture.Data || w < 1 || h < 1) return;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      // The ramp runs from 0 at the left edge to 255 at the right. The max keeps a picture one
      // pixel wide from dividing by zero.
      const auto v = static_cast<uint32_t>(x * 255 / std::max(w - 1, 1));
      // Alpha marks the pixels the LUT grades: the lower half inside the frame.
      const bool graded = !frame && y >= h / 2 && y <= h - 2;
      // The OR terms belong to the second branch only, since the conditional operator binds more
      // loosely: frame pixels are plain 0x606060 with alpha 0, so the LUT leaves them out.
      picture.Data[static_cast<int64_t>(y) * w + x] =
          frame ? 0x606060u : (graded ? 0xFF000000u : 0u) | v << 16 | v << 8 | v;
    }
  lut.ProcessImage(picture, picture, false);
  // Alpha served as the grading mask up to here. It may be made opaque only after the LUT has run,
  // or the upper half and the frame would be graded too.
  for (int64_t i = 0; i < picture.Size; ++i) picture.Data[i] |= 0xFF000000u;
}

std::string WheelChangeStepName(int32_t mode, int32_t wheel) {
  static const char* const threeWay[3] = {"Change Offset ring", "Change Gamma ring", "Change Gain ring"};
  static const char* const zones[3] = {"Change Shadows ring", "Change Midtones ring", "Change Highlights ring"};
  // A wheel number outside 0 to 2 takes the nearest name instead of reading past the arrays. Mode
  // 7 uses the offset, gamma and gain names, and the other modes share the tonal zone names.
  const auto i = static_cast<size_t>(std::clamp(wheel, 0, 2));
  return Tr(mode == 7 ? threeWay[i] : zones[i]);
}

// ---------------------------------------------------------------- the page

namespace {

// Every edit of the curves makes the grade stale from the mask key on.
constexpr int32_t ModelCurvesStage = StageMaskKey;

template <auto Member>
TBinding ModelCurvesRow(TBoundControl control, const char* parameter) {
  // The unit and the stale stage are the same for all model curve rows, so the binding table gives
  // only the member, its control and its name.
  return UnitRow<&TVantorelPreset::ModelCurves, Member>(control, parameter, ModelCurvesStage);
}

}  // namespace

// The controls are made first because the binding rows copy the pointers to the box and the
// selector.
TModelCurvesPage::TModelCurvesPage(const TPageContext& context, QWidget* parent) : TPage(context, parent) {
  resize(520, 330);
  CreateSelector();
  CreateCurveBox();
  CreateCurvesMenu();
  TEnvelopeGraphBox* box = CurvesSaturationLuminanceGraphBox;
  using U = TModelCurvesAdjustments;
  // Slot and item numbers repeat the order used by Curve and SetSwitch. A curve moved here has to
  // move there and in the selector's items as well.
  FBindings = {
      ModelCurvesRow<&U::Luminance>(TCurveSlot{box, 0}, "Luminance"),
      ModelCurvesRow<&U::SatLuma>(TCurveSlot{box, 1}, "SatLuma"),
      ModelCurvesRow<&U::LumaSat>(TCurveSlot{box, 2}, "LumaSat"),
      ModelCurvesRow<&U::Saturation>(TCurveSlot{box, 3}, "Saturation"),
      ModelCurvesRow<&U::LuminanceCurveEnabled>(TItemSwitch{SatLumRadioGroup, 0}, "LuminanceCurveEnabled"),
      ModelCurvesRow<&U::SatLumaCurveEnabled>(TItemSwitch{SatLumRadioGroup, 1}, "SatLumaCurveEnabled"),
      ModelCurvesRow<&U::LumaSatCurveEnabled>(TItemSwitch{SatLumRadioGroup, 2}, "LumaSatCurveEnabled"),
      ModelCurvesRow<&U::SaturationCurveEnabled>(TItemSwitch{SatLumRadioGroup, 3}, "SaturationCurveEnabled"),
  };
}

// The reset button and the curve selector.
void TModelCurvesPage::CreateSelector() {
  CurvesSaturationLuminocityResetButton = new TGlyphSwitch(this);
  CurvesSaturationLuminocityResetButton->setObjectName("CurvesSaturationLuminocityResetButton");
  CurvesSaturationLuminocityResetButton->setGeometry(CurvesResetLeft, 4, CurvesButtonSize, CurvesButtonSize);
  CurvesSaturationLuminocityResetButton->setToolTip(QString::fromStdString(Tr("Reset Luminance and Saturation curves")));

  SatLumRadioGroup = new TQelRadioGroup(this);
  SatLumRadioGroup->setObjectName("SatLumRadioGroup");
  SatLumRadioGroup->setGeometry(CurvesSelectorLeft, 4, CurvesSelectorWidth, CurvesSelectorHeight);
  SatLumRadioGroup->SetColumns(4);
  SatLumRadioGroup->SetItems({"[x11]Luminance", "[x12]Sat/Luma", "[x91]Luma/Sat", "[x66]Sat/Sat"});
  // The first item is chosen before OnChange is attached, because that handler uses the curves'
  // box, which CreateCurveBox makes only later.
  SatLumRadioGroup->SetItemIndex(0);

  SatLumRadioGroup->OnChange = [this](TController*) { SatLumRadioGroupChange(); };
  SatLumRadioGroup->OnClick = [this](TController*) { SatLumRadioGroupClick(); };
  SatLumRadioGroup->SetOnSwitchChange([this](TController*) { SatLumRadioGroupSwitchChange(); });
  SatLumRadioGroup->SetOnSwitchClick([this](TController* s) { SatLumRadioGroupSwitchClick(s); });
  CurvesSaturationLuminocityResetButton->OnClick = [this](TController*) {
    CurvesSaturationLuminocityResetButtonClick();
  };
}

// The curves' box and what its mouse and keys do.
void TModelCurvesPage::CreateCurveBox() {
  CurvesSaturationLuminanceGraphBox = new TEnvelopeGraphBox(this);
  CurvesSaturationLuminanceGraphBox->setObjectName("CurvesSaturationLuminanceGraphBox");
  CurvesSaturationLuminanceGraphBox->setGeometry(75, 29, 300, 300);
  CurvesSaturationLuminanceGraphBox->SetNumberOfEnvelopes(4);
  CurvesSaturationLuminanceGraphBox->SetColor(2631720);
  CurvesSaturationLuminanceGraphBox->SetShowDiagonal(true);
  CurvesSaturationLuminanceGraphBox->ShowNumbers = false;
  CurvesSaturationLuminanceGraphBox->SetLineColor(11579568);
  CurvesSaturationLuminanceGraphBox->RulerColor = 3289650;
  CurvesSaturationLuminanceGraphBox->SetNumberOfButtons(0);
  CurvesSaturationLuminanceGraphBox->SetBipolar(false);
  CurvesSaturationLuminanceGraphBox->SetCurrentEnvelope(0);

  TEnvelopeGraphBox* box = CurvesSaturationLuminanceGraphBox;
  box->OnChange = [this](TEnvelopeGraphBox*) { CurvesSaturationLuminanceGraphBoxChange(); };
  box->OnChangeEnd = [this](TEnvelopeGraphBox*) { CurvesSaturationLuminanceGraphBoxChangeEnd(); };
  box->OnChangeUndone = [this](TEnvelopeGraphBox*) { CurvesSaturationLuminanceGraphBoxChangeUndone(); };
  // The box is announced as the active one before the press is looked at for an Alt preview.
  box->OnMouseDown = [this](TEnvelopeGraphBox*, Qt::KeyboardModifiers keys, int, int) {
    CurvesSaturationLuminanceGraphBoxClick();
    GraphBoxMouseDown(keys.testFlag(Qt::AltModifier), keys.testFlag(Qt::ShiftModifier));
  };
  box->OnMouseMove = [this](TEnvelopeGraphBox*, Qt::KeyboardModifiers keys, int, int) {
    GraphBoxMouseMove(keys.testFlag(Qt::AltModifier), keys.testFlag(Qt::ShiftModifier));
  };
  box->OnMouseUp = [this](TEnvelopeGraphBox*, Qt::KeyboardModifiers, int, int) { GraphBoxMouseUp(); };
  // Press and release share one handler. It ignores which key it was and looks only at the state
  // of Alt and Shift.
  const auto key = [this](TEnvelopeGraphBox*, int, Qt::KeyboardModifiers keys) {
    GraphBoxKeyChange(keys.testFlag(Qt::AltModifier), keys.testFlag(Qt::ShiftModifier));
  };
  box->OnKeyDown = key;
  box->OnKeyUp = key;
}

// The menu switch, the target tools' selector and the curves' menu.
void TModelCurvesPage::CreateCurvesMenu() {
  CurvesPopupMenuGlyphSwitch = new TGlyphSwitch(this);
  CurvesPopupMenuGlyphSwitch->setObjectName("CurvesPopupMenuGlyphSwitch");
  CurvesPopupMenuGlyphSwitch->setGeometry(400, 4, CurvesButtonSize, CurvesButtonSize);

  ModelCurvesTATTypeRadioGroup = new TQelRadioGroup(this);
  ModelCurvesTATTypeRadioGroup->setObjectName("ModelCurvesTATTypeRadioGroup");
  ModelCurvesTATTypeRadioGroup->SetItems({"", "", "", "", ""});
  // Index -1 means that no target tool is chosen. The group stays hidden and only holds the
  // choice, which its change handler passes on as a signal.
  ModelCurvesTATTypeRadioGroup->SetItemIndex(-1);
  ModelCurvesTATTypeRadioGroup->hide();

  CurvesPopupMenu = new QMenu(this);
  CurvesPopupMenu->setObjectName("CurvesPopupMenu");
  const auto item = [this](const char* name, const char* caption, std::function<void()> run) {
    // The command's identifier is the menu name plus the item's own, for example
    // "CurvesPopupMenu.Resetall". Two items with the same name would share an identifier.
    Context.Commands.Add(CurvesPopupMenu,
                         {std::string("CurvesPopupMenu.") + name, caption, {}, false, false, {}, std::move(run)});
  };
  item("Resetall", "Reset all", [this] { ResetLabCurvesMenuItemClick(); });
  item("EqualizeLuminancecurve", "Equalize Luminance curve", [this] { EqualizeLuminancecurve1Click(); });
  item("SwapLuminanceMastercurves", "Swap Luminance / Master curves", [this] { SwapLuminanceMasterCurves1Click(); });
  item("Removeluminanceshelfareas", "Remove luminance shelf areas", [this] { RemoveLuminanceShelves1Click(); });
  item("ApplySaturationcurvetoABgrid", "Apply Saturation curve to A/B grid",
       [this] { CurvesMenuApplySaturationcurvetoABgridClick(); });
  item("ExtractSaturationcurvefromABgrid", "Extract Saturation curve from A/B grid",
       [this] { ExtractSaturationcurvefromABgrid1Click(); });
  CurvesPopupMenu->addSeparator();
  // Loading and saving a single curve is not done by the page; it only sends the request.
  item("Loadsinglecurve", "Load single curve...", [this] { emit LoadSingleCurveRequested(); });
  item("Savesinglecurve", "Save single curve...", [this] { emit SaveSingleCurveRequested(); });

  CurvesPopupMenuGlyphSwitch->OnClick = [this](TController*) {
    CurvesPopupMenu->popup(CurvesPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, CurvesPopupMenuGlyphSwitch->height())));
  };
  ModelCurvesTATTypeRadioGroup->OnChange = [this](TController*) { ModelCurvesTATTypeRadioGroupChange(); };
}

TModelCurvesPage::~TModelCurvesPage() = default;

// ---- the document

TModelCurvesAdjustments* TModelCurvesPage::ModelUnit() const {
  // Looked up in the current preset on each call instead of being kept, so a change of preset
  // cannot leave an old pointer behind. The result is null without a preset.
  return Context.Doc.Preset ? Context.Doc.Preset->ModelCurves : nullptr;
}

TRGBCurvesAdjustments* TModelCurvesPage::RGBUnit() const {
  return Context.Doc.Preset ? Context.Doc.Preset->RGBCurves : nullptr;
}

// Index 0 gives the highlights lattice and any other index the shadows one. The pointer still
// belongs to the grid parameter, and it is null when a link on the way is missing.
T2DEnvelopeDots* TModelCurvesPage::ABGrid(int32_t index) const {
  TVantorelPreset* p = Context.Doc.Preset.get();
  if (!p || !p->ABGrid) return nullptr;
  TControlledParameterGrid* g = index == 0 ? p->ABGrid->Highlights : p->ABGrid->Shadows;
  return g ? g->Lattice.get() : nullptr;
}

bool TModelCurvesPage::ABDoubleOn() const {
  TVantorelPreset* p = Context.Doc.Preset.get();
  return p && p->ABGrid && p->ABGrid->Double->GetBoolean();
}

// Only stores what to preview. The caller has to ask for a new picture before anything shows.
void TModelCurvesPage::SetPreview(uint8_t step, int32_t position) {
  Context.Doc.PreviewStep = step;
  Context.Doc.PreviewPosition = position;
}

// Fills image with a copy of the source view as it looks after stage 2, ready for the lightness
// histogram. It works on a copy because the LUT runs in place and the document's own picture must
// not change. Without a LUT for that stage the plain copy is the result; false means there is no
// picture or no memory for it.
bool TModelCurvesPage::EqualizeSource(TImage32& image) {
  TVantorelDocument& doc = Context.Doc;
  const TImage32& view = doc.SourceImage.Image32;
  if (!view.Data || view.Size <= 0 || !TImage32::Alloc(image, view.Width, view.Height)) return false;
  TImage32::Copy(image, view);
  // The calculator stays paused until the function returns, which covers both fetching the LUT and
  // running it.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  if (const T3DLut* lut = ComputedStageLut(doc, 2)) ProcessImageInProfile(*lut, image, image, false);
  return true;
}

// Delivers the processing picture and the same picture after stage 4, in equal sizes, so that
// MakeLuminanceCurveFromImages can pair their pixels. Without a LUT the second is a copy of the
// first, which makes every lightness ratio even.
bool TModelCurvesPage::LuminanceSource(TImage64& before, TImage64& after) {
  TVantorelDocument& doc = Context.Doc;
  if (!ProcessingImage64(doc, before) || !TImage64::Alloc(after, before.Width, before.Height)) return false;
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  if (const T3DLut* lut = ComputedStageLut(doc, 4))
    lut->ProcessImage64OnWorkers(before, after, false);
  else
    std::memcpy(after.Data, before.Data, static_cast<size_t>(before.Size) * sizeof(TRGBAPixel64));
  return true;
}

// ---- the curves

TEnvelopeDots* TModelCurvesPage::Curve(int32_t i) const {
  TModelCurvesAdjustments* u = ModelUnit();
  if (!u || i < 0 || i > 3) return nullptr;
  // Index order of the four curves. A number outside 0 to 3, a missing unit or a missing parameter
  // gives null, and callers have to check for it.
  const std::array<TControlledParameterCurve*, 4> c{u->Luminance, u->SatLuma, u->LumaSat, u->Saturation};
  return c[static_cast<size_t>(i)] ? c[static_cast<size_t>(i)]->Dots.get() : nullptr;
}

// Sets the button and the preset's parameter together so that they cannot drift apart. The item is
// not checked and must lie in 0 to 3. The parameter is written only if it differs, which avoids
// needless changes.
void TModelCurvesPage::SetSwitch(int32_t item, bool on) {
  SatLumRadioGroup->SetButtonState(item, on);
  if (TModelCurvesAdjustments* u = ModelUnit()) {
    const std::array<TControlledParameterInteger*, 4> p{u->LuminanceCurveEnabled, u->SatLumaCurveEnabled,
                                                        u->LumaSatCurveEnabled, u->SaturationCurveEnabled};
    TControlledParameterInteger* s = p[static_cast<size_t>(item)];
    if (s && s->GetBoolean() != on) s->SetBoolean(on);
  }
}

void TModelCurvesPage::ResetModelCurves() {
  // The order the unit keeps its curves in the preset.
  for (int32_t i : {0, 1, 3, 2})
    if (TEnvelopeDots* c = Curve(i)) ResetModelCurve(*c, i);
  // The curves are switched off once they are neutral. Marking stages stale, the undo step and the
  // update lock are left to the callers.
  for (int32_t i = 0; i < 4; ++i) SetSwitch(i, false);
}

void TModelCurvesPage::EditLuminanceCurve() {
  SatLumRadioGroup->SetItemIndex(0);
  CurvesSaturationLuminanceGraphBox->SetCurrentEnvelope(0);
  CurvesSaturationLuminanceGraphBox->setFocus();
  emit CurveBoxActivated(CurvesSaturationLuminanceGraphBox);
}

// ---- the selector

void TModelCurvesPage::SatLumRadioGroupChange() {
  // Without a chosen item the box keeps the envelope it shows, but the histograms are refreshed
  // all the same.
  const int32_t i = SatLumRadioGroup->ItemIndex();
  if (i >= 0 && i <= 3) CurvesSaturationLuminanceGraphBox->SetCurrentEnvelope(i);
  emit HistogramsStale();
}

void TModelCurvesPage::SatLumRadioGroupClick() { CurvesSaturationLuminanceGraphBox->setFocus(); }

void TModelCurvesPage::SatLumRadioGroupSwitchChange() {
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfToolsPage);
}

// Handles a click on one of the four switches: Ctrl resets the curve and turns it off, Shift
// smooths it and turns it on, and a plain click keeps the new state. Ctrl is tested first, so it
// wins when both keys are down.
void TModelCurvesPage::SatLumRadioGroupSwitchClick(TController* sender) {
  int32_t item = -1;
  for (int32_t i = 0; i < 4; ++i)
    if (sender == SatLumRadioGroup->GetSwitchControl(i)) item = i;
  if (item < 0) return;
  const std::string name = ModelCurveNameOfItem(SatLumRadioGroup->Items()[static_cast<size_t>(item)]);
  TEnvelopeDots* curve = Curve(item);
  if (IsCtrlDown()) {
    {
      // While the lock is held, the box's change handler leaves the switches alone, so a change of
      // the curve cannot turn on the switch that is being cleared here.
      const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
      if (curve) ResetModelCurve(*curve, item);
      SetSwitch(item, false);
    }
    Context.Doc.InvalidateLutStages(ModelCurvesStage);
    Context.Doc.AddUndoStep(Tr("Reset ") + name + Tr(" curve"), false);
  } else if (IsShiftDown()) {
    {
      const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
      if (curve) {
        curve->SmoothXY();
        curve->ThinOut();
      }
      SetSwitch(item, true);
    }
    Context.Doc.InvalidateLutStages(ModelCurvesStage);
    Context.Doc.AddUndoStep(Tr("Smooth ") + name + Tr(" curve"), false);
  } else {
    emit CurvesPageSwitchSet(true);
    // The click has toggled the switch already; the step names its new state.
    const bool on = SatLumRadioGroup->GetButtonState(item);
    // The button already shows the new state; this call carries it over into the preset.
    SetSwitch(item, on);
    Context.Doc.InvalidateLutStages(ModelCurvesStage);
    Context.Doc.AddUndoStep(Tr(on ? "Turn on " : "Turn off ") + name + Tr(" curve"), false);
  }
  CurvesSaturationLuminanceGraphBox->update();
  Context.Doc.UpdateImage(true, false);
}

// ---- the box

void TModelCurvesPage::CurvesSaturationLuminanceGraphBoxClick() {
  emit CurveBoxActivated(CurvesSaturationLuminanceGraphBox);
}

// Runs for each change in the box, during a drag and once more at its end. The state of
// DocumentUnchanged is kept at the first change of a drag; the test asks whether a value is
// stored, so a stored false also counts and later moves do not overwrite it.
void TModelCurvesPage::CurvesSaturationLuminanceGraphBoxChange() {
  if (CurvesSaturationLuminanceGraphBox->Dragging() && !FUnchangedBeforeDrag)
    FUnchangedBeforeDrag = Context.Doc.DocumentUnchanged;
  // Only a change made outside the lock, as by the user's drag, turns the curve and the curves
  // page on.
  if (Context.Doc.UpdateLockCount == 0) {
    SetSwitch(std::clamp(CurvesSaturationLuminanceGraphBox->CurrentEnvelope(), 0, 3), true);
    emit CurvesPageSwitchSet(true);
  }
  CurvesSaturationLuminanceGraphBox->update();
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  Context.Doc.UpdateImage(true, false);
}

// Hands on the unchanged state from before the drag, so that a cancelled drag need not leave the
// document marked as changed. If nothing was stored, the present state is used.
void TModelCurvesPage::CurvesSaturationLuminanceGraphBoxChangeUndone() {
  const bool unchanged = FUnchangedBeforeDrag.value_or(Context.Doc.DocumentUnchanged);
  FUnchangedBeforeDrag.reset();
  emit CurveDragUndone(unchanged);
}

void TModelCurvesPage::CurvesSaturationLuminanceGraphBoxChangeEnd() {
  FUnchangedBeforeDrag.reset();
  CurvesSaturationLuminanceGraphBoxChange();
  const int32_t i = std::clamp(CurvesSaturationLuminanceGraphBox->CurrentEnvelope(), 0, 3);
  const TEnvelopeDots* c = Curve(i);
  const std::string name = ModelCurveNameOfItem(SatLumRadioGroup->Items()[static_cast<size_t>(i)]);
  // The step's name is built from the selected point and from whether a point was removed; -1
  // stands for no curve.
  Context.Doc.AddUndoStep(
      CurveChangeStepName(name, c ? c->SelectedIndex : -1, CurvesSaturationLuminanceGraphBox->RemovedPoint()), false);
}

bool TModelCurvesPage::DraggingBox() const { return CurvesSaturationLuminanceGraphBox->Dragging(); }

void TModelCurvesPage::SetPreviewFromSelection() {
  const TEnvelopeDots* c = CurvesSaturationLuminanceGraphBox->CurrentDots();
  const int32_t x = c ? c->SelectedX() : 0;
  // The position is the selected point's place along the curve in percent, so a point at half of
  // MaxX gives 50. Without a curve it is 0.
  SetPreview(psModelCurves, x * 100 / TEnvelopeDots::MaxX);
}

void TModelCurvesPage::GraphBoxMouseDown(bool alt, bool shift) {
  if (!alt || shift) return;
  SetPreviewFromSelection();
  Context.Doc.UpdateImage(true, false);
}

void TModelCurvesPage::GraphBoxMouseMove(bool alt, bool shift) {
  // The preview follows the pointer only while the box is being dragged with Alt down and Shift
  // up.
  if (alt && !shift && DraggingBox()) {
    SetPreviewFromSelection();
    Context.Doc.UpdateImage(true, false);
  } else if (Context.Doc.PreviewStep != 0) {
    SetPreview(psNone, 0);
  }
}

void TModelCurvesPage::GraphBoxKeyChange(bool alt, bool shift) {
  const uint8_t before = Context.Doc.PreviewStep;
  if (alt && !shift && DraggingBox())
    SetPreviewFromSelection();
  else
    SetPreview(psNone, 0);
  // Compares the step and not the position, so holding Alt through repeated key events does not
  // make the picture again each time.
  if (Context.Doc.PreviewStep != before) Context.Doc.UpdateImage(true, false);
}

void TModelCurvesPage::GraphBoxMouseUp() {
  if (Context.Doc.PreviewStep == 0) return;
  SetPreview(psNone, 0);
  // Leaving a preview marks stages stale from StageInput, whereas the curve edits on this page
  // start from the mask key.
  Context.Doc.InvalidateLutStages(StageInput);
  Context.Doc.UpdateImage(true, false);
}

// ---- target tools of the model curves

void TModelCurvesPage::ModelCurvesTATTypeRadioGroupChange() {
  const int32_t i = ModelCurvesTATTypeRadioGroup->ItemIndex();
  // Index -1 is let through on purpose, since it tells the listeners that the tool was put away.
  if (i < -1) return;
  emit TargetToolChanged(i);
}

// ---- resets and the menu

void TModelCurvesPage::CurvesSaturationLuminocityResetButtonClick() {
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    ResetModelCurves();
  }
  CurvesSaturationLuminanceGraphBox->update();
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  Context.Doc.AddUndoStep(Tr("Reset Model curves"), false);
  Context.Doc.UpdateImage(true, false);
}

// Resets the model curves and the RGB blend depth. It can also run inside a larger operation that
// holds the update lock: then the stages still go stale and the distribution flags are raised, but
// the undo step and the repaint are left to the outer operation.
void TModelCurvesPage::ResetLabCurvesMenuItemClick() {
  bool outermost = false;
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    // Read while the guard is alive and kept for later, because the decision is needed after the
    // guard is gone.
    outermost = lock.Outermost();
    ResetModelCurves();
    // The RGB blend depth goes back to 100 (the parameter's neutral 0.5).
    if (TRGBCurvesAdjustments* u = RGBUnit())
      if (u->RGBDepth->Value != 0.5f) u->RGBDepth->SetValue(0.5f);
  }
  CurvesSaturationLuminanceGraphBox->update();
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  if (outermost) {
    Context.Doc.AddUndoStep(Tr("Model Curves Reset"), false);
    Context.Doc.UpdateImage(true, false);
  }
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfABPage);
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfCLPage);
}

void TModelCurvesPage::EqualizeLuminancecurve1Click() {
  TEnvelopeDots* luminance = Curve(0);
  try {
    TImage32Holder image;
    // The histograms are built only if there is a curve to fill and a source picture to read.
    if (luminance && EqualizeSource(image.I)) {
      TSample32Holder lightness, chroma, chromaHistogram;
      TSample32::Alloc(lightness.I, 64);
      TSample32::Alloc(chroma.I, 64);
      TSample32::Alloc(chromaHistogram.I, 64);
      for (TSample32* h : {&lightness.I, &chroma.I, &chromaHistogram.I})
        if (h->Data) std::fill(h->Data, h->Data + h->Count, 0.0f);
      // Only the lightness histogram shapes the curve afterwards. The lift that follows turns a
      // bin of 0.5 into about 0.51 and leaves 1 at 1 and an empty bin at 0.
      CalcLightnessChromaHistograms(image.I, lightness.I, chroma.I, false, chromaHistogram.I);
      // Lifting every used bin keeps sparse levels from pulling the curve flat.
      for (int32_t k = 0; k < lightness.I.Count; ++k)
        if (lightness.I.Data[k] != 0) lightness.I.Data[k] = (lightness.I.Data[k] + 0.02f) / 1.02f;
      const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
      EqualizeHistogramByCurve(lightness.I, *luminance, 0, false, CurvesDegradeLevels(), 255);
    }
  } catch (const std::exception&) {
    ShowMessageLogged("Vantorel Pro: Exception in EqualizeLuminanceCurve");
  }
  SetSwitch(0, true);
  emit CurvesPageSwitchSet(true);
  CurvesSaturationLuminanceGraphBox->update();
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  Context.Doc.AddUndoStep(Tr("Equalize Luminance curve"), false);
  Context.Doc.UpdateImage(true, false);
}

void TModelCurvesPage::SwapLuminanceMasterCurves1Click() {
  TEnvelopeDots* luminance = Curve(0);
  TRGBCurvesAdjustments* u = RGBUnit();
  TEnvelopeDots* master = u && u->Master ? u->Master->Dots.get() : nullptr;
  // Both curves are needed for a swap; if one is missing, nothing changes and no undo step is
  // made.
  if (!luminance || !master) return;
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    // The contents change places through a third curve, while each Dots object stays with its own
    // parameter, so pointers to them remain valid.
    TEnvelopeDots temporary;
    temporary.CopyFrom(master);
    master->CopyFrom(luminance);
    luminance->CopyFrom(&temporary);
  }
  CurvesSaturationLuminanceGraphBox->update();
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  Context.Doc.AddUndoStep(Tr("Swap Master and Luminance curves"), false);
  Context.Doc.UpdateImage(true, false);
}

void TModelCurvesPage::RemoveLuminanceShelves1Click() {
  if (TEnvelopeDots* luminance = Curve(0)) {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    luminance->SimplifyCollinear();
  }
  CurvesSaturationLuminanceGraphBox->update();
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  Context.Doc.AddUndoStep(Tr("Remove Luminance curve shelf areas"), false);
  Context.Doc.UpdateImage(true, false);
}

void TModelCurvesPage::CurvesMenuApplySaturationcurvetoABgridClick() {
  TEnvelopeDots* satSat = Curve(3);
  double chroma = 0;
  bool ok = satSat != nullptr;
  if (satSat) {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    // Both lattices get their new radii before either is interpolated, and the first failure stops
    // the remaining work.
    for (int32_t g = 0; g < 2 && ok; ++g)
      if (T2DEnvelopeDots* grid = ABGrid(g)) ok = ApplySaturationCurveToGrid(*satSat, *grid, chroma);
    for (int32_t g = 0; g < 2 && ok; ++g)
      if (T2DEnvelopeDots* grid = ABGrid(g)) grid->InterpolateUntouchedDots();
    if (ok) {
      // The A/B page is switched on so that the saturation now held by the grids shows in the
      // picture.
      emit ABPageSwitchSet(true);
      // The curve's effect now lives in the grids.
      SetSwitch(3, false);
    }
  }
  if (!ok && satSat)
    ShowMessageLogged("Exception in CurvesMenuApplySaturationCurveToAB, Sat=" + FloatToStrDec1(static_cast<float>(chroma)));
  emit ABGridsChanged();
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  Context.Doc.AddUndoStep(Tr("Apply Saturation curve to A/B grid"), false);
  Context.Doc.UpdateImage(true, false);
}

void TModelCurvesPage::ExtractSaturationcurvefromABgrid1Click() {
  TEnvelopeDots* satSat = Curve(3);
  if (!satSat) return;
  SatLumRadioGroup->SetItemIndex(3);
  CurvesSaturationLuminanceGraphBox->SetCurrentEnvelope(3);
  // The shadows grid is measured only while the double grid is on, but both grids are rewritten
  // below, so they stay in step with the new curve.
  std::vector<const T2DEnvelopeDots*> measure{ABGrid(0)};
  if (ABDoubleOn()) measure.push_back(ABGrid(1));
  const std::vector<T2DEnvelopeDots*> rewrite{ABGrid(0), ABGrid(1)};
  int32_t index = 0;
  bool ok = false;
  {
    // The lock covers the curve and both grids, so their changes end up in the one undo step added
    // below.
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    ok = ExtractSaturationCurveFromGrids(measure, rewrite, *satSat, index);
  }
  if (!ok) ShowMessageLogged("Exception in ExtractSaturationcurvefromABgrid, I=" + std::to_string(index));
  CurvesSaturationLuminanceGraphBox->update();
  emit ABGridsChanged();
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  Context.Doc.AddUndoStep(Tr("Extract Saturation curve from A/B grid"), false);
  Context.Doc.UpdateImage(true, false);
}

// Makes a luminance curve from what the earlier stages do to lightness. The order matters: the old
// curve is reset, the LUT is computed anew, and only then are the two pictures read and compared.
void TModelCurvesPage::MakeLightnessCurveGlyphSwitchClick() {
  TEnvelopeDots* luminance = Curve(0);
  if (!luminance) return;
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    luminance->Reset(2);
  }
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  // The LUT recomputed at once: the stages before the curves are read next.
  Context.Doc.UpdateImage(false, true);
  TImage64Holder before, after;
  if (LuminanceSource(before.I, after.I)) {
    // The new curve is built aside and copied in under the lock, so the preset does not hold it
    // half finished.
    TEnvelopeDots made;
    MakeLuminanceCurveFromImages(before.I, after.I, made);
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    luminance->CopyFrom(&made);
    luminance->Bipolar = 0;
  }
  emit CurvesPageSwitchSet(true);
  CurvesSaturationLuminanceGraphBox->update();
  Context.Doc.InvalidateLutStages(ModelCurvesStage);
  Context.Doc.AddUndoStep(Tr("Make Luminance curve"), false);
  Context.Doc.UpdateImage(true, false);
}

// The tag is the LUT stage from which the film curve selector makes the result stale, so each
// selector can name its own starting point.
void TModelCurvesPage::FilmCurveComboBoxControllerChange(int32_t tag) {
  Context.Doc.InvalidateLutStages(tag);
  Context.Doc.UpdateImage(true, false);
  // Under the update lock the stage is still marked stale, but a change made by the program adds
  // no undo step and sends no signals.
  if (Context.Doc.UpdateLockCount > 0) return;
  emit FilmCurveSwitched();
  Context.Doc.AddUndoStep(Tr("Switch Film Curve"), false);
  emit SignalPathStale();
}
