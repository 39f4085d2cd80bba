/*
 * Checks the operations on source/target colour pair lists: merging duplicates, sorting, ordering
 * along the grey axis, finding conflicts and dropping or merging weak pairs. A pair is one index
 * shared by Source.I, Target.I and Neutral, so anything that moves or resizes one of the three
 * must keep the others in step. Tests load literal pairs through Fill, run an operation that may
 * change the images in place, then read single pixels or the row of target reds. Target alpha
 * carries the pair's weight, and a pair that is merged away or dropped stays in its slot with
 * alpha 0. Refusals are checked by the returned false and mostly also by the reported text.
 */
#include "matching/ColorPairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatchingTestSupport.h"
#include "base/ShowErrorMessage.h"
#include "platform/PlatformMessages.h"

using vantorel::test::MatchingReportRecorder;

namespace {

struct TPair {
  float SR, SG, SB, SA;
  float TR, TG, TB, TA;
  bool Neutral = false;
};

// Both images become one row of list.size() pixels, so pixel i is pair i. The flags are cleared
// first because they are appended; a test can therefore refill the same object, as the conflict
// test does.
void Fill(TColorPairs& pairs, const std::vector<TPair>& list) {
  TImage128::Realloc(pairs.Source.I, int32_t(list.size()), 1);
  TImage128::Realloc(pairs.Target.I, int32_t(list.size()), 1);
  pairs.Neutral.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    const TPair& p = list[i];
    PixelSetF(pairs.Source.I.Data[i], p.SR, p.SG, p.SB, p.SA);
    PixelSetF(pairs.Target.I.Data[i], p.TR, p.TG, p.TB, p.TA);
    pairs.Neutral.push_back(p.Neutral);
  }
}

// A grey pair: source level S, target level T.
TPair Grey(float s, float t, bool neutral = true, float weight = 1) { return {s, s, s, 1, t, t, t, weight, neutral}; }
// The fixed 1 : 0.5 : 0.2 channel ratio makes S and T change brightness only. Neutral keeps its
// default of false, and the weight lands in the target alpha while the source alpha stays 1.
TPair Colour(float s, float t, float weight = 1) { return {s, s * 0.5f, s * 0.2f, 1, t, t * 0.5f, t * 0.2f, weight}; }

// The target's red moved by D (an L1 distance of D).
TPair Nudged(TPair p, float d) {
  p.TR += d;
  return p;
}

std::vector<float> TargetReds(const TColorPairs& p) {
  std::vector<float> out;
  for (int64_t i = 0; i < p.Target.I.Size; ++i) out.push_back(p.Target.I.Data[i].R);
  return out;
}

}  // namespace

TEST(ColorPairs, AverageDuplicates) {
  MatchingReportRecorder reports;
  ResetErrorMessageSuppression();
  ScopedRecordingSink sink;
  struct Case {
    const char* What;
    std::vector<TPair> Pairs;
    bool Merged;
    bool Warned;
  };
  // The rows bracket the limits with two pairs each. A target step of 0.02 on a grey is an L1
  // distance of 0.06 and blocks the merge, while 0.005 on red alone does not. The warning starts
  // somewhere between source steps of 0.05 and 0.1.
  const Case cases[] = {
      {"targets 0.005 apart, same flag", {Grey(0.40f, 0.5f), Nudged(Grey(0.42f, 0.5f), 0.005f)}, true, false},
      {"targets 0.005 apart, other flag", {Grey(0.40f, 0.5f), Nudged(Grey(0.42f, 0.5f, false), 0.005f)}, false, false},
      {"sources 0.1 apart at luma 0.5", {Grey(0.45f, 0.5f), Grey(0.55f, 0.5f)}, true, true},
      {"sources 0.05 apart at luma 0.5", {Grey(0.475f, 0.5f), Grey(0.525f, 0.5f)}, true, false},
      {"targets 0.02 apart", {Grey(0.40f, 0.5f), Grey(0.40f, 0.52f)}, false, false},
      {"a black target is never merged into", {Grey(0.4f, 0.0f), Grey(0.4f, 0.0f)}, false, false},
  };
  for (const Case& c : cases) {
    TColorPairs pairs;
    Fill(pairs, c.Pairs);
    // The sink keeps collecting over all rows, so only growth from this baseline tells whether the
    // current row warned.
    const size_t before = sink->Count();
    ColorPairsAverageDuplicates(pairs.Source.I, pairs.Target.I, pairs.Neutral);
    EXPECT_EQ(pairs.Target.I.Data[1].A == 0, c.Merged) << c.What;
    EXPECT_EQ(sink->Count() > before, c.Warned) << c.What;
    if (c.Merged) {
      // The survivor is the plain mean of both sides: in the first row sources 0.40 and 0.42 give
      // 0.41, and target reds 0.5 and 0.505 give 0.5025.
      EXPECT_FLOAT_EQ(pairs.Source.I.Data[0].R, (c.Pairs[0].SR + c.Pairs[1].SR) / 2) << c.What;
      EXPECT_FLOAT_EQ(pairs.Target.I.Data[0].R, (c.Pairs[0].TR + c.Pairs[1].TR) / 2) << c.What;
      EXPECT_EQ(pairs.Source.I.Data[1].A, 0) << c.What;
    }
  }
  // An assertion that stops the test, since back() on an empty list below would be undefined. The
  // last request belongs to the only row that expects a warning.
  ASSERT_GE(sink->Count(), 1u);
  EXPECT_EQ(sink->Requests().back().Caption, "Warning");
  EXPECT_NE(sink->Texts().back().find("Patches 0 and 1\nSrc1: "), std::string::npos);
}

