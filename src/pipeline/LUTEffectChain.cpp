/*
 * Computes the chain's result by pulling it backwards: a block asks its inputs for their outputs,
 * then recomputes its own cached LUT if it went stale or an input reports a new output. The pass
 * number, the depth counter and the marks in each block record are shared between the recursive
 * calls, so a block with several readers is computed once and a loop of links ends. Edits to units
 * only mark caches stale; the work happens in the next evaluation. Unit list and block array run
 * in parallel, one index serving both. The queries at the end walk the same links without
 * evaluating anything.
 */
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
  // Setting the same source again keeps the cached output, so rewriting unchanged links costs no
  // recalculation.
  if (slot == Value) return;
  slot = Value;
  CacheValid = 0;
}

void TLUTEffectBlock::Init() {
  // Assigns only the layout part of the record, which resets every plain field; the two LUT
  // pointers belong to the derived type and are replaced separately below.
  static_cast<TLUTEffectBlockLayout&>(*this) = TLUTEffectBlockLayout{};
  MaskLut = std::make_unique<T3DLut>();
  CacheLut = std::make_unique<T3DLut>();
}

// Both pointers are null afterwards, and evaluation dereferences them unchecked, so the block
// needs Init again before it can be processed.
void TLUTEffectBlock::FreeLuts() {
  MaskLut.reset();
  CacheLut.reset();
}

// ---------------------------------------------------------------------------
// Life cycle

TLUTEffectChain::TLUTEffectChain(TSectionPreset* Owner, TParameterList* List)
    : TSectionPreset(Owner, List, "LUTEffectChain") {}

TLUTEffectChain::~TLUTEffectChain() {
  // Never lowered again: the object is going away, and no listener should be told about a
  // half-dismantled chain.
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
    // A deletion that removes nothing would otherwise repeat forever on block 0.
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
  // Reset here and not in ProcessBlock, so direct calls of ProcessBlock add to the count of the
  // last Process.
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
  // Converts the block's own cache in place, so after Process that cache is in profile RGB
  // whatever colour model its unit works in.
  ProcessColorModelConversion(out, out, lcsProfileRGB, Context);
  for (TLUTEffectBlock& block : Blocks) block.Visited = 0;
  Result.CopyFrom(out);
}

bool TLUTEffectChain::ProcessBlock(int32_t I, const TColorModelPreferences* Context) {
  // Only the outermost call opens a pass; the recursive calls for inputs share its number. The
  // counter is raised before use, so the first pass is 1 and the 0 in a fresh record never matches
  // a pass.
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

namespace {

// The identity in profile RGB: what the input block and the entry of a
// cycle deliver.
void IdentityOutput(TLUTEffectBlock& Block) {
  Block.CacheLut->SetDefault();
  Block.CacheLut->ColorSpace = lcsProfileRGB;
}

}  // namespace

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
    IdentityOutput(r);
    // True forces the reader to recompute. With block 3 reading 5 and 5 reading 3, evaluating 3
    // reaches 5, which finds 3 marked and receives the identity; 5 is rebuilt from it and reports
    // a new output, so 3 then recomputes and overwrites the identity in its cache.
    return true;
  }
  if (I == 0) {
    // Rebuilt on every visit: a consumer may have converted it in place.
    IdentityOutput(r);
    r.CacheValid = 1;
    return false;
  }
  // A block that every consumer reads is evaluated once per pass; each later
  // visit hears whether that evaluation gave it a new output, so that every
  // consumer of a changed block recomputes, not only the first.
  if (r.CacheValid != 0 && r.EvaluatedInPass == FPass) return r.RewrittenInPass == FPass;

  r.Visited = 1;
  T3DLut* in[3] = {nullptr, nullptr, nullptr};
  // Must come before the cache test: a new output on an input clears CacheValid of this block,
  // which is how a change far upstream travels down to here.
  EvaluateInputs(r, Context, in);
  if (r.CacheValid != 0) return FinishBlock(r, false);

  ++ProcessedCount;
  r.CacheValid = 1;
  TLUTProcessingUnit* u = GetUnit(I);
  // A solo block runs its unit even while the unit is switched off, so that its effect can be
  // seen.
  if (u != nullptr && (u->IsActive() || I == SoloBlock)) {
    ApplyUnit(*u, r, in, Context);
    return FinishBlock(r, true);
  }
  // An inactive unit passes input 1 through as a copy, not a shared pointer, because each reader
  // may convert the cache it reads in place.
  if (in[0] != nullptr) {
    r.CacheLut->CopyFrom(in[0]);
    return FinishBlock(r, true);
  }
  ShowMessageProc("Error in TLUTEffectChain.ProcessBlock(" + std::to_string(I) +
                  ") - no input: " + std::to_string(r.Input1));
  return FinishBlock(r, false);
}

