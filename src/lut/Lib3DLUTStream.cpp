// The binary LUT blocks "3DLB", "3DLA" and "VRBl" of T3DLut. Readers parse
// into temporaries and commit only a complete, consistent block, so a short
// or corrupt stream never leaves a half-loaded LUT behind.

#include <algorithm>
#include <cstring>
#include <vector>

#include "lut/Lib3DLUT.h"
#include "lut/LutCommit.h"
#include "lut/LutStreamIO.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::AllFinite;
using vantorel::detail::LoadFloatLE;
using vantorel::detail::Magic;
using vantorel::detail::StoreFloatLE;
using vantorel::detail::TakePlanes;
using vantorel::detail::TBlockReader;
using vantorel::detail::WriteFloats;
using vantorel::detail::WriteI32;
using vantorel::detail::WriteWideString;

namespace {

constexpr int32_t MinAxis = 2;
constexpr int32_t MaxAxis = 256;

bool AxisOk(int32_t n) { return n >= MinAxis && n <= MaxAxis; }

// The geometry of a block: empty (all zero), cubic or free-shape.
struct TBlockShape {
  int32_t NumLevels = 0, NR = 0, NG = 0, NB = 0;
  bool Empty() const { return NR == 0 && NG == 0 && NB == 0; }
  int64_t Nodes() const { return static_cast<int64_t>(NR) * NG * NB; }
  bool Cubic() const { return NR == NG && NG == NB; }
};

bool ShapeOk(const TBlockShape& s) {
  if (s.Empty()) return s.NumLevels == 0;
  if (!AxisOk(s.NR) || !AxisOk(s.NG) || !AxisOk(s.NB)) return false;
  // A cubic block names its level count (or 0 when it was written free-shape).
  if (s.Cubic()) return s.NumLevels == s.NR || s.NumLevels == 0;
  return s.NumLevels == 0;
}

// Size field of a version-1 block of N levels: N^3 * 12 + 4.
bool IsVersion1Size(int32_t size, int32_t numLevels) {
  if (numLevels < 0 || numLevels > MaxAxis) return false;
  const int64_t n = numLevels;
  return static_cast<int64_t>(size) == n * n * n * 12 + 4;
}

// Reads size, NumLevels, version and axis sizes shared by "3DLB" and "3DLA".
bool ReadBlockHeader(TBlockReader& rd, int32_t maxVersion, int32_t& version, TBlockShape& shape) {
  int32_t size = 0;
  if (!rd.ReadI32(size) || !rd.ReadI32(shape.NumLevels)) return false;
  if (IsVersion1Size(size, shape.NumLevels)) {
    version = 1;
  } else if (!rd.ReadI32(version)) {
    return false;
  }
  if (version < 1 || version > maxVersion) return false;
  if (version < 3) {
    shape.NR = shape.NG = shape.NB = shape.NumLevels;
  } else if (!rd.ReadI32(shape.NR) || !rd.ReadI32(shape.NG) || !rd.ReadI32(shape.NB)) {
    return false;
  }
  return ShapeOk(shape);
}

// One "3DLB" or "3DLA" block being read. Whatever goes wrong is reported and
// puts the stream back at the block's start; the LUT is changed only by the
// caller's commit at the very end.
class TBlockRead {
public:
  explicit TBlockRead(std::istream& Stream) : Rd(Stream), Start(Rd.Position()) {}

  // The part both blocks share: magic, size, NumLevels, version, axis sizes
  // and the name (OldName when the name cannot be read). A wrong magic is
  // reported as such; a header that does not make sense as HeaderFailure.
  bool Open(const char (&magic)[5], int32_t maxVersion, const std::string& OldName, const char* HeaderFailure) {
    int32_t m = 0;
    if (!Rd.Usable() || !Rd.ReadI32(m) || m != Magic(magic)) {
      PlainMessageBox("Error loading T3DLUT from stream!");
      if (Rd.Usable()) Rd.SeekTo(Start);
      return false;
    }
    if (!ReadBlockHeader(Rd, maxVersion, Version, Shape)) return Fail(HeaderFailure);
    const int64_t namePos = Rd.Position();
    if (!Rd.ReadWideString(Name)) {
      Rd.SeekTo(namePos);
      Name = OldName;
    }
    return true;
  }

