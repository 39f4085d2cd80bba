#include "io/Images_FreeImage.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/AtomicFileWrite.h"
#include "base/DebugLog.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/ImagesVariableBits.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "io/ImageFileChecks.h"
#include "io/ImagesCMS.h"
#include "platform/PlatformMessages.h"

namespace {

// What the image library and libtiff report while a load runs on this
// thread. Their report hooks are process-wide and loads run on several
// threads at once, so each load collects into its own list.
class TLoadReports {
public:
  TLoadReports() : FPrevious(tCurrent) { tCurrent = this; }
  ~TLoadReports() { tCurrent = FPrevious; }
  TLoadReports(const TLoadReports&) = delete;
  TLoadReports& operator=(const TLoadReports&) = delete;
  // The first report of damaged or missing data, empty when there was none.
  const std::string& Damage() const { return FDamage; }
  // Why the library gave no image: the first report of damage, else the
  // first of anything it said.
  const std::string& Failure() const { return FDamage.empty() ? FFirst : FDamage; }

  static void Add(std::string_view message, bool libtiffError = false) {
    if (!tCurrent) return;
    if (tCurrent->FFirst.empty()) tCurrent->FFirst = message;
    if (tCurrent->FDamage.empty() && MessageReportsDamage(message, libtiffError)) tCurrent->FDamage = message;
  }

private:
  static thread_local TLoadReports* tCurrent;
  TLoadReports* FPrevious;
  std::string FDamage;
  std::string FFirst;
};

thread_local TLoadReports* TLoadReports::tCurrent = nullptr;

void LibraryMessage(FREE_IMAGE_FORMAT, const char* message) {
  if (message) TLoadReports::Add(message);
}

// libtiff's own handlers print to standard error, dozens of lines about
// private tags on every camera TIFF; its errors about damaged strips are the
// ones a load must hear. It names the module only when the file has a name.
std::string TiffText(const char* module, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  return module && *module ? std::string(module) + ": " + text : std::string(text);
}

void TiffError(const char* module, const char* format, va_list args) {
  TLoadReports::Add(TiffText(module, format, args), true);
}

void TiffWarning(const char* module, const char* format, va_list args) {
  TLoadReports::Add(TiffText(module, format, args));
}

// FreeImage is initialised once.
void EnsureFreeImage() {
  static std::once_flag once;
  std::call_once(once, [] {
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(&LibraryMessage);
    using THandler = void (*)(const char*, const char*, va_list);
    using THandlerSetter = THandler (*)(THandler);
    if (auto set = reinterpret_cast<THandlerSetter>(dlsym(RTLD_DEFAULT, "TIFFSetWarningHandler"))) set(&TiffWarning);
    if (auto set = reinterpret_cast<THandlerSetter>(dlsym(RTLD_DEFAULT, "TIFFSetErrorHandler"))) set(&TiffError);
  });
}

struct BitmapDeleter {
  void operator()(FIBITMAP* b) const {
    if (b) FreeImage_Unload(b);
  }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// The block an encoder's output is gathered in before it goes to the file.
constexpr size_t FileBufferBytes = size_t{1} << 20;

// FreeImage's file I/O for a decoder, over the bytes the file checks read:
// through their window, so that a decoder that seeks before every strip (the
// TIFF decoder does) costs no system call for it, nor a read for each strip.
struct TBytesReader {
  TImageBytes& Bytes;
  int64_t Position = 0;

  static FreeImageIO IO() {
    FreeImageIO io{};
    io.read_proc = [](void* buffer, unsigned size, unsigned count, fi_handle h) {
      auto& r = *static_cast<TBytesReader*>(h);
      if (size == 0 || r.Position < 0 || r.Position >= r.Bytes.Size()) return 0u;
      const auto whole = static_cast<unsigned>(
          std::min<int64_t>(count, (r.Bytes.Size() - r.Position) / static_cast<int64_t>(size)));
      const size_t bytes = size_t{size} * whole;
      if (!r.Bytes.Read(r.Position, buffer, bytes)) return 0u;
      r.Position += static_cast<int64_t>(bytes);
      return whole;
    };
    io.write_proc = [](void*, unsigned, unsigned, fi_handle) { return 0u; };
    io.seek_proc = [](fi_handle h, long offset, int origin) {
      auto& r = *static_cast<TBytesReader*>(h);
      const int64_t target = origin == SEEK_SET ? offset : origin == SEEK_CUR ? r.Position + offset : r.Bytes.Size() + offset;
      if (target < 0) return -1;
      r.Position = target;
      return 0;
    };
    io.tell_proc = [](fi_handle h) { return static_cast<long>(static_cast<TBytesReader*>(h)->Position); };
    return io;
  }
};

// FreeImage's file I/O for an encoder, over an open stdio file, keeping
// what it writes in one large block. The TIFF encoder seeks to where it
// already is before every strip (a strip is a row or two), and a seek
// empties the stdio buffer and fills it again from the file: a write, a
// seek and a read for every strip, tens of thousands for a large photo.
// Here a seek to where the block ends costs nothing; any other seek, and
// any read, writes the block out first.
class TWriteBehind {
public:
  explicit TWriteBehind(std::FILE* file) : FFile(file), FStart(std::ftell(file)), FEnd(std::max(FStart, 0L)) {}

  static FreeImageIO IO() {
    FreeImageIO io{};
    io.read_proc = [](void* buffer, unsigned size, unsigned count, fi_handle h) {
      return static_cast<TWriteBehind*>(h)->Read(buffer, size, count);
    };
    io.write_proc = [](void* buffer, unsigned size, unsigned count, fi_handle h) {
      return static_cast<TWriteBehind*>(h)->Write(buffer, size, count);
    };
    io.seek_proc = [](fi_handle h, long offset, int origin) { return static_cast<TWriteBehind*>(h)->Seek(offset, origin); };
    io.tell_proc = [](fi_handle h) { return static_cast<TWriteBehind*>(h)->Tell(); };
    return io;
  }

  // Writes the block out; false when the file took less than all of it (now
  // or at an earlier flush).
  bool Flush() {
    if (!FPending.empty()) {
      if (std::fwrite(FPending.data(), 1, FPending.size(), FFile) != FPending.size()) FFailed = true;
      FStart += static_cast<long>(FPending.size());
      FPending.clear();
    }
    return !FFailed;
  }

private:
  long Tell() const { return FStart < 0 ? -1 : FStart + static_cast<long>(FPending.size()); }

  unsigned Write(const void* data, unsigned size, unsigned count) {
    if (FFailed || FStart < 0) return 0;
    const size_t bytes = size_t{size} * count;
    const auto* from = static_cast<const char*>(data);
    FPending.insert(FPending.end(), from, from + bytes);
    FEnd = std::max(FEnd, Tell());
    if (FPending.size() >= FileBufferBytes && !Flush()) return 0;
    return count;
  }

  int Seek(long offset, int origin) {
    const long target = origin == SEEK_SET ? offset : origin == SEEK_CUR ? Tell() + offset : FEnd + offset;
    if (target == Tell() && FStart >= 0) return 0;
    if (!Flush() || std::fseek(FFile, target, SEEK_SET) != 0) return -1;
    FStart = target;
    return 0;
  }

