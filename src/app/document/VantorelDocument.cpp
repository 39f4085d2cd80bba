#include "app/document/VantorelDocument.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "base/DebugLog.h"
#include "base/ShowMessageUniversal.h"
#include "base/MiscPortable.h"
#include "base/Report.h"
#include "colour/LibColorModels.h"
#include "pipeline/Controllers.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "pipeline/Envelope2DDots.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformThreads.h"

namespace {

// Stage LUT k (1..6) of the calculator is StepLuts[k - 1].
void MarkStale(T3DLut& lut) { lut.Computed = 0; }

// The analyzer's and editors' 8-bit buffers, in the order the analyzer
// names them.
constexpr std::array<std::pair<int32_t, int32_t>, 10> Image32Sizes = {
    {{256, 200}, {256, 200}, {512, 512}, {258, 278}, {256, 1}, {256, 50}, {256, 256}, {256, 256}, {256, 256},
     {256, 120}}};

}  // namespace

TVantorelDocument::TVantorelDocument(ILutView& view, TPreviewedLattice previewedLattice)
    : FView(view), FPreviewedLattice(std::move(previewedLattice)) {
  ColorSpaceContext.Init();
}

TVantorelDocument::~TVantorelDocument() {
  EndThreads();
  FreeDocument();
}

// ---- edits ----

void TVantorelDocument::MarkChanged() {
  if (DocumentUnchanged) {
    DocumentUnchanged = false;
    emit Changed();
  }
  if (Preset) Preset->Chain->InvalidateActiveBlock();
}

void TVantorelDocument::RestoreChangedMark(bool unchanged) {
  if (DocumentUnchanged == unchanged) return;
  DocumentUnchanged = unchanged;
  emit Changed();
}

void TVantorelDocument::MarkSaved() { MarkSaved(PresetSnapshot(true)); }

void TVantorelDocument::MarkSaved(const std::string& state) {
  for (auto& list : UndoLists)
    if (list) list->MarkSaved(state);
  RestoreChangedMark(true);
}

void TVantorelDocument::FollowSavedStep() { RestoreChangedMark(ActiveUndoList && ActiveUndoList->AtSaved()); }

void TVantorelDocument::AddUndoStep(const std::string& caption, bool notify) {
  MarkChanged();
  if (ActiveUndoList) ActiveUndoList->Add(PresetSnapshot(true), caption);
  emit UndoStepAdded(caption, notify);
}

// ---- creation ----

void TVantorelDocument::CreateCalculator() {
  if (!LutCalculator) LutCalculator = std::make_unique<TLUTCalculator>(*this);
}

void TVantorelDocument::CreateDistributionCalculator() {
  DistributionCalculator = std::make_unique<TVantorelDistributionCalculator>();
}

void TVantorelDocument::CreateUndoLists() {
  for (auto& list : UndoLists) list = std::make_unique<TUndoRedoList>();
  ActiveUndoList = UndoLists[0].get();
}

bool TVantorelDocument::SavePresetToStream(std::ostream& stream, bool withExtLutSettings) {
  if (!Preset) return false;
  return WriteSnapshotOf(*Preset, stream, BlockDiagramMode, withExtLutSettings);
}

bool TVantorelDocument::WriteSnapshotOf(TVantorelPreset& p, std::ostream& stream, bool blockDiagram,
                                        bool withExtLutSettings) {
  p.Version = 54;
  if (blockDiagram) return p.SaveV2PresetToStream(stream);
  return p.SavePresetToStream(stream, withExtLutSettings);
}

std::string TVantorelDocument::PresetSnapshot(bool withExtLutSettings) {
  std::ostringstream stream(std::ios::binary);
  SavePresetToStream(stream, withExtLutSettings);
  return stream.str();
}

