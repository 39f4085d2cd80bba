#include "io/VantorelSharedMemory.h"

#include <fcntl.h>
#include <lcms2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
TMapping gImage;

enum class TOpenResult { Mapped, Missing, Refused, MapFailed };

// Opens and maps an object the plug-in made. It must be a regular object of
// at least Length bytes (a shorter one would fault on access), owned by this
// user and writable by nobody else (or another user could feed any header).
TOpenResult OpenMapping(const std::string& name, size_t length, TMapping& mapping, int& error,
                        std::string& problem) {
  mapping.Unmap();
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
  } else {
    void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      error = errno;
      result = TOpenResult::MapFailed;
    } else {
      mapping.View = view;
      mapping.Length = length;
    }
  }
  ::close(fd);
  return result;
}

TSharedImageHeader* ImageHeader() { return static_cast<TSharedImageHeader*>(gImage.View); }

// A snapshot of the header: the plug-in may write while we read, so every
// check and every use works on the same copy.
TSharedImageHeader HeaderCopy() {
  TSharedImageHeader h;
  std::memcpy(&h, gImage.View, sizeof h);
  return h;
}

std::string HostName(const TSharedImageHeader& h) {
  return std::string(h.HostName, strnlen(h.HostName, sizeof h.HostName));
}

// The pixels fit within the view after the header, computed without overflow.
bool PixelsFit(const TSharedImageHeader& h) {
  const uint64_t room = SharedImageBytes - SharedImageHeaderBytes;
  const uint64_t w = uint64_t(h.Width), hh = uint64_t(h.Height), pb = uint64_t(h.PixelBytes);
  return w <= room && hh <= room && w * hh <= room && w * hh * pb <= room;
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
  return OpenAndReport(gImageName, SharedImageBytes, gImage, nullptr, "Failed to Create image file mapping, (%d)");
}

void VantorelSMImageClose() { gImage.Unmap(); }

bool VantorelSMImageLoad() {
  if (!gImage.View) return false;
  if (DebugMode) DebugLogAdd("VantorelSMImageLoad Start");
  struct EndLine {
    ~EndLine() {
      if (DebugMode) DebugLogAdd("VantorelSMImageLoad End");
    }
  } endLine;
  ImageHeader()->Request = 0;
  const TSharedImageHeader h = HeaderCopy();
  if (h.Width == 0) {
    PlainMessageBox("Error opening image from Plug-In: Width is zero");
    return false;
  }
  if (h.Width < 0 || h.Height < 1) return false;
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

  // The new image is built aside and replaces the work image only whole; the
  // renderer runs again whatever happens.
  const bool blocked = main->RendererBlock();
  TImage64Holder imported;
  const uint8_t* pixels = static_cast<const uint8_t*>(gImage.View) + SharedImageHeaderBytes;
  const bool ok = ImportPixels(h, pixels, imported.I);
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
  if (!gImage.View || ImageHeader()->Request <= 0) return;
  VantorelSMImageLoad();
  if (IMainWindowServices* main = MainWindowServices()) main->BringToFront();
}

std::string VantorelSMTitleSuffix() {
  if (gImage.View) {
    const TSharedImageHeader h = HeaderCopy();
    return " [Plug-in Connected: " + HostName(h) + "/" + std::to_string(h.HostNumber) + "]";
  }
  return gLut.View ? " [Plug-in Connected]" : "";
}
