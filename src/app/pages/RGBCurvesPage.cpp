/*
 * Runs the master and RGB half of the curves page: makes its controls, binds them through one
 * table to the RGB curves unit and turns edits into new images. A command usually changes the
 * curves under the document's update lock, repaints the box, marks the stages from the mask key on
 * as stale, adds one undo step and asks for an image. Four curves share one graph box; in the
 * wheel modes, 7 and 8, three colour wheels and a ring bar can take its place. The page also notes
 * when a command moved the selector, so that undo and redo can move it back.
 */
#include "app/document/Texts.h"
#include "app/pages/RGBCurvesPage.h"

#include "app/commands/CommandTable.h"
#include "app/document/VantorelDocument.h"

#include <QEvent>
#include <QMenu>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "app/pages/CurvesPageDocument.h"
#include "app/pages/CurvesPageShared.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/EditorPattern.h"
#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images64.h"
#include "base/ImagesGeometry.h"
#include "base/MiscPortableGUI.h"
#include "base/ShowMessageUniversal.h"
#include "base/UpdateLock.h"
#include "colour/ColorHSL.h"
#include "controls/ColorWheelController.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/ImageStatistics.h"
#include "controls/MultiRangeScrollBar.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "lut/ColorWheelRecords.h"
#include "lut/EnvelopeDots.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTInProfile.h"
#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"
#include "matching/CurveExtraction.h"
#include "pipeline/ColorWheels.h"
#include "pipeline/ControlledParameterKinds.h"
#include "platform/PlatformMessages.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

// ---------------------------------------------------------------- plain rules

bool IsIdentityCurve(const TEnvelopeDots& c) {
  // Identity is judged by the points and not by the shape: exactly two, at (0, 0) and (MaxX,
  // MaxY). A straight diagonal with a third point on it does not count, and
  // CurvesMasterToRGBGlyphSwitchClick would then fold it into the channels.
  return c.Count() == 2 && c.Point(0).X == 0 && c.Point(0).Y == 0 && c.Point(1).X == TEnvelopeDots::MaxX &&
         c.Point(1).Y == TEnvelopeDots::MaxY;
}

// Builds into the channel what the two curves did one after the other. The curve applied first
// goes into the work copy and the other is composed onto it; the master itself is left alone, so
// the caller must reset it or its effect is applied twice.
void FoldMasterIntoChannel(const TEnvelopeDots& master, TEnvelopeDots& channel, bool masterBefore) {
  // Subdividing first keeps the composed curve close to the true composition
  // between the points of the inner curve.
  TEnvelopeDots work;
  work.CopyFrom(masterBefore ? &master : &channel);
  work.Subdivide(1639);
  work.Compose(masterBefore ? channel : master);
  // The result is copied back only now because the channel is itself an input of the composition
  // when the master comes first.
  channel.CopyFrom(&work);
}

// Returns four texts in any mode, as the selector and the curves are numbered 0 to 3. The wheel
// modes need only two, so the last two are empty there.
std::array<std::string, 4> RGBCurvesItemsForMode(int32_t mode) {
  switch (mode) {
    case 3:
    case 4:
      return {"[x13]" + Tr("Black") + " ", "[x14]" + Tr("Cyan") + " ", Tr("Magenta") + " ", Tr("Yellow") + " "};
    case 5:
    case 6:
      return {"[x13]" + Tr("White") + " ", "[x14]" + Tr("Red") + " ", Tr("Green") + " ", Tr("Blue") + " "};
    case 7:
    case 8:
      return {"[x13]" + Tr("Master") + " ", "[x14]" + Tr("Rings") + " ", "", ""};
    default:
      return {"[x13]" + Tr("Master") + " ", "[x14]" + Tr("Red") + " ", Tr("Green") + " ", Tr("Blue") + " "};
  }
}

// These names go into undo steps and are not translated here. Modes 5 and 6 keep the plain names,
// although their selector items speak of white.
std::array<std::string, 4> RGBCurveNamesForMode(int32_t mode) {
  if (mode == 3 || mode == 4) return {"Black", "Cyan", "Magenta", "Yellow"};
  return {"Master", "Red", "Green", "Blue"};
}

// Colours are 0x00BBGGRR, so 0x0000FF is red and, in the CMYK modes, 0xFFFF00 is cyan. Slot 0 is
// the grey of the master curve, slots 1 to 3 the channels turned by the hue.
std::array<int32_t, 4> RGBCurveColors(int32_t mode, double hueDegrees, bool masterSelected) {
  const bool cmyk = mode == 3 || mode == 4;
  const uint32_t base[3] = {cmyk ? 0xFFFF00u : 0x0000FFu, cmyk ? 0xFF00FFu : 0x00FF00u,
                            cmyk ? 0x00FFFFu : 0xFF0000u};
  std::array<int32_t, 4> out{};
  out[0] = masterSelected ? 0xB0B0B0 : 0x808080;
  for (int k = 0; k < 3; ++k) {
    uint32_t c = ShiftHue(base[k], static_cast<float>(-hueDegrees));
    // With the master selected the channels are dimmed to a quarter: 0xFF becomes 0xFC and then
    // 0x3F. The mask clears the two low bits of each byte first, or the shift would push them into
    // the byte below.
    if (masterSelected) c = (c & 0xFCFCFCu) >> 2;
    out[static_cast<size_t>(k + 1)] = static_cast<int32_t>(c);
  }
  return out;
}

namespace {

// A text without the mark comes back unchanged, so a translation that lacks it costs the number
// but does no other harm.
std::string ReplaceFirst(std::string text, const std::string& with) {
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, with);
  return text;
}

}  // namespace

// A removed point takes precedence over a selected one, and a negative index means none. Indexes
// count from 0 but are shown from 1: "Red" with selected 0 and removed -1 gives "Red curve point 1
// change". With both negative the step names the curve as a whole.
std::string CurveChangeStepName(const std::string& curveName, int32_t selectedIndex, int32_t removed) {
  if (removed >= 0) return curveName + ReplaceFirst(Tr(" curve point %s removed"), std::to_string(removed + 1));
  if (selectedIndex >= 0) return curveName + ReplaceFirst(Tr(" curve point %s change"), std::to_string(selectedIndex + 1));
  return ReplaceFirst(Tr("%s curve change"), curveName);
}

void AutoBlackWhiteLevels(const TImage32& view, const T3DLut* lut, bool white, bool perChannel, uint32_t& black,
                          uint32_t& whiteColor) {
  // The outputs are set before any test, so an empty view or a failed allocation returns the
  // reversed pair, black 0xFFFFFF and white 0.
  black = 0xFFFFFF;
  whiteColor = 0;
  if (!view.Data || view.Width <= 0 || view.Height <= 0) return;
  TImage32Holder copy(view.Width, view.Height);
  if (!copy.I.Data) return;
  TImage32::Copy(copy.I, view);
  // The copy is reduced before the LUT and the filters run, which leaves them fewer pixels to work
  // on. The view itself is not touched.
  TImage32::HalfSize(copy.I);
  // The LUT takes the copy to the colours that stage delivers, so the levels are measured there.
  // Without a computed LUT the colours of the view are measured as they are.
  if (lut && lut->Computed && lut->HasPlanes()) ProcessImageInProfile(*lut, copy.I, copy.I, false);
  // The filter is applied three times before the extremes are read, a different one for the white
  // search than for the black.
  for (int k = 0; k < 3; ++k) {
    if (white)
      FilterMin(copy.I);
    else
      NeighbourFilter(copy.I);
  }
  uint32_t darkest = 0xFFFFFF, brightest = 0;
  // The last argument is the opposite of perChannel. Both ends are returned whichever was asked
  // for; white only chose the filter, and the caller picks the level it needs.
  CalcAverageColor(copy.I, darkest, brightest, !perChannel);
  black = darkest;
  whiteColor = brightest;
}

// Sets X of the last point for white or of the first for black, then fits the curve from the
// snapshot. The snapshot must hold the curve as it was before this move, so the caller copies it
// first.
void MoveCurveEnd(TEnvelopeDots& curve, const TEnvelopeDots& snapshot, bool white, int32_t x) {
  const TEnvelopeDots::TEditScope edit(curve);
  const int32_t i = white ? curve.Count() - 1 : 0;
  if (i < 0) return;
  curve.Point(i).X = x;
  curve.FitToRange(snapshot, i);
}

// ---------------------------------------------------------------- the page