  bool Fail(const char* text) {
    PlainMessageBox(text);
    Rd.SeekTo(Start);
    return false;
  }

  // A LUT of the block's shape to read the nodes into; none for an empty block.
  bool SizeFresh(T3DLut& fresh) const {
    if (Shape.Empty()) return true;
    return Shape.Cubic() ? fresh.SetSize(Shape.NR) : fresh.SetSize3(Shape.NR, Shape.NG, Shape.NB);
  }

  TBlockReader Rd;
  const int64_t Start;
  int32_t Version = 0;
  TBlockShape Shape;
  std::string Name;
};

// Whether a plane just read (Nodes values, none for an empty block) holds
// what the LUT's own plane holds over its axes: the same count and the same
// bits. A LUT without the plane and an empty block agree.
bool SamePlane(const T3DLut& lut, const std::unique_ptr<float[]>& old, const float* fresh, int64_t nodes) {
  const int64_t oldNodes = static_cast<int64_t>(lut.NLBL) * lut.NLGS * lut.NLRH;
  const bool held = lut.R && old && oldNodes <= lut.NodeCount;
  if (!held || fresh == nullptr) return !held && fresh == nullptr;
  return oldNodes == nodes && std::memcmp(old.get(), fresh, static_cast<size_t>(nodes) * sizeof(float)) == 0;
}

bool SamePlanes(const T3DLut& lut, const T3DLut& fresh, int64_t nodes) {
  return SamePlane(lut, lut.R, fresh.R.get(), nodes) && SamePlane(lut, lut.G, fresh.G.get(), nodes) &&
         SamePlane(lut, lut.B, fresh.B.get(), nodes);
}

// Reads Nodes interleaved little-endian RGB float triples into the fresh
// LUT's planes, a slice at a time, so that no copy of the whole block is made.
bool ReadInterleavedRGB(TBlockReader& rd, T3DLut& fresh, int64_t nodes) {
  constexpr int64_t SliceNodes = 4096;
  std::vector<uint8_t> slice(static_cast<size_t>(std::min(nodes, SliceNodes)) * 12);
  for (int64_t first = 0; first < nodes; first += SliceNodes) {
    const int64_t count = std::min(SliceNodes, nodes - first);
    if (!rd.ReadBytes(slice.data(), count * 12)) return false;
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* p = &slice[static_cast<size_t>(i) * 12];
      fresh.R[first + i] = LoadFloatLE(p);
      fresh.G[first + i] = LoadFloatLE(p + 4);
      fresh.B[first + i] = LoadFloatLE(p + 8);
    }
  }
  return true;
}

// Takes a block's planes; an empty block keeps the LUT's hue wrap.
void CommitBlock(T3DLut& lut, T3DLut& fresh, const TBlockRead& block) {
  const uint8_t wraps = lut.HueWraps;
  TakePlanes(lut, fresh);
  if (block.Shape.Empty()) lut.HueWraps = wraps;
  lut.Name = block.Name;
}

}  // namespace

void T3DLut::SaveToStream(std::ostream& Stream, bool StoreSettings) {
  if (!R) NumLevels = NLRH = NLGS = NLBL = 0;
  const int64_t nodes = R ? static_cast<int64_t>(NLRH) * NLGS * NLBL : 0;
  WriteI32(Stream, Magic("3DLB"));
  WriteI32(Stream, static_cast<int32_t>(static_cast<int64_t>(NLRH) * NLGS * NLBL * 4 + 20));
  WriteI32(Stream, NumLevels);
  WriteI32(Stream, 3);
  WriteI32(Stream, NLRH);
  WriteI32(Stream, NLGS);
  WriteI32(Stream, NLBL);
  WriteWideString(Stream, Name);
  if (!Stream)
    PlainMessageBox("Exception in SaveToStream 0, NumLevelsGS=" + std::to_string(NLGS) +
                    " NumLevels=" + std::to_string(NumLevels));
  if (nodes > 0 && nodes <= NodeCount) {
    std::vector<uint8_t> buf(static_cast<size_t>(nodes) * 12);
    for (int64_t i = 0; i < nodes; ++i) {
      uint8_t* p = &buf[static_cast<size_t>(i) * 12];
      StoreFloatLE(p, R[i]);
      StoreFloatLE(p + 4, G[i]);
      StoreFloatLE(p + 8, B[i]);
    }
    Stream.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    if (!Stream) PlainMessageBox("Exception in 3DLUT.SaveToStream 1, NumLevelsGS=" + std::to_string(NLGS));
  }
  WriteI32(Stream, Magic("LPRS"));
  const std::string blob = (Settings && StoreSettings) ? Settings->str() : std::string();
  WriteI32(Stream, static_cast<int32_t>(blob.size()));
  if (!blob.empty()) Stream.write(blob.data(), static_cast<std::streamsize>(blob.size()));
  if (!Stream) PlainMessageBox("Exception in 3DLUT.SaveToStream 2");
}

