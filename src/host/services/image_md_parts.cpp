// Opening the multidimensional parts of an image service.
#include "host/services/image_md_parts.h"

#include <gdal_utils.h>

#include <map>
#include <mutex>

#include "host/core/zo_string.h"
#include "host/services/image_md_info.h"
#include "host/services/item_catalog_builder.h"
#include "host/services/item_catalog_where.h"

namespace {

// The cube of a file, read once while any service object holds it: every instance of a service
// shares its facts and statistics.
std::shared_ptr<const MdCube> SharedCube(const std::filesystem::path& file, std::string& problem) {
    // Both statics serve the whole process. The lock is held during the read as well, so two
    // services that open the same file at once read it once, and the second waits for the first.
    static std::mutex lock;
    static std::map<std::filesystem::path, std::weak_ptr<const MdCube>> cubes;
    std::lock_guard<std::mutex> guard(lock);
    // A new path gets an empty slot, whose lock() gives null just like that of a cube whose last
    // holder is gone, so both cases read the file. The key is the path as written: two spellings
    // of one file are two entries.
    std::weak_ptr<const MdCube>& slot = cubes[file];
    std::shared_ptr<const MdCube> cube = slot.lock();
    if (!cube) {
        cube = ReadMdCube(file, problem);
        // The slot holds only a weak reference, so the map never keeps a cube alive. After a
        // failed read it stays empty and the next call tries again.
        slot = cube;
    }
    return cube;
}

}  // namespace

HRESULT ImageMdParts::Info(IMultidimensionalInfo** info) const {
    *info = nullptr;
    return cube ? CreateMultidimensionalInfo(cube, info) : S_OK;
}

HRESULT ImageMdParts::Table(IUnknown** table) const {
    *table = nullptr;
    if (!catalog) return S_OK;
    ComPtr<IImageItemTable> made;
    HRESULT hr = CreateItemTable(catalog, made.Out());
    if (FAILED(hr)) return hr;
    // QueryInterface adds the reference the caller receives; the one held by made is released on
    // return.
    return made->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(table));
}

HRESULT OpenImageMdParts(ImageServiceDefinition& definition, ImageMdParts& parts, std::string& problem) {
    // The cube comes first because the item catalog below is built with it.
    if (!definition.multidimensional.empty()) {
        parts.cube = SharedCube(definition.multidimensional, problem);
        if (!parts.cube) return E_INVALIDARG;
        // This writes into the caller's definition, so whoever opens the service's source must
        // read the path after this call. A path or mosaic already given is left alone.
        if (definition.path.empty() && definition.mosaic.empty())
            definition.path = CubeVariableDatasetName(parts.cube->path, parts.cube->variables.front().name);
    }
    if (definition.catalog.IsSet()) {
        // The catalog is moved into parts only when the build succeeded.
        std::unique_ptr<ItemCatalog> catalog;
        HRESULT hr = BuildItemCatalog(definition.catalog, parts.cube.get(), catalog, problem);
        if (FAILED(hr)) return hr;
        parts.catalog = std::move(catalog);
    } else if (parts.cube) {
        // A cube without a configured catalog gets a definition with nothing but cubeSlices
        // switched on.
        ItemCatalogDefinition slices;
        slices.cubeSlices = true;
        std::unique_ptr<ItemCatalog> catalog;
        HRESULT hr = BuildItemCatalog(slices, parts.cube.get(), catalog, problem);
        if (FAILED(hr)) return hr;
        parts.slices = std::move(catalog);
    }
    return S_OK;
}

HRESULT OpenSelectedItem(const ImageMdParts& parts, IMosaicRule* rule, const std::string& serviceWkt,
                         SelectedItem& selected) {
    // Clears what an earlier selection left, so a refused request does not keep an old raster.
    selected = SelectedItem();
    const ItemCatalog* catalog = parts.catalog ? parts.catalog.get() : parts.slices.get();
    if (catalog == nullptr || rule == nullptr) return S_FALSE;
    CatalogSearch search;
    zo::BString where, images;
    rule->get_WhereClause(where.Out());
    rule->get_Images(images.Out());
    search.where = std::u16string(where.View());
    search.images = std::u16string(images.View());
    ComPtr<IUnknown> definition;
    rule->get_MultidimensionalDefinition(definition.Out());
    // A definition without a clause of its own selects through the clause it makes.
    if (search.where.empty() && definition && FAILED(BuildItemWhereClause(definition.Get(), search.where)))
        return E_INVALIDARG;
    // Also reached when the multidimensional definition made an empty clause, which counts as no
    // selection.
    if (search.where.empty() && search.images.empty()) return S_FALSE;
    std::vector<CatalogItem> items;
    HRESULT hr = catalog->Search(search, items);
    if (FAILED(hr)) return hr;
    if (items.empty()) return E_INVALIDARG;
    // Only the first item found is opened, however many match.
    const CatalogItem& item = items.front();
    // Silences GDAL's messages until this function returns; failures show only in the HRESULT.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    GDALDatasetUniquePtr opened(GDALDataset::Open(item.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    // Band 0 passes this test and stands for every band; band 13 of a file with 12 bands is
    // refused.
    if (!opened || item.band > opened->GetRasterCount()) return E_INVALIDARG;
    // -a_srs only labels the raster with the reference system and moves no pixels. The VRT output
    // has an empty name and so exists in memory only.
    if (opened->GetSpatialRef() == nullptr && !serviceWkt.empty()) {
        CPLStringList arguments;
        arguments.AddString("-of");
        arguments.AddString("VRT");
        arguments.AddString("-a_srs");
        arguments.AddString(serviceWkt.c_str());
        GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments.List(), nullptr);
        if (options == nullptr) return E_FAIL;
        GDALDatasetH assigned = GDALTranslate("", GDALDataset::ToHandle(opened.get()), options, nullptr);
        GDALTranslateOptionsFree(options);
        if (assigned == nullptr) return E_FAIL;
        selected.assigned.reset(GDALDataset::FromHandle(assigned));
    }
    // The virtual copy reads from this dataset, so both are kept together. SelectedItem declares
    // source before assigned, and members are destroyed in reverse order, so the copy goes first.
    selected.source = std::move(opened);
    selected.band = item.band;
    return S_OK;
}