namespace {

// Every edit of the curves, the wheels and the rings makes the grade stale
// from the mask key on.
constexpr int32_t RGBCurvesStage = StageMaskKey;

// Fixes the unit and the stage, so that a row of the table names only the member, the control and
// its number. The rows keep UnbindWithoutUnit at false: without the unit they stay as they were.
template <auto Member>
TBinding RGBCurvesRow(TBoundControl control, const char* parameter, int32_t controllerNumber = 0) {
  return UnitRow<&TVantorelPreset::RGBCurves, Member>(control, parameter, RGBCurvesStage, controllerNumber);
}

}  // namespace

TRGBCurvesPage::TRGBCurvesPage(const TPageContext& context, QWidget* parent) : TPage(context, parent) {
  // The snapshots are made once and used again by the automatic levels and the target tools, which
  // work from an earlier state of a curve.
  for (auto& s : FSnapshots) s = std::make_unique<TEnvelopeDots>();
  resize(520, 330);
  CreateCurveBox();
  CreateModeControls();
  CreateWheels();
  CreateDegradeControls();
  CreateCurvesMenu();
  // The signal also reports steps that other parts add, which UndoStepAdded needs to know when the
  // remembered tab move is over. Giving this as the context makes Qt drop the connection with the
  // page.
  connect(&Context.Doc, &TVantorelDocument::UndoStepAdded, this, [this] { UndoStepAdded(); });
  // The table copies the control pointers, so it can be filled only after all the Create methods
  // have run. A control made later would stand in it as null and never be bound.
  TEnvelopeGraphBox* box = CurvesMRGBGraphBox;
  using U = TRGBCurvesAdjustments;
  // The numbers are those older preset files know the controls by.
  FBindings = {
      RGBCurvesRow<&U::Master>(TCurveSlot{box, 0}, "Master"),
      RGBCurvesRow<&U::Red>(TCurveSlot{box, 1}, "Red"),
      RGBCurvesRow<&U::Green>(TCurveSlot{box, 2}, "Green"),
      RGBCurvesRow<&U::Blue>(TCurveSlot{box, 3}, "Blue"),
      RGBCurvesRow<&U::CurveMode>(CurvesMasterModeGlyphSwitch, "CurveMode", 39),
      RGBCurvesRow<&U::MasterBefore>(CurvesMasterBeforeAfterGlyphSwitch, "MasterBefore", 43),
      RGBCurvesRow<&U::MasterEnabled>(TItemSwitch{CurvesMRGBRadioGroup, 0}, "MasterEnabled"),
      RGBCurvesRow<&U::RGBEnabled>(TItemSwitch{CurvesMRGBRadioGroup, 1}, "RGBEnabled"),
      RGBCurvesRow<&U::RGBDepth>(CurvesRGBDepthGlyphScrollBar, "RGBDepth", 29),
      RGBCurvesRow<&U::HueRotation>(RGBCurvesHueGlyphScrollBar, "HueRotation", 59),
      RGBCurvesRow<&U::RGBGamutExtension>(RGBCurvesGamutExtensionScrollBar, "RGBGamutExtension", 90),
      RGBCurvesRow<&U::Offset>(ColorWheelOffset, "Offset", 92),
      RGBCurvesRow<&U::Gamma>(ColorWheelGamma, "Gamma", 95),
      RGBCurvesRow<&U::Gain>(ColorWheelGain, "Gain", 98),
      RGBCurvesRow<&U::Ranges>(RingsMultiRangeScrollBar, "Ranges", 101),
  };
}

// The channel selector and the curves' box.
void TRGBCurvesPage::CreateCurveBox() {
  CurvesMRGBRadioGroup = new TQelRadioGroup(this);
  CurvesMRGBRadioGroup->setObjectName("CurvesMRGBRadioGroup");
  CurvesMRGBRadioGroup->setGeometry(0, 0, CurvesRGBSelectorWidth, 24);
  CurvesMRGBRadioGroup->SetColumns(4);
  CurvesMRGBRadioGroup->SetItems({"[x13]Master", "[x14]Red", "Green", "Blue"});
  CurvesMRGBRadioGroup->SetItemIndex(0);

  CurvesMRGBGraphBox = new TEnvelopeGraphBox(this);
  CurvesMRGBGraphBox->setObjectName("CurvesMRGBGraphBox");
  CurvesMRGBGraphBox->setGeometry(0, 28, 300, 300);
  // The envelope numbers 0 to 3 match the selector's items and the index that Curve() takes:
  // master, red, green, blue.
  CurvesMRGBGraphBox->SetNumberOfEnvelopes(4);
  CurvesMRGBGraphBox->SetColor(2631720);
  CurvesMRGBGraphBox->SetLineColor(11579568);
  CurvesMRGBGraphBox->RulerColor = 3289650;
  CurvesMRGBGraphBox->SetShowDiagonal(false);
  CurvesMRGBGraphBox->ShowNumbers = false;
  CurvesMRGBGraphBox->SetNumberOfButtons(0);
  CurvesMRGBGraphBox->SetCurrentEnvelope(0);

  // The handlers are attached after the first selection has been made. CurvesMRGBRadioGroupChange
  // uses the hue slider and the wheels, and those do not exist yet while this method runs.
  CurvesMRGBRadioGroup->OnChange = [this](TController*) {
    // A curve the user chose ends what the history remembers of the tab.
    if (!FMovingTab) FTabMove = TTabMove{};
    CurvesMRGBRadioGroupChange();
  };
  CurvesMRGBRadioGroup->SetOnSwitchClick([this](TController* s) { CurvesMRGBRadioGroupSwitchClick(s); });
  CurvesMRGBGraphBox->OnChange = [this](TEnvelopeGraphBox*) { CurvesGraphBoxChange(); };
  CurvesMRGBGraphBox->OnChangeEnd = [this](TEnvelopeGraphBox*) { CurvesGraphBoxChangeEnd(); };
  CurvesMRGBGraphBox->OnChangeUndone = [this](TEnvelopeGraphBox*) { CurvesGraphBoxChangeUndone(); };
}

// The mode, the before/after switch and the depth, hue and gamut sliders.
void TRGBCurvesPage::CreateModeControls() {
  CurvesMasterModeGlyphSwitch = new TQelComboBoxController(this);
  CurvesMasterModeGlyphSwitch->setObjectName("CurvesMasterModeGlyphSwitch");
  CurvesMasterModeGlyphSwitch->setGeometry(310, 28, 100, 20);
  // The position in this list is the mode number that the code tests: 0 Normal, 1 Uniform, 3 and 4
  // CMYK, 5 and 6 RGBW, 7 3-Way, 8 S/M/H. A new entry in the middle would shift the modes of
  // stored presets.
  CurvesMasterModeGlyphSwitch->SetCaption("Normal;Uniform;Color;CMYK;CMYK2;RGBW;RGBW2;3-Way;S/M/H");
  CurvesMasterModeGlyphSwitch->SetControllerNumber(39);

  CurvesMasterBeforeAfterGlyphSwitch = new TQelComboBoxController(this);
  CurvesMasterBeforeAfterGlyphSwitch->setObjectName("CurvesMasterBeforeAfterGlyphSwitch");
  CurvesMasterBeforeAfterGlyphSwitch->setGeometry(310, 52, 65, 20);
  // Position 0 is Before, which is why MasterBefore() compares with 0.
  CurvesMasterBeforeAfterGlyphSwitch->SetCaption("Before;After");
  CurvesMasterBeforeAfterGlyphSwitch->SetControllerNumber(43);

  auto slider = [this](const char* name, int32_t min, int32_t max, int32_t position, int32_t number, int top) {
    auto* s = new TGlyphScrollBar(this);
    s->setObjectName(name);
    s->setGeometry(310, top, 200, 18);
    s->SetMin(min);
    s->SetMax(max);
    s->SetPositionSilent(position);
    s->SetControllerNumber(number);
    return s;
  };
  // The slider runs from 0 to 200 with 100 as its neutral place. The unit holds the same depth as
  // 0.5, as the reset further down shows by setting 100 and 0.5 side by side.
  CurvesRGBDepthGlyphScrollBar = slider("CurvesRGBDepthGlyphScrollBar", 0, 200, 100, 29, 76);
  RGBCurvesHueGlyphScrollBar = slider("RGBCurvesHueGlyphScrollBar", -180, 180, 0, 59, 98);
  RGBCurvesGamutExtensionScrollBar = slider("RGBCurvesGamutExtensionScrollBar", -100, 100, 0, 90, 120);
  // Hidden sliders still count: the hue slider's position is read for the line colours whether it
  // is shown or not.
  RGBCurvesHueGlyphScrollBar->hide();
  RGBCurvesGamutExtensionScrollBar->hide();

  // OnChange refreshes names, colours and visibility; OnClick carries wheel settings over to
  // curves and records the undo step. A mode change that is no click therefore adds no step of its
  // own.
  CurvesMasterModeGlyphSwitch->OnChange = [this](TController*) { CurvesMasterModeGlyphSwitchChange(); };
  CurvesMasterModeGlyphSwitch->OnClick = [this](TController*) { CurvesMasterModeGlyphSwitchClick(); };
  CurvesMasterBeforeAfterGlyphSwitch->OnClick = [this](TController*) { CurvesMasterBeforeAfterGlyphSwitchClick(); };
  CurvesRGBDepthGlyphScrollBar->OnChange = [this](TController*) { CurvesRGBDepthGlyphScrollBarChange(); };
  CurvesRGBDepthGlyphScrollBar->OnChangeEnd = [this](TController*) {
    Context.Doc.AddUndoStep(Tr("Set controller ") + "29", false);
  };
  // Both sliders share one change handler. The end handler captures s by value, so each records
  // its own controller number, 59 or 90.
  for (TGlyphScrollBar* s : {RGBCurvesHueGlyphScrollBar, RGBCurvesGamutExtensionScrollBar}) {
    s->OnChange = [this](TController* sender) { RGBCurvesHueGlyphScrollBarChange(sender); };
    s->OnChangeEnd = [this, s](TController*) {
      Context.Doc.AddUndoStep(Tr("Set controller ") + std::to_string(s->GetControllerNumber()), false);
    };
  }
}

