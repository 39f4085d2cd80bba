#include "pipeline/LUTEffectChain.h"

#include <exception>
#include <string>

#include "base/ShowMessageUniversal.h"
#include "lut/LUTColorOperations.h"

// Reports go through the report procedure: Process runs on the calculator
// thread, which hands them to the GUI thread.

// ---------------------------------------------------------------------------
// TLUTEffectBlock

void TLUTEffectBlockLayout::SetInput(int K, int32_t Value) {
  int32_t& slot = K == 1 ? Input1 : K == 2 ? Input2 : Input3;
  if (slot == Value) return;
  slot = Value;
  CacheValid = 0;
}

void TLUTEffectBlock::Init() {
  static_cast<TLUTEffectBlockLayout&>(*this) = TLUTEffectBlockLayout{};
  MaskLut = std::make_unique<T3DLut>();
  CacheLut = std::make_unique<T3DLut>();
}

void TLUTEffectBlock::FreeLuts() {
  MaskLut.reset();
  CacheLut.reset();
}

// ---------------------------------------------------------------------------
// Life cycle

TLUTEffectChain::TLUTEffectChain(TSectionPreset* Owner, TParameterList* List)
    : TSectionPreset(Owner, List, "LUTEffectChain") {}

TLUTEffectChain::~TLUTEffectChain() {
  ++UpdateLock;
  if (!DeleteAllBlocks()) ShowMessageProc("Exception in TLUTEffectChain.Destroy");
}

void TLUTEffectChain::Clear() {
  TCounterRaise lock(UpdateLock);
  DeleteAllBlocks();
}

bool TLUTEffectChain::DeleteAllBlocks() {
  while (!Blocks.empty()) {
    const size_t before = Blocks.size();
    DeleteEffect(0);
    if (Blocks.size() == before) return false;
  }
  return true;
}

