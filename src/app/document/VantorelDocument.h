#pragma once
// The document the main window owns: the preset and its calculator with the
// cached stage LUTs, the current LUT, the images the renderer reads and
// writes, the editors' and the analyzer's buffers, and the calculator and
// renderer threads. It is made, reset and freed without a window, in the
// steps the window's creation runs, and is the threads' host.
//
// Threads: the GUI thread owns the preset and everything else here. The
// calculator never reads that preset: each request hands it the preset's
// value (TSectionValue: each unit's value, shared with the value before it
// when the unit did not change) and the settings it takes from outside;
// its own preset (CalcPreset) takes over the units that changed before it
// computes, so editors may change the document at any time. The
// calculations run on a calculator of their own, whose cached stages belong
// to whoever holds the calculator lock; PresetCalculator, which the editors
// read, is the GUI thread's: each finished calculation hands its new stage
// LUTs over whole, and the GUI thread takes them in when it learns that the
// calculation finished, so it never reads a stage being written. Each new
// LUT is published whole; the renderer reads the processing image only
// between the GUI thread's RendererBlock and RendererCreate.

#include <QObject>

#include <array>
#include <iosfwd>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "base/ImagesVariableBits.h"
#include "base/Samples.h"
#include "colour/ColorModelPreferences.h"
#include "colour/ICCProfileBlob.h"
#include "lut/Lib3DLUTStatistics.h"
#include "pipeline/LutHost.h"
#include "pipeline/ParameterValues.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPresetCalculator.h"

class TControllersArray;
class TControlledParameter;
class TReport;
class TVantorelPreset;
class TLUTCalculator;
class TLutRenderer;
class TPreferencesModel;
class T2DEnvelopeDots;

// The working LUT size when a size is unusable.
inline constexpr int32_t MinimumLutSize = 5;

// The lattice of the grid box the previews act on, as it is when asked
// (GUI thread); nullptr when none.
using TPreviewedLattice = std::function<const T2DEnvelopeDots*()>;

class TVantorelDocument : public QObject, public ILutHost {
  Q_OBJECT

public:
  // View: what the renderer hands each finished pass to; the document only
  // passes it on to the renderer it makes.
  TVantorelDocument(ILutView& view, TPreviewedLattice previewedLattice);
  // Ends the threads (EndThreads) and frees what is left.
  ~TVantorelDocument() override;
  TVantorelDocument(const TVantorelDocument&) = delete;
  TVantorelDocument& operator=(const TVantorelDocument&) = delete;

  // ---- creation, in the window's order; each may throw ----
  // The calculator thread (it starts at its first kick).
  void CreateCalculator();
  // The distribution flags.
  void CreateDistributionCalculator();
  // The analyzer's and the editors' buffers.
  void AllocateBuffers();
  void CreateControllersArray();
  // The preset on the controllers array and its calculator.
  void CreatePreset();
  // The calculator's own copy of the preset (made by CreatePreset).
  std::unique_ptr<TControllersArray> CalcControllers;
  std::unique_ptr<TVantorelPreset> CalcPreset;
  // Empty processing and result images; the current LUT and the calculator
  // at 2 levels, the current LUT and the first stage identities.
  void CreateImages();

  // ---- the document ----
  // The number of levels of the current LUT and every stage LUT. Below 5 it
  // reports "Error in Set 3DLUT Size: Size N is unusable" and uses 5; a size
  // that cannot be allocated is reported and the previous size kept.
  // Returns whether the size changed.
  bool SetLUTSize(int32_t n);
  // The grid sizes and colour model of a reset preset, from the settings:
  // "Default grid size" (a number, at least 4; "C" for circular; no
  // selection is 6 rectangular) and "Default color model".
  void ApplyDefaultGrids(const TPreferencesModel& prefs);

