// The editor-page steps in the form the pages still made from the whole
// window call.

#include "app/EditorPageHost.h"

#include "app/pages/EditorPageSupport.h"

namespace editorpage {

void SetPageSwitch(TVantorelMainForm& form, int32_t item, bool on) {
  TFormEditorPageHost<TEditorPageHost>(form).SetPageSwitch(item, on);
}

void Invalidate(TVantorelMainForm& form, int32_t stage) { Invalidate(form.Doc, stage); }

void RaiseDistributions(TVantorelMainForm& form) { RaiseDistributions(form.Doc); }

void UpdateImage(TVantorelMainForm& form) { UpdateImage(form.Doc); }

void SliderChangeEnd(TVantorelMainForm& form, TGlyphScrollBar* slider) {
  SliderChangeEnd(form.PageContext(), slider);
}

}  // namespace editorpage

bool SavePagePreset(TVantorelMainForm& form, TPagePresetKind kind, const std::filesystem::path& fileName) {
  TFormEditorPageHost<TEditorPageHost> host(form);
  return SavePagePreset(form.Doc, host, kind, fileName);
}

bool SavePagePresetToFile(TVantorelMainForm& form, TPagePresetKind kind) {
  TFormEditorPageHost<TEditorPageHost> host(form);
  return SavePagePresetToFile(form.Doc, host, &form, kind);
}
