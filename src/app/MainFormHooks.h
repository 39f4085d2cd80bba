#pragma once
// Where the main window's start-up, recomputation, undo and shut-down reach
// the parts of the program that are built around them: the editors' pages,
// the view commands, settings, the command line, colour management, the
// analyzer and the chart. Each of those parts registers one TMainFormHooks
// of its own (AddMainFormHooks) and overrides what it takes part in; every
// default does nothing or gives the neutral answer, so the window starts,
// recomputes and closes with none registered. All calls come on the GUI
// thread, in the order the hooks were added.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TVantorelMainForm;
class T2DEnvelopeDots;
struct TMixerMatrix;
struct TImage64;
class TImageVBPP;
struct TImage32;
class TBitmap;
class T2DEnvelopeDots;
struct TCurveGradingSettings;

// The parts of the window caption that belong to other parts of the window:
// the work image's file, colour management and the host plug-in.
struct TWindowCaptionParts {
  std::string ImageFileName;        // empty: no file
  bool ImageProfileDiscarded = false;
  bool CmsDisabled = false;         // no proofing transform
  bool WrongImageProfile = false;   // no Lab-to-image transform
  bool ClipWarnings = false;
  bool PluginConnected = false;
  bool PluginHeaderMapped = false;
  std::string PluginHostName;
  int32_t PluginHostNumber = 0;
};
class TLUTProcessingUnit;
class TController;
struct TImage64;
struct TICCProfileBlob;

