#pragma once
// The descriptions of a multidimensional image service: its variables become the range fields
// and its dimensions extra axes of the one coverage.

#include <string>
#include <string_view>

#include <vector>

#include "documents/no_data_values.h"
#include "host/com/com.h"
#include "sources/image_md_info.h"

class ResponseWriter;
class WCSImageServer;
struct IMultidimensionalInfo;

// The 1.1.x fields of the variables of info, every dimension but excludedDimension an axis of
// keys; noData gives each field's null values.
std::string BuildMdFields11(IMultidimensionalInfo* info, std::u16string_view excludedDimension,
                            const VARIANT& noData);

// The null values of a variable's field: its own fill value when the information states fill
// values (then a variable without one has none), else the values of the raster behind the
// service (rasterNoData).
NoDataValues MdFieldNoData(const std::vector<MdVariable>& variables, const MdVariable& variable,
                           const VARIANT& rasterNoData);

HRESULT DescribeMultidimensional11(WCSImageServer& server, LONG coverage, ResponseWriter& out);
HRESULT DescribeMultidimensional201(WCSImageServer& server, LONG coverage, ResponseWriter& out);
