#pragma once
// TLUTEffectChain: the processing units of a preset wired as a graph of
// blocks. Block i holds unit i of the chain's own parameter list (the chain
// is a section whose parameters are its units, and it owns them); each block
// reads up to three other blocks and keeps its output in a cached LUT. The
// chain's result is the output of one block (the output block, or a solo
// block), pulled through its inputs: a block is recomputed only when its own
// unit changed, its links changed, or one of its inputs has a new output.
// Block 0 is the "Input" unit, whose output is the identity LUT.
//
// Links are block indices, -1 for none. The diagram names drop targets by an
// id: block i (below 100), or 100 + i, 200 + i, 300 + i for the input-1,
// input-2 and input-3 link of block i; a chain therefore holds at most 100
// blocks.
//
// The chain takes no lock: its owner lets one thread at a time use it.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "colour/ColorModelPreferences.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/units/LUTProcessingUnit.h"
#include "platform/PlatformGeometry.h"

class QPainter;
class TBitmap;

inline constexpr int32_t LUTEffectChainMaxBlocks = 100;

// The plain fields of a block record: what a layout copy takes over.
struct TLUTEffectBlockLayout {
  uint8_t EffectType = 0;
  int32_t InputCount = 1;  // 3 for mask blocks
  int32_t Input1 = -1;
  int32_t Input2 = -1;
  int32_t Input3 = -1;
  int32_t GridColumn = 0;  // diagram cell, written by the drawing
  int32_t GridRow = 0;
  std::string Name;        // the unit's short name
  uint8_t HiddenInV1 = 0;  // not drawn while the unit is inactive
  uint8_t Hidden = 0;      // never drawn
  uint8_t NotDrawn = 0;
  uint8_t Visited = 0;     // evaluation of the block in progress
  uint8_t CacheValid = 0;  // CacheLut holds the current output
  // Set by the editors once they drew the distribution of the block's input;
  // cleared when input 1 brings a new output.
  uint8_t UserFlag = 0;
  int32_t HeightInRows = 1;  // 2 for mask blocks
  uint8_t LaidOut = 0;
  // The evaluation passes in which the block was last evaluated and last
  // given a new output (see TLUTEffectChain::ProcessBlock).
  uint64_t EvaluatedInPass = 0;
  uint64_t RewrittenInPass = 0;

  // Input K (1..3).
  int32_t Input(int K) const { return K == 1 ? Input1 : K == 2 ? Input2 : Input3; }
  // Points input K at Value; a new source makes the cached output stale.
  void SetInput(int K, int32_t Value);
  // Where the diagram's hit tests find the block: its cell, HeightInRows
  // rows tall; every edge belongs to it (LUTEffectChainDiagram.cpp).
  TRect GetRect() const;
};

struct TLUTEffectBlock : TLUTEffectBlockLayout {
  std::unique_ptr<T3DLut> MaskLut;   // passed to mask units
  std::unique_ptr<T3DLut> CacheLut;  // the block's output

  // A fresh record: one input, none connected, new empty LUTs.
  void Init();
  void FreeLuts();
};

using TLUTEffectBlocksArray = std::vector<TLUTEffectBlock>;

// The graph as a value (the chain's extra in its TSectionValue): each
// block's type and links, the output block and the active block.
struct TChainLayout {
  struct TRow {
    TLUTEffectType Type = 0;
    int32_t Inputs[3] = {-1, -1, -1};
    bool operator==(const TRow&) const = default;
  };
  std::vector<TRow> Rows;
  int32_t Output = 0;
  int32_t Active = -1;
  bool operator==(const TChainLayout&) const = default;
};

class TLUTEffectChain : public TSectionPreset {
public:
  // Section "LUTEffectChain", no blocks; List is the owner's parameter list.
  TLUTEffectChain(TSectionPreset* Owner, TParameterList* List);
  ~TLUTEffectChain() override;

  TLUTEffectBlocksArray Blocks;
  int32_t OutputBlockIndex = 0;
  // -1 = none; otherwise Process evaluates this block, its unit counting as
  // active.
  int32_t SoloBlock = -1;
  // Blocks computed (not taken from the cache) by the last Process.
  int32_t ProcessedCount = 0;
  // The inherited OnChange fires, with the chain, when the graph changes;
  // OnActiveChange when ActivateActiveEffect switched the active unit on.
  TParameterNotifyEvent OnActiveChange;
  int32_t ActiveBlock = -1;
  // Diagram state.
  int32_t DragX = -1;
  int32_t DragY = -1;
  int32_t DragSource = -1;
  int32_t PressedId = -1;
  // Above zero: OnChange and OnActiveChange stay silent.
  int32_t UpdateLock = 0;
  // Above zero: insertion and deletion leave links, output and active block
  // alone (a reader is about to set them).
  int32_t LoadingDepth = 0;

  int32_t BlockCount() const { return static_cast<int32_t>(Blocks.size()); }

