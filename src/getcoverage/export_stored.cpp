// Stored results: written under a partial name and renamed when complete, within the byte
// quota of the output directory (the oldest stored results make room first).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "getcoverage/export_coverage.h"
#include "getcoverage/request_log.h"
#include "host/com/utf.h"
#include "host/core/zo_file.h"
#include "host/export/interfaces.h"
#include "server/wcs_base_server.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStoredQuotaLogLevel = 2;
constexpr LONG kLogStoredQuota = 35;
constexpr std::u16string_view kStoredPrefix = u"_qmx_";
constexpr std::u16string_view kPartialSuffix = u".part";

struct StoredFile {
    fs::path path;
    fs::file_time_type written;
    std::uintmax_t size;
};

// Removes the oldest complete stored results until `incoming` more bytes fit within `quota`;
// false when they cannot (partial files of exports under way count but are kept). A result
// larger than the whole quota removes nothing.
bool MakeRoom(const fs::path& directory, std::uintmax_t incoming, std::uint64_t quota) {
    if (incoming > quota) return false;
    std::vector<StoredFile> complete;
    std::uintmax_t held = 0;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
        const std::uintmax_t size = it->file_size(entryError);
        if (entryError) continue;
        held += size;
        const std::string name = it->path().filename().string();
        if (!name.starts_with(Utf16ToUtf8(kStoredPrefix)) || name.ends_with(Utf16ToUtf8(kPartialSuffix)))
            continue;
        const auto written = it->last_write_time(entryError);
        if (!entryError) complete.push_back({it->path(), written, size});
    }
    // `held` includes the incoming partial file itself.
    held = held >= incoming ? held - incoming : 0;
    std::sort(complete.begin(), complete.end(),
              [](const StoredFile& a, const StoredFile& b) { return a.written < b.written; });
    for (const StoredFile& file : complete) {
        if (held + incoming <= quota) break;
        std::error_code removeError;
        if (fs::remove(file.path, removeError)) held -= std::min(held, file.size);
    }
    return held + incoming <= quota;
}

}  // namespace

std::u16string StoredPartialPath(WCSBaseServer& server) {
    return std::u16string(server.m_exportFilePath.View()) + std::u16string(kPartialSuffix);
}

HRESULT NewStoredFilePath(WCSBaseServer& server, std::u16string_view extension) {
    std::u16string reserved(extension);
    reserved += kPartialSuffix;
    zo::String path;
    const HRESULT hr = zo::GenerateFileName(server.m_physicalOutputDir, kStoredPrefix, reserved, &path);
    if (FAILED(hr)) return hr;
    const std::u16string_view complete = path.View().substr(0, path.size() - kPartialSuffix.size());
    if (server.m_exportFilePath.Assign(complete)) return S_OK;
    zo::File::Remove(path.View());
    return E_OUTOFMEMORY;
}

HRESULT CompleteStoredFile(WCSBaseServer& server) {
    const std::u16string partial = StoredPartialPath(server);
    const fs::path file(Utf16ToUtf8(partial));
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    HRESULT hr = S_OK;
    if (error || !MakeRoom(file.parent_path(), size, server.m_maxStoredOutputBytes)) {
        LogGetCoverage(server, kStoredQuotaLogLevel, kLogStoredQuota,
                       u"The stored result does not fit in the output directory's byte quota");
        hr = E_FAIL;
    } else {
        fs::rename(file, Utf16ToUtf8(server.m_exportFilePath.View()), error);
        if (error) hr = E_FAIL;
    }
    zo::File::Remove(partial);
    return hr;
}

HRESULT ExportToStoredFile(WCSBaseServer& server, IRaster* raster, std::u16string_view format) {
    const std::u16string partial = StoredPartialPath(server);
    ComPtr<IRasterFormatWriter> writer;
    HRESULT hr = GetFormatWriter(server, format, &writer);
    if (SUCCEEDED(hr) && !writer) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        zo::BString target(partial);
        ComPtr<IExportResult> result;
        hr = writer->Export(target.Get(), raster, server.m_exportOptions.Get(),
                            server.m_outputWorkspace.Get(), result.Out());
        if (FAILED(hr)) writer->RemoveExported(target.Get());
    }
    if (SUCCEEDED(hr)) return CompleteStoredFile(server);
    zo::File::Remove(partial);
    return hr;
}