namespace {

enum class TSnapshotForm { Fixed, Graph, Other };

// Which reader a snapshot goes to, by its magic; bytes too few to hold one
// that begin it (none at all included) go to the fixed form's reader, which
// says how the stream ends.
TSnapshotForm FormOf(const std::string& bytes) {
  if (bytes.size() < 4)
    return std::string("VRPS").compare(0, bytes.size(), bytes) == 0 ? TSnapshotForm::Fixed : TSnapshotForm::Other;
  if (bytes.compare(0, 4, "VRPS") == 0) return TSnapshotForm::Fixed;
  if (bytes.compare(0, 4, "VRP2") == 0) return TSnapshotForm::Graph;
  return TSnapshotForm::Other;
}

}  // namespace

bool TVantorelDocument::ReadSnapshotInto(TVantorelPreset& p, const std::string& bytes, const std::string& caption,
                                         bool lockMask, bool blockDiagram, int32_t& version, TReport& report) {
  std::istringstream stream(bytes, std::ios::binary);
  switch (FormOf(bytes)) {
    case TSnapshotForm::Fixed:
      if (p.Mode != 1) p.CreateV1Preset();
      if (!p.LoadPresetFromStream(stream, caption, version, lockMask, report)) return false;
      if (blockDiagram) p.ConvertToV2();
      return true;
    case TSnapshotForm::Graph:
      if (!p.LoadV2PresetFromStream(stream, caption, version, report)) return false;
      p.BindUnits();
      p.Mode = 2;
      return true;
    case TSnapshotForm::Other:
      break;
  }
  return false;
}

bool TVantorelDocument::LoadPresetFromStream(const std::string& bytes, const std::string& caption, bool lockMask,
                                             int32_t* version) {
  if (!Preset) return false;
  DebugLog("LoadPresetFromStream start", 1);
  const TSnapshotForm form = FormOf(bytes);
  if (form == TSnapshotForm::Other) {
    PlainMessageBox("Failed to load preset from stream, data corrupt");
    DebugLog("LoadPresetFromStream Finish", -1);
    return false;
  }
  // The snapshot is read whole into a preset of its own first: one that
  // fails part way is refused before the document is touched.
  int32_t read = 0;
  bool ok = false;
  TReport report;
  try {
    TControllersArray controllers;
    TVantorelPreset trial(&controllers);
    ok = ReadSnapshotInto(trial, bytes, caption, lockMask, BlockDiagramMode, read, report);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in LoadPresetFromStream");
    ok = false;
  }
  // Whoever asked for the load, the user hears why it was refused.
  report.HandTo(&PlainMessageBox);
  if (version) *version = read;
  if (!ok) {
    DebugLog("LoadPresetFromStream Finish", -1);
    return false;
  }
  // The calculator works from its own copy and the renderer from its own
  // LUT: neither reads the preset being replaced. A pass still painting
  // ends first, and nothing recomputes from a half-read preset.
  WaitForRendererIdle();
  ++UpdateLockCount;
  std::string graph;
  TReport again;
  try {
    if (form == TSnapshotForm::Fixed && Preset->Mode != 1) {
      std::ostringstream saved(std::ios::binary);
      Preset->SaveV2PresetToStream(saved);
      graph = saved.str();
    }
    ok = ReadSnapshotInto(*Preset, bytes, caption, lockMask, BlockDiagramMode, read, again);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in LoadPresetFromStream");
    ok = false;
  }
  again.HandTo(&PlainMessageBox);
  if (!ok && !graph.empty()) {
    // The preset's reader put back what it had read; the switch from the
    // graph to the fixed form is undone here.
    std::istringstream previous(graph, std::ios::binary);
    int32_t ignored = 0;
    TReport own;
    if (Preset->LoadV2PresetFromStream(previous, caption, ignored, own)) {
      Preset->BindUnits();
      Preset->Mode = 2;
    }
  }
  --UpdateLockCount;
  if (version) *version = read;
  if (ok) {
    InvalidateLutStages(0);
    UpdateImage(true, false);
  }
  DebugLog("LoadPresetFromStream Finish", -1);
  return ok;
}