  // ---- snapshots and undo ----
  // The preset was edited: the document is marked changed (Changed the
  // first time) and the effect chain's active block stale.
  void MarkChanged();
  // Puts the changed mark back to what it was (Unchanged), as a dialog the
  // user cancelled leaves it; Changed when it flips.
  void RestoreChangedMark(bool unchanged);
  // The preset as it is now was just opened or saved: the document is
  // unchanged, and every history whose current step holds exactly this
  // state remembers that step (the others remember none).
  void MarkSaved();
  // The same with the preset's snapshot as it is now already taken.
  void MarkSaved(const std::string& state);
  // The active history moved (undo, redo, a history step, another
  // version): the document is unchanged exactly when its current step is
  // the state last opened or saved.
  void FollowSavedStep();
  // Records an edit as a step of the active history (after MarkChanged);
  // UndoStepAdded tells whoever shows it, with Notify when the step's name
  // is to be shown in the undo pop-up note.
  void AddUndoStep(const std::string& caption, bool notify);
  // An edit changed what the colour picker reads: whoever shows its
  // read-out redoes it (PickerStale).
  void RefreshPicker() { emit PickerStale(); }
  // The three undo histories, one per version, and the active one.
  void CreateUndoLists();
  // The preset as a snapshot: the graph form in the block-diagram mode,
  // else the fixed-order form (with the external LUT's settings when asked).
  bool SavePresetToStream(std::ostream& stream, bool withExtLutSettings);
  std::string PresetSnapshot(bool withExtLutSettings);
  // Reads a snapshot of either form into the preset. The snapshot is first
  // read whole into a preset of its own; one that cannot be read is
  // reported (plain boxes: why the reader refused it, a cut stream with the
  // byte where it ends) and the document is not touched. LockMask keeps what
  // the mask selects. Version receives the snapshot's format version.
  bool LoadPresetFromStream(const std::string& bytes, const std::string& caption, bool lockMask,
                            int32_t* version = nullptr);

  // ---- the recomputation road ----
  // Marks stale the stage LUTs from Stage on (0 and below: the mask key
  // too) and raises the distribution flags of the pages they feed. While a
  // calculation runs the marks wait for the next one.
  void InvalidateLutStages(int32_t stage);
  // GUI thread: a control changed Parameter (null when it is bound to none,
  // and so changed nothing). The stage LUTs from Stage on are marked stale
  // and, unless an update lock is held, a new calculation is asked for. It
  // never waits for a calculation in progress: that one goes on with the
  // values it took, and the request made here, with the values as they are
  // now, supersedes every request not yet started.
  void ParameterEdited(const TControlledParameter* parameter, int32_t stage);
  // GUI thread: whether the GUI thread's view holds stage LUT Stage (1..6;
  // 0 and below: the mask key) as stale, or has no calculator.
  bool StageStale(int32_t stage) const;
  // GUI thread: hands the calculator the preset's value and the settings of
  // its next calculation (UpdateImage does it).
  void PostCalculationInput();
  // GUI thread: the stage LUTs the calculations finished since the last
  // call become PresetCalculator's (LUTCalculationFinished does it).
  void TakeFinishedStages();
  // GUI thread: the stage LUTs hold what a calculation wrote; false while
  // they are new and empty (at the start, after the LUT size changed) until
  // the first calculation at their size is taken.
  bool StagesWritten() const { return FStagesWritten; }
  // GUI thread, block-diagram mode: the output of the block that feeds the
  // active block, as the last calculation taken left it; nullptr when that
  // block has none.
  const T3DLut* GraphStage() const { return FGraphStageValid ? &FGraphStage : nullptr; }
  // GUI thread: the calculator lock, serving the calls the calculator hands
  // over while it waits for it.
  std::unique_lock<std::mutex> OwnCalculator();
  // GUI thread: waits at most 1000 ms for a running render pass to end
  // without blocking later passes.
  void WaitForRendererIdle();
  // The calculator starts no run while the returned guard lives (edits of
  // the preset and of the stage flags on the GUI thread).
  class TCalculatorPause {
  public:
    explicit TCalculatorPause(TLUTCalculator* calculator);
    ~TCalculatorPause();
    TCalculatorPause(const TCalculatorPause&) = delete;
    TCalculatorPause& operator=(const TCalculatorPause&) = delete;

  private:
    TLUTCalculator* FCalculator = nullptr;  // null when already paused by an outer guard
  };
  TCalculatorPause PauseCalculator() { return TCalculatorPause(LutCalculator.get()); }
  void UpdateImage(bool showResult, bool sync);
  void ProcessImageStart();
  void RendererCreate();
  // True when this call paused the renderer (the caller calls RendererCreate).
  bool RendererBlock();
  // Ends both threads: the calculator terminated and woken, the renderer
  // terminated and released, each waited for, then freed.
  void EndThreads();
  // Frees everything in the order of the window's destruction.
  void FreeDocument();

  // ---- ILutHost ----
  bool Ready() const override;
  bool CalcLut() override;
  void LUTCalculationFinished() override;
  std::shared_ptr<const T3DLut> CurrentLut() const override { return FCurrentLut.Load(); }
  TImageVBPP& ProcessingImage() override { return FProcessingImage; }
  TImage32& ResultImage() override { return FProcessedImage; }
  // The renderer's output, same size as the processing image.
  TImage32& ProcessedImage() { return FProcessedImage; }