  unsigned Read(void* data, unsigned size, unsigned count) {
    if (!Flush()) return 0;
    const auto read = static_cast<unsigned>(std::fread(data, size, count, FFile));
    FStart = std::ftell(FFile);
    return read;
  }

  std::FILE* FFile;
  long FStart;  // where the block starts in the file
  long FEnd;    // the file's length as written so far
  std::vector<char> FPending;
  bool FFailed = false;
};

struct MemoryDeleter {
  void operator()(FIMEMORY* m) const {
    if (m) FreeImage_CloseMemory(m);
  }
};

std::string UpperExt(const std::filesystem::path& name) { return UpperAscii(name.extension().string()); }

// The formats whose structure is checked before the library decodes them.
std::optional<TCheckedImageFormat> CheckedFormat(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
    case FIF_BMP:
      return TCheckedImageFormat::Bmp;
    case FIF_PNG:
      return TCheckedImageFormat::Png;
    case FIF_TARGA:
      return TCheckedImageFormat::Tga;
    case FIF_TIFF:
      return TCheckedImageFormat::Tiff;
    case FIF_JPEG:
      return TCheckedImageFormat::Jpeg;
    case FIF_EXR:
      return TCheckedImageFormat::Exr;
    case FIF_PSD:
      return TCheckedImageFormat::Psd;
    case FIF_ICO:
      return TCheckedImageFormat::Ico;
    case FIF_GIF:
      return TCheckedImageFormat::Gif;
    default:
      return std::nullopt;
  }
}

// A decoded bitmap, or nothing and what the user is told besides the file
// name: why the file gave no image.
struct TOpened {
  BitmapPtr Bitmap;
  std::string Problem;
  // Problem names this file's own fault: its size, a header that
  // contradicts itself, what the library reported while decoding.
  bool Particular = false;
};

// Why a file gave no image when nothing more particular is known.
constexpr const char* kUnknownKind = "The file holds no image of a kind the image library reads.";
constexpr const char* kNotDecoded = "The image library could not decode it.";
constexpr const char* kUnreadable = "The file cannot be read.";

// A file that gave no image always says why: its own fault when one was
// found; else, when its content is of no kind the library knows (a text
// file named .jpg), that; else what the checks or the library said.
TOpened Explained(TOpened opened, bool kindKnown) {
  if (opened.Bitmap || opened.Particular) return opened;
  if (!kindKnown)
    opened.Problem = kUnknownKind;
  else if (opened.Problem.empty())
    opened.Problem = kNotDecoded;
  return opened;
}

TOpened Refusal(std::string problem) {
  TOpened opened;
  opened.Problem = std::move(problem);
  return opened;
}

// The size limit on a bitmap the library made, for the formats that are
// not checked beforehand.
bool WithinPixelLimit(FIBITMAP* bitmap, TOpened& opened) {
  const int64_t width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
  // An empty bitmap fails the loaders' own size test.
  if (width == 0 || height == 0 || ImageSizeAllowed(width, height, opened.Problem)) return true;
  opened.Particular = true;
  return false;
}

// The flags a format is decoded with: the library's defaults, except for
// JPEG, whose default is a quick decode (a coarser inverse DCT, and chroma
// stretched by repeating samples instead of interpolated). That picture
// differs from the standard libjpeg decode by dozens of codes at colour
// edges, so a LUT graded on it would not give the same edges when applied
// to the same file elsewhere.
int DecodeFlags(FREE_IMAGE_FORMAT fif) { return fif == FIF_JPEG ? JPEG_ACCURATE : 0; }

// Checks the bytes, decodes them with Decode(flags) and refuses a bitmap the
// library reported damage for; a PNG's own profile is attached when the
// library dropped it.
template <typename TDecode>
TOpened CheckAndDecode(FREE_IMAGE_FORMAT fif, TImageBytes& bytes, TDecode decode) {
  TOpened opened;
  TImageFileCheck check;
  if (const auto format = CheckedFormat(fif)) {
    check = CheckImageFile(*format, bytes);
    if (!check.Ok) {
      if (DebugMode) DebugLogAdd("Image file refused: " + check.Reason);
      opened.Problem = check.Reason;
      opened.Particular = check.Told;
      return opened;
    }
  } else if (FreeImage_FIFSupportsNoPixels(fif)) {
    // Other formats: the library reads the header alone first, where it can.
    const BitmapPtr header(decode(FIF_LOAD_NOPIXELS));
    if (header && !WithinPixelLimit(header.get(), opened)) return opened;
  }
  TLoadReports reports;
  BitmapPtr bitmap(decode(DecodeFlags(fif)));
  if (!bitmap) {
    opened.Problem = reports.Failure();
    opened.Particular = !opened.Problem.empty();
    return opened;
  }
  if (!WithinPixelLimit(bitmap.get(), opened)) return opened;
  // The library hands back a half-decoded image with the missing part
  // filled in; what it said about the damage is what the user is told.
  if (!reports.Damage().empty()) {
    if (DebugMode) DebugLogAdd("Image file refused: " + reports.Damage());
    opened.Problem = reports.Damage();
    opened.Particular = true;
    return opened;
  }
  if (!check.PngProfileChunk.empty()) {
    const FIICCPROFILE* own = FreeImage_GetICCProfile(bitmap.get());
    if (!own || !own->data || own->size == 0) {
      std::string profile;
      if (!InflatePngProfile(check.PngProfileChunk, profile)) {
        opened.Problem = "The image's colour profile is damaged.";
        opened.Particular = true;
        return opened;
      }
      FreeImage_CreateICCProfile(bitmap.get(), profile.data(), static_cast<long>(profile.size()));
    }
  }
  opened.Bitmap = std::move(bitmap);
  return opened;
}

// Decodes Bytes as Fif after the file checks, reading through their window.
TOpened DecodeBytes(FREE_IMAGE_FORMAT fif, TImageBytes& bytes) {
  FreeImageIO io = TBytesReader::IO();
  return CheckAndDecode(fif, bytes, [&](int flags) {
    TBytesReader reader{bytes};
    return FreeImage_LoadFromHandle(fif, &io, static_cast<fi_handle>(&reader), flags);
  });
}

TOpened OpenFile(const std::filesystem::path& name) {
  EnsureFreeImage();
  TFileImageBytes bytes(name);
  if (!bytes.IsOpen()) return Refusal(kUnreadable);
  // The kind by content, else by the name; a file whose content the
  // library does not know may still be of the kind its name says (a TGA
  // has no signature).
  const std::string n = name.string();
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(n.c_str(), 0);
  const bool kindKnown = fif != FIF_UNKNOWN;
  if (!kindKnown) fif = FreeImage_GetFIFFromFilename(n.c_str());
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) return Explained({}, false);
  return Explained(DecodeBytes(fif, bytes), kindKnown);
}

TOpened OpenMemory(std::string_view data) {
  EnsureFreeImage();
  if (data.empty()) return Explained({}, false);
  // FreeImage reads from the block without writing it.
  std::unique_ptr<FIMEMORY, MemoryDeleter> mem(
      FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data.data())), static_cast<DWORD>(data.size())));
  if (!mem) return Refusal(kUnreadable);
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(mem.get(), 0);
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) return Explained({}, false);
  TMemoryImageBytes bytes(data);
  return Explained(DecodeBytes(fif, bytes), true);
}

