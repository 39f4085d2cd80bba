// The grand master group, the LOG group and the hidden pages hand their
// events to the window's handlers (VantorelMainFormMaster.cpp) through this
// host.

#include "app/PageHosts.h"
#include "app/VantorelMainForm.h"
#include "app/pages/MasterPage.h"

namespace {

class TMainFormMasterHost : public TMasterPageHost {
public:
  explicit TMainFormMasterHost(TVantorelMainForm& form) : F(form) {}
  void GrandMasterOpacityScrollBarChange(TController* s) override { F.GrandMasterOpacityScrollBarChange(s); }
  void GrandMasterOpacityScrollBarChangeEnd(TController* s) override { F.GrandMasterOpacityScrollBarChangeEnd(s); }
  void LutModeComboBoxChange(TController* s) override { F.LutModeComboBoxChange(s); }
  void MasterGlyphSwitchClick(TController* s) override { F.MasterGlyphSwitchClick(s); }
  void MasterGlyphSwitchChange(TController* s) override { F.MasterGlyphSwitchChange(s); }
  void MasterSmoothGlyphSwitchClick(TController* s) override { F.MasterSmoothGlyphSwitchClick(s); }
  void MasterResetButtonChange(TController* s) override { F.MasterResetButtonChange(s); }
  void InputLogComboBoxChange(TController* s) override { F.InputLogComboBoxChange(s); }
  void InputLogComboBoxClick(TController* s) override { F.InputLogComboBoxClick(s); }
  void OutputLogComboBoxChange(TController* s) override { F.OutputLogComboBoxChange(s); }
  void AutomaticallyMaximumGlyphSwitchClick() override { F.AutomaticallyMaximumGlyphSwitchClick(); }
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

std::shared_ptr<TMasterPageHost> MakeMainFormMasterHost(TVantorelMainForm& form) {
  return std::make_shared<TMainFormMasterHost>(form);
}
