#pragma once
// The catalog of a service, built once and shared read-only by every instance of the service.
//
// The first instance of a service builds its catalog as before and then hands what it built
// to a SharedCatalog published under the service's key; every instance of the service, the
// first among them, then shows the shared lists in its own catalog fields as views (BaseArray
// ViewOf) and reads the band names and longitude/latitude boxes from it. Nothing changes a
// published catalog: requests that change a raster's view work on a copy of it (PrepareExport),
// the boxes are projected before publication. An instance that lets its catalog go only drops
// its views; the last one to go frees the catalog.
//
// The key is the object the host gives every server object of one service (IServiceIdentity),
// so catalogs are never shared between services; a server object without one, or a service
// that rebuilds its catalog at every activation, shares nothing.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "documents/coverage_box.h"
#include "host/com/com.h"
#include "server/packed_texts.h"
#include "util/base_array.h"

class WCSBaseServer;

struct SharedCatalog {
    SharedCatalog() = default;
    SharedCatalog(const SharedCatalog&) = delete;
    SharedCatalog& operator=(const SharedCatalog&) = delete;
    // Releases the sources and frees the texts.
    ~SharedCatalog();

    // Held so that no other object takes the key's address while the catalog is in use.
    ComPtr<IUnknown> serviceKey;
    // The instance settings the catalog was built under.
    bool rgbImagery = true;
    bool expandColormaps = true;

    BaseArray<IUnknown*> sources;
    // The texts of the four lists below live in texts once packed (each text alike once), and
    // are freed one by one only when packing them ran out of memory.
    BaseArray<BSTR> descriptions;
    BaseArray<BSTR> sourceNames;
    BaseArray<BSTR> formats;
    BaseArray<BSTR> names;
    PackedTexts texts;
    bool textsPacked = false;
    BaseArray<LONG> crsCodes;
    BaseArray<LONG> nativeCrsCodes;
    // Each coverage's band names, one list for the coverages named alike.
    std::vector<const std::vector<std::u16string>*> bandNames;
    std::set<std::vector<std::u16string>> bandNameLists;
    std::vector<std::optional<CoverageBox>> lonLatBoxes;
    LONG coverageCount = 0;
    LONG sharedSourceCount = 0;
    LONG pixelType = -1;
    LONG bandCount = 0;
    LONG logCodeBase = 0;
    std::u16string serviceName;
    std::u16string serviceDescription;
};

// The key of the service the server object belongs to; null when it has none.
ComPtr<IUnknown> ServiceKeyOf(IUnknown* serverObject);

// Gives the server the catalog of its service. Without a key, build runs (it fills the server's
// catalog fields). With one, the service's catalog is taken when one built under the server's
// settings exists; otherwise build runs, one instance of the service at a time, and what it
// built is published under the key and taken. build's failure is returned and nothing is
// published.
HRESULT BuildSharedCatalog(WCSBaseServer& server, IUnknown* key, const std::function<HRESULT()>& build);

// Lets go of the shared catalog the server shows: its catalog fields are left empty. False when
// the server shows none (its catalog is its own).
bool DropSharedCatalog(WCSBaseServer& server);