bool PassesSizeTest(const TOpened& opened) {
  FIBITMAP* b = opened.Bitmap.get();
  return b && FreeImage_GetWidth(b) > 1 && FreeImage_GetHeight(b) > 1;
}

// "Failed to load image: " and the name, and on a line of its own what went
// wrong (a bitmap a pixel wide or high comes with no reason: it was read).
void ReportFailedLoad(const std::string& text, const TOpened& opened) {
  PlainMessageBox(opened.Problem.empty() ? text : text + "\n" + opened.Problem);
}

// Rows of the library's bitmap are bottom-up; copies go top-down.
void CopyRowsTopDown(FIBITMAP* b, void* dest, size_t rowBytes) {
  const unsigned height = FreeImage_GetHeight(b);
  auto* d = static_cast<uint8_t*>(dest);
  for (unsigned y = 0; y < height; ++y)
    std::memcpy(d + static_cast<size_t>(y) * rowBytes, FreeImage_GetScanLine(b, height - 1 - y), rowBytes);
}

// Gives the whole memory pages within [Begin, End) back to the system
// (they read as zeros afterwards) and returns where the first of them
// starts: End when there is none.
uintptr_t GiveBackPages(uintptr_t begin, uintptr_t end) {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (begin + page - 1) & ~(page - 1);
  const uintptr_t last = end & ~(page - 1);
  if (last <= first) return end;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  return first;
}

// Runs of rows a given-back bitmap is converted in: after each the pages
// it was read from are let go, so at most this share of the bitmap is held
// beside the whole image.
constexpr int64_t kGiveBackRuns = 16;
// Below this the bitmap is not worth the runs.
constexpr size_t kGiveBackBytes = size_t{16} << 20;

// Image rows y = 0 .. Height - 1 from the bitmap's rows (bottom-up), on the
// image workers: Row(y, scanline) makes row y. With GiveBack the rows go in
// runs from the top of the picture, and after each run the bitmap's pixel
// pages it was read from go back to the system: the decoded bitmap shrinks
// as the image it becomes grows, and the photo is never held twice.
template <typename TRow>
void RowsTopDown(FIBITMAP* b, int32_t height, int64_t pixels, TBitmapPixels pixelsAfter, TRow row) {
  const unsigned bitmapHeight = FreeImage_GetHeight(b);
  auto rows = [&](int64_t first, int64_t last) {
    for (int64_t y = first; y < last; ++y) row(y, FreeImage_GetScanLine(b, bitmapHeight - 1 - unsigned(y)));
  };
  const size_t pitch = FreeImage_GetPitch(b);
  const auto bits = reinterpret_cast<uintptr_t>(FreeImage_GetBits(b));
  if (pixelsAfter != TBitmapPixels::GiveBack || !bits || pitch * bitmapHeight < kGiveBackBytes || height < 2) {
    vantorel::detail::ForEachRowRange(height, pixels, rows);
    return;
  }
  const int64_t run = (height + kGiveBackRuns - 1) / kGiveBackRuns;
  uintptr_t kept = bits + pitch * bitmapHeight;
  for (int64_t first = 0; first < height; first += run) {
    const int64_t last = std::min<int64_t>(height, first + run);
    vantorel::detail::ForEachRowRange(last - first, pixels / height * (last - first),
                                      [&](int64_t a, int64_t z) { rows(first + a, first + z); });
    // Row Last - 1 is the lowest scanline read so far.
    kept = GiveBackPages(bits + pitch * (bitmapHeight - unsigned(last)), kept);
  }
}

// The 48-bit rows of the bitmap into the image, opaque.
void ExpandRGB48RowsTopDown(FIBITMAP* b, TImage64& image, TBitmapPixels pixelsAfter) {
  RowsTopDown(b, image.Height, image.Size, pixelsAfter, [&](int64_t y, const BYTE* line) {
    const auto* in = reinterpret_cast<const FIRGB16*>(line);
    TRGBAPixel64* out = image.Data + y * image.Width;
    for (int32_t x = 0; x < image.Width; ++x) out[x] = TRGBAPixel64{in[x].red, in[x].green, in[x].blue, 65535};
  });
}

// The 64-bit rows of the bitmap into the image as they are.
void CopyRGBA64RowsTopDown(FIBITMAP* b, TImage64& image, TBitmapPixels pixelsAfter) {
  const size_t rowBytes = static_cast<size_t>(image.Width) * sizeof(TRGBAPixel64);
  RowsTopDown(b, image.Height, image.Size, pixelsAfter,
              [&](int64_t y, const BYTE* line) { std::memcpy(image.Data + y * image.Width, line, rowBytes); });
}

// The caller's image takes the complete new pixels (keeping its margins);
// until this point it was never touched.
template <typename TImage>
void AdoptPixels(TImage& image, TImage& fresh) {
  fresh.MarginLeft = image.MarginLeft;
  fresh.MarginRight = image.MarginRight;
  fresh.MarginTop = image.MarginTop;
  fresh.MarginBottom = image.MarginBottom;
  TImage::Dispose(image);
  image = fresh;
}