// The three colour wheels and the rings of the wheel modes.
void TRGBCurvesPage::CreateWheels() {
  // The wheels start hidden; UpdateWheelsVisibility brings them up when mode and selection call
  // for them.
  auto wheel = [this](const char* name, const char* caption, int left) {
    auto* w = new TColorWheelController(this);
    w->setObjectName(name);
    w->setGeometry(left, 28, 96, 96);
    w->SetCaption(caption);
    w->hide();
    return w;
  };
  ColorWheelOffset = wheel("ColorWheelOffset", "Offset", 0);
  ColorWheelGamma = wheel("ColorWheelGamma", "Gamma", 100);
  ColorWheelGain = wheel("ColorWheelGain", "Gain", 200);
  RingsMultiRangeScrollBar = new TMultiRangeScrollBar(this);
  RingsMultiRangeScrollBar->setObjectName("RingsMultiRangeScrollBar");
  RingsMultiRangeScrollBar->setGeometry(0, 130, 300, 18);
  // Thousandths, as the unit's range limits hold them.
  RingsMultiRangeScrollBar->SetMin(0);
  RingsMultiRangeScrollBar->SetMax(1000);
  // Thumbs 0, 1 and 2 are the low, middle and high ring limits, and the code below reads them by
  // these numbers.
  RingsMultiRangeScrollBar->SetDotCount(3);
  RingsMultiRangeScrollBar->hide();

  // One pair of handlers serves the three wheels. The end handler passes the sender on, so that
  // the undo step can name the wheel that was turned.
  for (TColorWheelController* w : {ColorWheelOffset, ColorWheelGamma, ColorWheelGain}) {
    w->OnChange = [this](TController*) { ColorWheelOffsetChange(); };
    w->OnChangeEnd = [this](TController* s) { ColorWheelOffsetChangeEnd(s); };
  }
  RingsMultiRangeScrollBar->OnChange = [this](TController*) { RingsMultiRangeScrollBarChange(); };
  RingsMultiRangeScrollBar->OnChangeEnd = [this](TController*) { RingsMultiRangeScrollBarChangeEnd(); };
  // The wheels may appear through the selector as well as through the
  // layout: each appearance and size gets its picture.
  RingsMultiRangeScrollBar->installEventFilter(this);
  // Watching the first wheel is enough: DrawWheelPictures takes the size from it and gives the
  // same picture to all three.
  ColorWheelOffset->installEventFilter(this);
}

// The reset switch and the degrading curves' method.
void TRGBCurvesPage::CreateDegradeControls() {
  CurvesMRGBResetGlyphSwitch = new TGlyphSwitch(this);
  CurvesMRGBResetGlyphSwitch->setObjectName("CurvesMRGBResetGlyphSwitch");
  CurvesMRGBResetGlyphSwitch->setGeometry(310, 144, 20, 20);
  CurvesMRGBResetGlyphSwitch->setToolTip(QString::fromStdString(Tr("Reset RGB curves")));

  CurvesExtractorMethodComboBox = new TQelComboBoxController(this);
  CurvesExtractorMethodComboBox->setObjectName("CurvesExtractorMethodComboBox");
  CurvesExtractorMethodComboBox->setGeometry(310, 168, 100, 20);
  // The position chosen here goes straight to ExtractCurvesFromImage as the method, so the order
  // of the entries must stay in step with that routine.
  CurvesExtractorMethodComboBox->SetCaption("Average;MinMaxMid;MinMaxMid 2;MinMax;MinMaxAvg;Red;Green;Blue;Equalize");
  CurvesExtractorMethodComboBox->setToolTip(QString::fromStdString(Tr("Method of degrading curves calculation")));
  DegradeMaskedSwitch = new TGlyphSwitch(this);
  DegradeMaskedSwitch->setObjectName("DegradeMaskedSwitch");
  DegradeMaskedSwitch->setGeometry(414, 168, 60, 20);
  DegradeMaskedSwitch->SetCaption("Masked");
  DegradeMaskedSwitch->setToolTip(QString::fromStdString(Tr("Degrade curves will be built based only on areas inside mask")));

  CurvesMRGBResetGlyphSwitch->OnClick = [this](TController*) { CurvesMRGBResetGlyphSwitchClick(); };
}

// The half's menu: the curve files (the window adds the curve commands).
void TRGBCurvesPage::CreateCurvesMenu() {
  auto* menuButton = new TGlyphSwitch(this);
  menuButton->setObjectName("MRGBCurvesPopupMenuGlyphSwitch");
  menuButton->setGeometry(0, 4, CurvesButtonSize, CurvesButtonSize);
  auto* menu = new QMenu(this);
  menu->setObjectName("MRGBCurvesPopupMenu");
  // The two commands only emit a signal; choosing and reading or writing the file is left to
  // whoever connects to it.
  Context.Commands.Add(menu, {"MRGBCurvesPopupMenu.Loadcurves", "Load curves...", {}, false, false, {}, [this] {
                                emit LoadCurvesRequested();
                              }});
  Context.Commands.Add(menu, {"MRGBCurvesPopupMenu.Savecurves", "Save curves...", {}, false, false, {}, [this] {
                                emit SaveCurvesRequested();
                              }});
  menuButton->OnClick = [menuButton, menu](TController*) {
    // The menu opens at the button's lower left corner, turned into screen coordinates.
    // QMenu::popup returns at once and does not wait for a choice. Button and menu are both
    // children of the page, so the captured pointers live as long as it does.
    menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
  };
}

// Defined here, where TEnvelopeDots is a complete type: the unique_ptr snapshots need that to
// delete what they own.
TRGBCurvesPage::~TRGBCurvesPage() = default;

void TRGBCurvesPage::Bind(TVantorelPreset& preset) {
  // The table is bound first, since the recolouring reads the hue slider it has just filled. The
  // null sender means colours only, with no new calculation.
  TPage::Bind(preset);
  // Without the unit the page keeps what it showed.
  if (preset.RGBCurves) RGBCurvesHueGlyphScrollBarChange(nullptr);
}

void TRGBCurvesPage::BindUnit(TRGBCurvesAdjustments& unit) {
  // The rows find their parameters by name in the given unit. The preset may be null; the rows
  // then go by their own names.
  BindTableToUnit(FBindings, Context.Doc.Preset.get(), &unit);
  RGBCurvesHueGlyphScrollBarChange(nullptr);
}

// ---- the document

TRGBCurvesAdjustments* TRGBCurvesPage::RGBUnit() const {
  // Null without a preset as well as without the unit, so callers have to test the result before
  // they use it.
  return Context.Doc.Preset ? Context.Doc.Preset->RGBCurves : nullptr;
}

TModelCurvesAdjustments* TRGBCurvesPage::ModelUnit() const {
  return Context.Doc.Preset ? Context.Doc.Preset->ModelCurves : nullptr;
}

// The wheels are refused in one case only: a block is being edited and the preset's Mode is not 1.
// Without a preset they are allowed.
bool TRGBCurvesPage::WheelsAllowed() const {
  return !Context.Doc.Preset || Context.Doc.Preset->Mode == 1 || !FBlockEditing;
}

