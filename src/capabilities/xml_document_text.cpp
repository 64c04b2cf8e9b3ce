/*
 * Reads an XML document from a file or a remote location and returns it as text under a fixed
 * declaration. Local files go to the parser by name, while remote bytes are fetched through GDAL,
 * decoded to UTF-16 and parsed from memory. The result is taken from the parsed root and not from
 * the input, so the document's own declaration is not carried over. The text starts as the
 * declaration alone, which lets each failure simply return it.
 */
#include "capabilities/xml_document_text.h"

#include <cpl_http.h>
#include <cpl_string.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"
#include "host/xml/xml_parse.h"
#include "host/xml/zo_xml.h"
#include "util/xml_writer.h"

namespace {

constexpr std::u16string_view kFileScheme = u"file://";

bool IsRemote(std::u16string_view location) {
    for (std::u16string_view scheme : {u"http://", u"https://", u"ftp://"})
        if (StartsWithIgnoreAsciiCase(location, scheme)) return true;
    return false;
}

struct HttpResultDeleter {
    void operator()(CPLHTTPResult* result) const { CPLHTTPDestroyResult(result); }
};

// The bytes of a remote document; nothing on any transfer or HTTP error.
std::optional<std::string> FetchRemote(std::u16string_view location) {
    const std::string timeout = "TIMEOUT=" + std::to_string(kRemoteDocumentTimeoutSeconds);
    const std::string maxSize = "MAX_FILE_SIZE=" + std::to_string(kMaxXmlDocumentBytes);
    CPLStringList options;
    options.AddString(timeout.c_str());
    options.AddString(maxSize.c_str());
    options.AddString("MAX_RETRY=0");
    // Both objects act until the function returns: GDAL messages of the fetch are silenced and the
    // error state from before the call is put back.
    CPLErrorStateBackuper keepErrorState;
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    std::unique_ptr<CPLHTTPResult, HttpResultDeleter> result(
        CPLHTTPFetch(Utf16ToUtf8(location).c_str(), options.List()));
    // GDAL can return a result object for a failed fetch, and an HTTP error shows in pszErrBuf, so
    // the status alone is not enough. A reply without a body also counts as a failure.
    if (!result || result->nStatus != 0 || result->pszErrBuf != nullptr ||
        result->pabyData == nullptr)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(result->pabyData),
                       static_cast<std::size_t>(result->nDataLen));
}

// Remote bytes as text. The reader takes text as UTF-8, so a document declared in ISO-8859-1
// is widened here byte by byte; every other document is read as UTF-8.
std::u16string DecodeRemote(const std::string& bytes) {
    // Only the first 200 bytes are searched. If the declaration does not end within them, it is
    // treated as empty and the document is read as UTF-8.
    const std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 200));
    const std::size_t end = head.find("?>");
    const std::u16string declaration =
        Utf8ToUtf16(head.substr(0, end == std::string_view::npos ? 0 : end));
    const bool latin1 = head.starts_with("<?xml") &&
                        (FindIgnoreAsciiCase(declaration, u"ISO-8859-1") != std::u16string::npos ||
                         FindIgnoreAsciiCase(declaration, u"latin1") != std::u16string::npos);
    if (!latin1) return Utf8ToUtf16(bytes);
    std::u16string text;
    text.reserve(bytes.size());
    // ISO-8859-1 matches the first 256 Unicode code points, so byte 0xE9 becomes U+00E9. The loop
    // variable must be unsigned, as a signed char would turn it into U+FFE9.
    for (unsigned char c : bytes) text.push_back(static_cast<char16_t>(c));
    return text;
}

}  // namespace

std::u16string LoadXmlDocumentText(std::u16string_view location) {
    std::u16string text = Utf8ToUtf16(kXmlDeclaration);
    ComPtr<IXmlDocument> document;
    if (FAILED(ZoCreateXML(document.Out())) || !document) return text;
    HRESULT loaded = E_FAIL;
    if (IsRemote(location)) {
        std::optional<std::string> bytes = FetchRemote(location);
        if (!bytes) return text;
        zo::BString body(DecodeRemote(*bytes));
        loaded = document->LoadXml(body.Get());
    } else {
        std::u16string local(location);
        if (!StartsWithIgnoreAsciiCase(local, kFileScheme)) local.insert(0, kFileScheme);
        zo::BString name(local);
        loaded = document->Load(name.Get());
    }
    zo::BString root;
    if (FAILED(loaded) || FAILED(document->get_RootXml(root.Out()))) return text;
    text += root.View();
    return text;
}