void TLUTEffectChain::NotifyChange() {
  if (UpdateLock <= 0 && OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// Evaluation

void TLUTEffectChain::Process(T3DLut& Result, const TColorModelPreferences* Context) {
  ProcessedCount = 0;
  if (OutputBlockIndex < 0) {
    ShowMessageProc("Error in TLUTEffectChain.Process, OutputBlockIndex=" + std::to_string(OutputBlockIndex));
    return;
  }
  const int32_t b = SoloBlock >= 0 ? SoloBlock : OutputBlockIndex;
  if (b >= BlockCount()) {
    ShowMessageProc("Error in TLUTEffectChain.Process, OutputBlockIndex=" + std::to_string(b));
    return;
  }
  ProcessBlock(b, Context);
  T3DLut* out = Blocks[static_cast<size_t>(b)].CacheLut.get();
  ProcessColorModelConversion(out, out, lcsProfileRGB, Context);
  for (TLUTEffectBlock& block : Blocks) block.Visited = 0;
  Result.CopyFrom(out);
}

bool TLUTEffectChain::ProcessBlock(int32_t I, const TColorModelPreferences* Context) {
  if (FDepth == 0) ++FPass;
  ++FDepth;
  bool result = false;
  try {
    result = EvaluateBlock(I, Context);
  } catch (const std::exception&) {
    ShowMessageProc("Exception processing Block " + std::to_string(I));
    // A block left marked would read as a cycle in the next pass.
    if (I >= 0 && I < BlockCount()) Blocks[static_cast<size_t>(I)].Visited = 0;
    result = false;
  }
  --FDepth;
  return result;
}

bool TLUTEffectChain::EvaluateBlock(int32_t I, const TColorModelPreferences* Context) {
  if (I < 0 || I >= BlockCount()) {
    ShowMessageProc("Error in TLUTEffectChain.ProcessBlock: Index=" + std::to_string(I));
    return false;
  }
  TLUTEffectBlock& r = Blocks[static_cast<size_t>(I)];
  if (r.Visited != 0) {
    // The entry of a cycle delivers the identity; its own evaluation further
    // up clears the mark.
    ShowMessageProc("Error! Circular graph found in TLUTEffectChain.ProcessBlock, " + r.Name);
    r.CacheLut->SetDefault();
    r.CacheLut->ColorSpace = lcsProfileRGB;
    return true;
  }
  if (I == 0) {
    // Rebuilt on every visit: a consumer may have converted it in place.
    r.CacheLut->SetDefault();
    r.CacheLut->ColorSpace = lcsProfileRGB;
    r.CacheValid = 1;
    return false;
  }
  // A block that every consumer reads is evaluated once per pass; each later
  // visit hears whether that evaluation gave it a new output, so that every
  // consumer of a changed block recomputes, not only the first.
  if (r.CacheValid != 0 && r.EvaluatedInPass == FPass) return r.RewrittenInPass == FPass;

  auto finish = [&](bool rewritten) {
    r.Visited = 0;
    r.EvaluatedInPass = FPass;
    if (rewritten) r.RewrittenInPass = FPass;
    return rewritten;
  };

  r.Visited = 1;
  T3DLut* in[3] = {nullptr, nullptr, nullptr};
  for (int k = 1; k <= 3; ++k) {
    const int32_t src = r.Input(k);
    if (src < 0) continue;
    if (ProcessBlock(src, Context)) {
      r.CacheValid = 0;
      if (k == 1) r.UserFlag = 0;
    }
    if (src < BlockCount()) in[k - 1] = Blocks[static_cast<size_t>(src)].CacheLut.get();
  }
  if (r.CacheValid != 0) return finish(false);

  ++ProcessedCount;
  r.CacheValid = 1;
  TLUTProcessingUnit* u = GetUnit(I);
  T3DLut* out = r.CacheLut.get();
  if (u != nullptr && (u->IsActive() || I == SoloBlock)) {
    // The input block's cache is converted in place and stays valid: its
    // consumers of the same colour model find it ready.
    if (u->ColorModel != lcsNone && in[0] != nullptr) ProcessColorModelConversion(in[0], in[0], u->ColorModel, Context);
    switch (u->ProcessingKind) {
      case pkProcess:
        u->Process(in[0], out, Context);
        break;
      case pkProcess1i:
        u->Process1i(in[0], nullptr, out, Context);
        break;
      case pkProcess2i:
        u->Process2i(in[0], nullptr, nullptr, out, Context);
        break;
      case pkProcessCombine:
        u->ProcessCombine(in[0], in[1], out, Context);
        break;
      case pkProcessMask:
        r.MaskLut->SetSizeIfDifferent(out->NumLevels);
        if (u->ColorModel != lcsNone && in[1] != nullptr)
          ProcessColorModelConversion(in[1], in[1], u->ColorModel, Context);
        u->ProcessMask(in[0], in[1], in[2], r.MaskLut.get(), out, Context);
        break;
      default:
        ShowMessageProc("TLUTEffectChain.ProcessBlock error - unknown block type");
        break;
    }
    return finish(true);
  }
  if (in[0] != nullptr) {
    out->CopyFrom(in[0]);
    return finish(true);
  }
  ShowMessageProc("Error in TLUTEffectChain.ProcessBlock(" + std::to_string(I) +
                  ") - no input: " + std::to_string(r.Input1));
  return finish(false);
}

void TLUTEffectChain::SetLutSize(int32_t N) {
  FLutSize = N;
  for (TLUTEffectBlock& b : Blocks) {
    if (b.CacheLut->NumLevels == N && b.CacheLut->R) continue;
    b.CacheLut->SetSizeIfDifferent(N);
    b.CacheLut->Name = b.Name + " OutLUT";
    b.CacheValid = 0;
  }
}

void TLUTEffectChain::EffectUnitChange(TControlledParameter* Sender) {
  // A parameter inside a unit's own sub-section reports with that section.
  for (const TControlledParameter* p = Sender; p != nullptr && p != this; p = p->Owner) {
    if (TLUTEffectBlock* b = GetBlockOfUnit(p)) {
      b->CacheValid = 0;
      return;
    }
  }
  ShowMessageProc("TLUTEffectChain.EffectUnitChange: Failed to find block");
}

void TLUTEffectChain::ResetCache(const TControlledParameter* Unit) {
  if (Unit == nullptr) {
    for (TLUTEffectBlock& b : Blocks) b.CacheValid = 0;
  } else if (TLUTEffectBlock* b = GetBlockOfUnit(Unit)) {
    b->CacheValid = 0;
  }
}

void TLUTEffectChain::InvalidateBlock(int32_t I) {
  if (I >= 0 && I < BlockCount()) Blocks[static_cast<size_t>(I)].CacheValid = 0;
}

void TLUTEffectChain::InvalidateActiveBlock() { InvalidateBlock(ActiveBlock); }

void TLUTEffectChain::InvalidateColorModelBlocks() {
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTProcessingUnit* u = GetUnit(i);
    if (u == nullptr || u->ColorModel != lcsCustom) continue;
    InvalidateBlock(i);
    if (Blocks[static_cast<size_t>(i)].Input1 > 0) InvalidateBlock(Blocks[static_cast<size_t>(i)].Input1);
  }
}

void TLUTEffectChain::InvalidateMasks() {
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    const TLUTProcessingUnit* u = GetUnit(i);
    if (u == nullptr || u->ProcessingKind != pkProcessMask) continue;
    InvalidateBlock(i);
    InvalidateBlock(b.Input1);
  }
}

// ---------------------------------------------------------------------------
// Queries

TLUTProcessingUnit* TLUTEffectChain::GetUnit(int32_t I) const { return dynamic_cast<TLUTProcessingUnit*>(Items(I)); }

int32_t TLUTEffectChain::IndexOfUnit(const TControlledParameter* Unit) const {
  if (Unit == nullptr) return -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i) == Unit) return i;
  return -1;
}

TLUTEffectBlock* TLUTEffectChain::GetBlockOfUnit(const TControlledParameter* Unit) {
  const int32_t i = IndexOfUnit(Unit);
  return i >= 0 && i < BlockCount() ? &Blocks[static_cast<size_t>(i)] : nullptr;
}

