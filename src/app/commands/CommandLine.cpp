#include "app/commands/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <system_error>

#include "app/commands/CommandTable.h"
#include "app/commands/ExchangeCommands.h"
#include "app/document/DocumentLut.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "app/commands/LutExport.h"
#include "app/pages/ChartPanel.h"
#include "base/DebugLog.h"
#include "base/ImageHolder.h"
#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LogGamma.h"
#include "io/Images_FreeImage.h"
#include "io/Images_LibRaw.h"
#include "io/VantorelSharedMemory.h"
#include "lut/formats/LutExport.h"
#include "lut/formats/LutFormats.h"
#include "matching/ChartMatchModes.h"
#include "matching/ChartTemplates.h"
#include "matching/ProfileLUT.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"

namespace {

// A switch or action that did not do what it was asked: said as before,
// and kept for the exit status.
bool Failed(const std::string& message) { return CommandLineFailed(message); }

// Runs a row whose handler says why when it fails: its failure is kept
// once for the exit status, as What where the handler kept none.
bool RunCounted(TCommandTable& commands, const std::string& name, const std::string& argument,
                const std::string& what) {
  const size_t failures = CommandLineState().Failures.size();
  if (commands.Run(name, argument)) return true;
  if (CommandLineState().Failures.size() == failures) CommandLineFailed(what, true);
  return false;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The text of a number without its plus sign; false when a plus sign is
// followed by anything but digits or a point ("+-5" is no number).
bool SkipPlus(const char*& first, const char* last) {
  if (first == last || *first != '+') return true;
  ++first;
  return first != last && (std::isdigit(static_cast<unsigned char>(*first)) || *first == '.');
}

// A whole decimal integer with an optional sign and nothing else around it.
bool StrictInt(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  if (!SkipPlus(first, last)) return false;
  const auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last && first != last;
}

// What a switch or verb took instead of the value given, as its rule says:
// said on standard error and kept for the run; the run goes on.
void TakenInstead(const std::string& note) {
  CommandLineState().Notes.push_back(note);
  std::fprintf(stderr, "Vantorel: %s\n", note.c_str());
  std::fflush(stderr);
}

// How a value was held to its range: " raised to Held" or " lowered to Held".
std::string HeldTo(double value, int32_t held) {
  return (held > value ? " raised to " : " lowered to ") + std::to_string(held);
}

// A whole number read tolerantly (the text up to the first character that
// is not part of it; none gives 0) and held to Lo..Hi; what was taken
// instead of Given is said as What ("LUT size 8 raised to 17").
int32_t TolerantNumber(const std::string& what, const std::string& given, int32_t lo, int32_t hi) {
  int32_t n = 0;
  std::string note;
  if (!StrictInt(given, n)) {
    n = StrToIntLoose(given);
    note = what + " " + given + " read as " + std::to_string(n);
  }
  const int32_t held = std::clamp(n, lo, hi);
  if (held != n)
    note += (note.empty() ? what + " " + given : std::string(",")) + HeldTo(n, held);
  if (!note.empty()) TakenInstead(note);
  return held;
}

// A parameter change made here: the calculator waits while the preset
// changes, every stage is recomputed and the image follows.
template <class Fn>
void EditPreset(TVantorelDocument& doc, Fn&& edit) {
  if (!doc.Preset) return;
  {
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    edit(*doc.Preset);
    doc.InvalidateLutStages(0);
  }
  doc.UpdateImage(true, false);
}

// Runs what one argument asks. What it changed in the preset without a step
// of its own becomes one, named by the argument, as every edit by hand ends
// with one: the document is marked changed, so that the caption shows it and
// quitting asks before a grade saved in no preset is lost.
template <class Fn>
void AsAnEdit(TVantorelDocument& doc, const std::string& arg, Fn&& run) {
  const std::string before = doc.PresetSnapshot(true);
  run();
  const TUndoRedoList* history = doc.ActiveUndoList;
  if (!history || history->Count() == 0) return;
  const std::string after = doc.PresetSnapshot(true);
  if (after != before && after != history->Data(history->CurrentIndex)) doc.AddUndoStep(arg, false);
}

// Switches begin with "/" or "-", and so do absolute file names here: an
// argument is a file name when the part before any ":" holds a "/" after
// the first character, or when such a file exists.
bool IsFileArgument(const std::string& arg) {
  if (arg.size() <= 1) return false;
  if (arg[0] != '/' && arg[0] != '-') return true;
  if (arg[0] == '-') return false;
  const std::string head = arg.substr(0, arg.find(':'));
  if (head.find('/', 1) != std::string::npos) return true;
  std::error_code ec;
  return std::filesystem::is_regular_file(arg, ec);
}

bool IsImageFile(const std::filesystem::path& fileName) {
  return IsImageFileExt(fileName) || IsRawFileName(fileName);
}

// The knob ranges of the basic panel: the parameter is the knob's position
// in its range.
constexpr int32_t TemperatureKnobMin = -1000, TemperatureKnobMax = 1000;
constexpr int32_t SaturationKnobMin = 0, SaturationKnobMax = 200;

float KnobToParameter(int32_t value, int32_t lo, int32_t hi) {
  value = std::clamp(value, lo, hi);
  return static_cast<float>(static_cast<double>(value - lo) / (hi - lo));
}

int32_t ParameterToKnob(float value, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::nearbyint(lo + static_cast<double>(value) * (hi - lo)));
}

void ParseChartCorners(TCommandTable& commands, const std::string& argument, const std::string& value) {
  std::array<int32_t, 8> corners{};
  size_t start = 0;
  size_t count = 0;
  bool ok = true;
  while (ok) {
    const size_t comma = value.find(',', start);
    const std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (count >= corners.size() || !StrictInt(part, corners[count])) ok = false;
    ++count;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!ok || count != corners.size()) {
    // Corners half set would match a wrong part of the image.
    Failed("Invalid chart corners (x1,y1,x2,y2,x3,y3,x4,y4 expected): " + argument);
    return;
  }
  TCommandLineState& state = CommandLineState();
  state.ChartCorners = corners;
  state.ChartMatchDue = true;
  commands.Run("SetChartCorners");
}

// The actions that write out or bake in the grade.
bool ActionReadsTheGrade(const std::string& verb) {
  const std::string v = UpperAscii(verb);
  return v == "EXPORTLUT" || v == "PROCESSIMAGEWITHLUT";
}

bool IsQuit(const std::string& arg) {
  const std::string up = UpperAscii(arg);
  return up == "/QUIT" || up == "-QUIT";
}

// Whether nothing after argument I reads the work image: the program
// closes once the operations end, every later argument not yet taken is a
// quit request, and no chart match waits for them to end.
bool WorkImageDoneAfter(const std::vector<std::string>& args, size_t i) {
  const TCommandLineState& state = CommandLineState();
  if (state.ChartMatchDue) return false;
  bool quits = state.QuitRequested;
  for (size_t k = i + 1; k < args.size(); ++k) {
    if (k < state.Consumed.size() && state.Consumed[k]) continue;
    if (!IsQuit(args[k])) return false;
    quits = true;
  }
  return quits;
}

}  // namespace

