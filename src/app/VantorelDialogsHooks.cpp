#include "app/VantorelDialogsHooks.h"

#include "app/MainFormHooks.h"
#include "app/VantorelColorMatrixDlg.h"
#include "app/VantorelLutSaveDialogs.h"
#include "app/VantorelLutSubmitDlg.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelSmoothDlg.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/VantorelPreset.h"

namespace {

class TDialogsHooks : public TMainFormHooks {
public:
  void Create(TVantorelMainForm& form, TCreateStep step) override {
    if (step != TCreateStep::PresetHooks || !form.Preset || !form.Preset->Chain) return;
    TVantorelMainForm* f = &form;
    form.Preset->Chain->OnChange = [f](TControlledParameter*) { f->OnChainStructureChanged(); };
    form.Preset->Chain->OnActiveChange = [f](TControlledParameter*) { f->OnChainEffectActivated(); };
  }
  void Destroy(TVantorelMainForm& form, TDestroyStep step) override {
    if (step != TDestroyStep::Tables) return;
    if (form.Preset && form.Preset->Chain) {
      form.Preset->Chain->OnChange = nullptr;
      form.Preset->Chain->OnActiveChange = nullptr;
    }
    FreeSmoothDlg();
    FreeColorMatrixDlg();
    FreeLutSubmitDlg();
    FreeLutSaveDialogs();
  }
  void DrawSignalPath(TVantorelMainForm& form) override { form.DrawSignalPath(); }
  void SetPresetName(TVantorelMainForm&, const std::string& name) override {
    VantorelLutSubmitDlg().SetPresetName(name);
  }
};

}  // namespace

std::shared_ptr<TMainFormHooks> MakeDialogsHooks() { return std::make_shared<TDialogsHooks>(); }
