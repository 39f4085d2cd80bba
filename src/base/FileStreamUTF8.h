#pragma once
// A file stream opened by a UTF-8 file name with the program's open modes.

#include <cstdint>
#include <fstream>
#include <istream>
#include <stdexcept>
#include <string>

// Open modes. fmCreate creates the file or empties an existing one for
// reading and writing; any other mode needs an existing file and reads it,
// or reads and writes it when bit 0 is set.
// fmCreate writes in place; a whole file the program saves goes through
// WriteFileAtomically (platform/AtomicFileWrite.h) instead.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenReadWrite = 0x0001;
// Sharing bits ((Mode >> 4) & 7). POSIX has no mandatory sharing locks, so they
// are accepted and not enforced.
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// The file-open error: "Unable to open file "<name>"".
class EFOpenError : public std::runtime_error {
public:
  explicit EFOpenError(const std::string& fileName);
};

// A binary stream over one file. The file name may use "/" or "\".
class TFileStreamUTF8 : public std::iostream {
public:
  // On failure shows the plain message box "Failed to open file <name> Error: <errno>"
  // and throws EFOpenError.
  TFileStreamUTF8(const std::string& fileName, uint16_t mode);
  ~TFileStreamUTF8() override;
  TFileStreamUTF8(const TFileStreamUTF8&) = delete;
  TFileStreamUTF8& operator=(const TFileStreamUTF8&) = delete;

  // Size of the file in bytes (the read and write positions stay).
  int64_t Size();
  const std::string& FileName() const { return FFileName; }

private:
  std::filebuf FBuf;
  std::string FFileName;
};
