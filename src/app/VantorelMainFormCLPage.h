#pragma once
// The "C/L" page's part of the main window: it makes the page's controls on
// the C/L tab sheet, binds them after each preset load and draws the axis
// picture at the first showing, through these hooks.

#include <memory>

class TMainFormHooks;

std::shared_ptr<TMainFormHooks> MakeCLGridPageHooks();
