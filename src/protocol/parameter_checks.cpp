#include "protocol/parameter_checks.h"

#include <array>

#include "host/core/wide_compare.h"
#include "protocol/wcs_version.h"

namespace {

constexpr std::u16string_view kMissing = u"MissingParameterValue";
constexpr std::u16string_view kInvalid = u"InvalidParameterValue";

void CheckOne(std::u16string_view value, bool accepted, std::u16string_view locator,
              Problems& problems) {
    if (value.empty()) {
        problems.Add(kMissing, locator);
    } else if (!accepted) {
        problems.Add(kInvalid, locator);
    }
}

}  // namespace

void CheckService(std::u16string_view service, Problems& problems) {
    CheckOne(service, EqualsIgnoreAsciiCase(service, u"WCS"), u"SERVICE", problems);
}

void CheckRequest(std::u16string_view request, Problems& problems) {
    constexpr std::array<std::u16string_view, 4> kOperations = {u"GetCapabilities", u"DescribeCoverage",
                                                                u"GetCoverage", u"DescribeEOCoverageSet"};
    bool known = false;
    for (std::u16string_view operation : kOperations) known = known || EqualsIgnoreAsciiCase(request, operation);
    CheckOne(request, known, u"REQUEST", problems);
}

void CheckVersion(std::u16string_view version, Problems& problems) {
    CheckOne(version, IsNumericVersion(version) && IsServedVersion(version), u"VERSION", problems);
}

void CheckMandatoryParameters(std::u16string_view service, std::u16string_view request,
                              std::u16string_view version, Problems& problems) {
    CheckService(service, problems);
    CheckRequest(request, problems);
    CheckVersion(version, problems);
}

void ValidateFormat(std::u16string_view format, LONG pixelType, Problems& problems,
                    std::u16string& exportFormat) {
    exportFormat.clear();
    if (EqualsIgnoreAsciiCase(format, u"GeoTIFF")) {
        exportFormat = u"TIFF";
    } else if (EqualsIgnoreAsciiCase(format, u"HDF")) {
        exportFormat = u"HDF4";
    } else if (EqualsIgnoreAsciiCase(format, u"JPEG2000")) {
        exportFormat = u"JP2KAK";
        if (pixelType == 9 || pixelType == 10) problems.Add(kInvalid, u"FORMAT");
        return;
    } else {
        constexpr std::array<std::u16string_view, 6> kExportNames = {u"TIFF", u"JPEG", u"PNG",
                                                                     u"JP2KAK", u"HDF4", u"NetCDF"};
        for (std::u16string_view name : kExportNames)
            if (EqualsIgnoreAsciiCase(format, name)) exportFormat = std::u16string(format);
    }
    if (exportFormat.empty()) problems.Add(kInvalid, u"FORMAT");
}
