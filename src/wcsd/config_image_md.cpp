#include "wcsd/config_image_md.h"

#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

fs::path ExistingFile(const JsonNode& node, const PathResolver& resolve, const char* what) {
    fs::path file = resolve(node.AsNonEmptyString());
    std::error_code error;
    if (!fs::is_regular_file(file, error)) node.Fail(std::string("an existing ") + what + " (" + file.string() + " is not one)");
    return file;
}

// A dimension value: a number, or a text (a date for "StdTime", "low/high" for a range).
std::string ValueText(const JsonNode& node) {
    if (node.Value().is_number()) {
        const double value = node.Value().get<double>();
        if (!std::isfinite(value)) node.Fail("a finite number");
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return buffer;
    }
    return node.AsNonEmptyString();
}

ImageItemDefinition ReadItem(const JsonNode& node, const PathResolver& resolve) {
    node.ExpectObject({"path", "variable", "dimensions"});
    ImageItemDefinition item;
    item.path = ExistingFile(node.Required("path"), resolve, "raster file");
    if (auto variable = node.Member("variable")) item.variable = variable->AsNonEmptyString();
    if (auto dimensions = node.Member("dimensions"))
        for (const auto& [name, value] : dimensions->Members()) item.dimensions.emplace_back(name, ValueText(value));
    return item;
}

}  // namespace

void ReadImageMultidimensional(const JsonNode& node, const PathResolver& resolve, ImageServiceDefinition& image) {
    if (auto cube = node.Member("multidimensional")) image.multidimensional = ExistingFile(*cube, resolve, "netCDF file");
    auto catalog = node.Member("catalog");
    if (!catalog) return;
    catalog->ExpectObject({"file", "folder", "items", "cube_slices"});
    if (auto file = catalog->Member("file")) {
        if (catalog->Member("folder") || catalog->Member("items") || catalog->Member("cube_slices"))
            file->Fail("an item catalog file alone (nothing else makes a catalog beside it)");
        image.catalog.file = ExistingFile(*file, resolve, "SQLite item catalog");
    }
    if (auto folder = catalog->Member("folder")) {
        image.catalog.folder = resolve(folder->AsNonEmptyString());
        std::error_code error;
        if (!fs::is_directory(image.catalog.folder, error)) folder->Fail("an existing folder");
    }
    if (auto items = catalog->Member("items"))
        for (const JsonNode& element : items->Elements()) image.catalog.items.push_back(ReadItem(element, resolve));
    if (auto slices = catalog->Member("cube_slices")) {
        image.catalog.cubeSlices = slices->AsBool();
        if (image.catalog.cubeSlices && image.multidimensional.empty())
            slices->Fail("false for a service without \"multidimensional\"");
    }
    if (!image.catalog.IsSet()) catalog->Fail("a \"file\", a \"folder\", \"items\" or \"cube_slices\": true");
}
