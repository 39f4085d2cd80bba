/*
 * Keeps the lattice's storage, bounds and starting layout, and streams it as a "DGRD" block.
 * Resizing goes through SetSize, which keeps Dots, StartDots and Labels the same shape; the
 * Initialize methods call it, then lay the dots out between the current bounds, so bounds and size
 * must be set first. Saving writes tagged header values followed by raw dot records. Loading
 * parses the same sequence into a scratch lattice and commits it through the ordinary setters only
 * when the whole block has been read. Bounds setters report to OnBoundsChange, while loading and
 * NotifyChange report to OnChange.
 */
#include "pipeline/Envelope2DDots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "base/StreamBytes.h"

using vantorel::detail::GetInt32LE;
using vantorel::detail::GetUInt16LE;
using vantorel::detail::WriteInt16LE;
using vantorel::detail::WriteInt32LE;
using vantorel::detail::WriteUInt16LE;

// ---------------------------------------------------------------- TDotPoint

int32_t TDotPoint::Distance() const {
  // The squares are summed in 64 bits: a coordinate of 50000 already squares to 2,500,000,000,
  // which does not fit in int32_t.
  const int64_t sq = int64_t(X) * X + int64_t(Y) * Y;
  return RoundHalfEven<int32_t>(std::sqrt(static_cast<double>(sq)));
}

float TDotPoint::Angle() const {
  // X comes first, so the angle is 0 on +Y: (0, 100) gives 0 and (100, 0) gives pi/2.
  return static_cast<float>(std::atan2(static_cast<double>(X), static_cast<double>(Y)));
}

void TDotPoint::Rotate(float A) {
  const double c = std::cos(static_cast<double>(A));
  const double s = std::sin(static_cast<double>(A));
  // Both old coordinates are taken before either is written, since each result needs both. With A
  // = pi/2, (0, 100) becomes (-100, 0), so Angle() goes from 0 to -pi/2.
  const double x = X, y = Y;
  X = RoundHalfEven<int32_t>(c * x - s * y);
  Y = RoundHalfEven<int32_t>(x * s + y * c);
}

// Rotate subtracts its argument from the angle, so passing Angle() - A leaves exactly A, up to the
// rounding of the coordinates.
void TDotPoint::SetAngle(float A) { Rotate(Angle() - A); }

void TDotPoint::SetDistance(float D) {
  const double r = std::sqrt(double(X) * X + double(Y) * Y);
  // A dot at the origin has no direction to stretch along and stays there; the test also avoids a
  // division by zero. Otherwise (30, 40) with D = 100 has r = 50 and becomes (60, 80).
  if (r > 0.001) {
    const double x = X, y = Y;
    X = RoundHalfEven<int32_t>(x / r * D);
    Y = RoundHalfEven<int32_t>(y / r * D);
  }
}

void TDotPoint::Scale(float K) {
  const double x = X, y = Y;
  X = RoundHalfEven<int32_t>(x * K);
  Y = RoundHalfEven<int32_t>(double(K) * y);
}

void DotToRecord(const TDotPoint& dot, char (&record)[kDotRecordBytes]) {
  std::memcpy(record, &dot, 46);
  // MarkColor is copied separately because two padding bytes precede it in memory but not in the
  // record.
  std::memcpy(record + 46, &dot.MarkColor, 4);
}

void RecordToDot(const char (&record)[kDotRecordBytes], TDotPoint& dot) {
  // Fields are overwritten byte for byte, so whatever the record holds for Pinned, Enabled, U and
  // the rest replaces the dot's own values. The cast to void* states that the raw copy into a
  // class with member initialisers is intended.
  std::memcpy(static_cast<void*>(&dot), record, 46);
  std::memcpy(&dot.MarkColor, record + 46, 4);
}

// Pinned, Selected, Enabled, U and V of the destination are left as they were.
void CopyPosition(TDotPoint& dest, const TDotPoint& source) {
  dest.X = source.X;
  dest.Y = source.Y;
  dest.Z = source.Z;
  dest.Color = source.Color;
}