TEST(ColorPairs, OrderingsAndTheirSizeCheck) {
  MatchingReportRecorder reports;
  TColorPairs pairs;
  Fill(pairs, {Grey(0.1f, 0.7f), Colour(0.2f, 0.3f), Grey(0.3f, 0.3f), Grey(0.4f, 0.1f)});
  // The sorts of this test receive just the two images and so cannot carry the flags along. Code
  // that needs the flags in step has to use SortImage128PairsForTetrahedralization, which takes
  // them too.
  ASSERT_TRUE(SortImage128PairsByLuminance(pairs.Source.I, pairs.Target.I));
  // By target luma; equal keys keep their order, sources travel with targets.
  EXPECT_EQ(TargetReds(pairs), (std::vector<float>{0.1f, 0.3f, 0.3f, 0.7f}));
  EXPECT_FLOAT_EQ(pairs.Source.I.Data[0].R, 0.4f);
  ASSERT_TRUE(SortImage128PairsBySaturation(pairs.Source.I, pairs.Target.I));
  EXPECT_FLOAT_EQ(pairs.Target.I.Data[3].B, 0.06f);  // the coloured one last
  // The saturation sort left the coloured pair last, so this call has to move it: its maximum of
  // 0.3 belongs before the grey 0.7.
  ASSERT_TRUE(SortImage128PairsByMaximum(pairs.Source.I, pairs.Target.I, 0));
  EXPECT_EQ(TargetReds(pairs), (std::vector<float>{0.1f, 0.3f, 0.3f, 0.7f}));
  // The neutral flags stay where they were.
  EXPECT_EQ(pairs.Neutral, (std::vector<bool>{true, false, true, true}));

  struct Case {
    const char* Message;
    bool (*Sort)(TImage128&, TImage128&);
  };
  // One pointer type serves all rows; the captureless lambdas bind the extra argument of the
  // longer signatures. The last row expects the text of the plain luminance sort, although it
  // calls the combined one.
  const Case cases[] = {
      {"SortImage128PairsByMinimum error: Src.Size<>Dest.Size", SortImage128PairsByMinimum},
      {"SortImage128PairsBySaturation error: Src.Size<>Dest.Size", SortImage128PairsBySaturation},
      {"SortImage128PairsByLuminance error: Src.Size<>Dest.Size", SortImage128PairsByLuminance},
      {"SortImage128PairsByMaximum error: Src.Size<>Dest.Size",
       [](TImage128& a, TImage128& b) { return SortImage128PairsByMaximum(a, b, 1); }},
      {"SortImage128PairsByLuminance error: Src.Size<>Dest.Size",
       [](TImage128& a, TImage128& b) { return SortImage128PairsByLuminanceAndSaturation(a, b, 1); }},
  };
  for (const Case& c : cases) {
    TColorPairs five, six;
    // Both lists run downwards, so any ascending sort done before the size check would replace the
    // first values 0.5 and 0.6 tested below.
    Fill(five, {Grey(0.5f, 0.5f), Grey(0.4f, 0.4f), Grey(0.3f, 0.3f), Grey(0.2f, 0.2f), Grey(0.1f, 0.1f)});
    Fill(six,
         {Grey(0.6f, 0.6f), Grey(0.5f, 0.5f), Grey(0.4f, 0.4f), Grey(0.3f, 0.3f), Grey(0.2f, 0.2f), Grey(0.1f, 0.1f)});
    const size_t before = reports.Texts().size();
    EXPECT_FALSE(c.Sort(five.Source.I, six.Target.I));
    ASSERT_EQ(reports.Texts().size(), before + 1);
    EXPECT_EQ(reports.Texts().back(), c.Message);
    EXPECT_FLOAT_EQ(five.Source.I.Data[0].R, 0.5f);
    EXPECT_FLOAT_EQ(six.Target.I.Data[0].R, 0.6f);
  }
}

