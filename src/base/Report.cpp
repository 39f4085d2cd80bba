#include "base/Report.h"

#include <utility>

void TReport::Add(std::string file, int64_t line, std::string text, bool evenWhenQuiet) {
  FEntries.push_back({std::move(file), line, std::move(text), evenWhenQuiet});
}

std::string TReport::Text() const {
  std::string all;
  for (const TReportEntry& entry : FEntries) {
    if (!all.empty()) all += '\n';
    all += entry.Text;
  }
  return all;
}

void TReport::HandTo(TShowMessageProc show, bool quiet) const {
  if (!show) return;
  for (const TReportEntry& entry : FEntries)
    if (!quiet || entry.EvenWhenQuiet) show(entry.Text);
}

std::string TextAtLine(const std::string& text, int64_t line, const std::string& detail) {
  std::string out = text;
  if (line > 0) out += " at line " + std::to_string(line);
  if (!detail.empty()) out += ": " + detail;
  return out;
}
