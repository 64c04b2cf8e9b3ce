#include "wcsd/config_image.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "host/time/ole_date.h"
#include "wcsd/config_image_md.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxBands = 65536;
constexpr int kMaxTemplateBands = 64;

double AsNumber(const JsonNode& node) {
    if (!node.Value().is_number()) node.Fail("a number");
    const double value = node.Value().get<double>();
    if (!std::isfinite(value)) node.Fail("a finite number");
    return value;
}

std::vector<int> AsBandList(const JsonNode& node, std::size_t minimum) {
    std::vector<int> bands;
    for (const JsonNode& band : node.Elements()) bands.push_back(static_cast<int>(band.AsInteger(1, kMaxBands)));
    if (bands.size() < minimum) node.Fail("at least " + std::to_string(minimum) + " band number(s) from 1");
    return bands;
}

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SSZ", as an OLE Automation date.
double AsDate(const JsonNode& node) {
    const std::string text = node.AsString();
    CalendarTime time;
    char zone = 0, tail = 0;
    int second = 0;
    const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &time.year, &time.month, &time.day,
                                   &time.hour, &time.minute, &second, &zone, &tail);
    const bool dateOnly = fields == 3 && text.size() == 10;
    const bool dateTime = fields == 7 && zone == 'Z' && text.size() == 20;
    time.second = second;
    std::optional<DATE> date;
    if (dateOnly || dateTime) {
        if (dateOnly) time.hour = time.minute = 0, time.second = 0;
        date = OleDateFromCalendar(time);
    }
    if (!date) node.Fail("a date \"YYYY-MM-DD\" or \"YYYY-MM-DDTHH:MM:SSZ\"");
    return *date;
}

int AsIntervalUnit(const JsonNode& node) {
    static const std::pair<const char*, int> kUnits[] = {{"seconds", 2}, {"minutes", 3}, {"hours", 4}, {"days", 5},
                                                         {"weeks", 6},   {"months", 7},  {"years", 8}};
    const std::string text = node.AsString();
    for (const auto& [name, code] : kUnits)
        if (text == name) return code;
    node.Fail("one of \"seconds\", \"minutes\", \"hours\", \"days\", \"weeks\", \"months\", \"years\"");
}

DerivedBandDefinition ReadDerivedBand(const JsonNode& node) {
    DerivedBandDefinition band;
    JsonNode function = node.Required("function");
    band.function = function.AsString();
    if (band.function != "normalized_difference" && band.function != "band_ratio")
        function.Fail("\"normalized_difference\" or \"band_ratio\"");
    JsonNode sources = node.Required("bands");
    band.sources = AsBandList(sources, 2);
    if (band.sources.size() != 2) sources.Fail("two band numbers");
    if (auto type = node.Member("type")) {
        band.type = type->AsString();
        static const std::set<std::string> kTypes = {"Byte",  "UInt16", "Int16",   "UInt32",
                                                     "Int32", "Float32", "Float64"};
        if (!kTypes.count(band.type)) type->Fail("a data type of Byte, UInt16, Int16, UInt32, Int32, Float32, Float64");
    }
    if (auto noData = node.Member("nodata")) band.noData = AsNumber(*noData);
    return band;
}

ProcessingTemplateDefinition ReadTemplate(const JsonNode& node) {
    ProcessingTemplateDefinition definition;
    definition.name = node.Required("name").AsNonEmptyString();
    if (auto outputs = node.Member("outputs")) {
        node.ExpectObject({"name", "outputs"});
        for (const JsonNode& output : outputs->Elements()) {
            output.ExpectObject({"function", "bands", "type", "nodata"});
            definition.bands.push_back(ReadDerivedBand(output));
        }
        if (definition.bands.empty() || definition.bands.size() > kMaxTemplateBands)
            outputs->Fail("from 1 to " + std::to_string(kMaxTemplateBands) + " output bands");
    } else if (node.Member("function")) {
        node.ExpectObject({"name", "function", "bands", "type", "nodata"});
        definition.bands.push_back(ReadDerivedBand(node));
    } else {
        node.ExpectObject({"name"});
        if (definition.name != "None" && definition.name != "none" && definition.name != "NONE")
            node.Required("function");  // only the template "None" has no output
    }
    return definition;
}

ImageViewDefinition ReadView(const JsonNode& node) {
    node.ExpectObject({"name", "extent", "bands", "template"});
    ImageViewDefinition view;
    view.name = node.Required("name").AsNonEmptyString();
    if (auto extent = node.Member("extent")) {
        for (const JsonNode& value : extent->Elements()) view.extent.push_back(AsNumber(value));
        if (view.extent.size() != 4 || view.extent[0] >= view.extent[2] || view.extent[1] >= view.extent[3])
            extent->Fail("[xmin, ymin, xmax, ymax] with xmin < xmax and ymin < ymax");
    }
    if (auto bands = node.Member("bands")) view.bands = AsBandList(*bands, 1);
    if (auto processingTemplate = node.Member("template")) view.processingTemplate = processingTemplate->AsNonEmptyString();
    return view;
}

