/*
 * The tests build small effect graphs from counting test units, evaluate them with Process, and
 * check which units ran, how many blocks the pass processed and which LUT nodes came out.
 * LinearChain and Diamond wire the graphs, while Affine and AfterU0U1 compute the expected LUTs
 * without the chain. Caches stay in the blocks between passes, so many tests run one pass to fill
 * them, change something and run again. A unit's Calls adds up over its whole life, whereas
 * ProcessedCount starts anew with each pass. A ReportRecorder has to exist before the call whose
 * reports it is to catch.
 */
#include "pipeline/LUTEffectChain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/ChainTestUnits.h"
#include "pipeline/ParamsTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

// Each chain evaluated here starts at this size, so that its result and the LUT from Affine have
// matching nodes to compare. CacheInvalidation later switches to 3 to force a real size change.
constexpr int32_t kLevels = 5;

// An identity LUT whose R is then put through R * scale + offset.
void Affine(T3DLut& lut, float scale = 1.0f, float offset = 0.0f) {
  lut.SetSize(kLevels);
  lut.SetDefault();
  // Only R moves; G and B keep what SetDefault gave them. Nothing is clamped: with scale 3 and
  // offset 0.9 an R of 0.5 becomes 2.4.
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.R[i] = lut.R[i] * scale + offset;
}

// R of an identity LUT after U0 (scale 1) and U1 (scale 1.25), offsets 0.01.
void AfterU0U1(T3DLut& lut) {
  Affine(lut);
  // The offset is added after the scale in each unit, so U0's 0.01 is scaled by U1 as well: 0.5
  // gives 0.51, then 0.51 * 1.25 + 0.01 = 0.6475.
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.R[i] = (lut.R[i] + 0.01f) * 1.25f + 0.01f;
}

// The input block and one affine unit per (scale, offset) pair, in a line.
struct LinearChain {
  // Block 0 is the input, so unit i sits in block i + 1: units[1] is "U1" in block 2. The scales
  // run 1, 1.25, 1.5 and so on, which makes the effect of each later unit distinguishable.
  explicit LinearChain(int units) {
    chain.InsertEffect(0, 0);
    // The parameter hides the member of the same name, hence this->units in the loop body.
    for (int i = 0; i < units; ++i)
      this->units.push_back(AppendTestUnit<TAffineTestUnit>(chain, "U" + std::to_string(i), 1.0f + 0.25f * i, 0.01f));
    chain.SetLutSize(kLevels);
  }
  // Counts in unit order since the chain was built. A second pass adds to them, so {1, 2, 2} means
  // that the first unit was served from its cache the second time.
  std::vector<int> Calls() const {
    std::vector<int> c;
    for (auto* u : units) c.push_back(u->Calls);
    return c;
  }
  TLUTEffectChain chain{nullptr, nullptr};
  // Plain pointers to units placed in the chain; nothing here deletes them.
  std::vector<TAffineTestUnit*> units;
};

TEST(EffectChainEvaluation, InactiveBlockGivesTheIdentityInProfileRGB) {
  ReportRecorder reports;
  TLUTEffectChain chain(nullptr, nullptr);
  chain.InsertEffect(0, 0);
  // A position far past the end appends, so this block gets index 1.
  chain.InsertEffect(6, 999);
  chain.SetLutSize(kLevels);
  EXPECT_EQ(chain.Blocks[1].CacheLut->Name, "Volume OutLUT");
  T3DLut result;
  chain.Process(result, nullptr);
  // The inactive block counts, because its cache still has to be filled from its input. The input
  // block itself is not counted.
  EXPECT_EQ(chain.ProcessedCount, 1);
  EXPECT_EQ(result.ColorSpace, lcsProfileRGB);
  ASSERT_EQ(result.NumLevels, kLevels);
  T3DLut identity;
  Affine(identity);
  // Exact equality is required: passing the identity on may not introduce any rounding.
  EXPECT_EQ(MaxNodeDiff(result, identity), 0.0);
  EXPECT_EQ(reports.Count(), 0u);
}

