#pragma once
// Where the main window's start-up, recomputation, undo and shut-down reach
// the parts of the program that are built around them: the editors' pages,
// the view commands, settings, the command line, colour management, the
// analyzer and the chart. Each of those parts registers one TMainFormHooks
// of its own (AddMainFormHooks) and overrides what it takes part in; every
// default does nothing or gives the neutral answer, so the window starts,
// recomputes and closes with none registered. All calls come on the GUI
// thread, in the order the hooks were added.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TVantorelMainForm;

// The window's creation steps, each a guarded block of its own; a hook runs
// its set-up for a step inside that step's block, after the window's own
// work of the step.
enum class TCreateStep {
  Menus,          // 1.3: menus, hot keys, control fonts and limits
  Buffers,        // 1.4: the editors' buffers, the gradient analyzer
  EditorStates,   // 1.41: start states of the editor controls
  ColorProfiles,  // 1.5: the sRGB profile, the LAB transforms, the viewer's transforms
  Bitmaps,        // 1.6: work bitmaps and control backgrounds
  PresetHooks,    // 1.7: the preset's mask-image and effect-chain callbacks
  GridBoxes,      // 2: grid boxes, pictures, tab sheets, grid snapshots
  Bindings        // 3: change handlers, the controllers array, control bindings
};

// Points of the first showing, in order.
enum class TShowStep {
  Theme,          // 1: theme, start-point view option, picker read-out mode
  Dialogs,        // 3: the theme of the dialogs
  AfterDefault,   // after InitDefaultPreset: mask channel, separate image window
  Layout,         // while not ready: resize handling, A/B sheet layout
  ColorPlanes,    // the C/L axis position, the volume background
  ChannelMixer,   // the channel mixer grid before the first render
  Distribution,   // after the first UpdateImage: the A/B distribution
  FileDrops       // CreateFileDropTargets (twice: before settings and at the end)
};

// The blocks of FormDestroy whose objects belong to the parts above.
enum class TDestroyStep {
  Handles,  // 1: host mappings, colour-management handles and transforms
  Images,   // 2-4: the editors' images and bitmaps, the gradient analyzer
  Tables    // 6: the chart table, the colour-model buffer
};

class TMainFormHooks {
public:
  virtual ~TMainFormHooks() = default;

  // ---- creation, showing, destruction ----
  virtual void Create(TVantorelMainForm&, TCreateStep) {}
  virtual void Show(TVantorelMainForm&, TShowStep) {}
  virtual void Destroy(TVantorelMainForm&, TDestroyStep) {}

  // ---- settings and language ----
  virtual void LoadSettingsFromRegistry(TVantorelMainForm&, bool /*all*/) {}
  virtual void SaveSettingsToRegistry(TVantorelMainForm&) {}
  virtual void SwitchLanguage(TVantorelMainForm&) {}
  // Captions that follow the language (log curve lists, view captions).
  virtual void UpdateTranslatedCaptions(TVantorelMainForm&) {}

  // ---- command line ----
  virtual void ProcessCommandLineSettings(TVantorelMainForm&) {}
  virtual void ProcessCommandLineLoading(TVantorelMainForm&) {}
  // True when the hook carried out the operations (the window then reads
  // no "/QUIT" of its own).
  virtual bool ProcessCommandLineOperations(TVantorelMainForm&) { return false; }

  // ---- pages, view and caption ----
  virtual void PageControl1Change(TVantorelMainForm&) {}
  virtual void FormResize(TVantorelMainForm&) {}
  virtual void UpdateCaption(TVantorelMainForm&) {}
  virtual void UpdateToolCursors(TVantorelMainForm&) {}
  virtual void DrawSignalPath(TVantorelMainForm&) {}
  virtual void UpdateExtLutInfo(TVantorelMainForm&) {}
  virtual void ShowNotification(TVantorelMainForm&, const std::string& /*text*/) {}
  // "New preset": the tool selector, the page switches, the look manager.
  virtual void NewPresetTools(TVantorelMainForm&) {}
  // The preset's name went to PresetName; other places that show it.
  virtual void SetPresetName(TVantorelMainForm&, const std::string& /*name*/) {}