void TVantorelDocument::AllocateBuffers() {
  for (TSample32Holder& s : Samples) {
    s = TSample32Holder(256);
    if (!s->Data) throw std::bad_alloc();
    std::fill(s->Data, s->Data + 256, 0.0f);
  }
  Images32.clear();
  for (const auto& [w, h] : Image32Sizes) {
    Images32.emplace_back(w, h);
    if (!Images32.back()->Data) throw std::bad_alloc();
    TImage32::Clear(*Images32.back());
  }
  Image64 = TImage64Holder(256, 1);
  if (!Image64->Data) throw std::bad_alloc();
  TImage64::Clear(*Image64);
}

void TVantorelDocument::CreateControllersArray() { ControllersArray = std::make_unique<TControllersArray>(); }

void TVantorelDocument::CreatePreset() {
  Preset = std::make_unique<TVantorelPreset>(ControllersArray.get());
  CalcControllers = std::make_unique<TControllersArray>();
  CalcPreset = std::make_unique<TVantorelPreset>(CalcControllers.get());
  PresetCalculator = std::make_unique<TVantorelPresetCalculator>();
  PresetCalculator->Preset = CalcPreset.get();
  FCalculation = std::make_unique<TVantorelPresetCalculator>();
  FCalculation->Preset = CalcPreset.get();
}

void TVantorelDocument::CreateImages() {
  TImageVBPP::Dispose(&FProcessingImage);
  TImage32::Dispose(FProcessedImage);
  PublishIdentity(2);
  if (PresetCalculator) {
    const std::lock_guard lock(FCalcLock);
    for (TVantorelPresetCalculator* calc : {PresetCalculator.get(), FCalculation.get()}) {
      calc->SetSize(2);
      calc->StepLuts[0].SetDefault();
      calc->TakeRewritten();
    }
    DropFinishedStages();
  }
}

void TVantorelDocument::PublishIdentity(int32_t levels) {
  auto lut = std::make_shared<T3DLUTWithStatistics>();
  if (!lut->SetSize(levels)) throw std::bad_alloc();
  lut->SetDefault();
  FCurrentLut.Store(std::move(lut));
}

int32_t TVantorelDocument::CurrentLutSize() const {
  const auto lut = FCurrentLut.Load();
  return lut ? lut->NumLevels : 0;
}

// ---- the document ----

bool TVantorelDocument::SetLUTSize(int32_t n) {
  if (n < MinimumLutSize) {
    PlainMessageBox("Error in Set 3DLUT Size: Size " + std::to_string(n) + " is unusable");
    n = MinimumLutSize;
  }
  if (n == LutSize) return false;
  // Everything of the new size is made before anything is replaced, so a
  // size that does not fit in memory leaves the document as it was.
  auto lut = std::make_shared<T3DLUTWithStatistics>();
  try {
    if (!lut->SetSize(n)) throw std::bad_alloc();
    lut->SetDefault();
  } catch (const std::bad_alloc&) {
    PlainMessageBox("Error in Set 3DLUT Size: not enough memory for size " + std::to_string(n));
    return false;
  }
  const bool blocked = RendererBlock();
  bool changed = false;
  {
    // A pause its caller holds stays held.
    const TCalculatorPause pause = PauseCalculator();
    // New stage LUTs start stale: the next calculation measures the mask
    // key and computes every stage at the new size.
    const std::unique_lock lock = OwnCalculator();
    try {
      // Stages finished at the old size are of no use any more.
      DropFinishedStages();
      for (TVantorelPresetCalculator* calc : {PresetCalculator.get(), FCalculation.get()})
        if (calc) {
          calc->SetSize(n);
          calc->TakeRewritten();
        }
      FCurrentLut.Store(std::move(lut));
      LutSize = n;
      FStagesWritten = false;
      changed = true;
    } catch (const std::bad_alloc&) {
      PlainMessageBox("Error in Set 3DLUT Size: not enough memory for size " + std::to_string(n));
      for (TVantorelPresetCalculator* calc : {PresetCalculator.get(), FCalculation.get()})
        if (calc && LutSize > 0) calc->SetSize(LutSize);
    }
  }
  if (blocked) RendererCreate();
  if (changed) UpdateImage(true, false);
  return changed;
}

