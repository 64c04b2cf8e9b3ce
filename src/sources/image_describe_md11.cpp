// The 1.1.x description of a multidimensional image service: one field per variable, with the
// variable's value ranges and an axis per dimension listing the dimension's values as keys.
#include <string>

#include "server/catalog_identity.h"
#include "documents/document_text.h"
#include "describe/coverage_description11.h"
#include "documents/no_data_values.h"
#include "host/com/utf.h"
#include "server/response_writer.h"
#include "sources/image_describe_md.h"
#include "sources/image_md_info.h"
#include "sources/wcs_image_server.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

// One range is written per minimum and maximum pair, in the order MdStatistics returns them. A
// variable with two pairs gets two ranges in the same list of allowed values.
void AppendRanges(std::string& text, IPropertySet* variable) {
    const auto statistics = MdStatistics(variable);
    if (statistics.empty()) {
        // Without statistics one range with empty bounds is still written, so the list of allowed
        // values has an entry that claims no numbers.
        text += "           <ows:Range>\n<ows:MinimumValue/>\n<ows:MaximumValue/>\n"
                "           </ows:Range>\n";
        return;
    }
    for (const auto& [minimum, maximum] : statistics) {
        text += "           <ows:Range>\n";
        text += "             <ows:MinimumValue>" + FormatLf(minimum) + "</ows:MinimumValue>\n";
        text += "             <ows:MaximumValue>" + FormatLf(maximum) + "</ows:MaximumValue>\n";
        text += "           </ows:Range>\n";
    }
}

// The key of value i: the value's text, or "low to high" for a dimension of ranges.
std::u16string KeyText(IMultidimensionalInfo* info, const MdVariable& variable,
                       const MdDimension& dimension, std::size_t i) {
    const std::u16string low = MdValueText(info, variable, dimension, dimension.values[i]);
    const bool ranges = MdFlag(dimension.properties.Get(),
                               RasterDB::c_name_MdInfo_Dimension_HasRanges, true);
    // The flag alone is not enough: a value without a matching end falls back to its own text.
    // With values 0 and 10 and the single range end 10, the keys are "0 to 10" and "10". The size
    // test also keeps the index below inside rangeEnds.
    if (!ranges || i >= dimension.rangeEnds.size()) return low;
    return low + u" to " + MdValueText(info, variable, dimension, dimension.rangeEnds[i]);
}

std::u16string AxisUnit(const MdDimension& dimension) {
    zo::Variant unit =
        MdProperty(dimension.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Unit);
    // The plain "unit" property is asked only when the first one has no text. If both are empty
    // the result is an empty string, and the axis gets an empty unit element.
    if (unit.Text().empty()) unit = MdProperty(dimension.properties.Get(), u"unit");
    return std::u16string(unit.Text());
}

// The keys follow the order of dimension.values, one per value. A dimension without values still
// gets its axis, with an empty key list.
void AppendAxis(std::string& text, IMultidimensionalInfo* info, const MdVariable& variable,
                const MdDimension& dimension) {
    text += "      <Axis identifier=\"" + EscapedText(dimension.name) + "\">\n";
    text += "        <AvailableKeys>\n";
    for (std::size_t i = 0; i < dimension.values.size(); ++i)
        text += "          <Key>" + EscapedText(KeyText(info, variable, dimension, i)) +
                "          </Key>\n";
    text += "          </AvailableKeys>\n";
    text += "          <ows:UOM>" + EscapedText(AxisUnit(dimension)) + "</ows:UOM>\n";
    text += "      </Axis>\n";
}

}  // namespace

// The fields are gathered as text with their indentation built in, because the result is handed on
// as a finished fragment. Names, descriptions, keys and units are therefore escaped here, piece by
// piece.
std::string BuildMdFields11(IMultidimensionalInfo* info, std::u16string_view excludedDimension,
                            const VARIANT& noData) {
    std::string text;
    const std::vector<MdVariable> variables = ReadMdVariables(info);
    for (const MdVariable& variable : variables) {
        text += "    <Field>\n";
        text += "      <ows:Abstract>" + EscapedText(MdDescription(variable)) + "</ows:Abstract>\n";
        text += "      <Identifier>" + EscapedText(variable.name) + "</Identifier>\n";
        text += "      <Definition>\n         <ows:AllowedValues>\n";
        AppendRanges(text, variable.properties.Get());
        text += "         </ows:AllowedValues>\n      </Definition>\n";
        // All variables are passed along because the choice depends on the others: if another
        // variable states a fill value and this one does not, it gets no null values, and the
        // raster's are not used in their place.
        for (double value : MdFieldNoData(variables, variable, noData).values)
            text += "      <NullValue>" + FormatG18(value) + "</NullValue>\n";
        text += "      <InterpolationMethods>\n";
        // The same three methods and the default are written for every field; nothing is read from
        // the variable.
        for (const char* method : {"nearest", "linear", "cubic"})
            text += std::string("        <InterpolationMethod>") + method + "</InterpolationMethod>\n";
        text += "        <Default>nearest</Default>\n      </InterpolationMethods>\n";
        // Each variable lists its own dimensions, so fields may differ in their axes. The excluded
        // one is matched by its exact name.
        for (const MdDimension& dimension : variable.dimensions)
            if (dimension.name != excludedDimension) AppendAxis(text, info, variable, dimension);
        text += "    </Field>\n";
    }
    return text;
}

HRESULT DescribeMultidimensional11(WCSImageServer& server, LONG coverage, ResponseWriter& out) {
    MdRasterFacts facts;
    if (!ReadMdRasterFacts(server, coverage, facts)) return E_FAIL;
    ComPtr<IMultidimensionalInfo> info = server.m_mdInfo.As<IMultidimensionalInfo>();
    // The empty name excludes no named dimension, so the description lists them all. The raster's
    // no-data values serve as the fallback for variables. The string must outlive the write below,
    // which may read it through values.
    const std::string fields = BuildMdFields11(info.Get(), u"", *facts.noData.Get());
    const std::u16string name = CoverageName(server, coverage);
    CoverageDescription11 values;
    values.coverage = coverage;
    values.extent = facts.extent.Get();
    values.columns = facts.columns;
    values.rows = facts.rows;
    // Band count and pixel type are the service's, while extent, size and no-data values come from
    // the raster facts.
    values.bands = server.m_bandCount;
    values.name = name;
    values.description = name;
    values.noData = facts.noData.Get();
    values.pixelType = server.m_pixelType;
    values.prebuiltRange = fields;
    return WriteCoverageDescription11(server, values, out);
}
