#pragma once
// Readers of 3D LUTs written by other programs: .cube and .3dl text, Hald
// and tiled ("GPUIMAGE") LUT images, and the dispatcher by extension, which
// also hands ICC profiles (.icc, .icm) and DNG camera profiles (.dcp) to
// their readers. Each format lives in lut/formats/; this header gathers them.
// Both text readers understand the "#IMAGEPROFILE" and "#INPUTGAMMA" tag
// lines and collect the lines of a "#64BLOB" section (a preset stored in the
// file) for the caller.
//
// The stream readers take the LUT by pointer: without one they only collect
// the "#64BLOB" lines. A file that cannot be read leaves the LUT exactly as
// it was loaded before; with ShowErrors the refusal says why (the line, for
// a damaged value). A LUT that loads holds finite nodes only.

#include "lut/formats/CubeLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutFileTypes.h"
#include "lut/formats/LutFormats.h"
#include "lut/formats/ThreeDLLut.h"