// ---- state ----

TCommandLineState& CommandLineState() {
  static TCommandLineState state;
  return state;
}

void ResetCommandLineState() {
  TCommandLineState& s = CommandLineState();
  s.Consumed.clear();
  s.ColorManagementOff = false;
  s.MatchingSortOrder = 0;
  s.ExperimentalSteps = false;
  s.FastCinemaDngMode = false;
  s.FastCinemaDngProject.clear();
  s.PluginMode = false;
  s.QuitRequested = false;
  s.AlwaysSaveCaption = "Always save 3DLUT with size 64";
  s.InputLog = -1;
  s.ChartType = -1;
  s.ChartFile.clear();
  s.ChartMatchMode = -1;
  s.ChartMatchDue = false;
  s.ChartCorners = {};
  s.Written.clear();
  s.Failures.clear();
  s.Notes.clear();
  s.OperationsRun = 0;
  s.ExportedLut.reset();
  s.ExportedAt = 0;
}

std::string CommandLineHelpText() {
  static const char* const lines[] = {
      "Vantorel Pro command line parameters:",
      "<image file name.jpg> - Load image",
      "<image file name 1.jpg> <image file name 2.jpg> - Load image 1 and reference image 2",
      "ImageFromPs - Load image from Photoshop",
      "<preset file.vrp> - Load Vantorel Pro preset",
      "/Chart:n - Activate color chart tool with the chart number n",
      "/Chart:<filename.cie> - Activate color chart tool with the chart from file",
      "/ChartXY:x1,y1,x2,y2,x3,y3,x4,y4 - Set color chart corners to specified coordinates",
      "/ChartMatchMode:n - Match image with specified mode",
      "/log:index - Set LOG decoding to the specified value (0-Off, 1-LogC, ...)",
      "/LutSize:n - Set LUT size to specified value",
      "/Save:<FileName> - Save processed image",
      "/SaveTo:<FileName> - Set default LUT saving filename",
      "/Quit - Quit after processing command line",
      "/Action:TurnOffTab:<index> - Turn tab with specified index off (0-Channels, 1-Volume, ...)",
      "/Action:SetSaturation:value - Set saturation to the specific value",
      "/Action:SetTemperature:value - Set white balance correction to the specific value",
      "/Action:LoadExtLut:<LutName> - Load 3DLUT as external LUT",
      "/Action:SetExtLutPosition:<Index> - Set external LUT position",
      "/Action:ExtLutExtractCurves - Extract RGB Curves from the External LUT",
      "/Action:CurvesExtractMaster - Extract Master Curve from RGB Curves",
      "/Action:SetMasterCurve:<on/off> - Set Master Curve on or off",
      "/Action:AssignProfile:<FileName.icc> - Assign Profile from Filename.icc to image",
      "/Action:SetBaseProfile:<FileName.icc> - Set ICC export base profile to Filename.icc",
      "/Action:ExportLut:<FileName> - Export 3DLUT. File format is defined by extension",
      "/Action:ProcessImageWithLUT - Apply LUT to the image and reset settings",
      "/Action:SetChartExposureShift - Auto set color chart exposure shift to measured exposure",
      "/Action:MatchDialog - Open Match colors dialog",
  };
  std::string text;
  bool first = true;
  for (const char* line : lines) {
    if (!first) text += "\n   ";
    text += line;
    first = false;
  }
  return text;
}

