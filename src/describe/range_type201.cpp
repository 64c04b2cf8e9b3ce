#include "describe/range_type201.h"

#include <optional>
#include <vector>

#include "documents/no_data_values.h"
#include "host/raster/pixel_types.h"
#include "server/catalog_identity.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

namespace attribute = document_names::attribute;
namespace swe = document_names::swe;

// The per-band pieces of the value ranges ("a b;c d;" gives two).
std::vector<std::u16string> RangePieces(std::u16string_view ranges) {
    std::vector<std::u16string> pieces;
    if (ranges.empty()) return pieces;
    std::size_t start = 0;
    while (start <= ranges.size()) {
        std::size_t end = ranges.find(u';', start);
        if (end == std::u16string_view::npos) end = ranges.size();
        pieces.emplace_back(ranges.substr(start, end - start));
        start = end + 1;
    }
    if (!pieces.empty() && pieces.back().empty() && ranges.back() == u';') pieces.pop_back();
    return pieces;
}

}  // namespace

void WriteDataRecord201(const WCSBaseServer& server, const DataRecordInput& input, XmlWriter& xml) {
    XmlScope record(xml, swe::kDataRecord);
    const std::vector<std::u16string> pieces = RangePieces(input.bandValueRanges);
    const bool perBand = static_cast<LONG>(pieces.size()) == input.bandCount;
    const std::u16string typeRange = AsciiToUtf16(PixelValueRange(input.pixelType));
    const NoDataValues noDataValues = input.noData != nullptr ? ReadNoDataValues(*input.noData) : NoDataValues{};
    for (LONG band = 0; band < input.bandCount; ++band) {
        XmlScope field(xml, swe::kField, {{attribute::kName, BandFieldName(server, input.coverage, band)}});
        XmlScope quantity(xml, swe::kQuantity);
        xml.Element(swe::kDescription, BandName(server, input.coverage, band));
        if (std::optional<double> noData = NoDataOfBand(noDataValues, band)) {
            XmlScope nilValues(xml, swe::kNilValuesProperty);
            XmlScope values(xml, swe::kNilValues);
            xml.Element(swe::kNilValue, FormatG18(*noData), {{attribute::kReason, kNilInapplicableUri}});
        }
        xml.EmptyElement(swe::kUom, {{attribute::kCode, "unknown"}});
        if (server.m_rgbImagery) continue;
        XmlScope constraint(xml, swe::kConstraint);
        XmlScope allowed(xml, swe::kAllowedValues);
        xml.Element(swe::kInterval, perBand ? pieces[static_cast<std::size_t>(band)] : typeRange);
    }
}
