#include "module/class_table.h"

#include <mutex>
#include <vector>

#include "module/class_factory.h"
#include "sources/wcs_image_server.h"
#include "sources/wcs_server.h"

namespace {

ClassEntry g_classTable[] = {
    {&CLSID_WCSServer, "WCSServer", nullptr, {}, nullptr, ThreadingModel::Apartment, false},
    {&CLSID_WCSImageServer,
     "WCSImageServer",
     nullptr,
     {},
     nullptr,
     ThreadingModel::Apartment,
     false},
    {nullptr, nullptr, nullptr, {}, nullptr, ThreadingModel::Apartment, false},
};

// The class lookup, prepared once: with this few classes a scan of the table in table order.
std::once_flag g_lookupPrepared;
std::vector<const ClassEntry*> g_lookup;

void PrepareLookup() {
    for (const ClassEntry* entry = g_classTable; entry->clsid != nullptr; ++entry)
        if (!entry->isCategory) g_lookup.push_back(entry);
}

}  // namespace

ClassEntry* ClassTable() {
    return g_classTable;
}

const ClassEntry* FindClass(REFCLSID clsid) {
    std::call_once(g_lookupPrepared, PrepareLookup);
    for (const ClassEntry* entry : g_lookup)
        if (*entry->clsid == clsid) return entry;
    return nullptr;
}

void CreateClassFactories() {
    g_classTable[0].factory = new (std::nothrow) ClassFactory<WCSServer>();
    g_classTable[1].factory = new (std::nothrow) ClassFactory<WCSImageServer>();
}

void ReleaseClassFactories() {
    for (ClassEntry* entry = g_classTable; entry->clsid != nullptr; ++entry) {
        if (entry->factory != nullptr) entry->factory->Release();
        entry->factory = nullptr;
    }
}
