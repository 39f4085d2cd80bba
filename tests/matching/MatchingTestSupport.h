#pragma once
// Helpers of the matching tests: a report recorder and the folder of the
// ArgyllCMS reference chart files (Debian's argyll-ref, test input only).

#include <filesystem>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"

namespace vantorel::test {

inline std::vector<std::string>& MatchingReports() {
  static std::vector<std::string> reports;
  return reports;
}

// Collects the reports made while it lives.
class MatchingReportRecorder {
public:
  MatchingReportRecorder()
      : FPrevious(SetShowMessageProc([](const std::string& t) { MatchingReports().push_back(t); })) {
    MatchingReports().clear();
  }
  ~MatchingReportRecorder() { SetShowMessageProc(FPrevious); }
  MatchingReportRecorder(const MatchingReportRecorder&) = delete;
  MatchingReportRecorder& operator=(const MatchingReportRecorder&) = delete;
  const std::vector<std::string>& Texts() const { return MatchingReports(); }

private:
  TShowMessageProc FPrevious;
};

inline std::filesystem::path ArgyllRefFolder() { return "/usr/share/color/argyll/ref"; }

}  // namespace vantorel::test

#define VANTOREL_REQUIRE_ARGYLL(var, name)                                        \
  const std::filesystem::path var = ::vantorel::test::ArgyllRefFolder() / (name); \
  if (!std::filesystem::exists(var)) GTEST_SKIP() << "argyll-ref is not installed (" << (name) << ")"
