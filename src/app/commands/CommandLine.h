#pragma once
// The program's command line in three stages, run by the window's first
// showing: settings (before the document is ready), loading (every file
// goes the window's own way, as if opened by hand, in command-line order:
// the first image is the work image, the second the reference) and
// operations (chart switches, automation
// actions, saving the processed image, quitting). Each argument is handled
// by one stage only. Switch names are matched in any case; values keep the
// case they were given in (file names above all).
//
// The command line reaches the program through the window's command table
// and the document only: every action verb is a row of the table (with its
// argument handler when it takes one), and so is every part's work a switch
// asks for (the rows CommandLineRows() lists).

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class T3DLUTWithStatistics;
class TCommandTable;
class TVantorelDocument;
class TVantorelMainForm;

// What the switches set, kept for the run.
struct TCommandLineState {
  // One flag per argument (index 0, the program, unused).
  std::vector<bool> Consumed;
  // "/NOCMS": the display colour management stays off.
  bool ColorManagementOff = false;
  int32_t MatchingSortOrder = 0;
  bool ExperimentalSteps = false;
  bool FastCinemaDngMode = false;
  std::filesystem::path FastCinemaDngProject;
  bool PluginMode = false;
  // The caption of "Always save 3DLUT with size 64" after "/LUTSIZE:".
  std::string AlwaysSaveCaption = "Always save 3DLUT with size 64";
  // "/LOG:": the input log curve asked for; -1 when not given.
  int32_t InputLog = -1;
  // "/QUIT" was given in this operations pass: the window closes once the
  // operations end.
  bool QuitRequested = false;
  // Chart switches.
  int32_t ChartType = -1;
  std::filesystem::path ChartFile;
  int32_t ChartMatchMode = -1;
  bool ChartMatchDue = false;
  std::array<int32_t, 8> ChartCorners{};
  // Files written by "/Action:ExportLut:" and "/Save:", in order.
  std::vector<std::filesystem::path> Written;
  // Operations run so far in this pass, and the LUT the last export
  // compiled with the count it was compiled at: a save that comes right
  // after the export finds the document as the export left it and takes
  // that LUT instead of compiling it again.
  size_t OperationsRun = 0;
  std::shared_ptr<const T3DLUTWithStatistics> ExportedLut;
  size_t ExportedAt = 0;
  // What the actions and switches that failed said, in order: each was
  // shown as it failed, and the program ends with exit status 1 and these
  // lines on standard error.
  std::vector<std::string> Failures;
  // What switches and verbs took instead of the values given, as their
  // rules say ("LUT size 8 raised to 17"), in order; each was said on
  // standard error, and the run went on.
  std::vector<std::string> Notes;
};

// The state of this run (tests reset it).
TCommandLineState& CommandLineState();
void ResetCommandLineState();

// The three stages and one action, on the window's table and document.
void ProcessCommandLineSettings(TCommandTable& commands, TVantorelDocument& doc);
void ProcessCommandLineLoading(TCommandTable& commands, TVantorelDocument& doc);
void ProcessCommandLineOperations(TCommandTable& commands, TVantorelDocument& doc);
// Runs the row of the verb (compared in any case) with its argument; false
// when the action failed (its message shown and kept among the failures).
bool DoAction(TCommandTable& commands, const std::string& verb, const std::string& argument);
// The window's first showing runs the stages on its own table and document.
void ProcessCommandLineSettings(TVantorelMainForm& form);
void ProcessCommandLineLoading(TVantorelMainForm& form);
void ProcessCommandLineOperations(TVantorelMainForm& form);

// A row's handler that failed: Message is kept among the failures and shown
// unless the routine that failed has shown its reason itself. False.
bool CommandLineFailed(const std::string& message, bool alreadyShown = false);

// A whole number a switch or verb named Name was given as Given, from Lo to
// Hi: true with Value set, else the failure "Invalid value for <Name>:
// <Given> (<Meaning> from <Lo> to <Hi>)" and false. A value the program
// cannot use is refused rather than read as another.
bool CommandLineNumber(const std::string& name, const std::string& given, int32_t lo, int32_t hi,
                       const std::string& meaning, int32_t& value);

// The rows of the verbs that set the preset's values or write the grade
// out: "SetSaturation", "SetTemperature" and "ExportLut" (the export
// command's argument: its file, asked for by no dialog).
void AddCommandLinePresetRows(TCommandTable& commands, TVantorelDocument& doc);

// Whether an action or switch of this run failed: the program's exit status.
int CommandLineExitStatus();
// The failures as the program writes them on standard error at its end.
std::string CommandLineFailureText();

// The "/?" text: the first line as it is, every other indented by three blanks.
std::string CommandLineHelpText();

// The export sizes "/LUTSIZE:" takes.
inline constexpr int32_t CommandLineLutSizeMin = 17;
inline constexpr int32_t CommandLineLutSizeMax = 256;

// Writes the LUT of the current preset at the export size to FileName, in
// the format its extension names, with the options its export form holds
// (a DCP from the stored base profile, else the one the system offers),
// atomically; prints the path on standard output and returns true when
// written. An unknown extension or a failed write is reported with the
// reason, counts as a failure and leaves no file.
bool ExportLutFromCommandLine(TVantorelDocument& doc, const std::filesystem::path& fileName);
// Writes the full-resolution work image through the current preset's LUT,
// with the image's profile, in the format the extension names (atomically).
// With LastUseOfWorkImage (nothing reads the work image afterwards: the
// program closes) the work image itself becomes the file's rows and the
// document is left without one.
bool SaveProcessedImageFromCommandLine(TVantorelDocument& doc, const std::filesystem::path& fileName,
                                       bool lastUseOfWorkImage = false);

// The basic panel's knob values the actions set: "Temp." (-1000..1000)
// and "Saturation" (0..200), read from the preset.
int32_t TemperatureKnobValue(const TVantorelDocument& doc);
int32_t SaturationKnobValue(const TVantorelDocument& doc);

