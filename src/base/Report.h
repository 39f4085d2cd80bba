#pragma once
// What went wrong while a routine read or wrote a file, kept for its caller
// instead of shown: each entry names the file and, for text formats, the
// line, and the caller decides whether the entries become boxes, part of its
// own error text or nothing. A report belongs to one caller and is filled on
// that caller's thread; nothing program-wide is swapped to collect it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"

struct TReportEntry {
  std::string File;  // empty when the failure concerns no file
  int64_t Line = 0;  // 1 for the first line; 0 for a binary format or the file as a whole
  std::string Text;  // the whole message, its place included
  // Shown even by the entry points whose caller asked for no messages: the
  // failures those have always shown.
  bool EvenWhenQuiet = false;
};

class TReport {
public:
  void Add(std::string file, int64_t line, std::string text, bool evenWhenQuiet = false);
  const std::vector<TReportEntry>& Entries() const { return FEntries; }
  bool Empty() const { return FEntries.empty(); }
  // Every entry's text in the order they came, one a line.
  std::string Text() const;
  // Hands each entry's text in turn to Show (the report procedure, a plain
  // box). Quiet: only the entries marked EvenWhenQuiet.
  void HandTo(TShowMessageProc show, bool quiet = false) const;

private:
  std::vector<TReportEntry> FEntries;
};

// Text, then " at line N" when Line is above 0, then ": " and Detail when
// there is one: the form of every message that says where in a text file
// something failed.
std::string TextAtLine(const std::string& text, int64_t line, const std::string& detail = {});
