// Damaged, truncated and oversized image files are refused before or while
// the image library decodes them; valid files of every checked kind still
// load. Every damaged file is made here from a valid one written here.

#include "io/ImageFileChecks.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ImageHolder.h"
#include "colour/LcmsHandles.h"
#include "io/Images_FreeImage.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTReaders.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformProcess.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using vantorel::test::ReadFileBytes;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

// --- Byte patches --------------------------------------------------------

void PutLE(std::string& b, size_t at, uint64_t v, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutBE(std::string& b, size_t at, uint64_t v, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = static_cast<char>((v >> (8 * (size - 1 - i))) & 0xFF);
}
uint32_t GetLE(const std::string& b, size_t at, int size) {
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}
uint32_t GetBE(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

std::string Cut(const std::string& b, double fraction) { return b.substr(0, static_cast<size_t>(b.size() * fraction)); }

// The position of a PNG chunk's length field, or npos.
size_t PngChunk(const std::string& png, const char* type) {
  for (size_t pos = 8; pos + 8 <= png.size(); pos += 12 + GetBE(png, pos))
    if (png.compare(pos + 4, 4, type) == 0) return pos;
  return std::string::npos;
}

// Recomputes the CRC of the chunk at Pos after a patch, so that only the
// patched field is wrong.
void FixPngCrc(std::string& png, size_t pos) {
  const uint32_t length = GetBE(png, pos);
  const auto* p = reinterpret_cast<const Bytef*>(png.data() + pos + 4);
  PutBE(png, pos + 8 + length, crc32(crc32(0, Z_NULL, 0), p, length + 4), 4);
}

// An entry of the first IFD of a little-endian TIFF.
struct TTiffField {
  size_t Entry = 0;
  uint32_t Type = 0;
  uint32_t Count = 0;
  size_t Values = 0;
  int Width() const { return Type == 3 ? 2 : 4; }
};

TTiffField TiffField(const std::string& tif, uint16_t tag) {
  const size_t ifd = GetLE(tif, 4, 4);
  const uint32_t n = GetLE(tif, ifd, 2);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    if (GetLE(tif, e, 2) != tag) continue;
    TTiffField f{e, GetLE(tif, e + 2, 2), GetLE(tif, e + 4, 4), 0};
    f.Values = f.Count * f.Width() <= 4 ? e + 8 : GetLE(tif, e + 8, 4);
    return f;
  }
  ADD_FAILURE() << "no TIFF tag " << tag;
  return {};
}

std::string SetTiffValues(std::string tif, uint16_t tag, const std::function<uint64_t(size_t, uint64_t)>& value) {
  const TTiffField f = TiffField(tif, tag);
  for (size_t i = 0; i < f.Count; ++i) {
    const size_t at = f.Values + i * f.Width();
    PutLE(tif, at, value(i, GetLE(tif, at, f.Width())), f.Width());
  }
  return tif;
}

// Where the chunk table of a one-part OpenEXR file starts: after the
// attributes (name, type, size, value) and the null byte that ends them.
size_t ExrChunkTable(const std::string& exr) {
  size_t pos = 8;
  while (exr[pos] != '\0') {
    pos = exr.find('\0', pos) + 1;
    pos = exr.find('\0', pos) + 1;
    pos += 4 + GetLE(exr, pos, 4);
  }
  return pos + 1;
}

std::string AllTexts(RecordingMessageSink& sink) {
  std::string all;
  for (const std::string& t : sink.Texts()) all += t + "\n";
  return all;
}

// --- Valid files -------------------------------------------------------

FIBITMAP* PatternBitmap(unsigned w, unsigned h, unsigned bpp = 24) {
  FIBITMAP* b = FreeImage_Allocate(w, h, bpp);
  const unsigned step = bpp / 8;
  for (unsigned y = 0; y < h; ++y) {
    BYTE* p = FreeImage_GetScanLine(b, y);
    for (unsigned x = 0; x < w; ++x) {
      BYTE* px = p + step * x;
      px[FI_RGBA_BLUE] = static_cast<BYTE>(x * 255 / (w - 1));
      px[FI_RGBA_GREEN] = static_cast<BYTE>(y * 255 / (h - 1));
      px[FI_RGBA_RED] = static_cast<BYTE>((x * 7 + y * 13) & 0xFF);
      if (step == 4) px[FI_RGBA_ALPHA] = 255;
    }
  }
  return b;
}

std::string SaveWithLibrary(FIBITMAP* b, FREE_IMAGE_FORMAT fif, int flags) {
  static TempDir dir;
  static std::atomic<int> n{0};
  const fs::path file = dir / ("lib-" + std::to_string(n++));
  EXPECT_TRUE(FreeImage_Save(fif, b, file.c_str(), flags));
  return ReadFileBytes(file);
}

std::string LibraryFile(FREE_IMAGE_FORMAT fif, int flags, unsigned w = 96, unsigned h = 64, unsigned bpp = 24) {
  FIBITMAP* b = PatternBitmap(w, h, bpp);
  std::string bytes = SaveWithLibrary(b, fif, flags);
  FreeImage_Unload(b);
  return bytes;
}

std::string ExrFile(int flags) {
  FIBITMAP* b = FreeImage_AllocateT(FIT_RGBAF, 96, 64);
  for (unsigned y = 0; y < 64; ++y) {
    auto* p = reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(b, y));
    for (unsigned x = 0; x < 96; ++x) p[x] = {x / 96.0f, y / 64.0f, 0.25f, 1.0f};
  }
  std::string bytes = SaveWithLibrary(b, FIF_EXR, flags);
  FreeImage_Unload(b);
  return bytes;
}

// A BMP with the old 12-byte OS/2 header, 24 bits, rows bottom-up.
std::string CoreHeaderBmp(int w, int h) {
  const int stride = (w * 24 + 31) / 32 * 4;
  std::string b(26 + static_cast<size_t>(stride) * h, '\0');
  b[0] = 'B';
  b[1] = 'M';
  PutLE(b, 2, b.size(), 4);
  PutLE(b, 10, 26, 4);
  PutLE(b, 14, 12, 4);
  PutLE(b, 18, w, 2);
  PutLE(b, 20, h, 2);
  PutLE(b, 22, 1, 2);
  PutLE(b, 24, 24, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = 26 + static_cast<size_t>(y) * stride + 3 * x;
      b[at] = static_cast<char>(x * 4);
      b[at + 1] = static_cast<char>(y * 5);
      b[at + 2] = static_cast<char>(x + y);
    }
  return b;
}

