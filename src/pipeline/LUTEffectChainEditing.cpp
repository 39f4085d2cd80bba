// Adding, removing and re-wiring the blocks of a TLUTEffectChain. Every
// operation keeps the unit list and the block array in step and renumbers the
// stored block indices when blocks move. A link that gets a new source marks
// its block stale (TLUTEffectBlockLayout::SetInput), so that the next
// evaluation recomputes every block whose inputs changed.

#include <algorithm>
#include <exception>
#include <string>

#include "base/ShowMessageUniversal.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/LUTEffectFactory.h"

// Sends changes of the unit and of its parameters to EffectUnitChange. The handler captures this
// chain's address, so it must not be called after the chain is gone or has moved.
void TLUTEffectChain::WatchUnit(TLUTProcessingUnit* Unit) {
  const TParameterNotifyEvent handler = [this](TControlledParameter* Sender) { EffectUnitChange(Sender); };
  Unit->OnOwnerChange = handler;
  Unit->SetParametersOwnerChange(handler);
}

// Creates a unit and splices it into the signal path. The returned pointer is not the caller's to
// delete: the chain's list holds the unit. Null comes back when no unit could be created for the
// type.
TLUTProcessingUnit* TLUTEffectChain::InsertEffect(TLUTEffectType Type, int32_t Pos) {
  TLUTProcessingUnit* result = nullptr;
  try {
    if (Pos <= 0 && Type != 0) {
      // Taking the position of the block that reads block 0 pushes that block one place on, and
      // InsertBlock then puts the new one between the two.
      Pos = FindBlockFeedingFrom(0);
      // Nothing on the output path reads the input block: the new block still
      // goes right after it, never in front of it.
      if (Pos < 0) Pos = std::min(1, BlockCount());
    }
    std::unique_ptr<TLUTProcessingUnit> unit(CreateLUTEffect(Type, this));
    if (!unit) return nullptr;
    result = unit.get();
    {
      // The scope ends the raised UpdateLock before NotifyChange below, so that the final
      // notification does not run under it.
      TCounterRaise lock(UpdateLock);
      InsertBlock(std::move(unit), Pos);
    }
    NotifyChange();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TLUTEffectChain.InsertEffect, pos=" + std::to_string(Pos));
  }
  return result;
}

// Takes over the unit and returns the position actually used, or -1 for a null unit. Inserting at
// 1 into 0 -> 1 -> 2 gives 0 -> new -> old 1 -> old 2, with the output index moving from 2 to 3.
// Inserting at the end reads the former output and becomes the output.
int32_t TLUTEffectChain::InsertBlock(std::unique_ptr<TLUTProcessingUnit> Unit, int32_t Pos) {
  if (!Unit) return -1;
  const int32_t n = BlockCount();
  // Limited by the shorter of the two lists, so that the same position is valid in both.
  Pos = std::clamp(Pos, 0, std::min(Count(), n));

  TLUTProcessingUnit* u = Unit.release();
  // A unit still registered in another list is taken out first, so that it does not end up in two.
  if (u->List != nullptr) u->List->UnregisterParameter(u);
  auto& units = Parameters()->Items;
  units.insert(units.begin() + Pos, u);
  u->List = Parameters();
  WatchUnit(u);

  TLUTEffectBlock record;
  record.Init();
  record.EffectType = static_cast<uint8_t>(u->EffectType);
  record.Name = u->ShortName;
  if (u->EffectType == 17) {
    record.InputCount = 3;
    record.HeightInRows = 2;
  }
  if (FLutSize > 0) {
    record.CacheLut->SetSize(FLutSize);
    record.CacheLut->Name = record.Name + " OutLUT";
  }
  Blocks.insert(Blocks.begin() + Pos, std::move(record));
  // While loading, the record keeps the links Init gave it, no index is renumbered and no change
  // is announced from here.
  if (LoadingDepth > 0) return Pos;

  // The reference is taken only after the insertion, which may have moved the whole array.
  TLUTEffectBlock& b = Blocks[static_cast<size_t>(Pos)];
  if (Pos < n) {
    b.Input1 = Blocks[static_cast<size_t>(Pos) + 1].Input1;
    if (Pos <= OutputBlockIndex) ++OutputBlockIndex;
    b.Input2 = -1;
    b.Input3 = -1;
  } else {
    // The first block of an empty chain has nothing to read.
    b.Input1 = n > 0 ? OutputBlockIndex : -1;
    OutputBlockIndex = Pos;
  }
  // The new block's Input1 was copied in the old numbering, so it is shifted along with the
  // others. Plain increments are enough: the source is still the same block, and its readers need
  // not become stale. When appending, Pos equals n and nothing shifts.
  for (TLUTEffectBlock& other : Blocks)
    for (int32_t* in : {&other.Input1, &other.Input2, &other.Input3})
      if (*in >= Pos && *in < n) ++*in;
  if (Pos < n) Blocks[static_cast<size_t>(Pos) + 1].SetInput(1, Pos);
  // A three-input block starts with input 3 on its input 1 and input 2 one block further back, or
  // on input 1 as well when there is nothing further back. FixLinks may then move input 3 back
  // too.
  if (u->EffectType == 17) {
    b.Input2 = GetInput1Of(b.Input1);
    b.Input3 = b.Input1;
    if (b.Input2 < 0) b.Input2 = b.Input1;
  }
  FixLinks(Pos);
  NotifyChange();
  return Pos;
}

