#include "support/schema_validator.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace wcstest {
namespace {

// These deleters let unique_ptr hand each libxml2 object to its own free function, also on early
// returns.
struct SchemaFree {
    void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
};
struct ParserFree {
    void operator()(xmlSchemaParserCtxt* context) const { xmlSchemaFreeParserCtxt(context); }
};
struct ValidatorFree {
    void operator()(xmlSchemaValidCtxt* context) const { xmlSchemaFreeValidCtxt(context); }
};
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct TextFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// libxml2 calls this for each validation error, with the vector given at registration as context.
// Texts are copied because the error record belongs to libxml2 and does not outlast the call.
void Collect(void* context, const xmlError* error) {
    auto* errors = static_cast<std::vector<SchemaError>*>(context);
    if (error == nullptr) return;
    SchemaError entry;
    entry.line = error->line;
    if (error->node != nullptr) {
        // The path string is allocated by libxml2 and has to be freed by the caller.
        std::unique_ptr<xmlChar, TextFree> path(xmlGetNodePath(static_cast<xmlNode*>(error->node)));
        if (path) entry.path = reinterpret_cast<const char*>(path.get());
    }
    entry.message = error->message != nullptr ? error->message : "";
    errors->push_back(entry);
}

// Silences schema parsing; a failure still shows as a null schema.
void Ignore(void*, const xmlError*) {}

// Schemas are parsed once per driver and kept for the process.
xmlSchema* Driver(const std::filesystem::path& file) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<xmlSchema, SchemaFree>> schemas;
    // Held during parsing too, so two threads never parse or fill the same slot at once.
    std::lock_guard<std::mutex> guard(lock);
    // The reference lets the parsed schema go straight into the map. After a failed parse the slot
    // stays null, and the next call tries again.
    auto& slot = schemas[file.string()];
    if (!slot) {
        std::unique_ptr<xmlSchemaParserCtxt, ParserFree> parser(
            xmlSchemaNewParserCtxt(file.c_str()));
        xmlSchemaSetParserStructuredErrors(
            parser.get(), reinterpret_cast<xmlStructuredErrorFunc>(Ignore), nullptr);
        slot.reset(xmlSchemaParse(parser.get()));
    }
    return slot.get();
}

}  // namespace

std::optional<std::filesystem::path> SchemaFolder() {
    std::filesystem::path dir(WCS_SCHEMA_DIR);
    if (!std::filesystem::exists(dir / "catalog.xml")) return std::nullopt;
    return std::filesystem::canonical(dir);
}

std::vector<SchemaError> ValidityErrors(const std::string& driverSchema,
                                        const std::string& document) {
    std::optional<std::filesystem::path> dir = SchemaFolder();
    if (!dir) return {{0, "", "schema folder absent"}};
    static std::once_flag catalog;
    // This must come before the first schema is parsed, since imports are resolved during parsing.
    // The catalog maps them to local files, and the loader refuses network access for the rest of
    // the process.
    std::call_once(catalog, [&] {
        xmlLoadCatalog((*dir / "catalog.xml").c_str());
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    });
    xmlSchema* schema = Driver(*dir / driverSchema);
    if (schema == nullptr) return {{0, "", "cannot parse " + driverSchema}};
    // The name "document.xml" only labels the parsed text; no such file is read.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(document.data(),
                                                       static_cast<int>(document.size()),
                                                       "document.xml", nullptr, XML_PARSE_NONET));
    if (!doc) return {{0, "", "not well-formed"}};
    std::vector<SchemaError> errors;
    std::unique_ptr<xmlSchemaValidCtxt, ValidatorFree> validator(xmlSchemaNewValidCtxt(schema));
    xmlSchemaSetValidStructuredErrors(validator.get(),
                                      reinterpret_cast<xmlStructuredErrorFunc>(Collect), &errors);
    // A nonzero result covers invalid documents and internal failures. If no error was collected,
    // one is added so that the list cannot look like success.
    if (xmlSchemaValidateDoc(validator.get(), doc.get()) != 0 && errors.empty())
        errors.push_back({0, "", "invalid"});
    return errors;
}

std::string LineAndMessage(const SchemaError& error) {
    return "line " + std::to_string(error.line) + ": " + error.message;
}

std::vector<Deviation> KnownDeviations() {
    std::ifstream file(WCS_TEST_SOURCE_DIR "/known_deviations.tsv");
    std::vector<Deviation> rows;
    bool header = true;
    for (std::string line; std::getline(file, line);) {
        // Skipped before the header test, so comments may stand above the header row.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (header) {
            header = false;
            continue;
        }
        // Rows with another number of fields are dropped. An empty last field counts as missing,
        // because getline yields nothing after a final tab.
        if (fields.size() == 5)
            rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return rows;
}

namespace {

// The last step of a location: "//ows:DCP/ows:HTTP" gives "ows:HTTP"; predicates are dropped.
std::string DeviationLastStep(std::string location) {
    std::size_t slash = location.rfind('/');
    if (slash != std::string::npos) location = location.substr(slash + 1);
    // Cuts a predicate off: "ows:Operation[1]" becomes "ows:Operation".
    std::size_t bracket = location.find('[');
    if (bracket != std::string::npos) location = location.substr(0, bracket);
    return location;
}

// Whether a validator message is about the element of a step, by the step's local name in the
// message's "{namespace}name" form (the 1.x documents write their elements unprefixed).
bool NamesElement(const std::string& message, const std::string& step) {
    // Without a colon, find gives npos and npos + 1 wraps to 0, so the whole step is kept.
    // Attribute steps, starting with '@', never match here.
    const std::string local = step.substr(step.find(':') + 1);
    return !local.empty() && local[0] != '@' &&
           (message.find("}" + local + "'") != std::string::npos ||
            message.find("}" + local + " ") != std::string::npos);
}

// Names are compared exactly and not trimmed, so a space after a comma becomes part of the name.
bool NamesKind(const std::string& documents, const std::string& kind) {
    std::stringstream split(documents);
    for (std::string name; std::getline(split, name, ',');)
        if (name == kind) return true;
    return false;
}

}  // namespace

std::vector<SchemaError> UnlistedErrors(const std::vector<SchemaError>& errors,
                                        const std::string& documentKind) {
    std::vector<std::string> steps;
    for (const Deviation& row : KnownDeviations())
        if (NamesKind(row.documents, documentKind)) steps.push_back(DeviationLastStep(row.location));
    std::vector<SchemaError> unlisted;
    for (const SchemaError& error : errors) {
        bool listed = false;
        // One matching step is enough. The path test also covers errors below a listed element, as
        // "/ows:HTTP" occurs in "/ows:DCP/ows:HTTP/ows:Get". The message tests are needed because
        // libxml2 writes elements of a default namespace as "*" in node paths. An empty step is
        // passed over, since it would match everything.
        for (const std::string& step : steps)
            listed =
                listed || (!step.empty() && (error.path.find("/" + step) != std::string::npos ||
                                             error.message.find(step) != std::string::npos ||
                                             NamesElement(error.message, step)));
        if (!listed) unlisted.push_back(error);
    }
    return unlisted;
}

}  // namespace wcstest
