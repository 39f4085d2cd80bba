#pragma once
// Files that must not outlive the program (the window's command socket, the
// temporary file of a write not yet in place): each is removed when the
// program is ended by a termination signal (SIGTERM, SIGINT, SIGHUP), which
// then ends the program as it would have without. A signal the program was
// started to ignore (SIGHUP under nohup) stays ignored.
//
// The handler may touch nothing that allocates or locks, so the names live
// in a fixed table; a file that finds the table full (more writes at once
// than any run makes) is not armed, and its owner still removes it the
// ordinary way.

#include <filesystem>

// Arms the removal of File while it lives. Arm a file before it is made, so
// that a signal the moment after it appears still takes it away; the file
// goes away the ordinary way (removed, or renamed into place) before this
// does.
class TRemovedOnTermination {
public:
  explicit TRemovedOnTermination(const std::filesystem::path& file);
  ~TRemovedOnTermination();
  TRemovedOnTermination(const TRemovedOnTermination&) = delete;
  TRemovedOnTermination& operator=(const TRemovedOnTermination&) = delete;
  // False when the path is empty or too long to keep, or the table is full.
  bool Armed() const { return FSlot >= 0; }

private:
  int FSlot = -1;
};