// Readers of the removed block inherit its input 1. Deleting 1 from 0 -> 1 -> 2 makes the last
// block read 0, and that block then becomes number 1.
void TLUTEffectChain::DeleteEffect(int32_t I) {
  if (I < 0 || I >= BlockCount()) {
    ShowMessageProc("TLUTEffectChain.DeleteEffect invalid index " + std::to_string(I));
    return;
  }
  // Copied because the block is already erased when a later step fails and the message needs its
  // name.
  const std::string name = Blocks[static_cast<size_t>(I)].Name;
  try {
    // The unit leaves the list in its destructor.
    if (I < Count()) delete Items(I);
    TLUTEffectBlock& gone = Blocks[static_cast<size_t>(I)];
    gone.FreeLuts();
    // A block that read itself leaves its readers nothing to read.
    const int32_t d = gone.Input1 == I ? -1 : gone.Input1;
    Blocks.erase(Blocks.begin() + I);
    if (LoadingDepth > 0) return;

    // Replace first, shift second: d is still in the old numbering. With I = 1 and d = 3, the
    // index becomes 3 and then 2, the place that block has after the erase.
    auto renumber = [I, d](int32_t& x) {
      if (x == I) x = d;
      if (x > I) --x;
    };
    // SetInput is used where the source really changes, so that the reader is recomputed; the
    // decrement only follows a block to its new index.
    for (TLUTEffectBlock& b : Blocks) {
      for (int k = 1; k <= 3; ++k)
        if (b.Input(k) == I) b.SetInput(k, d);
      for (int32_t* in : {&b.Input1, &b.Input2, &b.Input3})
        if (*in > I) --*in;
    }
    renumber(OutputBlockIndex);
    renumber(ActiveBlock);
    if (UpdateLock == 0 && OnChange) OnChange(this);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TLUTEffectChain.DeleteEffect, Name=" + name);
  }
}

// Rewires U to feed B without moving either in the array. For input 2, U starts a branch that
// reads block 0; otherwise it slips in between B and B's source. Links from U's former readers are
// left as they are.
void TLUTEffectChain::InsertBlockBefore(const TControlledParameter* U, const TControlledParameter* B, bool ToInput2) {
  TLUTEffectBlock* ub = GetBlockOfUnit(U);
  TLUTEffectBlock* bb = GetBlockOfUnit(B);
  if (ub == nullptr || bb == nullptr) {
    ShowMessageProc("Error in TLUTEffectChain.InsertBlockBefore - block not found");
    return;
  }
  // Has to come before B is changed, since it reads the source that B is about to lose.
  ub->SetInput(1, ToInput2 ? 0 : bb->Input1);
  ub->SetInput(2, -1);
  ub->SetInput(3, -1);
  bb->SetInput(ToInput2 ? 2 : 1, IndexOfUnit(U));
}

// Puts the mask behind P, or behind Q when P is null, by handing it the block that read that one.
// Without P the mask's input 1 stays unconnected, although it still takes over Q's reader.
void TLUTEffectChain::ConnectMask(const TControlledParameter* Mask, const TControlledParameter* P,
                                  const TControlledParameter* Q, const TControlledParameter* R) {
  const int32_t m = IndexOfUnit(Mask);
  if (m < 0 || m >= BlockCount()) {
    ShowMessageProc("Error in TLUTEffectChain.ConnectMask - block not found");
    return;
  }
  const int32_t t = IndexOfUnit(P != nullptr ? P : Q);
  if (t < 0 || t >= BlockCount()) {
    ShowMessageProc("Error in TLUTEffectChain.ConnectMask - block not found");
    return;
  }
  // Looked up before the mask is linked, because the mask would itself count as a reader of t
  // afterwards. The test against m below keeps it from reading itself.
  const int32_t c = FindBlockFeedingFrom(t);
  TLUTEffectBlock& mask = Blocks[static_cast<size_t>(m)];
  mask.SetInput(1, P != nullptr ? t : -1);
  if (c >= 0 && c != m) Blocks[static_cast<size_t>(c)].SetInput(1, m);
  mask.SetInput(2, IndexOfUnit(Q));
  mask.SetInput(3, IndexOfUnit(R));
}

