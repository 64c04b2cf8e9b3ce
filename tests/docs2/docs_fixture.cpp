/*
 * Builds the raster descriptions, configurations and service that the document tests work on, and
 * takes answers apart again by plain text search, without an XML parser. The raster functions set
 * some fields of a RasterSpec and leave the rest at its defaults; DocsService then publishes a
 * list of them as coverages. The readers work on the raw answer body and return texts in document
 * order, with entities and inner markup left as written. NumberPair builds on ElementTexts, so the
 * two agree on what counts as an element.
 */
#include "docs_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace docs2 {

RasterSpec GeographicDem() {
    RasterSpec spec;
    spec.name = "dem";
    spec.type = GDT_Int16;
    spec.hasNoData = true;
    spec.noData = -9999;
    return spec;
}

RasterSpec ProjectedUtm() {
    RasterSpec spec;
    spec.name = "utm";
    spec.epsg = 26911;
    spec.width = 20;
    spec.height = 10;
    spec.type = GDT_Float32;
    spec.originX = 500000;
    spec.originY = 4000000;
    spec.cellX = 30;
    spec.cellY = 30;
    spec.hasStatistics = true;
    spec.minimum = 0;
    spec.maximum = 255;
    return spec;
}

RasterSpec MultiBand() {
    RasterSpec spec;
    spec.name = "rgb";
    spec.bands = 3;
    spec.width = 8;
    spec.height = 4;
    spec.originX = -10;
    spec.originY = 0.5;
    spec.cellX = 0.5;
    spec.cellY = 0.125;
    return spec;
}

RasterSpec Paletted() {
    RasterSpec spec;
    spec.name = "palette";
    spec.width = 10;
    spec.height = 10;
    spec.originX = 100;
    spec.originY = -20;
    spec.cellX = 0.5;
    spec.cellY = 0.5;
    spec.palette = true;
    return spec;
}

RasterSpec NoDataFloat() {
    RasterSpec spec;
    spec.name = "float";
    spec.type = GDT_Float32;
    spec.width = 4;
    spec.height = 2;
    spec.hasNoData = true;
    spec.noData = 0.5;
    return spec;
}

// The origin is the upper-left corner, so north goes into originY and cellY stays a positive size.
// Cells need not be square: a box 0..30 east and 0..10 north in 10 cells gives cellX 3 and cellY
// 1. cells is the divisor and must be above zero.
RasterSpec BoxRaster(const char* name, double west, double south, double east, double north, int cells) {
    RasterSpec spec;
    spec.name = name;
    spec.width = cells;
    spec.height = cells;
    spec.originX = west;
    spec.originY = north;
    spec.cellX = (east - west) / spec.width;
    spec.cellY = (north - south) / spec.height;
    return spec;
}

Config EarthObservation() {
    Config config = FullConfig();
    config[u"SupportEOProfile"] = u"true";
    return config;
}

Config FullConfig() {
    return {
        {u"Title", u"Rasters & <Terrain>"},
        {u"Abstraction", u"Elevation \"and\" imagery"},
        {u"Keywords", u"dem, imagery"},
        {u"ProviderName", u"Survey Office"},
        {u"ProviderWebsite", u"http://example.org/?a=1&b=2"},
        {u"ResponsiblePerson", u"A. Surveyor"},
        {u"City", u"Springfield"},
        {u"Email", u"maps@example.org"},
        {u"OnlineResource", u"http://example.org/wcs/svc?"},
    };
}

DocsService::DocsService(const std::vector<RasterSpec>& rasters, const Config& config, bool numeric,
                         bool rgbImagery)
    : wcstest::DocsService(config, "docs2_data") {
    // The coverages are added as an RGB service adds them.
    Server().m_rgbImagery = rgbImagery;
    // Works on a copy because the caller's list is const; "dem" gets the description "dem
    // coverage".
    std::vector<RasterSpec> described = rasters;
    for (RasterSpec& spec : described) spec.description = spec.name + " coverage";
    AddRasters(described);
    // VARIANT_TRUE is -1, not 1, so the bool is mapped instead of assigned.
    Server().m_numericCoverageIds = numeric ? VARIANT_TRUE : VARIANT_FALSE;
}

std::vector<std::string> ElementTexts(const std::string& body, const std::string& name) {
    std::vector<std::string> texts;
    const std::string open = "<" + name;
    const std::string close = "</" + name + ">";
    for (std::size_t at = body.find(open); at != std::string::npos; at = body.find(open, at + 1)) {
        const std::size_t after = at + open.size();
        // The search for "<name" also hits longer names that begin alike; only a ">" or a blank
        // right after the name makes it this element.
        if (after >= body.size() || (body[after] != '>' && body[after] != ' ')) continue;
        const std::size_t start = body.find('>', after);
        // The text runs to the first closing tag, so an element holding another of its own name
        // would be cut short.
        const std::size_t end = body.find(close, start);
        if (start == std::string::npos || end == std::string::npos) break;
        texts.push_back(body.substr(start + 1, end - start - 1));
    }
    return texts;
}

std::pair<double, double> NumberPair(const std::string& body, const std::string& name) {
    std::vector<std::string> texts = ElementTexts(body, name);
    std::pair<double, double> pair{NAN, NAN};
    if (texts.empty()) return pair;
    // A number that is absent leaves its NaN in place: "40" gives 40 and NaN.
    std::istringstream numbers(texts.front());
    numbers >> pair.first >> pair.second;
    return pair;
}

std::vector<std::string> AttributeValues(const std::string& body, const std::string& name) {
    std::vector<std::string> values;
    // The leading blank keeps a longer name from matching by its end: "id" does not find
    // gml:id="x".
    const std::string key = " " + name + "=\"";
    for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        const std::size_t end = body.find('"', start);
        if (end == std::string::npos) break;
        values.push_back(body.substr(start, end - start));
    }
    return values;
}

bool IsAsciiNcName(const std::string& text) {
    // The cast matters because isalpha is undefined for negative values, which the bytes of UTF-8
    // text have where char is signed.
    auto start = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    // A digit, "." or "-" may follow but not lead: "ds_1" passes, "1dem" and the empty text fail.
    if (text.empty() || !start(text.front())) return false;
    for (char c : text)
        if (!start(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    return true;
}

}  // namespace docs2