// --------------------------------------------------------- size and bounds

namespace {

template <class T>
void Resize2D(std::vector<std::vector<T>>& a, int32_t cols, int32_t rows) {
  // Elements whose column and row still exist keep their values; added ones are value-initialised.
  // Negative sizes count as zero.
  a.resize(static_cast<size_t>(std::max(cols, 0)));
  for (auto& column : a) column.resize(static_cast<size_t>(std::max(rows, 0)));
}

}  // namespace

void T2DEnvelopeDots::SetSize(int32_t ACols, int32_t ARows) {
  ACols = std::max(ACols, 0);
  ARows = std::max(ARows, 0);
  // The counts are stored before the early return below, so they are set even when the arrays
  // already fit.
  Rows = ARows;
  Cols = ACols;
  const bool same = static_cast<int32_t>(Dots.size()) == ACols &&
                    std::all_of(Dots.begin(), Dots.end(), [&](const std::vector<TDotPoint>& c) {
                      return static_cast<int32_t>(c.size()) == ARows;
                    });
  // With an unchanged shape nothing else is touched: modes, the edit position and the dots'
  // Enabled, U and V survive. Callers rely on this to call SetSize freely.
  if (same && static_cast<int32_t>(StartDots.size()) == ACols && static_cast<int32_t>(Labels.size()) == ACols) return;
  // These modes and the edit position belong to the old shape, so a real resize drops them; -1
  // means no dot is being edited.
  PatternMode = false;
  PinAllMode = false;
  EditCol = EditRow = -1;
  Resize2D(Dots, ACols, ARows);
  Resize2D(StartDots, ACols, ARows);
  Resize2D(Labels, ACols, ARows);
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      // After a real resize every dot is switched on, including those that were disabled before.
      // Positions are not recomputed here: surviving dots keep theirs and new ones sit at 0, 0
      // until an Initialize method or a copy places them.
      d.Enabled = 1;
      StartDots[i][j].Enabled = 1;
      // Normalised lattice coordinate: with 5 columns, column 1 gets 1 / 4 = 0.25. A single column
      // gets 0, which avoids dividing by zero.
      d.U = Cols < 2 ? 0.0f : static_cast<float>(double(i) / (Cols - 1));
      d.V = Rows < 2 ? 0.0f : static_cast<float>(double(j) / (Rows - 1));
    }
}

void T2DEnvelopeDots::ResizeSavedSelection() {
  // Only the upper end is limited, so the -1 left by a real resize stays -1.
  if (EditCol >= Cols) EditCol = Cols - 1;
  if (EditRow >= Rows) EditRow = Rows - 1;
  Resize2D(SavedSelection, Cols, Rows);
}

void T2DEnvelopeDots::SetNumberOfDotsRow(int32_t N) {
  // Unlike the column setter this has no early return, so SavedSelection is refitted on every
  // call, even when the row count does not change.
  SetSize(Cols, std::max(N, 1));
  ResizeSavedSelection();
}

void T2DEnvelopeDots::SetNumberOfDotsCol(int32_t N) {
  if (N == Cols) return;
  SetSize(std::max(N, 1), Rows);
  ResizeSavedSelection();
}

void T2DEnvelopeDots::SetMinX(int32_t Value) {
  // Setting the value already held fires no event. The other three bounds setters work the same
  // way.
  if (Value == MinX) return;
  MinX = Value;
  if (OnBoundsChange) OnBoundsChange(this);
}

void T2DEnvelopeDots::SetMinY(int32_t Value) {
  if (Value == MinY) return;
  MinY = Value;
  if (OnBoundsChange) OnBoundsChange(this);
}

void T2DEnvelopeDots::SetMaxX(int32_t Value) {
  if (Value == MaxX) return;
  MaxX = Value;
  if (OnBoundsChange) OnBoundsChange(this);
}

void T2DEnvelopeDots::SetMaxY(int32_t Value) {
  if (Value == MaxY) return;
  MaxY = Value;
  if (OnBoundsChange) OnBoundsChange(this);
}