// The 8-bit load shared by the file and stream loaders. The caller's image
// receives the pixels only once they are complete.
bool BitmapToImage32(BitmapPtr bitmap, TImage32& image, bool showConversionMessages) {
  if (FreeImage_GetBPP(bitmap.get()) != 32 || FreeImage_GetImageType(bitmap.get()) != FIT_BITMAP) {
    BitmapPtr converted(FreeImage_ConvertTo24Bits(bitmap.get()));
    if (!converted) {
      if (showConversionMessages) PlainMessageBox("LoadImage32FromFile error - can't convert image to 24bits");
      return false;
    }
    bitmap = std::move(converted);
    if (FreeImage_GetBPP(bitmap.get()) != 24) {
      PlainMessageBox("LoadImage32FromFile Unsupported Image Bit Depth - " +
                      std::to_string(FreeImage_GetBPP(bitmap.get())));
      return false;
    }
  }
  const int w = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
  const int h = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
  TImage32 fresh;
  if (!TImage32::Alloc(fresh, w, h)) return false;
  FreeImage_ConvertToRawBits(reinterpret_cast<BYTE*>(fresh.Data), bitmap.get(), w * 4, 32, FI_RGBA_RED_MASK,
                             FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
  AdoptPixels(image, fresh);
  return true;
}

// The 8-bit bitmaps copied as they are: 32, 24 and 8 bits a pixel.
bool DirectBitmap(unsigned bpp) { return bpp == 32 || bpp == 24 || bpp == 8; }

TImage32 Image32FromBitmap8(FIBITMAP* b) {
  TImage32 temp;
  const int w = static_cast<int>(FreeImage_GetWidth(b));
  const int h = static_cast<int>(FreeImage_GetHeight(b));
  if (!TImage32::Alloc(temp, w, h)) return temp;
  FreeImage_ConvertToRawBits(reinterpret_cast<BYTE*>(temp.Data), b, w * 4, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                             FI_RGBA_BLUE_MASK, TRUE);
  return temp;
}

// Whether the format writes the bitmap as it is. The library says JPEG
// takes 32 bits a pixel, but its writer stores only grey and 24-bit RGB.
bool FormatTakes(FREE_IMAGE_FORMAT fif, FIBITMAP* b) {
  if (fif == FIF_UNKNOWN) return false;
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(b);
  if (type != FIT_BITMAP) return FreeImage_FIFSupportsExportType(fif, type);
  const unsigned bpp = FreeImage_GetBPP(b);
  if (fif == FIF_JPEG) return bpp == 24 || (bpp == 8 && FreeImage_GetColorType(b) == FIC_MINISBLACK);
  return FreeImage_FIFSupportsWriting(fif) && FreeImage_FIFSupportsExportBPP(fif, bpp);
}

// Whether the format stores 24-bit RGB, into which a bitmap it cannot take
// as it is gets narrowed (JPEG holds nothing deeper).
bool FormatTakes24Bits(FREE_IMAGE_FORMAT fif) {
  return fif != FIF_UNKNOWN && FreeImage_FIFSupportsWriting(fif) && FreeImage_FIFSupportsExportBPP(fif, 24);
}

uint8_t FloatToByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// The bitmap at 24 bits a pixel: 16-bit channels narrow by a shift of 8
// bits, as the program narrows its own images (so an 8-bit picture widened
// by 256 or 257 comes back to its bytes), float channels are clipped to
// 0..1; alpha is dropped. The profile, the metadata and the resolution go
// along. Null when it cannot be made.
BitmapPtr NarrowTo24Bits(FIBITMAP* b) {
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(b);
  BitmapPtr narrow;
  if (type == FIT_RGBF || type == FIT_RGBAF) {
    const unsigned w = FreeImage_GetWidth(b), h = FreeImage_GetHeight(b);
    narrow.reset(FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                    FI_RGBA_BLUE_MASK));
    if (!narrow) return nullptr;
    const unsigned step = type == FIT_RGBF ? 3 : 4;
    for (unsigned y = 0; y < h; ++y) {
      const auto* s = reinterpret_cast<const float*>(FreeImage_GetScanLine(b, static_cast<int>(y)));
      BYTE* d = FreeImage_GetScanLine(narrow.get(), static_cast<int>(y));
      for (unsigned x = 0; x < w; ++x, s += step, d += 3) {
        d[FI_RGBA_RED] = FloatToByte(s[0]);
        d[FI_RGBA_GREEN] = FloatToByte(s[1]);
        d[FI_RGBA_BLUE] = FloatToByte(s[2]);
      }
    }
    FreeImage_CloneMetadata(narrow.get(), b);
    FreeImage_SetDotsPerMeterX(narrow.get(), FreeImage_GetDotsPerMeterX(b));
    FreeImage_SetDotsPerMeterY(narrow.get(), FreeImage_GetDotsPerMeterY(b));
  } else {
    // The library's conversion keeps the metadata and the resolution.
    narrow.reset(FreeImage_ConvertTo24Bits(b));
  }
  if (narrow) KeepBitmapProfile(b, narrow.get());
  return narrow;
}

bool SaveBitmap(FIBITMAP* b, const std::filesystem::path& name, const char* routine, int flags = 0) {
  const std::string n = name.string();
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(n.c_str());
  BitmapPtr narrowed;
  if (!FormatTakes(fif, b) && FormatTakes24Bits(fif) && (narrowed = NarrowTo24Bits(b))) b = narrowed.get();
  // A refused format used to be silent, so the user believed the file saved.
  if (!FormatTakes(fif, b)) {
    PlainMessageBox(std::string("Error in ") + routine + ": the format of " + n + " cannot store this image");
    return false;
  }
  // The image goes to a temporary file beside the target (keeping its
  // extension) and replaces the target only once it is whole.
  const bool written = WriteFileAtomically(name, [&](std::FILE* file) {
    TWriteBehind behind(file);
    FreeImageIO io = TWriteBehind::IO();
    return FreeImage_SaveToHandle(fif, b, &io, static_cast<fi_handle>(&behind), flags) != FALSE && behind.Flush();
  });
  if (!written) {
    PlainMessageBox(std::string("Error in ") + routine + ": failed to write " + n);
    return false;
  }
  return true;
}

bool EmbedProfile(FIBITMAP* b, const TICCProfileBlob& profile) {
  if (!profile.HasData()) return true;
  FreeImage_DestroyICCProfile(b);
  return FreeImage_CreateICCProfile(b, const_cast<uint8_t*>(profile.Data.data()), static_cast<long>(profile.Size())) !=
         nullptr;
}

double TagNumber(FITAG* tag, double previous) {
  const void* v = FreeImage_GetTagValue(tag);
  if (!v) return previous;
  switch (FreeImage_GetTagType(tag)) {
    case FIDT_SHORT:
      return *static_cast<const uint16_t*>(v);
    case FIDT_LONG:
      return *static_cast<const uint32_t*>(v);
    case FIDT_RATIONAL: {
      const auto* r = static_cast<const uint32_t*>(v);
      return static_cast<double>(r[0]) / (r[1] == 0 ? 1 : r[1]);
    }
    case FIDT_SRATIONAL: {
      const auto* r = static_cast<const int32_t*>(v);
      return static_cast<double>(r[0]) / (r[1] == 0 ? 1 : r[1]);
    }
    case FIDT_FLOAT:
      return *static_cast<const float*>(v);
    case FIDT_DOUBLE:
      return *static_cast<const double*>(v);
    default:
      return previous;
  }
}

std::string Dec2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// ----- 16-bit saving ----------------------------------------------------------
//
// A 16-bit image is saved from one 48-bit bitmap that its rows are packed
// into as they come, a band of rows per worker at a time: neither a second
// full-size bitmap nor (for rows made on the way) a full-size image. A
// format that holds nothing deeper than 24-bit RGB (JPEG) gets a 24-bit
// bitmap the rows are narrowed into on the way; an image saved with its
// alpha channel, to a format that holds one, a 64-bit RGBA bitmap that
// takes the rows whole.

// Packs rows [first, last) of the image into the bitmap. Workers call it
// for disjoint runs of rows.
using TPackRows = std::function<void(int32_t first, int32_t last, FIBITMAP* bitmap)>;

// One row of RGBA64 pixels as 48-bit RGB, alpha dropped.
void PackRowRGB48(const TRGBAPixel64* in, int32_t width, void* out) {
  auto* o = static_cast<FIRGB16*>(out);
  for (int32_t x = 0; x < width; ++x) {
    const TRGBAPixel64 p = in[x];
    o[x].red = p.R;
    o[x].green = p.G;
    o[x].blue = p.B;
  }
}

// One row of RGBA64 pixels as 24-bit RGB, each channel shifted down by 8
// bits, alpha dropped.
void PackRowRGB24(const TRGBAPixel64* in, int32_t width, void* out) {
  auto* o = static_cast<BYTE*>(out);
  for (int32_t x = 0; x < width; ++x, o += 3) {
    const TRGBAPixel64 p = in[x];
    o[FI_RGBA_RED] = static_cast<BYTE>(p.R >> 8);
    o[FI_RGBA_GREEN] = static_cast<BYTE>(p.G >> 8);
    o[FI_RGBA_BLUE] = static_cast<BYTE>(p.B >> 8);
  }
}

