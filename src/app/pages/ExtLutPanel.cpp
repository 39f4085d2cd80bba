/*
 * Builds a narrow column of controls for an external LUT and turns what the user does there into
 * signals for the owner to act on. The constructor makes the controls, lays them out, hooks their
 * callbacks up to the signals and last fills the binding table, which ties the switch, the blend
 * and the position to preset parameters. BindUnit points those rows at another unit later. The
 * file name takes a separate path: ShowLutName keeps its arguments, so that a resize can fit the
 * same name to the new label width.
 */
#include "app/document/Texts.h"
#include "app/pages/ExtLutPanel.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaObject>
#include <QResizeEvent>

#include <algorithm>

#include "app/document/ExtLutFolder.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/EditorPageSupport.h"
#include "app/pages/EditorPattern.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"

TExtLutPanel::TExtLutPanel(const TPageContext& context, QWidget* parent) : TPage(context, parent) {
  setObjectName("ExternalLutQelPanel");
  // Names a control and hands the same pointer back with its own type, so creation, naming and
  // assignment stay in one statement.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  ExternalLUTGlyphSwitch = named(new TGlyphSwitch(this), "ExternalLUTGlyphSwitch");
  ExternalLUTGlyphSwitch->SetKind(skTumbler);
  ExternalLUTGlyphSwitch->SetCaption("Ext. LUT");
  UtilityLUTModeComboBox = named(new TQelComboBoxController(this), "UtilityLUTModeComboBox");
  // The order of the captions is the order of the positions the combo box reports, and the
  // position is bound to ExternalLUTPosition below. A new entry in the middle would shift the
  // meaning of the values after it.
  UtilityLUTModeComboBox->SetCaption("Input;After WB;Middle;Output;Mask;Masked alt.");
  LoadUtilityLutButton = named(new TGlyphSwitch(this), "LoadUtilityLutButton");
  LoadUtilityLutButton->SetCaption("Load LUT...");
  ExtLUTMenuGlyphSwitch = named(new TGlyphSwitch(this), "ExtLUTMenuGlyphSwitch");
  ExtLUTMenuGlyphSwitch->SetCaption("...");
  UtilityLutNameLabelBox = named(new TLabelBox(this), "UtilityLutNameLabelBox");
  UtilityLutNameLabelBox->SetCaption("[No 3DLUT loaded]");
  UtilityLutNameLabelBox->Locked = true;
  UtilityLutNameLabelBox->ResetOnDoubleClick = false;
  ExternalLutImage = named(new QLabel(this), "ExternalLutImage");
  ExtLutPrevGlyphSwitch = named(new TGlyphSwitch(this), "ExtLutPrevGlyphSwitch");
  ExtLutPrevGlyphSwitch->SetCaption("<");
  ExtLutNextGlyphSwitch = named(new TGlyphSwitch(this), "ExtLutNextGlyphSwitch");
  ExtLutNextGlyphSwitch->SetCaption(">");
  ExtCurveRandomizeGlyphSwitch = named(new TGlyphSwitch(this), "ExtCurveRandomizeGlyphSwitch");
  ExtCurveRandomizeGlyphSwitch->SetCaption("Random");
  ExtCurveRandomizeGlyphSwitch->setToolTip(QString::fromStdString(Tr("Load a random 3DLUT from the folder")));
  ExtLutBlendScrollBar = named(new TGlyphScrollBar(this), "ExtLutBlendScrollBar");
  ExtLutBlendScrollBar->Caption = "LUT Blend";
  ExtLutBlendScrollBar->SetMin(-200);
  ExtLutBlendScrollBar->SetMax(200);
  // The range runs from -200 to 200 and the panel starts at 100, with no callback attached yet.
  ExtLutBlendScrollBar->SetPositionSilent(100);
  // The Tag must be set before Table is filled, because the Blend row takes it as its stage.
  // BlendChanged reads the same field whenever the blend moves.
  ExtLutBlendScrollBar->Tag = 1;

  // A narrow column: each row at its controls' own sizes, from the top.
  namespace ep = editorpage;
  QVBoxLayout* rows = ep::Column(this, 4, 4);
  ep::AddRow(rows, {ep::Sized(ExternalLUTGlyphSwitch, 72, 20), ep::Sized(UtilityLUTModeComboBox, 0, 20)});
  ep::AddRow(rows, {ep::Sized(LoadUtilityLutButton, 0, 20), ep::Sized(ExtLUTMenuGlyphSwitch, 24, 20)});
  // Two lines: the name, and whether it carries a preset.
  ep::AddRow(rows, {ep::Sized(UtilityLutNameLabelBox, 0, 2 * UtilityLutNameLabelBox->fontMetrics().height() + 4)});
  // Three buttons of 20 and two gaps of 4 make 68 pixels beside the 75 pixel picture; the stretch
  // at the end takes up what is left, so the buttons stay together at the top.
  auto* steps = new QVBoxLayout();
  steps->setSpacing(4);
  for (QWidget* w :
       std::initializer_list<QWidget*>{ExtLutPrevGlyphSwitch, ExtLutNextGlyphSwitch, ExtCurveRandomizeGlyphSwitch})
    steps->addWidget(ep::Sized(w, 0, 20));
  steps->addStretch(1);
  auto* middle = new QHBoxLayout();
  middle->setSpacing(4);
  middle->addWidget(ep::Sized(ExternalLutImage, 75, 75));
  middle->addLayout(steps, 1);
  rows->addLayout(middle);
  ep::AddRow(rows, {ep::WithCaption(ep::Sized(ExtLutBlendScrollBar, 0, 18), ExtLutBlendScrollBar->Caption, 58)});
  rows->addStretch(1);

  // The callbacks are attached after the captions, range and start position are set, so building
  // the panel emits none of these signals. The three step buttons share one signal and differ just
  // in the TExtLutStep they send.
  ExternalLUTGlyphSwitch->OnClick = [this](TController*) { emit SwitchClicked(); };
  ExternalLUTGlyphSwitch->OnChange = [this](TController*) { emit SwitchChanged(); };
  UtilityLUTModeComboBox->OnClick = [this](TController*) { emit StageChosen(); };
  LoadUtilityLutButton->OnClick = [this](TController*) { emit LoadClicked(); };
  ExtLutPrevGlyphSwitch->OnClick = [this](TController*) { emit StepRequested(TExtLutStep::Previous); };
  ExtLutNextGlyphSwitch->OnClick = [this](TController*) { emit StepRequested(TExtLutStep::Next); };
  ExtCurveRandomizeGlyphSwitch->OnClick = [this](TController*) { emit StepRequested(TExtLutStep::Random); };
  ExtLutBlendScrollBar->OnChange = [this](TController*) { emit BlendChanged(ExtLutBlendScrollBar->Tag); };
  ExtLUTMenuGlyphSwitch->OnClick = [this](TController*) { emit MenuClicked(); };
  // It has to be constexpr, as it is passed to UnitParameter as a template argument.
  constexpr auto Unit = &TVantorelPreset::ExternalLUT;
  Table = {
      {ExternalLUTGlyphSwitch, "ExtLUTSwitch", StageMaskKey, &UnitParameter<Unit, &TExternalLUT::ExtLUTSwitch>, 308},
      {ExtLutBlendScrollBar, "Blend", ExtLutBlendScrollBar->Tag, &UnitParameter<Unit, &TExternalLUT::Blend>, 312},
      {UtilityLUTModeComboBox, "ExternalLUTPosition", StageMaskKey,
       &PresetParameter<&TVantorelPreset::ExternalLUTPosition>, 41},
  };
}