// ---- writing ----

bool ExportLutFromCommandLine(TVantorelDocument& doc, const std::filesystem::path& fileName) {
  if (fileName.empty()) return Failed("ExportLut: no file name given");
  const TLutFormat* format = LutFormatForFile(fileName);
  if (!format) return Failed("ExportLut: unknown LUT file format: " + fileName.string());
  std::string error;
  const int32_t size = ExportLutSize(doc);
  const std::shared_ptr<const T3DLUTWithStatistics> lut = CompileDocumentLut(doc, size);
  // A save right after finds the grade this LUT holds, and takes it.
  TCommandLineState& state = CommandLineState();
  state.ExportedLut = doc.SourceImage.IsEmpty() ? nullptr : lut;
  state.ExportedAt = state.OperationsRun;
  if (!ExportLutToFile(doc, lut.get(), fileName, *format, HeldLutExportOptions(*format), size, error)) {
    DebugLog("ExportLut: " + error);
    return Failed("ExportLut: failed to write " + fileName.string() + ": " + error);
  }
  std::error_code ec;
  const std::filesystem::path shown = std::filesystem::absolute(fileName, ec);
  std::printf("%s\n", (ec ? fileName : shown).string().c_str());
  std::fflush(stdout);
  CommandLineState().Written.push_back(ec ? fileName : shown);
  DebugLog("ExportLut: " + fileName.string());
  return true;
}