void TVantorelDocument::ApplyDefaultGrids(const TPreferencesModel& prefs) {
  if (!Preset) return;
  const std::string gridText = prefs.ItemText("DefaultGridSizeComboBox");
  int32_t n = gridText.empty() ? 6 : std::max(4, StrToIntLoose(gridText));
  const bool circular = !gridText.empty() && gridText.find('C') != std::string::npos;
  if (const int32_t model = prefs.ItemIndex("DefaultColorModelComboBox"); model >= 0 && model < ColorModelCount)
    Preset->WorkingColorModel->SetValue(model);
  n = std::min(n, T2DEnvelopeDots::kMaxSide - 1);
  const int32_t modelId = std::clamp(Preset->WorkingColorModel->Value, 0, ColorModelCount - 1);
  const int32_t c =
      circular ? static_cast<int32_t>(std::lround(1170.0 * ColorModels[modelId].ChromaScale)) : 1000;
  for (TControlledParameterGrid* grid : {Preset->ABGrid->Highlights, Preset->ABGrid->Shadows}) {
    T2DEnvelopeDots& dots = *grid->Lattice;
    dots.SetBounds(-c, -c, c, c);
    dots.SetSize(circular ? n : n + 1, circular ? n : n + 1);
    if (circular)
      dots.InitializeCircular(true);
    else
      dots.InitializeRectangular(true);
  }
  for (TControlledParameterGrid* grid : {Preset->CLGrid->AL, Preset->CLGrid->BL}) {
    T2DEnvelopeDots& dots = *grid->Lattice;
    dots.SetSize(n + 1, n + 1);
    dots.InitializeRectangular(true);
  }
}

// ---- the recomputation road ----

TVantorelDocument::TCalculatorPause::TCalculatorPause(TLUTCalculator* calculator) {
  if (!calculator) return;
  if (!calculator->Paused()) {
    calculator->Pause();
    FCalculator = calculator;
  } else {
    // Paused by an outer guard that may still be waiting for the run in
    // progress (this guard can be a GUI call that wait serves): wait for it
    // too, and leave the unpausing to the outer guard.
    calculator->Pause();
  }
}

TVantorelDocument::TCalculatorPause::~TCalculatorPause() {
  if (FCalculator) FCalculator->Unpause();
}

void TVantorelDocument::MarkStagesStale(TVantorelPresetCalculator& calc, int32_t stage) {
  if (stage <= 0) {
    MarkStale(calc.MaskSourceLut);
    MarkStale(calc.MaskWorkLut);
    MarkStale(calc.MaskStepLut);
  }
  for (int32_t k = std::max(stage, 1); k <= 6; ++k) MarkStale(calc.StepLuts[static_cast<size_t>(k - 1)]);
}

bool TVantorelDocument::StageStale(int32_t stage) const {
  if (!PresetCalculator) return true;
  if (stage <= 0) return PresetCalculator->MaskSourceLut.Computed == 0;
  return PresetCalculator->StepLuts[static_cast<size_t>(std::min(stage, 6) - 1)].Computed == 0;
}

void TVantorelDocument::InvalidateLutStages(int32_t stage) {
  if (!AppReady || !PresetCalculator) return;
  if (stage <= 6) {
    // The GUI thread's view says at once what is stale; the calculator's own
    // stages are marked when no calculation holds them.
    MarkStagesStale(*PresetCalculator, stage);
    std::unique_lock calculation(FCalcLock, std::try_to_lock);
    if (calculation.owns_lock()) {
      if (FCalculation) MarkStagesStale(*FCalculation, stage);
    } else {
      // A calculation owns the stage LUTs: it leaves them computed from the
      // snapshot it took, and the next one starts by marking these.
      const std::lock_guard input(FInputLock);
      FPendingStale = std::min(FPendingStale, std::max(stage, 1));
      FPendingMaskKey = FPendingMaskKey || stage <= 0;
    }
  }
  if (DistributionCalculator) {
    using D = TVantorelDistributionCalculator;
    auto& d = *DistributionCalculator;
    if (stage <= 3) {
      d.Set(D::dfABPage, true);
      d.Set(D::dfCLPage, true);
    }
    if (stage <= 4) {
      d.Set(D::dfRGBCurves, true);
      d.Set(D::dfModelCurves, true);
    }
    if (stage <= 5) {
      d.Set(D::dfCurves2D, true);
      d.Set(D::dfToolsPage, true);
      d.Set(D::dfToolsPageMaskCurves, true);
    }
  }
}

