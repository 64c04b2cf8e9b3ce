#include "describe/coverage_description201.h"

#include "documents/coverage_box.h"
#include "documents/document_text.h"
#include "describe/bounded_by201.h"
#include "describe/coverage_facts.h"
#include "describe/range_type201.h"
#include "documents/eo_metadata.h"
#include "host/com/utf.h"
#include "host/geometry/interfaces.h"
#include "server/catalog_identity.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/coordinate_pair.h"
#include "util/document_names.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

namespace attribute = document_names::attribute;
namespace gml = document_names::gml;
namespace gmlcov = document_names::gmlcov;
namespace wcs = document_names::wcs20;

// The grid of the coverage in the axis order of its reference system. The grid axes are always
// columns first, then rows; only the coordinates inside the vectors follow the axis order. Each
// grid axis is labelled with the CRS axis it moves along: columns with x (easting or longitude),
// rows with y, also where the CRS lists latitude first.
struct GridGeometry {
    std::string axisLabels;
    std::string high;
    std::string origin;
    std::string columnVector;
    std::string rowVector;
};

GridGeometry GridOf(const CoverageBox& box, LONG columns, LONG rows, bool swap) {
    const double cellX = columns > 0 ? box.Width() / columns : 0;
    const double cellY = rows > 0 ? (box.ymin - box.ymax) / rows : 0;
    const double originX = box.xmin + cellX / 2;
    const double originY = box.ymax + cellY / 2;
    GridGeometry grid;
    grid.high = std::to_string(columns - 1) + " " + std::to_string(rows - 1);
    grid.axisLabels = "x y";
    if (swap) {
        grid.origin = CoordinatePair(originY, originX);
        grid.columnVector = "0 " + FormatG18(cellX);
        grid.rowVector = FormatG18(cellY) + " 0";
    } else {
        grid.origin = CoordinatePair(originX, originY);
        grid.columnVector = FormatG18(cellX) + " 0";
        grid.rowVector = "0 " + FormatG18(cellY);
    }
    return grid;
}

}  // namespace

HRESULT WriteCoverageDescription201(WCSBaseServer& server,
                                    const CoverageDescription201& description,
                                    ResponseWriter& out) {
    const LONG coverage = description.coverage;
    const LONG crs = CoverageCrsCode(server, coverage);
    const bool swap = XmlUtils::GmlSwapAxis(crs);
    ComPtr<ISpatialReference> reference;
    server.CreateSpatialReference(crs, reference.Out());
    ComPtr<IEnvelope> projected;
    if (description.extent != nullptr) description.extent->Clone(projected.Out());
    if (projected && reference) projected->Project(reference.Get());
    const CoverageBox box = ProjectedBox(projected.Get(), nullptr);
    const GridGeometry grid = GridOf(box, description.columns, description.rows, swap);
    const std::u16string identifier = CoverageIdentifier201(server, coverage);

    // A description stands inside the root of the descriptions document.
    XmlWriter xml(out, kXmlStep);
    // The start tag is followed by a blank and the bounding box on the same line.
    XmlScope root(xml, wcs::kCoverageDescription, {}, {.afterStart = " "});
    WriteBoundedBy(projected.Get(), xml);
    xml.Element(wcs::kCoverageId, identifier);
    if (server.m_supportEOProfile) WriteEOMetadata(server, coverage, u"", out);
    {
        XmlScope domain(xml, gml::kDomainSet);
        XmlScope rectified(
            xml, gml::kRectifiedGrid,
            {{gml::kId, GmlIdText(u"grid_", identifier)}, {attribute::kDimension, "2"}});
        {
            XmlScope limits(xml, gml::kLimits);
            XmlScope envelope(xml, gml::kGridEnvelope);
            xml.Element(gml::kLow, "0 0");
            xml.Element(gml::kHigh, grid.high);
        }
        xml.Element(gml::kAxisLabels, grid.axisLabels);
        {
            XmlScope origin(xml, gml::kOrigin);
            XmlScope point(xml, gml::kPoint,
                           {{gml::kId, GmlIdText(u"grid_origin_", identifier)},
                            {attribute::kSrsName, EpsgCrsUri(crs)}});
            xml.Element(gml::kPos, grid.origin);
        }
        // The offset vectors stand one step further in than the grid's other elements.
        XmlShift vectors(xml, kXmlStep);
        const std::string vectorCrs = EpsgName(crs);
        xml.Element(gml::kOffsetVector, grid.columnVector,
                    {{attribute::kSrsName, vectorCrs}, {attribute::kSrsDimension, "2"}});
        xml.Element(gml::kOffsetVector, grid.rowVector,
                    {{attribute::kSrsName, vectorCrs}, {attribute::kSrsDimension, "2"}});
    }
    {
        XmlScope rangeType(xml, gmlcov::kRangeType);
        if (!description.rangeType.empty()) {
            xml.Raw(description.rangeType);
        } else {
            WriteDataRecord201(server,
                               {description.coverage, description.bandCount, description.noData, description.pixelType,
                                description.bandValueRanges},
                               xml);
        }
    }
    {
        XmlScope parameters(xml, wcs::kServiceParameters);
        xml.Element(wcs::kCoverageSubtype, CoverageSubtype201(server));
        xml.Element(wcs::kNativeFormat, "image/tiff");
    }
    return S_OK;
}
