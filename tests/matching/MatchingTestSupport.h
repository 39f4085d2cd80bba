#pragma once
// Helpers of the matching tests: a report recorder and the folder of the
// ArgyllCMS reference chart files (Debian's argyll-ref, test input only).

#include <filesystem>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"
#include "matching/ChartReferenceFiles.h"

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

// Points the chart templates at another reference folder while it lives.
class ScopedChartReferenceFolder {
public:
  explicit ScopedChartReferenceFolder(const std::filesystem::path& folder)
      : FPrevious(SetChartReferenceFolder(folder)) {}
  ~ScopedChartReferenceFolder() { SetChartReferenceFolder(FPrevious); }
  ScopedChartReferenceFolder(const ScopedChartReferenceFolder&) = delete;
  ScopedChartReferenceFolder& operator=(const ScopedChartReferenceFolder&) = delete;

private:
  std::filesystem::path FPrevious;
};

}  // namespace vantorel::test

#define VANTOREL_REQUIRE_ARGYLL(var, name)                                        \
  const std::filesystem::path var = ::vantorel::test::ArgyllRefFolder() / (name); \
  if (!std::filesystem::exists(var)) GTEST_SKIP() << "argyll-ref is not installed (" << (name) << ")"