// A tiled OpenEXR file of half-float B, G, R without compression, one level
// (mode 0) or mip-mapped (mode 1), written field by field: the image
// library cannot write tiles.
std::string TiledExr(int w, int h, int tile, int mode) {
  std::string out;
  auto raw = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  auto u32 = [&](uint32_t v) { raw(&v, 4); };
  auto attr = [&](const std::string& name, const std::string& type, const std::string& value) {
    out += name + '\0' + type + '\0';
    u32(static_cast<uint32_t>(value.size()));
    out += value;
  };
  auto ints = [](std::initializer_list<int32_t> v) {
    return std::string(reinterpret_cast<const char*>(v.begin()), 4 * v.size());
  };
  u32(20000630);
  u32(2 | 0x200);
  std::string channels;
  for (const char* c : {"B", "G", "R"}) channels += std::string(c) + '\0' + ints({1, 0, 1, 1});
  attr("channels", "chlist", channels + '\0');
  attr("compression", "compression", std::string(1, '\0'));
  attr("dataWindow", "box2i", ints({0, 0, w - 1, h - 1}));
  attr("displayWindow", "box2i", ints({0, 0, w - 1, h - 1}));
  attr("lineOrder", "lineOrder", std::string(1, '\0'));
  const float one = 1.0f, zero[2] = {0, 0};
  attr("pixelAspectRatio", "float", std::string(reinterpret_cast<const char*>(&one), 4));
  attr("screenWindowCenter", "v2f", std::string(reinterpret_cast<const char*>(zero), 8));
  attr("screenWindowWidth", "float", std::string(reinterpret_cast<const char*>(&one), 4));
  attr("tiles", "tiledesc", ints({tile, tile}) + static_cast<char>(mode));
  out += '\0';
  std::vector<std::string> chunks;
  const int levels = mode == 0 ? 1 : static_cast<int>(std::log2(std::max(w, h))) + 1;
  for (int l = 0; l < levels; ++l) {
    const int lw = std::max(1, w >> l), lh = std::max(1, h >> l);
    for (int ty = 0; ty * tile < lh; ++ty)
      for (int tx = 0; tx * tile < lw; ++tx) {
        const int cw = std::min(tile, lw - tx * tile), ch = std::min(tile, lh - ty * tile);
        std::string pixels;
        for (int y = 0; y < ch; ++y)
          for (int c = 0; c < 3; ++c)
            for (int x = 0; x < cw; ++x) {
              const uint16_t half =
                  static_cast<uint16_t>(0x3800 + ((tx * tile + x) * 7 + (ty * tile + y) * 3 + c * 50) % 256);
              pixels.append(reinterpret_cast<const char*>(&half), 2);
            }
        chunks.push_back(ints({tx, ty, l, l, static_cast<int32_t>(pixels.size())}) + pixels);
      }
  }
  uint64_t at = out.size() + 8 * chunks.size();
  for (const std::string& c : chunks) {
    raw(&at, 8);
    at += c.size();
  }
  for (const std::string& c : chunks) out += c;
  return out;
}

// An 8-bit RGB Photoshop file with run-length rows (literal runs only),
// written field by field: the image library's own writer leaks.
std::string PsdFile(int w, int h) {
  std::string out("8BPS\0\x01\0\0\0\0\0\0\0\x03", 14);
  auto be = [&](uint32_t v, int size) {
    for (int i = size - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  be(h, 4);
  be(w, 4);
  be(8, 2);
  be(3, 2);  // RGB
  be(0, 4);  // no colour-mode data
  be(0, 4);  // no image resources
  be(0, 4);  // no layers
  be(1, 2);  // run-length rows
  std::vector<std::string> rows;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < h; ++y) {
      std::string row;
      for (int x = 0; x < w; x += 128) {
        const int n = std::min(128, w - x);
        row += static_cast<char>(n - 1);
        for (int i = 0; i < n; ++i) row += static_cast<char>((x + i) * (c + 3) + y * 7);
      }
      be(static_cast<uint32_t>(row.size()), 2);
      rows.push_back(row);
    }
  for (const std::string& row : rows) out += row;
  return out;
}

// The bytes of an lcms-built sRGB profile.
TICCProfileBlob BuiltSrgbProfile() {
  TICCProfileBlob blob;
  const TProfileHolder p(cmsCreate_sRGBProfile());
  EXPECT_TRUE(SaveProfileToBlob(p.get(), blob));
  return blob;
}

// A 16-bit PNG whose iCCP chunk carries Profile.
std::string PngWithProfile(const TICCProfileBlob& profile, TImage64* pixels = nullptr) {
  static TempDir dir;
  TImage64 img;
  TImage64::Alloc(img, 40, 30);
  for (int64_t i = 0; i < img.Size; ++i)
    img.Data[i] = {static_cast<uint16_t>(i * 977 % 65536), static_cast<uint16_t>(i * 3331 % 65536),
                   static_cast<uint16_t>(65535 - i * 101 % 65536), 65535};
  const fs::path file = dir / "profiled.png";
  EXPECT_TRUE(SaveImage64ToFile(img, file, profile));
  if (pixels)
    *pixels = img;
  else
    TImage64::Dispose(img);
  return ReadFileBytes(file);
}

// The valid files the damaged ones are cut from, made once.
const std::string& Source(const std::string& kind) {
  static std::map<std::string, std::string> files;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = files.find(kind);
  if (it != files.end()) return it->second;
  std::string bytes;
  if (kind == "jpg") bytes = LibraryFile(FIF_JPEG, 0);
  if (kind == "png") bytes = LibraryFile(FIF_PNG, 0, 32, 24);
  if (kind == "png-iccp") bytes = PngWithProfile(BuiltSrgbProfile());
  if (kind == "bmp-core") bytes = CoreHeaderBmp(64, 48);
  if (kind == "tga-rle") bytes = LibraryFile(FIF_TARGA, TARGA_SAVE_RLE);
  if (kind == "tif") bytes = LibraryFile(FIF_TIFF, TIFF_NONE);
  if (kind == "exr") bytes = ExrFile(EXR_FLOAT);
  if (kind == "exr-tiled") bytes = TiledExr(37, 29, 16, 0);
  if (kind == "psd") bytes = PsdFile(16, 12);
  if (kind == "ico") bytes = LibraryFile(FIF_ICO, 0, 32, 32, 32);
  if (kind == "gif") {
    FIBITMAP* rgb = PatternBitmap(96, 64);
    FIBITMAP* palette = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT);
    bytes = SaveWithLibrary(palette, FIF_GIF, 0);
    FreeImage_Unload(palette);
    FreeImage_Unload(rgb);
  }
  EXPECT_FALSE(bytes.empty()) << kind;
  return files.emplace(kind, bytes).first->second;
}