void TVantorelDocument::ParameterEdited(const TControlledParameter* parameter, int32_t stage) {
  if (!parameter) return;
  // The calculator reads its own copy of the values and marks its own stages
  // when no calculation holds them, so nothing here waits for it.
  InvalidateLutStages(stage);
  if (UpdateLockCount == 0) UpdateImage(true, false);
}

std::unique_lock<std::mutex> TVantorelDocument::OwnCalculator() {
  std::unique_lock lock(FCalcLock, std::try_to_lock);
  // A calculation that still runs may hand its completion to this thread
  // before it lets the lock go.
  while (!lock.owns_lock())
    RunGuiCallsUntil([&] { return lock.try_lock(); }, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  return lock;
}

TVantorelDocument::TCalculationSettings TVantorelDocument::CurrentCalculationSettings() const {
  TCalculationSettings s;
  s.LutSize = LutSize > 0 ? LutSize : std::max(CurrentLutSize(), 2);
  s.WorkingColorSpace = WorkingColorSpace.load();
  s.BlockDiagram = BlockDiagramMode;
  s.PreviewStep = PreviewStep;
  s.PreviewPosition = PreviewPosition;
  s.ClipToWhite = VantorelPreferences().Checked("ClipToWhiteCheckBox") ? 1 : 0;
  s.CLAxisScale = CLAxisScale;
  s.Context = ColorSpaceContext;
  if (const T2DEnvelopeDots* lattice = FPreviewedLattice ? FPreviewedLattice() : nullptr) {
    auto copy = std::make_shared<T2DEnvelopeDots>();
    copy->Assign(*lattice);
    copy->EditCol = lattice->EditCol;
    copy->EditRow = lattice->EditRow;
    s.Lattice = std::move(copy);
  }
  return s;
}

void TVantorelDocument::PostCalculationInput() {
  if (!Preset) return;
  FPostedValues = Preset->Values(FPostedValues);
  TCalculationSettings settings = CurrentCalculationSettings();
  const std::lock_guard input(FInputLock);
  FInputValues = FPostedValues;
  FInputSettings = std::move(settings);
}

void TVantorelDocument::HandOverStages(uint32_t written) {
  if (!FCalculation || written == 0) return;
  const std::lock_guard finished(FFinishedLock);
  for (int32_t k = 0; k < TVantorelPresetCalculator::OwnLutCount; ++k) {
    if ((written & (1u << k)) == 0) continue;
    std::unique_ptr<T3DLut>& slot = FFinished[static_cast<size_t>(k)];
    if (!slot) slot = std::make_unique<T3DLut>();
    T3DLut& own = FCalculation->OwnLut(k);
    // A stage the next calculation reads again is copied; one it writes
    // afresh changes hands, and the buffer it gets back is overwritten then.
    if (TVantorelPresetCalculator::IsCachedLut(k)) {
      slot->CopyWhole(own);
    } else {
      slot->SwapContents(own);
      // The calculator flags only the stages it keeps from one calculation
      // to the next; one it writes afresh is handed over whole, after a
      // calculation that finished: computed, until an edit makes it stale.
      slot->Computed = 1;
    }
    FFinishedMask |= 1u << k;
  }
}

void TVantorelDocument::HandOverGraphStage() {
  // In the graph the editors show the input of the active block: a copy of
  // the block cache that feeds it, which the next calculation may rewrite.
  const TLUTEffectChain& chain = *CalcPreset->Chain;
  const TLUTEffectBlock* feeder = chain.GetInputBlock(chain.ActiveBlock);
  const T3DLut* cache = feeder ? feeder->CacheLut.get() : nullptr;
  const std::lock_guard finished(FFinishedLock);
  std::unique_ptr<T3DLut>& slot = FFinished[GraphSlot];
  if (!slot) slot = std::make_unique<T3DLut>();
  FFinishedGraphValid = cache != nullptr && slot->CopyWhole(*cache);
  FFinishedMask |= 1u << GraphSlot;
}

void TVantorelDocument::TakeFinishedStages() {
  if (!PresetCalculator) return;
  const std::lock_guard finished(FFinishedLock);
  for (int32_t k = 0; k < TVantorelPresetCalculator::OwnLutCount; ++k)
    if ((FFinishedMask & (1u << k)) != 0) {
      PresetCalculator->OwnLut(k).SwapContents(*FFinished[static_cast<size_t>(k)]);
      FStagesWritten = true;
    }
  if ((FFinishedMask & (1u << GraphSlot)) != 0) {
    FGraphStage.SwapContents(*FFinished[GraphSlot]);
    FGraphStageValid = FFinishedGraphValid;
  }
  FFinishedMask = 0;
}

void TVantorelDocument::DropFinishedStages() {
  const std::lock_guard finished(FFinishedLock);
  FFinishedMask = 0;
}

void TVantorelDocument::HandUnitSettings(TVantorelPreset& p, const TCalculationSettings& settings) {
  if (p.Volume) p.Volume->ClipToWhite = settings.ClipToWhite;
  if (p.CLGrid) p.CLGrid->AxisScale = settings.CLAxisScale;
  if (p.ModelCurves) p.ModelCurves->PreviewLightness = settings.PreviewPosition;
}

void TVantorelDocument::WaitForRendererIdle() {
  if (!LutRenderer || !LutRenderer->Busy()) return;
  // The pass may be handing its repaints to this thread: they run meanwhile.
  if (!RunGuiCallsUntil([this] { return !LutRenderer->Busy(); },
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(1000)))
    PlainMessageBox("LutImageRenderer thread error: " + std::to_string(LutRenderer->StageCounter()));
}

void TVantorelDocument::UpdateImage(bool showResult, bool sync) {
  // A job nobody sees has no renderer, and still keeps its LUT current.
  if (!AppReady || (!LutRenderer && RunAttendance() != TRunAttendance::Unseen) || UpdateLockCount > 0) return;
  if (!LutCalculator && !sync) {
    DebugLog("UpdateImage Cancel, thread nil");
    return;
  }
  DebugLog(std::string("UpdateImage Start, Sync=") + (sync ? "-1" : "0"));
  if (showResult) {
    try {
      emit ShowingResult();
    } catch (const std::exception&) {
      PlainMessageBox("Vantorel Pro: Exception in Do");
    }
  }
  try {
    if (sync) {
      DebugLog("UpdateImage Start1", 1);
      if (LutCalculator) LutCalculator->Pause();
      PostCalculationInput();
      {
        const std::unique_lock lock = OwnCalculator();
        CalcLutLocked();
      }
      LUTCalculationFinished();
      DebugLog("UpdateImage Finish", -1);
      if (LutCalculator) LutCalculator->Unpause();
    } else {
      PostCalculationInput();
      LutCalculator->Request();
      LutCalculator->Kick();
    }
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: Exception in Do 2");
  }
}

void TVantorelDocument::ProcessImageStart() {
  if (!AppReady || !LutRenderer || UpdateLockCount > 0) return;
  DebugLog("ProcessImageStart");
  // A renderer stopped while the update lock was held (the view changed
  // size meanwhile) runs again: else the pass asked for would never come.
  if (RendererRestartPending) RendererCreate();
  try {
    FUseOpenCL = VantorelPreferences().Checked("OpenCLEnableCheckBox");
    LutRenderer->RequestPass(FUseOpenCL);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ProcessImageStart");
  }
}

void TVantorelDocument::RendererCreate() {
  DebugLog("RendererCreate start");
  // Nobody would see what it renders.
  if (!AppReady || RunAttendance() == TRunAttendance::Unseen) return;
  if (UpdateLockCount > 0) {
    RendererRestartPending = true;
    return;
  }
  RendererRestartPending = false;
  FUseOpenCL = VantorelPreferences().Checked("OpenCLEnableCheckBox");
  if (!LutRenderer) LutRenderer = std::make_unique<TLutRenderer>(*this, FView, FUseOpenCL);
  LutRenderer->Unpause();
  RendererRuns(true);
  DebugLog("RendererCreate end");
}

bool TVantorelDocument::RendererBlock() {
  if (!LutRenderer) {
    DebugLog("RendererBlock Not needed - thread=nil");
    return false;
  }
  if (LutRenderer->Paused()) {
    DebugLog("RendererBlock start - already blocked");
    return false;
  }
  DebugLog("RendererBlock start");
  RendererRuns(false);
  if (!LutRenderer->Pause()) DebugLog("RendererBlock Resume timeout");
  DebugLog("RendererBlock Done waiting");
  DebugLog("RendererBlock Finished");
  return true;
}

void TVantorelDocument::EndThreads() {
  // The calculator first: a calculation it finishes hands the renderer a
  // request, and the renderer must still be there to take it.
  if (LutCalculator) {
    LutCalculator->Terminate();
    LutCalculator.reset();
  }
  RendererRuns(false);
  if (LutRenderer) {
    LutRenderer->Unpause();
    LutRenderer->Terminate();
    LutRenderer.reset();
  }
}

void TVantorelDocument::RendererRuns(bool runs) { FRendererForCalculator = runs ? LutRenderer.get() : nullptr; }

void TVantorelDocument::FreeDocument() {
  EndThreads();
  DistributionCalculator.reset();
  for (auto& list : UndoLists) list.reset();
  ActiveUndoList = nullptr;
  DefaultPresetStream.clear();
  for (TSample32Holder& s : Samples) s = TSample32Holder();
  Images32.clear();
  Image64 = TImage64Holder();
  TImageVBPP::Dispose(&FProcessingImage);
  TImage32::Dispose(FProcessedImage);
  TImageVBPP::Dispose(&SourceImage);
  FreeICCBlob(SourceProfile);
  // The preset's parameters leave the controllers array as they go, so the
  // array goes last.
  PresetCalculator.reset();
  FCalculation.reset();
  CalcPreset.reset();
  CalcControllers.reset();
  FInputValues.reset();
  FPostedValues.reset();
  for (auto& slot : FFinished) slot.reset();
  FFinishedMask = 0;
  FGraphStage.FreeData();
  FGraphStageValid = false;
  Preset.reset();
  ControllersArray.reset();
  FCurrentLut.Store(nullptr);
  FStage1.Store(nullptr);
}

// ---- ILutHost ----

bool TVantorelDocument::Ready() const { return AppReady; }

bool TVantorelDocument::CalcLut() {
  bool published = true;
  {
    const std::lock_guard lock(FCalcLock);
    published = CalcLutLocked();
  }
  // A calculation the GUI thread ran itself (while the thread is paused)
  // is read at once by its caller.
  if (IsMainThread()) TakeFinishedStages();
  WakeGuiCallWaiters();
  return published;
}

bool TVantorelDocument::CalcLutLocked() {
  if (!FCalculation || !CalcPreset) return true;
  DebugLog("MainForm.CalcLut Start");
  if (!AppReady) return true;
  std::shared_ptr<const TSectionValue> values;
  TCalculationSettings settings;
  int32_t stale = 7;
  bool maskKey = false;
  {
    const std::lock_guard input(FInputLock);
    values = FInputValues;
    settings = FInputSettings;
    std::swap(stale, FPendingStale);
    std::swap(maskKey, FPendingMaskKey);
  }
  if (CalculationStartedProbe) CalculationStartedProbe();
  TVantorelPresetCalculator& calc = *FCalculation;
  TColorModelPreferences context = settings.Context;
  const int32_t n = settings.LutSize > 0 ? settings.LutSize : 2;
  try {
    if (stale <= 6) MarkStagesStale(calc, maskKey ? 0 : stale);
    // Only the units whose value is new are taken over.
    if (values) CalcPreset->ApplyValue(values);
    calc.BlockDiagram = settings.BlockDiagram;
    HandUnitSettings(*CalcPreset, settings);
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in CalcLut 1");
    return true;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    auto lut = std::make_shared<T3DLUTWithStatistics>();
    if (!lut->SetSize(n)) throw std::bad_alloc();
    // On the calculator thread a calculation whose values a newer edit has
    // already replaced gives way to it between two stages, keeping the
    // stages it finished: the frame of the newer edit then waits for one
    // calculation, not two. Never twice in a row, so that a drag which
    // outruns the calculations still shows every other one.
    if (!IsMainThread() && !FLastGaveWay && LutCalculator)
      calc.StopWhen = [this] { return LutCalculator->RequestPending(); };
    calc.Calculate(*lut, n, context, settings.PreviewStep, settings.Lattice.get());
    calc.StopWhen = nullptr;
    FLastGaveWay = calc.Stopped();
    // What it wrote is handed over with the next calculation's stages.
    if (FLastGaveWay) return false;
    FCurrentLut.Store(std::move(lut));
    // The renderer starts from the new LUT at once, not when the GUI thread
    // comes to the completion (a drag keeps it busy).
    if (!IsMainThread() && AppReady && UpdateLockCount <= 0)
      if (TLutRenderer* renderer = FRendererForCalculator.load()) {
        ++FPassesAskedByCalculator;
        renderer->RequestPass(FUseOpenCL);
      }
    CalcTimeTotal += static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    ++CalcTimeCount;
  } catch (const std::exception&) {
    calc.StopWhen = nullptr;
    ShowMessageLogged("Exception in CalcLut 3");
  }
  const uint32_t written = calc.TakeRewritten();
  try {
    // A copy, so that its readers never see the stage being rewritten.
    if (const auto published = FStage1.Load();
        (written & 1u) != 0 || !published || published->NumLevels != calc.StepLuts[0].NumLevels) {
      auto stage1 = std::make_shared<T3DLut>();
      stage1->CopyFrom(&calc.StepLuts[0]);
      FStage1.Store(std::move(stage1));
    }
    HandOverStages(written);
    if (settings.BlockDiagram) HandOverGraphStage();
  } catch (const std::bad_alloc&) {
    ShowMessageLogged("Exception in CalcLut 4");
  }
  return true;
}

void TVantorelDocument::LUTCalculationFinished() {
  TakeFinishedStages();
  if (!AppReady) return;
  try {
    // A calculation that asked the renderer for its pass itself is not
    // asked for again.
    if (int32_t asked = FPassesAskedByCalculator.load();
        asked <= 0 || !FPassesAskedByCalculator.compare_exchange_strong(asked, asked - 1))
      ProcessImageStart();
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: Exception in LutCalcFinished 1");
  }
  emit LutCalculated();
}

bool TVantorelDocument::ProcessedWorkImage(const T3DLut& lut, bool useAlphaChannel, TImage64& out) const {
  if (SourceImage.IsEmpty()) return false;
  TImage64Holder processed;
  if (SourceImage.Is16()) {
    TImage64::Copy(processed.I, SourceImage.Image64);
    if (!processed.I.Data) return false;
  } else {
    TImage64::Alloc(processed.I, SourceImage.GetWidth(), SourceImage.GetHeight());
    if (!processed.I.Data) return false;
    for (int64_t i = 0; i < processed.I.Size; ++i) {
      const uint32_t p = SourceImage.Image32.Data[i];
      processed.I.Data[i] = TRGBAPixel64{uint16_t(((p >> 16) & 255) * 257), uint16_t(((p >> 8) & 255) * 257),
                                         uint16_t((p & 255) * 257), uint16_t((p >> 24) * 257)};
    }
  }
  lut.ProcessImage64OnWorkers(processed.I, processed.I, useAlphaChannel);
  std::swap(out, processed.I);
  return true;
}

bool TVantorelDocument::SourceImage8(TImage32& image) const {
  if (SourceImage.Image64.Data) {
    SourceImage.CopyToImage32(image);
    return true;
  }
  if (!SourceImage.Image32.Data) return false;
  TImage32::Alloc(image, SourceImage.Image32.Width, SourceImage.Image32.Height);
  TImage32::Copy(image, SourceImage.Image32);
  return true;
}