void T2DEnvelopeDots::SetBounds(int32_t AMinX, int32_t AMinY, int32_t AMaxX, int32_t AMaxY) {
  // Each bound that differs fires its own OnBoundsChange, up to four in all, and a handler called
  // for an early one still sees the old values of the later ones.
  SetMinX(AMinX);
  SetMinY(AMinY);
  SetMaxX(AMaxX);
  SetMaxY(AMaxY);
}

void T2DEnvelopeDots::Assign(const T2DEnvelopeDots& Source) {
  if (&Source == this) return;
  // The bounds go through the setters, so this lattice's own OnBoundsChange may fire, and it does
  // so before the dots are copied. OnChange is not called.
  SetMinX(Source.MinX);
  SetMinY(Source.MinY);
  SetMaxX(Source.MaxX);
  SetMaxY(Source.MaxY);
  Circular = Source.Circular;
  // Must precede the copy loop, which indexes the arrays by the new Cols and Rows.
  SetSize(Source.Cols, Source.Rows);
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      Dots[i][j] = Source.Dots[i][j];
      StartDots[i][j] = Source.StartDots[i][j];
    }
}

void T2DEnvelopeDots::InitializeRectangular(bool SetEnabled) {
  Circular = false;
  SetSize(Cols, Rows);
  // Intervals are one fewer than dots: bounds of -1000..1000 with 5 columns give a step of 500, so
  // column 1 lands at -500 and column 4 exactly on MaxX.
  const double stepX = Cols > 1 ? double(MaxX - MinX) / (Cols - 1) : double(MaxX - MinX);
  const double stepY = Rows > 1 ? double(MaxY - MinY) / (Rows - 1) : double(MaxY - MinY);
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      // A lone column or row goes midway between the bounds instead of on the minimum.
      d.X = Cols == 1 ? (MinX + MaxX) / 2 : RoundHalfEven<int32_t>(stepX * i + MinX);
      d.Y = Rows == 1 ? (MinY + MaxY) / 2 : RoundHalfEven<int32_t>(j * stepY + MinY);
      d.Z = 0;
      d.Pinned = 0;
      d.Selected = 0;
      if (SetEnabled) d.Enabled = 1;
    }
  if (Cols >= 1 && Rows >= 1)
    for (int32_t i : {0, Cols - 1})
      for (int32_t j : {0, Rows - 1}) Dots[i][j].Pinned = 1;
  // Runs last so that the start dots also receive the pins and the cleared brightness and
  // selection.
  StoreStart();
}

void T2DEnvelopeDots::InitializeCircular(bool SetEnabled) {
  // The shape flag is set before the size check, so it stays set even when an empty lattice is
  // reported and left without a layout.
  Circular = true;
  SetSize(Cols, Rows);
  if (Cols < 1 || Rows < 1) {
    ShowMessageAppend("Exception in T2DEnvelopeDots.InitializeCircular: Rows=" + std::to_string(Rows) +
                      " Cols=" + std::to_string(Cols));
    return;
  }
  const double halfW = double(MaxX - MinX) / 2;
  const double halfH = double(MaxY - MinY) / 2;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      // Spokes divide the full turn by Cols, not Cols - 1, because the last spoke neighbours the
      // first. With 4 columns, column 1 has A = pi/2 and its outer dot lands at (1000, 0) for
      // bounds of -1000..1000.
      const float A = static_cast<float>(i * 2 * std::numbers::pi / Cols);
      // A single ring has no radius to spread over: it stays at the centre.
      const float F = Rows > 1 ? static_cast<float>(double(j) / (Rows - 1)) : 0.0f;
      TDotPoint& d = Dots[i][j];
      d.X = RoundHalfEven<int32_t>(std::sin(double(A)) * F * halfW) + (MaxX + MinX) / 2;
      d.Y = RoundHalfEven<int32_t>(std::cos(double(A)) * F * halfH) + (MinY + MaxY) / 2;
      // Only X and Y are stored as the start here; the other fields of the start dots keep their
      // values.
      StartDots[i][j].X = d.X;
      StartDots[i][j].Y = d.Y;
      d.Z = 0;
      // The centre and outer rings are pinned on every spoke, leaving the rings between them free
      // to be recomputed.
      d.Pinned = (j == 0 || j == Rows - 1) ? 1 : 0;
      d.Selected = 0;
      if (SetEnabled) d.Enabled = 1;
    }
  for (int32_t i : {0, Cols - 1})
    for (int32_t j : {0, Rows - 1}) Dots[i][j].Pinned = 1;
}