  // --- evaluation and cache ---
  // Evaluates the solo block, or else the output block, and copies its output,
  // in colour space 1, into Result. The block caches must have been sized
  // (SetLutSize).
  void Process(T3DLut& Result, const TColorModelPreferences* Context);
  // Evaluates block I; true when its output was rewritten during this pass.
  // Every outermost call is a pass of its own: a block read by several
  // consumers is computed at most once per pass and tells each of them
  // whether it has a new output.
  bool ProcessBlock(int32_t I, const TColorModelPreferences* Context);
  // Resizes every block cache that has not N levels and marks it stale;
  // blocks inserted later get N levels too.
  void SetLutSize(int32_t N);
  // The handler installed on every unit and on each of its parameters:
  // marks the block of the unit (or of the unit that holds Sender) stale.
  void EffectUnitChange(TControlledParameter* Sender);
  // nullptr: every block; otherwise the unit's block (nothing when absent).
  void ResetCache(const TControlledParameter* Unit);
  void InvalidateBlock(int32_t I);
  void InvalidateActiveBlock();
  // For a new working colour model: blocks whose unit works in it, and the
  // block before each (its cache was converted in place).
  void InvalidateColorModelBlocks();
  // For a new chroma scale or lattice shape: every mask block, and the block
  // on its input 1, recomputes (a mask is measured from what it masks).
  void InvalidateMasks();

  // --- queries ---
  TLUTProcessingUnit* GetUnit(int32_t I) const;
  int32_t IndexOfUnit(const TControlledParameter* Unit) const;
  TLUTEffectBlock* GetBlockOfUnit(const TControlledParameter* Unit);
  TLUTProcessingUnit* GetActiveEffect() const;
  // The active unit's effect type; 0 without an active unit.
  TLUTEffectType GetActiveEffectType() const;
  void ActivateActiveEffect();
  // The active block's UserFlag; true when there is no active block.
  bool GetActiveBlockFlag() const;
  void SetActiveBlockFlag(bool Value);
  // The record feeding input 1 of block I; nullptr when I is outside the
  // chain or the block has no input 1.
  const TLUTEffectBlock* GetInputBlock(int32_t I) const;
  // -1 for I <= 0 or beyond the chain, else Input1 of block I.
  int32_t GetInput1Of(int32_t I) const;
  TLUTProcessingUnit* GetUnitBefore(const TControlledParameter* Unit) const;
  // The first block on the input-1 path up from the output block that reads
  // Key on input 1; -1 when none.
  int32_t FindBlockFeedingFrom(int32_t Key) const;
  // The lowest block that reads Key on input 2; -1 when none.
  int32_t FindBlockWithInput2(int32_t Key) const;
  // True when A lies on the input-1 path up from block I (I itself excluded).
  bool IsUpstream(int32_t A, int32_t I) const;
  // True when Key lies on the input-1 path up from Block's input 2 (before
  // the input block).
  bool IsOnInput2Branch(int32_t Block, int32_t Key) const;
  // Steps from Block's input 1 (or input 2) up to the input block.
  int32_t PathLength(int32_t Block, bool Branch2) const;
  TLUTProcessingUnit* FindUnitOfType(TLUTEffectType Type) const;
  int32_t FindBlockOfType(TLUTEffectType Type) const;
  int32_t CountShownBlocks() const;

  // Deletes every block and its unit.
  void Clear();

  // --- editing ---
  // A new unit of Type inserted at Pos (999 appends; 0 or below: right after
  // the input block); nullptr when the type is refused.
  TLUTProcessingUnit* InsertEffect(TLUTEffectType Type, int32_t Pos);
  // Puts Unit (which the chain takes over) at Pos of the unit list with a new
  // block wired in front of the block that was there, or after the output
  // block when appended; returns the index.
  int32_t InsertBlock(std::unique_ptr<TLUTProcessingUnit> Unit, int32_t Pos);
  // Removes block I and frees its unit; its readers read its input 1.
  void DeleteEffect(int32_t I);
  // U's block goes in front of B's input 1 (or, ToInput2, feeds B's input 2
  // from the input block).
  void InsertBlockBefore(const TControlledParameter* U, const TControlledParameter* B, bool ToInput2);
  // The mask goes after P's block (no input 1 when P is nil, and then Q's
  // block decides where); its inputs 2 and 3 read the blocks of Q and R.
  void ConnectMask(const TControlledParameter* Mask, const TControlledParameter* P, const TControlledParameter* Q,
                   const TControlledParameter* R);
  // Takes block M out of its path: its readers read its input 1.
  void UnlinkBlock(int32_t M);
  // Puts block M in front of block T (Before) or after it.
  void LinkBlock(int32_t M, int32_t T, bool Before);
  // Puts block M in front of T's input 2.
  void InsertBlockToInput2(int32_t M, int32_t T);
  // Moves block M in front of T, or after T when M lies upstream of T (onto
  // T's input 2 when DestKind is 2).
  void MoveBlock(int32_t M, int32_t T, int32_t DestKind);
  // Turns inputs 2 and 3 of block I that would close a cycle back to input 1;
  // gives a mask block all three inputs.
  void FixLinks(int32_t I);
  // A drop in the diagram: a block (Src below 100) or a link (100 + i ...)
  // dropped on the target id Dst.
  void ChangeByUser(int32_t Src, int32_t Dst);
  void ClearLinks();
  // While a stream is read: block I becomes a block of Type, keeping its unit
  // when it has that type already; otherwise the blocks from I on are
  // replaced.
  void SetBlockToType(int32_t I, TLUTEffectType Type);
  // Copies Other's block records (each with LUTs of its own), output block
  // and drag source; the units stay where they are.
  void AssignLayout(const TLUTEffectChain& Other);