bool SaveProcessedImageFromCommandLine(TVantorelDocument& doc, const std::filesystem::path& fileName,
                                       bool lastUseOfWorkImage) {
  if (!IsImageFileExt(fileName)) return Failed("Save: unknown image file format: " + fileName.string());
  if (doc.SourceImage.IsEmpty()) return Failed("Save: no image is loaded");
  // Right after an export of the same size the grade is the one it compiled.
  TCommandLineState& state = CommandLineState();
  const int32_t size = ExportLutSize(doc);
  std::shared_ptr<const T3DLUTWithStatistics> lut;
  if (state.ExportedLut && state.OperationsRun == state.ExportedAt + 1 && state.ExportedLut->NumLevels == size)
    lut = std::move(state.ExportedLut);
  else
    lut = CompileDocumentLut(doc, size);
  state.ExportedLut.reset();
  if (!lut) return Failed("Save: the LUT could not be made");
  // "Use Alpha Channel" is checked in every run that starts.
  if (!SaveGradedWorkImage(doc, *lut, true, fileName, lastUseOfWorkImage))
    return Failed("Save: failed to write " + fileName.string());
  std::error_code ec;
  const std::filesystem::path shown = std::filesystem::absolute(fileName, ec);
  std::printf("%s\n", (ec ? fileName : shown).string().c_str());
  std::fflush(stdout);
  CommandLineState().Written.push_back(ec ? fileName : shown);
  return true;
}

// ---- the stages ----

