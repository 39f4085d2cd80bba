#pragma once
// Readers of 3D LUTs written by other programs: .cube, .3dl and .csp text,
// Hald and tiled ("GPUIMAGE") LUT images, and the dispatcher by extension,
// which also hands ICC profiles (.icc, .icm) and DNG camera profiles (.dcp)
// to their readers. Each format lives in lut/formats/; this header gathers
// them. The .cube and .3dl readers understand the "#IMAGEPROFILE" and
// "#INPUTGAMMA" tag lines, and the text readers collect the lines of a
// "#64BLOB" section (a preset stored in the file) for the caller.
//
// The stream readers take the LUT by pointer: without one they only collect
// the "#64BLOB" lines. A file that cannot be read leaves the LUT exactly as
// it was loaded before, and the refusal says why in the caller's report,
// naming the file and, in a text file, the line; the entry points without a
// report show it in a box when ShowErrors. A LUT that loads holds finite
// nodes only.

#include "lut/formats/CspLut.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutFileTypes.h"
#include "lut/formats/LutFormats.h"
#include "lut/formats/ThreeDLLut.h"