// Takes M out of the signal path but leaves it in the array: its readers go straight to its input
// 1. Its inputs 2 and 3 stay, and OutputBlockIndex is not adjusted, so a caller moving the output
// block must do that first.
void TLUTEffectChain::UnlinkBlock(int32_t M) {
  if (M < 0 || M >= BlockCount()) return;
  const int32_t d = Blocks[static_cast<size_t>(M)].Input1;
  for (int32_t i = 0; i < BlockCount(); ++i) {
    if (i == M) continue;
    TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    for (int k = 1; k <= 3; ++k)
      if (b.Input(k) == M) b.SetInput(k, d);
  }
  Blocks[static_cast<size_t>(M)].SetInput(1, -1);
}

// Places M directly before or after T. Expects M to be unlinked already, as MoveBlock does, since
// old readers of M are not touched.
void TLUTEffectChain::LinkBlock(int32_t M, int32_t T, bool Before) {
  if (M < 0 || M >= BlockCount() || T < 0 || T >= BlockCount()) return;
  TLUTEffectBlock& m = Blocks[static_cast<size_t>(M)];
  int32_t s = T;
  if (Before) {
    s = GetInput1Of(T);
    m.SetInput(1, s);
    Blocks[static_cast<size_t>(T)].SetInput(1, M);
  } else {
    // Found before M reads T, or M could be returned as T's reader and be linked to itself.
    const int32_t c = FindBlockFeedingFrom(T);
    m.SetInput(1, T);
    if (c >= 0) {
      Blocks[static_cast<size_t>(c)].SetInput(1, M);
    } else {
      // Without a reader on input 1, T may be the end of a branch; M then becomes the new end of
      // that branch.
      const int32_t k = FindBlockWithInput2(T);
      if (k >= 0) Blocks[static_cast<size_t>(k)].SetInput(2, M);
    }
  }
  // Here s is the block M now reads. If that was the output, M stands behind it and takes over as
  // output.
  if (s == OutputBlockIndex) OutputBlockIndex = M;
}

void TLUTEffectChain::InsertBlockToInput2(int32_t M, int32_t T) {
  if (T >= BlockCount()) {
    ShowMessageProc("Error in TLUTEffectChain.InsertBlockToInput2, InsertPos=" + std::to_string(T));
    return;
  }
  if (T <= 0 || M < 0 || M >= BlockCount()) return;
  TLUTEffectBlock& t = Blocks[static_cast<size_t>(T)];
  // M must pick up the old branch before T's input 2 is overwritten, or the branch would be lost.
  Blocks[static_cast<size_t>(M)].SetInput(1, t.Input2);
  t.SetInput(2, M);
}

// Changes links only; array positions stay. A target downstream of M gets M behind it, any other
// target gets M in front. In 0 -> 1 -> 2 -> 3, moving 1 onto 3 gives 0 -> 2 -> 3 -> 1 with output
// 1, and moving 3 onto 1 gives 0 -> 3 -> 1 -> 2 with output 2.
void TLUTEffectChain::MoveBlock(int32_t M, int32_t T, int32_t DestKind) {
  if (M < 0 || T < 0 || M == T || M >= BlockCount() || T >= BlockCount()) return;
  if (Blocks[static_cast<size_t>(M)].EffectType == 0) return;
  if (Blocks[static_cast<size_t>(T)].EffectType == 0) {
    // A drop onto the input block means the block that reads it; when that
    // is M, M already sits there.
    T = FindBlockFeedingFrom(T);
    if (T < 0 || T == M) return;
  }
  Blocks[static_cast<size_t>(M)].CacheValid = 0;
  Blocks[static_cast<size_t>(T)].CacheValid = 0;
  // Both this and the direction test below need the old links: UnlinkBlock clears M's input 1 and
  // cuts the path from M to T.
  if (M == OutputBlockIndex) OutputBlockIndex = Blocks[static_cast<size_t>(M)].Input1;
  const bool downstream = IsUpstream(M, T);
  UnlinkBlock(M);
  if (!downstream)
    LinkBlock(M, T, true);
  else if (DestKind == 2)
    InsertBlockToInput2(M, T);
  else
    LinkBlock(M, T, false);
  FixLinks(M);
}

