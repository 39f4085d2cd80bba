#pragma once
// Batch processing without its window: the settings and their ".lub"
// presets, the output naming, the conversion of one file and the run over a
// list. The window (windows/BatchProcessingForm.h) owns a TBatchRunner
// and plays its host; tests drive the same code with a fake host.
//
// A ".lub" preset is INI text, section "Main", stored as UTF-16LE without
// byte-order mark, a line feed after every line. Its texts steer where
// files are written, so a preset whose DestinationSubfolder climbs out of
// the source folder ("..", an absolute path) or whose PrefixPostfix holds a
// path separator is refused whole.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class IMainWindowServices;
class T3DLut;

struct TBatchSettings {
  bool ProcessFolder = false;
  std::string Folder;
  bool Subfolders = false;
  bool ConvertSubfoldersToPrefixes = false;  // not stored in presets
  int SaveTo = 0;                             // 0 same folder, 1 subfolder, 2 specified folder
  std::string DestinationSubfolder = "Processed";
  std::string DestinationFolder;
  bool SkipExisting = false;
  int TargetFormat = 0;      // 0 TIFF, 1 PNG, 2 JPG
  int AttachToFilename = 0;  // 0 original name, 1 prefix, 2 postfix
  std::string PrefixPostfix = "Proc";
  bool ProcessByLUT = true;
  int Resize = 0;  // 0 original, 1 50%, 2 25%; not stored in presets
};

// The image masks of a folder run, and the dialogs' filters.
extern const char* const BatchImageMasks;
std::string BatchAllInputMasks();
std::string BatchOpenFilter();
extern const char* const BatchPresetFilter;

// Reads a preset into Settings; keys missing from the file take the preset
// defaults (ProcessFolder and SkipExisting on, PrefixPostfix "Proc"). False
// with Settings untouched, after a report, when the file cannot be read or
// is refused.
bool LoadBatchFile(const std::filesystem::path& fileName, TBatchSettings& settings);
// Replaces the file atomically; false after a report when it cannot.
bool SaveBatchFile(const std::filesystem::path& fileName, const TBatchSettings& settings);
std::string BatchPresetIniText(const TBatchSettings& settings);

// The output file for one input. False with the report text in Error for
// an input path without a folder and for an empty destination.
bool BatchOutputName(const TBatchSettings& settings, const std::string& path, std::string& outputName,
                     std::string& error);

// Converts one file: loads it (a raw file through the raw decoder, turned
// into LogC; a LUT file by applying it to the main window's image), passes
// it through RunLut when given and "Process With LUT" is on, resizes, tags a
// raw file's profile and saves it. Reports through the report procedure;
// true when the output was saved.
bool ConvertBatchFile(const std::string& input, const std::string& output, const TBatchSettings& settings,
                      const T3DLut* runLut, IMainWindowServices& main);

// What the run asks of its window.
enum class TOverwriteAnswer { Yes, No, Cancel, YesToAll };
class IBatchRunHost {
public:
  virtual ~IBatchRunHost() = default;
  // The list shows FileList again (after a folder scan).
  virtual void FileListChanged() = 0;
  virtual void SetStatusLine(int index, const std::string& text) = 0;
  // Before entry Index: the gauge and the selected line.
  virtual void Progress(int index, int percent) = 0;
  virtual TOverwriteAnswer AskOverwrite(const std::string& outputName) = 0;
  // Serves the GUI (pending events); also what the run does while paused.
  virtual void ProcessMessages() = 0;
  // The pause between files.
  virtual void WaitBetweenFiles() = 0;
};

class TBatchRunner {
public:
  std::vector<std::string> FileList;
  std::atomic<bool> Aborted{false};
  std::atomic<bool> Paused{false};

  // The whole run; false when it ended on an error or an abort.
  bool Run(const TBatchSettings& settings, IBatchRunHost& host, IMainWindowServices& main);
  // One entry; false stops the run.
  bool ProcessEntry(size_t index, const TBatchSettings& settings, const T3DLut* runLut, IBatchRunHost& host,
                    IMainWindowServices& main);
  bool OverwriteAll() const { return FOverwriteAll; }

private:
  bool FOverwriteAll = false;
};