// The preset goes along with the unit because the position row belongs to the preset, while the
// switch and blend rows belong to the unit.
void TExtLutPanel::BindUnit(TExternalLUT* unit) { BindTableToUnit(Table, Context.Doc.Preset.get(), unit); }

void TExtLutPanel::ShowLutName(const std::string& name, bool empty, int64_t presetBytes) {
  // The arguments are kept before anything is measured, so resizeEvent can repeat the call without
  // asking the owner for the name again.
  FLutName = name;
  FLutEmpty = empty;
  FLutPresetBytes = presetBytes;
  const QFontMetrics metrics(UtilityLutNameLabelBox->font());
  // The lambda measures text in the label's own font, so the shortening matches what is drawn. The
  // width offered is the label's less 4 pixels, but at least 60: a label of 200 gives 196, and one
  // of 40, as may happen before the first layout, still gives 60.
  const TExtLutReadout readout = ExtLutReadout(
      name, empty, presetBytes,
      [&](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); },
      std::max(UtilityLutNameLabelBox->width() - 4, 60), true);
  UtilityLutNameLabelBox->SetCaption(readout.Caption);
  UtilityLutNameLabelBox->setToolTip(QString::fromStdString(readout.Hint));
}

void TExtLutPanel::resizeEvent(QResizeEvent* event) {
  // The queued call runs once control is back in the event loop. It reads the stored name at that
  // moment, not a copy from the time of the resize, and Qt drops it if the panel is destroyed
  // first.
  TPage::resizeEvent(event);
  // The label has its new width once the rows are laid out again.
  QMetaObject::invokeMethod(
      this, [this] { ShowLutName(FLutName, FLutEmpty, FLutPresetBytes); }, Qt::QueuedConnection);
}
