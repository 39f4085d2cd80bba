#pragma once
// The started window of the dialog and signal-path tests, and a graded
// preset to export or bake.

#include <QDialog>

#include <memory>

#include "app/MainFormTestSupport.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "platform/GuiCalls.h"

namespace vantorel::test {

// Moved A/B grid dots and a warmer white balance: the LUT is no identity
// any more, and the change is part of the preset's snapshot.
inline void GradePreset(TVantorelMainForm& form) {
  {
    auto pause = form.Doc.PauseCalculator();
    auto& dots = form.Doc.Preset->ABGrid->Highlights->Lattice->Dots;
    dots[2][3].Y += 120;
    dots[3][3].X -= 100;
    dots[3][2].Y += 90;
    form.Doc.Preset->ABGrid->SetActive(true);
    form.Doc.Preset->Basic->Temperature->SetValue(0.7f);
    form.Doc.InvalidateLutStages(0);
  }
  form.Doc.UpdateImage(true, true);
}

// Answers every modal form through Answer for the lifetime of the object.
class ScopedModalRunner {
public:
  explicit ScopedModalRunner(TModalRunner answer) : FPrevious(SetModalRunner(std::move(answer))) {}
  ~ScopedModalRunner() { SetModalRunner(FPrevious); }
  ScopedModalRunner(const ScopedModalRunner&) = delete;
  ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

private:
  TModalRunner FPrevious;
};

}  // namespace vantorel::test