  // --- diagram (LUTEffectChainDiagram.cpp) ---
  // Lays the blocks out from the output block leftwards and draws them with
  // their links; Highlight is a block index or link id drawn in white.
  void DrawSignalPath(TBitmap& Bitmap, int32_t Highlight);
  // The drawn block under the point, else the link id whose stretch left of
  // a block holds it, else -1.
  int32_t HitTest(int32_t X, int32_t Y) const;
  // The laid-out block nearest to the point (city-block distance to its
  // centre); WithInput2: a point in the lower row between a block and its
  // input-2 source may win that link (200 + i) instead. -1 for none.
  int32_t NearestBlock(int32_t X, int32_t Y, bool WithInput2) const;

  // --- persistence ---
  // The "Chai" stream: "Chai", version 1, block count N, per block the type
  // and the three links, the output block, then the "^Sec" block of the
  // units. Returns the size of the "^Sec" block.
  int32_t SaveToStream(std::ostream& Stream) override;
  // Reads the header and the whole block table before it changes anything,
  // then the units' settings; true when those were read completely.
  bool LoadFromStream(std::istream& Stream) override;
  std::string GetXML() const override;
  // Rebuilds the chain from its element; a text whose block table does not
  // hold leaves the chain as it was. True when every unit parsed.
  bool SetFromXML(const std::string& Text) override;
  std::string ClassName() const override { return "TLUTEffectChain"; }

  // --- values ---
  // The graph as it is now.
  TChainLayout Layout() const;
  // Takes the layout first (blocks of a new type get new units), then the
  // units' values; every block whose unit took a new value recomputes.
  void ApplyValue(const TParameterValue& Value) override;

protected:
  bool HoldsExtras(const std::vector<TParameterValue>& Extras) const override;
  void CaptureExtras(std::vector<TParameterValue>& Extras, const std::vector<TParameterValue>* Previous) const override;
  void ApplyExtras(const std::vector<TParameterValue>& Extras) override;

  // Units of one section name share a name hash: the k-th item of a hash
  // goes to the k-th unit of that name.
  int32_t FindStreamItemTarget(uint32_t Hash, int32_t Occurrence) const override;

private:
  // Raises UpdateLock or LoadingDepth for its lifetime.
  class TCounterRaise {
  public:
    explicit TCounterRaise(int32_t& Counter) : FCounter(Counter) { ++FCounter; }
    ~TCounterRaise() { --FCounter; }
    TCounterRaise(const TCounterRaise&) = delete;
    TCounterRaise& operator=(const TCounterRaise&) = delete;

  private:
    int32_t& FCounter;
  };
  struct TBlockRow {
    TLUTEffectType Type = 0;
    int32_t Inputs[3] = {-1, -1, -1};
  };
  // The steps of ProcessBlock: the block itself, its inputs evaluated
  // first (In: their outputs, null where none), its unit applied, and the
  // marks of an evaluation that ends, with whether it gave a new output.
  bool EvaluateBlock(int32_t I, const TColorModelPreferences* Context);
  void EvaluateInputs(TLUTEffectBlock& Block, const TColorModelPreferences* Context, T3DLut* (&In)[3]);
  void ApplyUnit(TLUTProcessingUnit& Unit, TLUTEffectBlock& Block, T3DLut* const (&In)[3],
                 const TColorModelPreferences* Context);
  bool FinishBlock(TLUTEffectBlock& Block, bool Rewritten);
  void DrawBlock(QPainter& Canvas, int32_t I, int32_t X, int32_t Y, int32_t Highlight);
  // Deletes block 0 until none is left; false when a deletion failed.
  bool DeleteAllBlocks();
  void NotifyChange();
  void WatchUnit(TLUTProcessingUnit* Unit);
  // Sets the graph from a checked block table; the units of blocks that keep
  // their type stay.
  void ApplyBlockTable(const std::vector<TBlockRow>& Rows, int32_t Output);

  uint64_t FPass = 0;
  int32_t FDepth = 0;
  // The level count of the last SetLutSize; blocks inserted later get it.
  int32_t FLutSize = 0;
};