namespace {

// "/LUTSIZE:": the export size, and the caption of the preference that
// forces it. A size below the least the export takes gives the least, one
// above the most the most.
void SetExportSize(const std::string& given) {
  const int32_t n = TolerantNumber("LUT size", given, CommandLineLutSizeMin, CommandLineLutSizeMax);
  TPreferencesModel& prefs = VantorelPreferences();
  prefs.ExportLutSize = n;
  prefs.SetChecked("AlwaysSave64CheckBox", true);
  std::string caption = "Always save 3DLUT with size 64";
  if (const size_t at = caption.find(" 64"); at != std::string::npos) caption.replace(at, 3, " " + std::to_string(n));
  CommandLineState().AlwaysSaveCaption = caption;
}

// "/LOG:": the input log curve of the preset.
void SetInputLog(TVantorelDocument& doc, const std::string& given) {
  int32_t log = 0;
  if (!CommandLineNumber("/LOG", given, 0, LogCurveCount - 1, "a log curve number", log)) return;
  CommandLineState().InputLog = log;
  EditPreset(doc, [&](TVantorelPreset& p) {
    if (p.LogDecoder) p.LogDecoder->InputLog->SetValue(log);
  });
}

// The raw decoder's switches, into the preferences; false when Up is none
// of them.
bool ApplyRawSwitch(const std::string& up) {
  TPreferencesModel& prefs = VantorelPreferences();
  // An item of the preference's list, by its number.
  const auto item = [&](const char* control, size_t prefix) {
    const auto count = static_cast<int32_t>(prefs.Items(control).size());
    int32_t n = 0;
    if (CommandLineNumber(up.substr(0, prefix - 1), up.substr(prefix), 0, count - 1, "an item number", n))
      prefs.SetItemIndex(control, n);
  };
  if (StartsWith(up, "/RAWMODE:"))
    item("LibRawColorRadioGroup", 9);
  else if (StartsWith(up, "/RAWDEMOSAIC:"))
    item("LibrawDemosaicComboBox", 13);
  else if (StartsWith(up, "/RAWHIGHLIGHT:"))
    item("LibrawHighlightsComboBox", 14);
  else if (up == "/RAWNOUNIWB" || up == "-RAWNOUNIWB")
    prefs.SetChecked("LibrawUniWBCheckBox", false);
  else if (up == "/RAWUNIWB" || up == "-RAWUNIWB")
    prefs.SetChecked("LibrawUniWBCheckBox", true);
  else if (up == "/RAWNOWB" || up == "-RAWNOWB")
    prefs.SetChecked("LoadWhiteBalanceFromRawCheckBox", false);
  else
    return false;
  return true;
}

// One argument of the settings stage; false when it is none of its switches
// (it is left to the later stages).
bool ApplySettingsSwitch(TCommandTable& commands, TVantorelDocument& doc, const std::string& arg) {
  TCommandLineState& state = CommandLineState();
  const std::string up = UpperAscii(arg);
  if (StartsWith(arg, "/?") || up == "-?") {
    PlainMessageBox(CommandLineHelpText());
  } else if (StartsWith(up, "/LUTSIZE:")) {
    SetExportSize(arg.substr(9));
  } else if (StartsWith(up, "/SAVETO:")) {
    commands.Run("SetPresetName", arg.substr(8));
  } else if (StartsWith(up, "/FASTCDNGLUT:")) {
    state.FastCinemaDngProject = arg.substr(13);
    state.FastCinemaDngMode = true;
  } else if (ApplyRawSwitch(up)) {
  } else if (up == "/NOCMS" || up == "-NOCMS") {
    // The settings have already made a monitor transform: it goes.
    state.ColorManagementOff = true;
    commands.Run("UnmanageDisplay");
  } else if (StartsWith(up, "/LOG:")) {
    SetInputLog(doc, arg.substr(5));
  } else if (StartsWith(up, "/MATCHINGSORTORDER:")) {
    int32_t order = 0;
    if (CommandLineNumber("/MATCHINGSORTORDER", arg.substr(19), 0, MatchingSortOrderCount - 1, "a sort order",
                          order)) {
      state.MatchingSortOrder = order;
      commands.Run("SetMatchingSortOrder", std::to_string(order));
    }
  } else if (up == "/EXPERIMENTAL" || up == "-EXPERIMENTAL") {
    // The same route as the hidden keys: block editing comes with it.
    commands.Run("ShowExperimentalControls");
  } else if (up == "/EXPERIMENTALSTEP" || up == "-EXPERIMENTALSTEP" || up == "/EXPERIMENTALSTEPS" ||
             up == "-EXPERIMENTALSTEPS") {
    state.ExperimentalSteps = true;
  } else if (up == "/EXPERIMENTALG" || up == "-EXPERIMENTALG") {
    ExperimentalModeG = true;
  } else if (!StartsWith(up, "-PSN")) {
    // A launcher's process number needs nothing and says nothing; anything
    // else is for the later stages.
    return false;
  }
  return true;
}

// One file of the loading stage: the first image is the work image, every
// later one the reference; other files open by their type wherever they
// stand.
// A file that cannot be opened fails the run: what the operations after it
// write would lack it.
void LoadArgumentFile(TCommandTable& commands, const TVantorelDocument& doc, const std::string& arg) {
  if (UpperAscii(arg) == "IMAGEFROMPS") {
    // Not every way to the host program tells why it handed no image back.
    if (!commands.Run("ImportImageFromPhotoshop", arg)) Failed("ImageFromPs: no image came from the host program");
  } else if (doc.SourceImage.GetWidth() != 0 && IsImageFile(arg)) {
    // The reference says nothing of a file that is not there.
    if (!FileExistsW(arg))
      Failed(Tr("File ") + arg + Tr(" not found"));
    else if (!commands.Run("LoadReferencePicture", arg))
      Failed("Failed to load the reference image " + arg);
  } else if (!commands.Run("OpenFileByType", arg)) {
    // Opens as the user would open it by hand (only a LUT carrying a preset
    // asks nothing: the preference decides), and says why it could not.
    CommandLineFailed("Failed to open " + arg, true);
  }
}

// "/CHART:": a chart number, or a chart file (which keeps its case); then
// the chart tool.
void SetChart(TCommandTable& commands, const std::string& value) {
  TCommandLineState& state = CommandLineState();
  if (value.size() < 3) {
    int32_t chart = -1;
    const auto charts = static_cast<int32_t>(ChartTypeItems().size());
    if (!StrictInt(value, chart) || chart < 0 || chart >= charts) {
      Failed("Invalid value for /CHART: " + value + " (a chart number from 0 to " + std::to_string(charts - 1) +
             ", or a chart file)");
      return;
    }
    state.ChartType = chart;
    commands.Run("SetChartType", std::to_string(chart));
  } else {
    state.ChartFile = value;
    commands.Run("LoadChartFile", value);
  }
  commands.Run("SelectChartTool");
}

// The chart match the corners asked for, once; it comes before anything
// that writes out the grade, which would otherwise miss it.
void RunDueChartMatch(TCommandTable& commands) {
  TCommandLineState& state = CommandLineState();
  if (!state.ChartMatchDue) return;
  state.ChartMatchDue = false;
  if (!commands.Find("MatchChart"))
    Failed("Chart matching is not available in this version");
  else
    RunCounted(commands, "MatchChart", std::to_string(state.ChartMatchMode), "The chart match failed");
}

// "/ACTION:verb[:argument]".
void RunActionSwitch(TCommandTable& commands, const std::string& arg) {
  const std::string text = arg.substr(8);
  const size_t colon = text.find(':');
  const std::string verb = text.substr(0, colon);
  if (ActionReadsTheGrade(verb)) RunDueChartMatch(commands);
  DoAction(commands, verb, colon == std::string::npos ? std::string() : text.substr(colon + 1));
}

// One argument of the operations stage.
void RunOperation(TCommandTable& commands, TVantorelDocument& doc, const std::vector<std::string>& args, size_t i) {
  TCommandLineState& state = CommandLineState();
  ++state.OperationsRun;
  const std::string& arg = args[i];
  const std::string up = UpperAscii(arg);
  if (up == "/PLUGIN" || up == "-PLUGIN") {
    // All three steps or no plug-in mode; each reports what it can of its
    // failure (the image's step not that there is none).
    if (VantorelSMOpen(true) && VantorelSMImageOpen() && VantorelSMImageLoad())
      state.PluginMode = true;
    else
      Failed("/PLUGIN: no image came from the host plug-in");
  } else if (StartsWith(up, "/CHART:")) {
    SetChart(commands, arg.substr(7));
  } else if (StartsWith(up, "/CHARTMATCHMODE:")) {
    int32_t mode = 0;
    if (CommandLineNumber("/CHARTMATCHMODE", arg.substr(16), 0, ChartMatchModeCount - 1, "a matching mode", mode)) {
      state.ChartMatchMode = mode;
      commands.Run("SetChartMatchMode", std::to_string(mode));
    }
  } else if (StartsWith(up, "/CHARTXY:")) {
    ParseChartCorners(commands, arg, arg.substr(9));
  } else if (StartsWith(up, "/ACTION:") || StartsWith(up, "-ACTION:")) {
    RunActionSwitch(commands, arg);
  } else if (StartsWith(up, "/SAVE:") || StartsWith(up, "-SAVE:")) {
    RunDueChartMatch(commands);
    SaveProcessedImageFromCommandLine(doc, arg.substr(6), WorkImageDoneAfter(args, i));
  } else if (IsQuit(arg)) {
    state.QuitRequested = true;
    commands.Run("Quit");
  } else if (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) {
    Failed("Unknown parameter: " + arg);
  }
}

// The knob values of the verbs, held to their knobs' ranges.
bool SetSaturation(TVantorelDocument& doc, const std::string& argument) {
  const int32_t n = TolerantNumber("Saturation", argument, SaturationKnobMin, SaturationKnobMax);
  EditPreset(doc, [&](TVantorelPreset& p) {
    if (p.ModelSaturation)
      p.ModelSaturation->Saturation->SetValue(KnobToParameter(n, SaturationKnobMin, SaturationKnobMax));
  });
  return true;
}

bool SetTemperature(TVantorelDocument& doc, const std::string& argument) {
  // A number; text that is none counts as 0.
  double number = 0;
  const char* first = argument.data();
  const char* last = first + argument.size();
  bool parsed = SkipPlus(first, last) && first != last;
  if (parsed) {
    const auto [end, ec] = std::from_chars(first, last, number);
    parsed = ec == std::errc() && end == last && std::isfinite(number);
  }
  if (!parsed) number = 0;
  // The knob turns in tenths.
  constexpr int32_t lo = TemperatureKnobMin / 10, hi = TemperatureKnobMax / 10;
  const double held = std::clamp(number, double(lo), double(hi));
  std::string note = parsed ? std::string() : "Temperature " + argument + " read as 0";
  if (held != number)
    note = "Temperature " + argument + HeldTo(number, int32_t(held));
  if (!note.empty()) TakenInstead(note);
  const auto knob = static_cast<int32_t>(std::nearbyint(10.0 * held));
  EditPreset(doc, [&](TVantorelPreset& p) {
    if (p.Basic) p.Basic->Temperature->SetValue(KnobToParameter(knob, TemperatureKnobMin, TemperatureKnobMax));
  });
  return true;
}

}  // namespace