// A measured chart patch as the plots mark it: its colour in the working
// space (0..1) and its weight (0 leaves it out).
struct TChartPatchMark {
  float R = 0, G = 0, B = 0;
  float Weight = 1;
};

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
  // The View switches "Show Before" and "Show Reference" (dialogs that
  // compare set them).
  virtual void SetShowBefore(TVantorelMainForm&, bool /*on*/) {}
  virtual void SetShowReference(TVantorelMainForm&, bool /*on*/) {}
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

  // ---- files the window opens and the parts that read them ----
  // A LUT file's preset: true when the file carried one and it was loaded.
  virtual bool Load3DL(TVantorelMainForm&, const std::filesystem::path&) { return false; }
  // A chart reference file (the chart tool is selected already); true when loaded.
  virtual bool LoadTessellonFile(TVantorelMainForm&, const std::filesystem::path&) { return false; }
  // A batch preset, then the batch window.
  virtual bool OpenBatchFile(TVantorelMainForm&, const std::filesystem::path&) { return false; }
  virtual bool LoadChannelMixerPreset(TVantorelMainForm&, const std::filesystem::path&) { return false; }
  virtual bool LoadColorSwatches(TVantorelMainForm&, const std::filesystem::path&) { return false; }
  virtual bool LoadPresetXML(TVantorelMainForm&, const std::filesystem::path&) { return false; }
  virtual bool LoadPreset(TVantorelMainForm&, const std::filesystem::path&) { return false; }
  virtual bool LoadProofingProfile(TVantorelMainForm&, const std::filesystem::path&) { return false; }
  // Curves of another program into the curves page (Kind: "LRTEMPLATE",
  // "RTC", "JSON", "ACV", "COPRESET"); true when they were loaded.
  virtual bool LoadCurveFile(TVantorelMainForm&, const std::filesystem::path&, const std::string& /*kind*/) {
    return false;
  }
  // A dropped folder: the look manager shows it.
  virtual void OpenLookManagerFolder(TVantorelMainForm&, const std::filesystem::path&) {}
  // Files dropped on the curves page.
  virtual void CurvesFileDrop(TVantorelMainForm&, const std::vector<std::string>& /*names*/) {}
  // The control a drop target watches: 1 the curves page, 2 the external
  // LUT panel, 3 the before image; null while the part has none.
  virtual QWidget* FileDropControl(TVantorelMainForm&, int /*target*/) { return nullptr; }
  // A raw file's white balance multipliers, in the decoder's order.
  virtual void SetWhiteBalanceFromRaw(TVantorelMainForm&, float /*r*/, float /*g*/, float /*b*/) {}
  // A raw file's camera matrix, decoded in camera space; RawColourItem is
  // the " RAW Color space " item that chose it.
  virtual void SetColorMatrixFromRaw(TVantorelMainForm&, const TMixerMatrix&, int /*rawColourItem*/) {}
  // ---- calls of the shared editor pattern into the pages ----
  // After the switch of page Item was inverted ("Turn current tab on/off").
  virtual void PagesRadioGroupSwitchClick(TVantorelMainForm&, int /*item*/) {}
  // "Randomize current tab" for page Item (not Volume or C/L).
  virtual void RandomizePage(TVantorelMainForm&, int /*item*/) {}
  // The channel mixer's reset, which records its own step.
  virtual void ChannelMixerReset(TVantorelMainForm&) {}
  // A colour picked on the image (press, move, release) for the page's tool.
  virtual void ColorSourceMouseDown(TVantorelMainForm&, uint32_t /*color*/, bool /*isReference*/) {}
  virtual void ColorSourceMouseMove(TVantorelMainForm&) {}
  virtual void ColorSourceMouseUp(TVantorelMainForm&, uint32_t /*color*/) {}
  // The hue/saturation/luminance read-outs of the active grid box.
  virtual void UpdateHueSat(TVantorelMainForm&) {}
  virtual void UpdateChartOverlayControls(TVantorelMainForm&) {}
  // The hidden commands the experimental mode reveals (chart menu, LUT browser).
  virtual void ShowExperimentalControls(TVantorelMainForm&) {}
  // The HSL mask picture of the Tools page.
  virtual void RedrawMaskImage(TVantorelMainForm&) {}
  // "Use Alpha Channel" changed (processing bitmap, histograms).
  virtual void UseAlphaChannelChanged(TVantorelMainForm&) {}
  // ---- the reference image and the compare views (colour matching) ----
  // The reference image as loaded; nullptr when there is none.
  virtual const TImage64* ReferenceImage(TVantorelMainForm&) { return nullptr; }
  // "Show Reference" and the "Compare" view of the main window.
  virtual bool ShowReferenceOn(TVantorelMainForm&) { return false; }
  virtual bool CompareViewOn(TVantorelMainForm&) { return false; }
  virtual void ShowReference1Click(TVantorelMainForm&, bool /*on*/) {}
  virtual void MenuViewShowBefore1Click(TVantorelMainForm&, bool /*on*/) {}
  // The previous or next reference image of its folder.
  virtual void LoadNextReferenceFile(TVantorelMainForm&, bool /*next*/) {}
  // Redraw the A/B distribution under the grid editors.
  virtual void DrawABDistribution(TVantorelMainForm&) {}
  // ---- the road's view side and undo ----
  // The visible part of the work image at view resolution after the view
  // re-applied its zoom (rebuilding its rectangles when Rebuild); nullptr
  // when there is no view (the road then renders the whole work image).
  virtual const TImageVBPP* VisiblePart(TVantorelMainForm&, bool /*rebuild*/) { return nullptr; }
  // A recomputation shows its result: the view leaves "Show Before".
  virtual void ShowResult(TVantorelMainForm&) {}
  // The "before" picture made from the processing image.
  virtual void PaintBefore(TVantorelMainForm&, const TImage32& /*before*/) {}
  // A new work image: the view takes its size.
  virtual void ImageViewResize(TVantorelMainForm&) {}
  // A snapshot became the document: selectors that show the preset
  // (grid shape and size, pages), the channel mixer of old versions, the
  // external LUT's name.
  virtual void PresetLoaded(TVantorelMainForm&, int32_t /*version*/) {}
  // Isolated displays besides the controllers' (mask unit, colour shape).
  virtual void ClearIsolation(TVantorelMainForm&) {}
  virtual void CaptionParts(TVantorelMainForm&, TWindowCaptionParts&) {}
  // ---- signal path and work-image edits ----
  // A block of the diagram was selected: its page's controls are bound to
  // Unit (of EffectType) and the page is shown.
  virtual void BindBlockPage(TVantorelMainForm&, TLUTProcessingUnit* /*unit*/, int32_t /*effectType*/) {}
  // The work image's pixels changed in place (SizeChanged: and its size):
  // the view takes the new picture.
  virtual void RefreshImageView(TVantorelMainForm&, bool /*sizeChanged*/) {}
  // An image another program handed over becomes the reference image;
  // true when taken.
  virtual bool LoadReferenceImage(TVantorelMainForm&, TImage64& /*image*/, TICCProfileBlob& /*profile*/) {
    return false;
  }
  // "Show Reference" is on and "Compare" off: imports go to the reference.
  virtual bool ShowingReference(const TVantorelMainForm&) { return false; }
  // The user hid the separate image window: "Separate image window" is
  // unticked and the image view goes back into the main window.
  virtual void SeparateImageWindowHidden(TVantorelMainForm&) {}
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

  // ---- what the page selector and the keys ask of the editors ----
  // The colour drop target is cleared.
  virtual void ClearColorDropTarget(TVantorelMainForm&) {}
  // A tool key: tool 0..7 of the tool selector, and whether it steps on to
  // the tool's next sub-tool.
  virtual void ToolKey(TVantorelMainForm&, int /*tool*/, bool /*nextSubtool*/) {}
  // Ctrl+click on the switch of page Item: that page's own reset command
  // (the A/B page resets itself).
  virtual void ResetPageTool(TVantorelMainForm&, int /*item*/) {}
  // Shift+8 and Shift+9: the Ext. LUT and the Master switch toggled.
  virtual void ToggleSwitchKey(TVantorelMainForm&, int /*digit*/) {}
  // The "/" key: the mask preview.
  virtual void ShowMaskPreviewKey(TVantorelMainForm&) {}
  virtual void UpdateCurrentHistogram(TVantorelMainForm&) {}
  virtual void UpdateImageStateLabel(TVantorelMainForm&) {}
  // "Batch processing..." (Ctrl+B): the batch window, modally.
  virtual void ShowBatchProcessing(TVantorelMainForm&) {}
  // ---- the Channels, Volume and Mask pages ----
  // A slider's or knob's release: the common change-end step; true when a
  // part recorded it.
  virtual bool ControlChangeEnd(TVantorelMainForm&, TController* /*sender*/) { return false; }
  // The mask histogram redrawn; Lo and Hi receive its first and last
  // occupied bins (0..255). False when no part draws it.
  virtual bool UpdateMaskHistograms(TVantorelMainForm&, int32_t& /*lo*/, int32_t& /*hi*/) { return false; }
  // The Volume page's "Make Luminance curve": the Curves page's luminance
  // curve from the volume settings.
  virtual void MakeLuminanceCurve(TVantorelMainForm&) {}
  // ---- distribution overlays and the 2D curves page ----
  // The gradient strip (Strip, the mask's reference colour 0x00BBGGRR) painted
  // behind a mask curve box's histogram.
  virtual void PaintMaskGradientStrip(TVantorelMainForm&, TBitmap& /*bitmap*/, int32_t /*strip*/,
                                      uint32_t /*color*/) {}
  // The Volume page's background, drawn when its grid box has none.
  virtual void DrawVolumeBackground(TVantorelMainForm&) {}
  // The Tools page's mask preview after its histograms were redrawn.
  virtual void RefreshMaskPreview(TVantorelMainForm&) {}
  // "Save Tab preset to file..." of page Item (the Volume page's command).
  virtual void SavePagePreset(TVantorelMainForm&, int /*item*/) {}
  // The measured chart patches marked on the A/B and C/L plots, with the
  // chart's exposure shift in stops; false while there is no measured chart.
  virtual bool ChartPatchMarks(TVantorelMainForm&, std::vector<TChartPatchMark>& /*patches*/,
                               double& /*exposureStops*/) {
    return false;
  }

  // ---- the Curves page's histograms behind its two curve boxes ----
  virtual void UpdateModelCurvesHistograms(TVantorelMainForm&) {}
  virtual void UpdateRGBCurvesHistograms(TVantorelMainForm&) {}
  // Curves extracted from an image file dropped on the Curves page; true
  // when the curves changed.
  virtual bool ExtractCurvesFromFile(TVantorelMainForm&, const std::filesystem::path&) { return false; }

  // ---- the colour chart's match and the curves taken from images ----
  // The chart match wrote the channel mixer's matrix: its grid repaints and
  // runs its change handling.
  virtual void ChartChannelMixerMatched(TVantorelMainForm&) {}
  // New RGB curves (chart match, extraction): the Curves page shows them,
  // Red selected in place of Master, the in-use marks set.
  virtual void ShowExtractedRGBCurves(TVantorelMainForm&) {}
  // The A/B page lays both lattices out circular at its largest size
  // through its selectors; nullptr: the page is not there (the window then
  // lays the preset's lattices out itself).
  virtual T2DEnvelopeDots* PrepareCircularABGrids(TVantorelMainForm&) { return nullptr; }
  // The Curves page's extraction settings (method, "Masked", "Inverted
  // import"); the window fills in "Degrade points" and Shift first.
  virtual void CurveGradingSettings(TVantorelMainForm&, TCurveGradingSettings&) {}
  // ---- on-image tools, the picker, the grand master and the LOG group ----
  // The Curves page's press with the colour through stage LUTs 3 and 4 (it
  // may start the curve tool or the set-point drag of the window's state).
  virtual void CurvesMouseDown(TVantorelMainForm&, uint32_t /*stage3Color*/, uint32_t /*stage4Color*/,
                               bool /*shiftCtrl*/) {}
  // The set-point drag of the Curves page: the colour through stage LUT 4
  // and the replace target colour.
  virtual void CurvesSetPoint(TVantorelMainForm&, uint32_t /*stage4Color*/, uint32_t /*targetColor*/) {}
  // The channel mixer's grid box took a new matrix.
  virtual void ChannelMixerDisplacementGridBoxChange(TVantorelMainForm&) {}
  virtual void RedrawMaskHistogram(TVantorelMainForm&) {}
  virtual void DrawCLDistribution(TVantorelMainForm&) {}
  // The analyzer's variability label and colour shape.
  virtual void ShowPickerVariability(TVantorelMainForm&, const std::string& /*text*/, uint32_t /*resultColor*/) {}
  // The tool selectors after the LOG decoder's custom curve was loaded.
  virtual void RefreshToolSelectors(TVantorelMainForm&) {}
  // ---- C/L page: what it asks of the on-image tools and the page presets ----
  // Over the C/L axis picture (Picture, already showing the A/B plane):
  // the two planes' directions and the picker's mark.
  virtual void DrawCLAxisOverlay(TVantorelMainForm&, TImage32& /*picture*/) {}
  // "Save C/L grid preset to file...".
  virtual void SaveCLGridPreset(TVantorelMainForm&) {}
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
  // True at the first hook that answers true (the later ones are not asked).
  template <class Fn>
  static bool Any(Fn&& fn);
};

// A snapshot of the registered hooks, so a hook may add others while called.
std::vector<std::shared_ptr<TMainFormHooks>> RegisteredMainFormHooks();

template <class Fn>
void TMainFormHookCalls::Each(Fn&& fn) {
  for (const std::shared_ptr<TMainFormHooks>& h : RegisteredMainFormHooks()) fn(*h);
}

template <class Fn>
bool TMainFormHookCalls::Any(Fn&& fn) {
  for (const std::shared_ptr<TMainFormHooks>& h : RegisteredMainFormHooks())
    if (fn(*h)) return true;
  return false;
}