// A small image that a failed load must leave exactly as it was.
TImage64Holder Sentinel64() {
  TImage64Holder img(5, 4);
  for (int64_t i = 0; i < img.I.Size; ++i) img.I.Data[i] = {static_cast<uint16_t>(i), 2, 3, 4};
  return img;
}

bool IsSentinel(const TImage64& img, const TRGBAPixel64* data) {
  if (img.Data != data || img.Width != 5 || img.Height != 4) return false;
  for (int64_t i = 0; i < img.Size; ++i)
    if (!(img.Data[i] == TRGBAPixel64{static_cast<uint16_t>(i), 2, 3, 4})) return false;
  return true;
}

// --- Damaged files -----------------------------------------------------

struct TDamaged {
  const char* Name;
  const char* Extension;
  std::function<std::string()> Make;
  // Words of the reason the user is told under "Failed to load image: <name>".
  const char* Says;
};

void PrintTo(const TDamaged& d, std::ostream* os) { *os << d.Name; }

std::string PatchedJpegFrame(int w, int h) {
  std::string b = Source("jpg");
  const size_t sof = b.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  PutBE(b, sof + 5, h, 2);
  PutBE(b, sof + 7, w, 2);
  return b;
}

std::string PngDeclaring(uint32_t w, uint32_t h) {
  std::string b = Source("png");
  PutBE(b, 16, w, 4);
  PutBE(b, 20, h, 4);
  FixPngCrc(b, 8);
  return b;
}

std::string OverwriteTiffCompression(uint16_t scheme) {
  return SetTiffValues(Source("tif"), 259, [&](size_t, uint64_t) { return scheme; });
}

// Where the run-length rows of a Photoshop file start: after the header,
// three length-prefixed sections, the compression word and one 16-bit byte
// count for each row of each channel.
size_t PsdPackedRows(const std::string& psd) {
  size_t pos = 26;
  for (int section = 0; section < 3; ++section) pos += 4 + GetBE(psd, pos);
  EXPECT_EQ(GetBE(psd, pos - 2) & 0xFFFF, 1u) << "not run-length";
  const size_t channels = (static_cast<uint8_t>(psd[12]) << 8) | static_cast<uint8_t>(psd[13]);
  return pos + 2 + 2 * channels * GetBE(psd, 14);
}

// One byte of the compressed profile changed, the chunk's CRC left wrong or
// made to match.
std::string PngWithDamagedProfile(bool fixCrc) {
  std::string b = Source("png-iccp");
  const size_t chunk = PngChunk(b, "iCCP");
  b[chunk + 8 + GetBE(b, chunk) - 3] ^= 0x55;
  if (fixCrc) FixPngCrc(b, chunk);
  return b;
}

// An 8-bit colour-mapped TGA of 40 x 30 pixels (run-length packed when
// RunLength) with a version 2 footer. The map holds Present entries of 24
// bits, the header declares Declared; pixel i has index i % Indices.
std::string MappedTga(int present, int declared, bool runLength, int indices, bool footer) {
  const int w = 40, h = 30;
  std::string b(18, '\0');
  b[1] = 1;
  b[2] = runLength ? 9 : 1;
  PutLE(b, 5, declared, 2);
  b[7] = 24;
  PutLE(b, 12, w, 2);
  PutLE(b, 14, h, 2);
  b[16] = 8;
  for (int i = 0; i < present * 3; ++i) b += static_cast<char>(i * 5);
  for (int i = 0; i < w * h; ++i) {
    if (runLength) b += '\0';  // a packet of one pixel
    b += static_cast<char>(i % indices);
  }
  if (footer) {
    b.append(8, '\0');  // no extension area, no developer area
    b.append("TRUEVISION-XFILE.", 17);
    b += '\0';
  }
  return b;
}

// A PNG that declares W x H pixels and carries as many IDAT bytes as a
// deflate stream of that image could be (noise, not a real stream).
std::string PngWithIdatFor(uint32_t w, uint32_t h, int depth, int colourType) {
  const int channels = colourType == 2 ? 3 : 1;
  const uint64_t raw = (uint64_t{w} * channels * depth + 7) / 8 * h + h;
  const size_t idat = static_cast<size_t>(raw / 1032 + 1);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::string& body) {
    const size_t at = png.size();
    png.append(4, '\0');
    PutBE(png, at, body.size(), 4);
    png += type;
    png += body;
    png.append(4, '\0');
    FixPngCrc(png, at);
  };
  std::string ihdr(13, '\0');
  PutBE(ihdr, 0, w, 4);
  PutBE(ihdr, 4, h, 4);
  ihdr[8] = static_cast<char>(depth);
  ihdr[9] = static_cast<char>(colourType);
  chunk("IHDR", ihdr);
  if (colourType == 3) chunk("PLTE", std::string("\0\0\0\xff\xff\xff", 6));
  std::string data(idat, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
  chunk("IDAT", data);
  chunk("IEND", "");
  return png;
}

