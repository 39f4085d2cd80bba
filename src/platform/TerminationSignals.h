#pragma once
// A file that must not outlive the program (the window's command socket):
// it is removed when the program is ended by a termination signal (SIGTERM,
// SIGINT, SIGHUP), which then ends the program as it would have without.
// A signal the program was started to ignore (SIGHUP under nohup) stays
// ignored.

#include <filesystem>

// Arms the removal of File, replacing a file armed before. False when the
// path is too long to keep.
bool RemoveFileOnTermination(const std::filesystem::path& file);
// Disarms it: the file was removed the ordinary way.
void ForgetFileOnTermination();
// The armed file; empty when none.
std::filesystem::path FileRemovedOnTermination();
