#include "app/TransformPageHost.h"

#include <vector>

#include "app/VantorelMainForm.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/TransformPage.h"
#include "app/VantorelMainFormPages.h"

namespace {

// Each call reaches the window's part that does the work; without the page
// selector (while the window is made or ends) the selector's part is
// skipped.
class TMainFormTransformHost final : public TTransformPageHost {
public:
  explicit TMainFormTransformHost(TVantorelMainForm& form) : F(form) {}

  TDisplacementGridBox* ActiveGridBox() const override { return F.ActiveGridBox; }
  void SetActiveGridBox(TDisplacementGridBox* box) override { F.ActiveGridBox = box; }

  int32_t ShownPage() const override { return F.Pages ? F.Pages->PageIndex() : -1; }
  void ShowPage(int32_t item) override {
    if (!F.Pages) return;
    F.Pages->SelectPage(item);
    F.Pages->PagesRadioGroupChange(nullptr);
  }
  void PageSelectionChanged() override {
    if (F.Pages) F.Pages->PagesRadioGroupChange(nullptr);
  }
  void SetPageSwitch(int32_t item, bool on) override {
    if (F.Pages) F.Pages->SetPageSwitch(item, on);
  }
  void SignalPathChanged() override {
    if (F.Pages) F.Pages->SignalPathDirty = true;
  }

  void SnapshotOtherGridBoxes() override {
    if (F.Pages) F.Pages->SnapshotOtherGridBoxes();
  }
  void DropManualFocusExcept(TDisplacementGridBox* box) override {
    if (F.Pages) F.Pages->DropManualFocusExcept(box);
  }
  void DeselectOtherGridBoxes() override {
    if (F.Pages) F.Pages->DeselectOtherGridBoxes();
  }
  void ShowStartPointsOnOtherGridBoxes(bool show) override {
    if (F.Pages) F.Pages->ShowStartPointsOnOtherGridBoxes(show);
  }

  void PageControl1Change() override { F.PageControl1Change(); }
  void UpdatePicker() override { F.UpdatePicker(); }
  void UpdateCLAxisState() override { F.UpdateCLAxisState(); }
  void TransformBrightnessKnobChange(TController* sender) override { F.TransformBrightnessKnobChange(sender); }
  void GrandMasterOpacityScrollBarChangeEnd(TController* sender) override {
    F.GrandMasterOpacityScrollBarChangeEnd(sender);
  }
  void FilmCurveComboBoxControllerChange(TController* sender) override { F.FilmCurveComboBoxControllerChange(sender); }
  const std::vector<TChartPatchLine>& ChartLinesAB() const override {
    static const std::vector<TChartPatchLine> none;
    return F.ChartPanel ? F.ChartPanel->LinesAB : none;
  }

private:
  TVantorelMainForm& F;
};

}  // namespace

std::unique_ptr<TTransformPageHost> MakeMainFormTransformHost(TVantorelMainForm& form) {
  return std::make_unique<TMainFormTransformHost>(form);
}

TDisplacementGridBox* TVantorelMainForm::ABGridBox(int32_t which) const {
  const TTransformPage* page = Pages ? Pages->Transform : nullptr;
  if (!page) return nullptr;
  return which == 0 ? page->DisplacementGridBox1 : page->DisplacementGridBox2;
}
