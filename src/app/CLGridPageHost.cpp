// The window's side of the "C/L" page: what the page asks of the window,
// the page's making and placing, and the page's handlers other parts of
// the window call.

#include <QBoxLayout>
#include <QStackedWidget>

#include <vector>

#include "app/EditorPageHost.h"
#include "app/VantorelMainForm.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/TransformPage.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/VolumePage.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/VantorelPreset.h"

namespace {

// Answers the page's requests by forwarding them to the window, so the page needs to know only the
// TCLGridPageHost interface. It keeps no state of its own: tool, picker colour and active box are
// read from the window at each call. Parts of the window that may not exist yet are tested first,
// and a request that needs a missing one does nothing or returns a neutral value.
class TMainFormCLGridHost : public TCLGridPageHost {
public:
  explicit TMainFormCLGridHost(TVantorelMainForm& form) : F(form) {}

  void Recompute(int32_t stage) override { F.EditorChange(stage); }
  void TurnPageOn() override { F.SetPageSwitch(piCLGrid, true); }
  TDisplacementGridBox* ActiveGridBox() const override { return F.ActiveGridBox; }
  void SetActiveGridBox(TDisplacementGridBox* box) override { F.ActiveGridBox = box; }
  void SnapshotOtherGridBoxes() override {
    if (F.Pages) F.Pages->SnapshotOtherGridBoxes();
  }
  // Without a tool group the answer is 0, so the page gets a usable index even before the tools
  // are made.
  int32_t CurrentTool() const override {
    return F.EditorTools.ToolQelRadioGroup ? F.EditorTools.ToolQelRadioGroup->ItemIndexWithSubtools() : 0;
  }
  TPickerColour PickerColour() const override {
    const TEditorPatternState& s = F.EditorState;
    return {s.PickerL, s.PickerA, s.PickerB, s.PickerLive};
  }
  // The colour and the cleared live flag are stored before UpdatePicker is called, so the refresh
  // starts from the new values. A later PickerColour call returns the same three numbers with the
  // flag off.
  void ShowPlaneColour(double l, double a, double b) override {
    F.EditorState.PickerL = l;
    F.EditorState.PickerA = a;
    F.EditorState.PickerB = b;
    F.EditorState.PickerLive = false;
    F.UpdatePicker();
  }
  // The result is a reference, so the empty case needs an object that outlasts the call; the
  // static vector serves for that. Otherwise the reference points into the chart panel and is good
  // only as long as the panel lives.
  const std::vector<TChartPatchLine>& ChartLines() const override {
    static const std::vector<TChartPatchLine> none;
    return F.ChartPanel ? F.ChartPanel->LinesCL : none;
  }
  void DrawCLDistribution(bool recompute) override { F.DrawCLDistribution(recompute); }
  void DrawAxisOverlay(TImage32& picture) override { F.DrawCLAxisOverlay(picture); }
  void RunABGridCommand(TABGridCommand command) override;
  void SaveCLGridPreset() override { SavePagePresetToFile(F, TPagePresetKind::CLGrid); }

private:
  TVantorelMainForm& F;
};

// The commands are carried out by the Transform page's own click handlers, so they act just as
// they do when chosen there. With no Transform page the command is dropped.
void TMainFormCLGridHost::RunABGridCommand(TABGridCommand command) {
  TTransformPage* ab = F.Pages ? F.Pages->Transform : nullptr;
  if (!ab) return;
  switch (command) {
    case TABGridCommand::PinAll:
      ab->PinAll1Click();
      break;
    case TABGridCommand::SelectPinned:
      ab->Selectallpinneddots1Click();
      break;
    case TABGridCommand::SelectMoved:
      ab->Selectallmoveddots1Click();
      break;
    case TABGridCommand::ExpandSelection:
      ab->Expandselection1Click();
      break;
    case TABGridCommand::RemoveOverlappings:
      ab->Removeoverlappings1Click();
      break;
  }
}

}  // namespace

// Index 0 is the LA box and index 1 the LB box. Both are null until CreateCLGridPage has run, so
// callers test them before use.
std::array<TDisplacementGridBox*, 2> TVantorelMainForm::CLGridBoxes() const {
  if (!CLGridPage) return {nullptr, nullptr};
  return {CLGridPage->DisplacementGridBoxLA, CLGridPage->DisplacementGridBoxLB};
}

// A null sheet or a second call changes nothing. The host is made before the page because the
// page's constructor takes it, and the window keeps it in CLGridHost. Adding the page to the
// sheet's layout makes it a child of the sheet, which then deletes it.
void TVantorelMainForm::CreateCLGridPage(QWidget* sheet) {
  if (!sheet || CLGridPage) return;
  CLGridHost = std::make_unique<TMainFormCLGridHost>(*this);
  CLGridPage = new TCLGridPage(PageContext(), *CLGridHost, sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CLGridPage);
  // The switch is also entered among the editor tools, where code outside the page can reach it.
  EditorTools.CLGridRotationPickerGSwitch = CLGridPage->CLGridRotationPickerGSwitch;
}

// Resizes can arrive while the window is still being built, so page control, sheet and page are
// each tested first.
void TVantorelMainForm::CLGridTabSheetResize() {
  if (!Pages || !Pages->TabSheets[piCLGrid] || !CLGridPage) return;
  // The sheet takes the page control's size after it was told its own.
  CLGridPage->PlaceControls(Pages->PageControl1->size());
}

// Binding comes first so that the rotation handler runs with the page already on the current
// preset. Without a page, a preset or its CLGrid unit neither step happens.
void TVantorelMainForm::BindCLGridPage() {
  if (!CLGridPage || !Doc.Preset || !Doc.Preset->CLGrid) return;
  CLGridPage->Bind(*Doc.Preset);
  CLGridPage->CLGridRotationGlyphScrollBarChange();
}

void TVantorelMainForm::CLGridRotationGlyphScrollBarChange() {
  if (CLGridPage) CLGridPage->CLGridRotationGlyphScrollBarChange();
}

// Like its neighbours, this may be called before the page exists and then does nothing.
void TVantorelMainForm::UpdateCLAxisState() {
  if (CLGridPage) CLGridPage->UpdateAxisState();
}

void TVantorelMainForm::DrawCLAxisPosition() {
  if (CLGridPage) CLGridPage->DrawCLAxisPosition();
}

void TVantorelMainForm::TransformLCResetGlyphSwitchClick() {
  if (CLGridPage) CLGridPage->TransformLCResetGlyphSwitchClick();
}
