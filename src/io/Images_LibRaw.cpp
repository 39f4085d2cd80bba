/*
 * Decodes a camera raw file through LibRaw into a 64-bit RGBA image, and reports the white balance
 * multipliers and colour matrix that belong to it. The decoded pixels take a detour through a
 * scratch file: they are written out while the decoder is open, the decoder is closed, and only
 * then is the final image allocated and filled from the file, so the decoder's buffers and the
 * finished image are not held together. Colour data and shooting tags must therefore be taken
 * before the decoder closes. Several workers read the file back, widening one, three or four
 * samples a pixel to RGBA.
 */
#include "io/Images_LibRaw.h"

#include <fcntl.h>
#include <libraw.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <exception>
#include <memory>

#include "base/ShowMessageUniversal.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/LargeBlocks.h"
#include "base/MiscPortable.h"
#include "io/Images_FreeImage.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformProcess.h"

// IsRawFileName splits this list at the semicolons and compares whole entries, so a new one must
// have the form "*.ext" with no spaces. Letter case does not matter.
const char* const RawFileMasks =
    "*.3fr;*.ari;*.arw;*.crw;*.cr2;*.dcr;*.dng;*.eip;*.fff;*.iiq;*.mef;*.mos;*.mrw;*.mxf;*.nef;*.orf;*.pef;*.r3d;"
    "*.raf;*.rw2;*.srw;*.x3f";

namespace {

constexpr int64_t DefaultMemoryImagePixelLimit = 64'000'000;
// Atomic, so that SetRawMemoryImagePixelLimit can change it while another thread is loading.
std::atomic<int64_t> gMemoryImagePixelLimit{DefaultMemoryImagePixelLimit};

// The image library's EXIF model (FIMD_EXIF_EXIF).
constexpr int ExifModel = 2;

// LibRaw's linear sRGB-to-output tables for its Adobe RGB and ProPhoto output.
constexpr double SRGBToAdobeRGB[3][3] = {
    {0.715146, 0.284856, 0.000000}, {0.000000, 1.000000, 0.000000}, {0.000000, 0.041166, 0.958839}};
// The rows of both tables sum to 1 within rounding, so equal R, G and B stay equal through either
// conversion: a neutral grey keeps its neutrality.
constexpr double SRGBToProPhoto[3][3] = {
    {0.529317, 0.330092, 0.140588}, {0.098368, 0.873465, 0.028169}, {0.016879, 0.117663, 0.865457}};

struct DecoderCloser {
  void operator()(libraw_data_t* d) const {
    if (d) libraw_close(d);
  }
};
using DecoderPtr = std::unique_ptr<libraw_data_t, DecoderCloser>;

// The block comes from libraw_dcraw_make_mem_image and has to go back through LibRaw's own release
// call, not through delete.
struct MemImageFree {
  void operator()(libraw_processed_image_t* p) const {
    if (p) libraw_dcraw_clear_mem(p);
  }
};

// Closes a descriptor on every road out.
class TFd {
public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  // A copy would close the same descriptor twice, and the second close could hit a descriptor
  // opened elsewhere in the meantime.
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  // Closes early so that the caller sees a close error, which the destructor drops. The member is
  // cleared first, so the destructor does not close again. Call it at most once, while a
  // descriptor is held.
  bool Close() {
    const int fd = FFd;
    FFd = -1;
    return ::close(fd) == 0;
  }

private:
  int FFd;
};

// Loops because write may take fewer bytes than asked: each round continues after what was
// accepted, in steps of at most 1 GiB. An interrupted call is repeated; an error or a write of
// zero bytes ends with false. Zero bytes to write succeed at once.
bool WriteAll(int fd, const uint8_t* data, size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = ::write(fd, data, std::min<size_t>(bytes, size_t(1) << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    bytes -= size_t(n);
  }
  return true;
}

// Bytes read at Offset, or -1.
int64_t PReadUpTo(int fd, void* data, size_t bytes, int64_t offset) {
  uint8_t* to = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < bytes) {
    // pread takes its own offset and leaves the descriptor's position alone, which is what lets
    // the workers of ReadRawSwapFile share one descriptor.
    const ssize_t n = ::pread(fd, to + done, std::min<size_t>(bytes - done, size_t(1) << 30), off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // The end of the file is no error: the count so far is returned, and the caller tells a short
    // file by comparing it with what was asked.
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

// Widening to four samples a pixel with alpha 65535: the plain loops, and
// byte shuffles of four pixels at a time where the processor has them. Both
// give the same bits.
void WidenRGB48Plain(const uint16_t* in, TRGBAPixel64* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i) out[i] = {in[3 * i], in[3 * i + 1], in[3 * i + 2], 65535};
}

void WidenGrey16Plain(const uint16_t* in, TRGBAPixel64* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i) out[i] = {in[i], in[i], in[i], 65535};
}

#if defined(__x86_64__) || defined(__i386__)
bool HaveSSSE3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// The attribute lets this one function use SSSE3 whatever the rest of the file is built for, so
// call it only after HaveSSSE3 said yes. It returns how many pixels it did, a multiple of four,
// and leaves the rest to the plain loop. With 8 pixels it does 4: at i = 4 the test 9 <= 8 fails.
__attribute__((target("ssse3"))) int64_t WidenRGB48SSSE3(const uint16_t* in, TRGBAPixel64* out, int64_t count) {
  // Takes two pixels of 6 bytes each to two of 8. An index of -1 makes a zero byte, so the two
  // alpha bytes are empty until the OR with the alpha mask sets them to 65535.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1);
  const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  int64_t i = 0;
  // The second load of four pixels reaches 4 bytes past them: one pixel
  // more must follow.
  for (; i + 5 <= count; i += 4) {
    const uint16_t* s = in + 3 * i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Starts at sample 6, the third pixel, and reads samples 6 to 13, of which 12 and 13 belong to
    // the fifth pixel and are ignored by the shuffle.
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(a, spread), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_or_si128(_mm_shuffle_epi8(b, spread), alpha));
  }
  return i;
}

__attribute__((target("ssse3"))) int64_t WidenGrey16SSSE3(const uint16_t* in, TRGBAPixel64* out, int64_t count) {
  const __m128i low = _mm_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 2, 3, 2, 3, 2, 3, -1, -1);
  const __m128i high = _mm_setr_epi8(4, 5, 4, 5, 4, 5, -1, -1, 6, 7, 6, 7, 6, 7, -1, -1);
  const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  int64_t i = 0;
  // Unlike the RGB version this needs no spare pixel: four grey samples are exactly the 8 bytes
  // loaded.
  for (; i + 4 <= count; i += 4) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(a, low), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_or_si128(_mm_shuffle_epi8(a, high), alpha));
  }
  return i;
}
#endif