// One row of RGBA64 pixels as the library's 64-bit RGBA: the same words in
// the same order.
void PackRowRGBA64(const TRGBAPixel64* in, int32_t width, void* out) {
  static_assert(sizeof(FIRGBA16) == sizeof(TRGBAPixel64));
  std::memcpy(out, in, static_cast<size_t>(width) * sizeof(TRGBAPixel64));
}

// How the format the file name asks for stores the rows of a 16-bit image:
// whole as 64-bit RGBA (only when the alpha channel is to be kept), as
// 48-bit RGB, narrowed to 24-bit RGB, or not at all.
enum class TRowDepth { None, Rgb24, Rgb48, Rgba64 };
TRowDepth RowDepthOf(const std::filesystem::path& fileName, bool withAlpha) {
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(fileName.string().c_str());
  if (fif != FIF_UNKNOWN && withAlpha && FreeImage_FIFSupportsExportType(fif, FIT_RGBA16)) return TRowDepth::Rgba64;
  if (fif != FIF_UNKNOWN && FreeImage_FIFSupportsExportType(fif, FIT_RGB16)) return TRowDepth::Rgb48;
  return FormatTakes24Bits(fif) ? TRowDepth::Rgb24 : TRowDepth::None;
}

unsigned BitsOf(TRowDepth depth) { return depth == TRowDepth::Rgba64 ? 64 : depth == TRowDepth::Rgb24 ? 24 : 48; }

using TPackRow = void (*)(const TRGBAPixel64* in, int32_t width, void* out);
TPackRow RowPackerOf(unsigned bpp) { return bpp == 64 ? PackRowRGBA64 : bpp == 24 ? PackRowRGB24 : PackRowRGB48; }

// Rows of RGBA64 pixels into the bitmap's rows of 64, 48 or 24 bits; the
// bitmap's rows run bottom-up.
void PackRows(const TRGBAPixel64* in, int32_t width, int32_t rows, int32_t firstRow, FIBITMAP* bitmap) {
  const unsigned height = FreeImage_GetHeight(bitmap);
  const TPackRow packRow = RowPackerOf(FreeImage_GetBPP(bitmap));
  for (int32_t y = 0; y < rows; ++y)
    packRow(in + int64_t{y} * width, width, FreeImage_GetScanLine(bitmap, height - 1 - unsigned(firstRow + y)));
}

TPackRows PackImageRows(const TImage64& image) {
  return [&image](int32_t first, int32_t last, FIBITMAP* bitmap) {
    PackRows(image.Data + int64_t{first} * image.Width, image.Width, last - first, first, bitmap);
  };
}

// Rows a band of kBandRows at a time through one scratch band per worker:
// small enough that the bands of all workers stay a sliver of the image,
// large enough that a band is worth a call.
constexpr int32_t kBandRows = 64;

TPackRows PackMadeRows(int32_t width, const TImage64Rows& rows) {
  return [width, &rows](int32_t first, int32_t last, FIBITMAP* bitmap) {
    TImage64Holder band(width, std::min(kBandRows, last - first));
    if (!band.I.Data) throw std::bad_alloc();
    for (int32_t y = first; y < last; y += kBandRows) {
      TImage64 view = band.I;
      view.Height = std::min(kBandRows, last - y);
      view.Size = int64_t{view.Height} * width;
      rows(y, view);
      PackRows(view.Data, width, view.Height, y, bitmap);
    }
  };
}

std::string SaveFailurePrefix(const std::filesystem::path& fileName) {
  return "Exception in SaveImage64ToFile: " + fileName.string() + "\n";
}

// The filled bitmap (24-bit or 48-bit RGB, or 64-bit RGBA) with the profile
// into the file.
bool SaveFilledBitmap(FIBITMAP* rgb, const std::filesystem::path& fileName, const TICCProfileBlob& profile, int flags) {
  if (!EmbedProfile(rgb, profile)) {
    PlainMessageBox(SaveFailurePrefix(fileName) + "Failed to create profile");
    return false;
  }
  // The library's default for TIFF is LZW without a predictor, under which
  // 16-bit photos do not shrink (their low bytes are noise; a noisy one
  // grows by a quarter), while its one-threaded encoder takes seconds at
  // 24 megapixels: without flags they are stored as they are.
  if (flags == 0 && FreeImage_GetFIFFromFilename(fileName.string().c_str()) == FIF_TIFF) flags = TIFF_NONE;
  return SaveBitmap(rgb, fileName, "SaveImage64ToFile", flags);
}

bool SaveRowsBitmap(int32_t width, int32_t height, const TPackRows& pack, const std::filesystem::path& fileName,
                    const TICCProfileBlob& profile, int flags, bool withAlpha) {
  EnsureFreeImage();
  // A format that stores none of them gets the 48-bit rows, and refuses
  // them.
  const TRowDepth depth = RowDepthOf(fileName, withAlpha);
  const unsigned bpp = BitsOf(depth);
  BitmapPtr rgb(width <= 0 || height <= 0 ? nullptr
                : depth == TRowDepth::Rgb24
                    ? FreeImage_Allocate(width, height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
                    : FreeImage_AllocateT(depth == TRowDepth::Rgba64 ? FIT_RGBA16 : FIT_RGB16, width, height));
  if (!rgb || FreeImage_GetBPP(rgb.get()) != bpp) {
    PlainMessageBox(SaveFailurePrefix(fileName) + "Failed to Create TFreeBitmap");
    return false;
  }
  try {
    vantorel::detail::ForEachRowRange(height, int64_t{width} * height,
                                      [&](int64_t first, int64_t last) {
                                        pack(static_cast<int32_t>(first), static_cast<int32_t>(last), rgb.get());
                                      });
  } catch (const std::exception&) {
    PlainMessageBox(SaveFailurePrefix(fileName) + "Failed to convert to 16 bit");
    return false;
  }
  return SaveFilledBitmap(rgb.get(), fileName, profile, flags);
}

// Rows 0 .. Height - 1 of Pitch bytes in Block in the opposite order, in
// place, on the image workers.
void FlipRows(uint8_t* block, size_t pitch, int32_t height) {
  const int32_t pairs = height / 2;
  vantorel::detail::ForEachRowRange(pairs, int64_t{pairs} * static_cast<int64_t>(pitch / 8),
                                    [&](int64_t first, int64_t last) {
                                      std::vector<uint8_t> row(pitch);
                                      for (int64_t y = first; y < last; ++y) {
                                        uint8_t* a = block + static_cast<size_t>(y) * pitch;
                                        uint8_t* b = block + static_cast<size_t>(height - 1 - y) * pitch;
                                        std::memcpy(row.data(), a, pitch);
                                        std::memcpy(a, b, pitch);
                                        std::memcpy(b, row.data(), pitch);
                                      }
                                    });
}

}  // namespace

std::string FreeImageVersionText() {
  const char* version = FreeImage_GetVersion();
  return version ? version : std::string();
}

bool IsImageFileExt(const std::filesystem::path& fileName) {
  static const char* const kExts[] = {".JPG", ".JPEG", ".PNG", ".PSD", ".ICO", ".EXR", ".GIF", ".TGA", ".TIF", ".TIFF"};
  const std::string ext = UpperExt(fileName);
  return std::any_of(std::begin(kExts), std::end(kExts), [&](const char* e) { return ext == e; });
}

