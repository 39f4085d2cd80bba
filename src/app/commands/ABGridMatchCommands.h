#pragma once
// What the A/B grid commands "Equalize Hue", "Equalize A/B" and "Match A/B
// to Reference" and the colour match dialog share: the input stages of the
// current preset as a LUT on profile RGB, and the work image through them.
// The commands themselves are methods of the main window.

#include "base/Images.h"
#include "app/document/InputStages.h"
#include "lut/Lib3DLUT.h"

class TVantorelMainForm;

// The work image as 8 bits through InputStagesLut; false when there is no
// work image or no stage.
bool WorkImageAfterInputStages(TVantorelMainForm& form, TImage32& image);
