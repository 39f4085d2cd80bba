#include "base/StreamEndWatch.h"

// The watch keeps no bytes of its own: a look-ahead is the source's, so
// looking at the end (is there more?) is not a read past it.
TStreamEndWatch::int_type TStreamEndWatch::underflow() { return FSource.sgetc(); }

TStreamEndWatch::int_type TStreamEndWatch::uflow() {
  const int_type c = FSource.sbumpc();
  if (traits_type::eq_int_type(c, traits_type::eof())) FEndReached = true;
  return c;
}

std::streamsize TStreamEndWatch::xsgetn(char* dest, std::streamsize count) {
  const std::streamsize got = FSource.sgetn(dest, count);
  if (got < count) FEndReached = true;
  return got;
}

std::streamsize TStreamEndWatch::showmanyc() { return FSource.in_avail(); }

TStreamEndWatch::int_type TStreamEndWatch::pbackfail(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return FSource.sungetc();
  return FSource.sputbackc(traits_type::to_char_type(c));
}

TStreamEndWatch::pos_type TStreamEndWatch::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  return FSource.pubseekoff(offset, dir, which);
}

TStreamEndWatch::pos_type TStreamEndWatch::seekpos(pos_type pos, std::ios_base::openmode which) {
  return FSource.pubseekpos(pos, which);
}

void NoteReadPastEnd(std::istream& stream) {
  if (auto* watch = dynamic_cast<TStreamEndWatch*>(stream.rdbuf())) watch->NoteEndReached();
}