void T2DEnvelopeDots::Reinitialize() {
  if (Circular)
    InitializeCircular(true);
  else
    InitializeRectangular(true);
}

// Copies whole dots, flags and brightness included, whereas CopyPositionsToStart leaves the start
// dots' Z, Pinned, Selected and Enabled alone.
void T2DEnvelopeDots::StoreStart() {
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) StartDots[i][j] = Dots[i][j];
}

void T2DEnvelopeDots::CopyPositionsToStart() {
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const TDotPoint& d = Dots[i][j];
      TDotPoint& s = StartDots[i][j];
      s.X = d.X;
      s.Y = d.Y;
      s.Color = d.Color;
      s.U = d.U;
      s.V = d.V;
    }
}

void T2DEnvelopeDots::NotifyChange() {
  // The sender is null here, unlike in OnBoundsChange, so an OnChange handler must not dereference
  // it.
  if (OnChange) OnChange(nullptr);
}

// -------------------------------------------------------------- the stream

namespace {

// One of these bytes precedes each integer or string in the header; for a boolean the tag is
// itself the value.
enum : uint8_t {
  kTagInt8 = 0x02,
  kTagInt16 = 0x03,
  kTagInt32 = 0x04,
  kTagString8 = 0x06,
  kTagFalse = 0x08,
  kTagTrue = 0x09,
  kTagLString8 = 0x0C,
  kTagWString = 0x12,
  kTagUtf8String = 0x14,
};

void PutBytes(std::ostream& s, const void* p, size_t n) {
  s.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

void WriteTaggedInt(std::ostream& s, int32_t v) {
  // The narrowest form that holds the value is used: 50 takes two bytes (02 32), 1000 takes three
  // (03 E8 03). The reader accepts any of the three widths for any integer.
  if (v >= -128 && v <= 127) {
    s.put(static_cast<char>(kTagInt8));
    s.put(static_cast<char>(v));
  } else if (v >= -32768 && v <= 32767) {
    s.put(static_cast<char>(kTagInt16));
    WriteInt16LE(s, static_cast<int16_t>(v));
  } else {
    s.put(static_cast<char>(kTagInt32));
    WriteInt32LE(s, v);
  }
}

// The 8-bit string forms use ISO 8859-1 as their code page: plain ASCII is
// the same in every code page, and any other character goes out as UTF-8.
void WriteTaggedString(std::ostream& s, const std::string& text) {
  const std::u16string w = UTF8ToUTF16(text);
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Compares the UTF-8 length with the UTF-16 length in bytes and takes the wide form unless UTF-8
  // is strictly shorter. "abc" is 3 against 6 and stays narrow; two Cyrillic letters are 4 against
  // 4 and go out wide, as does empty text.
  if (!text.empty() && text.size() < 2 * w.size()) {
    if (!ascii) {
      s.put(static_cast<char>(kTagUtf8String));
      WriteInt32LE(s, static_cast<int32_t>(text.size()));
      PutBytes(s, text.data(), text.size());
    } else if (text.size() <= 255) {
      s.put(static_cast<char>(kTagString8));
      s.put(static_cast<char>(text.size()));
      PutBytes(s, text.data(), text.size());
    } else {
      s.put(static_cast<char>(kTagLString8));
      WriteInt32LE(s, static_cast<int32_t>(text.size()));
      PutBytes(s, text.data(), text.size());
    }
    return;
  }
  s.put(static_cast<char>(kTagWString));
  // The count is in 16-bit units, not bytes; the reader doubles it.
  WriteInt32LE(s, static_cast<int32_t>(w.size()));
  for (char16_t unit : w) WriteUInt16LE(s, static_cast<uint16_t>(unit));
}

// Reads tagged values; the first failure (end of data or a wrong tag)
// sticks, and every later read returns a neutral value.
class TTaggedReader {
public:
  explicit TTaggedReader(std::istream& s) : FStream(s) {}
  bool Ok() const { return FOk; }
  void Fail() { FOk = false; }

  bool Raw(void* p, size_t n) {
    if (!FOk) return false;
    FStream.read(static_cast<char*>(p), static_cast<std::streamsize>(n));
    // A short read is detected by the byte count and may leave part of the buffer filled, so
    // results must not be used before Ok() has been checked.
    if (static_cast<size_t>(FStream.gcount()) != n) FOk = false;
    return FOk;
  }
  uint8_t Byte() {
    uint8_t b = 0;
    Raw(&b, 1);
    return b;
  }
  int32_t Int() {
    const uint8_t tag = Byte();
    if (!FOk) return 0;
    switch (tag) {
      case kTagInt8: {
        char v = 0;
        Raw(&v, 1);
        return static_cast<int8_t>(v);
      }
      case kTagInt16: {
        char v[2] = {};
        Raw(v, 2);
        return static_cast<int16_t>(GetUInt16LE(v));
      }
      case kTagInt32: {
        char v[4] = {};
        Raw(v, 4);
        return GetInt32LE(v);
      }
      default:
        FOk = false;
        return 0;
    }
  }
  // Byte() has to be evaluated first so that FOk reflects this very read. Any byte other than
  // kTagTrue yields false without failing the reader.
  bool Boolean() { return Byte() == kTagTrue && FOk; }
  // The text is read in pieces, so a corrupt length cannot make us
  // allocate more than the stream actually holds.
  std::string String() {
    const uint8_t tag = Byte();
    if (!FOk) return {};
    int64_t count = 0;
    size_t unit = 1;
    switch (tag) {
      case kTagString8:
        count = Byte();
        break;
      case kTagLString8:
      case kTagUtf8String: {
        char n[4] = {};
        Raw(n, 4);
        count = GetInt32LE(n);
        break;
      }
      case kTagWString: {
        char n[4] = {};
        Raw(n, 4);
        count = GetInt32LE(n);
        unit = 2;
        break;
      }
      default:
        FOk = false;
        return {};
    }
    // A negative length is refused before the conversion to size_t could turn it into a huge one.
    if (!FOk || count < 0) {
      FOk = false;
      return {};
    }
    std::string bytes;
    const size_t total = static_cast<size_t>(count) * unit;
    while (FOk && bytes.size() < total) {
      const size_t piece = std::min<size_t>(total - bytes.size(), 65536);
      const size_t at = bytes.size();
      bytes.resize(at + piece);
      Raw(bytes.data() + at, piece);
    }
    if (!FOk) return {};
    std::string out;
    if (tag == kTagWString) {
      std::u16string units(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(GetUInt16LE(&bytes[2 * i]));
      out = UTF16ToUTF8(units);
    } else if (tag == kTagUtf8String) {
      out = bytes;
    } else {
      // Each byte is taken as the code point of the same number, so E9 becomes U+00E9.
      for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    }
    return out;
  }

private:
  std::istream& FStream;
  bool FOk = true;
};

bool SameDot(const TDotPoint& a, const TDotPoint& b) {
  // Only position, brightness and pinning count as a change; a different colour, selection or
  // Enabled flag alone does not.
  return a.X == b.X && a.Y == b.Y && a.Pinned == b.Pinned && a.Z == b.Z;
}

// The header of a "DGRD" block after its magic: the shape, the bounds when
// the block gives them (or implies them) and the size of a dot record.
struct TGridHeader {
  bool Circular = false;
  int32_t Bounds[4] = {};
  bool HaveBounds = false;
  int32_t Rows = 0, Cols = 0;
  int32_t RecordSize = 0;
};

// Reads the header into H, starting from what Current holds; false after
// the report when the block cannot be taken.
bool ReadGridHeader(TTaggedReader& In, const T2DEnvelopeDots& Current, TGridHeader& H) {
  // The first integer is read only to move past it; the name further down is skipped likewise, so
  // loading does not rename the lattice.
  In.Int();
  const int32_t version = In.Int();
  if (In.Ok() && version > 2)
    ShowMessageAppend("Displacement grid: loading data, saved with newer version. Loading may fail!");
  In.String();
  H.Circular = Current.Circular;
  H.Bounds[0] = Current.MinX;
  H.Bounds[1] = Current.MinY;
  H.Bounds[2] = Current.MaxX;
  H.Bounds[3] = Current.MaxY;
  // Older blocks carry neither shape nor bounds. They take the shape of the current lattice, and a
  // circular one implies -1000..1000, while a rectangular one leaves the bounds untouched.
  if (version >= 2) {
    H.Circular = In.Boolean();
    for (int32_t& b : H.Bounds) b = In.Int();
    H.HaveBounds = true;
  } else if (Current.Circular) {
    H.Bounds[0] = H.Bounds[1] = -1000;
    H.Bounds[2] = H.Bounds[3] = 1000;
    H.HaveBounds = true;
  }
  H.Rows = In.Int();
  H.Cols = In.Int();
  // The sizes are limited before the caller allocates anything from them.
  if (!In.Ok() || H.Rows < 1 || H.Cols < 1 || H.Rows > T2DEnvelopeDots::kMaxSide ||
      H.Cols > T2DEnvelopeDots::kMaxSide) {
    ShowMessageAppend("Exception in TDisplacementGridBox.LoadFromStream, NR=" + std::to_string(H.Rows) +
                      " NC=" + std::to_string(H.Cols));
    return false;
  }
  H.RecordSize = In.Int();
  // Records shorter than the current size are accepted and longer ones refused, since the record
  // buffer holds kRecordSize bytes.
  if (!In.Ok() || H.RecordSize < 0 || H.RecordSize > T2DEnvelopeDots::kRecordSize) {
    ShowMessageAppend("Error in TDisplacementGridBox.LoadFromStream, unsupported record size " +
                      std::to_string(H.RecordSize));
    return false;
  }
  return true;
}

// The dots, then the start dots, over those Work holds (a short record
// overwrites only the start of a dot). Changed: set when a dot differs from
// Current's. False after the report when a record is missing.
bool ReadDotRecords(TTaggedReader& In, const TGridHeader& H, const T2DEnvelopeDots& Current, T2DEnvelopeDots& Work,
                    bool& Changed) {
  for (int pass = 0; pass < 2; ++pass) {
    T2DDotsArray& target = pass == 0 ? Work.Dots : Work.StartDots;
    for (int32_t j = 0; j < H.Rows; ++j)
      for (int32_t i = 0; i < H.Cols; ++i) {
        TDotPoint& d = target[i][j];
        char record[kDotRecordBytes];
        // The buffer is filled from the existing dot first, so the fields a short record does not
        // reach keep their values.
        DotToRecord(d, record);
        if (!In.Raw(record, static_cast<size_t>(H.RecordSize))) {
          ShowMessageAppend("Exception in TDisplacementGridBox.LoadFromStream, X=" + std::to_string(i) +
                            " Y=" + std::to_string(j));
          return false;
        }
        RecordToDot(record, d);
        // Once Changed is set, Current is no longer indexed. The caller sets it beforehand when
        // the shapes differ, which keeps i and j within Current's arrays.
        if (pass == 0 && !Changed) Changed = !SameDot(d, Current.Dots[i][j]);
        // Older records end before the Enabled byte.
        if (H.RecordSize <= 35) d.Enabled = 1;
      }
  }
  return true;
}

}  // namespace

bool T2DEnvelopeDots::SaveToStream(std::ostream& Stream, const std::string& AName) const {
  // The order of these writes is the order ReadGridHeader and ReadDotRecords expect: shape, four
  // bounds, rows before columns, record size, then all dots followed by all start dots, row by
  // row. A change here needs the same change there.
  Stream.write("DGRD", 4);
  WriteTaggedInt(Stream, 16);
  WriteTaggedInt(Stream, 2);
  WriteTaggedString(Stream, AName);
  Stream.put(static_cast<char>(Circular ? kTagTrue : kTagFalse));
  WriteTaggedInt(Stream, MinX);
  WriteTaggedInt(Stream, MinY);
  WriteTaggedInt(Stream, MaxX);
  WriteTaggedInt(Stream, MaxY);
  WriteTaggedInt(Stream, Rows);
  WriteTaggedInt(Stream, Cols);
  WriteTaggedInt(Stream, kRecordSize);
  char record[kDotRecordBytes];
  for (const T2DDotsArray* a : {&Dots, &StartDots})
    for (int32_t j = 0; j < Rows; ++j)
      for (int32_t i = 0; i < Cols; ++i) {
        DotToRecord((*a)[i][j], record);
        PutBytes(Stream, record, kDotRecordBytes);
      }
  return static_cast<bool>(Stream);
}

bool T2DEnvelopeDots::LoadFromStream(std::istream& Stream, bool ShowErrors) {
  if (SavedSelection.size() > 100) ShowMessageProc(Name + " incorrect SavedSelection size");
  const std::istream::pos_type start = Stream.tellg();
  auto giveBack = [&] {
    // The error state must be cleared first, because seekg does nothing on a stream whose fail bit
    // is set. A stream that could not report its position is not moved back.
    Stream.clear();
    if (start != std::istream::pos_type(-1)) Stream.seekg(start);
    return false;
  };

  char magic[4] = {};
  Stream.read(magic, 4);
  if (Stream.gcount() != 4 || std::memcmp(magic, "DGRD", 4) != 0) {
    if (ShowErrors) ShowMessageAppend("TDisplacementGridBox.LoadFromStream - Error reading grid, file corrupt");
    return giveBack();
  }

  // Everything is read into a copy first, so that a refused block leaves
  // this lattice exactly as it was.
  TTaggedReader in(Stream);
  TGridHeader header;
  if (!ReadGridHeader(in, *this, header)) return giveBack();
  // The new dots start from the current ones, resized as the setters would.
  auto work = std::make_unique<T2DEnvelopeDots>();
  // The scratch lattice has no handlers, so filling and resizing it fires no events.
  work->Assign(*this);
  work->Circular = header.Circular;
  work->SetSize(header.Cols, header.Rows);
  // A different shape counts as a change in itself; otherwise ReadDotRecords decides by comparing
  // the dots.
  bool changedNow = header.Rows != Rows || header.Cols != Cols;
  if (!ReadDotRecords(in, header, *this, *work, changedNow)) return giveBack();

  // Commit in the order the setters expect, so that their events fire as
  // for any other change of shape and bounds.
  Circular = header.Circular;
  if (header.HaveBounds) SetBounds(header.Bounds[0], header.Bounds[1], header.Bounds[2], header.Bounds[3]);
  // The setters may resize the arrays and reset the edit state, so they run before the dots are
  // copied in.
  SetNumberOfDotsRow(header.Rows);
  SetNumberOfDotsCol(header.Cols);
  for (int32_t i = 0; i < header.Cols; ++i)
    for (int32_t j = 0; j < header.Rows; ++j) {
      Dots[i][j] = work->Dots[i][j];
      StartDots[i][j] = work->StartDots[i][j];
    }
  // Fires once at the end, when handlers can already see the complete new lattice, and not at all
  // if the loaded dots match the old ones.
  if (changedNow && OnChange) OnChange(nullptr);
  return true;
}
