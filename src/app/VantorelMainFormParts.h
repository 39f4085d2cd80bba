#pragma once
// The page-preset command given through the window, for the pages whose
// window side gives it: the window shows the note on success.

#include "app/VantorelMainForm.h"
#include "app/pages/EditorPageSupport.h"
#include "app/commands/MainFormPages.h"

bool SavePagePresetToFile(TVantorelMainForm& form, TPagePresetKind kind);
