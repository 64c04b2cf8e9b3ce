/*
 * Validates a document against an XML schema on disk and returns the problems as text, an empty
 * list meaning that it is valid. A check loads the XML catalog once, takes the parsed schema from
 * a cache shared by the process, parses the document and gathers libxml2's messages. Setup
 * failures come back in the same list, so a caller cannot mistake them for success. A separate
 * reader loads the table of known deviations.
 */
#include "schema_validation.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace docs1x {
namespace {

struct SchemaDeleter {
    void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
};
struct ParserContextDeleter {
    void operator()(xmlSchemaParserCtxt* context) const { xmlSchemaFreeParserCtxt(context); }
};
struct ValidContextDeleter {
    void operator()(xmlSchemaValidCtxt* context) const { xmlSchemaFreeValidCtxt(context); }
};
struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The context is the list given when the callback was registered, and it must outlive the
// validation.
void CollectError(void* context, const xmlError* error) {
    auto* errors = static_cast<std::vector<std::string>*>(context);
    if (error != nullptr && error->message != nullptr)
        errors->push_back("line " + std::to_string(error->line) + ": " + error->message);
}

// Problems inside a schema are not printed; a schema that cannot be used shows itself as a null
// result of the parse.
void IgnoreError(void*, const xmlError*) {}

// Schemas are parsed once per driver and kept for the process.
xmlSchema* DriverSchema(const std::filesystem::path& file) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<xmlSchema, SchemaDeleter>> schemas;
    // The lock is held during the parse too, so two threads cannot parse the same schema twice.
    // The map keeps ownership, and callers must not free the pointer.
    std::lock_guard<std::mutex> guard(lock);
    auto found = schemas.find(file.string());
    if (found != schemas.end()) return found->second.get();
    std::unique_ptr<xmlSchemaParserCtxt, ParserContextDeleter> parser(
        xmlSchemaNewParserCtxt(file.c_str()));
    xmlSchemaSetParserStructuredErrors(
        parser.get(), reinterpret_cast<xmlStructuredErrorFunc>(IgnoreError), nullptr);
    // The slot is made before the parse, so a failure is remembered as null and not tried again.
    auto& slot = schemas[file.string()];
    slot.reset(xmlSchemaParse(parser.get()));
    return slot.get();
}

}  // namespace

std::optional<std::filesystem::path> SchemaDir() {
    std::filesystem::path dir(WCS_SCHEMA_DIR);
    if (!std::filesystem::exists(dir / "catalog.xml")) return std::nullopt;
    return std::filesystem::canonical(dir);
}

std::vector<std::string> SchemaErrors(const std::string& driverSchema,
                                      const std::string& document) {
    std::vector<std::string> errors;
    std::optional<std::filesystem::path> dir = SchemaDir();
    if (!dir) return {"schema folder absent"};
    static std::once_flag catalog;
    // The catalog must be loaded before the first schema is parsed, because imports inside the
    // schemas are looked up through it.
    std::call_once(catalog, [&] { xmlLoadCatalog((*dir / "catalog.xml").c_str()); });
    xmlSchema* schema = DriverSchema(*dir / driverSchema);
    if (schema == nullptr) return {"cannot parse " + driverSchema};
    std::unique_ptr<xmlDoc, DocDeleter> doc(
        xmlReadMemory(document.data(), static_cast<int>(document.size()), "document.xml", nullptr,
                      XML_PARSE_NONET));
    if (!doc) return {"not well-formed"};
    std::unique_ptr<xmlSchemaValidCtxt, ValidContextDeleter> validator(
        xmlSchemaNewValidCtxt(schema));
    xmlSchemaSetValidStructuredErrors(
        validator.get(), reinterpret_cast<xmlStructuredErrorFunc>(CollectError), &errors);
    // The result is positive for an invalid document and negative for an internal error. Either
    // may come without a message, and the list must not stay empty then.
    if (xmlSchemaValidateDoc(validator.get(), doc.get()) != 0 && errors.empty())
        errors.push_back("invalid");
    return errors;
}

// Empty lines and lines starting with "#" are skipped, and the first line left is the header. Only
// rows of exactly five tab-separated fields are kept: the first is the key and the other four fill
// the row in order.
std::vector<std::pair<std::string, DeviationRow>> KnownDeviations() {
    std::ifstream file(WCS_TEST_SOURCE_DIR "/known_deviations.tsv");
    std::vector<std::pair<std::string, DeviationRow>> rows;
    std::string line;
    bool header = true;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (header) {
            header = false;
            continue;
        }
        if (fields.size() == 5)
            rows.push_back({fields[0], {fields[1], fields[2], fields[3], fields[4]}});
    }
    return rows;
}

}  // namespace docs1x