void ProcessCommandLineSettings(TCommandTable& commands, TVantorelDocument& doc) {
  DebugLog("ProcessCommandLineSettings");
  const std::vector<std::string>& args = CommandLineArguments();
  TCommandLineState& state = CommandLineState();
  if (args.size() > 1) state.Consumed.assign(args.size(), false);
  for (size_t i = 1; i < args.size(); ++i)
    if (!state.Consumed[i])
      AsAnEdit(doc, args[i], [&] { state.Consumed[i] = ApplySettingsSwitch(commands, doc, args[i]); });
}

void ProcessCommandLineLoading(TCommandTable& commands, TVantorelDocument& doc) {
  DebugLog("ProcessCommandLineLoading");
  const std::vector<std::string>& args = CommandLineArguments();
  TCommandLineState& state = CommandLineState();
  if (state.Consumed.size() < args.size()) state.Consumed.resize(args.size(), false);
  ++doc.UpdateLockCount;
  try {
    for (size_t i = 1; i < args.size(); ++i) {
      if (state.Consumed[i] || !IsFileArgument(args[i])) continue;
      LoadArgumentFile(commands, doc, args[i]);
      state.Consumed[i] = true;
    }
    commands.Run("LoadSavedReferenceImage");
  } catch (const std::exception& e) {
    DebugLog(std::string("ProcessCommandLineLoading: ") + e.what());
  }
  --doc.UpdateLockCount;
  if (doc.RendererRestartPending) doc.RendererCreate();
}