// The vector routine does the front of the run and the plain loop finishes from there, or does
// everything when the processor lacks SSSE3. Only 3 means RGB; any other count is treated as grey,
// so four-sample data must not come here.
void WidenSamples(const uint16_t* in, TRGBAPixel64* out, int64_t count, int samplesPerPixel) {
  int64_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HaveSSSE3())
    done = samplesPerPixel == 3 ? WidenRGB48SSSE3(in, out, count) : WidenGrey16SSSE3(in, out, count);
#endif
  if (samplesPerPixel == 3)
    WidenRGB48Plain(in + 3 * done, out + done, count - done);
  else
    WidenGrey16Plain(in + done, out + done, count - done);
}

// Pixels of the swap file are handed out in runs of one huge page of the
// block each.
constexpr int64_t SwapRunPixels = (int64_t(2) << 20) / int64_t(sizeof(TRGBAPixel64));
// Bytes read and widened at once, small enough to stay in the cache.
constexpr int64_t SwapPieceBytes = int64_t(1) << 17;

// Short means the file ended inside the run, Failed that reading itself gave an error.
// ReadRawSwapFile reports them with different messages.
enum class TRunState : uint8_t { Whole, Short, Failed };

// Pixels Begin .. End - 1 of the swap file into the block, a piece at a
// time: read into Piece (a cache-sized buffer) and widened at once, one
// pass over the new block instead of a read and then an expansion. Four
// samples a pixel are read straight into the block and given their alpha
// while still in the cache.
TRunState ReadSwapRun(int fd, TRGBAPixel64* block, int64_t begin, int64_t end, int samplesPerPixel, uint16_t* piece) {
  const int64_t pixelBytes = int64_t(samplesPerPixel) * 2;
  // Rounded down to whole pixels, so that no pixel is split between two reads: 131072 bytes hold
  // 21845 RGB pixels (131070 bytes), 65536 grey ones or 16384 of four samples.
  const int64_t piecePixels = SwapPieceBytes / pixelBytes;
  for (int64_t p = begin; p < end;) {
    const int64_t want = std::min(piecePixels, end - p);
    const size_t bytes = size_t(want * pixelBytes);
    // Four samples already have the size of an output pixel and need no buffer, so piece may be
    // null then.
    void* to = samplesPerPixel == 4 ? static_cast<void*>(block + p) : static_cast<void*>(piece);
    const int64_t got = PReadUpTo(fd, to, bytes, p * pixelBytes);
    if (got < 0) return TRunState::Failed;
    // After a short read only complete pixels are converted; a trailing part of a pixel is left
    // out, and the run is reported as Short below.
    const int64_t whole = got / pixelBytes;
    if (samplesPerPixel == 4)
      for (int64_t i = 0; i < whole; ++i) block[p + i].A = 65535;
    else
      WidenSamples(piece, block + p, whole, samplesPerPixel);
    if (size_t(got) != bytes) return TRunState::Short;
    p += want;
  }
  return TRunState::Whole;
}

