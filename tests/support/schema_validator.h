#pragma once
// Validity of documents against the OGC schemas of WCS_SCHEMA_DIR, resolved offline through its
// XML catalog, and the rows of the table of known deviations (tests/known_deviations.tsv).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wcstest {

// The schema folder, or nothing when it is absent.
std::optional<std::filesystem::path> SchemaFolder();

struct SchemaError {
    int line = 0;
    std::string path;  // the element's node path
    std::string message;
};

// The validity errors of document against a driver schema (a path below the schema folder);
// empty when the document is valid.
std::vector<SchemaError> ValidityErrors(const std::string& driverSchema,
                                        const std::string& document);

// "line N: message".
std::string LineAndMessage(const SchemaError& error);

struct Deviation {
    std::string id, documents, location, kept, reason;
};
// Every row of the table of known deviations, in table order.
std::vector<Deviation> KnownDeviations();

// The errors that no row for documentKind accounts for: a row accounts for an error when the
// last step of its location (an element name, optionally behind "//" or "/") ends the error's
// node path or occurs in it.
std::vector<SchemaError> UnlistedErrors(const std::vector<SchemaError>& errors,
                                        const std::string& documentKind);

}  // namespace wcstest