  // ---- colour management ----
  // The working colour space passed to every calculation.
  virtual int GetWorkingColorSpace(const TVantorelMainForm&) { return 0; }
  // The display profile of the monitor under the window (after a move or
  // resize ends, or the screen changes).
  virtual void ManageColorProfile(TVantorelMainForm&, int /*a*/, int /*b*/, bool /*c*/) {}

  // ---- the recomputation road ----
  // A calculation finished on the GUI thread (distributions, chart Delta E,
  // grid repaints).
  virtual void LutCalculationFinished(TVantorelMainForm&) {}
  // The three GUI steps that end a render pass.
  virtual void RefreshChartOverlay(TVantorelMainForm&) {}
  virtual void UpdateAnalyzerWindow(TVantorelMainForm&) {}
  virtual void UpdatePicker(TVantorelMainForm&) {}
  // Renderer thread: the analysis of the rendered image; false when it failed.
  virtual bool CalcAnalyzer(TVantorelMainForm&, bool /*vectorscopeOnly*/) { return true; }

  // ---- the work image, LUT files and tools (what lower layers ask for) ----
  virtual void SourceImageChanged(TVantorelMainForm&) {}
  virtual void ReprocessSourceImage(TVantorelMainForm&) {}
  virtual void LoadInputProfile(TVantorelMainForm&) {}
  virtual void SetToolIndex(TVantorelMainForm&, int /*index*/) {}
  // True when a preset stored in the LUT file was loaded.
  virtual bool LoadPresetFromLutFile(TVantorelMainForm&, const std::filesystem::path&, bool /*messageWhenAbsent*/) {
    return false;
  }
  virtual void LoadExternalLUT(TVantorelMainForm&, const std::filesystem::path&) {}
  virtual void LoadExternalLUTFromStream(TVantorelMainForm&, const std::string& /*bytes*/, const std::string& /*name*/) {}
  // The analyzer window's View items and its gradient panel.
  virtual void MenuViewAveragesClick(TVantorelMainForm&) {}
  virtual void UpdateGradientAnalyzer(TVantorelMainForm&) {}

  // ---- files and actions the command line asks for ----
  // True when the hook opened the file by its type (image, preset, LUT...).
  virtual bool OpenFileByType(TVantorelMainForm&, const std::filesystem::path&, bool /*warnExistingLogC*/,
                              bool /*resolveLast*/) {
    return false;
  }
  // True when the hook loaded the file as the reference image.
  virtual bool LoadReferencePicture(TVantorelMainForm&, const std::filesystem::path&) { return false; }
  // An automation verb (upper case) that a part built around the window
  // carries out; true when it did.
  virtual bool DoAction(TVantorelMainForm&, const std::string& /*verb*/, const std::string& /*argument*/) {
    return false;
  }

  // ---- timer ----
  // Every tick once ready: the host plug-in's shared image.
  virtual void PollHostImage(TVantorelMainForm&) {}
};

// Adds hooks for the rest of the run (or until ClearMainFormHooks).
void AddMainFormHooks(std::shared_ptr<TMainFormHooks> hooks);
void ClearMainFormHooks();

// Calls every registered hook in turn (the window's side).
class TMainFormHookCalls {
public:
  template <class Fn>
  static void Each(Fn&& fn);
  // The first answer that differs from the neutral one.
  static int GetWorkingColorSpace(const TVantorelMainForm& form);
  static bool ProcessCommandLineOperations(TVantorelMainForm& form);
  static bool CalcAnalyzer(TVantorelMainForm& form, bool vectorscopeOnly);
  static bool LoadPresetFromLutFile(TVantorelMainForm& form, const std::filesystem::path& fileName,
                                    bool messageWhenAbsent);
};

// A snapshot of the registered hooks, so a hook may add others while called.
std::vector<std::shared_ptr<TMainFormHooks>> RegisteredMainFormHooks();

template <class Fn>
void TMainFormHookCalls::Each(Fn&& fn) {
  for (const std::shared_ptr<TMainFormHooks>& h : RegisteredMainFormHooks()) fn(*h);
}