const std::vector<TDamaged>& DamagedFiles() {
  static const std::vector<TDamaged> cases = {
      // An OpenEXR header cut short used to make the library spin for ever.
      {"ExrMagicOnly", ".exr", [] { return Source("exr").substr(0, 8); }, "ends before the image does"},
      {"ExrCutAt33", ".exr", [] { return Source("exr").substr(0, 33); }, "ends before the image does"},
      {"ExrCutAt54", ".exr", [] { return Source("exr").substr(0, 54); }, "ends before the image does"},
      {"ExrHeaderNamedPng", ".png", [] { return Source("exr").substr(0, 54); }, "ends before the image does"},
      {"ExrLastChunkCut", ".exr", [] { return Cut(Source("exr"), 0.9); }, "ends before the image does"},
      {"ExrTiledLastTileCut", ".exr", [] { return Cut(Source("exr-tiled"), 0.95); }, "ends before the image does"},
      {"ExrChunkOffsetPastTheEnd", ".exr",
       [] {
         std::string b = Source("exr");
         PutLE(b, ExrChunkTable(b) + 8, b.size() + 1000, 8);
         return b;
       },
       "ends before the image does"},
      // The library reads a channel list to its own end whatever size the
      // file gives it, and takes what follows for an attribute of 100000
      // bytes, which it reads past the end of the file for ever.
      {"ExrChannelListShorterThanItsSize", ".exr",
       [] {
         std::string b = Source("exr-tiled");
         const size_t size = b.find(std::string("chlist") + '\0') + 7;
         const uint32_t length = GetLE(b, size, 4);
         std::string bogus("a\0b\0\xA0\x86\x01\0", 8);
         PutLE(b, size, length + bogus.size(), 4);
         b.insert(size + 4 + length, bogus);
         // The chunks moved with the insertion; the table follows them.
         const size_t table = ExrChunkTable(b);
         const size_t firstChunk = GetLE(b, table, 4) + bogus.size();
         for (size_t at = table; at < firstChunk; at += 8) PutLE(b, at, GetLE(b, at, 4) + bogus.size(), 8);
         return b;
       },
       "structure is damaged"},
      // A tile of 16 x 16775952 pixels: the library allocates 2.4 GB for it.
      {"ExrTileTallerThanAnyImage", ".exr",
       [] {
         std::string b = Source("exr-tiled");
         PutLE(b, b.find(std::string("tiledesc") + '\0') + 9 + 4 + 4, 16775952, 4);
         return b;
       },
       "structure is damaged"},
      // Sizes the file cannot hold.
      {"BmpOs2HeaderDeclares16000Square", ".bmp",
       [] {
         std::string b = Source("bmp-core");
         PutLE(b, 18, 16000, 2);
         PutLE(b, 20, 16000, 2);
         return b;
       },
       "ends before the image does"},
      {"PngDeclares65535Square", ".png", [] { return PngDeclaring(65535, 65535); }, "65535 x 65535 pixels"},
      {"PngDeclaresMoreThanItsDataHolds", ".png", [] { return PngDeclaring(16000, 16000); }, "ends before the image does"},
      {"JpegDeclares65500Square", ".jpg", [] { return PatchedJpegFrame(65500, 65500); }, "65500 x 65500 pixels"},
      {"GifDeclares16000SquareInAFewBytes", ".gif",
       [] {
         std::string b = Source("gif");
         const size_t descriptor = b.find(',', 13);  // 0x2C
         PutLE(b, descriptor + 5, 16000, 2);
         PutLE(b, descriptor + 7, 16000, 2);
         return b;
       },
       "ends before the image does"},
      // Damage the library reports but decodes around.
      {"JpegCutTo25Percent", ".jpg", [] { return Cut(Source("jpg"), 0.25); }, "Premature end of JPEG file"},
      {"JpegCutTo50Percent", ".jpg", [] { return Cut(Source("jpg"), 0.5); }, "Premature end of JPEG file"},
      {"JpegCutTo90Percent", ".jpg", [] { return Cut(Source("jpg"), 0.9); }, "Premature end of JPEG file"},
      {"JpegFrameSays65500By2", ".jpg", [] { return PatchedJpegFrame(65500, 2); }, "Corrupt JPEG data"},
      {"TgaRunLengthCutTo10Percent", ".tga", [] { return Cut(Source("tga-rle"), 0.1); }, "ends before the image does"},
      {"TgaRunLengthCutTo50Percent", ".tga", [] { return Cut(Source("tga-rle"), 0.5); }, "ends before the image does"},
      {"TgaRunLengthCutTo90Percent", ".tga", [] { return Cut(Source("tga-rle"), 0.9); }, "ends before the image does"},
      {"TgaRunLengthCutTo33Bytes", ".tga", [] { return Source("tga-rle").substr(0, 33); }, "ends before the image does"},
      {"TiffMissingStrips", ".tif",
       [] {
         std::string b = Source("tif");
         for (uint16_t tag : {273, 279}) PutLE(b, TiffField(b, tag).Entry + 4, 1, 4);
         return b;
       },
       "ends before the image does"},
      {"TiffZeroStripByteCounts", ".tif",
       [] { return SetTiffValues(Source("tif"), 279, [](size_t, uint64_t) { return 0; }); }, "ends before the image does"},
      {"TiffImpossibleStripByteCounts", ".tif",
       [] { return SetTiffValues(Source("tif"), 279, [](size_t, uint64_t) { return 0xFFF0; }); }, "ends before the image does"},
      {"TiffShortStripByteCount", ".tif",
       [] { return SetTiffValues(Source("tif"), 279, [](size_t i, uint64_t v) { return i == 1 ? v / 2 : v; }); },
       "ends before the image does"},
      {"TiffStripOffsetPastTheEnd", ".tif",
       [] {
         const size_t size = Source("tif").size();
         return SetTiffValues(Source("tif"), 273, [&](size_t i, uint64_t v) { return i == 2 ? size + 100 : v; });
       },
       "ends before the image does"},
      // The library reads a table whole, here 100000 offsets of which only
      // the first few lie inside the file.
      {"TiffStripOffsetTableRunsPastTheEnd", ".tif",
       [] {
         std::string b = Source("tif");
         PutLE(b, TiffField(b, 273).Entry + 4, 100000, 4);
         return b;
       },
       "ends before the image does"},
      {"TiffStripByteCountTableRunsPastTheEnd", ".tif",
       [] {
         std::string b = Source("tif");
         PutLE(b, TiffField(b, 279).Entry + 4, 100000, 4);
         return b;
       },
       "ends before the image does"},
      // A map shorter than the header says: the library takes the first
      // pixels for the rest of the map, and the footer for the last pixels.
      {"TgaColourMapShorterThanItDeclares", ".tga", [] { return MappedTga(16, 24, false, 16, true); }, "ends before the image does"},
      {"TgaRunLengthColourMapShorterThanItDeclares", ".tga", [] { return MappedTga(16, 24, true, 16, true); }, "colours its colour map does not hold"},
      {"TgaIndexBeyondItsColourMap", ".tga", [] { return MappedTga(4, 4, false, 200, false); }, "colours its colour map does not hold"},
      {"TgaRunLengthIndexBeyondItsColourMap", ".tga", [] { return MappedTga(4, 4, true, 200, false); }, "colours its colour map does not hold"},
      // No colour map, says the header, yet its map fields declare 65535
      // entries of 32 bits, which the file is far too short for: the library
      // would take the bytes after the header for pixels.
      {"TgaDeclaresAColourMapItSaysItHasNot", ".tga",
       [] {
         std::string b = LibraryFile(FIF_TARGA, 0);
         EXPECT_EQ(b[1], 0);
         PutLE(b, 5, 65535, 2);
         b[7] = 32;
         return b;
       },
       "declares a colour map of 65535 entries but says it has none"},
      // Grey pixels after a map of 15-bit entries: the library skips a map
      // by its length in bits, so the pixels would start inside the map.
      {"TgaGreyAfterAMapOfFifteenBitEntries", ".tga",
       [] {
         std::string b(18, '\0');
         b[1] = 1;
         b[2] = 3;
         PutLE(b, 5, 16, 2);
         b[7] = 15;
         PutLE(b, 12, 40, 2);
         PutLE(b, 14, 30, 2);
         b[16] = 8;
         b.append(32, '\x11');
         b.append(40 * 30, '\x80');
         return b;
       },
       "structure is damaged"},
      {"TgaTrueColourAfterAColourMap", ".tga",
       [] {
         std::string b = LibraryFile(FIF_TARGA, 0);
         // A 16-entry map declared before the pixels, with its bytes there.
         b[1] = 1;
         PutLE(b, 5, 16, 2);
         b[7] = 24;
         b.insert(18 + static_cast<uint8_t>(b[0]), std::string(48, '\x40'));
         return b;
       },
       "structure is damaged"},
      // 20000 x 20000 pixels of 16 bits, with data enough for them: the
      // size alone refuses it, before anything is decoded.
      {"Png16Declares20000SquareWithDataForIt", ".png", [] { return PngWithIdatFor(20000, 20000, 16, 2); },
       "20000 x 20000 pixels"},
      {"Png1BitDeclares30000SquareWithDataForIt", ".png", [] { return PngWithIdatFor(30000, 30000, 1, 3); },
       "30000 x 30000 pixels"},
      {"TiffLzwTagOverRawBytes", ".tif", [] { return OverwriteTiffCompression(5); }, "code not yet in table"},
      {"TiffDeflateTagOverRawBytes", ".tif", [] { return OverwriteTiffCompression(8); }, "Decoding error"},
      {"TiffPackBitsTagOverRawBytes", ".tif", [] { return OverwriteTiffCompression(32773); }, "Discarding"},
      // The library's Photoshop reader runs past its buffers on these.
      {"PsdCutTo40Percent", ".psd", [] { return Cut(Source("psd"), 0.4); }, "ends before the image does"},
      {"PsdRowUnpacksPastItsWidth", ".psd",
       [] {
         std::string b = Source("psd");
         b[PsdPackedRows(b)] = 100;  // a literal run of 101 bytes in a 16-byte row
         return b;
       },
       "structure is damaged"},
      // The library seeks to wherever an icon's directory points.
      {"IcoImageOffsetPastTheEnd", ".ico",
       [] {
         std::string b = Source("ico");
         PutLE(b, 6 + 12, 1572876, 4);
         return b;
       },
       "ends before the image does"},
      {"IcoCutTo60Percent", ".ico", [] { return Cut(Source("ico"), 0.6); }, "ends before the image does"},
      {"IcoBitmapOfNoKnownDepth", ".ico",
       [] {
         std::string b = Source("ico");
         const size_t bitmap = GetLE(b, 6 + 12, 4);
         PutLE(b, bitmap + 14, 0x6A20, 2);
         PutLE(b, bitmap + 16, 0xFFFF0000, 4);
         return b;
       },
       "structure is damaged"},
      // A colour profile that cannot be read would show the image in the
      // wrong colours.
      {"PngProfileChunkCrcWrong", ".png", [] { return PngWithDamagedProfile(false); }, "colour profile is damaged"},
      {"PngProfileStreamDamaged", ".png", [] { return PngWithDamagedProfile(true); }, "colour profile is damaged"},
  };
  return cases;
}

