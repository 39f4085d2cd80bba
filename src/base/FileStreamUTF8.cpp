/*
 * Opens a file as a binary iostream; a failure shows a message box, then throws EFOpenError.
 */
#include "base/FileStreamUTF8.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"

EFOpenError::EFOpenError(const std::string& fileName)
    : std::runtime_error("Unable to open file \"" + fileName + "\"") {}

TFileStreamUTF8::TFileStreamUTF8(const std::string& fileName, uint16_t mode)
    : std::iostream(nullptr), FFileName(fileName) {
  const std::filesystem::path path = ToNativePath(fileName);
  // fmCreate (0xFFFF) has bit 0 set too, so it is tested first.
  std::ios::openmode how = std::ios::binary | std::ios::in;
  if (mode == fmCreate)
    how |= std::ios::out | std::ios::trunc;
  else if (mode & 1)
    how |= std::ios::out;
  int error = 0;
  std::error_code ec;
  // fopen happily "opens" a directory for reading; refuse it like a missing file.
  if (std::filesystem::is_directory(path, ec)) {
    error = EISDIR;
  } else {
    // An errno left from earlier must not be reported as this failure.
    errno = 0;
    if (!FBuf.open(path, how)) error = errno != 0 ? errno : EIO;
  }
  if (error != 0) {
    PlainMessageBox("Failed to open file " + fileName + " Error: " + std::to_string(error));
    throw EFOpenError(fileName);
  }
  // The base began without a buffer, as FBuf was not yet constructed; attaching it clears the
  // badbit.
  rdbuf(&FBuf);
}

TFileStreamUTF8::~TFileStreamUTF8() {
  if (FBuf.is_open()) FBuf.close();
}

int64_t TFileStreamUTF8::Size() {
  // Reading and writing share one position, so it is saved and restored.
  const auto here = FBuf.pubseekoff(0, std::ios::cur, std::ios::in | std::ios::out);
  const auto end = FBuf.pubseekoff(0, std::ios::end, std::ios::in | std::ios::out);
  FBuf.pubseekpos(here, std::ios::in | std::ios::out);
  return end < 0 ? 0 : static_cast<int64_t>(end);
}
