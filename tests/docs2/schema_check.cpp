#include "schema_check.h"

#include <sstream>

namespace docs2 {
namespace {

// The last step of a location: "//ows:DCP/ows:HTTP" gives "ows:HTTP"; predicates are dropped.
std::string LastStep(std::string location) {
    std::size_t slash = location.rfind('/');
    if (slash != std::string::npos) location = location.substr(slash + 1);
    std::size_t bracket = location.find('[');
    if (bracket != std::string::npos) location = location.substr(0, bracket);
    return location;
}

bool Names(const std::string& documents, const std::string& kind) {
    std::stringstream split(documents);
    for (std::string name; std::getline(split, name, ',');)
        if (name == kind) return true;
    return false;
}

}  // namespace

std::vector<SchemaError> UnlistedErrors(const std::vector<SchemaError>& errors,
                                        const std::string& documentKind) {
    std::vector<std::string> steps;
    for (const wcstest::Deviation& row : wcstest::KnownDeviations())
        if (Names(row.documents, documentKind)) steps.push_back(LastStep(row.location));
    std::vector<SchemaError> unlisted;
    for (const SchemaError& error : errors) {
        bool listed = false;
        for (const std::string& step : steps)
            listed =
                listed || (!step.empty() && (error.path.find("/" + step) != std::string::npos ||
                                             error.message.find(step) != std::string::npos));
        if (!listed) unlisted.push_back(error);
    }
    return unlisted;
}

}  // namespace docs2