bool T3DLut::LoadFromStream(std::istream& Stream, bool& Changed) {
  TBlockRead block(Stream);
  if (!block.Open("3DLB", 3, Name, "Exception in T3DLut.LoadFromStream 1")) return false;
  TBlockReader& rd = block.Rd;
  const char* damaged = "Exception in T3DLut.LoadFromStream 2";

  const int64_t nodes = block.Shape.Nodes();
  if (!rd.Holds(nodes * 12)) return block.Fail(damaged);
  T3DLut fresh;
  if (!block.SizeFresh(fresh)) return block.Fail("Exception in T3DLut.LoadFromStream 1");
  if (!ReadInterleavedRGB(rd, fresh, nodes)) return block.Fail(damaged);

  std::unique_ptr<std::stringstream> settings;
  if (block.Version >= 2) {
    const int64_t tagPos = rd.Position();
    int32_t tag = 0;
    if (!rd.ReadI32(tag)) return block.Fail(damaged);
    if (tag == Magic("LPRS")) {
      int32_t n = 0;
      if (!rd.ReadI32(n) || n < 0 || !rd.Holds(n)) return block.Fail(damaged);
      if (n > 0) {
        std::string blob(static_cast<size_t>(n), '\0');
        if (!rd.ReadBytes(blob.data(), n)) return block.Fail(damaged);
        settings = std::make_unique<std::stringstream>(std::move(blob));
      }
    } else {
      rd.SeekTo(tagPos);  // the tag belongs to whatever follows
    }
  }

  if (!AllFinite(fresh.R.get(), nodes) || !AllFinite(fresh.G.get(), nodes) || !AllFinite(fresh.B.get(), nodes))
    return block.Fail(damaged);

  Changed = !SamePlanes(*this, fresh, nodes);
  CommitBlock(*this, fresh, block);
  Settings = std::move(settings);
  if (Changed) NotifyChange();
  return true;
}

void T3DLut::SaveToStreamSingleChannel(std::ostream& Stream) {
  if (!R) NumLevels = 0;
  const int64_t nodes = R ? std::min<int64_t>(static_cast<int64_t>(NLRH) * NLGS * NLBL, NodeCount) : 0;
  int32_t allZero = 1;
  for (int64_t i = 0; i < nodes; ++i)
    if (R[i] != 0.0f) {
      allZero = 0;
      break;
    }
  WriteI32(Stream, Magic("3DLA"));
  WriteI32(Stream, static_cast<int32_t>(static_cast<int64_t>(NLRH) * NLGS * NLBL * 4 + 20));
  WriteI32(Stream, NumLevels);
  WriteI32(Stream, 4);
  // Without a plane the block describes an empty LUT.
  WriteI32(Stream, R ? NLRH : 0);
  WriteI32(Stream, R ? NLGS : 0);
  WriteI32(Stream, R ? NLBL : 0);
  WriteWideString(Stream, Name);
  WriteI32(Stream, allZero);
  if (!allZero) WriteFloats(Stream, R.get(), nodes);
  if (!Stream) PlainMessageBox("Exception in SaveToStreamSingleChannel");
}

