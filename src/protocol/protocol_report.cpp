#include "protocol/protocol_report.h"

#include <string>

#include "protocol/exception_report.h"
#include "protocol/wcs_version.h"
#include "server/wcs_base_server.h"

bool WriteProtocolReport(WCSBaseServer& server, std::u16string_view version,
                         const Problems& problems, ResponseWriter& out) {
    std::u16string chosen(version);
    if (!IsServedVersion(chosen)) chosen = server.GetConfigText(u"DefaultVersion");
    switch (ReportGenerationOf(chosen)) {
        case ReportGeneration::Wcs100:
            return WriteExceptionReport10(problems, out);
        case ReportGeneration::Wcs11:
            return WriteExceptionReport11(problems, out);
        case ReportGeneration::Wcs201:
            break;
    }
    return WriteExceptionReport201(problems, out);
}