void ReadTime(const JsonNode& node, ImageServiceDefinition& image) {
    node.ExpectObject({"start", "end", "interval", "interval_unit", "value_format"});
    image.hasTime = true;
    image.time.start = AsDate(node.Required("start"));
    JsonNode end = node.Required("end");
    image.time.end = AsDate(end);
    if (image.time.end < image.time.start) end.Fail("a date not before the start");
    if (auto interval = node.Member("interval")) {
        image.time.interval = AsNumber(*interval);
        if (image.time.interval <= 0) interval->Fail("a positive number");
        image.time.intervalUnits = AsIntervalUnit(node.Required("interval_unit"));
    } else if (node.Member("interval_unit")) {
        node.Required("interval");
    }
    if (auto format = node.Member("value_format")) image.time.valueFormat = format->AsNonEmptyString();
}

}  // namespace

ImageServiceDefinition ReadImageService(const JsonNode& node, const PathResolver& resolve) {
    node.ExpectObject({"path", "mosaic", "service_name", "description", "crs", "data_type", "template_coverages",
                       "templates", "view_required", "views", "refresh_per_activation", "time",
                       "multidimensional", "catalog"});
    ImageServiceDefinition image;
    const auto path = node.Member("path");
    const auto mosaic = node.Member("mosaic");
    if (path && mosaic) mosaic->Fail("no \"mosaic\" beside \"path\" (a service has one source)");
    if (path) {
        image.path = resolve(path->AsNonEmptyString());
        std::error_code error;
        if (!fs::is_regular_file(image.path, error)) path->Fail("an existing raster file (" + image.path.string() + " is not one)");
    } else if (mosaic) {
        for (const JsonNode& member : mosaic->Elements()) {
            member.ExpectObject({"path"});
            JsonNode memberPath = member.Required("path");
            fs::path file = resolve(memberPath.AsNonEmptyString());
            std::error_code error;
            if (!fs::is_regular_file(file, error))
                memberPath.Fail("an existing raster file (" + file.string() + " is not one)");
            image.mosaic.push_back(std::move(file));
        }
        if (image.mosaic.empty()) mosaic->Fail("at least one member file");
    } else if (!node.Member("multidimensional")) {
        node.Required("path");
    }
    if (auto name = node.Member("service_name")) image.name = name->AsNonEmptyString();
    if (auto description = node.Member("description")) image.description = description->AsString();
    if (auto crs = node.Member("crs")) image.crs = crs->AsNonEmptyString();
    if (auto dataType = node.Member("data_type")) {
        const std::string text = dataType->AsString();
        if (text == "generic")
            image.dataType = 0;
        else if (text == "thematic")
            image.dataType = 1;
        else if (text == "elevation")
            image.dataType = 2;
        else
            dataType->Fail("\"generic\", \"thematic\" or \"elevation\"");
    }
    if (auto flag = node.Member("template_coverages")) image.templateCoverages = flag->AsBool();
    std::set<std::string> templateNames;
    if (auto templates = node.Member("templates")) {
        for (const JsonNode& element : templates->Elements()) {
            ProcessingTemplateDefinition definition = ReadTemplate(element);
            if (!templateNames.insert(definition.name).second)
                element.Required("name").Fail("a template name not used before");
            image.templates.push_back(std::move(definition));
        }
    }
    if (auto flag = node.Member("view_required")) image.viewRequired = flag->AsBool();
    std::set<std::string> viewNames;
    if (auto views = node.Member("views")) {
        for (const JsonNode& element : views->Elements()) {
            ImageViewDefinition view = ReadView(element);
            if (!view.processingTemplate.empty() && !templateNames.count(view.processingTemplate))
                element.Required("template").Fail("the name of a template of the service");
            // Views are selected without regard to case.
            std::string folded = view.name;
            for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!viewNames.insert(folded).second) element.Required("name").Fail("a view name not used before");
            image.views.push_back(std::move(view));
        }
    }
    if (image.viewRequired && image.views.empty()) node.Required("view_required").Fail("false for a service without views");
    if (auto flag = node.Member("refresh_per_activation")) image.refreshPerActivation = flag->AsBool();
    if (auto time = node.Member("time")) ReadTime(*time, image);
    ReadImageMultidimensional(node, resolve, image);
    return image;
}
