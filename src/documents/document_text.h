#pragma once
// Texts the capabilities and description writers take from the configuration and the catalog,
// ready for the document: configured values by key, escaped free texts, a coverage's
// description and formats, and the 2.0.1 coverage subtype (coverage identifiers come from
// server/catalog_identity.h).

#include <string>
#include <string_view>
#include <vector>

class WCSBaseServer;

// A free text escaped for XML content and attribute values (">" "<" "&" "'" and the double
// quote as entity references, characters XML cannot carry replaced), as UTF-8.
std::string EscapedText(std::u16string_view text);

// The configured value of key, escaped; empty when it is not set.
std::string EscapedConfig(WCSBaseServer& server, std::u16string_view key);

// The coverage's description, or empty text outside 1..m_coverageCount.
std::u16string CoverageDescription(const WCSBaseServer& server, long coverage);
// The coverage's formats list (";"-separated), coverage 1's when the coverages share one source.
std::u16string CoverageFormats(const WCSBaseServer& server, long coverage);

// The names of a ";"-separated formats list, each escaped, as "image/" and the name (the 1.1.x
// format types).
std::vector<std::string> ImageFormatTypes(std::u16string_view formats);

// The coverage subtype of the 2.0.1 summaries and descriptions: "RectifiedDataset" with the
// Earth-observation profile, "RectifiedGridCoverage" otherwise.
std::string_view CoverageSubtype201(const WCSBaseServer& server);
