#pragma once
// Names the 1.0.0 and 1.1.x documents share: reference-system identifiers and the exception
// format.

#include <string>
#include <string_view>

inline constexpr std::string_view kCrs84Urn = "urn:ogc:def:crs:OGC:1.3:CRS84";
inline constexpr std::string_view kImageCrsUrn = "urn:ogc:def:crs:OGC::imageCRS";
inline constexpr std::string_view kEpsgUrnPrefix = "urn:ogc:def:crs:EPSG::";
inline constexpr std::string_view kEpsgPrefix = "EPSG:";
inline constexpr std::string_view kExceptionFormat10 = "application/vnd.ogc.se_xml";

// "urn:ogc:def:crs:EPSG::" and the code.
inline std::string EpsgUrn(long code) {
    return std::string(kEpsgUrnPrefix) + std::to_string(code);
}
// "EPSG:" and the code.
inline std::string EpsgName(long code) {
    return std::string(kEpsgPrefix) + std::to_string(code);
}
