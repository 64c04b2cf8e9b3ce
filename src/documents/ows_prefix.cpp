#include "documents/ows_prefix.h"

#include "host/core/wide_compare.h"
#include "server/request_context.h"
#include "server/wcs_base_server.h"

std::string OwsPrefix11(std::u16string_view version) {
    return EqualsIgnoreAsciiCase(version, u"1.1.1") || version == u"1.1.2" ? "ows:" : "owcs:";
}

std::string OwsPrefix11(const WCSBaseServer& server) {
    return OwsPrefix11(RequestVersionOf(server));
}
