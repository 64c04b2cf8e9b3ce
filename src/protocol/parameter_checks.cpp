#include "protocol/parameter_checks.h"

#include <array>

#include "host/core/wide_compare.h"
#include "protocol/wcs_version.h"

void AddProblem(IStringList* codes, IStringList* locators, std::u16string_view code, std::u16string_view locator) {
    if (codes == nullptr || locators == nullptr) return;
    std::u16string codeText(code);
    std::u16string locatorText(locator);
    codes->Add(codeText.c_str());
    locators->Add(locatorText.c_str());
}

bool HasEntries(IStringList* list) {
    LONG count = 0;
    return list != nullptr && SUCCEEDED(list->get_Count(&count)) && count > 0;
}

namespace {

constexpr std::u16string_view kMissing = u"MissingParameterValue";
constexpr std::u16string_view kInvalid = u"InvalidParameterValue";

void CheckOne(std::u16string_view value, bool accepted, std::u16string_view locator, IStringList* codes,
              IStringList* locators) {
    if (value.empty()) {
        AddProblem(codes, locators, kMissing, locator);
    } else if (!accepted) {
        AddProblem(codes, locators, kInvalid, locator);
    }
}

}  // namespace

void CheckService(std::u16string_view service, IStringList* codes, IStringList* locators) {
    CheckOne(service, EqualsIgnoreAsciiCase(service, u"WCS"), u"SERVICE", codes, locators);
}

void CheckRequest(std::u16string_view request, IStringList* codes, IStringList* locators) {
    constexpr std::array<std::u16string_view, 4> kOperations = {u"GetCapabilities", u"DescribeCoverage",
                                                                u"GetCoverage", u"DescribeEOCoverageSet"};
    bool known = false;
    for (std::u16string_view operation : kOperations) known = known || EqualsIgnoreAsciiCase(request, operation);
    CheckOne(request, known, u"REQUEST", codes, locators);
}

void CheckVersion(std::u16string_view version, IStringList* codes, IStringList* locators) {
    CheckOne(version, IsNumericVersion(version) && IsServedVersion(version), u"VERSION", codes, locators);
}

void CheckMandatoryParameters(std::u16string_view service, std::u16string_view request, std::u16string_view version,
                              IStringList* codes, IStringList* locators) {
    CheckService(service, codes, locators);
    CheckRequest(request, codes, locators);
    CheckVersion(version, codes, locators);
}

void ValidateFormat(std::u16string_view format, LONG pixelType, IStringList* codes, IStringList* locators,
                    std::u16string& exportFormat) {
    exportFormat.clear();
    if (EqualsIgnoreAsciiCase(format, u"GeoTIFF")) {
        exportFormat = u"TIFF";
    } else if (EqualsIgnoreAsciiCase(format, u"HDF")) {
        exportFormat = u"HDF4";
    } else if (EqualsIgnoreAsciiCase(format, u"JPEG2000")) {
        exportFormat = u"JP2KAK";
        if (pixelType == 9 || pixelType == 10) AddProblem(codes, locators, kInvalid, u"FORMAT");
        return;
    } else {
        constexpr std::array<std::u16string_view, 6> kExportNames = {u"TIFF", u"JPEG", u"PNG",
                                                                     u"JP2KAK", u"HDF4", u"NetCDF"};
        for (std::u16string_view name : kExportNames)
            if (EqualsIgnoreAsciiCase(format, name)) exportFormat = std::u16string(format);
    }
    if (exportFormat.empty()) AddProblem(codes, locators, kInvalid, u"FORMAT");
}
