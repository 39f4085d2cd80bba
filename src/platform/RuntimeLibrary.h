#pragma once
// System libraries opened by name when a part first needs them. A library
// the program's loader maps at start costs every run its mapping and
// relocations, and those of every library it needs in turn, whether the run
// uses it or not: the transfer library alone brings some thirty. Libraries
// opened here stay open for the rest of the run.

#include <string>

// Opens the system library FileName (found as the loader finds any) once
// per run; later calls give the first answer. Null when it cannot be
// opened. Safe from any thread.
void* OpenRuntimeLibrary(const std::string& fileName);

// The entry point Name of an opened library; null when it has none.
void* RuntimeLibraryEntry(void* library, const char* name);

// Binds Slot, a function pointer, to the entry point Name of Library; false
// (and Slot null) when the library lacks it.
template <class F>
bool BindRuntimeEntry(void* library, F& slot, const char* name) {
  slot = reinterpret_cast<F>(RuntimeLibraryEntry(library, name));
  return slot != nullptr;
}
