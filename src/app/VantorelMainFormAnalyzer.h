#pragma once
// The analyzer's part of the main window: its View items, the passes on the
// renderer and GUI threads and the analyzer window's refresh take part in
// the window's start-up, recomputation and shut-down through these hooks.

#include <memory>

class TMainFormHooks;

std::shared_ptr<TMainFormHooks> MakeAnalyzerHooks();
