#pragma once
// Taking an image from Photoshop, After Effects or MLV Producer. The
// program writes an ExtendScript file ("Vantorel.jsx"), starts the host
// program with it, and waits on a flag file ("VantorelFlag.txt") that the
// script removes (Photoshop) or creates (After Effects) once the image is
// written. All of these files live in the user's private temporary folder.
//
// Paths reach scripts only as JavaScript string literals (JSStringLiteral),
// so any character a file name may hold arrives unchanged; programs start
// through QProcess with argument lists, never through a shell.
//
// COM automation does not exist on this platform: the three routines that
// ask COM's class registry report that instead.

#include <filesystem>
#include <functional>
#include <string>

#include "base/Images64.h"
#include "colour/ICCProfileBlob.h"

// The text every COM routine reports.
extern const char* const COMNotAvailableText;

// Looks Photoshop's automation classes up and, when asked, shows the
// report: here no class is registered, so every look-up finds nothing and
// the report says so (COMNotAvailableText first).
void CheckPhotoshopClassID(bool showReport);
// The report of one automation class (ProgID): its class id and the 32-bit
// and 64-bit program registered for it, each marked "  - MISSING!!!" when no
// such file exists. Without a class registry: no class id, both missing.
std::string GetPathsByClassName(const std::string& progId);
// The program registered for a class id; empty when none is (always here).
std::string GetExePathByClassID(const std::string& classId);

// A file of the hand-over in the private temporary folder; empty (after a
// report) when that folder cannot be had.
std::filesystem::path BridgeFile(const std::string& name);

// "..." with every character a JavaScript string cannot hold as it is
// escaped: quotes, backslashes, line ends, control characters and the
// Unicode line and paragraph separators.
std::string JSStringLiteral(const std::string& text);
// Replaces every placeholder (letter case ignored) by the JavaScript
// literal of Value.
std::string FillScriptTemplate(const std::string& script, const std::string& placeholder, const std::string& value);

// The script templates. #filename and #flagfile stand for string literals.
extern const char* const PhotoshopShortExportTemplate;
extern const char* const PhotoshopMaskedExportTemplate;
extern const char* const AfterEffectsFrameGrabTemplate;

// Writes the script to "Vantorel.jsx" and starts Photoshop with its path,
// without waiting. True when written and started.
bool PhotoshopRunJavascript(const std::string& photoshopProgram, const std::string& script);
// Writes the script and starts After Effects with -s $.evalFile("<script>").
// An empty or missing program reports "Error: After Effects not found".
bool AfterEffectsRunJavascript(const std::string& afterEffectsProgram, const std::string& script);

// Creates (or empties) the file; true when it exists afterwards.
bool CreateFlagFile(const std::filesystem::path& fileName);
// Up to 10 x Seconds rounds, each after a pause of 100 ms; true only when
// the file was gone (appeared) before the last round.
bool WaitFileGone(const std::filesystem::path& fileName, int seconds);
bool WaitFileExists(const std::filesystem::path& fileName, int seconds);
// The pause of the waits (tests count rounds); empty restores the sleep.
void SetBridgeSleep(std::function<void(int milliseconds)> sleep);

// Saves After Effects' current frame as a PNG to ImageFile; true when the
// flag came within 30 s.
bool AfterEffectsGrabFrame(const std::string& afterEffectsProgram, const std::filesystem::path& imageFile);

// The hand-over protocols as the main window runs them: each leaves the
// image in the private folder and loads it into Image (with the file's
// profile). False after a report when no image came.
bool ImageFromPhotoshop(const std::string& photoshopProgram, bool masked, TImage64& image, TICCProfileBlob& profile);
bool ImageFromAfterEffects(const std::string& afterEffectsProgram, TImage64& image, TICCProfileBlob& profile);
bool ImageFromMLVProducer(const std::string& mlvProducerProgram, TImage64& image, TICCProfileBlob& profile);
