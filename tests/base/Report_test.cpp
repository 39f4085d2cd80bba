#include "base/Report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gShown;
void Record(const std::string& text) { gShown.push_back(text); }

struct AtLineCase {
  int64_t Line;
  const char* Detail;
  const char* Expected;
};

class TextAtLineTest : public ::testing::TestWithParam<AtLineCase> {};

// The place comes after the quoted text, so a message a caller matches by
// its beginning still matches; no line and no detail leave the text alone.
TEST_P(TextAtLineTest, PutsThePlaceAfterTheText) {
  const AtLineCase c = GetParam();
  EXPECT_EQ(TextAtLine("CUBE Import - Corrupt file: a.cube", c.Line, c.Detail), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, TextAtLineTest,
    ::testing::Values(AtLineCase{12, "value x is not a number", "CUBE Import - Corrupt file: a.cube at line 12: value x is not a number"},
                      AtLineCase{1, "", "CUBE Import - Corrupt file: a.cube at line 1"},
                      AtLineCase{0, "no data", "CUBE Import - Corrupt file: a.cube: no data"},
                      AtLineCase{0, "", "CUBE Import - Corrupt file: a.cube"}));

TEST(Report, KeepsEntriesInOrderAndHandsThemOnAsAsked) {
  TReport report;
  EXPECT_TRUE(report.Empty());
  EXPECT_EQ(report.Text(), "");
  report.Add("a.3dl", 4, "first");
  report.Add("a.3dl", 0, "second\nof two lines", true);
  report.Add("", 0, "third");
  ASSERT_EQ(report.Entries().size(), 3u);
  EXPECT_EQ(report.Entries()[0].File, "a.3dl");
  EXPECT_EQ(report.Entries()[0].Line, 4);
  EXPECT_EQ(report.Text(), "first\nsecond\nof two lines\nthird");

  gShown.clear();
  report.HandTo(&Record);
  EXPECT_EQ(gShown, (std::vector<std::string>{"first", "second\nof two lines", "third"}));
  gShown.clear();
  report.HandTo(&Record, true);
  EXPECT_EQ(gShown, std::vector<std::string>{"second\nof two lines"});
  report.HandTo(nullptr);  // nowhere to hand them: nothing happens
}

}  // namespace