bool LoadImage32FromFile(TImage32& image, const std::filesystem::path& fileName) {
  TOpened opened = OpenFile(fileName);
  if (!PassesSizeTest(opened)) {
    ReportFailedLoad("Failed to load image: " + fileName.string(), opened);
    return false;
  }
  return BitmapToImage32(std::move(opened.Bitmap), image, true);
}

bool LoadImage32FromStream(TImage32& image, std::string_view bytes, bool showMessages) {
  if (bytes.size() < 200) return false;
  TOpened opened = OpenMemory(bytes);
  if (!PassesSizeTest(opened)) {
    if (showMessages) ReportFailedLoad("Failed to load image from stream", opened);
    return false;
  }
  return BitmapToImage32(std::move(opened.Bitmap), image, showMessages);
}

void ScaleFloatBitmapRGB(FIBITMAP* bitmap, float factor) {
  if (!bitmap || FreeImage_GetImageType(bitmap) != FIT_RGBAF) return;
  const unsigned w = FreeImage_GetWidth(bitmap), h = FreeImage_GetHeight(bitmap);
  for (unsigned y = 0; y < h; ++y) {
    auto* p = reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(bitmap, y));
    for (unsigned x = 0; x < w; ++x) {
      p[x].red *= factor;
      p[x].green *= factor;
      p[x].blue *= factor;
    }
  }
}

bool FreeBitmapToImage64(FIBITMAP* bitmap, TImage64& image, bool addNoise, float floatGain,
                         TBitmapPixels pixelsAfter) {
  if (!bitmap) return false;
  const int w = static_cast<int>(FreeImage_GetWidth(bitmap));
  const int h = static_cast<int>(FreeImage_GetHeight(bitmap));
  const unsigned bpp = FreeImage_GetBPP(bitmap);
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  TImage64 fresh;
  if (!TImage64::Alloc(fresh, w, h)) return false;
  bool ok = true;
  BitmapPtr widened;
  if (bpp == 128 && type == FIT_RGBAF) {
    ScaleFloatBitmapRGB(bitmap, floatGain);
    TImage128 temp;
    TImage128::Alloc(temp, w, h);
    ok = temp.Data != nullptr;
    if (ok) {
      CopyRowsTopDown(bitmap, temp.Data, static_cast<size_t>(w) * 16);
      TImage128::CopyToImage64(temp, fresh);
      TImage64::SwapRB(fresh);
    }
    TImage128::Dispose(temp);
  } else if (bpp == 96 && type == FIT_RGBF) {
    TImage128 temp;
    TImage128::Alloc(temp, w, h);
    ok = temp.Data != nullptr;
    if (ok) {
      // Rows of 12 bytes a pixel, then spread in place to 16.
      CopyRowsTopDown(bitmap, temp.Data, static_cast<size_t>(w) * 12);
      ExpandRGB96ToRGBA128(temp.Data, temp.Size);
      TImage128::CopyToImage64(temp, fresh);
    }
    TImage128::Dispose(temp);
  } else if (bpp == 64 && type == FIT_RGBA16) {
    CopyRGBA64RowsTopDown(bitmap, fresh, pixelsAfter);
  } else if (bpp == 48 && type == FIT_RGB16) {
    ExpandRGB48RowsTopDown(bitmap, fresh, pixelsAfter);
  } else if (type == FIT_BITMAP && (DirectBitmap(bpp) || (widened = BitmapPtr(FreeImage_ConvertTo32Bits(bitmap))))) {
    // Palette and grey images of 1, 2 or 4 bits and 16-bit packed colour are
    // valid images too: they are widened to 32 bits first.
    TImage32 temp = Image32FromBitmap8(widened ? widened.get() : bitmap);
    ok = temp.Data != nullptr;
    if (ok) {
      TImage64::CopyFromImage32(fresh, temp);
      // Palette and grey images stay exact; only true colour gets dither.
      if (addNoise && bpp > 8) TImage64::AddNoise(fresh, 255);
    }
    TImage32::Dispose(temp);
  } else {
    PlainMessageBox("Convert FreeBitmaptoImage64: Unsupported Image Bit Depth - " + std::to_string(bpp) +
                    " ColorType: " + std::to_string(FreeImage_GetColorType(bitmap)));
    ok = false;
  }
  if (!ok) {
    TImage64::Dispose(fresh);
    return false;
  }
  AdoptPixels(image, fresh);
  return true;
}

bool LoadImage64FromFile(TImage64& image, const std::filesystem::path& fileName, bool dither8, float floatGain) {
  const TOpened opened = OpenFile(fileName);
  if (!PassesSizeTest(opened)) {
    ReportFailedLoad("Failed to load image: " + fileName.string(), opened);
    return false;
  }
  return FreeBitmapToImage64(opened.Bitmap.get(), image, dither8, floatGain, TBitmapPixels::GiveBack);
}

bool LoadImage64FromStream(std::string_view bytes, TImage64& image, const std::string& fileName, bool dither8,
                           float floatGain) {
  const TOpened opened = OpenMemory(bytes);
  if (!PassesSizeTest(opened)) {
    ReportFailedLoad("Failed to load image: " + fileName, opened);
    return false;
  }
  return FreeBitmapToImage64(opened.Bitmap.get(), image, dither8, floatGain, TBitmapPixels::GiveBack);
}

TICCProfileBlob GetBitmapProfile(FIBITMAP* bitmap) {
  TICCProfileBlob blob;
  if (!bitmap) return blob;
  const FIICCPROFILE* p = FreeImage_GetICCProfile(bitmap);
  if (!p) return blob;
  blob.Flags = p->flags;
  if (p->data && p->size > 0) {
    const auto* bytes = static_cast<const uint8_t*>(p->data);
    blob.Data.assign(bytes, bytes + p->size);
  }
  return blob;
}

bool LoadImage64FromFileConvertToProfile(TImage64& image, const std::filesystem::path& fileName,
                                         TICCProfileBlob& profile, float floatGain) {
  const TOpened opened = OpenFile(fileName);
  if (!PassesSizeTest(opened)) {
    ReportFailedLoad("Failed to load image: " + fileName.string(), opened);
    return false;
  }
  // The profile first: the bitmap's pixels are given back as they become
  // the image's.
  const TICCProfileBlob embedded = GetBitmapProfile(opened.Bitmap.get());
  TImage64 fresh;
  if (!FreeBitmapToImage64(opened.Bitmap.get(), fresh, true, floatGain, TBitmapPixels::GiveBack)) return false;
  if (profile.HasData()) {
    if (!Image64ConvertToProfile(fresh, fresh, embedded, profile)) {
      TImage64::Dispose(fresh);
      return false;
    }
  } else {
    CopyICCBlob(embedded, profile);
  }
  AdoptPixels(image, fresh);
  return true;
}

bool SaveImage32ToFile(const TImage32& image, const std::filesystem::path& fileName, const TICCProfileBlob& profile) {
  EnsureFreeImage();
  if (!image.Data || image.Width < 1 || image.Height < 1) return false;
  BitmapPtr b(FreeImage_ConvertFromRawBits(reinterpret_cast<BYTE*>(image.Data), image.Width, image.Height,
                                           image.Width * 4, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK,
                                           TRUE));
  if (!b) return false;
  EmbedProfile(b.get(), profile);
  return SaveBitmap(b.get(), fileName, "SaveImage32ToFile");
}