TEST(ColorPairs, TetrahedralizationOrder) {
  MatchingReportRecorder reports;
  // Without neutral flags: index order; light pairs (weight <= 0.5) dropped.
  TColorPairs plain;
  // The third pair weighs exactly 0.5, which pins the limit as inclusive: it goes, and three pairs
  // remain.
  Fill(plain, {Colour(0.9f, 0.9f), Colour(0.1f, 0.1f), Colour(0.5f, 0.5f, 0.5f), Colour(0.3f, 0.3f)});
  ASSERT_TRUE(SortImage128PairsForTetrahedralization(plain.Source.I, plain.Target.I, plain.Neutral));
  EXPECT_EQ(TargetReds(plain), (std::vector<float>{0.9f, 0.1f, 0.3f}));
  // Up the grey axis: each grey, then the colours darker than it in index order.
  TColorPairs mixed;
  // Grey 0.2 comes first with the 0.11 colour and the last pair, whose target red of -0.3 comes
  // back as 0.0. Grey 0.6 follows with 0.91 and 0.51. The 0.9 colour counts as darker than 0.6
  // despite its red, because its green and blue are only 0.45 and 0.18.
  Fill(mixed, {Colour(0.9f, 0.91f),
               Grey(0.6f, 0.6f),
               Colour(0.1f, 0.11f),
               Grey(0.2f, 0.2f),
               Colour(0.5f, 0.51f),
               {-0.2f, 0.1f, 0.1f, 1, -0.3f, 0.2f, 0.2f, 1, false}});
  ASSERT_TRUE(SortImage128PairsForTetrahedralization(mixed.Source.I, mixed.Target.I, mixed.Neutral));
  ASSERT_EQ(mixed.Target.I.Size, 6);
  EXPECT_EQ(TargetReds(mixed), (std::vector<float>{0.2f, 0.11f, 0.0f, 0.6f, 0.91f, 0.51f}));
  // Here the flags move with their pairs: the two greys now sit at 0 and 3.
  EXPECT_EQ(mixed.Neutral, (std::vector<bool>{true, false, false, true, false, false}));
  // Lists that do not pair up are refused and left alone.
  TColorPairs five, six;
  Fill(five, {Grey(0.5f, 0.5f), Grey(0.4f, 0.4f), Grey(0.3f, 0.3f), Grey(0.2f, 0.2f), Grey(0.1f, 0.1f)});
  Fill(six,
       {Grey(0.6f, 0.6f), Grey(0.5f, 0.5f), Grey(0.4f, 0.4f), Grey(0.3f, 0.3f), Grey(0.2f, 0.2f), Grey(0.1f, 0.1f)});
  EXPECT_FALSE(SortImage128PairsForTetrahedralization(five.Source.I, six.Target.I, six.Neutral));
  EXPECT_EQ(reports.Texts().back(), "SortImage128PairsForTetrahedralization error: Src.Size<>Dest.Size");
  EXPECT_EQ(five.Source.I.Size, 5);
  EXPECT_FLOAT_EQ(six.Target.I.Data[0].R, 0.6f);
  // The images now agree at 5 pixels and only the flag list is short, at 4, so this tests the flag
  // count separately.
  five.Neutral.pop_back();
  EXPECT_FALSE(SortImage128PairsForTetrahedralization(five.Source.I, five.Target.I, five.Neutral));
}

