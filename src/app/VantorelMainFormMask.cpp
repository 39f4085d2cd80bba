// The window's side of the mask page: the page is made on the Tools sheet,
// its two menu items join the window's menus, and what it tells the window
// arrives by its signals, connected here.

#include <QAction>
#include <QMenu>

#include "app/EditorPageHost.h"
#include "app/VantorelMainForm.h"
#include "app/pages/MaskPage.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/VolumePage.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"

// Builds the mask page on its tab sheet and turns the page's signals into calls on the window:
// mask stage invalidation, signal path drawing, resets, page switches, tool selection and preset
// saving. The handlers are connected before the preset is bound and the layout applied, so a
// signal raised by those two steps already finds its receiver. Pages must exist before the page is
// made, and the two forwarders at the end need MaskPage to be set.
void TVantorelMainForm::CreateMaskPage() {
  MaskPage = new TMaskPage(PageContext(), Pages->TabSheets[piMask]);
  MaskPage->setGeometry(0, 0, 560, TMaskPage::ContentHeight);
  MaskPage->SetSelectionView(Pages->ImageWithZoom1);
  TMaskPage* page = MaskPage;
  connect(page, &TMaskPage::MaskStageStale, this, [this] { InvalidateMaskStage(); });
  connect(page, &TMaskPage::SignalPathChanged, this, [this] { DrawSignalPath(); });
  connect(page, &TMaskPage::ResetRequested, this, [this] { ResetTab1Click(); });
  connect(page, &TMaskPage::CurveResetRequested, this, [this] { ResetMask("Reset Mask curve"); });
  connect(page, &TMaskPage::PageSwitchWanted, this, [this](bool on) {
    if (Pages) Pages->SetPageSwitch(piMask, on);
    SetPageSwitch(piMask, on);
  });
  connect(page, &TMaskPage::ChannelChanged, this, [this] {
    if (Pages) Pages->PagesRadioGroupChange(nullptr);
  });
  connect(page, &TMaskPage::PreviewSwitched, this, [this] { UpdateImageStateLabel(); });
  connect(page, &TMaskPage::ShowModeChanged, this, [this] {
    if (Pages) Pages->UpdateShowModeMenus();
  });
  connect(page, &TMaskPage::ResultViewWanted, this, [this] {
    if (Pages && Pages->ShowResult1) Pages->ShowResult1->setChecked(true);
  });
  // The page asks by signal and gets its answer inside the handler, through SetHistogramRange. The
  // range starts as 0 to 255, which stands if MaskHistogramRange leaves the two values alone.
  connect(page, &TMaskPage::HistogramWanted, this, [this, page] {
    int32_t lo = 0, hi = 255;
    MaskHistogramRange(lo, hi);
    page->SetHistogramRange(lo, hi);
  });
  connect(page, &TMaskPage::ReferencePickerSwitched, this, [this](bool on) {
    if (on)
      ParkToolSelectors();
    else
      SelectToolForPage();
    UpdateToolCursors();
  });
  connect(page, &TMaskPage::SavePresetRequested, this,
          [this] { SavePagePresetToFile(*this, TPagePresetKind::Mask); });
  if (Pages->MenuView) Pages->MenuView->addAction(MaskPage->ShowMaskPreview1);
  if (Pages->MenuEdit) Pages->MenuEdit->addAction(MaskPage->Create3DHSLMaskfromAlphaSelection1);
  EditorTools.ToolsMask1ColorPickerButton = MaskPage->ToolsMask1ColorPickerButton;
  // The picker may end before the window's tool list does.
  TGlyphSwitch* picker = MaskPage->ToolsMask1ColorPickerButton;
  // The captured pointer is compared and not followed, since the picker is already being
  // destroyed. A different picker stored in the meantime is kept.
  QObject::connect(picker, &QObject::destroyed, this, [this, picker] {
    if (EditorTools.ToolsMask1ColorPickerButton == picker) EditorTools.ToolsMask1ColorPickerButton = nullptr;
  });
  if (Doc.Preset) MaskPage->Bind(*Doc.Preset);
  // The raised count covers ApplyLayout alone. Bind has already run outside it.
  ++Doc.UpdateLockCount;
  MaskPage->ApplyLayout();
  --Doc.UpdateLockCount;
}

void TVantorelMainForm::RedrawMaskImage() { MaskPage->DrawHSLMaskImage(); }

void TVantorelMainForm::ShowMaskPreviewKey() { MaskPage->ToggleShowMaskPreview(); }