// A loaded photo is held at 16 bits only: the processing image without the
// margins around the picture, whose background colour is no colour of the
// photo.
const TImage32* TRGBCurvesPage::ViewImage() {
  // Returns null without an image view or a 16-bit picture. Otherwise the result points into
  // FShown, which belongs to the page and is overwritten by the next call, so it must not be kept.
  const TImageVBPP& shown = Context.Doc.ProcessingImage();
  if (!FImageView || !shown.Is16() || shown.IsEmpty()) return nullptr;
  TImage64Holder picture;
  TImage64::Crop(shown.Image64, picture.I, ViewZoomImageRect(FImageView->MainView));
  if (TImage64::IsEmpty(picture.I)) return nullptr;
  TImage32::Realloc(FShown.I, picture.I.Width, picture.I.Height);
  TImage64::CopyToImage32(picture.I, FShown.I);
  return &FShown.I;
}

// Writes the strength of the current mask into the alpha of the image. Without a calculator, or
// when the mask step yields no usable LUT, the image stays as the caller prepared it.
void TRGBCurvesPage::ApplyDegradeMask(TImage32& image) {
  TVantorelDocument& doc = Context.Doc;
  if (!doc.PresetCalculator) return;
  // The calculator's copy of the preset follows the last calculation: one
  // now makes it hold today's mask settings.
  doc.UpdateImage(false, true);
  // The mask LUTs are the calculator's: it stays paused while the mask
  // stage is brought up to date and read.
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  TVantorelPresetCalculator& c = *doc.PresetCalculator;
  // The mask step gets a copy of the colour context, so whatever it does to it stays out of the
  // document.
  TColorModelPreferences context = doc.ColorSpaceContext;
  c.ProcessMaskStep(c.MaskSourceLut, c.MaskWorkLut, c.MaskStepLut, nullptr, nullptr, context);
  if (c.MaskStepLut.NumLevels > 1 && c.MaskStepLut.HasPlanes())
    c.MaskStepLut.ProcessMaskAlphaInverted(image, image, image);
}

// ---- the curves

TEnvelopeDots* TRGBCurvesPage::Curve(int32_t i) const {
  // Index 0 is the master, 1 to 3 are red, green and blue; i must lie in that range, as the array
  // does not check it. The pointer is borrowed from the parameter, and it is null when the unit or
  // the parameter is absent.
  TRGBCurvesAdjustments* u = RGBUnit();
  if (!u) return nullptr;
  const std::array<TControlledParameterCurve*, 4> c{u->Master, u->Red, u->Green, u->Blue};
  return c[static_cast<size_t>(i)] ? c[static_cast<size_t>(i)]->Dots.get() : nullptr;
}

// Slot k here is curve k + 1, an offset to remember wherever channels and snapshots are used
// together.
std::array<TEnvelopeDots*, 3> TRGBCurvesPage::Channels() const { return {Curve(1), Curve(2), Curve(3)}; }

int32_t TRGBCurvesPage::Mode() const {
  TRGBCurvesAdjustments* u = RGBUnit();
  // The unit's value goes before the selector's position, which stands in only when there is no
  // unit.
  return u ? u->CurveMode->Value : CurvesMasterModeGlyphSwitch->SelectorPosition();
}

bool TRGBCurvesPage::MasterBefore() const {
  TRGBCurvesAdjustments* u = RGBUnit();
  return (u ? u->MasterBefore->Value : CurvesMasterBeforeAfterGlyphSwitch->SelectorPosition()) == 0;
}

// Item 0 is the master switch; any other item, so also 2 and 3, stands for the shared RGB switch
// of the unit.
void TRGBCurvesPage::SetItemSwitch(int32_t item, bool on) {
  CurvesMRGBRadioGroup->SetButtonState(item, on);
  // Without a bound switch the unit takes the state itself.
  if (TRGBCurvesAdjustments* u = RGBUnit()) {
    TControlledParameterInteger* p = item == 0 ? u->MasterEnabled : u->RGBEnabled;
    // When the button is bound, the parameter already has the new state by now; the comparison
    // avoids setting it a second time.
    if (p->GetBoolean() != on) p->SetBoolean(on);
  }
}

// The common tail of commands that changed channel curves. It neither records a step nor asks for
// an image; the caller does both afterwards.
void TRGBCurvesPage::ChannelsChanged(bool rgbSwitchOn) {
  CurvesMRGBGraphBox->update();
  if (rgbSwitchOn) SetItemSwitch(1, true);
  emit CurvesPageSwitchSet(true);
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
}

// ---- editing in the box

void TRGBCurvesPage::CurvesGraphBoxChange() {
  if (!AppReady) return;
  // The document's unchanged flag is kept from the first change of a drag, before MarkChanged
  // below clears it. Later changes of the same drag find the value stored and leave it, so an
  // undone drag can give back the state from before it began.
  if (CurvesMRGBGraphBox->Dragging() && !FUnchangedBeforeDrag) FUnchangedBeforeDrag = Context.Doc.DocumentUnchanged;
  // While a command holds the update lock it sets the switches itself; only an edit by hand turns
  // them on here. Envelope 0 turns on the master switch, 1 to 3 the RGB switch.
  if (Context.Doc.UpdateLockCount == 0) {
    SetItemSwitch(CurvesMRGBGraphBox->CurrentEnvelope() >= 1 ? 1 : 0, true);
    emit CurvesPageSwitchSet(true);
    if (Context.Doc.Preset && Context.Doc.Preset->Chain) Context.Doc.Preset->Chain->ActivateActiveEffect();
  }
  Context.Doc.MarkChanged();
  CurvesMRGBGraphBox->update();
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::CurvesGraphBoxChangeUndone() {
  // Without a stored value, when no change was seen during a drag, the flag is taken as it stands
  // now. The store is emptied before the signal, ready for the next drag.
  const bool unchanged = FUnchangedBeforeDrag.value_or(Context.Doc.DocumentUnchanged);
  FUnchangedBeforeDrag.reset();
  emit CurveDragUndone(unchanged);
}

void TRGBCurvesPage::CurvesGraphBoxChangeEnd() {
  FUnchangedBeforeDrag.reset();
  if (!AppReady) return;
  // The change handler runs once more so that the final shape is marked and calculated before the
  // step is recorded.
  CurvesGraphBoxChange();
  // The clamp keeps the envelope within the four names and four curves that are indexed with it
  // next.
  const int32_t i = std::clamp(CurvesMRGBGraphBox->CurrentEnvelope(), 0, 3);
  const TEnvelopeDots* c = Curve(i);
  const std::string name = RGBCurveNamesForMode(Mode())[static_cast<size_t>(i)];
  Context.Doc.AddUndoStep(CurveChangeStepName(name, c ? c->SelectedIndex : -1, CurvesMRGBGraphBox->RemovedPoint()),
                          false);
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfCurves2D);
}

// ---- selecting a curve

void TRGBCurvesPage::CurvesMRGBRadioGroupChange() {
  // Exceptions are caught here because they must not pass from a handler into Qt's event loop;
  // they end in the log.
  try {
    const int32_t i = CurvesMRGBRadioGroup->ItemIndex();
    // The envelope changes before the recolouring, which asks the box whether the master is
    // current and dims the channels accordingly.
    if (i >= 0 && i <= 3) CurvesMRGBGraphBox->SetCurrentEnvelope(i);
    RGBCurvesHueGlyphScrollBarChange(nullptr);
    RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfRGBCurves);
    emit ShowPageRequested();
    UpdateWheelsVisibility();
    // The test reads what UpdateWheelsVisibility has just decided: with the wheels up the box is
    // hidden and has no use for the focus.
    if (!FWheelsVisible) CurvesMRGBGraphBox->setFocus();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in CurvesMRGBRadioGroupChange");
  }
}

void TRGBCurvesPage::UpdateWheelsVisibility() { UpdateWheelsVisibility(WheelsAllowed()); }

// ---- the selector's switches

