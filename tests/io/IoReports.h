#pragma once
// The file layer's tests read what a routine reported through the report
// procedure.

#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"

namespace vantorel::test {

// Collects the reports made while it lives.
class IoReportRecorder {
public:
  IoReportRecorder() : FPrevious(SetShowMessageProc([](const std::string& t) { Store().push_back(t); })) {
    Store().clear();
  }
  ~IoReportRecorder() { SetShowMessageProc(FPrevious); }
  IoReportRecorder(const IoReportRecorder&) = delete;
  IoReportRecorder& operator=(const IoReportRecorder&) = delete;
  const std::vector<std::string>& Texts() const { return Store(); }

private:
  static std::vector<std::string>& Store() {
    static std::vector<std::string> reports;
    return reports;
  }
  TShowMessageProc FPrevious;
};

}  // namespace vantorel::test
