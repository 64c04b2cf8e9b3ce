// Building the item catalog of an image service from its configuration.
#include "host/services/item_catalog_builder.h"

#include <gdal_priv.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unistd.h>

#include "host/raster/gdal_support.h"

namespace {

// Makes the item catalog an image service is searched by. An existing catalog file is opened as it
// is; otherwise folder files, listed files and cube slices are gathered in that order, written to
// a scratch SQLite file and reopened read-only. All sources append to one item vector and one
// dimension vector: an item's id is its position plus one, and its values are placed by index in
// the dimension vector. That vector may still grow after an item is made, so items are padded to
// full length before writing.
struct Footprint {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// Bounds the dataset by its four transformed corners. With gt = {100, 10, 0, 50, 0, -10} and 4 x 3
// pixels, x runs from 100 to 140 and y from 20 to 50. The minimum and maximum are needed because y
// usually falls as rows increase, and because rotation terms can make any corner the extreme one.
bool ReadFootprint(const std::string& datasetName, Footprint& footprint) {
    EnsureGdalRegistered();
    // Failing to open is an ordinary answer here, as folder side files are probed too, so GDAL's
    // messages are silenced until the function returns.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(datasetName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset) return false;
    double gt[6];
    if (dataset->GetGeoTransform(gt) != CE_None) return false;
    const double width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
    const double xs[] = {gt[0], gt[0] + gt[1] * width, gt[0] + gt[2] * height, gt[0] + gt[1] * width + gt[2] * height};
    const double ys[] = {gt[3], gt[3] + gt[4] * width, gt[3] + gt[5] * height, gt[3] + gt[4] * width + gt[5] * height};
    footprint.xmin = *std::min_element(std::begin(xs), std::end(xs));
    footprint.xmax = *std::max_element(std::begin(xs), std::end(xs));
    footprint.ymin = *std::min_element(std::begin(ys), std::end(ys));
    footprint.ymax = *std::max_element(std::begin(ys), std::end(ys));
    return true;
}

size_t DimensionIndex(std::vector<std::string>& dimensions, const std::string& name) {
    // Entries are only appended, never moved, so an index given out earlier stays valid.
    for (size_t i = 0; i < dimensions.size(); ++i)
        if (dimensions[i] == name) return i;
    dimensions.push_back(name);
    return dimensions.size() - 1;
}

// A value text of a listed item: a date for "StdTime", else a number.
std::optional<double> ItemValue(const std::string& dimension, std::string_view text) {
    CubeDimension kind;
    if (IsStdTime(dimension)) kind.time = CfTimeAxis();
    return MdValueOfText(kind, text);
}

// A null listed means a folder file: it gets no variable and no dimension values. Band stays 0, so
// the item stands for the whole file.
HRESULT AddFile(const std::filesystem::path& path, const ImageItemDefinition* listed, std::vector<std::string>& dimensions,
                std::vector<CatalogItem>& items, std::string& problem) {
    CatalogItem item;
    item.id = static_cast<long long>(items.size()) + 1;
    item.path = path.string();
    Footprint footprint;
    if (!ReadFootprint(item.path, footprint)) {
        problem = "item " + item.path + " is no georeferenced raster";
        return E_INVALIDARG;
    }
    item.xmin = footprint.xmin;
    item.ymin = footprint.ymin;
    item.xmax = footprint.xmax;
    item.ymax = footprint.ymax;
    if (listed) {
        item.variable = listed->variable;
        for (const auto& [name, text] : listed->dimensions) {
            const std::string column = IsStdTime(name) ? std::string(kStdTimeName) : name;
            const size_t index = DimensionIndex(dimensions, column);
            // The lookup may just have added a column, so both vectors must grow before index is
            // used; the new slots are empty.
            item.values.resize(dimensions.size());
            item.rangeEnds.resize(dimensions.size());
            // "10/20" gives low 10 and high 20, while "10" gives 10 for both. A range such as
            // "20/10" is refused below.
            const size_t slash = text.find('/');
            std::optional<double> low = ItemValue(column, std::string_view(text).substr(0, slash));
            std::optional<double> high =
                slash == std::string::npos ? low : ItemValue(column, std::string_view(text).substr(slash + 1));
            if (!low || !high || *high < *low) {
                problem = "item " + item.path + ": \"" + text + "\" is no value of " + name;
                return E_INVALIDARG;
            }
            item.values[index] = low;
            item.rangeEnds[index] = high;
        }
    }
    items.push_back(std::move(item));
    return S_OK;
}

HRESULT AddCubeSlices(const MdCube& cube, std::vector<std::string>& dimensions, std::vector<CatalogItem>& items,
                      std::string& problem) {
    // Registering every cube dimension first fixes the column count, so the resize for each slice
    // below is large enough for the lookups that follow it.
    for (const auto& dimension : cube.dimensions) DimensionIndex(dimensions, dimension.name);
    for (const CubeVariable& variable : cube.variables) {
        const std::string datasetName = CubeVariableDatasetName(cube.path, variable.name);
        Footprint footprint;
        if (!ReadFootprint(datasetName, footprint)) {
            problem = "variable " + variable.name + " of " + cube.path.string() + " has no grid";
            return E_INVALIDARG;
        }
        std::vector<const CubeDimension*> own;
        // Sizes 2 and 3 give 6 slices. A variable without further dimensions keeps 1 slice, and a
        // dimension without values gives none.
        size_t slices = 1;
        for (const auto& name : variable.dimensions) {
            own.push_back(cube.FindDimension(name));
            slices *= own.back()->values.size();
        }
        // Bands run over the slices with the dimension nearest to y changing fastest.
        for (size_t slice = 0; slice < slices; ++slice) {
            CatalogItem item;
            item.id = static_cast<long long>(items.size()) + 1;
            item.path = datasetName;
            item.band = static_cast<int>(slice + 1);
            item.variable = variable.name;
            item.values.resize(dimensions.size());
            item.rangeEnds.resize(dimensions.size());
            // Takes the slice number apart like mixed-radix digits, last dimension first. With
            // sizes 2 and 3, slice 4 (band 5) gives index 4 % 3 = 1 in the last and 4 / 3 = 1 in
            // the first. Dimensions the variable lacks stay empty.
            size_t rest = slice;
            for (size_t i = own.size(); i-- > 0;) {
                const size_t count = own[i]->values.size();
                const size_t index = rest % count;
                rest /= count;
                const size_t column = DimensionIndex(dimensions, own[i]->name);
                item.values[column] = own[i]->values[index];
                item.rangeEnds[column] = own[i]->rangeEnds[index];
            }
            item.xmin = footprint.xmin;
            item.ymin = footprint.ymin;
            item.xmax = footprint.xmax;
            item.ymax = footprint.ymax;
            items.push_back(std::move(item));
        }
    }
    return S_OK;
}

// The process id keeps processes apart, and the atomic counter keeps catalogs built at once in one
// process apart.
std::filesystem::path ScratchFile() {
    static std::atomic<unsigned> counter{0};
    std::error_code ignored;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
    return folder / ("wcs_items_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".sqlite");
}

}  // namespace

std::string CubeVariableDatasetName(const std::filesystem::path& cube, std::string_view variable) {
    return "NETCDF:\"" + cube.string() + "\":" + std::string(variable);
}

HRESULT BuildItemCatalog(const ItemCatalogDefinition& definition, const MdCube* cube,
                         std::unique_ptr<ItemCatalog>& catalog, std::string& problem) {
    if (!definition.file.empty()) return ItemCatalog::Open(definition.file, false, catalog, problem);
    std::vector<std::string> dimensions;
    std::vector<CatalogItem> items;
    HRESULT hr = S_OK;
    if (!definition.folder.empty()) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(definition.folder, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (error) {
            problem = "cannot list " + definition.folder.string();
            return E_INVALIDARG;
        }
        // Directory order is unspecified; sorting gives the same files the same ids at every
        // start.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // Only what opens as a georeferenced raster is an item; side files are left out.
            Footprint ignored;
            if (!ReadFootprint(file.string(), ignored)) continue;
            hr = AddFile(file, nullptr, dimensions, items, problem);
            if (FAILED(hr)) return hr;
        }
    }
    // Nothing is merged: a file both in the folder and listed becomes two items.
    for (const auto& listed : definition.items) {
        hr = AddFile(listed.path, &listed, dimensions, items, problem);
        if (FAILED(hr)) return hr;
    }
    if (definition.cubeSlices) {
        if (cube == nullptr) {
            problem = "the item catalog is made of the cube's slices, but the service has no cube";
            return E_INVALIDARG;
        }
        hr = AddCubeSlices(*cube, dimensions, items, problem);
        if (FAILED(hr)) return hr;
    }
    // An item added before a later one brought in a new dimension is still too short; the added
    // slots are empty and are stored as NULL.
    for (auto& item : items) {
        item.values.resize(dimensions.size());
        item.rangeEnds.resize(dimensions.size());
    }
    const std::filesystem::path file = ScratchFile();
    hr = ItemCatalog::Write(file, dimensions, items, problem);
    // Until it is reopened as owned, no object would remove the scratch file, so a partly written
    // one is deleted here.
    if (FAILED(hr)) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return hr;
    }
    return ItemCatalog::Open(file, true, catalog, problem);
}
