/*
 * Builds the page selector in the constructor and fills the table that ties the inner switch of an
 * item to one parameter of the preset. No click is handled in this code: the finished rows are
 * handed out through Bindings().
 */
#include "app/pages/ToolsPanel.h"

#include "app/pages/EditorPattern.h"
#include "app/pages/Page.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Volume.h"

// The captions must come in the order of the pi... constants, because the starting item and the
// table rows below address the items by those constants and not by caption.
TToolsPanel::TToolsPanel(const TPageContext& context, QWidget* parent, const std::vector<std::string>& items,
                         int32_t selectorHeight)
    : TPage(context, parent) {
  setObjectName("ToolsPanel");
  PagesRadioGroup = new TQelRadioGroup(this);
  PagesRadioGroup->SetName("PagesRadioGroup");
  PagesRadioGroup->setObjectName("PagesRadioGroup");
  // The group starts 2 pixels below the top, so taking 4 off the height leaves 2 free under it: a
  // selectorHeight of 30 gives a group 26 high.
  PagesRadioGroup->setGeometry(4, 2, 552, selectorHeight - 4);
  PagesRadioGroup->SetItems(items);
  PagesRadioGroup->SetColumns(static_cast<int32_t>(items.size()));
  // Each inner switch carries its item's index in Tag; an item that has no switch is passed over.
  for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i)
    if (TGlyphSwitch* s = PagesRadioGroup->GetSwitchControl(i)) s->Tag = i;
  PagesRadioGroup->SetItemIndex(piTransform);
  // A switch whose unit is missing stays as it was. The mixer, volume and
  // mask switches change the mask key; the others reach the chain through
  // their parameters.
  TQelRadioGroup* g = PagesRadioGroup;
  // The curves row reads its flag from the preset itself, while the other rows reach theirs
  // through a unit of the preset.
  Table = {
      {TItemSwitch{g, piCurves}, "CurvesEnabled", StageNone, &PresetParameter<&TVantorelPreset::CurvesEnabled>},
      {TItemSwitch{g, piCurves2D}, "Curves2DEnabled", StageNone,
       &UnitParameter<&TVantorelPreset::Curves2D, &T2DCurvesAdjustments::Enabled>},
      {TItemSwitch{g, piMask}, "MaskEnabled", StageMaskKey,
       &UnitParameter<&TVantorelPreset::Mask, &TMaskAdjustments::Enabled>},
      {TItemSwitch{g, piChannels}, "ChannelMixerEnabled", StageMaskKey,
       &UnitParameter<&TVantorelPreset::ChannelMixer, &TChannelMixerAdjustments::Enabled>},
      {TItemSwitch{g, piVolume}, "VolumeEnabled", StageMaskKey,
       &UnitParameter<&TVantorelPreset::Volume, &TVolumeAdjustments::Enabled>},
      {TItemSwitch{g, piTransform}, "ABGridEnabled", StageNone,
       &UnitParameter<&TVantorelPreset::ABGrid, &TABGridAdjustments::Enabled>},
      {TItemSwitch{g, piCLGrid}, "CLGridEnabled", StageNone,
       &UnitParameter<&TVantorelPreset::CLGrid, &TCLGridAdjustments::Enabled>},
  };
}

TToolsPanel::~TToolsPanel() = default;
