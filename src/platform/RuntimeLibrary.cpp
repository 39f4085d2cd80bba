#include "platform/RuntimeLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

std::mutex OpenedLock;

// Every library asked for, with what opening it gave.
std::map<std::string, void*>& Opened() {
  static std::map<std::string, void*> opened;
  return opened;
}

}  // namespace

void* OpenRuntimeLibrary(const std::string& fileName) {
  std::lock_guard lock(OpenedLock);
  const auto [it, first] = Opened().try_emplace(fileName, nullptr);
  // Libraries that start threads or register handlers of their own must not
  // be unmapped under them: an opened library stays for the run.
  if (first) it->second = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  return it->second;
}

void* RuntimeLibraryEntry(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }
