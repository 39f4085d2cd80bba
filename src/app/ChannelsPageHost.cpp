// The window's side of the Channels page: what the page asks of the window,
// and the window's handlers other parts call, which the page answers.

#include <QVBoxLayout>

#include "app/EditorPageHost.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/TransformPage.h"
#include "controls/LabelBox.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"

namespace {

// Adds to the shared page host the requests only the Channels page makes. The constructor is
// inherited, and F, the window, comes from the base class.
class TFormChannelsHost : public TFormEditorPageHost<TChannelsPageHost> {
public:
  using TFormEditorPageHost::TFormEditorPageHost;

  void DrawVolumeBackground() override { F.DrawVolumeBackground(); }
  void DrawSignalPath() override { F.DrawSignalPath(); }
  // The parameter is a reference to an array of exactly three floats, so the compiler rejects any
  // other length. The gains go to the Transform page in index order; without that page they are
  // dropped.
  void SetWhiteBalanceFromGains(const float (&gains)[3]) override {
    if (F.Pages && F.Pages->Transform)
      F.Pages->Transform->SetWhiteBalanceFromColor(true, true, gains[0], gains[1], gains[2], 0);
  }
  // Gives two results: the File menu as the return value, and its Exit action through anchor.
  QMenu* FileMenu(QAction*& anchor) override {
    anchor = F.MenuExit;
    return F.MenuFile;
  }
  // A borrowed pointer; the window's list table keeps ownership.
  TRecentFiles* RecentPresets() override {
    return F.RecentLists[TVantorelMainForm::RecentChannelMixerPresets].get();
  }
  // Sets to null the editor tools' entries that point at this page's labels, so none is left
  // dangling once the labels are gone. Entries are matched by pointer and not by position, so one
  // that already points at another widget is kept. The loop variable is a reference to the
  // pointer, so the null lands in the table itself.
  void ControlsGone(const TChannelsPage& page) override {
    for (QWidget*& total : F.EditorTools.ChannelMixerTotalLabelBoxes)
      if (total == page.ChannelMixerTotalRLabelBox || total == page.ChannelMixerTotalGLabelBox ||
          total == page.ChannelMixerTotalBLabelBox)
        total = nullptr;
  }
};

}  // namespace

// Pages and its Channels sheet must exist before this is called. ChannelsPage is assigned before
// RefreshChannelsPage runs, since that function uses it without a test.
void TVantorelMainForm::CreateChannelsPage() {
  QWidget* sheet = Pages->TabSheets[piChannels];
  ChannelsPage = new TChannelsPage(PageContext(), std::make_unique<TFormChannelsHost>(*this), sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ChannelsPage);
  TChannelsPage* p = ChannelsPage;
  // The totals give way to the nudge rule selectors while those show.
  EditorTools.ChannelMixerTotalLabelBoxes[0] = p->ChannelMixerTotalRLabelBox;
  EditorTools.ChannelMixerTotalLabelBoxes[1] = p->ChannelMixerTotalGLabelBox;
  EditorTools.ChannelMixerTotalLabelBoxes[2] = p->ChannelMixerTotalBLabelBox;
  // The preset may still be missing here; the page is then made unbound.
  if (Doc.Preset) p->Bind(*Doc.Preset);
  RefreshChannelsPage();
}

// Needs the page to exist. LastMode takes the preset's calibration value before the two change
// handlers run, so they start from the mode of the current preset and not from that of an earlier
// one.
void TVantorelMainForm::RefreshChannelsPage() {
  if (Doc.Preset && Doc.Preset->ChannelMixer)
    ChannelsPage->LastMode = Doc.Preset->ChannelMixer->CameraCalibration->Value;
  ChannelsPage->ChannelMixerAutoGammaGlyphSwitchChange();
  ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr);
}

void TVantorelMainForm::ChannelMixerGridChanged() { ChannelsPage->ChannelMixerDisplacementGridBoxChange(nullptr); }

void TVantorelMainForm::ChannelMixerReset() { ChannelsPage->ChannelMixerResetGlyphSwitchClick(); }

// Returns the page's own result. After a failed load the recent menu is left as it was.
bool TVantorelMainForm::LoadChannelMixerPreset(const std::filesystem::path& fileName) {
  const bool ok = ChannelsPage->LoadChannelMixerPreset(fileName);
  // The window's own reopen keeps its list; files opened by type join it here.
  if (ok) ChannelsPage->FillRecentMenu();
  return ok;
}