FIBITMAP* LoadBitmapFromFile(const std::filesystem::path& fileName, std::string* problem) {
  TOpened opened = OpenFile(fileName);
  if (problem) *problem = opened.Problem;
  return opened.Bitmap.release();
}

int ImageSaveFlags(const std::filesystem::path& fileName, int jpegQualityItem) {
  const std::string ext = UpperExt(fileName);
  if (ext != ".JPG" && ext != ".JPEG") return 0;
  static constexpr int kQualities[] = {JPEG_QUALITYNORMAL, JPEG_QUALITYGOOD, 95, JPEG_QUALITYSUPERB};
  return jpegQualityItem >= 0 && jpegQualityItem < 4 ? kQualities[jpegQualityItem] : 0;
}

void KeepBitmapProfile(FIBITMAP* from, FIBITMAP* to) {
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(from);
  if (profile && profile->size > 0 && FreeImage_GetICCProfile(to)->size == 0)
    FreeImage_CreateICCProfile(to, profile->data, profile->size);
}

bool SaveBitmapToFile(FIBITMAP* bitmap, const std::filesystem::path& fileName, int flags, const char* routine) {
  return bitmap && SaveBitmap(bitmap, fileName, routine, flags);
}

void UnloadBitmap(FIBITMAP* bitmap) {
  if (bitmap) FreeImage_Unload(bitmap);
}

FIBITMAP* CreateFreeBitmapFromImage64(const TImage64& image) {
  EnsureFreeImage();
  if (image.Width <= 0 || image.Height <= 0 || !image.Data) {
    PlainMessageBox("Error in CreateFreeBitmapFromImage64: Zero size");
    return nullptr;
  }
  FIBITMAP* b = FreeImage_AllocateT(FIT_RGBA16, image.Width, image.Height);
  if (!b || FreeImage_GetBPP(b) != 64) {
    PlainMessageBox("Error in CreateFreeBitmapFromImage64: Failed to create 64-bit FreeBitmap");
    return b;
  }
  const size_t rowBytes = static_cast<size_t>(image.Width) * 8;
  for (int y = 0; y < image.Height; ++y)
    std::memcpy(FreeImage_GetScanLine(b, y), image.Data + static_cast<int64_t>(image.Height - 1 - y) * image.Width,
                rowBytes);
  return b;
}

bool SaveImage64ToFile(const TImage64& image, const std::filesystem::path& fileName, const TICCProfileBlob& profile,
                       int freeImageFlags, bool withAlpha) {
  if (!image.Data || image.Width < 1 || image.Height < 1) {
    PlainMessageBox(SaveFailurePrefix(fileName) + "Failed to Create TFreeBitmap");
    return false;
  }
  return SaveRowsBitmap(image.Width, image.Height, PackImageRows(image), fileName, profile, freeImageFlags, withAlpha);
}

bool SaveImage64RowsToFile(int32_t width, int32_t height, const TImage64Rows& rows,
                           const std::filesystem::path& fileName, const TICCProfileBlob& profile, int freeImageFlags,
                           bool withAlpha) {
  return SaveRowsBitmap(width, height, PackMadeRows(width, rows), fileName, profile, freeImageFlags, withAlpha);
}

bool SaveImage64RowsInPlaceToFile(TImage64& image, const TImage64Rows& rows, const std::filesystem::path& fileName,
                                  const TICCProfileBlob& profile, int freeImageFlags, bool withAlpha) {
  EnsureFreeImage();
  if (TImage64::IsEmpty(image) || image.Width < 1 || image.Height < 1) {
    PlainMessageBox(SaveFailurePrefix(fileName) + "Failed to Create TFreeBitmap");
    return false;
  }
  // Refused before a pixel is touched.
  const TRowDepth depth = RowDepthOf(fileName, withAlpha);
  if (depth == TRowDepth::None) {
    PlainMessageBox("Error in SaveImage64ToFile: the format of " + fileName.string() + " cannot store this image");
    return false;
  }
  const int32_t width = image.Width, height = image.Height;
  const unsigned bpp = BitsOf(depth);
  const TPackRow packRow = RowPackerOf(bpp);
  // A packed row never reaches past the 64-bit row it is made from, so a
  // row packed into the block lands only on rows already made.
  const size_t pitch = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
  auto* block = reinterpret_cast<uint8_t*>(image.Data);
  bool made = true;
  try {
    // Runs of rows: every worker makes bands of the run into the scratch
    // while the run's own rows are still whole, then the run is packed.
    const int32_t runRows = std::min(height, kBandRows * std::max(1, vantorel::detail::ImageFilterThreads()) / 2);
    TImage64Holder scratch(width, runRows);
    if (!scratch.I.Data) throw std::bad_alloc();
    for (int32_t first = 0; first < height; first += runRows) {
      const int32_t count = std::min(runRows, height - first);
      vantorel::detail::ForEachRowRange(count, int64_t{width} * count, [&](int64_t a, int64_t z) {
        for (auto y = static_cast<int32_t>(a); y < z; y += kBandRows) {
          TImage64 band = scratch.I;
          band.Data = scratch.I.Data + int64_t{y} * width;
          band.Height = std::min(kBandRows, static_cast<int32_t>(z) - y);
          band.Size = int64_t{band.Height} * width;
          rows(first + y, band);
        }
      });
      vantorel::detail::ForEachRowRange(count, int64_t{width} * count, [&](int64_t a, int64_t z) {
        for (int64_t y = a; y < z; ++y)
          packRow(scratch.I.Data + y * width, width, block + static_cast<size_t>(first + y) * pitch);
      });
    }
  } catch (const std::exception&) {
    made = false;
  }
  bool ok = false;
  if (!made) {
    PlainMessageBox(SaveFailurePrefix(fileName) + "Failed to convert to 16 bit");
  } else {
    // The library's rows run bottom-up: the rows are turned over in place,
    // and the library takes them where they are.
    FlipRows(block, pitch, height);
    const FREE_IMAGE_TYPE type = depth == TRowDepth::Rgb24    ? FIT_BITMAP
                                 : depth == TRowDepth::Rgba64 ? FIT_RGBA16
                                                              : FIT_RGB16;
    const unsigned masks[3] = {depth == TRowDepth::Rgb24 ? FI_RGBA_RED_MASK : 0u,
                               depth == TRowDepth::Rgb24 ? FI_RGBA_GREEN_MASK : 0u,
                               depth == TRowDepth::Rgb24 ? FI_RGBA_BLUE_MASK : 0u};
    BitmapPtr rgb(FreeImage_ConvertFromRawBitsEx(FALSE, block, type, width, height, static_cast<int>(pitch), bpp,
                                                 masks[0], masks[1], masks[2], FALSE));
    if (!rgb || FreeImage_GetBPP(rgb.get()) != bpp)
      PlainMessageBox(SaveFailurePrefix(fileName) + "Failed to Create TFreeBitmap");
    else
      ok = SaveFilledBitmap(rgb.get(), fileName, profile, freeImageFlags);
  }
  TImage64::Dispose(image);
  return ok;
}

