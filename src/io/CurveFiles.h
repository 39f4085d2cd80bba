#pragma once
// CurveFiles: the program's tone curves exchanged with other programs' curve
// files. Curves come as master, red, green, blue (and for Capture One a
// luminance curve); a nil curve is skipped by the readers. Every reader
// parses the whole file into temporaries first and changes a curve only
// when its record was read whole; failures are reported through
// ShowMessageProc and answered with false, and so is a file that holds no
// curve data of its kind. Every writer builds the whole
// text first and writes it atomically.

#include <cstdint>
#include <filesystem>
#include <string>

class TEnvelopeDots;

// --- Photoshop curves (.acv) ---
// Reads one record per given curve in the order master, red, green, blue.
// A record that is damaged leaves its curve as it was (and, when the file
// ends inside it, the curves after it too), with one message each; a file
// of which no record could be read is refused. A curve that keeps its end
// points gets them at X 0 and X 16384 where its record leaves them out.
bool LoadACVCurves(const std::filesystem::path& FileName, TEnvelopeDots* Master, TEnvelopeDots* Red,
                   TEnvelopeDots* Green, TEnvelopeDots* Blue);
// The master is required. A curve of more than 19 points, or of fewer than
// 2, refuses the whole save before any file is made.
bool SaveACVCurves(const std::filesystem::path& FileName, const TEnvelopeDots& Master, const TEnvelopeDots* Red,
                   const TEnvelopeDots* Green, const TEnvelopeDots* Blue);

// --- Lightroom develop presets (.lrtemplate) ---
// Writes copies of the curves reduced to at most 14 points each; the preset
// is named after the file. ExtraSettings, when given, is one line of the
// settings block as it stands.
bool SaveLRTemplateCurves(const std::filesystem::path& FileName, const TEnvelopeDots& Master, const TEnvelopeDots& Red,
                          const TEnvelopeDots& Green, const TEnvelopeDots& Blue,
                          const std::string* ExtraSettings = nullptr);
// Reads the ToneCurvePV2012 blocks that the file holds into the given curves;
// a curve without a block stays as it was. Any damaged block, a file that
// cannot be read and one with no block for any given curve are refused,
// with a message, and leave every curve as it was.
bool LoadLRTemplateCurves(const std::filesystem::path& FileName, TEnvelopeDots* Master, TEnvelopeDots* Red,
                          TEnvelopeDots* Green, TEnvelopeDots* Blue);

// --- Camera Raw presets (.xmp, written only) ---
// Every point of each curve; the preset is named after the file.
bool SaveXMPCurves(const std::filesystem::path& FileName, const TEnvelopeDots& Master, const TEnvelopeDots& Red,
                   const TEnvelopeDots& Green, const TEnvelopeDots& Blue, const std::string* ExtraSettings = nullptr);

// --- RawTherapee curves (.rtc): "Spline" and one "x y" line per point ---
bool SaveRTCCurve(const std::filesystem::path& FileName, const TEnvelopeDots& Curve);
// Merges the file's points (x and y within 0..1) into the curve's present
// points. Lines may end in CR LF, LF or CR. A point line that is not two
// numbers, or a file without any point, refuses the whole file.
bool LoadRTCCurve(const std::filesystem::path& FileName, TEnvelopeDots& Curve);

// --- 1-D cube (written only) ---
// 256 entries: the curve at i/255, decoded to linear light by GammaId.
bool SaveCurveAs1DCube(const std::filesystem::path& FileName, const TEnvelopeDots& Curve, uint8_t GammaId);

// --- Capture One curve presets (.copreset) ---
bool SaveCaptureOneCurves(const std::filesystem::path& FileName, const TEnvelopeDots& Master, const TEnvelopeDots& Red,
                          const TEnvelopeDots& Green, const TEnvelopeDots& Blue, const TEnvelopeDots& Luminance);
// An entry that is missing or damaged reports and leaves only its curve as
// it was; Luminance may be nil. False when no curve at all could be read.
bool LoadCaptureOneCurves(const std::filesystem::path& FileName, TEnvelopeDots* Master, TEnvelopeDots* Red,
                          TEnvelopeDots* Green, TEnvelopeDots* Blue, TEnvelopeDots* Luminance);

// --- JSON tone-response curves (read only) ---
// The arrays of RedTRC, GreenTRC and BlueTRC (linear values) sampled into 65
// points each, coded in ProPhoto's gamma. Any damaged array refuses the file.
bool LoadJSONCurves(const std::filesystem::path& FileName, TEnvelopeDots* Red, TEnvelopeDots* Green,
                    TEnvelopeDots* Blue);