// The shooting data of an open decoder as plain tags; the image library takes
// them in WriteRawExifTags, in a translation unit of its own.
std::vector<TRawExifTag> CopyRawExifTags(libraw_data_t* decoder) {
  using T = TRawExifTag::TType;
  // The references point into the decoder, so this must run while it is still open.
  const libraw_iparams_t& id = decoder->idata;
  const libraw_imgother_t& other = decoder->other;
  const libraw_lensinfo_t& lens = decoder->lens;
  return {
      {T::Ascii, "CameraInfo", id.make, 0},
      {T::Ascii, "Model", id.model, 0},
      {T::Ascii, "Software", id.software, 0},
      {T::Ascii, "CameraOwnerName", other.artist, 0},
      {T::Ascii, "LensMake", lens.LensMake, 0},
      {T::Ascii, "LensModel", lens.Lens, 0},
      {T::Rational, "FNumber", "", other.aperture},
      {T::Rational, "FocalLength", "", other.focal_len},
      {T::Rational, "Shutter", "", other.shutter},
      {T::Short, "ISOSpeedRatings", "", std::nearbyint(other.iso_speed)},
  };
}

}  // namespace

// Turns the extension into a mask and looks for it in the list: "a.cr2" becomes "*.CR2". Whole
// entries are compared, so ".CR" does not match "*.CR2". A name with no extension, or with only a
// dot, is not raw.
bool IsRawFileName(const std::filesystem::path& fileName) {
  const std::string ext = fileName.extension().string();
  if (ext.size() < 2) return false;
  std::string wanted = "*";
  wanted += UpperAscii(ext);
  const std::string masks = UpperAscii(RawFileMasks);
  size_t start = 0;
  while (start <= masks.size()) {
    // The last mask has no semicolon after it: find then gives npos, which min turns into the end
    // of the list, and the next start lies past it and ends the loop.
    const size_t end = std::min(masks.find(';', start), masks.size());
    if (masks.compare(start, end - start, wanted) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Pairs LibRaw's output colour with the profile to go with it. Items 3 to 5 keep the pixels in
// camera colour and differ only in the profile; item 0 and numbers out of range give sRGB for
// both.
TRawColourChoice RawColourChoice(int item) {
  using P = TRawOutputProfile;
  switch (item) {
    case 1:
      return {RawOutputAdobeRGB, P::AdobeRGB};
    case 2:
      return {RawOutputProPhoto, P::ProPhoto};
    case 3:
      return {RawOutputCamera, P::SRGB};
    case 4:
      return {RawOutputCamera, P::AdobeRGB};
    case 5:
      return {RawOutputCamera, P::ProPhoto};
    default:
      return {RawOutputSRGB, P::SRGB};
  }
}

// Known bits are joined in the order of the table and others ignored: 5 gives "RawSpeed, Demosaics
// GPL2", while 0 or 16 gives "Default".
std::string LibRawCapabilitiesText(unsigned capabilities) {
  static constexpr std::pair<unsigned, const char*> words[] = {
      {1, "RawSpeed"}, {2, "DNG SDK"}, {4, "Demosaics GPL2"}, {8, "Demosaics GPL3"}};
  std::string text;
  for (const auto& [bit, word] : words) {
    if (!(capabilities & bit)) continue;
    if (!text.empty()) text += ", ";
    text += word;
  }
  return text.empty() ? "Default" : text;
}

std::string LibRawCapabilitiesText() { return LibRawCapabilitiesText(libraw_capabilities()); }

std::string LibRawVersionText() {
  const char* version = libraw_version();
  return version ? version : std::string();
}

std::array<uint16_t, 3> RawClipColor(int highlight) {
  const uint16_t v = highlight != 0 ? 42000 : 65535;
  return {v, v, v};
}

// Divides the camera's white balance by the multipliers LibRaw used, channel by channel. Zero
// divisors for red, blue and the first green count as 1, so nothing is divided by zero.
TRawMultipliers RawCameraMultipliers(const float camMul[4], const float preMul[4]) {
  const float p0 = preMul[0] != 0 ? preMul[0] : 1.0f;
  const float p2 = preMul[2] != 0 ? preMul[2] : 1.0f;
  TRawMultipliers m;
  m.Red = camMul[0] / p0;
  m.Blue = camMul[2] / p2;
  // The fourth entry is a second green and counts only when both of its numbers are set. The two
  // ratios are then averaged: 1.0 and 1.2 give 1.1. If the first green has no divisor, the second
  // stands alone.
  if (camMul[3] != 0 && preMul[3] != 0) {
    const float second = camMul[3] / preMul[3];
    m.Green = preMul[1] != 0 ? (camMul[1] / preMul[1] + second) / 2 : second;
  } else {
    m.Green = preMul[1] != 0 ? camMul[1] / preMul[1] : camMul[1];
  }
  // One zero channel discards all three, as a partly valid balance is of no use and
  // RawMultipliersInOutputColour takes the reciprocal of each.
  if (m.Red == 0 || m.Green == 0 || m.Blue == 0) m = TRawMultipliers{};
  return m;
}

// Starts from LibRaw's camera matrix and combines it with the table for Adobe RGB or ProPhoto. For
// the other outputs, camera colour included, the matrix is returned as LibRaw gave it.
TMixerMatrix RawOutputMatrix(const float rgbCam[3][3], int outputColor) {
  TMixerMatrix m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.At(i, j) = rgbCam[i][j];
  const double(*table)[3] = outputColor == RawOutputAdobeRGB   ? SRGBToAdobeRGB
                            : outputColor == RawOutputProPhoto ? SRGBToProPhoto
                                                               : nullptr;
  if (table) {
    TMixerMatrix t;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t.At(i, j) = table[i][j];
    PremultiplyMatrix(m, t);
  }
  return m;
}

TRawMultipliers RawMultipliersInOutputColour(const TRawMultipliers& camera, const TMixerMatrix& matrix,
                                             int outputColor) {
  if (outputColor == RawOutputCamera) return camera;
  // Multipliers cannot go through a colour matrix themselves, but their reciprocals are a colour,
  // the one they turn to white. That colour is converted and inverted again: multipliers 2, 1,
  // 1.25 stand for the colour 0.5, 1, 0.8.
  float r = 1 / camera.Red, g = 1 / camera.Green, b = 1 / camera.Blue;
  ApplyMatrixToRGB(matrix, r, g, b);
  // The matrix can bring a channel to zero or below; the floor keeps the result positive and at
  // most about 100000.
  return {1 / std::max(0.00001f, r), 1 / std::max(0.00001f, g), 1 / std::max(0.00001f, b)};
}

void WriteRawExifTags(const std::vector<TRawExifTag>& tags, FIBITMAP* bitmap) {
  if (!bitmap) return;
  for (const TRawExifTag& tag : tags) {
    switch (tag.Type) {
      case TRawExifTag::TType::Ascii:
        FreeImage_AddStringTag(ExifModel, bitmap, tag.Key, tag.Text);
        break;
      case TRawExifTag::TType::Rational:
        FreeImage_AddRationalTag(bitmap, ExifModel, tag.Key, tag.Value);
        break;
      case TRawExifTag::TType::Short:
        // A short tag holds 16 bits, so an ISO of 102400 is stored as 65535 instead of wrapping
        // round to 36864.
        FreeImage_AddShortTag(bitmap, ExifModel, tag.Key, uint16_t(std::clamp(tag.Value, 0.0, 65535.0)));
        break;
    }
  }
}

// An empty path means there is no folder, which has been reported by then; WriteRawSwapFile and
// ReadRawSwapFile both fail on it.
std::filesystem::path RawSwapFilePath() {
  std::string problem;
  const std::filesystem::path folder = PrivateTempFolder(&problem);
  if (folder.empty()) {
    PlainMessageBox("No private temporary folder: " + problem);
    return {};
  }
  return folder / "vtrllibraw.tmp";
}

bool WriteRawSwapFile(const std::filesystem::path& swapFile, const void* data, size_t bytes) {
  if (swapFile.empty()) return false;
  // A scratch file read back at once and deleted: it is renamed into place
  // so that no reader meets half of it, but not flushed to the disk, which
  // would cost more than the whole round trip and protect nothing.
  std::string temp = (swapFile.parent_path() / ".vtrllibraw.XXXXXX").string();
  // mkostemp replaces the X's in the string itself, so temp holds the real name afterwards. The
  // file lies in the target's folder because rename works only within one file system.
  TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.Get() < 0) return false;
  // The order matters: the file gets its final name only after every byte was written and the
  // close succeeded. Any failure before that skips the rename, and the temporary name is removed.
  const bool ok = WriteAll(fd.Get(), static_cast<const uint8_t*>(data), bytes) && fd.Close() &&
                  ::rename(temp.c_str(), swapFile.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool ReadRawSwapFile(const std::filesystem::path& swapFile, TImage64& image, int32_t width, int32_t height,
                     int samplesPerPixel) {
  // Deletes the swap file on every return, failed ones too. It is declared before the descriptor
  // and so destroyed after it: the file is closed first, then removed.
  struct Remover {
    const std::filesystem::path& File;
    ~Remover() {
      std::error_code ec;
      if (!File.empty()) std::filesystem::remove(File, ec);
    }
  } remover{swapFile};
  TImage64::Dispose(image);
  TFd fd(swapFile.empty() ? -1 : ::open(swapFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  const bool shapeKnown = width > 0 && height > 0 && (samplesPerPixel == 1 || samplesPerPixel == 3 || samplesPerPixel == 4);
  if (fd.Get() < 0 || !shapeKnown) {
    PlainMessageBox("LoadImage64FromRawFile error reading swap file");
    return false;
  }
  // The pixels belong to this holder until the whole file has been checked, so an early return
  // frees them and leaves the caller's image empty.
  TImage64Holder read;
  if (!TImage64::Alloc(read.I, width, height)) return false;
  // The block is filled page by page as the file is read.
  vantorel::detail::AdviseHugePages(read->Data, size_t(read->Size) * 8);
  const int64_t pixels = read->Size;
  const int64_t pixelBytes = int64_t(samplesPerPixel) * 2;

  // The workers take runs of pixels one after another, each reading from
  // its own place in the file into its own part of the block, so the
  // kernel's copies, the first touch of the new block and the widening are
  // all shared out, and a worker that gets no processor time (a busy
  // machine) holds up nobody: the others take its runs. Every pixel depends
  // only on its own samples, so the result is the same whatever the number
  // of workers.
  // Runs end where the block's huge pages end, so no two workers ever
  // fault in the same page.
  const int64_t intoPage =
      int64_t(reinterpret_cast<uintptr_t>(read->Data) % uintptr_t(SwapRunPixels * 8)) / int64_t(sizeof(TRGBAPixel64));
  const int64_t runs = (intoPage + pixels + SwapRunPixels - 1) / SwapRunPixels;
  const int64_t workers = int64_t(vantorel::detail::SplitRowRanges(runs, pixels).size()) - 1;
  std::atomic<int64_t> nextRun{0};
  std::atomic<bool> shortRead{false}, failed{false};
  vantorel::detail::RunParts(workers, [&](int64_t) {
    std::unique_ptr<uint16_t[]> piece;
    if (samplesPerPixel != 4) piece.reset(new uint16_t[size_t(SwapPieceBytes / 2)]);
    // The atomic counter gives each run to one worker. A read error stops all workers before their
    // next run; a short read only sets its flag, and the remaining runs are still tried.
    for (int64_t run = nextRun++; run < runs && !failed; run = nextRun++) {
      // With 262144 pixels a run, a block starting 2 pixels into a page and 600000 pixels, there
      // are 3 runs: 0 to 262142, 262142 to 524286, and 524286 to 600000, each end exclusive.
      const int64_t begin = std::max<int64_t>(0, run * SwapRunPixels - intoPage);
      const int64_t end = std::min(pixels, (run + 1) * SwapRunPixels - intoPage);
      switch (ReadSwapRun(fd.Get(), read->Data, begin, end, samplesPerPixel, piece.get())) {
        case TRunState::Whole:
          break;
        case TRunState::Short:
          shortRead = true;
          break;
        case TRunState::Failed:
          failed = true;
          break;
      }
    }
  });
  if (failed) {
    PlainMessageBox("LoadImage64FromRawFile error reading swap file");
    return false;
  }
  // Bytes beyond the image make a wrong size too.
  uint8_t extra = 0;
  // One byte is asked for just past the image. A 100 x 50 RGB image takes 30000 bytes, so a file
  // of 30001 is refused.
  if (shortRead || PReadUpTo(fd.Get(), &extra, 1, pixels * pixelBytes) > 0) {
    PlainMessageBox("LoadImage64FromRawFile error reading swap file: wrong size");
    return false;
  }
  // Hands the block over: the holder is emptied next, or its destructor would free the pixels the
  // caller now owns.
  image = read.I;
  read.I = TImage64{};
  return true;
}

// Zero or a negative number restores the default.
void SetRawMemoryImagePixelLimit(int64_t pixels) {
  gMemoryImagePixelLimit = pixels > 0 ? pixels : DefaultMemoryImagePixelLimit;
}

bool LoadImage64FromRawFile(TImage64& image, const std::filesystem::path& fileName, const TRawDecodeSettings& settings,
                            FIBITMAP* metadata, TRawColourResult& colour) {
  TImage64::Dispose(image);
  const std::string name = fileName.string();

  DecoderPtr decoder(libraw_init(0));
  if (!decoder) {
    PlainMessageBox("Failed to initialize LibRaw");
    return false;
  }
  // Open and unpack failures are the caller's to report ("No image loaded").
  if (libraw_open_file(decoder.get(), name.c_str()) != LIBRAW_SUCCESS) return false;
  if (libraw_unpack(decoder.get()) != LIBRAW_SUCCESS) return false;

  libraw_data_t* d = decoder.get();
  libraw_set_output_bps(d, 16);
  libraw_set_highlight(d, settings.Highlight);
  libraw_set_output_color(d, settings.OutputColor);
  libraw_set_demosaic(d, std::max(0, settings.Demosaic));
  libraw_set_fbdd_noiserd(d, settings.Denoise);
  // Both gamma parameters at 1 make the output curve linear; with automatic brightening off and
  // brightness 1, the values keep their proportion to the light.
  libraw_set_gamma(d, 0, 1.0f);
  libraw_set_gamma(d, 1, 1.0f);
  libraw_set_no_auto_bright(d, 1);
  libraw_set_bright(d, 1.0f);
  libraw_adjust_sizes_info_only(d);
  if (settings.UniWB)
    for (int i = 0; i < 4; ++i) libraw_set_user_mul(d, i, 1.0f);
  colour.ClipColor = RawClipColor(settings.Highlight);

  const int processed = libraw_dcraw_process(d);
  if (processed != LIBRAW_SUCCESS) {
    std::string text;
    // The text is put together before the decoder is closed, so the memory figure still includes
    // its buffers.
    if (processed == LIBRAW_UNSUFFICIENT_MEMORY)
      text = "Not enough memory in libraw_dcraw_process " + std::to_string(processed) + "\n" +
             libraw_strerror(processed) + "\nMemory usage: " + std::to_string(ProcessPrivateBytes() / 1048576) +
             " Mb ";
    else
      text = "Error in libraw_dcraw_process " + std::to_string(processed) + "\n" + libraw_strerror(processed);
    decoder.reset();
    PlainMessageBox(text);
    return false;
  }

  // Declared outside the reported block because the conversion to the output colour below needs
  // the camera multipliers again.
  TRawMultipliers multipliers;
  RunReported(
      "Exception in LoadImage64FromRawFile 2",
      [&] {
        float camMul[4], preMul[4];
        for (int i = 0; i < 4; ++i) {
          camMul[i] = libraw_get_cam_mul(d, i);
          preMul[i] = libraw_get_pre_mul(d, i);
        }
        multipliers = RawCameraMultipliers(camMul, preMul);
        colour.Red = multipliers.Red;
        colour.Green = multipliers.Green;
        colour.Blue = multipliers.Blue;
      },
      PlainMessageBox);
  RunReported(
      "Exception in LoadImage64FromRawFile 3",
      [&] {
        float rgbCam[3][3];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) rgbCam[i][j] = libraw_get_rgb_cam(d, i, j);
        const TMixerMatrix m = RawOutputMatrix(rgbCam, settings.OutputColor);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) colour.Matrix.At(i, j) = m.At(i, j);
      },
      PlainMessageBox);

  const std::filesystem::path swap = RawSwapFilePath();
  int32_t width = 0, height = 0;
  int samples = 4;
  bool written = false;
  try {
    const TRawMultipliers out = RawMultipliersInOutputColour(multipliers, colour.Matrix, settings.OutputColor);
    // Replaces the camera multipliers stored above by those for the pixels' own colour space; for
    // camera colour they are the same.
    colour.Red = out.Red;
    colour.Green = out.Green;
    colour.Blue = out.Blue;

    const int64_t pixels = int64_t(libraw_get_iwidth(d)) * libraw_get_iheight(d);
    std::unique_ptr<libraw_processed_image_t, MemImageFree> mem;
    // The memory image is a further copy beside the decoder's own, so larger photos do without it:
    // 8000 x 6000 (48 million pixels) is made, 9000 x 8000 (72 million) is written straight from
    // the decoder's array. That way also serves when making the copy fails.
    if (pixels <= gMemoryImagePixelLimit) {
      int error = 0;
      mem.reset(libraw_dcraw_make_mem_image(d, &error));
      if (!mem) PlainMessageBox("Not enough memory to make memory image in LibRaw. Will try to continue");
    }
    if (mem) {
      width = mem->width;
      height = mem->height;
      samples = mem->colors == 1 ? 1 : 3;
      const bool ok = mem->bits == 16 && WriteRawSwapFile(swap, mem->data, mem->data_size);
      // Released as soon as it is on disk, or has failed to get there, since only the size and
      // sample count are needed from here on.
      mem.reset();
      if (!ok) {
        PlainMessageBox("Failed to save RAW temp file to " + swap.string());
        return false;
      }
      written = true;
    } else {
      width = libraw_get_iwidth(d);
      height = libraw_get_iheight(d);
      samples = 4;
      // The decoder's array has four 16-bit samples a pixel, hence 8 bytes. The product is taken
      // in 64 bits, as a large photo would overflow 32. ReadSwapRun later overwrites the fourth
      // sample with alpha.
      written = d->image && WriteRawSwapFile(swap, d->image, size_t(int64_t(width) * height * 8));
      if (!written)
        PlainMessageBox("Error writing swap file to " + swap.parent_path().string() +
                        ". Please check that the folder exists, permissions are granted and there is enough free "
                        "disk space.");
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in LoadImage64FromRawFile 4.1");
  }

  if (metadata) WriteRawExifTags(CopyRawExifTags(d), metadata);
  // The tags are copied just before, as they come from the decoder. Closing it here frees its
  // memory before ReadRawSwapFile allocates the image.
  decoder.reset();
  if (!written) {
    std::error_code ec;
    if (!swap.empty()) std::filesystem::remove(swap, ec);
    return false;
  }
  bool loaded = false;
  RunReported(
      "Exception in LoadImage64FromRawFile 5", [&] { loaded = ReadRawSwapFile(swap, image, width, height, samples); },
      PlainMessageBox);
  return loaded;
}
