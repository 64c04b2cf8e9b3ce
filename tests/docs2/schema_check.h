#pragma once
// The schema errors of a 2.0.1 document that the table of known deviations does not account for.

#include <string>
#include <vector>

#include "support/schema_validator.h"

namespace docs2 {

using wcstest::SchemaError;
using wcstest::SchemaFolder;
using wcstest::ValidityErrors;

// The errors that no row for documentKind accounts for: a row accounts for an error when the
// last step of its location (an element name, optionally behind "//" or "/") ends the error's
// node path or occurs in it.
std::vector<SchemaError> UnlistedErrors(const std::vector<SchemaError>& errors,
                                        const std::string& documentKind);

}  // namespace docs2
