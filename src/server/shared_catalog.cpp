/*
 * Lets the instances of one service share a single coverage catalog instead of each building its
 * own. BuildSharedCatalog finds the service's slot by key, and under the slot's lock either takes
 * the living catalog or builds, publishes and takes a new one. A server's arrays are then views
 * into the catalog, which its m_sharedCatalog keeps alive. The slots refer to catalogs weakly, so
 * a catalog goes when its last user lets go of it.
 */
#include "server/shared_catalog.h"

#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include "host/services/interfaces.h"
#include "server/wcs_base_server.h"

namespace {

// For arrays that own their strings; packed texts must not come here, since they are not separate
// BSTR allocations.
void FreeTexts(BaseArray<BSTR>& texts) {
    for (BSTR text : texts) SysFreeString(text);
    texts.Clear();
}

// Moves the catalog's texts into its packed texts; they stay as they are when memory runs out.
void PackTexts(SharedCatalog& catalog) {
    // Works in two passes: the first only collects packed copies, the second replaces the
    // originals. Running out of memory in the first pass thus leaves every list intact, and
    // textsPacked stays false so that the destructor frees the strings one by one.
    BaseArray<BSTR>* lists[] = {&catalog.descriptions, &catalog.sourceNames, &catalog.formats, &catalog.names};
    std::vector<std::vector<BSTR>> packed;
    try {
        for (BaseArray<BSTR>* list : lists) {
            packed.emplace_back();
            packed.back().reserve(static_cast<std::size_t>(list->Count()));
            for (BSTR text : *list) packed.back().push_back(catalog.texts.Pack(text));
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    catalog.texts.Seal();
    for (std::size_t i = 0; i < std::size(lists); ++i) {
        BaseArray<BSTR>& list = *lists[i];
        for (std::int32_t j = 0; j < list.Count(); ++j) {
            // The packed copy already exists, so the original can be freed before its place is
            // overwritten.
            SysFreeString(list[j]);
            list[j] = packed[i][static_cast<std::size_t>(j)];
        }
    }
    catalog.textsPacked = true;
}

// One service's catalog; building is held while an instance builds it, so that the others
// wait for it instead of building their own.
struct Slot {
    std::mutex building;
    // Weak, so that the slot does not keep a catalog in memory that no instance uses.
    std::weak_ptr<const SharedCatalog> catalog;
};

class SharedCatalogs {
  public:
    // Goes with the module when it is unloaded, after the last instance.
    static SharedCatalogs& Instance() {
        static SharedCatalogs catalogs;
        return catalogs;
    }

    // The slot of the key; slots of catalogs no longer in use and not being built go.
    std::shared_ptr<Slot> SlotOf(IUnknown* key) {
        std::lock_guard lock(m_mutex);
        // A use count of 1 means only the map holds the slot. An instance that is building or
        // waiting holds it too, and new holders come only from this function under m_mutex, so a
        // slot in use cannot be erased here.
        for (auto it = m_slots.begin(); it != m_slots.end();) {
            if (it->first != key && it->second.use_count() == 1 && it->second->catalog.expired())
                it = m_slots.erase(it);
            else
                ++it;
        }
        // The index operator adds an empty pointer for an unknown key, which the next line fills.
        auto& slot = m_slots[key];
        if (!slot) slot = std::make_shared<Slot>();
        return slot;
    }

  private:
    std::mutex m_mutex;
    std::map<IUnknown*, std::shared_ptr<Slot>> m_slots;
};

// These two settings are compared because a catalog built under other values must not be taken
// over.
bool SameSettings(const SharedCatalog& catalog, const WCSBaseServer& server) {
    return catalog.rgbImagery == server.m_rgbImagery && catalog.expandColormaps == server.m_expandColormaps;
}

// Points the server's arrays at the catalog's and copies the plain values. The server's own band
// names and boxes are emptied.
void Take(WCSBaseServer& server, std::shared_ptr<const SharedCatalog> catalog) {
    server.m_coverageSources.ViewOf(catalog->sources);
    server.m_coverageDescriptions.ViewOf(catalog->descriptions);
    server.m_coverageSourceNames.ViewOf(catalog->sourceNames);
    server.m_coverageFormats.ViewOf(catalog->formats);
    server.m_coverageNames.ViewOf(catalog->names);
    server.m_coverageCrsCodes.ViewOf(catalog->crsCodes);
    server.m_nativeCrsCodes.ViewOf(catalog->nativeCrsCodes);
    server.m_bandNames.clear();
    server.m_lonLatBoxes.clear();
    server.m_coverageCount = catalog->coverageCount;
    server.m_sharedSourceCount = catalog->sharedSourceCount;
    server.m_pixelType = catalog->pixelType;
    server.m_bandCount = catalog->bandCount;
    server.m_logCodeBase = catalog->logCodeBase;
    server.m_serviceName.Assign(catalog->serviceName);
    server.m_serviceDescription.Assign(catalog->serviceDescription);
    // Must come last: the lines above still read the catalog, and replacing the pointer may
    // destroy the previous one, which the arrays no longer view by then.
    server.m_sharedCatalog = std::move(catalog);
}

// Moves what the server built into a new catalog, with every coverage's box projected.
std::shared_ptr<const SharedCatalog> Publish(WCSBaseServer& server, IUnknown* key) {
    // Coverages are numbered from 1. The boxes are worked out now because the lists are about to
    // leave the server and the catalog is constant once published.
    for (LONG coverage = 1; coverage <= server.m_coverageCount; ++coverage) LonLatBox(server, coverage);
    auto catalog = std::make_shared<SharedCatalog>();
    // Holding the key keeps its address from being reused by another service while the catalog
    // lives, since the slots are found by that address.
    catalog->serviceKey = ComPtr<IUnknown>(key);
    catalog->rgbImagery = server.m_rgbImagery;
    catalog->expandColormaps = server.m_expandColormaps;
    catalog->sources.TakeFrom(server.m_coverageSources);
    catalog->descriptions.TakeFrom(server.m_coverageDescriptions);
    catalog->sourceNames.TakeFrom(server.m_coverageSourceNames);
    catalog->formats.TakeFrom(server.m_coverageFormats);
    catalog->names.TakeFrom(server.m_coverageNames);
    catalog->crsCodes.TakeFrom(server.m_coverageCrsCodes);
    catalog->nativeCrsCodes.TakeFrom(server.m_nativeCrsCodes);
    catalog->bandNames.reserve(server.m_bandNames.size());
    // Equal lists are stored once: insert returns the existing entry for a duplicate, so three
    // coverages with the same bands get three pointers to one list.
    for (std::vector<std::u16string>& names : server.m_bandNames)
        catalog->bandNames.push_back(&*catalog->bandNameLists.insert(std::move(names)).first);
    server.m_bandNames.clear();
    server.m_bandNames.shrink_to_fit();
    catalog->lonLatBoxes = std::move(server.m_lonLatBoxes);
    catalog->coverageCount = server.m_coverageCount;
    catalog->sharedSourceCount = server.m_sharedSourceCount;
    catalog->pixelType = server.m_pixelType;
    catalog->bandCount = server.m_bandCount;
    catalog->logCodeBase = server.m_logCodeBase;
    catalog->serviceName = server.m_serviceName.View();
    catalog->serviceDescription = server.m_serviceDescription.View();
    // Packing waits until all four text lists have been moved in, as it replaces the strings
    // inside the catalog's arrays.
    PackTexts(*catalog);
    return catalog;
}

}  // namespace

// The catalog owns one reference to each source. Its texts are freed singly only if they were not
// packed; otherwise they belong to the packed storage.
SharedCatalog::~SharedCatalog() {
    for (IUnknown* source : sources)
        if (source != nullptr) source->Release();
    sources.Clear();
    if (textsPacked) return;
    FreeTexts(descriptions);
    FreeTexts(sourceNames);
    FreeTexts(formats);
    FreeTexts(names);
}

// Gives null for a null object or one without the identity interface; BuildSharedCatalog takes a
// null key to mean no sharing.
ComPtr<IUnknown> ServiceKeyOf(IUnknown* serverObject) {
    ComPtr<IServiceIdentity> identity;
    ComPtr<IUnknown> key;
    if (serverObject != nullptr && SUCCEEDED(QueryInterfaceAs(serverObject, identity.Out())) && identity)
        identity->get_ServiceKey(key.Out());
    return key;
}

HRESULT BuildSharedCatalog(WCSBaseServer& server, IUnknown* key, const std::function<HRESULT()>& build) {
    if (key == nullptr) return build();
    std::shared_ptr<Slot> slot = SharedCatalogs::Instance().SlotOf(key);
    // Held through the whole build, so a second instance of the same service waits and then finds
    // the catalog ready. Other services have their own slots and are not held up. The lock is
    // declared after the slot pointer, so it is released before the slot can go.
    std::lock_guard lock(slot->building);
    if (auto catalog = slot->catalog.lock()) {
        if (SameSettings(*catalog, server)) {
            Take(server, std::move(catalog));
            return S_OK;
        }
        // Built under other settings: this instance keeps a catalog of its own.
        return build();
    }
    HRESULT hr = build();
    // The slot stays without a catalog after a failure, so the next instance to get the lock tries
    // the build itself.
    if (FAILED(hr)) return hr;
    std::shared_ptr<const SharedCatalog> catalog = Publish(server, key);
    // The slot is set while the local pointer still holds the catalog; the weak reference alone
    // would not keep it.
    slot->catalog = catalog;
    Take(server, std::move(catalog));
    return hr;
}

// Returns false and changes nothing when the server uses no shared catalog, so lists of its own
// are left to the caller.
bool DropSharedCatalog(WCSBaseServer& server) {
    if (!server.m_sharedCatalog) return false;
    server.m_coverageSources.Clear();
    server.m_coverageDescriptions.Clear();
    server.m_coverageSourceNames.Clear();
    server.m_coverageFormats.Clear();
    server.m_coverageNames.Clear();
    server.m_coverageCrsCodes.Clear();
    server.m_nativeCrsCodes.Clear();
    server.m_bandNames.clear();
    server.m_lonLatBoxes.clear();
    server.m_coverageCount = 0;
    server.m_sharedSourceCount = 0;
    // Released after the arrays are cleared, because this may be the last reference and the arrays
    // were views into the catalog.
    server.m_sharedCatalog.reset();
    return true;
}
