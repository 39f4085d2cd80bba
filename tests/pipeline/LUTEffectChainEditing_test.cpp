/*
 * Builds chains, edits them by index or with the codes of a user's drag, and compares the
 * resulting links with what is expected. Input1s gives the input 1 of the blocks in index order
 * followed by the output block, and Layout gives the graph as a list of numbers. A chain keeps
 * units and blocks as two lists with matching indices; ExpectInStep checks that an edit has not
 * let them drift apart. The last tests cover change notifications, copying a layout and
 * recalculation after a move.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/ChainTestUnits.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/ParamsTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

// The input block and Types appended one by one.
void Build(TLUTEffectChain& chain, const std::vector<int32_t>& types) {
  chain.InsertEffect(0, 0);
  // Position 999 is past the end of these chains, which appends the effect.
  for (int32_t t : types) chain.InsertEffect(t, 999);
}

// Unit i and block i describe the same effect, and every link points into
// the chain.
void ExpectInStep(const TLUTEffectChain& chain) {
  // An ASSERT here, because the loop indexes both lists with one counter. It leaves this helper
  // only; the calling test goes on, marked as failed.
  ASSERT_EQ(chain.Count(), chain.BlockCount());
  for (int32_t i = 0; i < chain.BlockCount(); ++i) {
    const TLUTEffectBlock& b = chain.Blocks[static_cast<size_t>(i)];
    EXPECT_EQ(chain.GetUnit(i)->EffectType, b.EffectType) << "block " << i;
    EXPECT_EQ(chain.GetUnit(i)->ShortName, b.Name) << "block " << i;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_GE(b.Input(k), -1);
      EXPECT_LT(b.Input(k), chain.BlockCount());
    }
  }
}

TEST(EffectChainEditing, AppendsFormALinearChain) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13});
  EXPECT_EQ(Input1s(chain), "-1 0 1 2 | out 3");
  for (const TLUTEffectBlock& b : chain.Blocks) {
    EXPECT_EQ(b.Input2, -1);
    EXPECT_EQ(b.Input3, -1);
  }
  ExpectInStep(chain);
  EXPECT_EQ(chain.Blocks[2].Name, "Volume");
  EXPECT_EQ(chain.Blocks[3].Name, "Curves");
}

TEST(EffectChainEditing, InsertingInTheMiddleRenumbersTheBlocksAfterIt) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13});
  TLUTProcessingUnit* volume = chain.GetUnit(2);
  // The new block takes index 2, so volume moves from 2 to 3 and the links to it move along: block
  // 4 now reads 3.
  TLUTProcessingUnit* inserted = chain.InsertEffect(8, 2);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(chain.GetUnit(2), inserted);
  EXPECT_EQ(chain.GetUnit(3), volume);
  EXPECT_EQ(Input1s(chain), "-1 0 1 2 3 | out 4");
  ExpectInStep(chain);
}

TEST(EffectChainEditing, PositionZeroOrBelowGoesRightAfterTheInputBlock) {
  TLUTEffectChain chain(nullptr, nullptr);
  chain.InsertEffect(0, 0);
  TLUTProcessingUnit* first = chain.InsertEffect(6, 0);
  EXPECT_EQ(chain.GetUnit(1), first);
  EXPECT_EQ(Input1s(chain), "-1 0 | out 1");
  TLUTProcessingUnit* second = chain.InsertEffect(13, -5);
  EXPECT_EQ(chain.GetUnit(1), second);
  EXPECT_EQ(Input1s(chain), "-1 0 1 | out 2");
  ExpectInStep(chain);
}

TEST(EffectChainEditing, DeletingAMiddleBlockJoinsItsNeighbours) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13});
  TLUTProcessingUnit* curves = chain.GetUnit(3);
  chain.ActiveBlock = 3;
  // Curves read block 2, which read block 1. It now reads block 1 itself, and both its own index
  // and ActiveBlock drop from 3 to 2.
  chain.DeleteEffect(2);
  EXPECT_EQ(Input1s(chain), "-1 0 1 | out 2");
  EXPECT_EQ(chain.GetUnit(2), curves);
  EXPECT_EQ(chain.ActiveBlock, 2);
  ExpectInStep(chain);
}

TEST(EffectChainEditing, DeletingTheOutputBlockMakesItsInputTheOutput) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13});
  chain.ActiveBlock = 3;
  chain.DeleteEffect(3);
  EXPECT_EQ(Input1s(chain), "-1 0 1 | out 2");
  EXPECT_EQ(chain.ActiveBlock, 2);
  ReportRecorder reports;
  // Three blocks are left, so index 3 is now one past the last.
  chain.DeleteEffect(3);
  EXPECT_TRUE(reports.Contains("TLUTEffectChain.DeleteEffect invalid index 3"));
  EXPECT_EQ(chain.BlockCount(), 3);
}

TEST(EffectChainEditing, MaskAppendedAfterBlock3ReadsTheTwoBlocksBeforeIt) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13, 17});
  const TLUTEffectBlock& mask = chain.Blocks[4];
  EXPECT_EQ(mask.Input1, 3);
  EXPECT_EQ(mask.Input2, 2);
  EXPECT_EQ(mask.Input3, 2);
  EXPECT_EQ(mask.InputCount, 3);
  EXPECT_EQ(mask.HeightInRows, 2);
  EXPECT_EQ(chain.OutputBlockIndex, 4);
}

TEST(EffectChainEditing, MaskRightAfterTheInputBlockReadsTheInputBlockOnAllInputs) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {17});
  // Type and three links for each block, then the output block. At index 1 there is no block two
  // places back, so inputs 2 and 3 read block 0 like input 1.
  EXPECT_EQ(Layout(chain), (std::vector<int32_t>{0, -1, -1, -1, 17, 0, 0, 0, 1}));
}

TEST(EffectChainEditing, InputLinkThatWouldCloseACycleIsRefused) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13});
  const auto before = Layout(chain);
  // A source code of 100 * k + i means input k of block i, so 103 is input 1 of block 3.
  chain.ChangeByUser(103, 1);  // block 3 reading block 1, which it reads through 2
  EXPECT_EQ(Layout(chain), before);
  chain.ChangeByUser(101, 3);  // block 1 reading block 3, downstream of it
  EXPECT_EQ(Layout(chain), before);
}

TEST(EffectChainEditing, Input2LinkDraggedDownstreamTurnsBackToInput1) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13});
  // Block 3 reads block 2, so linking it back into block 2 would close a cycle; input 2 is set to
  // the block that input 1 reads, block 1.
  chain.ChangeByUser(202, 3);
  EXPECT_EQ(chain.Blocks[2].Input2, chain.Blocks[2].Input1);
  chain.ChangeByUser(203, 1);  // upstream: kept
  EXPECT_EQ(chain.Blocks[3].Input2, 1);
  chain.ChangeByUser(303, 0);
  EXPECT_EQ(chain.Blocks[3].Input3, 0);
}

TEST(EffectChainEditing, DestinationBeyondTheChainIsReported) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13});
  const auto before = Layout(chain);
  ReportRecorder reports;
  // 107 stands for input 1 of block 7, in a chain whose last block is 3. The report gives the code
  // as passed, not the block number.
  chain.ChangeByUser(2, 107);
  chain.ChangeByUser(102, 4);
  ASSERT_EQ(reports.Count(), 2u);
  EXPECT_EQ(reports.Texts()[0], "Error in TLUTEffectChain.ChangeByUser - DestBlockID=107");
  EXPECT_EQ(reports.Texts()[1], "Error in TLUTEffectChain.ChangeByUser - DestBlockID=4");
  EXPECT_EQ(Layout(chain), before);
}

// Dragging blocks around: upstream blocks move after the target, downstream
// blocks in front of it, a drop on the input block's link puts the block
// right after the input block, and the output follows.
struct TMoveCase {
  // Moves relink blocks without renumbering them. For {1, 3} the chain 0>1>2>3>4 becomes
  // 0>2>3>1>4: block 1 reads 3, block 2 reads 0 and block 4 reads 1, which is written "-1 3 0 2 1
  // | out 4".
  int32_t Src, Dst;
  const char* After;
};

class EffectChainMoves : public ::testing::TestWithParam<TMoveCase> {};

TEST_P(EffectChainMoves, DropGivesTheExpectedOrder) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13, 9});
  chain.ChangeByUser(GetParam().Src, GetParam().Dst);
  EXPECT_EQ(Input1s(chain), GetParam().After);
  ExpectInStep(chain);
}

INSTANTIATE_TEST_SUITE_P(Drops, EffectChainMoves,
                         ::testing::Values(TMoveCase{1, 3, "-1 3 0 2 1 | out 4"},    // 0>2>3>1>4
                                           TMoveCase{3, 1, "-1 3 1 0 2 | out 4"},    // 0>3>1>2>4
                                           TMoveCase{4, 100, "-1 4 1 2 0 | out 3"},  // 0>4>1>2>3
                                           TMoveCase{4, 2, "-1 0 4 2 1 | out 3"},    // 0>1>4>2>3
                                           TMoveCase{1, 4, "-1 4 0 2 3 | out 1"},    // 0>2>3>4>1
                                           TMoveCase{2, 0, "-1 0 1 2 3 | out 4"}));  // refused

// A block dropped downstream on the input-2 link of a block feeds that
// input, its old readers reading its input 1; a target beyond the chain is
// reported.
TEST(EffectChainEditing, BlockDroppedOnAnInput2Link) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13, 9});
  chain.ChangeByUser(1, 203);
  // Block 2 used to read block 1 and now reads block 0. Block 1 itself is left without an input 1.
  EXPECT_EQ(Input1s(chain), "-1 -1 0 2 3 | out 4");
  EXPECT_EQ(chain.Blocks[3].Input2, 1);
  ReportRecorder reports;
  chain.InsertBlockToInput2(2, 5);
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{"Error in TLUTEffectChain.InsertBlockToInput2, InsertPos=5"});
}

TEST(EffectChainEditing, InsertBlockBeforeAndConnectMask) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13, 16, 17});
  // Unwire the last two blocks first, as the preset does before it wires its
  // fixed order.
  chain.ClearLinks();
  // Wires 0>1>2>3 and leaves blocks 4 and 5 loose, so that the two calls below start from unlinked
  // blocks.
  for (int i = 1; i <= 3; ++i) chain.Blocks[static_cast<size_t>(i)].SetInput(1, i - 1);
  chain.OutputBlockIndex = 3;
  TLUTProcessingUnit *basic = chain.GetUnit(1), *volume = chain.GetUnit(2), *curves = chain.GetUnit(3);
  TLUTProcessingUnit *ext = chain.GetUnit(4), *mask = chain.GetUnit(5), *input = chain.GetUnit(0);

  chain.InsertBlockBefore(ext, volume, false);  // 0>1>4>2>3
  EXPECT_EQ(chain.Blocks[4].Input1, 1);
  EXPECT_EQ(chain.Blocks[2].Input1, 4);

  // The nullptr source leaves input 3 unlinked. Block 4, which read Basic, now reads the mask, so
  // the path is 0>1>5>4>2>3.
  chain.ConnectMask(mask, basic, input, nullptr);  // the mask after Basic
  EXPECT_EQ(chain.Blocks[5].Input1, 1);
  EXPECT_EQ(chain.Blocks[5].Input2, 0);
  EXPECT_EQ(chain.Blocks[5].Input3, -1);
  EXPECT_EQ(chain.Blocks[4].Input1, 5);
  // The mask reads block 0 too, but through input 2; block 1 reads it through input 1.
  EXPECT_EQ(chain.FindBlockFeedingFrom(0), 1);
  EXPECT_EQ(chain.PathLength(3, false), 5);  // 2, 4, 5, 1, 0

  ReportRecorder reports;
  TAffineTestUnit stray(nullptr, "Stray", 1, 0);
  chain.InsertBlockBefore(&stray, curves, false);
  EXPECT_TRUE(reports.Contains("Error in TLUTEffectChain.InsertBlockBefore - block not found"));
}

TEST(EffectChainEditing, NotificationsFollowTheUpdateLock) {
  TLUTEffectChain chain(nullptr, nullptr);
  int changes = 0;
  chain.OnChange = [&](TControlledParameter* sender) {
    EXPECT_EQ(sender, &chain);
    ++changes;
  };
  Build(chain, {1, 6});
  // One notification per inserted block, the input block included.
  EXPECT_EQ(changes, 3);
  chain.DeleteEffect(2);
  EXPECT_EQ(changes, 4);
  chain.UpdateLock = 1;
  chain.InsertEffect(6, 999);
  chain.DeleteEffect(2);
  EXPECT_EQ(changes, 4);
  // Neither releasing the lock nor Clear announces anything, so the edits made under the lock stay
  // unannounced.
  chain.UpdateLock = 0;
  chain.Clear();
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(chain.BlockCount(), 0);
  EXPECT_EQ(chain.Count(), 0);
}

TEST(EffectChainEditing, AssignLayoutCopiesTheGraphWithLutsOfItsOwn) {
  TLUTEffectChain chain(nullptr, nullptr);
  Build(chain, {1, 6, 13, 17});
  chain.DragSource = 2;
  chain.SetLutSize(5);
  TLUTEffectChain preview(nullptr, nullptr);
  preview.AssignLayout(chain);
  EXPECT_EQ(Layout(preview), Layout(chain));
  EXPECT_EQ(preview.DragSource, 2);
  ASSERT_EQ(preview.BlockCount(), chain.BlockCount());
  for (int32_t i = 0; i < chain.BlockCount(); ++i) {
    const TLUTEffectBlock &a = chain.Blocks[static_cast<size_t>(i)], &b = preview.Blocks[static_cast<size_t>(i)];
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.HeightInRows, b.HeightInRows);
    ASSERT_NE(b.CacheLut, nullptr);
    // A shared LUT would let a calculation in one chain overwrite the values of the other.
    EXPECT_NE(a.CacheLut.get(), b.CacheLut.get());
    EXPECT_NE(a.MaskLut.get(), b.MaskLut.get());
  }
  EXPECT_EQ(preview.Count(), 0);  // the units stay with their chain
}

// After a move, every block whose input changed is recomputed: the result is
// that of a chain built in the new order.
TEST(EffectChainEditing, MovedBlocksEvaluateLikeAChainBuiltInTheNewOrder) {
  auto build = [](TLUTEffectChain& chain, const std::vector<int>& order) {
    chain.InsertEffect(0, 0);
    // Indexed by unit number from 1, so the first entry is a filler. Differing scales and offsets
    // make the result depend on the order.
    const float scale[] = {0, 0.5f, 1.5f, 0.8f, 1.2f};
    for (int k : order) AppendTestUnit<TAffineTestUnit>(chain, "U" + std::to_string(k), scale[k], 0.01f * k);
    chain.SetLutSize(5);
  };
  TLUTEffectChain moved(nullptr, nullptr), fresh(nullptr, nullptr);
  build(moved, {1, 2, 3, 4});
  T3DLut a, b;
  // Fills the blocks' caches in the old order; without this first run the second could not show a
  // stale one.
  moved.Process(a, nullptr);
  moved.ChangeByUser(1, 3);  // 0>2>3>1>4
  ASSERT_EQ(Input1s(moved), "-1 3 0 2 1 | out 4");
  moved.Process(a, nullptr);
  build(fresh, {2, 3, 1, 4});
  fresh.Process(b, nullptr);
  EXPECT_EQ(MaxNodeDiff(a, b), 0.0);
}

}  // namespace
