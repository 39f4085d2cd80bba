// Page presets saved with the window answering for the page.

#include "app/EditorPageHost.h"

#include "app/pages/EditorPageSupport.h"

bool SavePagePreset(TVantorelMainForm& form, TPagePresetKind kind, const std::filesystem::path& fileName) {
  TFormEditorPageHost<TEditorPageHost> host(form);
  return SavePagePreset(form.Doc, host, kind, fileName);
}

bool SavePagePresetToFile(TVantorelMainForm& form, TPagePresetKind kind) {
  TFormEditorPageHost<TEditorPageHost> host(form);
  return SavePagePresetToFile(form.Doc, host, &form, kind);
}