  // Tests hold a calculation here: called by each calculation with the
  // calculator lock held, after it took its snapshot and settings.
  std::function<void()> CalculationStartedProbe;

  // Settings a calculation takes from outside the preset: the C/L axis
  // scale the C/L page computes from its axis angle.
  float CLAxisScale = 1.0f;

  // ---- fields ----
  std::atomic<int32_t> UpdateLockCount{0};
  bool RendererRestartPending = false;
  std::unique_ptr<TControllersArray> ControllersArray;
  std::unique_ptr<TVantorelPreset> Preset;
  std::unique_ptr<TVantorelPresetCalculator> PresetCalculator;
  std::unique_ptr<TLUTCalculator> LutCalculator;
  std::unique_ptr<TLutRenderer> LutRenderer;
  std::unique_ptr<TVantorelDistributionCalculator> DistributionCalculator;
  std::array<std::unique_ptr<TUndoRedoList>, 3> UndoLists;
  TUndoRedoList* ActiveUndoList = nullptr;
  // The default preset's snapshot.
  std::string DefaultPresetStream;
  int32_t LutSize = 0;
  std::string PresetName = "Empty preset";
  bool DocumentUnchanged = true;
  uint8_t PreviewStep = 0;
  // Where the previewed stage looks (the model curves: lightness 0..100).
  int32_t PreviewPosition = 0;
  TColorModelPreferences ColorSpaceContext{};
  bool DistributionRedrawPending = false;
  int32_t ChartOverlayRefreshDepth = 0;
  std::atomic<int32_t> CalcTimeTotal{0};
  std::atomic<int32_t> CalcTimeCount{0};
  // Milliseconds of the last profile LUT build, the milliseconds spent
  // building profile LUTs and how many were built (GUI thread).
  int64_t LastProfilingResult = 0;
  int64_t MatchingTimeTotal = 0;
  int32_t MatchingTimeCount = 0;
  int32_t SourceImageSize[2] = {0, 0};
  // The size of the current LUT (CurrentLut() holds the published one).
  int32_t CurrentLutSize() const;

  // The work image (its 8- or 16-bit pixels), its profile and that
  // profile's name.
  TImageVBPP SourceImage;
  // An 8-bit copy of the work image in Image; false (Image untouched) when
  // there is none.
  bool SourceImage8(TImage32& image) const;
  // The work image in 16 bits a channel (an 8-bit one widened), its alpha
  // channel with it, run through Lut into Out: the LUT writes colours only,
  // so what was opaque stays opaque; UseAlphaChannel lets the alpha mask
  // the LUT. False (Out untouched) when there is no work image.
  bool ProcessedWorkImage(const T3DLut& lut, bool useAlphaChannel, TImage64& out) const;
  TICCProfileBlob SourceProfile;
  std::string SourceProfileName;

  // Buffers of the analyzer and the editors.
  std::array<TSample32Holder, 10> Samples;  // seven histograms and three more, 256 values each
  std::vector<TImage32Holder> Images32;     // 256x200 (2), 512x512, 258x278, 256x1, 256x50, 256x256 (3), 256x120
  TImage64Holder Image64;                   // 256x1

  // Makes Lut the current LUT, as a finished calculation does.
  void PublishLut(std::shared_ptr<const T3DLut> lut) { FCurrentLut.Store(std::move(lut)); }
  // The calculator's first stage as its last calculation left it, published
  // whole beside the current LUT (the chart's automatic exposure reads it
  // while the next calculation writes the stage); nullptr before the first.
  std::shared_ptr<const T3DLut> PublishedStage1() const { return FStage1.Load(); }

  void PublishIdentity(int32_t levels);