TLUTProcessingUnit* TLUTEffectChain::GetActiveEffect() const {
  return ActiveBlock >= 0 && ActiveBlock < BlockCount() ? GetUnit(ActiveBlock) : nullptr;
}

TLUTEffectType TLUTEffectChain::GetActiveEffectType() const {
  const TLUTProcessingUnit* u = GetActiveEffect();
  return u != nullptr ? u->EffectType : 0;
}

void TLUTEffectChain::ActivateActiveEffect() {
  if (TLUTProcessingUnit* u = GetActiveEffect()) u->SetActive(true);
  if (UpdateLock == 0 && OnActiveChange) OnActiveChange(this);
}

bool TLUTEffectChain::GetActiveBlockFlag() const {
  if (ActiveBlock < 0 || ActiveBlock >= BlockCount()) return true;
  return Blocks[static_cast<size_t>(ActiveBlock)].UserFlag != 0;
}

void TLUTEffectChain::SetActiveBlockFlag(bool Value) {
  if (ActiveBlock >= 0 && ActiveBlock < BlockCount()) Blocks[static_cast<size_t>(ActiveBlock)].UserFlag = Value ? 1 : 0;
}

TLUTEffectBlock* TLUTEffectChain::GetInputBlock(int32_t I) {
  if (I < 0 || I >= BlockCount()) return nullptr;
  const int32_t src = Blocks[static_cast<size_t>(I)].Input1;
  return src >= 0 && src < BlockCount() ? &Blocks[static_cast<size_t>(src)] : nullptr;
}

int32_t TLUTEffectChain::GetInput1Of(int32_t I) const {
  if (I <= 0 || I >= BlockCount()) return -1;
  return Blocks[static_cast<size_t>(I)].Input1;
}

TLUTProcessingUnit* TLUTEffectChain::GetUnitBefore(const TControlledParameter* Unit) const {
  const int32_t i = IndexOfUnit(Unit);
  TLUTProcessingUnit* before = i >= 0 && i < BlockCount() ? GetUnit(Blocks[static_cast<size_t>(i)].Input1) : nullptr;
  if (before == nullptr) ShowMessageProc("Error in TLUTEffectChain.GetUnitBefore - Unit not connected");
  return before;
}

int32_t TLUTEffectChain::FindBlockFeedingFrom(int32_t Key) const {
  int32_t x = OutputBlockIndex;
  for (int step = 0; step < 1000 && x >= 0 && x < BlockCount(); ++step) {
    const int32_t src = Blocks[static_cast<size_t>(x)].Input1;
    if (src == Key) return x;
    x = src;
  }
  return -1;
}

int32_t TLUTEffectChain::FindBlockWithInput2(int32_t Key) const {
  for (int32_t i = 0; i < BlockCount(); ++i)
    if (Blocks[static_cast<size_t>(i)].Input2 == Key) return i;
  return -1;
}

namespace {

// Input 1 of block X, -1 beyond the chain.
int32_t Input1Within(const TLUTEffectBlocksArray& blocks, int32_t x) {
  return x >= 0 && x < static_cast<int32_t>(blocks.size()) ? blocks[static_cast<size_t>(x)].Input1 : -1;
}

}  // namespace

bool TLUTEffectChain::IsUpstream(int32_t A, int32_t I) const {
  int32_t x = Input1Within(Blocks, I);
  for (int step = 0; step < 100 && x >= 0; ++step) {
    if (x == A) return true;
    x = Input1Within(Blocks, x);
  }
  return false;
}

bool TLUTEffectChain::IsOnInput2Branch(int32_t Block, int32_t Key) const {
  int32_t x = Block >= 0 && Block < BlockCount() ? Blocks[static_cast<size_t>(Block)].Input2 : -1;
  for (int step = 0; step < 100 && x > 0; ++step) {
    if (x == Key) return true;
    x = Input1Within(Blocks, x);
  }
  return false;
}

int32_t TLUTEffectChain::PathLength(int32_t Block, bool Branch2) const {
  if (Block < 0 || Block >= BlockCount()) return 0;
  const TLUTEffectBlock& b = Blocks[static_cast<size_t>(Block)];
  int32_t x = Branch2 ? b.Input2 : b.Input1;
  int32_t length = 1;
  for (int step = 0; step < 100 && x > 0; ++step) {
    x = Input1Within(Blocks, x);
    ++length;
  }
  return length;
}

TLUTProcessingUnit* TLUTEffectChain::FindUnitOfType(TLUTEffectType Type) const {
  return GetUnit(FindBlockOfType(Type));
}

int32_t TLUTEffectChain::FindBlockOfType(TLUTEffectType Type) const {
  for (int32_t i = 0; i < BlockCount(); ++i)
    if (Blocks[static_cast<size_t>(i)].EffectType == Type) return i;
  return -1;
}

int32_t TLUTEffectChain::CountShownBlocks() const {
  int32_t n = 0;
  for (const TLUTEffectBlock& b : Blocks)
    if (b.Hidden == 0) ++n;
  return n;
}