class DamagedFileTest : public ::testing::TestWithParam<TDamaged> {
protected:
  TempDir FDir;
  ScopedRecordingSink FSink;

  // One refusal with one message: "Failed to load image: " and the name,
  // then what went wrong on a line of its own.
  void ExpectRefusal(const std::string& name) {
    const auto texts = FSink->Texts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string head = "Failed to load image: " + name + "\n";
    EXPECT_EQ(texts[0].rfind(head, 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find(GetParam().Says, head.size()), std::string::npos) << texts[0];
    FSink->Clear();
  }
};

TEST_P(DamagedFileTest, IsRefusedWithAMessageAndLeavesTheImageAlone) {
  const std::string bytes = GetParam().Make();
  const fs::path file = FDir / (std::string("damaged") + GetParam().Extension);
  WriteFileBytes(file, bytes);

  TImage64Holder image = Sentinel64();
  const TRGBAPixel64* data = image.I.Data;
  EXPECT_FALSE(LoadImage64FromFile(image.I, file, false, 1.0f));
  ExpectRefusal(file.string());
  EXPECT_FALSE(LoadImage64FromStream(bytes, image.I, "stream.bin", true, 1.0f));
  ExpectRefusal("stream.bin");
  TICCProfileBlob profile;
  EXPECT_FALSE(LoadImage64FromFileConvertToProfile(image.I, file, profile, 1.0f));
  ExpectRefusal(file.string());
  EXPECT_TRUE(IsSentinel(image.I, data));
  EXPECT_FALSE(profile.HasData());

  TImage32Holder small;
  TImage32::Alloc(small.I, 3, 3);
  const uint32_t* before = small.I.Data;
  EXPECT_FALSE(LoadImage32FromFile(small.I, file));
  ExpectRefusal(file.string());
  EXPECT_EQ(small.I.Data, before);
  EXPECT_EQ(small.I.Width, 3);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFileTest, ::testing::ValuesIn(DamagedFiles()),
                         [](const auto& info) { return std::string(info.param.Name); });

// The LUT image readers load through the same checks: an OpenEXR header
// cut short and named .png is refused there too, and the LUT is untouched.
TEST(DamagedLutImage, CutExrHeaderNamedPngIsRefusedByTheLutReader) {
  TempDir dir;
  ScopedRecordingSink sink;
  const fs::path file = dir / "x.png";
  WriteFileBytes(file, Source("exr").substr(0, 8));
  T3DLut lut;
  lut.SetSize(3);
  lut.SetDefault();
  lut.Name = "before";
  EXPECT_FALSE(LoadFromFile(lut, file, true, {}, LutImageFileIO()));
  EXPECT_EQ(lut.Name, "before");
  EXPECT_EQ(lut.NumLevels, 3);
  const auto texts = sink->Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Failed to load image: " + file.string() + "\nThe file ends before the image does.");
  EXPECT_EQ(texts[1], "Failed to load LUT from " + file.string());
}

// --- Valid files -------------------------------------------------------

struct TValid {
  const char* Name;
  const char* Extension;
  std::function<std::string()> Make;
  int Width, Height;
};

void PrintTo(const TValid& v, std::ostream* os) { *os << v.Name; }

class ValidFileTest : public ::testing::TestWithParam<TValid> {};

TEST_P(ValidFileTest, LoadsWithoutAWord) {
  TempDir dir;
  ScopedRecordingSink sink;
  const fs::path file = dir / (std::string("valid") + GetParam().Extension);
  const std::string bytes = GetParam().Make();
  WriteFileBytes(file, bytes);
  TImage64Holder fromFile, fromStream;
  ASSERT_TRUE(LoadImage64FromFile(fromFile.I, file, false, 1.0f)) << AllTexts(*sink);
  ASSERT_TRUE(LoadImage64FromStream(bytes, fromStream.I, "s", false, 1.0f));
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_EQ(fromFile.I.Width, GetParam().Width);
  EXPECT_EQ(fromFile.I.Height, GetParam().Height);
  ASSERT_EQ(fromStream.I.Size, fromFile.I.Size);
  EXPECT_EQ(std::memcmp(fromFile.I.Data, fromStream.I.Data, fromFile.I.Size * 8), 0);
  // Not an empty or single-colour image: the pattern came through.
  int64_t distinct = 0;
  for (int64_t i = 1; i < fromFile.I.Size; ++i) distinct += !(fromFile.I.Data[i] == fromFile.I.Data[0]);
  EXPECT_GT(distinct, fromFile.I.Size / 2);
}

std::string Magick(const std::string& options, const char* extension) {
  static TempDir dir;
  static std::atomic<int> n{0};
  const fs::path in = dir / ("in-" + std::to_string(n) + ".png"),
                 out = dir / ("out-" + std::to_string(n++) + extension);
  WriteFileBytes(in, LibraryFile(FIF_PNG, 0));
  const std::string command = "convert " + in.string() + " " + options + " " + out.string() + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return ReadFileBytes(out);
}

const std::vector<TValid>& ValidFiles() {
  static const std::vector<TValid> cases = {
      {"JpegBaseline", ".jpg", [] { return LibraryFile(FIF_JPEG, 0); }, 96, 64},
      {"JpegProgressive", ".jpg", [] { return LibraryFile(FIF_JPEG, JPEG_PROGRESSIVE); }, 96, 64},
      {"Png8", ".png", [] { return LibraryFile(FIF_PNG, 0); }, 96, 64},
      {"PngStored", ".png", [] { return LibraryFile(FIF_PNG, PNG_Z_NO_COMPRESSION); }, 96, 64},
      {"PngWithProfile", ".png", [] { return Source("png-iccp"); }, 40, 30},
      {"BmpInfoHeader", ".bmp", [] { return LibraryFile(FIF_BMP, 0); }, 96, 64},
      {"BmpInfoHeader32", ".bmp", [] { return LibraryFile(FIF_BMP, 0, 96, 64, 32); }, 96, 64},
      {"BmpCoreHeader", ".bmp", [] { return Source("bmp-core"); }, 64, 48},
      {"TgaRaw", ".tga", [] { return LibraryFile(FIF_TARGA, 0); }, 96, 64},
      {"TgaRunLength", ".tga", [] { return Source("tga-rle"); }, 96, 64},
      {"TgaColourMappedWithFooter", ".tga", [] { return MappedTga(40, 40, false, 40, true); }, 40, 30},
      {"TgaRunLengthColourMapped", ".tga", [] { return MappedTga(40, 40, true, 40, false); }, 40, 30},
      {"TiffRaw", ".tif", [] { return Source("tif"); }, 96, 64},
      {"TiffLzw", ".tif", [] { return LibraryFile(FIF_TIFF, TIFF_LZW); }, 96, 64},
      {"TiffDeflate", ".tif", [] { return LibraryFile(FIF_TIFF, TIFF_ADOBE_DEFLATE); }, 96, 64},
      {"TiffPackBits", ".tif", [] { return LibraryFile(FIF_TIFF, TIFF_PACKBITS); }, 96, 64},
      {"TiffJpeg", ".tif", [] { return LibraryFile(FIF_TIFF, TIFF_JPEG); }, 96, 64},
      {"ExrPizFloat", ".exr", [] { return Source("exr"); }, 96, 64},
      {"ExrNone", ".exr", [] { return ExrFile(EXR_NONE); }, 96, 64},
      {"ExrZip", ".exr", [] { return ExrFile(EXR_ZIP); }, 96, 64},
      {"ExrPxr24", ".exr", [] { return ExrFile(EXR_PXR24); }, 96, 64},
      {"ExrB44", ".exr", [] { return ExrFile(EXR_B44); }, 96, 64},
      {"ExrTiled", ".exr", [] { return Source("exr-tiled"); }, 37, 29},
      {"ExrTiledMipmap", ".exr", [] { return TiledExr(37, 29, 16, 1); }, 37, 29},
      {"PsdRunLength", ".psd", [] { return Source("psd"); }, 16, 12},
      {"Icon", ".ico", [] { return Source("ico"); }, 32, 32},
      {"Gif", ".gif", [] { return Source("gif"); }, 96, 64},
      {"IconHoldingAPng", ".ico", [] { return LibraryFile(FIF_ICO, 0, 256, 256, 32); }, 256, 256},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ValidFileTest, ::testing::ValuesIn(ValidFiles()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Layouts the image library cannot write: tiles and separate colour planes.
TEST(ValidFiles, TiledAndPlanarTiffsFromImageMagickLoad) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  ScopedRecordingSink sink;
  for (const char* options :
       {"-define tiff:tile-geometry=32x32 -compress none", "-define tiff:tile-geometry=16x16 -compress zip",
        "-interlace plane -compress none", "-interlace plane -compress lzw", "-depth 16 -compress none"}) {
    const std::string bytes = Magick(options, ".tif");
    ASSERT_FALSE(bytes.empty()) << options;
    const fs::path file = dir / "magick.tif";
    WriteFileBytes(file, bytes);
    TImage64Holder img;
    EXPECT_TRUE(LoadImage64FromFile(img.I, file, false, 1.0f)) << options;
    EXPECT_EQ(img.I.Width, 96) << options;
  }
  EXPECT_EQ(sink->Count(), 0u);
}

TEST(ValidFiles, EverySharedImageFixtureLoads) {
  const fs::path shared = vantorel::test::SharedDataFolder();
  if (shared.empty()) GTEST_SKIP() << "third-party fixtures not present";
  ScopedRecordingSink sink;
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(shared)) {
    if (!e.is_regular_file() || !IsImageFileExt(e.path())) continue;
    ++files;
    TImage64Holder img;
    EXPECT_TRUE(LoadImage64FromFile(img.I, e.path(), false, 1.0f)) << e.path();
    EXPECT_GT(img.I.Size, 1) << e.path();
  }
  EXPECT_GT(files, 0);
  EXPECT_EQ(sink->Count(), 0u) << AllTexts(*sink);
}

// --- The pixel limit ---------------------------------------------------

class PixelLimit : public ::testing::Test {
protected:
  void TearDown() override { SetImagePixelLimit(0); }
};

TEST_F(PixelLimit, DefaultLetsTheDecodeAndA16BitCopyFitTheMemoryAndStaysUnder2To28Pixels) {
  const int64_t limit = ImagePixelLimit();
  EXPECT_GT(limit, 0);
  EXPECT_LE(limit, kMaxImagePixelLimit);
  EXPECT_EQ(kMaxImagePixelLimit, int64_t{16384} * 16384);
  // Measured once more: what other programs took since is small beside a gigabyte.
  EXPECT_LE(limit * kLoadBytesPerPixel, AvailableMemoryBytes() + (int64_t{1} << 30));
  SetImagePixelLimit(1234);
  EXPECT_EQ(ImagePixelLimit(), 1234);
  SetImagePixelLimit(0);
  EXPECT_EQ(ImagePixelLimit(), DefaultImagePixelLimit());
}

TEST_F(PixelLimit, EveryCheckedFormatIsRefusedAboveItNamingTheSize) {
  TempDir dir;
  ScopedRecordingSink sink;
  FIBITMAP* rgb = PatternBitmap(96, 64);
  FIBITMAP* palette = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT);
  // The checked formats, and two the library measures itself: PPM from its
  // header alone, JPEG 2000 once decoded.
  const std::pair<const char*, std::string> files[] = {{".jpg", LibraryFile(FIF_JPEG, 0)},
                                                       {".png", LibraryFile(FIF_PNG, 0)},
                                                       {".bmp", LibraryFile(FIF_BMP, 0)},
                                                       {".tga", Source("tga-rle")},
                                                       {".tif", Source("tif")},
                                                       {".exr", Source("exr")},
                                                       {".psd", PsdFile(96, 64)},
                                                       {".gif", SaveWithLibrary(palette, FIF_GIF, 0)},
                                                       {".ppm", SaveWithLibrary(rgb, FIF_PPM, 0)},
                                                       {".j2k", SaveWithLibrary(rgb, FIF_J2K, 0)}};
  FreeImage_Unload(rgb);
  FreeImage_Unload(palette);
  for (const auto& [ext, bytes] : files) {
    const fs::path file = dir / (std::string("big") + ext);
    WriteFileBytes(file, bytes);
    SetImagePixelLimit(96 * 64);
    TImage64Holder img;
    EXPECT_TRUE(LoadImage64FromFile(img.I, file, false, 1.0f)) << ext;
    TImage64::Dispose(img.I);
    SetImagePixelLimit(96 * 64 - 1);
    EXPECT_FALSE(LoadImage64FromFile(img.I, file, false, 1.0f)) << ext;
    EXPECT_EQ(img.I.Data, nullptr);
    ASSERT_EQ(sink->Count(), 1u) << ext;
    EXPECT_EQ(sink->Texts()[0], "Failed to load image: " + file.string() +
                                    "\nThe image is 96 x 64 pixels, more than the limit of 6143 pixels.");
    sink->Clear();
  }
}

// The LUT browser's folder icons come as streams: a small reply declaring a
// huge picture is refused from its header, silently when the caller asks
// for no messages.
TEST_F(PixelLimit, APictureStreamAboveTheLimitIsRefusedFromItsHeader) {
  ScopedRecordingSink sink;
  const std::string icon = PngWithIdatFor(30000, 30000, 1, 3);
  ASSERT_LT(icon.size(), size_t{4} << 20) << "within the reply limit of an icon";
  TImage32Holder picture;
  EXPECT_FALSE(LoadImage32FromStream(picture.I, icon, false));
  EXPECT_EQ(sink->Count(), 0u);
  EXPECT_FALSE(LoadImage32FromStream(picture.I, icon, true));
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Texts()[0], "Failed to load image from stream\nThe image is 30000 x 30000 pixels, more than the limit of " +
                                  std::to_string(ImagePixelLimit()) + " pixels.");
  EXPECT_EQ(picture.I.Data, nullptr);
}

