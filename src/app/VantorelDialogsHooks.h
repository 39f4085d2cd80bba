#pragma once
// How the signal path and the small dialogs take part in the main window's
// life: the chain's callbacks, redrawing the signal path, the LUT name of
// the submission form, and freeing the application-wide dialogs.

#include <memory>

class TMainFormHooks;

std::shared_ptr<TMainFormHooks> MakeDialogsHooks();
