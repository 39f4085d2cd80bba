#include "io/VantorelSharedMemory.h"

#include <fcntl.h>
#include <lcms2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "base/DebugLog.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "colour/LibColorSpaces.h"
#include "io/Images_FreeImage.h"
#include "io/MainWindowServices.h"
#include "platform/PlatformMessages.h"

namespace {

std::string DefaultName(const char* base) { return std::string("/") + base + "." + std::to_string(::getuid()); }

std::string gLutName = DefaultName("LutShared");
std::string gImageName = DefaultName("LutSharedImage");

// One mapped object: the view and its length.
struct TMapping {
  void* View = nullptr;
  size_t Length = 0;

  void Unmap() {
    if (View) ::munmap(View, Length);
    View = nullptr;
    Length = 0;
  }
};

TMapping gLut;

// The image object is read through its descriptor, never through a view:
// the plug-in may shrink the object at any time, and touching a view past
// the object's end kills the program with SIGBUS, whereas a read past it
// merely comes back short.
struct TImageObject {
  int Fd = -1;

  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
  bool IsOpen() const { return Fd >= 0; }
};

TImageObject gImage;

enum class TOpenResult { Mapped, Missing, Refused, MapFailed };

// Opens an object the plug-in made. It must be a regular object of at least
// Length bytes, owned by this user and writable by nobody else (or another
// user could feed any header). The descriptor is handed back open.
TOpenResult OpenObject(const std::string& name, size_t length, int& fdOut, int& error, std::string& problem) {
  fdOut = -1;
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return TOpenResult::Missing;
  }
  struct stat st {};
  TOpenResult result = TOpenResult::Mapped;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    result = TOpenResult::MapFailed;
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    problem = "not owned by this user";
    result = TOpenResult::Refused;
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    problem = "writable by other users";
    result = TOpenResult::Refused;
  } else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) < length) {
    problem = "smaller than " + std::to_string(length) + " bytes";
    result = TOpenResult::Refused;
  }
  if (result != TOpenResult::Mapped) {
    ::close(fd);
    return result;
  }
  fdOut = fd;
  return result;
}

// The "$LutShared$" view: mapped and never touched, so that a shrink of it
// can do no harm.
TOpenResult OpenMapping(const std::string& name, size_t length, TMapping& mapping, int& error, std::string& problem) {
  mapping.Unmap();
  int fd = -1;
  const TOpenResult opened = OpenObject(name, length, fd, error, problem);
  if (opened != TOpenResult::Mapped) return opened;
  TOpenResult result = TOpenResult::Mapped;
  void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    error = errno;
    result = TOpenResult::MapFailed;
  } else {
    mapping.View = view;
    mapping.Length = length;
  }
  ::close(fd);
  return result;
}

// The image object's size now; -1 when it cannot be told.
int64_t ImageObjectSize() {
  struct stat st {};
  if (!gImage.IsOpen() || ::fstat(gImage.Fd, &st) != 0) return -1;
  return st.st_size;
}

