#include "host/workspace/dataset_files.h"

#include <gdal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "host/raster/gdal_support.h"
#include "host/raster/metadata_store.h"
#include "host/raster/thread_config_option.h"
#include "host/workspace/interfaces.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

LONG DatasetTypeOfFile(const std::filesystem::path& file) {
    const std::string name = Lower(file.filename().string());
    if (name.empty() || name[0] == '.') return 0;
    static const std::set<std::string> sideExtensions = {
        ".ovr",  ".msk", ".xml",  ".aux", ".rrd", ".prj", ".wld", ".tfw", ".tifw", ".jgw",
        ".jpgw", ".pgw", ".pngw", ".j2w", ".gfw", ".bpw", ".blw", ".hdr", ".lock", ".tmp"};
    if (EndsWith(name, ".aux.xml")) return 0;
    const std::string extension = Lower(file.extension().string());
    if (sideExtensions.count(extension) != 0) return 0;
    return extension == ".vrt" ? DT_MosaicDefinition : DT_RasterFile;
}

bool IsRasterDriverFile(const std::filesystem::path& file) {
    if (auto known = RasterMetadataStore::Instance().Recognised(file.string())) return *known;
    EnsureGdalRegistered();
    GdalErrorCapture quiet;
    ThreadConfigOption noListing("GDAL_DISABLE_READDIR_ON_OPEN", "TRUE");
    return GDALIdentifyDriverEx(file.string().c_str(), GDAL_OF_RASTER, nullptr, nullptr) != nullptr;
}

std::vector<std::filesystem::path> DatasetFiles(const std::filesystem::path& folder, LONG type) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code statError;
        if (!it->is_regular_file(statError)) continue;
        if (DatasetTypeOfFile(it->path()) == type) files.push_back(it->path());
    }
    // Every path is the folder and a name: their texts sort as the paths do, at a fraction of
    // the cost of comparing paths element by element (which counts in folders of many files).
    std::sort(files.begin(), files.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return a.native() < b.native();
    });
    return files;
}

namespace {

// How long a listing serves without looking at the folder again.
constexpr std::chrono::seconds kListingLife{2};
// File systems stamp modification times in coarse steps: a folder changed this shortly before
// it was listed may change again under the same time, so its listing is not used again.
constexpr std::chrono::milliseconds kTimestampStep{100};

struct Listing {
    std::mutex mutex;  // held while the folder is listed, so that one caller lists it
    // Kept only while a caller holds it: a folder of many files is not held after the catalogs
    // are built.
    std::weak_ptr<const std::vector<std::filesystem::path>> files;
    std::chrono::steady_clock::time_point listed;
    std::optional<std::filesystem::file_time_type> modified;
    bool reusable = false;
};

std::optional<std::filesystem::file_time_type> ModifiedTime(const std::filesystem::path& folder) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(folder, error);
    if (error) return std::nullopt;
    return time;
}

}  // namespace

std::shared_ptr<const std::vector<std::filesystem::path>> SharedDatasetFiles(
    const std::filesystem::path& folder, LONG type) {
    static std::mutex tableMutex;
    static auto* table = new std::map<std::pair<std::string, LONG>, std::unique_ptr<Listing>>();
    Listing* listing = nullptr;
    {
        std::lock_guard lock(tableMutex);
        auto& slot = (*table)[{folder.string(), type}];
        if (!slot) slot = std::make_unique<Listing>();
        listing = slot.get();
    }
    std::lock_guard lock(listing->mutex);
    const auto now = std::chrono::steady_clock::now();
    const auto modified = ModifiedTime(folder);
    if (auto files = listing->files.lock();
        files && listing->reusable && modified && listing->modified == modified &&
        now - listing->listed < kListingLife)
        return files;
    const auto listedAt = std::filesystem::file_time_type::clock::now();
    auto files =
        std::make_shared<const std::vector<std::filesystem::path>>(DatasetFiles(folder, type));
    listing->files = files;
    listing->listed = now;
    listing->modified = modified;
    listing->reusable = modified && *modified + kTimestampStep < listedAt;
    return files;
}