void ProcessCommandLineOperations(TCommandTable& commands, TVantorelDocument& doc) {
  const std::vector<std::string>& args = CommandLineArguments();
  if (args.size() <= 1) return;
  TCommandLineState& state = CommandLineState();
  // Quit requests count from this pass on.
  state.QuitRequested = false;
  if (state.Consumed.size() < args.size()) state.Consumed.resize(args.size(), false);
  for (size_t i = 1; i < args.size(); ++i)
    if (!state.Consumed[i] && StartsWith(UpperAscii(args[i]), "-PSN")) state.Consumed[i] = true;
  if (!AppReady) {
    // A window that is not ready (it closed while the files opened, or its
    // document could not be made) cannot do what the operations ask: what
    // they would write would not be the grade. The quit alone is obeyed.
    bool abandoned = false;
    for (size_t i = 1; i < args.size(); ++i) {
      if (state.Consumed[i] || IsFileArgument(args[i])) continue;
      if (IsQuit(args[i]))
        RunOperation(commands, doc, args, i);
      else
        abandoned = true;
    }
    if (abandoned) Failed("The command line's operations did not run: the window was not ready for them");
    return;
  }
  for (size_t i = 1; i < args.size(); ++i)
    // A file the loading stage could not open has been reported there.
    if (!state.Consumed[i] && !IsFileArgument(args[i]))
      AsAnEdit(doc, args[i], [&] { RunOperation(commands, doc, args, i); });
  RunDueChartMatch(commands);
}