void TRGBCurvesPage::CurvesMRGBRadioGroupSwitchClick(TController* sender) {
  const int32_t item = sender == CurvesMRGBRadioGroup->GetSwitchControl(0)   ? 0
                       : sender == CurvesMRGBRadioGroup->GetSwitchControl(1) ? 1
                                                                             : -1;
  if (item < 0) return;
  const bool master = item == 0;
  std::vector<TEnvelopeDots*> curves;
  if (master)
    curves = {Curve(0)};
  else
    curves = {Curve(1), Curve(2), Curve(3)};
  // Missing curves are dropped here, so the loops below can use the pointers without a test.
  std::erase(curves, nullptr);
  if (IsCtrlDown()) {
    {
      // The inner braces end the lock before the undo step and the new image. Changes made inside
      // are thus taken as one edit.
      const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
      SetItemSwitch(item, false);
      for (TEnvelopeDots* c : curves) c->Reset(2);
    }
    CurvesMRGBGraphBox->update();
    Context.Doc.InvalidateLutStages(RGBCurvesStage);
    Context.Doc.AddUndoStep(Tr(master ? "Reset Master curve" : "Reset RGB curves"), false);
  } else if (IsShiftDown()) {
    {
      const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
      SetItemSwitch(item, true);
      for (TEnvelopeDots* c : curves) {
        // The curve's own lock is held over smoothing and thinning together, and each raise needs
        // its matching drop.
        ++c->LockCount;
        c->SmoothXY();
        c->ThinOut();
        --c->LockCount;
      }
    }
    CurvesMRGBGraphBox->update();
    Context.Doc.InvalidateLutStages(RGBCurvesStage);
    Context.Doc.AddUndoStep(Tr(master ? "Smooth Master curve" : "Smooth RGB curves"), false);
  } else {
    if (IsAltDown() && master) {
      SetItemSwitch(0, true);
      if (TEnvelopeDots* m = Curve(0)) m->BlendToDiagonal(0.1f);
      CurvesMRGBGraphBox->update();
      Context.Doc.InvalidateLutStages(RGBCurvesStage);
      Context.Doc.AddUndoStep(Tr("Partial Master curve Reset"), false);
    }
    // The click has toggled the switch already; the step names its new state.
    const bool on = CurvesMRGBRadioGroup->GetButtonState(item);
    if (TRGBCurvesAdjustments* u = RGBUnit()) {
      // SetItemSwitch is not needed here, as the button already shows the new state; only a unit
      // that has not followed it is set.
      TControlledParameterInteger* p = master ? u->MasterEnabled : u->RGBEnabled;
      if (p->GetBoolean() != on) p->SetBoolean(on);
    }
    emit CurvesPageSwitchSet(true);
    RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfCurves2D);
    RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfToolsPage);
    Context.Doc.InvalidateLutStages(RGBCurvesStage);
    Context.Doc.AddUndoStep(Tr(master ? "Switch Master curve " : "Switch RGB curves ") + Tr(on ? "On" : "Off"), false);
  }
  Context.Doc.UpdateImage(true, false);
}

// ---- names and colours

void TRGBCurvesPage::UpdateRGBCurvesNamesAndColors() {
  const int32_t mode = Mode();
  const std::array<std::string, 4> items = RGBCurvesItemsForMode(mode);
  const std::vector<std::string> wanted(items.begin(), items.end());
  // The items are replaced only when the texts differ, because replacing them also replaces the
  // inner switches and costs their connections.
  if (CurvesMRGBRadioGroup->Items() != wanted) {
    const int32_t selected = CurvesMRGBRadioGroup->ItemIndex();
    CurvesMRGBRadioGroup->SetItems(wanted);
    // New buttons bring new inner switches: they take the unit's switches again.
    if (TRGBCurvesAdjustments* u = RGBUnit()) {
      if (TGlyphSwitch* s = CurvesMRGBRadioGroup->GetSwitchControl(0)) s->ConnectToParameter(u->MasterEnabled, true);
      if (TGlyphSwitch* s = CurvesMRGBRadioGroup->GetSwitchControl(1)) s->ConnectToParameter(u->RGBEnabled, true);
    }
    // In the wheel modes only items 0 and 1 carry a text, so a selection of green or blue (2 or 3)
    // goes to 1. In other modes the selection read before the change is put back.
    CurvesMRGBRadioGroup->SetItemIndex((mode == 7 || mode == 8) && selected > 1 ? 1 : selected);
  }
  // Modes 7 and 8 use the same three wheels under different names. The other modes leave the
  // captions alone, since the wheels are hidden there.
  if (mode == 7) {
    ColorWheelOffset->SetCaption(Tr("Offset"));
    ColorWheelGamma->SetCaption(Tr("Gamma"));
    ColorWheelGain->SetCaption(Tr("Gain"));
    RingsMultiRangeScrollBar->SetThumbColor(0, 12632256);
    RingsMultiRangeScrollBar->SetThumbColor(1, RingsMultiRangeScrollBar->ThumbColor);
    RingsMultiRangeScrollBar->SetThumbColor(2, 12632256);
  } else if (mode == 8) {
    ColorWheelOffset->SetCaption(Tr("Shadows"));
    ColorWheelGamma->SetCaption(Tr("Midtones"));
    ColorWheelGain->SetCaption(Tr("Highlights"));
    RingsMultiRangeScrollBar->SetThumbColor(0, 14961942);
    RingsMultiRangeScrollBar->SetThumbColor(1, 43751);
    RingsMultiRangeScrollBar->SetThumbColor(2, 2769120);
  }
  RingsMultiRangeScrollBar->update();
  RGBCurvesHueGlyphScrollBarChange(nullptr);
}

// Serves two purposes, told apart by the sender. With null it only recolours the curves, as after
// binding or a change of selection; with a control, the hue or the gamut slider, it also marks the
// stage stale and asks for a new image.
void TRGBCurvesPage::RGBCurvesHueGlyphScrollBarChange(TController* sender) {
  const bool masterSelected = CurvesMRGBGraphBox->CurrentEnvelope() == 0;
  const std::array<int32_t, 4> colors =
      RGBCurveColors(Mode(), RGBCurvesHueGlyphScrollBar->Position(), masterSelected);
  // The curves are reached through the box and not through the unit, so the colours go to whatever
  // is linked there now. An envelope without a curve is skipped.
  for (int32_t i = 0; i < 4; ++i)
    if (TEnvelopeDots* c = CurvesMRGBGraphBox->GetEnvelope(i)) c->LineColor = colors[static_cast<size_t>(i)];
  CurvesMRGBGraphBox->update();
  if (sender) {
    Context.Doc.InvalidateLutStages(RGBCurvesStage);
    Context.Doc.UpdateImage(true, false);
  }
}

void TRGBCurvesPage::CurvesMasterModeGlyphSwitchChange() {
  try {
    UpdateRGBCurvesNamesAndColors();
    RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfRGBCurves);
    emit ModeChanged();
    // Comes after the names: the renaming may move the selection to item 1, and the visibility
    // depends on that item.
    UpdateWheelsVisibility();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in TVantorelMainForm.CurvesMasterModeGlyphSwitchChange");
  }
}

void TRGBCurvesPage::CurvesMasterModeGlyphSwitchClick() {
  const int32_t mode = Mode();
  // The selector remembers the position the click left.
  const int32_t previous = CurvesMasterModeGlyphSwitch->PreviousItemIndex();
  TRGBCurvesAdjustments* u = RGBUnit();
  TEnvelopeDots *r = Curve(1), *g = Curve(2), *b = Curve(3);
  const bool toPlain = mode == 0 || mode == 1;
  const bool wheelsZero = ColorWheelOffset->IsZero() && ColorWheelGamma->IsZero() && ColorWheelGain->IsZero();
  // Leaving a wheel mode for a plain one carries the look over into the three curves. This needs
  // all three curves, a target mode of 0 or 1, and a wheel that is off its centre; with the wheels
  // at zero there is nothing to carry over and the curves keep their shape.
  if (u && r && g && b && toPlain && !wheelsZero && (previous == 7 || previous == 8)) {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    if (previous == 7) {
      TLiftGammaGainRecord lgg{};
      ColorWheelsToLiftGammaGain(u->Offset->Point, u->Gamma->Point, u->Gain->Point, lgg);
      LiftGammaGainToCurves(lgg, *r, *g, *b);
    } else {
      TColorWheelZones zones{};
      ColorWheelsToChannelValues(u->Offset->Point, u->Gamma->Point, u->Gain->Point, zones);
      // Entries 12, 13 and 14 take the three ring positions, after the wheels have filled in
      // theirs. WheelsRamp builds the record the same way, and the two have to agree or the curves
      // will differ from the rail's picture.
      for (int32_t k = 0; k < 3; ++k) zones[static_cast<size_t>(12 + k)] = RingsMultiRangeScrollBar->GetThumbValueS(k);
      KnotCurvesToEnvelopes(zones, *r, *g, *b);
    }
  }
  CurvesMRGBGraphBox->update();
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  Context.Doc.AddUndoStep(Tr("Switch curves mode"), false);
  Context.Doc.UpdateImage(true, false);
}