TEST(ColorPairs, MonotonyAndConflicts) {
  MatchingReportRecorder reports;
  TColorPairs up, down;
  Fill(up, {Grey(0.1f, 0.1f), Grey(0.2f, 0.2f), Grey(0.2f, 0.3f)});
  // Sorted by source these pairs would rise evenly; the check fails because it reads them in list
  // order, where the last step falls from 0.3 to 0.2.
  Fill(down, {Grey(0.1f, 0.1f), Grey(0.3f, 0.3f), Grey(0.2f, 0.2f)});
  EXPECT_TRUE(CheckColorPairsMonotonous(up.Source.I, up.Target.I));
  EXPECT_FALSE(CheckColorPairsMonotonous(down.Source.I, down.Target.I));
  TColorPairs four;
  Fill(four, {Grey(0.1f, 0.1f), Grey(0.1f, 0.1f), Grey(0.1f, 0.1f), Grey(0.1f, 0.1f)});
  EXPECT_FALSE(CheckColorPairsMonotonous(four.Source.I, up.Target.I));
  EXPECT_EQ(reports.Texts().back(), "CheckColorPairsMonotonous error: Src.Size<>Dest.Size");

  int64_t i = 0, j = 0;
  TColorPairs conflict;
  // Pair 1 is excluded: the conflict found is between 0 and 2.
  Fill(conflict, {Grey(0.5f, 0.5f), Grey(0.5005f, 0.7f, true, 0), Grey(0.501f, 0.6f), Grey(0.9f, 0.9f)});
  EXPECT_TRUE(FindConflictingPairs(conflict.Source.I, conflict.Target.I, i, j));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(j, 2);
  // Only the excluded pair 1 is still close to pair 0, as pair 2 moved its source from 0.501 to
  // 0.6.
  Fill(conflict, {Grey(0.5f, 0.5f), Grey(0.5005f, 0.7f, true, 0), Grey(0.6f, 0.6f)});
  EXPECT_FALSE(FindConflictingPairs(conflict.Source.I, conflict.Target.I, i, j));
  // The 0 from the earlier call is overwritten, so the index means a pair only after a true
  // result.
  EXPECT_EQ(i, -1);
}

TEST(ColorPairs, DropLowSaturatedAndMergeCloseNeutrals) {
  TColorPairs pairs;
  Fill(pairs, {Colour(0.5f, 0.8f),
               {0.5f, 0.45f, 0.45f, 1, 0.5f, 0.47f, 0.47f, 1, false},
               Grey(0.4f, 0.4f),
               {0.5f, 0.48f, 0.48f, 1, 0.5f, 0.49f, 0.49f, 1, true}});
  // A limit of 0 drops nothing. It has to run before the 0.5 call, because dropping changes the
  // same pairs for good.
  DropLowSaturatedPairs(pairs, 0);
  EXPECT_EQ(pairs.Target.I.Data[1].A, 1);
  DropLowSaturatedPairs(pairs, 0.5f);
  EXPECT_EQ(pairs.Target.I.Data[0].A, 1);
  EXPECT_EQ(pairs.Target.I.Data[1].A, 0);  // weakly coloured, not neutral
  EXPECT_EQ(pairs.Source.I.Data[1].A, 0);
  EXPECT_EQ(pairs.Target.I.Data[2].A, 1);  // neutral pairs always stay
  EXPECT_EQ(pairs.Target.I.Data[3].A, 1);

  TColorPairs greys;
  // The first two greys have source sums 0.90 and 0.96, which is within 0.1. Their target sums
  // 0.90 and 1.02 are further apart than that, yet they merge, so the source distance decides in
  // this call.
  Fill(greys, {Grey(0.30f, 0.3f), Grey(0.32f, 0.34f), Colour(0.31f, 0.9f), Grey(0.40f, 0.4f)});
  MergeCloseNeutralPairs(greys, true, 0.1f);
  EXPECT_FLOAT_EQ(greys.Source.I.Data[0].R, 0.31f);
  EXPECT_FLOAT_EQ(greys.Target.I.Data[0].R, 0.32f);
  EXPECT_EQ(greys.Source.I.Data[1].A, 0);
  EXPECT_EQ(greys.Source.I.Data[2].A, 1);  // not neutral
  EXPECT_EQ(greys.Source.I.Data[3].A, 1);  // sum 1.2 against 0.9: too far
}
