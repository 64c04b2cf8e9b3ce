// Spatial references by EPSG code, set up as the service's WGS 84 system is.

#include "host/core/log_sink.h"
#include "host/geometry/class_ids.h"
#include "host/geometry/interfaces.h"
#include "server/wcs_base_server.h"
#include "server/catalog_log.h"
#include "util/host_object.h"

// Returns 0 on success and 1 on failure. On failure *reference is null; on success the caller owns
// the reference and must release it.
LONG WCSBaseServer::CreateSpatialReference(LONG code, ISpatialReference** reference) {
    if (reference == nullptr) return 1;
    *reference = nullptr;
    ComPtr<ISpatialReference> created;
    // Codes below 1 skip the factory and end in the same message as a code the factory refuses.
    if (code >= 1) {
        ComPtr<ISpatialReferenceFactory> factory =
            CreateHostObject<ISpatialReferenceFactory>(CLSID_SpatialReferenceEnvironment);
        if (factory) factory->CreateSpatialReference(code, created.Out());
    }
    if (!created) {
        LogCatalogMessage(*this, CatalogMessage::WrongCrs, kLogLevelDebug);
        return 1;
    }
    // Both settings are optional: an object without the interface is still handed out, and the
    // results of the calls are not checked.
    if (auto resolution = created.As<ISpatialReferenceResolution>()) resolution->ConstructFromHorizon();
    if (auto tolerance = created.As<ISpatialReferenceTolerance>()) tolerance->SetDefaultXYTolerance();
    *reference = created.Detach();
    return 0;
}
