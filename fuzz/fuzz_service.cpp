#include "fuzz_service.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <cpl_conv.h>
#include <cpl_error.h>

#include "host/core/zo_string.h"
#include "support/docs_service.h"
#include "support/test_env.h"

namespace wcsfuzz {

namespace {

constexpr char16_t kRequestUrl[] = u"http://localhost/wcs/fuzz/WCSServer";

void EmptyOutputDir() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(OutputDir(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

void Print(HRESULT hr, BSTR contentType, SAFEARRAY* bytes) {
    static const bool enabled = std::getenv("WCS_FUZZ_PRINT") != nullptr;
    if (!enabled) return;
    std::fprintf(stderr, "hr=0x%08x type=%s\n", static_cast<unsigned>(hr),
                 contentType ? Utf16ToUtf8(BstrView(contentType)).c_str() : "");
    void* data = nullptr;
    if (bytes != nullptr && SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
        std::fwrite(data, 1, SafeArrayCount(bytes), stderr);
        std::fputc('\n', stderr);
        SafeArrayUnaccessData(bytes);
    }
}

}  // namespace

const std::filesystem::path& OutputDir() {
    static const std::filesystem::path folder = wcstest::MakeTempDir("fuzz_output");
    return folder;
}

WCSBaseServer& MapService() {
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
    return service->Server();
}

void Ask(WCSBaseServer& server, ULONG method, std::string_view text) {
    const std::u16string request = Utf8ToUtf16(text);
    BSTR contentType = nullptr;
    BSTR properties = nullptr;
    SAFEARRAY* bytes = nullptr;
    ULONG reserved = 0;
    const char16_t* query = method == kMethodQuery ? request.c_str() : u"";
    const char16_t* body = method == kMethodBody ? request.c_str() : u"";
    const HRESULT hr = server.HandleRequestEx(method, kRequestUrl, query, u"", body, &contentType, &reserved,
                                              &properties, &bytes);
    Print(hr, contentType, bytes);
    SysFreeString(contentType);
    SysFreeString(properties);
    if (bytes != nullptr) SafeArrayDestroy(bytes);
    EmptyOutputDir();
}

}  // namespace wcsfuzz
