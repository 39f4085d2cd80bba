#pragma once
// Whole-file writes that never leave half a file behind. The bytes go to a
// temporary file in the target's folder, are flushed to the disk, and only
// then take the target's place by a rename, so a crash, a full disk or a
// failing writer leaves the previous file as it was. Every file the program
// writes as a whole goes through here; files that grow line by line (the
// debug log, "Exceptions.log") append in place instead.
//
// The temporary file is named ".<stem>.tmp<6 random characters><extension>"
// (the extension kept, for tools that judge a file by it) and is removed on
// any failure. A new file gets the usual 0666 less the umask; a replaced file
// keeps its permission bits (and, where allowed, its owner). A symbolic link
// stays a link: the file it points to is replaced.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

struct TFileWriteFailure {
  // False when nothing was started: the folder is missing or read-only, the
  // target is a folder, or an existing target may not be written. True when
  // the temporary file was made and writing, flushing or renaming failed.
  bool Created = false;
  // errno of the step that failed (EIO when a writer gave up without one).
  int Error = 0;
};

// The caller words the report (each caller has its own message), the writer
// decides when one is due. An empty procedure reports nothing.
using TFileWriteFailureProc = std::function<void(const TFileWriteFailure& failure)>;

// Streams the content into the open temporary file (opened for reading and
// writing, positioned at 0). Returning false, or leaving an error on File,
// abandons the write.
using TFileContentWriter = std::function<bool(std::FILE* file)>;

// True when FileName now holds exactly what was written; otherwise false,
// OnFailure called once, the previous file untouched and no temporary left.
bool WriteFileAtomically(const std::filesystem::path& fileName, const TFileContentWriter& write,
                         const TFileWriteFailureProc& onFailure = {});
bool WriteFileAtomically(const std::filesystem::path& fileName, const void* data, size_t size,
                         const TFileWriteFailureProc& onFailure = {});
bool WriteFileAtomically(const std::filesystem::path& fileName, std::string_view data,
                         const TFileWriteFailureProc& onFailure = {});
