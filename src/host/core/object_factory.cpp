#include "host/core/object_factory.h"

#include <mutex>
#include <shared_mutex>
#include <vector>

#include "host/core/class_ids.h"
#include "host/core/core_objects.h"

namespace {
struct ClassEntry {
    CLSID clsid;
    HostObjectFactory factory;
};

struct ClassTable {
    std::shared_mutex lock;
    std::vector<ClassEntry> entries;
};

// Built on first use so that registrars in other files of the library find it ready.
ClassTable& Table() {
    static ClassTable table{{},
                            {{CLSID_PropertySet, CreatePropertySet},
                             {CLSID_MemoryStream, CreateMemoryStream},
                             {CLSID_StringList, CreateStringList},
                             {CLSID_LongList, CreateLongList},
                             {CLSID_Timer, CreateTimer}}};
    return table;
}
}  // namespace

bool ZoRegisterClass(REFCLSID clsid, HostObjectFactory factory) {
    if (factory == nullptr) return false;
    try {
        ClassTable& table = Table();
        std::unique_lock guard(table.lock);
        for (const ClassEntry& entry : table.entries)
            if (entry.clsid == clsid) return false;
        table.entries.push_back({clsid, factory});
        return true;
    } catch (...) {
        return false;
    }
}

HRESULT ZoCreateInstance(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    HostObjectFactory factory = nullptr;
    {
        ClassTable& table = Table();
        std::shared_lock guard(table.lock);
        for (const ClassEntry& entry : table.entries)
            if (entry.clsid == clsid) factory = entry.factory;
    }
    if (factory == nullptr) return REGDB_E_CLASSNOTREG;
    return factory(riid, object);
}
