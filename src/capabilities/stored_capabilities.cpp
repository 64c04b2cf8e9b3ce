/*
 * Answers a capabilities request with a document kept in a file instead of a generated one. The
 * switch in the configuration is read first; only when it is on is the location built and the
 * document loaded. The loader has no error code and returns the bare XML declaration on failure,
 * so that text is what separates a report from a served document.
 */
#include "capabilities/stored_capabilities.h"

#include <cstdio>
#include <string>

#include "capabilities/capabilities.h"
#include "capabilities/xml_document_text.h"
#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "protocol/exception_report.h"
#include "protocol/parameter_checks.h"
#include "server/problems.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/xml_writer.h"

namespace {

constexpr std::u16string_view kUnusableLocator =
    u"Custom GetCapabilities file doesn't exist or has no valid value.";

// The configured path text followed by the version number and ".xml" ("%s%3d.xml").
std::u16string StoredDocumentLocation(WCSBaseServer& server, LONG versionCode) {
    char number[16];
    // Code 110 gives "110.xml", and the configured text is put in front unchanged, so a folder
    // must be configured with its closing separator. The width of 3 would pad a shorter code with
    // blanks.
    std::snprintf(number, sizeof number, "%3d.xml", static_cast<int>(versionCode));
    return server.GetConfigText(u"PathToCustomGetCapabilitiesFiles") + Utf8ToUtf16(number);
}

}  // namespace

StoredCapabilities AnswerWithStoredCapabilities(WCSBaseServer& server, ResponseWriter& out,
                                                LONG versionCode) {
    if (!EqualsIgnoreAsciiCase(server.GetConfigText(u"CustomGetCapabilities"), u"true"))
        return StoredCapabilities::Off;
    const std::u16string text = LoadXmlDocumentText(StoredDocumentLocation(server, versionCode));
    if (EqualsIgnoreAsciiCase(text, Utf8ToUtf16(kXmlDeclaration))) {
        // The stored documents' report is always the 1.0.0 one, whatever the version asked.
        Problems problems;
        problems.Add(u"InvalidData", kUnusableLocator);
        WriteExceptionReport10(problems, out);
        return StoredCapabilities::Refused;
    }
    out.Write(Utf16ToUtf8(text));
    return StoredCapabilities::Served;
}

LONG ServeCustomCapabilities(WCSBaseServer& server, ResponseWriter& out, LONG versionCode) {
    // 1 means that nothing was written and the caller goes on; 0 covers both the document and the
    // report, since either one is already the response.
    return AnswerWithStoredCapabilities(server, out, versionCode) == StoredCapabilities::Off ? 1
                                                                                             : 0;
}
