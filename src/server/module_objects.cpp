/*
 * Keeps one atomic counter for the whole module, so threads can add and remove objects without a
 * lock.
 */
#include "server/module_objects.h"

#include <atomic>

namespace {
std::atomic<LONG> g_moduleObjects{0};
}  // namespace

void ModuleObjectAdded() {
    ++g_moduleObjects;
}
void ModuleObjectRemoved() {
    --g_moduleObjects;
}
LONG ModuleObjectCount() {
    return g_moduleObjects.load();
}
