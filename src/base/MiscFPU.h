#pragma once
// The program runs with every floating-point exception masked; flags that
// a library left pending are cleared before code that tests them.

// Clears the pending floating-point exception flags of the calling thread.
void ClearFPUExceptions();