  // What one calculation reads besides the calculator's own LUTs.
  struct TCalculationSettings {
    int32_t LutSize = 0;
    int WorkingColorSpace = 0;
    bool BlockDiagram = false;
    uint8_t PreviewStep = 0;
    int32_t PreviewPosition = 0;
    uint8_t ClipToWhite = 0;
    float CLAxisScale = 1.0f;
    TColorModelPreferences Context{};
    std::shared_ptr<const T2DEnvelopeDots> Lattice;  // a copy of the previewed grid
  };
  TCalculationSettings CurrentCalculationSettings() const;
  // Hands each unit of P what it takes from outside the preset.
  static void HandUnitSettings(TVantorelPreset& p, const TCalculationSettings& settings);
  // Reads a snapshot into P (the fixed form rebuilt when P was a graph, the
  // graph form re-bound); BlockDiagram converts a fixed form to a graph. A
  // snapshot too short to hold a magic goes to the fixed form's reader,
  // which says that it is empty or cut. The readers' messages go to Report.
  static bool ReadSnapshotInto(TVantorelPreset& p, const std::string& bytes, const std::string& caption, bool lockMask,
                               bool blockDiagram, int32_t& version, TReport& report);
  // Writes P's snapshot in the form ReadSnapshotInto reads (the graph form
  // with BlockDiagram).
  static bool WriteSnapshotOf(TVantorelPreset& p, std::ostream& stream, bool blockDiagram, bool withExtLutSettings);

  // The working transfer curve of the work image's profile (measured by
  // whoever loads the profile, on the GUI thread); calculations take it.
  std::atomic<int> WorkingColorSpace{0};

signals:
  // The changed mark flipped: the first edit after a load or a save, a
  // move in the history to or from the state last opened or saved, or a
  // cancelled dialog putting it back. The window's caption shows it.
  void Changed();
  // UpdateImage was asked to show the result: the view leaves the "before"
  // display.
  void ShowingResult();
  // GUI thread: a calculation finished while the program was ready, and the
  // render of its LUT was asked for.
  void LutCalculated();
  void PickerStale();
  void UndoStepAdded(const std::string& caption, bool notify);

private:
  // The calculation itself, with the calculator lock held; false when it
  // gave way to a newer request and published nothing.
  bool CalcLutLocked();
  // Marks stale in Calc (stage LUTs from Stage on, the mask LUTs too for
  // Stage 0 and below).
  static void MarkStagesStale(TVantorelPresetCalculator& calc, int32_t stage);

  ILutView& FView;
  TPreviewedLattice FPreviewedLattice;
  // Calculator lock: held by a calculation from its start to its end.
  std::mutex FCalcLock;
  // The calculator the calculations run on, with their cached stages
  // (calculator lock).
  std::unique_ptr<TVantorelPresetCalculator> FCalculation;
  // The last calculation gave way to a newer request (calculator lock).
  bool FLastGaveWay = false;
  // Hand-over from the GUI thread to the next calculation.
  std::mutex FInputLock;
  std::shared_ptr<const TSectionValue> FInputValues;
  TCalculationSettings FInputSettings;
  int32_t FPendingStale = 7;  // first stage a finished calculation left stale; 7 none
  bool FPendingMaskKey = false;
  // The value handed over last (GUI thread): the next one shares every unit
  // that did not change with it.
  std::shared_ptr<const TSectionValue> FPostedValues;
  // Hand-over of finished stages to the GUI thread: slot k holds the LUT of
  // bit k (TVantorelPresetCalculator::TakeRewritten) when bit k of
  // FFinishedMask is set, else a spare buffer; the last slot (bit
  // GraphSlot) the graph's stage, when FFinishedGraphValid.
  static constexpr int32_t GraphSlot = TVantorelPresetCalculator::OwnLutCount;
  std::mutex FFinishedLock;
  std::array<std::unique_ptr<T3DLut>, GraphSlot + 1> FFinished;
  uint32_t FFinishedMask = 0;
  bool FFinishedGraphValid = false;
  // The graph's stage the GUI thread took (GUI thread).
  T3DLut FGraphStage;
  bool FGraphStageValid = false;
  bool FStagesWritten = false;
  // Calculator lock held: the stages the calculation wrote (bits of
  // Written) go to FFinished.
  void HandOverStages(uint32_t Written);
  // Calculator lock held, block-diagram mode: the graph's stage goes to
  // FFinished.
  void HandOverGraphStage();
  // Stages not taken yet are forgotten (a new size).
  void DropFinishedStages();

  // The renderer as the calculator thread may reach it: set once the
  // renderer runs, cleared before it goes. A finished calculation asks it
  // for a pass at once (with the OpenCL choice the GUI thread last saw),
  // and counts the passes it asked for, so that the completion on the GUI
  // thread does not ask again.
  std::atomic<TLutRenderer*> FRendererForCalculator{nullptr};
  std::atomic<bool> FUseOpenCL{false};
  std::atomic<int32_t> FPassesAskedByCalculator{0};
  void RendererRuns(bool runs);

  TImageVBPP FProcessingImage;
  TImage32 FProcessedImage{};
  TCurrentLut FCurrentLut;
  TCurrentLut FStage1;
};
