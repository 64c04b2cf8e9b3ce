#pragma once
// Between the host's spatial-reference objects and OGR's: every reference this host makes is
// an OGRSpatialReference in traditional GIS axis order (longitude/easting first).

#include <ogr_spatialref.h>

#include <memory>

#include "host/com/com.h"
#include "host/geometry/interfaces.h"
#include "host/geometry/shared_reference.h"

// Private interface of the host's own references.
struct IOgrSpatialReference : IUnknown {
    static constexpr GUID Iid = {
        0x7C0B5E59, 0x3F7D, 0x4E0A, {0x8D, 0x6B, 0x31, 0x5C, 0x0E, 0x94, 0x22, 0xA7}};
    // Null for the unknown-system placeholder.
    virtual std::shared_ptr<const SharedReference> Shared() const = 0;
};

// A host reference over a copy of definition (the unknown placeholder when it is empty or a
// local/engineering system).
ComPtr<ISpatialReference> WrapOgrReference(const OGRSpatialReference* definition);

// A host reference over the shared definition itself, without a copy (the unknown placeholder
// when it is null or a local/engineering system).
ComPtr<ISpatialReference> WrapSharedReference(std::shared_ptr<const SharedReference> definition);

// The shared definition behind any reference: the host's own without a copy, a foreign one read
// from its WKT. Null for a null, unknown or unreadable reference.
std::shared_ptr<const SharedReference> SharedDefinitionOf(ISpatialReference* reference);

// The OGR definition behind any reference: the host's own directly, a foreign one through its
// WKT. False for a null, unknown or unreadable reference.
bool OgrDefinitionOf(ISpatialReference* reference, OGRSpatialReference& definition);

// True for null references and the unknown placeholder.
bool IsUnknownReference(ISpatialReference* reference);

// EPSG code of a definition: the root's EPSG authority code, else 0.
LONG EpsgCodeOf(const OGRSpatialReference& definition);

// Equality of two definitions, axis order aside.
bool SameDefinition(const OGRSpatialReference& a, const OGRSpatialReference& b);
