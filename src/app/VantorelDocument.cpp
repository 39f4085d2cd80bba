#include "app/VantorelDocument.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/PreferencesModel.h"
#include "app/ProgramFlags.h"
#include "base/DebugLog.h"
#include "base/ShowMessageUniversal.h"
#include "base/MiscPortable.h"
#include "colour/LibColorModels.h"
#include "pipeline/Controllers.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "platform/PlatformMessages.h"

namespace {

void Log(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

// Stage LUT k (1..6) of the calculator is StepLuts[k - 1].
void MarkStale(T3DLut& lut) { lut.Computed = 0; }

// The analyzer's and editors' 8-bit buffers, in the order the analyzer
// names them.
constexpr std::array<std::pair<int32_t, int32_t>, 10> Image32Sizes = {
    {{256, 200}, {256, 200}, {512, 512}, {258, 278}, {256, 1}, {256, 50}, {256, 256}, {256, 256}, {256, 256},
     {256, 120}}};

}  // namespace

TVantorelDocument::TVantorelDocument() { ColorSpaceContext.Init(); }

TVantorelDocument::~TVantorelDocument() {
  EndThreads();
  FreeDocument();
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
  Preset->Version = 54;
  if (BlockDiagramMode) return Preset->SaveV2PresetToStream(stream);
  return Preset->SavePresetToStream(stream, withExtLutSettings);
}

std::string TVantorelDocument::PresetSnapshot(bool withExtLutSettings) {
  std::ostringstream stream(std::ios::binary);
  SavePresetToStream(stream, withExtLutSettings);
  return stream.str();
}

bool TVantorelDocument::LoadPresetFromStream(const std::string& bytes, const std::string& caption, bool lockMask,
                                             int32_t* version) {
  if (!Preset) return false;
  Log("LoadPresetFromStream start", 1);
  // The calculator and the renderer read the preset and its LUTs; neither
  // runs while it is replaced.
  const bool blocked = RendererBlock();
  std::optional<TCalculatorPause> pause(std::in_place, LutCalculator.get());
  ++UpdateLockCount;
  // The preset's reader puts back what it had read part way; the switch
  // from the graph to the fixed form is undone here.
  std::string graph;
  const std::string magic = bytes.substr(0, 4);
  bool ok = false;
  int32_t read = 0;
  try {
    std::istringstream stream(bytes, std::ios::binary);
    if (magic == "VRPS") {
      if (Preset->Mode != 1) {
        std::ostringstream saved(std::ios::binary);
        Preset->SaveV2PresetToStream(saved);
        graph = saved.str();
        Preset->CreateV1Preset();
      }
      ok = Preset->LoadPresetFromStream(stream, caption, read, lockMask);
      if (ok && BlockDiagramMode) Preset->ConvertToV2();
    } else if (magic == "VRP2") {
      ok = Preset->LoadV2PresetFromStream(stream, caption, read);
      if (ok) Preset->BindUnits();
    } else {
      PlainMessageBox("Failed to load preset from stream, data corrupt");
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in LoadPresetFromStream");
    ok = false;
  }
  if (!ok && !graph.empty()) {
    std::istringstream previous(graph, std::ios::binary);
    int32_t ignored = 0;
    if (Preset->LoadV2PresetFromStream(previous, caption, ignored)) Preset->BindUnits();
  }
  --UpdateLockCount;
  if (ok) InvalidateLutStages(0);
  pause.reset();
  if (blocked) RendererCreate();
  if (version) *version = read;
  if (ok) UpdateImage(true, false);
  Log("LoadPresetFromStream Finish", -1);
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
  PresetCalculator = std::make_unique<TVantorelPresetCalculator>();
  PresetCalculator->Preset = Preset.get();
}

void TVantorelDocument::CreateImages() {
  TImageVBPP::Dispose(&FProcessingImage);
  TImage32::Dispose(FProcessedImage);
  PublishIdentity(2);
  if (PresetCalculator) {
    PresetCalculator->SetSize(2);
    PresetCalculator->StepLuts[0].SetDefault();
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
  if (LutCalculator) LutCalculator->Pause();
  bool changed = false;
  try {
    if (PresetCalculator) PresetCalculator->SetSize(n);
    FCurrentLut.Store(std::move(lut));
    LutSize = n;
    changed = true;
  } catch (const std::bad_alloc&) {
    PlainMessageBox("Error in Set 3DLUT Size: not enough memory for size " + std::to_string(n));
    if (PresetCalculator && LutSize > 0) PresetCalculator->SetSize(LutSize);
  }
  if (LutCalculator) LutCalculator->Unpause();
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
  if (calculator && !calculator->Paused()) {
    calculator->Pause();
    FCalculator = calculator;
  }
}

TVantorelDocument::TCalculatorPause::~TCalculatorPause() {
  if (FCalculator) FCalculator->Unpause();
}

void TVantorelDocument::InvalidateLutStages(int32_t stage) {
  if (!AppReady || !PresetCalculator) return;
  if (stage <= 0) {
    MarkStale(PresetCalculator->MaskSourceLut);
    MarkStale(PresetCalculator->MaskWorkLut);
    MarkStale(PresetCalculator->MaskStepLut);
  }
  for (int32_t k = std::max(stage, 1); k <= 6; ++k) MarkStale(PresetCalculator->StepLuts[static_cast<size_t>(k - 1)]);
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

void TVantorelDocument::UpdateImage(bool /*showResult*/, bool sync) {
  if (!AppReady || !LutRenderer || UpdateLockCount > 0) return;
  if (!LutCalculator && !sync) {
    Log("UpdateImage Cancel, thread nil");
    return;
  }
  Log(std::string("UpdateImage Start, Sync=") + (sync ? "-1" : "0"));
  try {
    if (sync) {
      Log("UpdateImage Start1", 1);
      if (LutCalculator) LutCalculator->Pause();
      CalcLut();
      LUTCalculationFinished();
      Log("UpdateImage Finish", -1);
      if (LutCalculator) LutCalculator->Unpause();
    } else {
      LutCalculator->Request();
      LutCalculator->Kick();
    }
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: Exception in Do 2");
  }
}

void TVantorelDocument::ProcessImageStart() {
  if (!AppReady || !LutRenderer || UpdateLockCount > 0) return;
  Log("ProcessImageStart");
  try {
    LutRenderer->RequestPass(VantorelPreferences().Checked("OpenCLEnableCheckBox"));
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ProcessImageStart");
  }
}

void TVantorelDocument::RendererCreate() {
  Log("RendererCreate start");
  if (!AppReady) return;
  if (UpdateLockCount > 0) {
    RendererRestartPending = true;
    return;
  }
  RendererRestartPending = false;
  if (!LutRenderer)
    LutRenderer = std::make_unique<TLutRenderer>(*this, VantorelPreferences().Checked("OpenCLEnableCheckBox"));
  LutRenderer->Unpause();
  Log("RendererCreate end");
}

bool TVantorelDocument::RendererBlock() {
  if (!LutRenderer) {
    Log("RendererBlock Not needed - thread=nil");
    return false;
  }
  if (LutRenderer->Paused()) {
    Log("RendererBlock start - already blocked");
    return false;
  }
  Log("RendererBlock start");
  if (!LutRenderer->Pause()) Log("RendererBlock Resume timeout");
  Log("RendererBlock Done waiting");
  Log("RendererBlock Finished");
  return true;
}

void TVantorelDocument::EndThreads() {
  // The calculator first: a calculation it finishes hands the renderer a
  // request, and the renderer must still be there to take it.
  if (LutCalculator) {
    LutCalculator->Terminate();
    LutCalculator.reset();
  }
  if (LutRenderer) {
    LutRenderer->Unpause();
    LutRenderer->Terminate();
    LutRenderer.reset();
  }
}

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
  Preset.reset();
  ControllersArray.reset();
  FCurrentLut.Store(nullptr);
}

// ---- ILutHost ----

bool TVantorelDocument::Ready() const { return AppReady; }

void TVantorelDocument::CalcLut() {
  if (!PresetCalculator || !Preset) return;
  Log("MainForm.CalcLut Start");
  if (!AppReady) return;
  try {
    const auto start = std::chrono::steady_clock::now();
    auto lut = std::make_shared<T3DLUTWithStatistics>();
    const int32_t n = LutSize > 0 ? LutSize : std::max(CurrentLutSize(), 2);
    if (!lut->SetSize(n)) throw std::bad_alloc();
    TColorModelPreferences context = ColorSpaceContext;
    PresetCalculator->BlockDiagram = BlockDiagramMode;
    PresetCalculator->CalcLutTransform(*lut, n, context, PreviewStep, ActiveGridLattice());
    FCurrentLut.Store(std::move(lut));
    CalcTimeTotal += static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    ++CalcTimeCount;
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in CalcLut 3");
  }
}

void TVantorelDocument::LUTCalculationFinished() {
  if (!AppReady) return;
  try {
    ProcessImageStart();
  } catch (const std::exception&) {
    PlainMessageBox("Vantorel Pro: Exception in LutCalcFinished 1");
  }
  AfterLutCalculation();
}

bool TVantorelDocument::CalcAnalyzer(bool) { return true; }
void TVantorelDocument::DisplayResult(const TImage32&) {}
void TVantorelDocument::RepaintImageView() {}
void TVantorelDocument::UpdateAnalyzerWindow() {}
void TVantorelDocument::UpdatePicker() {}
