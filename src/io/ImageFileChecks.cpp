#include "io/ImageFileChecks.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/PlatformProcess.h"

bool TMemoryImageBytes::Read(int64_t offset, void* dest, size_t n) {
  if (offset < 0 || offset > Size() || static_cast<int64_t>(n) > Size() - offset) return false;
  if (n > 0) std::memcpy(dest, FBytes.data() + offset, n);
  return true;
}

namespace {
constexpr size_t kWindowBytes = 64 * 1024;
}

TFileImageBytes::TFileImageBytes(const std::filesystem::path& fileName) {
  FFile = std::fopen(fileName.c_str(), "rb");
  if (!FFile) return;
  if (std::fseek(FFile, 0, SEEK_END) != 0 || (FSize = std::ftell(FFile)) < 0) {
    std::fclose(FFile);
    FFile = nullptr;
    FSize = 0;
  }
}

TFileImageBytes::~TFileImageBytes() {
  if (FFile) std::fclose(FFile);
}

bool TFileImageBytes::Read(int64_t offset, void* dest, size_t n) {
  if (!FFile || offset < 0 || offset > FSize || static_cast<int64_t>(n) > FSize - offset) return false;
  auto* out = static_cast<char*>(dest);
  while (n > 0) {
    if (FWindowStart < 0 || offset < FWindowStart || offset >= FWindowStart + static_cast<int64_t>(FWindow.size())) {
      FWindow.resize(kWindowBytes);
      if (std::fseek(FFile, static_cast<long>(offset), SEEK_SET) != 0) return false;
      FWindow.resize(std::fread(FWindow.data(), 1, kWindowBytes, FFile));
      FWindowStart = offset;
      if (FWindow.empty()) return false;
    }
    const size_t at = static_cast<size_t>(offset - FWindowStart);
    const size_t take = std::min(n, FWindow.size() - at);
    std::memcpy(out, FWindow.data() + at, take);
    out += take;
    offset += static_cast<int64_t>(take);
    n -= take;
  }
  return true;
}

