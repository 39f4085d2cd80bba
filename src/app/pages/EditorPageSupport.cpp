#include "app/pages/EditorPageSupport.h"

#include <QApplication>
#include <QInputDialog>

#include "app/pages/TransformPage.h"
#include "app/VantorelMainForm.h"
#include "app/pages/VantorelMainFormPages.h"
#include "controls/GlyphScrollBar.h"

namespace editorpage {

void SetPageSwitch(TVantorelMainForm& form, int32_t item, bool on) {
  if (form.Pages) form.Pages->SetPageSwitch(item, on);
  form.SetPageSwitch(item, on);
}

void Invalidate(TVantorelMainForm& form, int32_t stage) {
  const TVantorelDocument::TCalculatorPause pause = form.Doc.PauseCalculator();
  form.Doc.InvalidateLutStages(stage);
}

void RaiseDistributions(TVantorelMainForm& form) {
  if (!form.Doc.DistributionCalculator) return;
  for (int f = 0; f < TVantorelDistributionCalculator::dfCount; ++f)
    form.Doc.DistributionCalculator->Set(static_cast<TVantorelDistributionCalculator::TFlag>(f), true);
}

void UpdateImage(TVantorelMainForm& form) { form.Doc.UpdateImage(true, false); }

void SliderChangeEnd(TVantorelMainForm& form, TGlyphScrollBar* slider) {
  if (!slider) return;
  if (form.Doc.UpdateLockCount > 0) return;
  form.AddUndoStep(Tr("Change ") + Tr(slider->Caption) + Tr(" to ") + std::to_string(slider->UserValue()), false);
}

bool InputValue(const std::string& caption, std::string& value) {
  // The Transform page's procedure answers every typed value in tests.
  TTransformPage::TInputProc proc = TTransformPage::SetInputProc({});
  TTransformPage::SetInputProc(proc);
  if (proc) return proc(caption, caption, value);
  bool ok = false;
  const QString text = QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(caption),
                                             QString::fromStdString(caption), QLineEdit::Normal,
                                             QString::fromStdString(value), &ok);
  if (!ok) return false;
  value = text.toStdString();
  return true;
}

TGlyphScrollBar* PageSlider(QWidget* parent, const char* name, const char* caption, int32_t min, int32_t max,
                            int32_t value, int32_t tag, int32_t y) {
  auto* s = Named(new TGlyphScrollBar(parent), name);
  s->Caption = caption;
  s->SetMin(min);
  s->SetMax(max);
  s->SetUserValueSilent(value);
  s->DefaultValue = value;
  s->Tag = tag;
  s->setGeometry(310, y, 240, 18);
  return s;
}

}  // namespace editorpage