bool DoAction(TCommandTable& commands, const std::string& verb, const std::string& argument) {
  DebugLog("DoAction: " + verb);
  const TCommand* row = commands.FindVerb(verb);
  // A verb without an argument runs its command as the item would, or its
  // handler, which tells whether the command did its work; a verb that takes
  // one hands it over, checked first when it must be a number. A command
  // that cannot run now (its item disabled) has not done what was asked.
  if (row && (row->Argument != TArgumentKind::None || argument.empty())) {
    int32_t n = 0;
    if (row->Argument == TArgumentKind::Integer && !StrictInt(argument, n))
      return Failed("Invalid number for " + verb + ": " + argument);
    if (row->Enabled && !row->Enabled()) return Failed(verb + " is not available now");
    if (!row->WithArgument) return commands.Run(row->Name) || Failed(verb + " is not available now");
    return RunCounted(commands, row->Name, argument, verb + " failed");
  }
  DebugLog("Unknown Action: " + verb + " " + argument);
  return Failed("Unknown action: " + verb + "\n" + argument);
}

bool CommandLineNumber(const std::string& name, const std::string& given, int32_t lo, int32_t hi,
                       const std::string& meaning, int32_t& value) {
  int32_t n = 0;
  if (StrictInt(given, n) && n >= lo && n <= hi) {
    value = n;
    return true;
  }
  return Failed("Invalid value for " + name + ": " + given + " (" + meaning + " from " + std::to_string(lo) + " to " +
                std::to_string(hi) + ")");
}

bool CommandLineFailed(const std::string& message, bool alreadyShown) {
  if (!alreadyShown) PlainMessageBox(message);
  CommandLineState().Failures.push_back(message);
  return false;
}

void AddCommandLinePresetRows(TCommandTable& commands, TVantorelDocument& doc) {
  TVantorelDocument* d = &doc;
  for (const auto& [name, set] : {std::pair{"SetSaturation", &SetSaturation}, {"SetTemperature", &SetTemperature}})
    commands.AddCommandLineRow(ArgumentRow(name, name, TArgumentKind::Text,
                                           [d, set = set](const std::string& argument) { return set(*d, argument); }));
  commands.SetArgument("Export3DLUTFile1", "ExportLut", TArgumentKind::Text,
                       [d](const std::string& fileName) { return ExportLutFromCommandLine(*d, fileName); });
}

int CommandLineExitStatus() { return CommandLineState().Failures.empty() ? 0 : 1; }

std::string CommandLineFailureText() {
  std::string text;
  for (const std::string& failure : CommandLineState().Failures) text += "Vantorel: " + failure + "\n";
  return text;
}

int32_t TemperatureKnobValue(const TVantorelDocument& doc) {
  return doc.Preset && doc.Preset->Basic
             ? ParameterToKnob(doc.Preset->Basic->Temperature->Value, TemperatureKnobMin, TemperatureKnobMax)
             : 0;
}

int32_t SaturationKnobValue(const TVantorelDocument& doc) {
  return doc.Preset && doc.Preset->ModelSaturation
             ? ParameterToKnob(doc.Preset->ModelSaturation->Saturation->Value, SaturationKnobMin, SaturationKnobMax)
             : 0;
}