// --- Reports of the library during a load -------------------------------

TEST(LibraryReports, DamageCountsNoiseDoesNot) {
  for (const char* damage :
       {"Premature end of JPEG file", "Corrupt JPEG data: premature end of data segment", "Image data corrupted",
        "Warning: parsing error. Image may be incomplete or contain invalid data !",
        "TIFFReadEncodedStrip: Read error at scanline 4294967295; got 0 bytes, expected 8064",
        "ZIPDecode: Decoding error at scanline 0", "PackBitsDecode: Discarding 58 bytes to avoid buffer overrun",
        "LZWDecodeCompat: Wrong length of decoded string: data probably corrupted at scanline 0",
        "Error reading pixel data from image file \"\". Unexpected data block y coordinate.",
        "MissingRequired: TIFF directory is missing required \"StripOffsets\" field"})
    EXPECT_TRUE(MessageReportsDamage(damage)) << damage;
  for (const char* noise :
       {"TIFFFieldWithTag: Internal error, unknown tag 0x829a",
        "TIFFReadDirectory: Unknown field with tag 65000 (0xfde8) encountered",
        "TIFFReadDirectoryCheckOrder: Invalid TIFF directory; tags are not sorted in ascending order",
        "LZWPreDecode: Old-style LZW codes, convert file", "Warning: 1 additional alpha channel(s) ignored",
        "Corrupt JPEG data: 2 extraneous bytes before marker 0xd9"})
    EXPECT_FALSE(MessageReportsDamage(noise)) << noise;
  // Junk before any other marker counts: libjpeg would keep quiet about
  // damage that followed it.
  EXPECT_TRUE(MessageReportsDamage("Corrupt JPEG data: 14 extraneous bytes before marker 0xc4"));
  // libtiff's errors are all damage, its complaints about private tags aside.
  EXPECT_TRUE(MessageReportsDamage("Using code not yet in table", true));
  EXPECT_FALSE(MessageReportsDamage("TIFFFieldWithTag: Internal error, unknown tag 0x829a", true));
}