bool SaveImageVBPPToFile(const TImageVBPP& image, const std::filesystem::path& fileName,
                         const TICCProfileBlob& profile, bool withAlpha) {
  if (image.Image64.Data) return SaveImage64ToFile(image.Image64, fileName, profile, 0, withAlpha);
  if (image.Image32.Data) return SaveImage32ToFile(image.Image32, fileName, profile);
  return false;
}

bool SaveImage128ToFile(const TImage128& image, const std::filesystem::path& fileName, const TICCProfileBlob& profile) {
  if (!image.Data || image.Width < 1 || image.Height < 1) return false;
  // Converted a band at a time on its way into the file's bitmap.
  return SaveImage64RowsToFile(
      image.Width, image.Height,
      [&](int32_t firstRow, TImage64& band) {
        TImage128 rows = image;
        rows.Data = image.Data + int64_t{firstRow} * image.Width;
        rows.Height = band.Height;
        rows.Size = band.Size;
        TImage128::CopyToImage64(rows, band);
      },
      fileName, profile);
}

bool SaveProfileToBlob(cmsHPROFILE profile, TICCProfileBlob& blob) {
  cmsUInt32Number size = 0;
  if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size)) return false;
  blob.Data.resize(size);
  if (!cmsSaveProfileToMem(profile, blob.Data.data(), &size)) {
    blob.Data.clear();
    return false;
  }
  return true;
}

bool FreeImage_AddStringTag(int model, FIBITMAP* bitmap, const std::string& key, const std::string& text) {
  if (!bitmap || key.empty()) return false;
  FITAG* tag = FreeImage_CreateTag();
  if (!tag) return false;
  const DWORD len = static_cast<DWORD>(text.size() + 1);
  bool ok = FreeImage_SetTagKey(tag, key.c_str()) && FreeImage_SetTagLength(tag, len) &&
            FreeImage_SetTagCount(tag, len) && FreeImage_SetTagType(tag, FIDT_ASCII) &&
            FreeImage_SetTagValue(tag, text.c_str());
  if (ok) ok = FreeImage_SetMetadata(static_cast<FREE_IMAGE_MDMODEL>(model), bitmap, key.c_str(), tag);
  FreeImage_DeleteTag(tag);
  return ok;
}

namespace {

// Rational and short tags share their build steps; each failed step is
// reported and the later ones still tried.
void AddNumericTag(FIBITMAP* bitmap, int model, const std::string& key, FREE_IMAGE_MDTYPE type, DWORD length,
                   const void* value, const std::string& routine) {
  auto fail = [&](const char* step) { PlainMessageBox("Error in " + routine + " - " + step); };
  FITAG* tag = FreeImage_CreateTag();
  if (!tag) {
    fail("CreateTag");
    return;
  }
  if (!FreeImage_SetTagType(tag, type)) fail("SetTagType");
  if (!FreeImage_SetTagLength(tag, length)) fail("SetTagLength");
  if (!FreeImage_SetTagKey(tag, key.c_str())) fail("SetTagKey");
  if (!FreeImage_SetTagCount(tag, 1)) fail("SetTagCount");
  if (!FreeImage_SetTagValue(tag, value)) fail("SetTagValue");
  if (!bitmap || !FreeImage_SetMetadata(static_cast<FREE_IMAGE_MDMODEL>(model), bitmap, key.c_str(), tag))
    fail("SetMetadata");
  FreeImage_DeleteTag(tag);
}

}  // namespace

void FreeImage_AddRationalTag(FIBITMAP* bitmap, int model, const std::string& key, double value) {
  const uint32_t r[2] = {static_cast<uint32_t>(RoundHalfEven(value * 1000)), 1000};
  AddNumericTag(bitmap, model, key, FIDT_RATIONAL, 8, r, "FreeImage_AddRationalTag");
}

void FreeImage_AddShortTag(FIBITMAP* bitmap, int model, const std::string& key, uint16_t value) {
  AddNumericTag(bitmap, model, key, FIDT_SHORT, 2, &value, "FreeImage_AddShortTag");
}

float GetExposureFromExif(FIBITMAP* bitmap, int model) {
  double p = 1;
  if (!bitmap) return static_cast<float>(p);
  FITAG* tag = nullptr;
  FIMETADATA* it = FreeImage_FindFirstMetadata(static_cast<FREE_IMAGE_MDMODEL>(model), bitmap, &tag);
  if (!it) return static_cast<float>(p);
  double number = 0;
  do {
    number = TagNumber(tag, number);
    const std::string key = FreeImage_GetTagKey(tag) ? FreeImage_GetTagKey(tag) : "";
    if (key == "ApertureValue") {
      p /= number;
      p /= number;
    } else if (key == "ISOSpeedRatings" || key == "ExposureTime") {
      p *= number;
    }
  } while (FreeImage_FindNextMetadata(it, &tag));
  FreeImage_FindCloseMetadata(it);
  return static_cast<float>(p);
}

void DumpImageMetadata(FIBITMAP* bitmap, int model, std::string& text) {
  text.clear();
  if (!bitmap) return;
  FITAG* tag = nullptr;
  FIMETADATA* it = FreeImage_FindFirstMetadata(static_cast<FREE_IMAGE_MDMODEL>(model), bitmap, &tag);
  if (!it) return;
  do {
    const int type = FreeImage_GetTagType(tag);
    const std::string key = FreeImage_GetTagKey(tag) ? FreeImage_GetTagKey(tag) : "";
    const void* v = FreeImage_GetTagValue(tag);
    std::string value;
    bool handled = true;
    switch (type) {
      case FIDT_ASCII:
        value = v ? std::string(static_cast<const char*>(v)) : "";
        break;
      case FIDT_SHORT:
        value = std::to_string(v ? *static_cast<const uint16_t*>(v) : 0);
        break;
      case FIDT_LONG:
        value = std::to_string(v ? *static_cast<const uint32_t*>(v) : 0);
        break;
      case FIDT_RATIONAL:
      case FIDT_SRATIONAL:
      case FIDT_FLOAT:
      case FIDT_DOUBLE:
        value = Dec2(TagNumber(tag, 0));
        break;
      case FIDT_UNDEFINED:
        value = std::to_string(v && FreeImage_GetTagLength(tag) > 0 ? *static_cast<const uint8_t*>(v) : 0);
        break;
      default:
        handled = false;
    }
    // Appended piece by piece: one long concatenation trips a false
    // -Wrestrict in GCC 12's optimiser.
    if (handled) {
      text.append("[").append(std::to_string(type)).append("] ");
      text.append(key).append(": ").append(value).append("\n");
    } else {
      text.append(key).append(": Unhandled type ").append(std::to_string(type)).append("\n");
    }
  } while (FreeImage_FindNextMetadata(it, &tag));
  FreeImage_FindCloseMetadata(it);
}

TLutImageIO LutImageFileIO() {
  return {[](TImage64& image, const std::filesystem::path& fileName) {
            return LoadImage64FromFile(image, fileName, false, 1.0f);
          },
          [](const TImage64& image, const std::filesystem::path& fileName) {
            // LUT images are small and exported often: zlib's fastest level
            // halves the time for files a few percent larger.
            return SaveImage64ToFile(image, fileName, TICCProfileBlob{}, PNG_Z_BEST_SPEED);
          }};
}
