#pragma once
// The schema errors of a 2.0.1 document that the table of known deviations does not account for.

#include <string>
#include <vector>

#include "support/schema_validator.h"

namespace docs2 {

using wcstest::SchemaError;
using wcstest::SchemaFolder;
using wcstest::UnlistedErrors;
using wcstest::ValidityErrors;

}  // namespace docs2