// The selector is bound to MasterBefore, so the new order is already in the unit. What remains is
// to announce it, record it and recalculate.
void TRGBCurvesPage::CurvesMasterBeforeAfterGlyphSwitchClick() {
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfCurves2D);
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfToolsPage);
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  Context.Doc.AddUndoStep(Tr("Switch Master/RGB curve order"), false);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::CurvesRGBDepthGlyphScrollBarChange() {
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfCurves2D);
  Context.Doc.MarkChanged();
  CurvesRGBDepthGlyphScrollBar->setToolTip(
      QString::fromStdString(Tr("Blend: ") + std::to_string(CurvesRGBDepthGlyphScrollBar->Position()) + "%"));
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  // Under the lock the image is left to the command that holds it: a reset sets this slider to 100
  // on its way and asks for one image at its end.
  if (Context.Doc.UpdateLockCount == 0) Context.Doc.UpdateImage(true, false);
}

// ---- commands

bool TRGBCurvesPage::CurvesMasterToRGBGlyphSwitchClick() {
  TEnvelopeDots* master = Curve(0);
  const std::array<TEnvelopeDots*, 3> ch = Channels();
  if (!master || !ch[0] || !ch[1] || !ch[2]) {
    PlainMessageBox(Tr("Can't extract the Master curve: the RGB curves are missing."));
    return false;
  }
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    if (IsIdentityCurve(*master)) {
      ::ExtractMasterCurveFromRGB(*ch[0], *ch[1], *ch[2], MasterBefore(), *master);
      SetItemSwitch(0, true);
    } else {
      // All three channels are folded before the master is reset, as each of them still reads it.
      for (TEnvelopeDots* c : ch) FoldMasterIntoChannel(*master, *c, MasterBefore());
      master->Reset(2);
    }
  }
  RGBCurvesHueGlyphScrollBarChange(nullptr);
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  Context.Doc.AddUndoStep(Tr("Extract Master curve from RGB curves"), false);
  Context.Doc.UpdateImage(true, false);
  return true;
}

void TRGBCurvesPage::CurvesAutoBlackButtonClick(bool white) {
  if (const TImage32* view = ViewImage()) AutoBlackWhite(*view, white);
}

void TRGBCurvesPage::AutoBlackWhite(const TImage32& view, bool white) {
  if (!view.Data || view.Size <= 0) return;
  uint32_t black = 0, whiteColor = 0;
  AutoBlackWhiteLevels(view, CalculatorStageLut(Context.Doc, 4), white,
                       VantorelPreferences().ItemIndex("CurvesAutoBWComboBox") == 1, black, whiteColor);
  // A level of 0x00102030 splits into red 0x30, green 0x20 and blue 0x10, in the order of curves
  // 1, 2 and 3.
  const uint32_t level = white ? whiteColor : black;
  // 0x00BBGGRR: red is the low byte.
  const int32_t bytes[3] = {static_cast<int32_t>(level & 0xFFu), static_cast<int32_t>((level >> 8) & 0xFFu),
                            static_cast<int32_t>((level >> 16) & 0xFFu)};
  const std::array<TEnvelopeDots*, 3> ch = Channels();
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    for (int32_t k = 0; k < 3; ++k) {
      if (!ch[static_cast<size_t>(k)]) continue;
      // Snapshot 0 is the master's, so channel k uses k + 1. It is filled just before the move, as
      // MoveCurveEnd needs the old shape.
      TEnvelopeDots& snapshot = Snapshot(k + 1);
      snapshot.CopyFrom(ch[static_cast<size_t>(k)]);
      MoveCurveEnd(*ch[static_cast<size_t>(k)], snapshot, white, ByteToCurveX(bytes[k]));
    }
    for (TEnvelopeDots* c : ch)
      if (c) c->Recalc();
  }
  // The true also turns the RGB switch on, so that the new ends take effect even if the channels
  // were switched off.
  ChannelsChanged(true);
  Context.Doc.AddUndoStep(Tr(white ? "Curves Auto White" : "Curves Auto Black"), false);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::CurvesTransposeGlyphSwitchClick() {
  const bool master = CurvesMRGBGraphBox->CurrentEnvelope() == 0;
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    if (master) {
      // Exchanging X and Y mirrors a curve at the diagonal, which gives its inverse. With any
      // channel selected all three are mirrored, not just the one shown.
      if (TEnvelopeDots* m = Curve(0)) m->SwapXY();
      SetItemSwitch(0, true);
    } else {
      for (TEnvelopeDots* c : Channels())
        if (c) c->SwapXY();
      SetItemSwitch(1, true);
    }
  }
  // False, because each branch has already set its own switch; true would turn on the RGB curves
  // after inverting only the master.
  ChannelsChanged(false);
  Context.Doc.AddUndoStep(Tr(master ? "Master curve Invert" : "RGB curves Invert"), false);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::CurvesRGBInvertGlyphSwitchClick() {
  if (const TImage32* view = ViewImage()) DegradeCurves(*view);
}

void TRGBCurvesPage::DegradeCurves(const TImage32& view) {
  if (!view.Data || view.Size <= 0) return;
  TRGBCurvesAdjustments* u = RGBUnit();
  const std::array<TEnvelopeDots*, 3> ch = Channels();
  if (!u || !ch[0] || !ch[1] || !ch[2]) return;
  // The extraction writes plain red, green and blue curves, so any mode above 1 goes back to 0
  // first. The selector and the unit are both set, as a selector without a binding would not pass
  // the value on.
  if (Mode() > 1) {
    CurvesMasterModeGlyphSwitch->SetSelectorPosition(0);
    if (u->CurveMode->Value != 0) u->CurveMode->SetValue(0);
  }
  // Mask and LUT are applied in place, so they work on a copy and leave the view as it is.
  TImage32Holder copy(view.Width, view.Height);
  if (!copy.I.Data) return;
  TImage32::Copy(copy.I, view);
  if (DegradeMaskedSwitch->State()) {
    // Alpha is filled first, so that the whole picture counts if the mask turns out to have no
    // LUT.
    TImage32::SetAlpha(copy.I, 255);
    ApplyDegradeMask(copy.I);
  }
  if (const T3DLut* in = CalculatorStageLut(Context.Doc, 1); in && in->Computed && in->HasPlanes())
    ProcessImageInProfile(*in, copy.I, copy.I, false);
  bool ok = false;
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    // Mind the order of the arguments: red and green come early, blue is the last one. Shift held
    // down turns the flag after the levels to false.
    ok = ExtractCurvesFromImage(copy.I, *ch[0], *ch[1], CurvesDegradeLevels(), !IsShiftDown(),
                                CurvesExtractorMethodComboBox->SelectorPosition(), *ch[2]);
  }
  // A failed extraction changes nothing and records nothing.
  if (!ok) return;
  // The tab moves before the undo step is added, because that step claims the move. In the other
  // order the step would not be tied to it.
  LeaveMasterForChannels();
  ChannelsChanged(true);
  Context.Doc.AddUndoStep(Tr("Calculate Degrade curve"), false);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::CurvesSmoothGlyphSwitchClick() {
  // Shift means the master whichever curve is selected. Without it the choice follows the current
  // envelope, and a channel stands for all three.
  const bool master = IsShiftDown() || CurvesMRGBGraphBox->CurrentEnvelope() == 0;
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    std::vector<TEnvelopeDots*> curves;
    if (master)
      curves = {Curve(0)};
    else
      curves = {Curve(1), Curve(2), Curve(3)};
    for (TEnvelopeDots* c : curves)
      if (c) {
        c->SmoothXY();
        c->ThinOut();
      }
  }
  CurvesMRGBGraphBox->update();
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  Context.Doc.AddUndoStep(Tr(master ? "Smooth Master curve" : "Smooth RGB curves"), false);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::Randomizecurves1Click() {
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    // In the wheel modes the wheels carry the grade, so they are randomized and the curves are
    // left alone. The lock keeps the wheels' own change handler from calculating an image for each
    // of them.
    if (Mode() == 7 || Mode() == 8) {
      ColorWheelOffset->Randomize();
      ColorWheelGamma->Randomize();
      ColorWheelGain->Randomize();
    } else {
      for (TEnvelopeDots* c : Channels())
        if (c) c->Randomize(3);
    }
    LeaveMasterForChannels();
  }
  ChannelsChanged(true);
  Context.Doc.AddUndoStep(Tr("Randomize curves"), false);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::CurvesMRGBResetGlyphSwitchClick() {
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    for (int32_t i = 0; i < 4; ++i)
      if (TEnvelopeDots* c = Curve(i)) c->Reset(2);
    ColorWheelOffset->Reset();
    ColorWheelGamma->Reset();
    ColorWheelGain->Reset();
    // Items 2 and 3 share the RGB switch with item 1, so for the unit the last two rounds change
    // nothing; they put out the buttons.
    for (int32_t i = 0; i < 4; ++i) SetItemSwitch(i, false);
    // The rings go back to the two ends and the middle: with a maximum of 1000 that is 0, 500 and
    // 1000.
    const int32_t max = RingsMultiRangeScrollBar->Max();
    RingsMultiRangeScrollBar->SetThumbPosition(0, 0);
    RingsMultiRangeScrollBar->SetThumbPosition(1, max / 2);
    RingsMultiRangeScrollBar->SetThumbPosition(2, max);
  }
  CurvesMRGBGraphBox->update();
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  Context.Doc.AddUndoStep(Tr("Reset Master & RGB curves"), false);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::CurvesRGBResetGlyphSwitchClick(bool fromPageSwitch) {
  bool outermost = false;
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    // Read while the lock is alive and kept outside its block. A reset that runs inside another
    // command's lock records no step and asks for no image; the outer command does that for the
    // whole.
    outermost = lock.Outermost();
    if (fromPageSwitch) emit ResetModelCurvesRequested();
    for (int32_t i = 0; i < 4; ++i)
      if (TEnvelopeDots* c = Curve(i)) c->Reset(2);
    CurvesRGBDepthGlyphScrollBar->SetPosition(100);
    // Slider position 100 corresponds to 0.5 in the unit. The unit is set as well in case the
    // slider is not bound to it.
    if (TRGBCurvesAdjustments* u = RGBUnit())
      if (u->RGBDepth->Value != 0.5f) u->RGBDepth->SetValue(0.5f);
    if (TModelCurvesAdjustments* m = ModelUnit()) m->SatLumaCurveEnabled->SetBoolean(false);
    SetItemSwitch(0, false);
    SetItemSwitch(1, false);
    emit CurvesPageSwitchSet(false);
  }
  CurvesMRGBGraphBox->update();
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  if (outermost) {
    Context.Doc.AddUndoStep(Tr("Curves Reset"), false);
    Context.Doc.UpdateImage(true, false);
  }
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfABPage);
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfCLPage);
}