void TLUTEffectChain::EvaluateInputs(TLUTEffectBlock& Block, const TColorModelPreferences* Context, T3DLut* (&In)[3]) {
  for (int k = 1; k <= 3; ++k) {
    const int32_t src = Block.Input(k);
    if (src < 0) continue;
    // Every input is evaluated even after one has already made the block stale, since all their
    // outputs are needed for the recalculation.
    if (ProcessBlock(src, Context)) {
      Block.CacheValid = 0;
      if (k == 1) Block.UserFlag = 0;
    }
    // A link beyond the chain was already reported by ProcessBlock; its entry stays null here.
    if (src < BlockCount()) In[k - 1] = Blocks[static_cast<size_t>(src)].CacheLut.get();
  }
}

void TLUTEffectChain::ApplyUnit(TLUTProcessingUnit& Unit, TLUTEffectBlock& Block, T3DLut* const (&In)[3],
                                const TColorModelPreferences* Context) {
  T3DLut* out = Block.CacheLut.get();
  // The input block's cache is converted in place and stays valid: its
  // consumers of the same colour model find it ready.
  if (Unit.ColorModel != lcsNone && In[0] != nullptr)
    ProcessColorModelConversion(In[0], In[0], Unit.ColorModel, Context);
  switch (Unit.ProcessingKind) {
    case pkProcess:
      Unit.Process(In[0], out, Context);
      break;
    case pkProcess1i:
      Unit.Process1i(In[0], nullptr, out, Context);
      break;
    case pkProcess2i:
      Unit.Process2i(In[0], nullptr, nullptr, out, Context);
      break;
    case pkProcessCombine:
      Unit.ProcessCombine(In[0], In[1], out, Context);
      break;
    case pkProcessMask:
      // SetLutSize sizes the output caches only, so the mask LUT takes its level count from the
      // output at the time of use.
      Block.MaskLut->SetSizeIfDifferent(out->NumLevels);
      if (Unit.ColorModel != lcsNone && In[1] != nullptr)
        ProcessColorModelConversion(In[1], In[1], Unit.ColorModel, Context);
      Unit.ProcessMask(In[0], In[1], In[2], Block.MaskLut.get(), out, Context);
      break;
    default:
      ShowMessageProc("TLUTEffectChain.ProcessBlock error - unknown block type");
      break;
  }
}

bool TLUTEffectChain::FinishBlock(TLUTEffectBlock& Block, bool Rewritten) {
  Block.Visited = 0;
  Block.EvaluatedInPass = FPass;
  // Left alone when the cache was kept, so the older pass number tells later readers in this pass
  // that nothing is new.
  if (Rewritten) Block.RewrittenInPass = FPass;
  return Rewritten;
}

void TLUTEffectChain::SetLutSize(int32_t N) {
  FLutSize = N;
  for (TLUTEffectBlock& b : Blocks) {
    // The level count alone is not enough: a LUT without its data array is set up too.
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
      // Only the changed block is marked; blocks downstream learn of it in the next pass through
      // the result of ProcessBlock.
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
  // Out-of-range indices are ignored, so callers may pass an unconnected link or a missing active
  // block, both -1.
  if (I >= 0 && I < BlockCount()) Blocks[static_cast<size_t>(I)].CacheValid = 0;
}

void TLUTEffectChain::InvalidateActiveBlock() { InvalidateBlock(ActiveBlock); }

void TLUTEffectChain::InvalidateColorModelBlocks() {
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTProcessingUnit* u = GetUnit(i);
    if (u == nullptr || u->ColorModel != lcsCustom) continue;
    InvalidateBlock(i);
    // Block 0 is left out because its identity is rebuilt on every visit.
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
  // Points into the Blocks vector, so it must not be kept across an insertion or deletion.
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

const TLUTEffectBlock* TLUTEffectChain::GetInputBlock(int32_t I) const {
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
  // An unknown unit and a unit with nothing on input 1 end in the same message and a null result.
  if (before == nullptr) ShowMessageProc("Error in TLUTEffectChain.GetUnitBefore - Unit not connected");
  return before;
}

int32_t TLUTEffectChain::FindBlockFeedingFrom(int32_t Key) const {
  int32_t x = OutputBlockIndex;
  // The step limit ends the walk if the links form a loop. With output 4 reading 2, 2 reading 1
  // and 1 reading 0, Key 1 gives block 2.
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
  // A chain holds at most 100 blocks, so 100 steps cover any path without a loop. Block 0 counts
  // as upstream here, unlike in IsOnInput2Branch.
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
  // Counting starts at one for the link out of Block itself: if block 3 reads 2 and 2 reads 0, the
  // length is 2. An unconnected input also gives 1, the same as reading the input block directly.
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
  // With several blocks of one type the lowest index wins, whatever their order along the links.
  for (int32_t i = 0; i < BlockCount(); ++i)
    if (Blocks[static_cast<size_t>(i)].EffectType == Type) return i;
  return -1;
}

// Tests Hidden alone; a block with HiddenInV1 is counted even while its unit is inactive and it is
// not drawn.
int32_t TLUTEffectChain::CountShownBlocks() const {
  int32_t n = 0;
  for (const TLUTEffectBlock& b : Blocks)
    if (b.Hidden == 0) ++n;
  return n;
}
