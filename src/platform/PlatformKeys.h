#pragma once
// Keyboard state for mouse handling. The GUI records key presses and
// releases as it takes them from its event queue (or installs a hook that
// answers from its own state); the queries read that state, so they tell
// what the GUI thread last saw, not the physical keys at this instant.

#include <functional>

// Virtual-key numbers the queries use.
constexpr int VK_SPACE = 32;
constexpr int VK_SHIFT = 16;
constexpr int VK_CONTROL = 17;
constexpr int VK_MENU = 18;
constexpr int VK_LMENU = 164;
constexpr int VK_RMENU = 165;

// Records a key as down or up (keys 0..255; others are ignored).
void SetKeyDown(int virtualKey, bool down);
// Forgets every recorded key (focus lost, tests).
void ClearKeyStates();
// True when the key is down in the recorded state (or by the hook).
bool KeyStateDown(int virtualKey);

// A hook that answers KeyStateDown instead of the recorded table; an empty
// function restores the table.
using TKeyStateHook = std::function<bool(int virtualKey)>;
void SetKeyStateHook(TKeyStateHook hook);
