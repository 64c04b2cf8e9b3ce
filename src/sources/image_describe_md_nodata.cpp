/*
 * Picks the no-data values of one multidimensional variable. Once any variable in the list states
 * a value of its own, the raster's value no longer counts for any of them, so a variable that
 * states none then gets an empty result.
 */
#include "sources/image_describe_md.h"

#include "host/services/image_interfaces.h"

namespace {

bool StatesNoData(const MdVariable& variable) {
    if (!variable.properties) return false;
    zo::BString name(RasterDB::c_name_MdInfo_Variable_NoData);
    zo::Variant value;
    // Only S_OK with a filled variant counts as stated; another success code or an empty value
    // does not.
    return variable.properties->GetProperty(name.Get(), value.Out()) == S_OK && value.Type() != VT_EMPTY;
}

}  // namespace

NoDataValues MdFieldNoData(const std::vector<MdVariable>& variables, const MdVariable& variable,
                           const VARIANT& rasterNoData) {
    bool anyStated = false;
    for (const MdVariable& each : variables) anyStated = anyStated || StatesNoData(each);
    if (!anyStated) return ReadNoDataValues(rasterNoData);
    if (!StatesNoData(variable)) return {};
    zo::BString name(RasterDB::c_name_MdInfo_Variable_NoData);
    zo::Variant value;
    variable.properties->GetProperty(name.Get(), value.Out());
    return ReadNoDataValues(*value.Get());
}
