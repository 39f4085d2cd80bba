// The window's side of the Volume page: what the page asks of the window,
// and the window's handlers other parts call, which the page answers.

#include <QAction>
#include <QVBoxLayout>

#include "app/EditorPageHost.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "controls/DisplacementGridBox.h"
#include "pipeline/VantorelPreset.h"

namespace {

class TFormVolumeHost : public TFormEditorPageHost<TVolumePageHost> {
public:
  using TFormEditorPageHost::TFormEditorPageHost;

  void MakeLuminanceCurve() override { F.MakeLightnessCurveGlyphSwitchClick(); }
  void DrawVolumeBackground() override { F.DrawVolumeBackground(); }
};

}  // namespace

void TVantorelMainForm::CreateVolumePage() {
  QWidget* sheet = Pages->TabSheets[piVolume];
  VolumePage = new TVolumePage(PageContext(), std::make_unique<TFormVolumeHost>(*this), sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(VolumePage);
  if (Doc.Preset) VolumePage->Bind(*Doc.Preset);
  VolumePage->UpdateReadout();
  // The A/B page's "Save A/B grid preset to file..." is this command too.
  if (TTransformPage* t = Pages->Transform; t && t->SaveABgridpreset1) {
    t->SaveABgridpreset1->setEnabled(true);
    QObject::connect(t->SaveABgridpreset1, &QAction::triggered, VolumePage,
                     [this] { SavePagePresetToFile(*this, TPagePresetKind::ABGrid); });
  }
}

void TVantorelMainForm::DrawVolumeBackground() {
  if (VolumePage) VolumePage->DrawVolumeBackground(ChannelsPage ? ChannelsPage->ChannelMixerDisplacementGridBox : nullptr);
}
