// The grand master group, the LOG group and the hidden pages hand their
// events to the window's handlers (VantorelMainFormMaster.cpp) through this
// host.

#include "app/PageHosts.h"
#include "app/VantorelMainForm.h"
#include "app/pages/ExtLutPanel.h"
#include "app/pages/MasterPage.h"
#include "controls/GlyphSwitch.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"

namespace {

// Relays events from the master pages to the main window's handlers, most of them unchanged. Two
// calls do work of their own: UpdateMaskKey rebuilds a table inside the preset calculator, and
// SwitchExternalLutOff picks between a panel control and the preset itself. The host stores only a
// reference to the window, and the rest of the program gets it through MakeMainFormMasterHost.
class TMainFormMasterHost : public TMasterPageHost {
public:
  explicit TMainFormMasterHost(TVantorelMainForm& form) : F(form) {}
  void GrandMasterOpacityScrollBarChangeEnd(TController* s) override { F.GrandMasterOpacityScrollBarChangeEnd(s); }
  void DrawSignalPath() override { F.DrawSignalPath(); }
  void InvalidateMaskStage() override { F.InvalidateMaskStage(); }
  // Without a calculator there is no table to fill, so nothing happens. The pause is held in a
  // named local so that it lasts until the table has been written; an unnamed temporary would end
  // before the update began.
  void UpdateMaskKey() override {
    if (!F.Doc.PresetCalculator) return;
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    F.Stages().UpdateMaskKeyLut(F.Doc.PresetCalculator->MaskSourceLut);
  }
  // An existing panel is switched through its own control, even if already at 0. With no panel the
  // preset's unit is set directly, and only if it is on; with no preset either, nothing changes.
  void SwitchExternalLutOff() override {
    TExternalLUT* unit = F.Doc.Preset ? F.Doc.Preset->ExternalLUT : nullptr;
    if (F.ExtLutPanel)
      F.ExtLutPanel->ExternalLUTGlyphSwitch->SetControllerValue(0);
    else if (unit && unit->ExtLUTSwitch->GetBoolean())
      unit->ExtLUTSwitch->SetBoolean(false);
  }
  void PageControl1Change() override { F.PageControl1Change(); }
  void SelectToolForPage() override { F.SelectToolForPage(); }
  void BasicWhiteBalanceAutoGlyphSwitchClick() override { F.BasicWhiteBalanceAutoGlyphSwitchClick(); }
  void LogMaximumColorShapeMouseDown() override { F.LogMaximumColorShapeMouseDown(); }
  void LogMaximumColorShapeMouseMove(int x, int y) override { F.LogMaximumColorShapeMouseMove(x, y); }
  void LogMaximumColorShapeMouseUp(Qt::MouseButton button) override { F.LogMaximumColorShapeMouseUp(button); }
  void ScaleBPlusKnobChange(TController* s) override { F.ScaleBPlusKnobChange(s); }
  void ScaleBPlusKnobChangeEnd(TController* s) override { F.ScaleBPlusKnobChangeEnd(s); }
  void Color1SShapeMouseDown(QWidget* sender, Qt::MouseButton button) override {
    F.Color1SShapeMouseDown(sender, button);
  }
  void Color1ShapeMouseUp(QWidget* sender, Qt::MouseButton button) override { F.Color1ShapeMouseUp(sender, button); }

private:
  TVantorelMainForm& F;
};

}  // namespace

// Callers see just the interface, as the class is local to this source. The form must outlive the
// returned host.
std::shared_ptr<TMasterPageHost> MakeMainFormMasterHost(TVantorelMainForm& form) {
  return std::make_shared<TMainFormMasterHost>(form);
}
