// The window's side of the Channels page: the page built with what it needs
// of the window, its signals connected, and the window's handlers other
// parts call, which the page answers.

#include <QVBoxLayout>

#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "controls/DisplacementGridBox.h"
#include "controls/LabelBox.h"
#include "pipeline/RecentFiles.h"

void TVantorelMainForm::CreateChannelsPage() {
  QWidget* sheet = Pages->TabSheets[piChannels];
  TChannelsPageSetup setup;
  setup.FileMenu = MenuFile;
  setup.FileMenuAnchor = MenuExit;
  setup.RecentPresets = RecentLists[RecentChannelMixerPresets].get();
  ChannelsPage = new TChannelsPage(PageContext(), setup, sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ChannelsPage);
  TChannelsPage* p = ChannelsPage;
  ConnectPage(*p, p->ChannelMixerDisplacementGridBox);
  connect(p, &TChannelsPage::GridBoxResized, this, [this] {
    if (VolumePage) VolumePage->DrawVolumeBackground();
  });
  connect(p, &TChannelsPage::SignalPathChanged, this, [this] { DrawSignalPath(); });
  connect(p, &TChannelsPage::WhiteBalanceTaken, this, [this](float r, float g, float b) {
    if (Pages && Pages->Transform) Pages->Transform->SetWhiteBalanceFromColor(true, true, r, g, b, 0);
  });
  // The totals give way to the nudge rule selectors while those show.
  TLabelBox* totals[3] = {p->ChannelMixerTotalRLabelBox, p->ChannelMixerTotalGLabelBox, p->ChannelMixerTotalBLabelBox};
  for (int k = 0; k < 3; ++k) {
    EditorTools.ChannelMixerTotalLabelBoxes[k] = totals[k];
    connect(totals[k], &QObject::destroyed, this, [this, k] { EditorTools.ChannelMixerTotalLabelBoxes[k] = nullptr; });
  }
  if (Doc.Preset) p->Bind(*Doc.Preset);
  p->Refresh();
}

void TVantorelMainForm::RefreshChannelsPage() { ChannelsPage->Refresh(); }

void TVantorelMainForm::ChannelMixerGridChanged() { ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr); }

void TVantorelMainForm::ChannelMixerReset() { ChannelsPage->ChannelMixerResetGlyphSwitchClick(); }
