#pragma once
// Tells a stream cut short from a damaged one. A reader puts a
// TStreamEndWatch over the stream buffer it reads and reads through it: every
// read, look-ahead and seek goes on to that buffer, and the watch notes a
// read that asked for bytes past the last one. Readers that refuse a length
// the stream cannot hold before reading it (so that a damaged length never
// allocates) tell the watch themselves with NoteReadPastEnd.

#include <ios>
#include <istream>
#include <streambuf>

class TStreamEndWatch final : public std::streambuf {
public:
  explicit TStreamEndWatch(std::streambuf& source) : FSource(source) {}
  // Whether a read since the watch was made needed bytes past the end.
  bool EndReached() const { return FEndReached; }
  void NoteEndReached() { FEndReached = true; }

protected:
  int_type underflow() override;
  int_type uflow() override;
  std::streamsize xsgetn(char* dest, std::streamsize count) override;
  std::streamsize showmanyc() override;
  int_type pbackfail(int_type c) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  std::streambuf& FSource;
  bool FEndReached = false;
};

// Tells the watch that Stream reads through, when it has one, that a read
// needed bytes past the end.
void NoteReadPastEnd(std::istream& stream);