template <class Op>
void TRGBCurvesPage::OnCurves(const std::vector<TEnvelopeDots*>& curves, Op op, const char* step) {
  {
    const TUpdateLockGuard lock(Context.Doc.UpdateLockCount);
    for (TEnvelopeDots* c : curves)
      if (c) op(*c);
  }
  CurvesMRGBGraphBox->update();
  RaiseDistributionFlag(Context.Doc, TVantorelDistributionCalculator::dfCurves2D);
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  Context.Doc.AddUndoStep(Tr(step), false);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::RemoveMasterShelves() {
  OnCurves(
      {Curve(0)}, [](TEnvelopeDots& c) { c.SimplifyCollinear(); }, "Remove Master curve shelf areas");
}

void TRGBCurvesPage::RemoveRGBShelves() {
  OnCurves(
      {Curve(1), Curve(2), Curve(3)}, [](TEnvelopeDots& c) { c.SimplifyCollinear(); }, "Remove RGB curves shelf areas");
}

void TRGBCurvesPage::RemoveRGBNonMonotonic() {
  OnCurves(
      {Curve(1), Curve(2), Curve(3)}, [](TEnvelopeDots& c) { c.RemoveExtremes(); },
      "Remove non-monotonic points in RGB curves");
}

void TRGBCurvesPage::MakeRGBMonotonous() {
  OnCurves(
      {Curve(1), Curve(2), Curve(3)}, [](TEnvelopeDots& c) { c.MakeMonotonous(); }, "Make RGB curves monotonous");
}

// Tag 1 asks for the luminance curve, which is not on this half; tags 2 to 5 are this selector's
// items 0 to 3, so tag 3 selects red. Other tags do nothing.
void TRGBCurvesPage::Editmastercurve1Click(int32_t tag) {
  if (tag < 1 || tag > 5) return;
  emit ShowPageRequested();
  if (tag == 1) {
    emit EditLuminanceCurveRequested();
    return;
  }
  CurvesMRGBRadioGroup->SetItemIndex(tag - 2);
  CurvesMRGBGraphBox->setFocus();
}

// ---- the target tools on the image

void TRGBCurvesPage::SwitchOnForTargetTool() {
  SetItemSwitch(1, true);
  const int32_t mode = Mode();
  // In the CMYK and RGBW modes curve 0 is the black or white channel, a full partner of the other
  // three, so its switch is turned on too.
  if (mode >= 3 && mode <= 6) SetItemSwitch(0, true);
  emit CurvesPageSwitchSet(true);
}

void TRGBCurvesPage::SetTargetPoint(int32_t tool, TCurveTargetToolState& state, const TCurveToolColor& source,
                                    const TCurveToolColor& target, bool first) {
  const std::array<TEnvelopeDots*, 4> curves{Curve(0), Curve(1), Curve(2), Curve(3)};
  if (!curves[0]) return;
  // The snapshots stand in the same order as the curves, so entry i of one belongs to entry i of
  // the other.
  const std::array<TEnvelopeDots*, 4> snapshots{&Snapshot(0), &Snapshot(1), &Snapshot(2), &Snapshot(3)};
  {
    // The calculator is paused while the curves change under it. The pause ends with the block,
    // before the new image is asked for. No undo step is recorded here.
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    CurvesSetPointCore(curves, snapshots, Mode(), tool, state.ShiftToolPress != 0, state.PickedColor, source, target,
                       first, state.CorrectedSource);
    Context.Doc.InvalidateLutStages(RGBCurvesStage);
  }
  CurvesMRGBGraphBox->update();
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::AddChannelPointsAt(uint32_t color) {
  const std::array<TEnvelopeDots*, 3> ch = Channels();
  // The colour is read as 0x00RRGGBB, red in the high byte, the reverse of the order in
  // AutoBlackWhite. For 0x00FF8000 the red curve gets its point at 255, green at 128 and blue at
  // 0.
  const int32_t bytes[3] = {static_cast<int32_t>((color >> 16) & 0xFFu), static_cast<int32_t>((color >> 8) & 0xFFu),
                            static_cast<int32_t>(color & 0xFFu)};
  {
    const TVantorelDocument::TCalculatorPause pause = Context.Doc.PauseCalculator();
    for (size_t k = 0; k < 3; ++k)
      if (TEnvelopeDots* c = ch[k]) {
        // Scales a byte to the curve's range, so 0 stays 0 and 255 becomes MaxX. The point takes
        // the curve's present value there and so lies on the curve, ready to be dragged.
        const int32_t x = bytes[k] * TEnvelopeDots::MaxX / 255;
        c->AddPoint(x, c->GetValue(x), 321);
      }
    Context.Doc.InvalidateLutStages(RGBCurvesStage);
  }
  CurvesMRGBGraphBox->update();
  Context.Doc.UpdateImage(true, false);
}

// For curves that were filled elsewhere. It adds no undo step, and a tab move stays pending until
// the next one, so the caller should record its step right after this.
void TRGBCurvesPage::ShowExtractedCurves() {
  CurvesMRGBRadioGroup->SetButtonState(1, true);
  LeaveMasterForChannels();
  emit CurvesPageSwitchSet(true);
  CurvesMRGBGraphBox->update();
}

// ---------------------------------------------------------------- the tab and the history

void TRGBCurvesPage::LeaveMasterForChannels() {
  // Commands that write channel curves call this to show their result. It acts only from the
  // master tab, and the move then waits for the undo step of the same command.
  if (CurvesMRGBRadioGroup->ItemIndex() != 0) return;
  SetTabOnItsOwn(1);
  FTabMove = TTabMove{};
  FTabMove.Pending = true;
}

void TRGBCurvesPage::SetTabOnItsOwn(int32_t item) {
  // The flag tells the selector's change handler that the user did not choose this tab; without it
  // the handler would forget the remembered move.
  FMovingTab = true;
  CurvesMRGBRadioGroup->SetItemIndex(item);
  FMovingTab = false;
}

void TRGBCurvesPage::UndoStepAdded() {
  // The step of the edit that moved the tab claims the move; any later
  // step ends it (the user works on from the tab shown).
  const TUndoRedoList* list = Context.Doc.ActiveUndoList;
  if (FTabMove.Pending && list) {
    FTabMove.Pending = false;
    FTabMove.List = list;
    // Shown follows the place in the history last seen by FollowUndoHistory; it starts at the step
    // itself, which has just been done.
    FTabMove.Step = FTabMove.Shown = list->CurrentIndex;
  } else {
    FTabMove = TTabMove{};
  }
}

// Say step 5 moved the tab to red. Undo to 4 finds Shown 5 and tab 1 and goes back to the master;
// redo to 5 finds Shown 4 and tab 0 and goes to red again. A tab the user picks in between clears
// the record, so nothing moves after that.
void TRGBCurvesPage::FollowUndoHistory() {
  const TUndoRedoList* list = Context.Doc.ActiveUndoList;
  if (!list || list != FTabMove.List || FTabMove.Step < 1) return;
  const int32_t now = list->CurrentIndex, step = FTabMove.Step;
  const int32_t tab = CurvesMRGBRadioGroup->ItemIndex();
  // Only the step itself going or coming back moves the tab, and only from
  // where that step left it.
  if (FTabMove.Shown == step && now < step && tab == 1)
    SetTabOnItsOwn(0);
  else if (FTabMove.Shown < step && now == step && tab == 0)
    SetTabOnItsOwn(1);
  // Updated even when the tab did not move, since the next call compares against the place last
  // seen.
  FTabMove.Shown = now;
}

// ---------------------------------------------------------------- preferences

int32_t CurvesDegradeLevels() {
  // atoi gives 0 for a text that does not start with a number; that case and negative values fall
  // back to 10 levels.
  const int32_t n = std::atoi(VantorelPreferences().ItemText("CurvesDegradeComboBox").c_str());
  return n > 0 ? n : 10;
}

// ---------------------------------------------------------------- wheels and rings

void TRGBCurvesPage::UpdateWheelsVisibility(bool allowed) {
  const int32_t mode = Mode();
  // isVisibleTo asks whether the wheel would show if the page did, so the answer also holds while
  // the page itself is hidden.
  const bool wasShown = ColorWheelOffset->isVisibleTo(this);
  // Wheels need three things at once: mode 7 or 8, the rings item selected, and permission from
  // the caller. The box is shown exactly when they are not.
  FWheelsVisible = (mode == 7 || mode == 8) && CurvesMRGBRadioGroup->ItemIndex() == 1 && allowed;
  for (QWidget* w :
       std::initializer_list<QWidget*>{ColorWheelOffset, ColorWheelGamma, ColorWheelGain, RingsMultiRangeScrollBar})
    w->setVisible(FWheelsVisible);
  CurvesMRGBGraphBox->setVisible(!FWheelsVisible);
  // The pictures are drawn only on the way from hidden to shown, and after setVisible, because
  // DrawWheelPictures does nothing for a hidden wheel.
  if (FWheelsVisible && !wasShown) {
    DrawWheelPictures();
    RingsMultiRangeScrollBarResize();
  }
}

bool TRGBCurvesPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
    if (watched == RingsMultiRangeScrollBar)
      RingsMultiRangeScrollBarResize();
    else if (watched == ColorWheelOffset)
      DrawWheelPictures();
  }
  // The filter only looks on: the event goes to the base class and the control still receives it.
  return TPage::eventFilter(watched, event);
}