bool T3DLut::LoadFromStreamSingleChannel(std::istream& Stream, bool& Changed) {
  TBlockRead block(Stream);
  if (!block.Open("3DLA", 4, Name, "Exception in T3DLut.LoadFromStreamSingleChannel 3")) return false;
  TBlockReader& rd = block.Rd;
  const char* damaged = "Exception in T3DLut.LoadFromStreamSingleChannel 2";
  int32_t allZero = 0;
  if (block.Version >= 4) {
    if (!rd.ReadI32(allZero) || (allZero != 0 && allZero != 1))
      return block.Fail("Exception in T3DLut.LoadFromStreamSingleChannel 3");
  }
  const int64_t nodes = block.Shape.Nodes();
  const int64_t planeBytes = allZero ? 0 : nodes * 4;
  if (!rd.Holds(planeBytes)) return block.Fail(damaged);

  if (KeepOnLoad) {
    rd.Skip(planeBytes);
    return true;
  }

  std::vector<uint8_t> raw(static_cast<size_t>(planeBytes));
  if (!rd.ReadBytes(raw.data(), planeBytes)) return block.Fail(damaged);
  T3DLut fresh;
  if (!block.SizeFresh(fresh)) return block.Fail(damaged);
  if (!allZero) {
    for (int64_t i = 0; i < nodes; ++i) fresh.R[i] = LoadFloatLE(&raw[static_cast<size_t>(i) * 4]);
    if (!AllFinite(fresh.R.get(), nodes)) return block.Fail(damaged);
  }

  Changed = !SamePlane(*this, R, fresh.R.get(), nodes);
  Settings.reset();
  CommitBlock(*this, fresh, block);
  return true;
}

bool T3DLut::LoadFromLCBStream(std::istream& Stream) {
  TBlockReader rd(Stream);
  int32_t magic = 0;
  if (!rd.Usable() || !rd.ReadI32(magic) || magic != Magic("VRBl")) return false;
  const int64_t start = rd.Position() - 4;
  auto fail = [&] {
    rd.SeekTo(start);
    return false;
  };
  int32_t version = 0, flags = 0, nr = 0, ng = 0, nb = 0;
  if (!rd.ReadI32(version)) return fail();
  if (version >= 2 || version < 0) {
    PlainMessageBox("This file was created with a newer version of the software. Please update.");
    return false;
  }
  if (!rd.ReadI32(flags) || !rd.ReadI32(nr) || !rd.ReadI32(ng) || !rd.ReadI32(nb)) return fail();
  // Read as a cubic LUT downstream, so the three axes must agree.
  if (!AxisOk(nr) || ng != nr || nb != nr) return fail();
  uint8_t shortName[64];
  if (!rd.ReadBytes(shortName, 64)) return fail();
  const bool wide = (flags & 1) != 0;
  const int64_t nodes = static_cast<int64_t>(nr) * ng * nb;
  const int64_t bytes = nodes * 3 * (wide ? 2 : 1);
  if (!rd.Holds(bytes)) return fail();
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (!rd.ReadBytes(raw.data(), bytes)) return fail();

  T3DLut fresh;
  if (!fresh.SetSize3(nr, ng, nb)) return fail();
  for (int64_t i = 0; i < nodes; ++i) {
    float v[3];
    for (int c = 0; c < 3; ++c) {
      const size_t k = static_cast<size_t>(i * 3 + c);
      v[c] =
          wide ? static_cast<float>((raw[2 * k] | raw[2 * k + 1] << 8) / 65535.0) : static_cast<float>(raw[k] / 255.0);
    }
    fresh.R[i] = v[0];
    fresh.G[i] = v[1];
    fresh.B[i] = v[2];
  }
  const int len = std::min<int>(shortName[0], 63);
  std::string name;
  for (int i = 0; i < len; ++i) {
    const uint8_t c = shortName[1 + i];
    // 8-bit characters taken as Latin-1.
    if (c < 0x80) {
      name.push_back(static_cast<char>(c));
    } else {
      name.push_back(static_cast<char>(0xC0 | (c >> 6)));
      name.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  TakePlanes(*this, fresh);
  NumLevels = NLRH;
  Name = name;
  return true;
}
