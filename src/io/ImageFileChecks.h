#pragma once
// Checks of an image file's structure, made before the image library decodes
// it. FreeImage trusts what a file declares: it allocates whatever size a
// 1 KB header asks for, reads a truncated file as if the missing bytes were
// there, and its OpenEXR reader spins for ever on a header cut short. Each
// check reads only the headers and tables of its format, and says whether the
// image the file declares can be decoded from the bytes it holds.
//
// Also here: the pixel limit of the loaders, the words by which the image
// library and libtiff report damaged data, and the profile of a PNG's iCCP
// chunk, which the library drops.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Random access to the bytes being checked.
class TImageBytes {
public:
  virtual ~TImageBytes() = default;
  virtual int64_t Size() const = 0;
  // Exactly N bytes from Offset; false when the bytes end before.
  virtual bool Read(int64_t offset, void* dest, size_t n) = 0;
};

class TMemoryImageBytes final : public TImageBytes {
public:
  explicit TMemoryImageBytes(std::string_view bytes) : FBytes(bytes) {}
  int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
  bool Read(int64_t offset, void* dest, size_t n) override;

private:
  std::string_view FBytes;
};

// Reads through a window of the file, so that walking a format's many small
// records (chunks, packets, strips) does not cost a system call each.
class TFileImageBytes final : public TImageBytes {
public:
  explicit TFileImageBytes(const std::filesystem::path& fileName);
  ~TFileImageBytes() override;
  TFileImageBytes(const TFileImageBytes&) = delete;
  TFileImageBytes& operator=(const TFileImageBytes&) = delete;
  bool IsOpen() const { return FFile != nullptr; }
  int64_t Size() const override { return FSize; }
  bool Read(int64_t offset, void* dest, size_t n) override;

private:
  std::FILE* FFile = nullptr;
  int64_t FSize = 0;
  std::string FWindow;
  int64_t FWindowStart = -1;
};

enum class TCheckedImageFormat { Bmp, Png, Tga, Tiff, Jpeg, Exr, Psd, Ico, Gif };

struct TImageFileCheck {
  bool Ok = false;
  // Why the file was refused, one sentence.
  std::string Reason;
  // Reason names this file's own fault: the image's size, or a header that
  // contradicts itself. Other reasons are general (the file ends early, its
  // structure is damaged), and give way to a plainer one when the content
  // is of no image kind at all.
  bool Told = false;
  // The pixel size the file declares (0 when the check ended before it).
  int64_t Width = 0;
  int64_t Height = 0;
  // PNG: the body of the first iCCP chunk (profile name, method, compressed
  // profile), empty when there is none.
  std::string PngProfileChunk;
};

TImageFileCheck CheckImageFile(TCheckedImageFormat format, TImageBytes& bytes);

// The largest image, in pixels, that the loaders decode: every image file,
// and every picture that comes over the network. The default lets the
// library's decoded bitmap (up to 16 bytes a pixel) and the 16-bit RGBA
// copy the program keeps (8 bytes) fit the memory available when the load
// starts, and is never more than 2^28 pixels (16384 x 16384): beyond that a
// single 16-bit copy of the image takes 2 GB, and the program keeps several.
int64_t ImagePixelLimit();
// A positive value replaces the default; zero or less restores it.
void SetImagePixelLimit(int64_t pixels);
int64_t DefaultImagePixelLimit();
constexpr int64_t kMaxImagePixelLimit = int64_t{1} << 28;
// Bytes a pixel of a load may take at most: the decoded bitmap and the copy.
constexpr int64_t kLoadBytesPerPixel = 16 + 8;
// False, with the sentence that names the size in Reason, for an image above
// the limit or without pixels.
bool ImageSizeAllowed(int64_t width, int64_t height, std::string& reason);

// True when a message of the image library or of libtiff says that the
// image's data is damaged or missing; false for libtiff's complaints about
// tags it does not know and for other remarks that leave the pixels whole.
// Every error of libtiff (LibtiffError) counts but those complaints.
bool MessageReportsDamage(std::string_view message, bool libtiffError = false);

// The ICC profile inside the body of an iCCP chunk; false when the chunk or
// its compressed stream is damaged or the profile is larger than any real one.
bool InflatePngProfile(std::string_view chunkBody, std::string& profile);
