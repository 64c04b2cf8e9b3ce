#pragma once
// Validation of documents against the OGC schemas of WCS_SCHEMA_DIR (resolved offline through
// its XML catalog).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace docs1x {

// The schema folder, or nothing when it is absent.
std::optional<std::filesystem::path> SchemaDir();

// The validity errors of document against the driver schema (a path below the schema folder);
// empty when the document is valid.
std::vector<std::string> SchemaErrors(const std::string& driverSchema, const std::string& document);

// The rows of tests/known_deviations.tsv: id to its location and kept text.
struct DeviationRow {
    std::string document, location, kept, reason;
};
std::vector<std::pair<std::string, DeviationRow>> KnownDeviations();

}  // namespace docs1x