namespace {

std::atomic<int64_t> gPixelLimit{0};

// Fields of one byte order. A field past the end reads as 0 and marks the
// reader short, so that a check reads a whole record and then asks once.
class TFields {
public:
  TFields(TImageBytes& bytes, bool bigEndian) : FBytes(bytes), FBig(bigEndian) {}
  uint64_t U(int64_t offset, int size) {
    uint8_t b[8] = {};
    if (!FBytes.Read(offset, b, static_cast<size_t>(size))) {
      Short = true;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint64_t>(b[FBig ? size - 1 - i : i]) << (8 * i);
    return v;
  }
  uint32_t U8(int64_t offset) { return static_cast<uint32_t>(U(offset, 1)); }
  uint32_t U16(int64_t offset) { return static_cast<uint32_t>(U(offset, 2)); }
  uint32_t U32(int64_t offset) { return static_cast<uint32_t>(U(offset, 4)); }
  int32_t I32(int64_t offset) { return static_cast<int32_t>(U32(offset)); }
  std::string Text(int64_t offset, size_t n) {
    std::string s(n, '\0');
    if (!FBytes.Read(offset, s.data(), n)) {
      Short = true;
      s.clear();
    }
    return s;
  }
  int64_t Size() const { return FBytes.Size(); }
  // True when [offset, offset + n) lies inside the bytes.
  bool Holds(int64_t offset, int64_t n) const {
    return offset >= 0 && n >= 0 && offset <= Size() && n <= Size() - offset;
  }
  bool Short = false;

private:
  TImageBytes& FBytes;
  bool FBig;
};

constexpr const char* kEndsEarly = "The file ends before the image does.";
constexpr const char* kDamaged = "The file's structure is damaged.";

TImageFileCheck Refused(TImageFileCheck check, std::string reason, bool told = false) {
  check.Ok = false;
  check.Reason = std::move(reason);
  check.Told = told;
  return check;
}

// Records the declared size and refuses an empty image or one above the limit.
bool SizeAllowed(TImageFileCheck& check, int64_t width, int64_t height) {
  check.Width = width;
  check.Height = height;
  if (ImageSizeAllowed(width, height, check.Reason)) return true;
  check.Told = width > 0 && height > 0;
  return false;
}

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// The libraries allocate a whole tile however little of it the image
// covers: a tile may reach past the image only as far as common tile sizes
// do, and may not be larger than an image may.
bool TileAllowed(uint64_t width, uint64_t height, int64_t imageWidth, int64_t imageHeight) {
  constexpr uint64_t kCommonTile = 4096;
  return width > 0 && height > 0 && width <= std::max<uint64_t>(imageWidth, kCommonTile) &&
         height <= std::max<uint64_t>(imageHeight, kCommonTile) &&
         width * height <= static_cast<uint64_t>(ImagePixelLimit());
}

// Whether Available bytes hold Rows rows of a Windows bitmap, each padded to
// whole 32-bit words.
bool BitmapRowsFit(int64_t available, int64_t width, int64_t bitCount, int64_t rows) {
  const int64_t stride = CeilDiv(width * bitCount, 32) * 4;
  return available >= 0 && (stride == 0 || rows <= available / stride);
}

// --- BMP ---------------------------------------------------------------

TImageFileCheck CheckBmp(TImageBytes& bytes) {
  TImageFileCheck c;
  TFields f(bytes, false);
  if (f.Text(0, 2) != "BM") return Refused(c, kDamaged);
  const uint32_t offBits = f.U32(10);
  const uint32_t headerSize = f.U32(14);
  int64_t width = 0, height = 0;
  uint32_t bitCount = 0, compression = 0;
  if (headerSize == 12) {
    // The old OS/2 header: 16-bit sizes, never compressed.
    width = f.U16(18);
    height = f.U16(20);
    bitCount = f.U16(24);
  } else if (headerSize >= 16 && headerSize <= 1024) {
    width = f.I32(18);
    const int32_t h = f.I32(22);
    height = h < 0 ? -static_cast<int64_t>(h) : h;  // negative: rows stored top-down
    bitCount = f.U16(28);
    compression = headerSize >= 20 ? f.U32(30) : 0;
  } else {
    return Refused(c, kDamaged);
  }
  if (f.Short) return Refused(c, kEndsEarly);
  if (!SizeAllowed(c, width, height)) return c;
  // Plain and bit-field rows; run-length data may legally end early.
  if (compression == 0 || compression == 3 || compression == 6) {
    if (!BitmapRowsFit(f.Size() - offBits, width, bitCount, height)) return Refused(c, kEndsEarly);
  }
  c.Ok = true;
  return c;
}

// --- PNG ---------------------------------------------------------------

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
// Deflate never shrinks data more than this.
constexpr int64_t kDeflateMaxRatio = 1032;
// iCCP chunks larger than this hold no real profile.
constexpr int64_t kMaxProfileChunk = 64 << 20;

TImageFileCheck CheckPng(TImageBytes& bytes) {
  TImageFileCheck c;
  TFields f(bytes, true);
  if (f.Text(0, 8) != kPngSignature || f.U32(8) != 13 || f.Text(12, 4) != "IHDR") return Refused(c, kDamaged);
  const int64_t width = f.U32(16);
  const int64_t height = f.U32(20);
  const uint32_t depth = f.U8(24);
  const uint32_t colourType = f.U8(25);
  if (f.Short) return Refused(c, kEndsEarly);
  if (width > INT32_MAX || height > INT32_MAX) return Refused(c, kDamaged);
  if (!SizeAllowed(c, width, height)) return c;
  int64_t channels = 0;
  switch (colourType) {
    case 0:
    case 3:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return Refused(c, kDamaged);
  }
  int64_t idat = 0;
  bool ended = false;
  for (int64_t pos = 8; !ended;) {
    const int64_t length = f.U32(pos);
    const std::string type = f.Text(pos + 4, 4);
    if (f.Short || !f.Holds(pos, 12 + length)) return Refused(c, kEndsEarly);
    if (length > INT32_MAX) return Refused(c, kDamaged);
    if (type == "IDAT") {
      idat += length;
    } else if (type == "iCCP" && idat == 0 && c.PngProfileChunk.empty()) {
      if (length > kMaxProfileChunk) return Refused(c, kDamaged);
      const std::string typeAndBody = f.Text(pos + 4, static_cast<size_t>(4 + length));
      const uint32_t crc = f.U32(pos + 8 + length);
      const auto* p = reinterpret_cast<const Bytef*>(typeAndBody.data());
      if (f.Short || crc32(crc32(0, Z_NULL, 0), p, static_cast<uInt>(typeAndBody.size())) != crc)
        return Refused(c, "The image's colour profile is damaged.");
      c.PngProfileChunk = typeAndBody.substr(4);
    } else if (type == "IEND") {
      ended = true;
    }
    pos += 12 + length;
  }
  const int64_t pixelBytes = CeilDiv(width * height * channels * depth, 8);
  if (idat == 0 || idat > (INT64_MAX - kDeflateMaxRatio) / kDeflateMaxRatio ||
      (idat + 1) * kDeflateMaxRatio < pixelBytes)
    return Refused(c, kEndsEarly);
  c.Ok = true;
  return c;
}

// --- TGA ---------------------------------------------------------------

// Where the image data of a TGA file must end: before the extension and
// developer areas and the footer of a version 2 file, else at the end.
int64_t TgaDataEnd(TFields& f) {
  static const std::string kSignature("TRUEVISION-XFILE.\0", 18);
  const int64_t size = f.Size();
  if (size < 18 + 26 || f.Text(size - 18, 18) != kSignature) return size;
  int64_t end = size - 26;
  for (const int64_t area : {int64_t{f.U32(size - 26)}, int64_t{f.U32(size - 22)}})
    if (area > 0) end = std::min(end, area);
  return end;
}

TImageFileCheck CheckTga(TImageBytes& bytes) {
  TImageFileCheck c;
  TFields f(bytes, false);
  const int64_t idLength = f.U8(0);
  const uint32_t mapType = f.U8(1);
  const uint32_t type = f.U8(2);
  const int64_t mapFirst = f.U16(3);
  const int64_t mapLength = f.U16(5);
  const int64_t mapBits = f.U8(7);
  const int64_t width = f.U16(12);
  const int64_t height = f.U16(14);
  const int64_t bits = f.U8(16);
  if (f.Short) return Refused(c, kEndsEarly);
  const bool raw = type == 1 || type == 2 || type == 3;
  const bool runLength = type == 9 || type == 10 || type == 11;
  if ((!raw && !runLength) || bits == 0 || bits > 32 || mapType > 1) return Refused(c, kDamaged);
  // A header that says there is no colour map yet declares entries of one
  // contradicts itself: the library would take whatever follows the header,
  // the map's bytes or none, for pixels.
  if (mapType == 0 && mapLength > 0)
    return Refused(
        c, "The file's header declares a colour map of " + std::to_string(mapLength) + " entries but says it has none.",
        true);
  // The library skips a map before 8-bit pixels by its length in bits,
  // rounded down: only entries of whole bytes put the pixels where the file
  // has them.
  if (mapType == 1 && mapLength > 0 && bits == 8 && mapBits != 16 && mapBits != 24 && mapBits != 32)
    return Refused(c, kDamaged);
  // A colour-mapped image is 8-bit indices into a map of entries the
  // library can read; it fills its palette from the first entry up to the
  // map's length, so every index must lie there.
  const bool mapped = type == 1 || type == 9;
  int64_t indexLow = 0, indexHigh = 256;
  if (mapped) {
    if (mapType != 1 || bits != 8 || (mapBits != 16 && mapBits != 24 && mapBits != 32) || mapLength == 0)
      return Refused(c, kDamaged);
    indexLow = mapFirst;
    indexHigh = std::min<int64_t>(256, mapLength);
    if (indexLow >= indexHigh) return Refused(c, kDamaged);
  } else if (mapType != 0 && mapLength > 0 && bits >= 24) {
    // The library does not skip a map before 24- and 32-bit pixels: it
    // would read the map as the image's first pixels.
    return Refused(c, kDamaged);
  }
  if (!SizeAllowed(c, width, height)) return c;
  const int64_t pixelBytes = (bits + 7) / 8;
  const int64_t dataStart = 18 + idLength + (mapType ? mapLength * ((mapBits + 7) / 8) : 0);
  const int64_t dataEnd = TgaDataEnd(f);
  const int64_t pixels = width * height;
  auto indexFits = [&](int64_t at) {
    const int64_t index = f.U8(at);
    return index >= indexLow && index < indexHigh;
  };
  if (raw) {
    if (dataStart > dataEnd || pixels * pixelBytes > dataEnd - dataStart) return Refused(c, kEndsEarly);
    if (mapped)
      for (int64_t i = 0; i < pixels; ++i)
        if (!indexFits(dataStart + i)) return Refused(c, "The image uses colours its colour map does not hold.");
  } else {
    // Every packet must be there: the library fills what is missing silently.
    int64_t pos = dataStart, count = 0;
    while (count < pixels) {
      const uint32_t head = f.U8(pos);
      if (f.Short) return Refused(c, kEndsEarly);
      const int64_t n = (head & 0x7F) + 1;
      const int64_t values = (head & 0x80) ? 1 : n;
      if (mapped)
        for (int64_t i = 0; i < values; ++i)
          if (!indexFits(pos + 1 + i)) {
            if (f.Short) return Refused(c, kEndsEarly);
            return Refused(c, "The image uses colours its colour map does not hold.");
          }
      pos += 1 + values * pixelBytes;
      count += n;
    }
    if (pos > dataEnd) return Refused(c, kEndsEarly);
  }
  c.Ok = true;
  return c;
}

// --- TIFF --------------------------------------------------------------

struct TTiffEntry {
  uint32_t Type = 0;
  uint64_t Count = 0;
  int64_t ValueAt = 0;  // where the values are: inside the entry or at its offset
  bool Present = false;
};

int TiffTypeSize(uint32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
      return 8;
    default:
      return 0;
  }
}

TImageFileCheck CheckTiff(TImageBytes& bytes) {
  TImageFileCheck c;
  TFields probe(bytes, false);
  const std::string order = probe.Text(0, 2);
  if (order != "II" && order != "MM") return Refused(c, kDamaged);
  TFields f(bytes, order == "MM");
  const uint32_t magic = f.U16(2);
  if (magic != 42 && magic != 43) return Refused(c, kDamaged);
  const bool big = magic == 43;
  const int offsetSize = big ? 8 : 4;
  const int64_t ifd = big ? static_cast<int64_t>(f.U(8, 8)) : f.U32(4);
  const int64_t entryCount = big ? static_cast<int64_t>(f.U(ifd, 8)) : f.U16(ifd);
  const int64_t entrySize = big ? 20 : 12;
  const int64_t firstEntry = ifd + (big ? 8 : 2);
  if (f.Short || ifd < 8 || entryCount < 0 || entryCount > 65535 || !f.Holds(firstEntry, entryCount * entrySize))
    return Refused(c, kEndsEarly);

  auto entry = [&](uint32_t tag) {
    TTiffEntry e;
    for (int64_t i = 0; i < entryCount; ++i) {
      const int64_t at = firstEntry + i * entrySize;
      if (f.U16(at) != tag) continue;
      e.Type = f.U16(at + 2);
      e.Count = big ? f.U(at + 4, 8) : f.U32(at + 4);
      const int64_t valueField = at + (big ? 12 : 8);
      const int size = TiffTypeSize(e.Type);
      const bool inside = size > 0 && e.Count <= static_cast<uint64_t>(offsetSize / size);
      e.ValueAt = inside ? valueField : static_cast<int64_t>(f.U(valueField, offsetSize));
      e.Present = true;
      break;
    }
    return e;
  };
  // Whether an entry holds at least Want integers, all inside the file.
  auto holdsIntegers = [&](const TTiffEntry& e, int64_t want) {
    return e.Present && (e.Type == 1 || e.Type == 3 || e.Type == 4 || e.Type == 16) &&
           e.Count >= static_cast<uint64_t>(want) && f.Holds(e.ValueAt, want * TiffTypeSize(e.Type));
  };
  auto integer = [&](const TTiffEntry& e, int64_t i) {
    return f.U(e.ValueAt + i * TiffTypeSize(e.Type), TiffTypeSize(e.Type));
  };
  auto single = [&](uint32_t tag, uint64_t fallback) {
    const TTiffEntry e = entry(tag);
    if (!e.Present) return fallback;
    return holdsIntegers(e, 1) ? integer(e, 0) : UINT64_MAX;
  };

  const uint64_t width = single(256, 0);
  const uint64_t height = single(257, 0);
  if (width > INT32_MAX || height > INT32_MAX) return Refused(c, kDamaged);
  if (!SizeAllowed(c, static_cast<int64_t>(width), static_cast<int64_t>(height))) return c;
  const int64_t w = c.Width, h = c.Height;
  const uint64_t compression = single(259, 1);
  const uint64_t photometric = single(262, 1);
  const uint64_t samples = single(277, 1);
  const uint64_t bitsPerSample = single(258, 1);
  const uint64_t planar = single(284, 1);
  if (samples == 0 || samples > 64 || bitsPerSample == 0 || bitsPerSample > 64) return Refused(c, kDamaged);
  const int64_t planes = planar == 2 ? static_cast<int64_t>(samples) : 1;
  const int64_t samplesPerPlane = planar == 2 ? 1 : static_cast<int64_t>(samples);

  const bool tiled = entry(322).Present;
  int64_t across = 1, down = 0, blockWidth = w, blockRows = 0;
  if (tiled) {
    const uint64_t tileWidth = single(322, 0), tileLength = single(323, 0);
    if (!TileAllowed(tileWidth, tileLength, w, h)) return Refused(c, kDamaged);
    blockWidth = static_cast<int64_t>(tileWidth);
    blockRows = static_cast<int64_t>(tileLength);
    across = CeilDiv(w, blockWidth);
  } else {
    const uint64_t rows = single(278, UINT32_MAX);
    if (rows == 0) return Refused(c, kDamaged);
    blockRows = static_cast<int64_t>(std::min<uint64_t>(rows, static_cast<uint64_t>(h)));
  }
  down = CeilDiv(h, blockRows);
  const int64_t blocks = across * down * planes;
  // Each block holds at least one byte, so a file holds fewer blocks than bytes.
  if (blocks > f.Size()) return Refused(c, kEndsEarly);
  const TTiffEntry offsets = entry(tiled ? 324 : 273), counts = entry(tiled ? 325 : 279);
  if (!holdsIntegers(offsets, blocks) || !holdsIntegers(counts, blocks)) return Refused(c, kEndsEarly);
  // The library reads each table whole, however many entries it declares
  // beyond the blocks, and takes what lies past the end of the file for
  // data: every entry must be inside the file.
  for (const TTiffEntry* table : {&offsets, &counts})
    if (table->Count > static_cast<uint64_t>(f.Size()) ||
        !f.Holds(table->ValueAt, static_cast<int64_t>(table->Count) * TiffTypeSize(table->Type)))
      return Refused(c, kEndsEarly);
  // Uncompressed blocks must hold all their rows (YCbCr subsampling packs
  // rows differently, so those are left to the library).
  const bool plain = compression == 1 && photometric != 6;
  const int64_t rowBytes = CeilDiv(blockWidth * samplesPerPlane * static_cast<int64_t>(bitsPerSample), 8);
  for (int64_t i = 0; i < blocks; ++i) {
    const uint64_t at = integer(offsets, i), n = integer(counts, i);
    if (n == 0 || at > static_cast<uint64_t>(f.Size()) || n > static_cast<uint64_t>(f.Size()) - at)
      return Refused(c, kEndsEarly);
    if (plain) {
      const int64_t row = (i % (across * down)) / across;
      const int64_t rows = tiled ? blockRows : std::min(blockRows, h - row * blockRows);
      if (rowBytes > 0 && static_cast<int64_t>(n) / rowBytes < rows) return Refused(c, kEndsEarly);
    }
  }
  c.Ok = true;
  return c;
}

// --- JPEG --------------------------------------------------------------

TImageFileCheck CheckJpeg(TImageBytes& bytes) {
  TImageFileCheck c;
  TFields f(bytes, true);
  if (f.U16(0) != 0xFFD8) return Refused(c, kDamaged);
  for (int64_t pos = 2;;) {
    if (f.U8(pos) != 0xFF) return Refused(c, f.Short ? kEndsEarly : kDamaged);
    while (f.U8(pos + 1) == 0xFF) ++pos;  // fill bytes
    const uint32_t marker = f.U8(pos + 1);
    if (f.Short) return Refused(c, kEndsEarly);
    pos += 2;
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return Refused(c, kDamaged);  // no frame before the data
    const int64_t length = f.U16(pos);
    if (f.Short || length < 2 || !f.Holds(pos, length)) return Refused(c, kEndsEarly);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (!frame) {
      pos += length;
      continue;
    }
    if (length < 8) return Refused(c, kDamaged);
    const int64_t height = f.U16(pos + 3);
    const int64_t width = f.U16(pos + 5);
    if (!SizeAllowed(c, width, height)) return c;
    // Huffman coding spends at least one bit on every 8 x 8 block of the
    // full-resolution component; arithmetic coding (0xC9 and up) has no
    // such floor.
    if (marker < 0xC9 && CeilDiv(width, 8) * CeilDiv(height, 8) > f.Size() * 8) return Refused(c, kEndsEarly);
    c.Ok = true;
    return c;
  }
}

// --- Icons -------------------------------------------------------------

// A stretch of other bytes, seen from its start.
class TSubImageBytes final : public TImageBytes {
public:
  TSubImageBytes(TImageBytes& bytes, int64_t start, int64_t size) : FBytes(bytes), FStart(start), FSize(size) {}
  int64_t Size() const override { return FSize; }
  bool Read(int64_t offset, void* dest, size_t n) override {
    if (offset < 0 || offset > FSize || static_cast<int64_t>(n) > FSize - offset) return false;
    return FBytes.Read(FStart + offset, dest, n);
  }

private:
  TImageBytes& FBytes;
  int64_t FStart, FSize;
};

// The library seeks to whatever offset an icon's directory gives and sizes
// its bitmap from whatever it then reads.
TImageFileCheck CheckIco(TImageBytes& bytes) {
  TImageFileCheck c;
  TFields f(bytes, false);
  const uint32_t type = f.U16(2);
  const int64_t count = f.U16(4);
  if (f.Short) return Refused(c, kEndsEarly);
  if (f.U16(0) != 0 || (type != 1 && type != 2) || count == 0) return Refused(c, kDamaged);
  if (!f.Holds(6, 16 * count)) return Refused(c, kEndsEarly);
  for (int64_t i = 0; i < count; ++i) {
    if (!f.Holds(f.U32(6 + 16 * i + 12), f.U32(6 + 16 * i + 8))) return Refused(c, kEndsEarly);
  }
  // The loaders read the first image: a PNG, or a bitmap without its file
  // header whose height counts the colour rows and the mask rows.
  const int64_t at = f.U32(6 + 12);
  TSubImageBytes image(bytes, at, f.Size() - at);
  if (TFields(image, true).Text(0, 8) == kPngSignature) return CheckPng(image);
  TFields b(image, false);
  const int64_t headerSize = b.U32(0);
  const int64_t width = b.I32(4);
  const int64_t height = b.I32(8) / 2;
  const int64_t bitCount = b.U16(14);
  const uint32_t compression = b.U32(16);
  const int64_t coloursUsed = b.U32(32);
  if (b.Short) return Refused(c, kEndsEarly);
  // Icon bitmaps are never compressed; the library takes any depth it is
  // given for one it knows.
  const bool knownDepth =
      bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
  if (headerSize < 40 || headerSize > 1024 || compression != 0 || !knownDepth) return Refused(c, kDamaged);
  if (!SizeAllowed(c, width, height)) return c;
  const int64_t palette =
      bitCount <= 8 ? 4 * (coloursUsed ? std::min<int64_t>(coloursUsed, 256) : int64_t{1} << bitCount) : 0;
  if (!BitmapRowsFit(image.Size() - headerSize - palette, width, bitCount, height)) return Refused(c, kEndsEarly);
  c.Ok = true;
  return c;
}

// --- GIF ---------------------------------------------------------------

// The library makes a bitmap of the size the first image descriptor gives,
// whatever the compressed data that follows could fill.
TImageFileCheck CheckGif(TImageBytes& bytes) {
  TImageFileCheck c;
  TFields f(bytes, false);
  const std::string signature = f.Text(0, 6);
  const uint32_t screenFlags = f.U8(10);
  if (f.Short) return Refused(c, kEndsEarly);
  if (signature != "GIF87a" && signature != "GIF89a") return Refused(c, kDamaged);
  int64_t pos = 13 + ((screenFlags & 0x80) ? 3 * (int64_t{2} << (screenFlags & 7)) : 0);
  // Sub-blocks: a length byte and the bytes, until a zero length; returns
  // the bytes they hold, or -1 when they run past the end.
  auto subBlocks = [&]() -> int64_t {
    int64_t held = 0;
    for (int64_t length = f.U8(pos); length != 0; length = f.U8(pos)) {
      pos += 1 + length;
      held += length;
      if (f.Short) return -1;
    }
    ++pos;
    return f.Short ? -1 : held;
  };
  for (;;) {
    const uint32_t block = f.U8(pos);
    if (f.Short) return Refused(c, kEndsEarly);
    if (block == 0x21) {  // extension: a label, then sub-blocks
      pos += 2;
      if (subBlocks() < 0) return Refused(c, kEndsEarly);
      continue;
    }
    if (block != 0x2C) return Refused(c, kDamaged);
    const int64_t width = f.U16(pos + 5);
    const int64_t height = f.U16(pos + 7);
    const uint32_t flags = f.U8(pos + 9);
    if (f.Short) return Refused(c, kEndsEarly);
    if (!SizeAllowed(c, width, height)) return c;
    pos += 10 + ((flags & 0x80) ? 3 * (int64_t{2} << (flags & 7)) : 0) + 1;  // then the LZW code size
    const int64_t data = subBlocks();
    if (data < 0) return Refused(c, kEndsEarly);
    // An LZW code of at least 3 bits stands for at most 4096 pixels.
    if (width * height > (data + 1) * 8 / 3 * 4096) return Refused(c, kEndsEarly);
    c.Ok = true;
    return c;
  }
}

// --- Photoshop ---------------------------------------------------------

// The library reads a truncated Photoshop file past the end of its buffers.
TImageFileCheck CheckPsd(TImageBytes& bytes) {
  TImageFileCheck c;
  TFields f(bytes, true);
  const uint32_t version = f.U16(4);
  const int64_t channels = f.U16(12);
  const int64_t height = f.U32(14);
  const int64_t width = f.U32(18);
  const int64_t depth = f.U16(22);
  if (f.Short) return Refused(c, kEndsEarly);
  if (f.Text(0, 4) != "8BPS" || (version != 1 && version != 2) || channels < 1 || channels > 56 ||
      (depth != 1 && depth != 8 && depth != 16 && depth != 32))
    return Refused(c, kDamaged);
  if (!SizeAllowed(c, width, height)) return c;
  const bool big = version == 2;
  int64_t pos = 26;
  // Colour-mode data, then image resources: a 32-bit length and the bytes.
  pos += 4 + f.U32(pos);
  const int64_t resourcesEnd = pos + 4 + f.U32(pos);
  if (f.Short || !f.Holds(0, resourcesEnd)) return Refused(c, kEndsEarly);
  // Every resource block inside its section: "8BIM", an id, a name (a
  // length byte and that many bytes, padded to an even size), an
  // even-padded 32-bit length and the bytes.
  for (int64_t at = pos + 4; at < resourcesEnd;) {
    const int64_t nameLength = f.U8(at + 6);
    const int64_t sizeAt = at + 6 + ((nameLength + 2) & ~int64_t{1});
    const int64_t size = f.U32(sizeAt);
    at = sizeAt + 4 + ((size + 1) & ~int64_t{1});
    if (f.Short || at > resourcesEnd) return Refused(c, kDamaged);
  }
  pos = resourcesEnd;
  // Layers and masks: a 32-bit length, 64-bit in the large format.
  pos += (big ? 8 : 4) + static_cast<int64_t>(f.U(pos, big ? 8 : 4));
  const uint32_t compression = f.U16(pos);
  pos += 2;
  if (f.Short || !f.Holds(0, pos)) return Refused(c, kEndsEarly);
  const int64_t rows = channels * height;
  const int64_t rowBytes = CeilDiv(width * depth, 8);
  if (compression == 0) {
    if (rowBytes > 0 && rows > (f.Size() - pos) / rowBytes) return Refused(c, kEndsEarly);
  } else if (compression == 1) {
    // A byte count for every row of every channel, then the packed rows.
    const int countSize = big ? 4 : 2;
    if (rows > (f.Size() - pos) / countSize) return Refused(c, kEndsEarly);
    int64_t packed = 0;
    for (int64_t i = 0; i < rows; ++i) packed += static_cast<int64_t>(f.U(pos + i * countSize, countSize));
    if (!f.Holds(pos + rows * countSize, packed)) return Refused(c, kEndsEarly);
    // The library unpacks each row without a bound: every row must unpack
    // to exactly its width from exactly its bytes.
    int64_t at = pos + rows * countSize;
    for (int64_t i = 0; i < rows; ++i) {
      const int64_t end = at + static_cast<int64_t>(f.U(pos + i * countSize, countSize));
      int64_t unpacked = 0;
      while (at < end) {
        const int32_t head = static_cast<int8_t>(f.U8(at));
        if (head >= 0) {
          unpacked += head + 1;
          at += 2 + head;
        } else {
          unpacked += head == -128 ? 0 : 1 - head;
          at += head == -128 ? 1 : 2;
        }
      }
      if (at != end || unpacked != rowBytes) return Refused(c, kDamaged);
    }
  }
  c.Ok = true;
  return c;
}

// --- OpenEXR -----------------------------------------------------------

struct TExrPart {
  int64_t Compression = -1;
  bool HasWindow = false;
  int32_t Window[4] = {};  // xMin, yMin, xMax, yMax
  bool HasTiles = false;
  uint32_t TileX = 0, TileY = 0, TileMode = 0;
  int64_t ChunkCount = -1;
  std::string Type;
};

int64_t ExrLinesPerChunk(int64_t compression) {
  switch (compression) {
    case 0:
    case 1:
    case 2:
      return 1;  // none, RLE, ZIPS
    case 3:
    case 5:
      return 16;  // ZIP, PXR24
    case 4:
    case 6:
    case 7:
    case 8:
      return 32;  // PIZ, B44, B44A, DWAA
    case 9:
      return 256;  // DWAB
    default:
      return 0;
  }
}

int64_t ExrLevelCount(int64_t size, bool roundUp) {
  int64_t log = 0;
  while ((int64_t{1} << (log + 1)) <= size) ++log;
  if (roundUp && (int64_t{1} << log) < size) ++log;
  return log + 1;
}

int64_t ExrLevelSize(int64_t size, int64_t level, bool roundUp) {
  const int64_t s = roundUp ? (size + (int64_t{1} << level) - 1) >> level : size >> level;
  return std::max<int64_t>(s, 1);
}

int64_t ExrTileCount(const TExrPart& p, int64_t w, int64_t h) {
  const bool roundUp = (p.TileMode >> 4) == 1;
  auto tiles = [&](int64_t lw, int64_t lh) { return CeilDiv(lw, p.TileX) * CeilDiv(lh, p.TileY); };
  switch (p.TileMode & 0x0F) {
    case 0:
      return tiles(w, h);
    case 1: {
      int64_t n = 0;
      for (int64_t l = 0; l < ExrLevelCount(std::max(w, h), roundUp); ++l)
        n += tiles(ExrLevelSize(w, l, roundUp), ExrLevelSize(h, l, roundUp));
      return n;
    }
    case 2: {
      int64_t n = 0;
      for (int64_t ly = 0; ly < ExrLevelCount(h, roundUp); ++ly)
        for (int64_t lx = 0; lx < ExrLevelCount(w, roundUp); ++lx)
          n += tiles(ExrLevelSize(w, lx, roundUp), ExrLevelSize(h, ly, roundUp));
      return n;
    }
    default:
      return -1;
  }
}

// A null-terminated name at Pos, of at most 255 characters as the library
// reads it whatever the long-names flag says; Pos moves past it.
bool ExrName(TFields& f, int64_t& pos, std::string& name) {
  name.clear();
  for (int64_t i = 0; i <= 255; ++i) {
    const uint32_t ch = f.U8(pos + i);
    if (f.Short) return false;
    if (ch == 0) {
      pos += i + 1;
      return true;
    }
    name.push_back(static_cast<char>(ch));
  }
  return false;
}

// OpenEXR reads a value of a type it knows by the type, not by the size the
// file gives, so a size that disagrees with the value shifts every later
// attribute and the reader goes astray. True when the value at Pos fills
// exactly Size bytes.
bool ExrValueFits(TFields& f, const std::string& type, int64_t pos, int64_t size) {
  static const std::pair<const char*, int64_t> kFixed[] = {{"box2i", 16},      {"box2f", 16},   {"chromaticities", 32},
                                                           {"compression", 1}, {"double", 8},   {"envmap", 1},
                                                           {"float", 4},       {"int", 4},      {"keycode", 28},
                                                           {"lineOrder", 1},   {"m33f", 36},    {"m33d", 72},
                                                           {"m44f", 64},       {"m44d", 128},   {"rational", 8},
                                                           {"tiledesc", 9},    {"timecode", 8}, {"v2i", 8},
                                                           {"v2f", 8},         {"v2d", 16},     {"v3i", 12},
                                                           {"v3f", 12},        {"v3d", 24},     {"deepImageState", 1}};
  for (const auto& [name, fixed] : kFixed)
    if (type == name) return size == fixed;
  const int64_t end = pos + size;
  if (type == "chlist") {
    // Channels: a name, then the pixel type (0 to 2), a linear flag, three
    // reserved bytes and the x and y sampling (1 or more); an empty name
    // ends the list.
    std::string channel;
    for (;;) {
      if (!ExrName(f, pos, channel) || pos > end) return false;
      if (channel.empty()) return pos == end;
      if (f.U32(pos) > 2 || f.I32(pos + 8) < 1 || f.I32(pos + 12) < 1 || f.Short) return false;
      pos += 16;
    }
  }
  if (type == "stringvector") {
    while (pos < end) {
      const int64_t length = f.I32(pos);
      if (f.Short || length < 0) return false;
      pos += 4 + length;
    }
    return pos == end;
  }
  if (type == "floatvector") return size % 4 == 0;
  if (type == "preview") {
    const int64_t w = f.U32(pos), h = f.U32(pos + 4);
    return !f.Short && size >= 8 && (w == 0 || h <= (size - 8) / 4 / w) && 8 + 4 * w * h == size;
  }
  return true;  // strings and types the reader keeps as opaque bytes
}

TImageFileCheck CheckExr(TImageBytes& bytes) {
  TImageFileCheck c;
  TFields f(bytes, false);
  const uint32_t magic = f.U32(0);
  const uint32_t version = f.U32(4);
  if (f.Short) return Refused(c, kEndsEarly);
  if (magic != 20000630 || (version & 0xFF) != 2) return Refused(c, kDamaged);
  const bool tiledFile = version & 0x200;
  const bool deep = version & 0x800;
  const bool multipart = version & 0x1000;
  if (deep) return Refused(c, "Deep OpenEXR images cannot be read.");

  // The headers: attributes up to a null byte, every value inside the file;
  // several headers end with one more null byte.
  std::vector<TExrPart> parts;
  int64_t pos = 8;
  for (;;) {
    TExrPart part;
    std::string name, type;
    for (;;) {
      if (!ExrName(f, pos, name)) return Refused(c, kEndsEarly);
      if (name.empty()) break;
      if (!ExrName(f, pos, type)) return Refused(c, kEndsEarly);
      const int64_t size = f.I32(pos);
      pos += 4;
      if (f.Short || size < 0 || !f.Holds(pos, size)) return Refused(c, kEndsEarly);
      if (!ExrValueFits(f, type, pos, size)) return Refused(c, kDamaged);
      if (name == "compression" && size == 1) part.Compression = f.U8(pos);
      if (name == "dataWindow" && size == 16) {
        for (int i = 0; i < 4; ++i) part.Window[i] = f.I32(pos + 4 * i);
        part.HasWindow = true;
      }
      if (name == "tiles" && size == 9) {
        part.TileX = f.U32(pos);
        part.TileY = f.U32(pos + 4);
        part.TileMode = f.U8(pos + 8);
        part.HasTiles = true;
      }
      if (name == "chunkCount" && size == 4) part.ChunkCount = f.I32(pos);
      if (name == "type") part.Type = f.Text(pos, static_cast<size_t>(std::min<int64_t>(size, 64)));
      pos += size;
    }
    parts.push_back(part);
    if (!multipart) break;
    if (f.U8(pos) == 0) {
      ++pos;
      break;
    }
    if (f.Short) return Refused(c, kEndsEarly);
    if (parts.size() > 1024) return Refused(c, kDamaged);
  }
  if (multipart && parts.empty()) return Refused(c, kDamaged);

  // The chunk tables follow the headers, one 64-bit offset a chunk.
  std::vector<int64_t> chunks;
  std::vector<bool> chunkTiled;
  for (size_t i = 0; i < parts.size(); ++i) {
    const TExrPart& p = parts[i];
    if (!p.HasWindow || p.Compression < 0) return Refused(c, kDamaged);
    const int64_t w = int64_t{p.Window[2]} - p.Window[0] + 1;
    const int64_t h = int64_t{p.Window[3]} - p.Window[1] + 1;
    if (i == 0 && !SizeAllowed(c, w, h)) return c;
    if (w <= 0 || h <= 0) return Refused(c, kDamaged);
    const bool tiled = multipart ? p.Type.find("tiled") != std::string::npos : tiledFile;
    int64_t count = 0;
    if (multipart) {
      count = p.ChunkCount;
    } else if (tiled) {
      if (!p.HasTiles || !TileAllowed(p.TileX, p.TileY, w, h)) return Refused(c, kDamaged);
      count = ExrTileCount(p, w, h);
    } else {
      const int64_t lines = ExrLinesPerChunk(p.Compression);
      count = lines > 0 ? CeilDiv(h, lines) : -1;
    }
    if (count < 0) return Refused(c, kDamaged);
    if (count > (f.Size() - pos) / 8 - static_cast<int64_t>(chunks.size())) return Refused(c, kEndsEarly);
    chunks.resize(chunks.size() + static_cast<size_t>(count), 0);
    chunkTiled.resize(chunks.size(), tiled);
  }
  for (size_t i = 0; i < chunks.size(); ++i)
    chunks[i] = static_cast<int64_t>(f.U(pos + 8 * static_cast<int64_t>(i), 8));
  const int64_t dataStart = pos + 8 * static_cast<int64_t>(chunks.size());
  if (f.Short) return Refused(c, kEndsEarly);
  // Every chunk the table names must be whole: the library reads a missing
  // one as black without a word.
  for (size_t i = 0; i < chunks.size(); ++i) {
    const int64_t head = (multipart ? 4 : 0) + (chunkTiled[i] ? 16 : 4);
    const int64_t at = chunks[i];
    if (at < dataStart || !f.Holds(at, head + 4)) return Refused(c, kEndsEarly);
    const int64_t size = f.I32(at + head);
    if (f.Short || size < 0 || !f.Holds(at + head + 4, size)) return Refused(c, kEndsEarly);
  }
  c.Ok = true;
  return c;
}

bool ContainsAny(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

}  // namespace

TImageFileCheck CheckImageFile(TCheckedImageFormat format, TImageBytes& bytes) {
  switch (format) {
    case TCheckedImageFormat::Bmp:
      return CheckBmp(bytes);
    case TCheckedImageFormat::Png:
      return CheckPng(bytes);
    case TCheckedImageFormat::Tga:
      return CheckTga(bytes);
    case TCheckedImageFormat::Tiff:
      return CheckTiff(bytes);
    case TCheckedImageFormat::Jpeg:
      return CheckJpeg(bytes);
    case TCheckedImageFormat::Exr:
      return CheckExr(bytes);
    case TCheckedImageFormat::Psd:
      return CheckPsd(bytes);
    case TCheckedImageFormat::Ico:
      return CheckIco(bytes);
    case TCheckedImageFormat::Gif:
      return CheckGif(bytes);
  }
  return {};
}

int64_t DefaultImagePixelLimit() {
  const int64_t available = AvailableMemoryBytes();
  if (available <= 0) return kMaxImagePixelLimit;
  return std::clamp<int64_t>(available / kLoadBytesPerPixel, 1, kMaxImagePixelLimit);
}

int64_t ImagePixelLimit() {
  const int64_t set = gPixelLimit.load();
  return set > 0 ? set : DefaultImagePixelLimit();
}

void SetImagePixelLimit(int64_t pixels) { gPixelLimit.store(pixels > 0 ? pixels : 0); }

bool ImageSizeAllowed(int64_t width, int64_t height, std::string& reason) {
  if (width <= 0 || height <= 0) {
    reason = "The image declares no pixels.";
    return false;
  }
  const int64_t limit = ImagePixelLimit();
  if (width <= limit / height) return true;
  reason = "The image is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the limit of " + std::to_string(limit) + " pixels.";
  return false;
}

bool MessageReportsDamage(std::string_view message, bool libtiffError) {
  std::string text(message);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  // libtiff's complaints about private tags come on every camera TIFF. Junk
  // just before a JPEG's end marker comes after every pixel is decoded; junk
  // anywhere else counts, also because libjpeg tells only its first warning.
  if (ContainsAny(text, {"unknown tag", "unknown field", "extraneous bytes before marker 0xd9"})) return false;
  return libtiffError || ContainsAny(text, {"corrupt",          "premature end",  "incomplete",
                                            "unexpected end",   "ends early",     "truncat",
                                            "read error",       "error reading",  "cannot read",
                                            "can not read",     "decoding error", "error encountered while decoding",
                                            "not a jpeg file",  "discarding",     "crc error",
                                            "bad crc",          "not enough",     "unexpected data block",
                                            "missing required", "damaged",        "bad scanline",
                                            "parsing error",    "data is invalid"});
}

bool InflatePngProfile(std::string_view chunkBody, std::string& profile) {
  constexpr size_t kMaxProfileBytes = 64 << 20;
  const size_t nul = chunkBody.find('\0');
  // A profile name of 1 to 79 bytes, then compression method 0 (deflate).
  if (nul == std::string_view::npos || nul == 0 || nul > 79 || chunkBody.size() < nul + 3 || chunkBody[nul + 1] != 0)
    return false;
  const std::string_view packed = chunkBody.substr(nul + 2);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  int status = Z_OK;
  while (status == Z_OK) {
    const size_t have = out.size();
    if (have >= kMaxProfileBytes) break;
    out.resize(std::min(kMaxProfileBytes, have + 65536));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    z.avail_out = static_cast<uInt>(out.size() - have);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream stops short
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return false;
  // An ICC profile states its own length and carries "acsp" at byte 36.
  if (out.size() < 132 || out.compare(36, 4, "acsp") != 0) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(out.data());
  const uint32_t declared = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  if (declared != out.size()) return false;
  profile = std::move(out);
  return true;
}
