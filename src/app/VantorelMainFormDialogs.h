#pragma once
// The dialog commands of the window that are free functions over it.

class TVantorelMainForm;

// "Smooth Ext. LUT...": the smoothing dialog over the external LUT; OK
// records the undo step "Smooth Ext. LUT", Cancel puts the stage's LUT back
// as it was. Returns whether OK was pressed.
bool SmoothExternalLutCommand(TVantorelMainForm& form);
