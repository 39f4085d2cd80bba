#include "app/document/UpdateCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TReplyCase {
  std::string Reply;
  float Version;
};

TEST(UpdateCheck, ReplyVersionIsTheNumberAfterTheFirstMarker) {
  const TReplyCase cases[] = {
      {"x\xF8" "1.60", 1.60f},
      {"x\xC3\xB8" "1.60", 1.60f},               // the marker in UTF-8
      {"https://h/checkupdate.php\xF8" "1.55\r\n", 1.55f},  // as the HTTP worker's text mode delivers it
      {"1.54", 1.54f},
      {"a\xF8" "b\xF8" "2.0", 0.0f},             // only the first marker counts
      {"\xF8" "1.5.7", 1.5f},                    // one point only
      {"", 0.0f},
      {"0.5", 0.5f},
      {"HTTP Error 404", 0.0f},
      {"\xF8", 0.0f},
      {"\xF8.", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reply);
    EXPECT_FLOAT_EQ(UpdateReplyVersion(c.Reply), c.Version);
  }
}

TEST(UpdateCheck, OnlyHttpsAddressesMakeARequest) {
  EXPECT_EQ(UpdateCheckUrl("https://updates.example.org"), "https://updates.example.org/checkupdate.php");
  EXPECT_EQ(UpdateCheckUrl("https://updates.example.org/v/"), "https://updates.example.org/v/checkupdate.php");
  EXPECT_EQ(UpdateCheckUrl("http://updates.example.org"), "");
  EXPECT_EQ(UpdateCheckUrl(""), "");
  EXPECT_EQ(UpdateCheckUrl("https://"), "");
  EXPECT_EQ(UpdateCheckUrl("ftp://x/"), "");
}

TEST(UpdateCheck, DateTimeCountsDaysSince1899) {
  // 2020-01-01 is day 43831; the clock of this machine is past it.
  EXPECT_GT(DateTimeNow(), 43831.0);
  EXPECT_LT(DateTimeNow(), 43831.0 + 365.0 * 200);
}

}  // namespace
