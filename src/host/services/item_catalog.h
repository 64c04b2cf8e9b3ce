#pragma once
// The item catalog of an image service: one row per image (an item), kept in an SQLite table.
//
// Table "items": "ItemId" (integer key), "Path" (a GDAL dataset name), "Band" (1-based band of
// that dataset, 0 for every band), "Variable", and for each dimension D the columns "D" (the
// value; OLE Automation days for "StdTime") and "D_End" (the end of its range, equal to the value
// without ranges). Table "items_footprint": an R*Tree over "ItemId" with the item's footprint in
// the service's reference system (xmin, xmax, ymin, ymax); the exact footprint is also kept in
// "items" ("FootprintXMin" ...). Table "catalog_dimensions": the dimension names in order.
//
// The file is opened read-only and its connection allows one SELECT over those tables and
// nothing else; every clause it runs is compiled from the where-clause form the host writes
// (item_catalog_where.h), with every value bound as a parameter.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/core/interfaces.h"

struct sqlite3;

struct CatalogItem {
    long long id = 0;
    std::string path;
    int band = 0;
    std::string variable;
    std::vector<std::optional<double>> values;     // per dimension of the catalog, in order
    std::vector<std::optional<double>> rangeEnds;  // likewise
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// How a search box relates to the footprints it selects.
enum class FootprintRelation { Intersects, Within };

struct CatalogSearch {
    std::u16string where;   // empty: no condition
    std::u16string images;  // comma-separated item ids; empty: no list
    std::optional<std::array<double, 4>> box;  // xmin, ymin, xmax, ymax
    FootprintRelation relation = FootprintRelation::Intersects;
};

class ItemCatalog {
  public:
    ItemCatalog(const ItemCatalog&) = delete;
    ItemCatalog& operator=(const ItemCatalog&) = delete;
    ~ItemCatalog();

    // Writes a new catalog file (replacing one there) with the items.
    static HRESULT Write(const std::filesystem::path& file, const std::vector<std::string>& dimensions,
                         const std::vector<CatalogItem>& items, std::string& problem);
    // Opens a catalog file read-only. The file is removed at the end when owned is set.
    static HRESULT Open(const std::filesystem::path& file, bool owned, std::unique_ptr<ItemCatalog>& catalog,
                        std::string& problem);

    const std::vector<std::string>& Dimensions() const { return m_dimensions; }

    // The items the search selects, by id. E_INVALIDARG for a where clause of another form than
    // the host writes, a column the catalog does not have, or an images text other than
    // comma-separated positive integers.
    HRESULT Search(const CatalogSearch& search, std::vector<CatalogItem>& items) const;

  private:
    ItemCatalog() = default;

    sqlite3* m_db = nullptr;
    std::filesystem::path m_ownedFile;
    std::vector<std::string> m_dimensions;
};

// The COM face of a catalog (what IImageServiceItemCatalog::get_Table gives).
struct IImageItemTable : IUnknown {
    static constexpr GUID Iid = {
        0x3B0F6A52, 0x7C1D, 0x4E08, {0x9A, 0x41, 0x5D, 0x27, 0xC8, 0x11, 0xE3, 0x6F}};
    // The dimension names of the catalog, in column order.
    virtual HRESULT get_DimensionNames(IStringList** names) = 0;
    // The ids of the items that the where clause (the host's form; empty: every item) and the
    // images text (comma-separated ids; empty: no list) both select, and, with a box
    // (useBox VARIANT_TRUE), whose footprint intersects it (within VARIANT_FALSE) or lies
    // within it. E_INVALIDARG for a where clause or images text the catalog refuses.
    virtual HRESULT Search(BSTR where, BSTR images, VARIANT_BOOL useBox, double xmin, double ymin, double xmax,
                           double ymax, VARIANT_BOOL within, ILongList** ids) = 0;
    // One item: "Path", "Band", "Variable", one property per dimension value and range end (as
    // the columns are named), "XMin", "YMin", "XMax", "YMax". E_INVALIDARG for an unknown id.
    virtual HRESULT GetItem(LONG id, IPropertySet** properties) = 0;
};

HRESULT CreateItemTable(std::shared_ptr<const ItemCatalog> catalog, IImageItemTable** table);
