#pragma once
// Helpers shared by the pipeline tests: a recorder of reports and byte helpers.

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"

namespace vantorel::test {

// Captures every text sent to the report procedure while it lives.
class ReportRecorder {
public:
  ReportRecorder() : FPrevious(SetShowMessageProc(&Record)) { Texts().clear(); }
  ~ReportRecorder() { SetShowMessageProc(FPrevious); }
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  bool Contains(const std::string& part) const {
    for (const auto& t : Texts())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  size_t Count() const { return Texts().size(); }
  void Clear() { Texts().clear(); }

private:
  static void Record(const std::string& text) { Texts().push_back(text); }
  TShowMessageProc FPrevious;
};

inline std::string LE32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline std::string LEFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return LE32(bits);
}

inline uint32_t ReadLE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

}  // namespace vantorel::test
