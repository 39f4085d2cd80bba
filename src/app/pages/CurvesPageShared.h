#pragma once
// What both halves of the Curves page share: the design sizes of their
// rows, the rings bar's rail, the undo step names of their change ends and
// the degrade level count. Each half defines its own part of it; neither
// half includes the other.

#include <cstdint>
#include <string>

class T1DLut;
struct TImage32;

// Design positions and sizes of the controls the layout does not size.
inline constexpr int32_t CurvesResetLeft = 5;
inline constexpr int32_t CurvesSelectorLeft = 75;
inline constexpr int32_t CurvesSelectorWidth = 380;
// The RGB curves' selector and the target tools' row.
inline constexpr int32_t CurvesRGBSelectorWidth = 320;
inline constexpr int32_t CurvesTATWidth = 250;
// The RGB curves' opacity slider beside their selector: the selector is
// narrowed before the slider is.
inline constexpr int32_t CurvesDepthMinWidth = 60;
inline constexpr int32_t CurvesButtonSize = 20;
inline constexpr int32_t CurvesSelectorHeight = 22;

// The rings bar's rail into Picture (allocated at the bar's size): a
// horizontal grey gradient framed in grey 0x606060, its lower half (inside
// the frame) through Lut, alpha 255 everywhere.
void MakeRingsRailPicture(const T1DLut& lut, TImage32& picture);
// Undo step names of the wheels' change end.
std::string WheelChangeStepName(int32_t mode, int32_t wheel);
// "<Name> curve point <i+1> change", or "<Name> curve change" without a point;
// "<Name> curve point <r+1> removed" for a point taken off the curve (its
// index Removed as it was; -1: none).
std::string CurveChangeStepName(const std::string& curveName, int32_t selectedIndex, int32_t removed = -1);

// The preference "CurvesDegradeComboBox" as a level count (10 when unreadable).
int32_t CurvesDegradeLevels();