// Repairs inputs 2 and 3 after rewiring and leaves input 1 alone. One that would make the block
// depend on itself falls back to input 1; a block of type 17 also gets its unconnected inputs
// filled in.
void TLUTEffectChain::FixLinks(int32_t I) {
  if (I < 0 || I >= BlockCount()) return;
  TLUTEffectBlock& b = Blocks[static_cast<size_t>(I)];
  for (int k = 2; k <= 3; ++k)
    if (b.Input(k) >= 0 && IsUpstream(I, b.Input(k))) b.SetInput(k, b.Input1);
  for (int k = 2; k <= 3; ++k)
    if (b.Input(k) == I) b.SetInput(k, b.Input1);
  if (b.EffectType != 17) return;
  if (b.Input2 == I || b.Input2 < 0) b.SetInput(2, b.Input1);
  if (b.Input3 < 0) b.SetInput(3, b.Input1);
  // Moves input 3 one block further back when it would equal input 1: if input 1 is block 1 and
  // that reads block 0, input 3 becomes 0.
  if (b.Input3 == b.Input1 && GetInput1Of(b.Input1) >= 0) b.SetInput(3, GetInput1Of(b.Input1));
  if (b.Input3 < 0) b.SetInput(3, b.Input1);
}

// Handles a drag from Src to Dst, both in HitTest's numbering. Src 4 on Dst 207 moves block 4 with
// block 7's input 2 as destination; Src 203 on Dst 5 makes input 2 of block 3 read block 5.
void TLUTEffectChain::ChangeByUser(int32_t Src, int32_t Dst) {
  if (Src < 0 || Dst < 0 || Src == Dst) return;
  if (Src < 100 && IsOnInput2Branch(Src, Dst)) return;
  const int32_t di = Dst % 100;
  const int32_t dk = Dst / 100;
  if (di >= BlockCount()) {
    ShowMessageProc("Error in TLUTEffectChain.ChangeByUser - DestBlockID=" + std::to_string(Dst));
    return;
  }
  auto reportBlock = [](int32_t s) {
    ShowMessageProc("Error in TLUTEffectChain.ChangeByUser - BlockID=" + std::to_string(s));
  };
  if (Src < 100) {
    if (Src >= BlockCount()) return reportBlock(Src);
    const TLUTEffectBlock& s = Blocks[static_cast<size_t>(Src)];
    // Blocks with several inputs drop only on blocks, not on links.
    if (s.InputCount > 1 && dk > 0) return;
    // Moving it next to the block that feeds its own input 2 would close a cycle.
    if (s.Input2 >= 0 && IsUpstream(di, s.Input2)) return;
    if (Dst == 0) return;
    MoveBlock(Src, di, dk);
    return;
  }
  if (Src >= 400) return;
  const int32_t k = Src / 100;
  const int32_t s = Src % 100;
  // Input 1 is refused rather than repaired when it would close a cycle.
  if (k == 1 && (s == di || IsUpstream(s, di) || IsUpstream(di, s))) return;
  if (s >= BlockCount()) return reportBlock(s);
  // Inputs 2 and 3 are connected unchecked, and FixLinks then redirects one that closes a cycle.
  Blocks[static_cast<size_t>(s)].SetInput(k, di);
  FixLinks(s);
}

void TLUTEffectChain::ClearLinks() {
  for (TLUTEffectBlock& b : Blocks)
    for (int k = 1; k <= 3; ++k) b.SetInput(k, -1);
}

void TLUTEffectChain::SetBlockToType(int32_t I, TLUTEffectType Type) {
  if (I < 0) return;
  try {
    if (I >= BlockCount()) {
      InsertEffect(Type, 999);
    } else if (Blocks[static_cast<size_t>(I)].EffectType != Type) {
      // Going backwards keeps the remaining indices valid. The 999 below is cut to the end of the
      // chain by InsertBlock.
      for (int32_t k = BlockCount() - 1; k >= I; --k) DeleteEffect(k);
      InsertEffect(Type, 999);
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TLUTEffectChain.SetBlockToType, Index = " + std::to_string(I));
  }
}

// Copies blocks and wiring but no units, so this chain must already hold matching units in the
// same order. The array is built aside, and a failure while copying leaves the present blocks
// untouched.
void TLUTEffectChain::AssignLayout(const TLUTEffectChain& Other) {
  TLUTEffectBlocksArray blocks;
  blocks.reserve(Other.Blocks.size());
  for (const TLUTEffectBlock& o : Other.Blocks) {
    TLUTEffectBlock b;
    b.Init();
    // Assigns only the layout part of the block, so LUT pointers are not shared between the two
    // chains.
    static_cast<TLUTEffectBlockLayout&>(b) = o;
    // The copy has LUTs of its own, empty: nothing in them is current.
    b.CacheValid = 0;
    b.Visited = 0;
    blocks.push_back(std::move(b));
  }
  Blocks = std::move(blocks);
  OutputBlockIndex = Other.OutputBlockIndex;
  DragSource = Other.DragSource;
}