void TRGBCurvesPage::DrawWheelPictures() {
  // The picture is 15 pixels lower than the wheel, so a wheel of 96 by 96 gets one of 96 by 81. A
  // wheel too low for that gets none.
  const int32_t w = ColorWheelOffset->width(), h = ColorWheelOffset->height() - 15;
  if (w <= 0 || h <= 0 || !ColorWheelOffset->isVisibleTo(this)) return;
  TBitmap picture(w, h, pf32bit);
  DrawColorWheelBitmap(picture);
  for (TColorWheelController* wheel : {ColorWheelOffset, ColorWheelGamma, ColorWheelGain})
    wheel->SetBackground(picture);
}

namespace {

// What the wheels and the rings do to a 25-level ramp.
bool WheelsRamp(const TRGBCurvesAdjustments& u, const TMultiRangeScrollBar& bar, int32_t mode, T1DLut& lut) {
  if (!lut.SetSize(25)) return false;
  lut.SetDefault();
  // Turns the unit's depth into a factor: the neutral 0.5 gives 1, the full 1.0 gives 2.
  const float depth = 2.0f * u.RGBDepth->Value;
  if (mode == 7) {
    TLiftGammaGainRecord lgg{};
    ColorWheelsToLiftGammaGain(u.Offset->Point, u.Gamma->Point, u.Gain->Point, lgg);
    // Mode 7 uses the outer two ring limits, thumbs 0 and 2; the middle one counts only in the
    // other branch.
    ProcessLGG(lut, lut, lgg, depth, bar.GetThumbValueS(0), bar.GetThumbValueS(2));
  } else {
    TColorWheelZones zones{};
    ColorWheelsToChannelValues(u.Offset->Point, u.Gamma->Point, u.Gain->Point, zones);
    for (int32_t k = 0; k < 3; ++k) zones[static_cast<size_t>(12 + k)] = bar.GetThumbValueS(k);
    ProcessLGG2(lut, lut, zones, depth);
  }
  return true;
}

}  // namespace

// Redraws the rail as a picture of what the wheels do over the tonal range. It runs on each change
// of a wheel, a ring or the size, and does nothing without the unit or on an empty area.
void TRGBCurvesPage::RingsMultiRangeScrollBarResize() {
  TRGBCurvesAdjustments* u = RGBUnit();
  TMultiRangeScrollBar& bar = *RingsMultiRangeScrollBar;
  const int32_t w = bar.width(), h = bar.height();
  if (!u || h < 1 || w < 1) return;
  try {
    T1DLut lut;
    if (!WheelsRamp(*u, bar, Mode(), lut)) return;
    TImage32Holder picture(w, h);
    if (!picture.I.Data) return;
    MakeRingsRailPicture(lut, picture.I);
    TBitmap rail(w, h, pf32bit);
    for (int32_t y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(rail.ScanLine(y));
      // The source rows follow one another, w pixels each, and the index is widened to 64 bits
      // before the product. The OR makes each pixel opaque.
      for (int32_t x = 0; x < w; ++x) row[x] = picture.I.Data[static_cast<int64_t>(y) * w + x] | 0xFF000000u;
    }
    // The rail's transparent colour is read at (10, 10): keep it off the picture.
    if (w > 10 && h > 10) reinterpret_cast<uint32_t*>(rail.ScanLine(10))[10] = 0xFFFF0000u;
    bar.SetPic_Rail(rail);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in RingsMultiRangeScrollBarResize");
  }
}

void TRGBCurvesPage::ColorWheelOffsetChange() {
  RingsMultiRangeScrollBarResize();
  // The rail above is redrawn even under the lock; switches and image are left to the command that
  // holds it, such as a reset of all the wheels.
  if (Context.Doc.UpdateLockCount > 0) return;
  CurvesMRGBRadioGroup->SetButtonState(1, true);
  TRGBCurvesAdjustments* u = RGBUnit();
  if (u && !u->RGBEnabled->GetBoolean()) u->RGBEnabled->SetBoolean(true);
  emit CurvesPageSwitchSet(true);
  if (Context.Doc.Preset && Context.Doc.Preset->Chain) Context.Doc.Preset->Chain->ActivateActiveEffect();
  if (Context.Doc.Preset && Context.Doc.Preset->Chain) Context.Doc.Preset->Chain->InvalidateActiveBlock();
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::ColorWheelOffsetChangeEnd(TController* sender) {
  if (Context.Doc.UpdateLockCount > 0) return;
  // Any sender other than the gamma or gain wheel counts as wheel 0, the offset. The mode goes
  // into the name too, as the wheels have other captions in mode 8.
  const int32_t wheel = sender == ColorWheelGamma ? 1 : sender == ColorWheelGain ? 2 : 0;
  Context.Doc.AddUndoStep(WheelChangeStepName(Mode(), wheel), false);
}

void TRGBCurvesPage::RingsMultiRangeScrollBarChange() {
  // The rail comes first, since the ring limits shape the ramp it shows. The undo step waits for
  // the end of the drag.
  RingsMultiRangeScrollBarResize();
  Context.Doc.InvalidateLutStages(RGBCurvesStage);
  Context.Doc.UpdateImage(true, false);
}

void TRGBCurvesPage::RingsMultiRangeScrollBarChangeEnd() {
  Context.Doc.AddUndoStep(Tr("Change 3-Way correction range"), false);
}
