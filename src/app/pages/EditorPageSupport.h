#pragma once
// The steps the Channels, Volume and Mask pages repeat after an edit: the
// page switch, stale stages, the distribution redraw flags, the
// recomputation and the undo step of a slider's release.

#include <cstdint>
#include <string>

class QWidget;

class TController;
class TVantorelMainForm;
class TGlyphScrollBar;

namespace editorpage {

// The page selector's switch of Item (and the unit's Enabled parameter it
// stands for).
void SetPageSwitch(TVantorelMainForm& form, int32_t item, bool on);
// Stages from Stage on go stale, with the calculator paused.
void Invalidate(TVantorelMainForm& form, int32_t stage);
// Every distribution view is redrawn after the next calculation.
void RaiseDistributions(TVantorelMainForm& form);
void UpdateImage(TVantorelMainForm& form);
// A slider's release: the window's common change-end handler when a part
// provides one, else "Change <caption> to <value>".
void SliderChangeEnd(TVantorelMainForm& form, TGlyphScrollBar* slider);
// The input box of typed values; tests answer it through
// TTransformPage::SetInputProc.
bool InputValue(const std::string& caption, std::string& value);

// A control named Name for the bindings and for Qt (tests find it by name).
template <typename T>
T* Named(T* control, const char* name) {
  control->SetName(name);
  control->setObjectName(name);
  return control;
}
// A page slider of the right-hand column: range, start and default value,
// the stage Tag it makes stale, at height Y.
TGlyphScrollBar* PageSlider(QWidget* parent, const char* name, const char* caption, int32_t min, int32_t max,
                            int32_t value, int32_t tag, int32_t y);

}  // namespace editorpage
