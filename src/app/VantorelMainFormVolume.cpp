// The window's side of the Volume page: the page built with what it needs
// of the window and its signals connected.

#include <QAction>
#include <QVBoxLayout>

#include "app/EditorPageHost.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "controls/DisplacementGridBox.h"

void TVantorelMainForm::CreateVolumePage() {
  QWidget* sheet = Pages->TabSheets[piVolume];
  VolumePage = new TVolumePage(PageContext(), sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(VolumePage);
  ConnectPage(*VolumePage, VolumePage->VolumeDisplacementGridBox);
  connect(VolumePage, &TVolumePage::MakeLuminanceCurveRequested, this,
          [this] { MakeLightnessCurveGlyphSwitchClick(); });
  // The channel mixer's box shows the same circle.
  VolumePage->SetMixerBox(ChannelsPage ? ChannelsPage->ChannelMixerDisplacementGridBox : nullptr);
  if (Doc.Preset) VolumePage->Bind(*Doc.Preset);
  VolumePage->UpdateReadout();
  // The A/B page's "Save A/B grid preset to file..." is this command too.
  if (TTransformPage* t = Pages->Transform; t && t->SaveABgridpreset1) {
    t->SaveABgridpreset1->setEnabled(true);
    QObject::connect(t->SaveABgridpreset1, &QAction::triggered, VolumePage,
                     [this] { SavePagePresetToFile(*this, TPagePresetKind::ABGrid); });
  }
}