TEST(EffectChainEvaluation, SecondPassWithoutAChangeComputesNothing) {
  LinearChain c(3);
  T3DLut first, second;
  c.chain.Process(first, nullptr);
  EXPECT_EQ(c.chain.ProcessedCount, 3);
  c.chain.Process(second, nullptr);
  // All three caches are still valid, so the result comes from them and no unit is called again.
  EXPECT_EQ(c.chain.ProcessedCount, 0);
  EXPECT_EQ(c.Calls(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(MaxNodeDiff(first, second), 0.0);
}

TEST(EffectChainEvaluation, ChangeInTheMiddleRecomputesThatBlockAndTheOnesAfterIt) {
  LinearChain c(4);
  T3DLut result;
  c.chain.Process(result, nullptr);
  c.units[1]->Offset->SetValue(0.2f);  // block 2
  c.chain.Process(result, nullptr);
  // Blocks 2, 3 and 4 are stale; U0 in block 1 lies before the change and keeps its cache.
  EXPECT_EQ(c.chain.ProcessedCount, 3);
  EXPECT_EQ(c.Calls(), (std::vector<int>{1, 2, 2, 2}));
  // A link change counts as a change of the block it enters.
  c.chain.ChangeByUser(203, 0);
  c.chain.Process(result, nullptr);
  // The link change entered block 3, so U2 and U3 run a third time while U1 in block 2 stays at
  // two calls.
  EXPECT_EQ(c.Calls(), (std::vector<int>{1, 2, 3, 3}));
}

TEST(EffectChainEvaluation, SwitchingAUnitOffCopiesItsInput) {
  LinearChain c(2);
  T3DLut result;
  c.units[1]->Active->SetValue(0);
  c.chain.Process(result, nullptr);
  EXPECT_EQ(c.Calls(), (std::vector<int>{1, 0}));
  // Two blocks are processed although only one unit ran: copying the input of a switched-off unit
  // is counted like computing it.
  EXPECT_EQ(c.chain.ProcessedCount, 2);
  T3DLut expected;
  // Only U0 contributes, that is x + 0.01.
  Affine(expected, 1.0f, 0.01f);
  EXPECT_EQ(MaxNodeDiff(result, expected), 0.0);
}

// 0 > A; B and C both read A; D combines B (input 1) and C (input 2).
struct Diamond {
  Diamond() {
    chain.InsertEffect(0, 0);
    a = AppendTestUnit<TAffineTestUnit>(chain, "A", 1.0f, 0.1f);
    b = AppendTestUnit<TAffineTestUnit>(chain, "B", 2.0f, 0.0f);
    c = AppendTestUnit<TAffineTestUnit>(chain, "C", 0.5f, 0.3f);
    d = AppendTestUnit<TCombineTestUnit>(chain);
    // An appended unit reads the block before it on input 1, so B already reads A. C would read B
    // and is moved to block 1 here.
    chain.Blocks[3].SetInput(1, 1);
    chain.Blocks[4].SetInput(1, 2);
    chain.Blocks[4].SetInput(2, 3);
    chain.OutputBlockIndex = 4;
    chain.SetLutSize(kLevels);
  }
  TLUTEffectChain chain{nullptr, nullptr};
  TAffineTestUnit *a, *b, *c;
  TCombineTestUnit* d;
};

TEST(EffectChainEvaluation, SharedInputIsComputedOncePerPass) {
  Diamond g;
  T3DLut result;
  g.chain.Process(result, nullptr);
  // Both B and C ask for A, yet the second request in the same pass must find the finished cache.
  EXPECT_EQ(g.a->Calls, 1);
  EXPECT_EQ(g.chain.ProcessedCount, 4);
  // R = (2 (x + 0.1)) + 2 (0.5 (x + 0.1) + 0.3)
  T3DLut expected;
  // The formula expands to 2x + 0.2 plus x + 0.7, which is 3x + 0.9.
  Affine(expected, 3.0f, 0.9f);
  // The chain reaches the value through several float steps and Affine through one multiply and
  // one add, so rounding may differ slightly.
  EXPECT_LT(MaxNodeDiff(result, expected), 1e-6);
}

// Both consumers of a changed shared input recompute, not only the first
// that reaches it, and the result is that of a fresh evaluation.
TEST(EffectChainEvaluation, EveryConsumerOfAChangedSharedInputRecomputes) {
  Diamond g, fresh;
  T3DLut result, expected;
  g.chain.Process(result, nullptr);
  g.a->Offset->SetValue(0.4f);
  g.chain.Process(result, nullptr);
  EXPECT_EQ(g.a->Calls, 2);
  EXPECT_EQ(g.b->Calls, 2);
  EXPECT_EQ(g.c->Calls, 2);
  EXPECT_EQ(g.d->Calls, 2);
  EXPECT_EQ(g.chain.ProcessedCount, 4);
  // This graph has no caches yet and gets the offset before its only pass, so stale data cannot
  // enter the expected LUT.
  fresh.a->Offset->SetValue(0.4f);
  fresh.chain.Process(expected, nullptr);
  // Both graphs do the same float operations in the same order, so no tolerance is needed.
  EXPECT_EQ(MaxNodeDiff(result, expected), 0.0);
}

TEST(EffectChainEvaluation, CycleIsReportedWithTheBlockNameAndStillYieldsALut) {
  LinearChain c(2);
  c.chain.Blocks[1].SetInput(1, 2);  // U0 reads U1, which reads U0
  ReportRecorder reports;
  T3DLut result;
  // The second pass shows that the cycle is reported again and that the first pass left nothing
  // behind to upset the next one.
  for (int pass = 0; pass < 2; ++pass) {
    reports.Clear();
    c.chain.Process(result, nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    // Evaluation starts at the output, block 2, goes to block 1 through input 1 and arrives at
    // block 2 again. The block reached twice is the one named, hence U1 and not U0.
    EXPECT_EQ(reports.Texts()[0], "Error! Circular graph found in TLUTEffectChain.ProcessBlock, U1");
    ASSERT_EQ(result.NumLevels, kLevels);
    // The marks that detect a cycle have to be back at 0 after the pass, even when a cycle cut it
    // short.
    for (const TLUTEffectBlock& b : c.chain.Blocks) EXPECT_EQ(b.Visited, 0);
  }
  // The cycle's entry delivered the identity: U1 (U0 (identity)).
  T3DLut expected;
  AfterU0U1(expected);
  EXPECT_LT(MaxNodeDiff(result, expected), 1e-6);
}

TEST(EffectChainEvaluation, SoloBlockIsAppliedEvenWhenInactiveAndStopsTheEvaluation) {
  LinearChain c(3);
  c.units[1]->Active->SetValue(0);
  // Block 2 holds U1, which was just switched off. Its one call below shows that solo overrides
  // Active, and U2's zero that nothing past the solo block runs.
  c.chain.SoloBlock = 2;
  T3DLut result;
  c.chain.Process(result, nullptr);
  EXPECT_EQ(c.Calls(), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(c.chain.ProcessedCount, 2);
  T3DLut expected;
  AfterU0U1(expected);
  EXPECT_LT(MaxNodeDiff(result, expected), 1e-6);
}

TEST(EffectChainEvaluation, MissingOutputBlockIsReportedAndLeavesTheResult) {
  LinearChain c(2);
  T3DLut result, marker;
  // Result and marker start with the same values, far from the identity, so that a write to the
  // result would show as a difference.
  Affine(result, 3.0f, 0.5f);
  Affine(marker, 3.0f, 0.5f);
  ReportRecorder reports;
  c.chain.OutputBlockIndex = -1;
  c.chain.Process(result, nullptr);
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{"Error in TLUTEffectChain.Process, OutputBlockIndex=-1"});
  EXPECT_EQ(MaxNodeDiff(result, marker), 0.0);
  EXPECT_EQ(c.Calls(), (std::vector<int>{0, 0}));
  reports.Clear();
  // The chain has blocks 0 to 2, so 7 is past the end, where -1 was before the start.
  c.chain.OutputBlockIndex = 7;
  c.chain.Process(result, nullptr);
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{"Error in TLUTEffectChain.Process, OutputBlockIndex=7"});
}

TEST(EffectChainEvaluation, BlockWithoutInputIsReported) {
  LinearChain c(2);
  // With its unit off, block 2 has only its input to pass on, and the next line takes that input
  // away.
  c.units[1]->Active->SetValue(0);
  c.chain.Blocks[2].SetInput(1, -1);
  ReportRecorder reports;
  T3DLut result;
  c.chain.Process(result, nullptr);
  // Contains looks for this one report and tolerates others from the same pass.
  EXPECT_TRUE(reports.Contains("Error in TLUTEffectChain.ProcessBlock(2) - no input: -1"));
}

TEST(EffectChainEvaluation, MaskBlockGetsItsThreeInputsAndAMaskOfTheCacheSize) {
  TLUTEffectChain chain(nullptr, nullptr);
  chain.InsertEffect(0, 0);
  AppendTestUnit<TAffineTestUnit>(chain, "A", 1.0f, 0.1f);
  AppendTestUnit<TAffineTestUnit>(chain, "B", 1.0f, 0.2f);
  TMaskTestUnit* mask = AppendTestUnit<TMaskTestUnit>(chain);
  // The default links of an appended mask: input 1 is the block right before it, inputs 2 and 3
  // the one before that.
  ASSERT_EQ(chain.Blocks[3].Input1, 2);
  ASSERT_EQ(chain.Blocks[3].Input2, 1);
  ASSERT_EQ(chain.Blocks[3].Input3, 1);
  // Moves input 3 away from input 2, so that the three LUT pointers differ and a swapped pair
  // would be noticed below.
  chain.Blocks[3].SetInput(3, 0);
  chain.SetLutSize(kLevels);
  T3DLut result;
  chain.Process(result, nullptr);
  ASSERT_EQ(mask->Calls, 1);
  EXPECT_EQ(mask->Seen, (std::vector<T3DLut*>{chain.Blocks[2].CacheLut.get(), chain.Blocks[1].CacheLut.get(),
                                              chain.Blocks[0].CacheLut.get(), chain.Blocks[3].MaskLut.get()}));
  EXPECT_EQ(mask->MaskLevels, kLevels);
}

TEST(EffectChainEvaluation, ColourModelChangeRecomputesTheUnitAndTheBlockBeforeIt) {
  LinearChain c(3);
  // U2 sits in block 3, so that block and its input, block 2, must become invalid, while block 1
  // stays valid.
  c.units[2]->ColorModel = lcsCustom;
  T3DLut result;
  c.chain.Process(result, nullptr);
  c.chain.InvalidateColorModelBlocks();
  EXPECT_EQ(c.chain.Blocks[1].CacheValid, 1);
  EXPECT_EQ(c.chain.Blocks[2].CacheValid, 0);
  EXPECT_EQ(c.chain.Blocks[3].CacheValid, 0);
  c.chain.Process(result, nullptr);
  EXPECT_EQ(c.Calls(), (std::vector<int>{1, 2, 2}));
}

// A new chroma scale changes what the masks measure: the mask block and the
// block it masks recompute, the blocks further up and the mask's sources do
// not.
TEST(EffectChainEvaluation, InvalidateMasksRecomputesMaskBlocksAndTheirFirstInputs) {
  TLUTEffectChain chain(nullptr, nullptr);
  chain.InsertEffect(0, 0);
  TAffineTestUnit* a = AppendTestUnit<TAffineTestUnit>(chain, "A", 1.0f, 0.1f);
  TAffineTestUnit* b = AppendTestUnit<TAffineTestUnit>(chain, "B", 1.5f, 0.0f);
  TMaskTestUnit* mask = AppendTestUnit<TMaskTestUnit>(chain);
  ASSERT_EQ(chain.Blocks[3].Input1, 2);
  // The mask's source is A in block 1, whose cache has to survive InvalidateMasks.
  ASSERT_EQ(chain.Blocks[3].Input2, 1);
  ASSERT_EQ(chain.OutputBlockIndex, 3);
  chain.SetLutSize(kLevels);
  T3DLut first, second;
  chain.Process(first, nullptr);
  ASSERT_EQ(a->Calls, 1);
  ASSERT_EQ(b->Calls, 1);
  ASSERT_EQ(mask->Calls, 1);

  chain.InvalidateMasks();
  EXPECT_EQ(chain.Blocks[1].CacheValid, 1);
  EXPECT_EQ(chain.Blocks[2].CacheValid, 0);
  EXPECT_EQ(chain.Blocks[3].CacheValid, 0);
  chain.Process(second, nullptr);
  // The masked block 2 and the mask block 3.
  EXPECT_EQ(chain.ProcessedCount, 2);
  EXPECT_EQ(a->Calls, 1);
  EXPECT_EQ(b->Calls, 2);
  EXPECT_EQ(mask->Calls, 2);
  // Nothing the test units work with has changed, so recomputing must give exactly the first
  // result.
  EXPECT_EQ(MaxNodeDiff(first, second), 0.0);

  // A chain without masks has nothing to recompute.
  LinearChain plain(3);
  T3DLut result;
  plain.chain.Process(result, nullptr);
  plain.chain.InvalidateMasks();
  plain.chain.Process(result, nullptr);
  EXPECT_EQ(plain.chain.ProcessedCount, 0);
  EXPECT_EQ(plain.Calls(), (std::vector<int>{1, 1, 1}));
}

TEST(EffectChainEvaluation, CacheInvalidation) {
  LinearChain c(3);
  T3DLut result;
  // Runs a pass and returns how many blocks it had to process, which shows how far the preceding
  // invalidation reached.
  auto recompute = [&] {
    c.chain.Process(result, nullptr);
    return c.chain.ProcessedCount;
  };
  recompute();
  // U1 is in block 2, so blocks 2 and 3 are redone; a null unit below resets the whole chain.
  c.chain.ResetCache(c.units[1]);
  EXPECT_EQ(recompute(), 2);
  c.chain.ResetCache(nullptr);
  EXPECT_EQ(recompute(), 3);
  // The last block has nothing after it, so just one block is redone.
  c.chain.InvalidateBlock(3);
  c.chain.InvalidateBlock(9);  // ignored
  EXPECT_EQ(recompute(), 1);
  // Block 1 is the first one with a unit of its own to compute, so everything after it follows.
  c.chain.ActiveBlock = 1;
  c.chain.InvalidateActiveBlock();
  EXPECT_EQ(recompute(), 3);
  c.chain.SetLutSize(kLevels);  // same size: nothing
  EXPECT_EQ(recompute(), 0);
  c.chain.SetLutSize(3);
  EXPECT_EQ(recompute(), 3);
  EXPECT_EQ(result.NumLevels, 3);

  ReportRecorder reports;
  // A unit that was never inserted into the chain, so the search for its block has to fail.
  TAffineTestUnit stray(nullptr, "Stray", 1, 0);
  c.chain.EffectUnitChange(&stray);
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{"TLUTEffectChain.EffectUnitChange: Failed to find block"});
}

TEST(EffectChainQueries, OnOneGraph) {
  // 0 > 1 > 2 > 3 (output), and a mask 4 reading 2, with 3 also reading 1 on input 2.
  TLUTEffectChain chain(nullptr, nullptr);
  chain.InsertEffect(0, 0);
  // The four units that follow become blocks 1 to 4 in the order of insertion, with type codes 7,
  // 13, 15 and 6.
  chain.InsertEffect(7, 999);
  chain.InsertEffect(13, 999);
  chain.InsertEffect(15, 999);
  chain.InsertEffect(6, 999);
  chain.Blocks[4].SetInput(1, 2);
  chain.OutputBlockIndex = 3;
  chain.Blocks[3].SetInput(2, 1);
  chain.Blocks[4].Hidden = 1;

  EXPECT_EQ(chain.GetUnit(5), nullptr);
  EXPECT_EQ(chain.IndexOfUnit(chain.GetUnit(2)), 2);
  EXPECT_EQ(chain.GetBlockOfUnit(chain.GetUnit(2)), &chain.Blocks[2]);
  EXPECT_EQ(chain.GetInput1Of(0), -1);
  EXPECT_EQ(chain.GetInput1Of(3), 2);
  // The record feeding input 1: block 3's is block 2; block 0 and blocks
  // outside the chain have none.
  EXPECT_EQ(chain.GetInputBlock(3), &chain.Blocks[2]);
  EXPECT_EQ(chain.GetInputBlock(4), &chain.Blocks[2]);
  EXPECT_EQ(chain.GetInputBlock(0), nullptr);
  EXPECT_EQ(chain.GetInputBlock(-1), nullptr);
  EXPECT_EQ(chain.GetInputBlock(5), nullptr);
  EXPECT_EQ(chain.GetUnitBefore(chain.GetUnit(2)), chain.GetUnit(1));
  EXPECT_EQ(chain.FindBlockFeedingFrom(1), 2);
  // Block 3 is the output and no block reads it.
  EXPECT_EQ(chain.FindBlockFeedingFrom(3), -1);
  EXPECT_EQ(chain.FindBlockWithInput2(1), 3);
  // Block 2 does have readers, but on input 1.
  EXPECT_EQ(chain.FindBlockWithInput2(2), -1);
  EXPECT_TRUE(chain.IsUpstream(1, 3));
  EXPECT_FALSE(chain.IsUpstream(3, 1));
  // A block does not count as upstream of itself.
  EXPECT_FALSE(chain.IsUpstream(3, 3));
  EXPECT_TRUE(chain.IsOnInput2Branch(3, 1));
  EXPECT_FALSE(chain.IsOnInput2Branch(3, 2));
  // Counts links back to the input block: 3 > 2 > 1 > 0 is three. With true the path leaves block
  // 3 through input 2, so 3 > 1 > 0 is two.
  EXPECT_EQ(chain.PathLength(3, false), 3);
  EXPECT_EQ(chain.PathLength(3, true), 2);
  EXPECT_EQ(chain.FindUnitOfType(13), chain.GetUnit(2));
  EXPECT_EQ(chain.FindBlockOfType(6), 4);
  EXPECT_EQ(chain.FindBlockOfType(17), -1);
  // Five blocks, one of them hidden.
  EXPECT_EQ(chain.CountShownBlocks(), 4);

  EXPECT_EQ(chain.GetActiveEffect(), nullptr);
  // 0 is also the type code of the input unit, so this value alone does not tell a caller whether
  // a unit is active.
  EXPECT_EQ(chain.GetActiveEffectType(), 0) << "no active unit";
  // Without an active block the flag reads as set; once block 2 is active it reflects that block's
  // UserFlag.
  EXPECT_TRUE(chain.GetActiveBlockFlag());
  chain.ActiveBlock = 2;
  EXPECT_EQ(chain.GetActiveEffect(), chain.GetUnit(2));
  EXPECT_EQ(chain.GetActiveEffectType(), 13);
  EXPECT_FALSE(chain.GetActiveBlockFlag());
  chain.SetActiveBlockFlag(true);
  EXPECT_EQ(chain.Blocks[2].UserFlag, 1);
  int activeChanges = 0;
  chain.OnActiveChange = [&](TControlledParameter*) { ++activeChanges; };
  chain.ActivateActiveEffect();
  // While the lock is set the second call must not reach the callback, so the count stays at 1.
  chain.UpdateLock = 1;
  chain.ActivateActiveEffect();
  EXPECT_EQ(activeChanges, 1);

  ReportRecorder reports;
  // Block 0 has no input, so there is no unit before it: the answer is null together with a
  // report.
  EXPECT_EQ(chain.GetUnitBefore(chain.GetUnit(0)), nullptr);
  EXPECT_EQ(reports.Texts(), std::vector<std::string>{"Error in TLUTEffectChain.GetUnitBefore - Unit not connected"});
}

// A new input on block 1 clears the editors' mark of having drawn its input.
TEST(EffectChainEvaluation, NewInput1OutputClearsTheUserFlag) {
  LinearChain c(2);
  T3DLut result;
  c.chain.Process(result, nullptr);
  c.chain.Blocks[2].UserFlag = 1;
  // This pass recomputes nothing, so the flag must survive it.
  c.chain.Process(result, nullptr);
  EXPECT_EQ(c.chain.Blocks[2].UserFlag, 1);
  // U0 feeds block 2, so the next pass gives that block a new input and drops its flag.
  c.units[0]->Offset->SetValue(0.3f);
  c.chain.Process(result, nullptr);
  EXPECT_EQ(c.chain.Blocks[2].UserFlag, 0);
}

}  // namespace
