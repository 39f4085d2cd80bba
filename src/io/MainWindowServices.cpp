/*
 * Holds the services pointer in one atomic without owning it, nullptr until set.
 */
#include "io/MainWindowServices.h"

#include <atomic>

namespace {
std::atomic<IMainWindowServices*> gServices{nullptr};
}

IMainWindowServices* MainWindowServices() { return gServices.load(); }

void SetMainWindowServices(IMainWindowServices* services) { gServices.store(services); }