// The library's report hook is one for the process: a damaged load on one
// thread must not fail a sound load on another.
TEST(LibraryReports, LoadsOnSeveralThreadsHearOnlyTheirOwnReports) {
  TempDir dir;
  ScopedRecordingSink sink;
  const fs::path good = dir / "good.jpg", bad = dir / "bad.jpg";
  WriteFileBytes(good, Source("jpg"));
  WriteFileBytes(bad, Cut(Source("jpg"), 0.5));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        const bool damaged = (i + t) % 2 == 0;
        TImage64Holder img;
        if (LoadImage64FromFile(img.I, damaged ? bad : good, false, 1.0f) == damaged) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(sink->Count(), 80u);
}

// --- A PNG's own profile -----------------------------------------------

const char* kAdobeCompatible = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

TEST(PngProfile, IccpProfileIsHandedBackAndConvertsLikeLittleCms) {
  if (!fs::exists(kAdobeCompatible)) GTEST_SKIP() << "icc-profiles-free not installed";
  TICCProfileBlob adobe;
  const std::string adobeBytes = ReadFileBytes(kAdobeCompatible);
  adobe.Data.assign(adobeBytes.begin(), adobeBytes.end());
  TImage64Holder source;
  const std::string png = PngWithProfile(adobe, &source.I);
  ASSERT_NE(PngChunk(png, "iCCP"), std::string::npos);
  TempDir dir;
  ScopedRecordingSink sink;
  const fs::path file = dir / "adobe.png";
  WriteFileBytes(file, png);

  TImage64Holder loaded;
  TICCProfileBlob handedBack;
  ASSERT_TRUE(LoadImage64FromFileConvertToProfile(loaded.I, file, handedBack, 1.0f));
  EXPECT_EQ(handedBack.Data, adobe.Data);

  // Converted to sRGB on the way in, as Little CMS converts the source.
  const TICCProfileBlob srgb = BuiltSrgbProfile();
  TICCProfileBlob target = srgb;
  TImage64Holder converted;
  ASSERT_TRUE(LoadImage64FromFileConvertToProfile(converted.I, file, target, 1.0f));
  const TProfileHolder from(cmsOpenProfileFromMem(adobe.Data.data(), static_cast<cmsUInt32Number>(adobe.Size())));
  const TProfileHolder to(cmsOpenProfileFromMem(srgb.Data.data(), static_cast<cmsUInt32Number>(srgb.Size())));
  const TTransformHolder t(
      cmsCreateTransform(from.get(), TYPE_RGBA_16, to.get(), TYPE_RGBA_16, INTENT_RELATIVE_COLORIMETRIC, 0));
  ASSERT_NE(t, nullptr);
  std::vector<TRGBAPixel64> expected(source.I.Data, source.I.Data + source.I.Size);
  cmsDoTransform(t.get(), source.I.Data, expected.data(), static_cast<cmsUInt32Number>(source.I.Size));
  ASSERT_EQ(converted.I.Size, source.I.Size);
  int64_t moved = 0;
  for (int64_t i = 0; i < source.I.Size; ++i) {
    ASSERT_EQ(converted.I.Data[i].R, expected[i].R) << i;
    ASSERT_EQ(converted.I.Data[i].G, expected[i].G) << i;
    ASSERT_EQ(converted.I.Data[i].B, expected[i].B) << i;
    moved += !(converted.I.Data[i] == source.I.Data[i]);
  }
  // The two spaces differ, so a load that took the file for sRGB would not match.
  EXPECT_GT(moved, source.I.Size / 2);
  EXPECT_EQ(sink->Count(), 0u);
}

}  // namespace
