// The window's side of the mask page: the page is made on the Tools sheet,
// its two menu items join the window's menus, and what it asks of the
// window goes through a small host object the window owns.

#include <QAction>
#include <QMenu>

#include "app/EditorPageHost.h"
#include "app/VantorelMainForm.h"
#include "app/pages/MaskPage.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/VolumePage.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"

namespace {

// Passes the mask page's requests on to the main window, and builds that page and wires it into
// the window. CreateMaskPage makes the host first because the page takes a reference to it; the
// window keeps it in MaskHost. The host's only state is its reference to the window, and whatever
// a request needs from Pages is skipped while Pages is null. RedrawMaskImage and
// ShowMaskPreviewKey go the other way, from window to page, and need CreateMaskPage to have run.
class TMainFormMaskHost : public TMaskPageHost {
public:
  explicit TMainFormMaskHost(TVantorelMainForm& form) : F(form) {}
  void InvalidateMaskStage() override { F.InvalidateMaskStage(); }
  void DrawSignalPath() override { F.DrawSignalPath(); }
  void ResetTab1Click() override { F.ResetTab1Click(); }
  void ResetMask(const std::string& caption) override { F.ResetMask(caption); }
  void ImageChanged() override { F.ImageChanged(); }
  void SwitchMaskPage(bool on) override {
    if (F.Pages) F.Pages->SetPageSwitch(piMask, on);
    F.SetPageSwitch(piMask, on);
  }
  void PageSelectionChanged() override {
    if (F.Pages) F.Pages->PagesRadioGroupChange(nullptr);
  }
  void UpdateImageStateLabel() override { F.UpdateImageStateLabel(); }
  void UpdateShowModeMenus() override {
    if (F.Pages) F.Pages->UpdateShowModeMenus();
  }
  void ShowResultView() override {
    if (F.Pages && F.Pages->ShowResult1) F.Pages->ShowResult1->setChecked(true);
  }
  void MaskHistogramRange(int32_t& lo, int32_t& hi) override { F.MaskHistogramRange(lo, hi); }
  void ParkToolSelectors() override { F.ParkToolSelectors(); }
  void SelectToolForPage() override { F.SelectToolForPage(); }
  void UpdateToolCursors() override { F.UpdateToolCursors(); }
  // The editor view's 16-bit source wins over the document's; null means neither is 16-bit. The
  // pointer refers into the view or document, so the caller must not free it.
  const TImage64* SelectionSource() const override {
    if (TImageWithZoom* view = F.EditorTools.ImageWithZoom1; view && view->Source.Is16()) return &view->Source.Image64;
    if (F.Doc.SourceImage.Is16()) return &F.Doc.SourceImage.Image64;
    return nullptr;
  }
  void SaveMaskPagePreset() override { SavePagePresetToFile(F, TPagePresetKind::Mask); }

private:
  TVantorelMainForm& F;
};

}  // namespace

void TVantorelMainForm::CreateMaskPage() {
  MaskHost = std::make_shared<TMainFormMaskHost>(*this);
  MaskPage = new TMaskPage(PageContext(), *MaskHost, Pages->TabSheets[piMask]);
  MaskPage->setGeometry(0, 0, 560, TMaskPage::ContentHeight);
  if (Pages->MenuView) Pages->MenuView->addAction(MaskPage->ShowMaskPreview1);
  if (Pages->MenuEdit) Pages->MenuEdit->addAction(MaskPage->Create3DHSLMaskfromAlphaSelection1);
  EditorTools.ToolsMask1ColorPickerButton = MaskPage->ToolsMask1ColorPickerButton;
  // The picker may end before the window's tool list does.
  TGlyphSwitch* picker = MaskPage->ToolsMask1ColorPickerButton;
  // With the window as context, Qt drops this connection if the window goes first. The comparison
  // leaves a picker registered later in place.
  QObject::connect(picker, &QObject::destroyed, this, [this, picker] {
    if (EditorTools.ToolsMask1ColorPickerButton == picker) EditorTools.ToolsMask1ColorPickerButton = nullptr;
  });
  if (Doc.Preset) MaskPage->Bind(*Doc.Preset);
  // A count rather than a flag, so a lock already held by a caller still stands after the
  // decrement.
  ++Doc.UpdateLockCount;
  MaskPage->ApplyLayout();
  --Doc.UpdateLockCount;
}

void TVantorelMainForm::RedrawMaskImage() { MaskPage->DrawHSLMaskImage(); }

// QAction::setChecked does not emit triggered, so the click handler is called by hand, after the
// check mark has flipped.
void TVantorelMainForm::ShowMaskPreviewKey() {
  MaskPage->ShowMaskPreview1->setChecked(!MaskPage->ShowMaskPreview1->isChecked());
  MaskPage->ShowMaskPreview1Click();
}
