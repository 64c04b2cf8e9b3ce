#pragma once
// Validity of documents against the OGC schemas of WCS_SCHEMA_DIR, resolved offline through
// its XML catalog, and the rows of the table of known deviations.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace docs2 {

// The schema folder, or nothing when it is absent.
std::optional<std::filesystem::path> SchemaFolder();

struct SchemaError {
    std::string path;  // the element's node path
    std::string message;
};

// The validity errors of document against a driver schema below the schema folder.
std::vector<SchemaError> ValidityErrors(const std::string& driverSchema,
                                        const std::string& document);

struct Deviation {
    std::string id, documents, location, kept, reason;
};
// Every row of tests/known_deviations.tsv.
std::vector<Deviation> KnownDeviations();

// The errors that no row for documentKind accounts for: a row accounts for an error when the
// last step of its location (an element name, optionally behind "//" or "/") ends the error's
// node path or occurs in it.
std::vector<SchemaError> UnlistedErrors(const std::vector<SchemaError>& errors,
                                        const std::string& documentKind);

}  // namespace docs2