// Exactly N bytes from Offset of the image object: its size is asked right
// before the copy, and a read that comes back short (the object shrank in
// between) is a failure as well.
bool ReadImageObject(int64_t offset, void* dest, size_t n) {
  const int64_t size = ImageObjectSize();
  if (size < 0 || offset > size || static_cast<uint64_t>(size - offset) < n) return false;
  auto* out = static_cast<uint8_t*>(dest);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(gImage.Fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The request flag back to 0; a shrunk object has no flag to clear.
void ClearRequestFlag() {
  constexpr int64_t flagOffset = offsetof(TSharedImageHeader, Request);
  const int32_t zero = 0;
  if (ImageObjectSize() < flagOffset + int64_t{sizeof zero}) return;
  while (::pwrite(gImage.Fd, &zero, sizeof zero, flagOffset) < 0 && errno == EINTR) {
  }
}

// A snapshot of the header: the plug-in may write while we read, so every
// check and every use works on the same copy. False when the object no
// longer holds a whole header.
bool HeaderCopy(TSharedImageHeader& h) { return ReadImageObject(0, &h, sizeof h); }

std::string HostName(const TSharedImageHeader& h) {
  return std::string(h.HostName, strnlen(h.HostName, sizeof h.HostName));
}

// The pixels fit within the object's size after the header, computed
// without overflow.
bool PixelsFit(const TSharedImageHeader& h) {
  const uint64_t room = SharedImageBytes - SharedImageHeaderBytes;
  const uint64_t w = uint64_t(h.Width), hh = uint64_t(h.Height), pb = uint64_t(h.PixelBytes);
  return w <= room && hh <= room && w * hh <= room && w * hh * pb <= room;
}

std::string ShrunkText(size_t needed) {
  return "SMImageLoad failed, the plug-in's shared memory holds " + std::to_string(std::max<int64_t>(0, ImageObjectSize())) +
         " bytes, fewer than the " + std::to_string(needed) + " its image needs";
}

size_t PixelByteCount(const TSharedImageHeader& h) {
  return static_cast<size_t>(h.Width) * static_cast<size_t>(h.Height) * static_cast<size_t>(h.PixelBytes);
}

bool ImportPixels(const TSharedImageHeader& h, const uint8_t* pixels, TImage64& image) {
  switch (h.PixelBytes) {
    case 3:
    case 4:
      TImage64::CopyFromRawBytes(image, pixels, h.Width, h.Height, h.PixelBytes == 4);
      break;
    case 6:
    case 8:
      TImage64::CopyFromRawWords(image, pixels, h.Width, h.Height, h.PixelBytes == 8);
      break;
    case 12:
    case 16:
      TImage64::CopyFromRawFloat(image, pixels, h.Width, h.Height, h.PixelBytes == 16);
      break;
    default:
      return false;
  }
  return image.Data != nullptr;
}

}  // namespace

std::string VantorelSMLutName() { return gLutName; }
std::string VantorelSMImageName() { return gImageName; }

void SetVantorelSMNames(const std::string& lutName, const std::string& imageName) {
  gLutName = lutName.empty() ? DefaultName("LutShared") : lutName;
  gImageName = imageName.empty() ? DefaultName("LutSharedImage") : imageName;
}

namespace {

// Opens one object and reports as its caller words it: MissingText (when
// given) for no object, MapFailedText for a failed mapping; "%d" takes the
// system's error code.
bool OpenAndReport(const std::string& name, size_t length, TMapping& mapping, const char* missingText,
                   const char* mapFailedText) {
  int error = 0;
  std::string problem;
  auto withCode = [&](std::string text) {
    const size_t at = text.find("%d");
    return at == std::string::npos ? text : text.replace(at, 2, std::to_string(error));
  };
  switch (OpenMapping(name, length, mapping, error, problem)) {
    case TOpenResult::Mapped:
      return true;
    case TOpenResult::Missing:
      if (missingText) PlainMessageBox(withCode(missingText));
      return false;
    case TOpenResult::Refused:
      PlainMessageBox("Refused the plug-in's shared memory " + name + ": " + problem);
      return false;
    case TOpenResult::MapFailed:
      PlainMessageBox(withCode(mapFailedText));
      return false;
  }
  return false;
}

}  // namespace

bool VantorelSMOpen(bool showErrors) {
  return OpenAndReport(gLutName, SharedLutBytes, gLut,
                       showErrors ? " Can not connect to plug-in, error (%d), please check that plug-in is running"
                                  : nullptr,
                       "Failed to Create file mapping, (%d)");
}

void VantorelSMClose() { gLut.Unmap(); }

void VantorelSMLutUpdated(const T3DLut&) {}

bool VantorelSMImageOpen() {
  gImage.Close();
  int error = 0;
  std::string problem;
  switch (OpenObject(gImageName, SharedImageBytes, gImage.Fd, error, problem)) {
    case TOpenResult::Mapped:
      return true;
    case TOpenResult::Missing:
      return false;
    case TOpenResult::Refused:
      PlainMessageBox("Refused the plug-in's shared memory " + gImageName + ": " + problem);
      return false;
    case TOpenResult::MapFailed:
      PlainMessageBox("Failed to Create image file mapping, (" + std::to_string(error) + ")");
      return false;
  }
  return false;
}

void VantorelSMImageClose() { gImage.Close(); }

bool VantorelSMImageLoad() {
  if (!gImage.IsOpen()) return false;
  if (DebugMode) DebugLogAdd("VantorelSMImageLoad Start");
  struct EndLine {
    ~EndLine() {
      if (DebugMode) DebugLogAdd("VantorelSMImageLoad End");
    }
  } endLine;
  ClearRequestFlag();
  TSharedImageHeader h;
  if (!HeaderCopy(h)) {
    PlainMessageBox(ShrunkText(SharedImageHeaderBytes));
    return false;
  }
  if (h.Width == 0) {
    PlainMessageBox("Error opening image from Plug-In: Width is zero");
    return false;
  }
  if (h.Width < 0) {
    PlainMessageBox("Error opening image from Plug-In: Width is negative: " + std::to_string(h.Width));
    return false;
  }
  if (h.Height < 1) {
    PlainMessageBox("Error opening image from Plug-In: Height is " +
                    (h.Height == 0 ? std::string("zero") : "negative: " + std::to_string(h.Height)));
    return false;
  }
  const bool knownPixelBytes = h.PixelBytes == 3 || h.PixelBytes == 4 || h.PixelBytes == 6 || h.PixelBytes == 8 ||
                               h.PixelBytes == 12 || h.PixelBytes == 16;
  if (!knownPixelBytes) {
    PlainMessageBox("SMImageLoad failed, incorrect PixelBytes: " + std::to_string(h.PixelBytes) +
                    " Image Width: " + std::to_string(h.Width) + " Image Height: " + std::to_string(h.Height));
    return false;
  }
  if (!PixelsFit(h)) {
    PlainMessageBox("SMImageLoad failed, the image does not fit the shared memory: Image Width: " +
                    std::to_string(h.Width) + " Image Height: " + std::to_string(h.Height) +
                    " PixelBytes: " + std::to_string(h.PixelBytes));
    return false;
  }
  IMainWindowServices* main = MainWindowServices();
  if (!main) return false;

  // The pixels are copied out of the object first, with the size it has at
  // that moment; an object that shrank below them is refused. The new image
  // is built aside and replaces the work image only whole.
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(PixelByteCount(h));
  } catch (const std::bad_alloc&) {
    PlainMessageBox("SMImageLoad failed, not enough memory for the image: Image Width: " + std::to_string(h.Width) +
                    " Image Height: " + std::to_string(h.Height));
    return false;
  }
  if (!ReadImageObject(SharedImageHeaderBytes, pixels.data(), pixels.size())) {
    PlainMessageBox(ShrunkText(SharedImageHeaderBytes + pixels.size()));
    return false;
  }
  const bool blocked = main->RendererBlock();
  TImage64Holder imported;
  const bool ok = ImportPixels(h, pixels.data(), imported.I);
  std::vector<uint8_t>().swap(pixels);
  if (ok) {
    TImage64::FlipVertical(imported.I);
    TICCProfileBlob profile;
    if (cmsHPROFILE rec709 = CreateRec709Profile()) {
      SaveProfileToBlob(rec709, profile);
      cmsCloseProfile(rec709);
    }
    main->ReplaceSourceImage16(imported.I, profile, "Rec 709 (HDTV)");
    main->SourceImageChanged();
    main->LockUpdates();
    main->ManageColorProfile(1, 0, 0);
    main->ReprocessSourceImage();
    main->LoadInputProfile();
    main->UnlockUpdates();
    main->InvalidateAllDistributions();
    main->PageControl1Change();
    main->SetToolIndex(0);
  }
  if (blocked || ok) main->RendererCreate();
  if (ok) main->UpdateImage(1, 0);
  return ok;
}

void VantorelSMImagePoll() {
  TSharedImageHeader h;
  if (!gImage.IsOpen() || !HeaderCopy(h) || h.Request <= 0) return;
  VantorelSMImageLoad();
  if (IMainWindowServices* main = MainWindowServices()) main->BringToFront();
}

std::string VantorelSMTitleSuffix() {
  if (TSharedImageHeader h; gImage.IsOpen() && HeaderCopy(h))
    return " [Plug-in Connected: " + HostName(h) + "/" + std::to_string(h.HostNumber) + "]";
  return gLut.View ? " [Plug-in Connected]" : "";
}
