// Feeds arbitrary bytes to the extension's request entry, as the host server would pass them:
// the first byte chooses a KVP query string (GET) or a request body (POST), the rest is the
// request text in UTF-8. The service answers over two small rasters written at start.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <cpl_conv.h>
#include <cpl_error.h>

#include "host/com/com.h"
#include "host/core/zo_string.h"
#include "support/docs_service.h"
#include "support/test_env.h"

namespace {

constexpr ULONG kMethodBody = 0;
constexpr ULONG kMethodQuery = 1;
constexpr char16_t kRequestUrl[] = u"http://localhost/wcs/fuzz/WCSServer";

const std::filesystem::path& OutputDir() {
    static const std::filesystem::path folder = wcstest::MakeTempDir("fuzz_output");
    return folder;
}

// Stored exports would pile up over millions of runs.
void EmptyOutputDir() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(OutputDir(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

wcstest::DocsService& Service() {
    static std::unique_ptr<wcstest::DocsService> service = [] {
        CPLSetErrorHandler(CPLQuietErrorHandler);
        const wcstest::Config config{
            {u"Name", u"fuzz"},
            {u"Title", u"Fuzzed service"},
            {u"MaxImageWidth", u"256"},
            {u"MaxImageHeight", u"256"},
            {u"MaxInMemoryImageSize", u"1000000"},
        };
        auto made = std::make_unique<wcstest::DocsService>(config, "fuzz");
        made->AddRasters({
            {.name = "dem", .description = "Heights", .width = 16, .height = 8},
            {.name = "utm",
             .description = "Projected",
             .epsg = 32611,
             .width = 12,
             .height = 6,
             .bands = 3,
             .type = GDT_Int16,
             .originX = 500000,
             .originY = 4000000,
             .cellX = 30,
             .cellY = 30,
             .hasNoData = true,
             .noData = -9999},
        });
        made->Server().m_physicalOutputDir = zo::String::FromUtf8(OutputDir().string());
        made->Server().m_virtualOutputDir = u"http://localhost/output/fuzz/";
        return made;
    }();
    return *service;
}

// With WCS_FUZZ_PRINT set, each answer goes to stderr: for triage and for checking the seeds.
void Print(HRESULT hr, BSTR contentType, SAFEARRAY* bytes) {
    static const bool enabled = std::getenv("WCS_FUZZ_PRINT") != nullptr;
    if (!enabled) return;
    std::fprintf(stderr, "hr=0x%08x type=%s\n", static_cast<unsigned>(hr),
                 contentType ? Utf16ToUtf8(BstrView(contentType)).c_str() : "");
    void* data = nullptr;
    if (bytes != nullptr && SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
        const std::size_t shown = SafeArrayCount(bytes);
        std::fwrite(data, 1, shown, stderr);
        std::fputc('\n', stderr);
        SafeArrayUnaccessData(bytes);
    }
}

void Free(BSTR contentType, BSTR properties, SAFEARRAY* bytes) {
    SysFreeString(contentType);
    SysFreeString(properties);
    if (bytes != nullptr) SafeArrayDestroy(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const ULONG method = (data[0] & 1) != 0 ? kMethodBody : kMethodQuery;
    const std::u16string text =
        Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    BSTR contentType = nullptr;
    BSTR properties = nullptr;
    SAFEARRAY* bytes = nullptr;
    ULONG reserved = 0;
    const char16_t* query = method == kMethodQuery ? text.c_str() : u"";
    const char16_t* body = method == kMethodBody ? text.c_str() : u"";
    const HRESULT hr = Service().Server().HandleRequestEx(method, kRequestUrl, query, u"", body, &contentType,
                                       &reserved, &properties, &bytes);
    Print(hr, contentType, bytes);
    Free(contentType, properties, bytes);
    EmptyOutputDir();
    return 0;
}
