// The prologue and the manifest for the request the service is answering.

#include "protocol/namespace_prologue.h"
#include "server/request_context.h"
#include "server/wcs_base_server.h"

std::u16string BuildNamespacePrologue(const WCSBaseServer& server, DocumentKind kind) {
    return BuildNamespacePrologue(RequestVersionOf(server), server.m_supportEOProfile, kind);
}

void WriteCoveragesManifest(const WCSBaseServer& server, ResponseWriter& out, std::u16string_view reference) {
    WriteCoveragesManifest(RequestVersionOf(server), out, reference);
}
