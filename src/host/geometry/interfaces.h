#pragma once
// Spatial references and envelopes of the host's geometry model. Coordinates are always in
// the traditional GIS order: longitude/easting first, whatever order the EPSG definition gives.

#include "host/com/com.h"

struct ISpatialReference : IUnknown {
    static constexpr GUID Iid = {
        0x26E8EB2A, 0x7481, 0x4795, {0xA8, 0x83, 0xB4, 0x06, 0xDF, 0x22, 0x9E, 0x9A}};
    virtual HRESULT get_Name(BSTR* name) = 0;
    // EPSG code of the system; 0 when the system has none (only EPSG authority codes count).
    virtual HRESULT get_FactoryCode(LONG* code) = 0;
    // The definition as WKT (for exchange with other host components).
    virtual HRESULT ExportToWkt(BSTR* wkt) = 0;
    virtual HRESULT IsSame(ISpatialReference* other, VARIANT_BOOL* same) = 0;
    virtual HRESULT Clone(ISpatialReference** copy) = 0;
};

// Answered only by the placeholder for an unknown coordinate system (an engineering or local
// system, or a reference without definition).
struct IUnknownCoordinateSystem : IUnknown {
    static constexpr GUID Iid = {
        0xD60D73F6, 0xB2E0, 0x4770, {0xAA, 0xAD, 0x0D, 0xB8, 0xBC, 0x4C, 0x54, 0x3E}};
};

struct IGeographicCoordinateSystem : IUnknown {
    static constexpr GUID Iid = {
        0xA3347A14, 0x409E, 0x495A, {0x86, 0x55, 0x91, 0xE3, 0xFD, 0xEE, 0x93, 0x3D}};
    virtual HRESULT get_AngularUnitName(BSTR* name) = 0;
};

struct IProjectedCoordinateSystem : IUnknown {
    static constexpr GUID Iid = {
        0x276C1C21, 0x23E4, 0x4D08, {0x9B, 0x32, 0x1E, 0xB6, 0xC4, 0x72, 0xAF, 0x9B}};
    virtual HRESULT get_LinearUnitName(BSTR* name) = 0;
    // The geographic system the projection is based on; S_FALSE and null when there is none.
    virtual HRESULT get_GeographicCoordinateSystem(ISpatialReference** geographic) = 0;
};

// The two parameterless set-up calls made on a new reference system. They keep the
// definition as it is; the resolution and tolerance follow from the coordinates themselves.
struct ISpatialReferenceResolution : IUnknown {
    static constexpr GUID Iid = {
        0x639C7B67, 0x40F9, 0x4F97, {0xB8, 0x58, 0xD8, 0x62, 0x92, 0x35, 0x7E, 0x7E}};
    virtual HRESULT ConstructFromHorizon() = 0;
};
struct ISpatialReferenceTolerance : IUnknown {
    static constexpr GUID Iid = {
        0x448BA4BD, 0xB2AC, 0x441F, {0xA3, 0x09, 0xD6, 0x9F, 0x9E, 0xDA, 0xB1, 0x00}};
    virtual HRESULT SetDefaultXYTolerance() = 0;
};

// Reference-system factory (CLSID_SpatialReferenceEnvironment). Every Create* fails with
// E_INVALIDARG (and a log entry) for a code the EPSG database does not know.
struct ISpatialReferenceFactory : IUnknown {
    static constexpr GUID Iid = {
        0x0260B3DD, 0x521C, 0x4A1D, {0x80, 0x5D, 0x3F, 0xE4, 0x7C, 0x4C, 0xF7, 0xA4}};
    // Any kind of system by EPSG code.
    virtual HRESULT CreateSpatialReference(LONG code, ISpatialReference** reference) = 0;
    // Only a geographic (or only a projected) system; E_INVALIDARG for a code of another kind.
    virtual HRESULT CreateGeographicCoordinateSystem(LONG code, ISpatialReference** reference) = 0;
    virtual HRESULT CreateProjectedCoordinateSystem(LONG code, ISpatialReference** reference) = 0;
    // From a WKT or PROJ text; an empty or LOCAL_CS text gives the unknown-system placeholder.
    virtual HRESULT CreateFromWkt(BSTR wkt, ISpatialReference** reference) = 0;
};

// A rectangle carrying its spatial reference (CLSID_Envelope). A new envelope is empty.
struct IEnvelope : IUnknown {
    static constexpr GUID Iid = {
        0x3C6FEEFE, 0xC898, 0x4742, {0x8A, 0x44, 0xD8, 0x8E, 0x7C, 0x05, 0x50, 0x26}};
    virtual HRESULT get_XMin(double* value) = 0;
    virtual HRESULT get_YMin(double* value) = 0;
    virtual HRESULT get_XMax(double* value) = 0;
    virtual HRESULT get_YMax(double* value) = 0;
    virtual HRESULT put_XMin(double value) = 0;
    virtual HRESULT put_YMin(double value) = 0;
    virtual HRESULT put_XMax(double value) = 0;
    virtual HRESULT put_YMax(double value) = 0;
    virtual HRESULT PutCoords(double xmin, double ymin, double xmax, double ymax) = 0;
    virtual HRESULT QueryCoords(double* xmin, double* ymin, double* xmax, double* ymax) = 0;
    virtual HRESULT get_Width(double* width) = 0;
    virtual HRESULT get_Height(double* height) = 0;
    // S_FALSE and null when the envelope has no reference.
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) = 0;
    // Attaches a reference without changing the coordinates (null detaches).
    virtual HRESULT putref_SpatialReference(ISpatialReference* reference) = 0;
    // Empty: never set, or xmin > xmax or ymin > ymax, or a coordinate is not a number.
    virtual HRESULT get_IsEmpty(VARIANT_BOOL* empty) = 0;
    virtual HRESULT SetEmpty() = 0;
    virtual HRESULT Clone(IEnvelope** copy) = 0;
    // Reprojects in place into target (which becomes its reference). The result holds the
    // whole source box (densified edges); a box crossing the antimeridian is widened to
    // xmin <= xmax. Fails (envelope unchanged) when either reference is missing or unknown,
    // or the box is empty, or no transformation exists.
    virtual HRESULT Project(ISpatialReference* target) = 0;
    // Intersects in place with other (assumed in the same reference); an envelope that does
    // not overlap becomes empty.
    virtual HRESULT Intersect(IEnvelope* other) = 0;
};

namespace XmlUtils {
// Whether the EPSG definition of code puts latitude or northing first.
bool GmlSwapAxis(LONG code);
}  // namespace XmlUtils

// The cell size (cellX, cellY, in the units of extent's reference) expressed in target's
// units: the extent projected into target, divided by the same number of cells.
HRESULT ProjectCellSize(IEnvelope* extent, ISpatialReference* target, double* cellX, double* cellY);

// Convenience factories (the same objects ZoCreateInstance gives).
HRESULT CreateSpatialReferenceByCode(LONG code, ISpatialReference** reference);
HRESULT CreateEnvelope(double xmin, double ymin, double xmax, double ymax,
                       ISpatialReference* reference, IEnvelope** envelope);
