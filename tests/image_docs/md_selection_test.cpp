// Selection of variables and dimension values on a multidimensional image service: the 1.1.x
// RangeSubset reader and the 2.0.1 subsets, over a small cube of two variables with a time
// dimension (monthly ranges) and a level dimension (exact values).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/bstr.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/geometry/interfaces.h"
#include "image_fakes.h"
#include "image_fixture.h"
#include "server/problems.h"
#include "sources/image_md_select.h"
#include "util/host_object.h"

namespace imagedocs {
namespace {

// Reads keys as the host does: "day N" on the time dimension, numbers elsewhere (nan and inf
// among them, as strtod reads them).
class KeyedMdInfo : public FakeMdInfo {
  public:
    using FakeMdInfo::FakeMdInfo;
    // The variable name is ignored, so a key reads the same on each variable: "day 40" on StdTime
    // gives 40, "10" on zlev gives 10. The number need not be one of the dimension's values.
    // "nan", "inf" and "day inf" succeed here, so the cases that refuse them test the reader's own
    // check, not this one.
    HRESULT GetDimensionValue(BSTR, BSTR dimension, BSTR key, double* value) override {
        std::string text = Utf16ToUtf8(BstrView(key));
        if (BstrView(dimension) == u"StdTime") {
            // A search from position 0 that may not move on makes this a prefix test; a bare
            // number on the time dimension is refused.
            if (text.rfind("day ", 0) != 0) return E_INVALIDARG;
            text = text.substr(4);
        }
        char* end = nullptr;
        *value = std::strtod(text.c_str(), &end);
        // The first test refuses text with no number in it, such as what is left of "day ", the
        // second refuses anything after the number. The value is written before either test, so it
        // counts only with S_OK.
        return end != text.c_str() && *end == '\0' ? S_OK : E_INVALIDARG;
    }
};

// Three ranges of 30 steps, 10 to 39, 40 to 69 and 70 to 99: the first list holds the starts, the
// second the ends. Minimum is the first start and Maximum the last end, so the whole axis spans 89
// days and not 90, and the grid tests count 2 full steps in it.
FakeDimension TimeDimension() {
    FakeDimension time{u"StdTime", {}, {10, 40, 70}, {39, 69, 99}};
    time.properties[RasterDB::c_name_MdInfo_Dimension_Minimum] = zo::Variant(10.0);
    time.properties[RasterDB::c_name_MdInfo_Dimension_Maximum] = zo::Variant(99.0);
    time.properties[RasterDB::c_name_MdInfo_Dimension_Interval] = zo::Variant(30.0);
    time.properties[RasterDB::c_name_MdInfo_Dimension_IntervalUnit] = zo::Variant(u"Days");
    return time;
}

// "zlev" sorts after "StdTime": only an exact comparison keeps it from the time rules.
FakeDimension LevelDimension(double interval) {
    // The values are unevenly spaced on purpose of the counts: with an interval of 10 the span
    // from 0 to 50 makes 5 steps, while the three values alone make 2, so a grid high tells which
    // way was taken. The empty last list means that a level has no upper value of its own.
    FakeDimension level{u"zlev", {}, {0, 10, 50}, {}};
    level.properties[RasterDB::c_name_MdInfo_Dimension_Minimum] = zo::Variant(0.0);
    level.properties[RasterDB::c_name_MdInfo_Dimension_Maximum] = zo::Variant(50.0);
    level.properties[RasterDB::c_name_MdInfo_Dimension_Interval] = zo::Variant(interval);
    level.properties[RasterDB::c_name_MdInfo_Dimension_Unit] = zo::Variant(u"m");
    level.properties[RasterDB::c_name_MdInfo_Dimension_HasRanges] = zo::Variant::FromBool(false);
    level.properties[RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals] = zo::Variant::FromBool(true);
    return level;
}

// Takes its arguments by value and moves them in; the unit is the one property set, and the tests
// find it again in the described fields.
FakeVariable Variable(std::u16string name, std::u16string unit, std::vector<FakeDimension> dimensions) {
    FakeVariable variable;
    variable.name = std::move(name);
    // The map has to exist before the next line writes the unit through it.
    variable.properties = std::map<std::u16string, zo::Variant>{};
    (*variable.properties)[RasterDB::c_name_MdInfo_Variable_Unit] = zo::Variant(unit.c_str());
    variable.dimensions = std::move(dimensions);
    return variable;
}

// The order matters: temp comes first, so it is what requests without a usable variable name fall
// back to for an image. The variable "empty" has a time dimension without values, for selections
// that find nothing there.
std::vector<FakeVariable> Cube(double levelInterval = 10) {
    FakeDimension noValues{u"StdTime", {}, {}, {}};
    return {Variable(u"temp", u"degC", {TimeDimension(), LevelDimension(levelInterval)}),
            Variable(u"salt", u"psu", {TimeDimension(), LevelDimension(levelInterval)}),
            Variable(u"empty", u"", {noValues, LevelDimension(levelInterval)})};
}

std::string Values(IDoubleList* list) {
    std::string text;
    LONG count = 0;
    if (list != nullptr) list->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        double value = 0;
        list->get_Element(i, &value);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s%g", i > 0 ? "," : "", value);
        text += buffer;
    }
    return text;
}

// "variable|dimension|values|upper values" per dimension definition, ";" between them.
std::string Describe(IUnknown* selection) {
    // "none" means that no definition was handed out; a definition without entries gives empty
    // text instead. The tests tell the two apart.
    if (selection == nullptr) return "none";
    ComPtr<IMultidimensionalDefinition> definition;
    // The definition is used right after this, so a selection that is not null must support the
    // interface.
    selection->QueryInterface(IidOf<IMultidimensionalDefinition>(), definition.OutVoid());
    std::string text;
    LONG count = 0;
    definition->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDimensionDefinition> dimension;
        definition->get_Element(i, dimension.Out());
        zo::BString variable, name;
        dimension->get_VariableName(variable.Out());
        dimension->get_DimensionName(name.Out());
        ComPtr<IDoubleList> values, uppers;
        dimension->get_Values(values.Out());
        dimension->get_UpperValues(uppers.Out());
        // An entry without a variable name starts with the bar, as in "|StdTime|40|40", and one
        // that names just a variable ends in three, as in "salt|||".
        text += (i > 0 ? ";" : "") + Utf16ToUtf8(variable.View()) + "|" + Utf16ToUtf8(name.View()) + "|" +
                Values(values.Get()) + "|" + Values(uppers.Get());
    }
    return text;
}

// What a parse left behind, as plain text, so that one comparison covers a whole selection.
// Locator and code are both empty when nothing was reported.
struct Outcome {
    std::string selection;  // Describe of the handed-out definition
    std::string locator;    // of the one problem, empty without
    std::string code;
};

// Reads the first problem and folds the number of problems into the selection text, so that a test
// which compares the selection also fails when one mistake is reported twice.
Outcome Collect(IUnknown* selection, Problems& problems) {
    Outcome outcome{Describe(selection), "", ""};
    if (problems.Any()) {
        zo::BString code, locator;
        problems.Codes()->get_Element(0, code.Out());
        problems.Locators()->get_Element(0, locator.Out());
        outcome.code = Utf16ToUtf8(code.View());
        outcome.locator = Utf16ToUtf8(locator.View());
        outcome.selection = problems.Count() == 1 ? outcome.selection : "more than one problem";
    }
    return outcome;
}

// An empty locator marks a request that must be accepted, and then selection is compared. With a
// locator the request must be refused, and selection stays empty because the test does not look at
// it.
struct RangeSubsetCase {
    const char* name;
    const char* text;
    bool netcdf;
    const char* selection;
    const char* locator;
};

class RangeSubset11 : public ::testing::TestWithParam<RangeSubsetCase> {};

// Calls the reader directly, without a server, over a fresh cube for each case. The range text
// goes with the outcome: filled for an accepted request, empty for a refused one.
TEST_P(RangeSubset11, SelectsVariablesAndDimensionValues) {
    const RangeSubsetCase& c = GetParam();
    ComPtr<IMultidimensionalInfo> info = MakeComInterface<IMultidimensionalInfo, KeyedMdInfo>(Cube());
    Problems problems;
    std::u16string rangeText;
    ComPtr<IUnknown> selection;
    // The first flag says that the service has an item table, without which the reader selects
    // nothing; the second asks for the selection of a NetCDF answer.
    ReadMdRangeSubset11(info.Get(), true, c.netcdf, AsciiToUtf16(c.text), rangeText, selection.Out(), problems);
    const Outcome outcome = Collect(selection.Get(), problems);
    EXPECT_EQ(outcome.locator, c.locator);
    if (*c.locator == '\0') {
        EXPECT_EQ(outcome.selection, c.selection);
        EXPECT_FALSE(rangeText.empty());
    } else {
        EXPECT_EQ(outcome.code, "InvalidParameterValue");
        EXPECT_TRUE(rangeText.empty());
    }
}

// An accepted key is kept as asked: day 41 lies in the range from 40 to 69 and is selected as 41,
// not as 40. A time range gives two entries, day 10/day 70 becoming 10 to 70 and then 70 to 70.
// Levels must match a value exactly, so 10.000001 is refused, and day 100 is past the last range's
// end at 99.
const RangeSubsetCase kRangeSubsetCases[] = {
    // A time slice holds the other dimension at its first value (whole for a NetCDF answer).
    {"time_slice", "temp[StdTime[day 40]]", false, "temp|StdTime|40|40;temp|zlev|0|0", ""},
    {"time_within_range", "temp[StdTime[day 41]]", false, "temp|StdTime|41|41;temp|zlev|0|0", ""},
    {"empty_var_first_variable", "emptyVar[StdTime[day 40]]", false, "temp|StdTime|40|40;temp|zlev|0|0", ""},
    {"empty_var_netcdf_every_variable", "emptyVar[StdTime[day 40]]", true, "|StdTime|40|40;|zlev|0,10,50|0,10,50", ""},
    {"sanitised_name_and_interpolation", "TEMP:linear[StdTime[day 10/day 70]]", false,
     "temp|StdTime|10|70;temp|StdTime|70|70;temp|zlev|0|0", ""},
    // A level slice is no time slice: no range form, no default slice.
    {"level_slice", "temp[zlev[10]]", false, "temp|zlev|10|10", ""},
    {"level_no_range_form", "temp[zlev[0/10]]", false, "", "Invalid Subset"},
    {"whole_dimension", "temp[zlev]", false, "temp|zlev|0,10,50|0,10,50", ""},
    {"two_axes", "temp[StdTime[day 70],zlev[50]]", false, "temp|StdTime|70|70;temp|zlev|50|50", ""},
    {"level_not_a_value", "temp[zlev[10.000001]]", false, "", "Invalid Subset"},
    {"nan_key", "temp[zlev[nan]]", false, "", "Invalid Subset"},
    {"infinite_key", "temp[zlev[inf]]", false, "", "Invalid Subset"},
    {"infinite_range_end", "temp[StdTime[day 10/day inf]]", false, "", "Invalid Subset"},
    {"no_values", "empty[StdTime[day 10/day 20]]", false, "", "Invalid Subset"},
    {"time_outside", "temp[StdTime[day 100]]", false, "", "Invalid Subset"},
    {"unknown_axis", "temp[depth[10]]", false, "", "Invalid Subset"},
    {"open_bracket_only", "temp[", false, "", "Invalid Subset"},
    {"unclosed_axis", "temp[zlev[10]", false, "", "Invalid Subset"},
    {"empty_keys", "temp[zlev[]]", false, "", "Invalid Subset"},
    {"unknown_field", "wind[StdTime[day 40]]", false, "", "Invalid RangeSubset"},
    {"unknown_interpolation", "temp:bogus[StdTime[day 40]]", false, "", "Invalid Interpolation"},
};

// The case name becomes part of the test name, so it must be unique in the table and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RangeSubset11, ::testing::ValuesIn(kRangeSubsetCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The same text is accepted when the flag is true. Here it is passed over without a problem, and
// the range text starts out filled to show that the reader clears it.
TEST(RangeSubset11Catalog, WithoutItemTableSelectsNothing) {
    ComPtr<IMultidimensionalInfo> info = MakeComInterface<IMultidimensionalInfo, KeyedMdInfo>(Cube());
    Problems problems;
    std::u16string rangeText = u"stale";
    ComPtr<IUnknown> selection;
    ReadMdRangeSubset11(info.Get(), false, false, u"temp[StdTime[day 40]]", rangeText, selection.Out(), problems);
    EXPECT_FALSE(problems.Any());
    EXPECT_TRUE(rangeText.empty());
    EXPECT_EQ(selection.Get(), nullptr);
}

// --- 2.0.1 -----------------------------------------------------------------------------------

struct Subsets201 {
    // Selection and first problem of the parse, as Collect reads them.
    Outcome outcome;
    // The coverage description written for the answer, which the tests search as text.
    std::string gml;
    std::u16string rangeText;
    // The area to export; it stays null when the subsets are refused.
    ComPtr<IEnvelope> area;
};

// A server with a published raster dataset and the keyed cube as its multidimensional information.
// Parse calls the 2.0.1 subset reader on it directly, so no request is read and nothing is
// exported.
class MdSubsets201 : public ::testing::Test {
  protected:
    void SetUp() override { Publish(10); }

    // Picks the interval written on the level dimension; its three values stay the same.
    void Publish(double levelInterval) { Publish(Cube(levelInterval)); }
    // Builds a whole new service, so whatever was set on the old server is gone: a test that
    // publishes again must call AnswerAs again after it.
    void Publish(std::vector<FakeVariable> variables) {
        m_service = std::make_unique<ImageDocsService>();
        m_service->PublishDataset(LandsatRaster());
        m_service->Server().m_mdInfo = MakeComInterface<IUnknown, KeyedMdInfo>(std::move(variables));
    }

    // Each call has its own problems, selection and band list, so a test may parse several times
    // on one service. The sizes 20 and 10 come back as the grid highs 19 and 9, which is why the
    // expected highs begin with "9 19". Both texts must be ASCII.
    Subsets201 Parse(const char* rangeSubset, const char* subsets, ISpatialReference* outputCrs = nullptr) {
        Problems problems;
        Subsets201 result;
        ComPtr<IUnknown> selection;
        ComPtr<ILongList> bands = CreateHostObject<ILongList>(CLSID_LongList);
        m_service->Server().ParseSubsets201(1, AsciiToUtf16(rangeSubset), AsciiToUtf16(subsets), nullptr, outputCrs,
                                            bands.Get(), 20, 10, result.rangeText, selection.Out(), result.gml,
                                            result.area.Out(), problems.Codes(), problems.Locators());
        result.outcome = Collect(selection.Get(), problems);
        return result;
    }

    // The export format of the request (an image when none is set).
    void AnswerAs(const char16_t* format) { m_service->Server().m_requestFormat.Assign(format); }

    // Null until SetUp; each Publish puts a new service in its place.
    std::unique_ptr<ImageDocsService> m_service;
};

// The text of the first element named tag.
std::string ElementText(const std::string& gml, const std::string& tag) {
    // Matches the tag without attributes; an element that carries some reads as "missing".
    const std::size_t open = gml.find("<" + tag + ">");
    if (open == std::string::npos) return "missing";
    // The 2 stands for the angle brackets: "gml:high" has 8 characters, so its text starts 10
    // after the opening one.
    const std::size_t start = open + tag.size() + 2;
    return gml.substr(start, gml.find("</" + tag + ">", start) - start);
}

// A NetCDF answer holds every variable named; an image holds one slice, of the first variable
// named, and so selects and describes that one alone.
TEST_F(MdSubsets201, SliceSelectsOnceForEveryVariableOfTheAnswer) {
    // An empty format stands for an image. The names in fields must appear in the description,
    // those in absent must not.
    struct Case {
        const char16_t* format;
        const char* rangeSubset;
        const char* selection;
        std::vector<const char*> fields, absent;
    };
    const Case cases[] = {
        {u"NetCDF", "temp,salt", "temp|StdTime|40|40;salt|StdTime|40|40", {"temp", "salt"}, {}},
        {u"", "temp,salt", "temp|StdTime|40|40", {"temp"}, {"salt"}},
        {u"", "salt,temp", "salt|StdTime|40|40", {"salt"}, {"temp"}},
        {u"", "", "temp|StdTime|40|40", {"temp"}, {"salt"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.rangeSubset) + (row.format[0] != 0 ? " NetCDF" : " image"));
        AnswerAs(row.format);
        const Subsets201 result = Parse(row.rangeSubset, "StdTime(day 40)");
        EXPECT_EQ(result.outcome.locator, "");
        // The time slice adds no entry for zlev, unlike the 1.1.x reader, which holds the other
        // dimension at its first value.
        EXPECT_EQ(result.outcome.selection, row.selection);
        EXPECT_FALSE(result.rangeText.empty());
        // One time axis with grid high 0 beside x and y.
        EXPECT_NE(result.gml.find("axisLabels=\"x y StdTime\""), std::string::npos) << result.gml;
        EXPECT_EQ(ElementText(result.gml, "gml:high"), "9 19 0");
        for (const char* field : row.fields)
            EXPECT_NE(result.gml.find("name=\"" + std::string(field) + "\""), std::string::npos) << field;
        for (const char* field : row.absent)
            EXPECT_EQ(result.gml.find("name=\"" + std::string(field) + "\""), std::string::npos) << field;
        // The unit psu belongs to salt alone, so it must be there exactly when salt is described.
        EXPECT_EQ(result.gml.find("code=\"psu\"") != std::string::npos,
                  std::find(row.fields.begin(), row.fields.end(), std::string_view("salt")) != row.fields.end());
        // The value range is that of the Byte raster, whichever variable is described.
        EXPECT_EQ(ElementText(result.gml, "swe:interval"), "0 255");
        ASSERT_TRUE(result.area);
    }
}

// Variables named without any dimension subset are selected by name, so that the answer holds
// them and no other; without a RANGESUBSET nothing narrows a NetCDF answer, while an image
// holds the first variable's slice.
TEST_F(MdSubsets201, VariablesAloneAreSelectedByName) {
    const Subsets201 named = Parse("salt", "");
    EXPECT_EQ(named.outcome.locator, "");
    // One entry with the variable's name and neither dimension nor values.
    EXPECT_EQ(named.outcome.selection, "salt|||");
    EXPECT_EQ(named.rangeText, u"((\"Variable\" = 'salt'))");
    const Subsets201 image = Parse("", "");
    EXPECT_EQ(image.outcome.selection, "temp|||");
    EXPECT_EQ(image.rangeText, u"((\"Variable\" = 'temp'))");
    AnswerAs(u"NetCDF");
    const Subsets201 every = Parse("", "");
    // Empty text, not "none": a definition is handed out, but it has no entries and so narrows
    // nothing.
    EXPECT_EQ(every.outcome.selection, "");
    EXPECT_EQ(every.rangeText, u"");
}

// A NetCDF answer holds every selected value.
TEST_F(MdSubsets201, TrimGridHighCountsSteps) {
    AnswerAs(u"NetCDF");
    // 60 days over 30-day steps, 50 m over 10 m steps.
    Subsets201 result = Parse("temp", "StdTime(day 10,day 70);zlev(0,50)");
    EXPECT_EQ(result.outcome.locator, "");
    // Each trim stays one entry with the bounds as asked; it is not spread out into the values
    // between them.
    EXPECT_EQ(result.outcome.selection, "temp|StdTime|10|70;temp|zlev|0|50");
    EXPECT_EQ(ElementText(result.gml, "gml:high"), "9 19 2 5");
    // Without an interval the values between the bounds count.
    Publish(0);
    // Publish has replaced the server, and with it the format set above.
    AnswerAs(u"NetCDF");
    result = Parse("temp", "zlev(0,50)");
    EXPECT_EQ(result.outcome.locator, "");
    // The values 0, 10 and 50 lie within the bounds, and the high is one less than their count.
    EXPECT_EQ(ElementText(result.gml, "gml:high"), "9 19 2");
}

// An image holds the first item the selection takes, so its grid has that item's one step on
// each dimension axis, from the item's value to the end of its range; the selection is the
// trim's as asked.
TEST_F(MdSubsets201, ImageOfATrimDescribesTheSliceItHolds) {
    // A null selection is not compared. begin is the start time of the slice, looked for anywhere
    // in the description.
    struct Case {
        const char* subsets;
        const char* selection;
        const char* high;
        const char* lower;  // the corners after x and y
        const char* upper;
        const char* begin;
    };
    // The corner's text after its x and y.
    const auto dimensionPart = [](std::string corner) {
        while (!corner.empty() && corner.back() == ' ') corner.pop_back();
        // Cuts through the next space twice, so "288776 9110728 40 10" becomes "40 10". Without a
        // space find returns npos, adding 1 wraps it to 0 and nothing is erased, so a corner of x
        // and y alone would leave its y and fail the comparison.
        for (int i = 0; i < 2; ++i) corner.erase(0, corner.find(' ') + 1);
        return corner;
    };
    // The time values count days from 1899-12-30: 10 is 9 January 1900, 40 is 8 February and 70 is
    // 10 March. A level has no range, so 10 is both its lower and its upper corner, while the time
    // axis runs from 40 to 69.
    const Case cases[] = {
        // Day 50 lies in the range from 40 to 69; level 10 is the first between 5 and 50.
        {"StdTime(day 50,day 80);zlev(5,50)", "temp|StdTime|50|80;temp|zlev|5|50", "9 19 0 0", "40 10", "69 10",
         "1900-02-08T00:00:00Z"},
        // A range does not hold its end: 69 is where the next one starts.
        {"StdTime(day 69,day 99)", "temp|StdTime|69|99", "9 19 0", "70", "99", "1900-03-10T00:00:00Z"},
        // x and y alone: the first item of all.
        {"x(288800,289000);y(9111000,9112000)", nullptr, "9 19 0 0", "10 0", "39 0", "1900-01-09T00:00:00Z"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.subsets);
        const Subsets201 result = Parse("temp", row.subsets);
        EXPECT_EQ(result.outcome.locator, "");
        if (row.selection != nullptr) {
            EXPECT_EQ(result.outcome.selection, row.selection);
        }
        EXPECT_EQ(ElementText(result.gml, "gml:high"), row.high);
        EXPECT_EQ(dimensionPart(ElementText(result.gml, "gml:lowerCorner")), row.lower) << result.gml;
        EXPECT_EQ(dimensionPart(ElementText(result.gml, "gml:upperCorner")), row.upper) << result.gml;
        EXPECT_NE(result.gml.find(row.begin), std::string::npos) << result.gml;
    }
}

// With an image format the same subsets describe just the first item, high "9 19 0 0"; the NetCDF
// format makes both dimensions count in full.
TEST_F(MdSubsets201, XAndYAloneAnswerEveryDimensionWhole) {
    AnswerAs(u"NetCDF");
    const Subsets201 result = Parse("", "x(288800,289000);y(9111000,9112000)");
    EXPECT_EQ(result.outcome.locator, "");
    // Entries run through the variables for one dimension before the next. The time dimension of
    // "empty" keeps its entry though it has no values.
    EXPECT_EQ(result.outcome.selection,
              "temp|StdTime|10,40,70|39,69,99;salt|StdTime|10,40,70|39,69,99;empty|StdTime||;"
              "temp|zlev|0,10,50|0,10,50;salt|zlev|0,10,50|0,10,50;empty|zlev|0,10,50|0,10,50");
    // Time: (99 - 10) / 30 steps; the regular level: 50 / 10.
    EXPECT_EQ(ElementText(result.gml, "gml:high"), "9 19 2 5");
    ASSERT_TRUE(result.area);
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    result.area->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    // Exact comparison: the bounds asked for come back unchanged, with no rounding to cells.
    EXPECT_EQ(xmin, 288800);
    EXPECT_EQ(ymax, 9112000);
}

// A regular dimension with a 0 interval and one value: one grid step, no division by 0.
TEST_F(MdSubsets201, SingleLevelWithoutIntervalHasOneStepOfZero) {
    // Minimum, maximum and the one value are all 5, so the extent is 0 and so is the interval;
    // dividing them would give NaN.
    FakeDimension level{u"zlev", {}, {5}, {}};
    level.properties[RasterDB::c_name_MdInfo_Dimension_Minimum] = zo::Variant(5.0);
    level.properties[RasterDB::c_name_MdInfo_Dimension_Maximum] = zo::Variant(5.0);
    level.properties[RasterDB::c_name_MdInfo_Dimension_Interval] = zo::Variant(0.0);
    level.properties[RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals] = zo::Variant::FromBool(true);
    Publish({Variable(u"single", u"m", {level})});
    const Subsets201 result = Parse("", "x(288800,289000);y(9111000,9112000)");
    EXPECT_EQ(result.outcome.selection, "single|zlev|5|5");
    EXPECT_EQ(ElementText(result.gml, "gml:high"), "9 19 0");
    // The three components are x, y and the level, and the level's step is written as 0.
    EXPECT_NE(result.gml.find(">0 0 0</gml:offsetVector>"), std::string::npos) << result.gml;
    // A NaN that reached the description would be printed as "nan".
    EXPECT_EQ(result.gml.find("nan"), std::string::npos);
}

// Only time is sliced, so the area is the whole coverage, turned from UTM metres into degrees.
// Southern UTM zones count northings down from 10,000,000 at the equator: 9,111,000 is 889 km
// south of it, about 8 degrees.
TEST_F(MdSubsets201, OutputCrsProjectsTheCoverageExtent) {
    ComPtr<ISpatialReference> wgs84;
    // CreateSpatialReference returns 0 on success; the test stops here otherwise, as the rest
    // needs the reference.
    ASSERT_EQ(m_service->Server().CreateSpatialReference(4326, wgs84.Out()), 0);
    const Subsets201 result = Parse("temp", "StdTime(day 40)", wgs84.Get());
    EXPECT_EQ(result.outcome.locator, "");
    ASSERT_TRUE(result.area);
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    result.area->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    // Around 35 degrees west, 8 degrees south: the exported area is the described one.
    EXPECT_NEAR(xmin, -34.9, 0.2);
    EXPECT_NEAR(ymin, -8.0, 0.2);
    EXPECT_NE(result.gml.find("EPSG/0/4326"), std::string::npos);
}

// The locator names what was wrong as the request wrote it: a label, a single key or the whole
// pair in parentheses, depending on the check that failed.
struct RefusedCase {
    const char* name;
    const char* rangeSubset;
    const char* subsets;
    const char* code;
    const char* locator;
};

// Takes the fixture from MdSubsets201 and adds the parameter, so each case starts from a service
// with the level interval 10.
class MdSubsets201Refused : public MdSubsets201, public ::testing::WithParamInterface<RefusedCase> {};

// A refusal hands out neither a selection nor an area. Expecting "none" also proves that one
// problem was reported, as Collect replaces the text when there are more.
TEST_P(MdSubsets201Refused, ReportsTheProblem) {
    const RefusedCase& c = GetParam();
    const Subsets201 result = Parse(c.rangeSubset, c.subsets);
    EXPECT_EQ(result.outcome.code, c.code);
    EXPECT_EQ(result.outcome.locator, c.locator);
    EXPECT_EQ(result.outcome.selection, "none");
    EXPECT_FALSE(result.area);
}

// Axis labels are compared without regard to case, so stdtime repeats StdTime and is reported as
// written. Level 11 falls between the values 10 and 50, and a slice needs an exact one. The pair
// (10,10) is refused though 10 is a value, because a trim needs two different bounds.
const RefusedCase kRefusedCases[] = {
    {"unknown_variable", "temp,wind", "", "InvalidAxisLabel", "wind"},
    {"unknown_axis", "temp", "depth(10)", "InvalidAxisLabel", "depth"},
    {"axis_twice", "temp", "StdTime(day 40);stdtime(day 70)", "InvalidAxisLabel", "stdtime"},
    {"equal_trim_bounds", "temp", "zlev(10,10)", "InvalidSubsetting", "(10,10)"},
    {"slice_not_a_value", "temp", "zlev(11)", "InvalidSubsetting", "11"},
    {"trim_outside", "temp", "StdTime(day 100,day 200)", "InvalidSubsetting", "day 200"},
    {"nan_slice", "temp", "zlev(nan)", "InvalidSubsetting", "nan"},
    {"infinite_trim", "temp", "zlev(0,inf)", "InvalidSubsetting", "inf"},
    {"nan_x", "temp", "x(nan,289000)", "InvalidSubsetting", "(nan,289000)"},
    {"x_outside", "temp", "x(0,289000)", "InvalidSubsetting", "(0,289000)"},
    {"no_parenthesis", "temp", "x", "InvalidSubsetting", "x"},
    {"unclosed_parenthesis", "temp", "x(", "InvalidSubsetting", "x("},
    {"unknown_crs", "temp", "x,http://www.opengis.net/def/crs/EPSG/0/1(0,1)", "InvalidSubsetting", "srsname:1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MdSubsets201Refused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace imagedocs

namespace imagedocs {
namespace {

// The request readers of every version reach the multidimensional readers.
TEST_F(MdSubsets201, GetCoverageRequestsReportTheSelectionProblems) {
    // The same level the refused cases use, now sent as a full request: the code and the locator
    // must come through the GetCoverage reader into the answer's body.
    const Response v201 = m_service->Ask(
        "service=WCS&request=GetCoverage&version=2.0.1&coverageId=landsat&format=image/tiff&subset=zlev(11)");
    EXPECT_NE(v201.body.find("InvalidSubsetting"), std::string::npos) << v201.body;
    EXPECT_NE(v201.body.find("locator=\"11\""), std::string::npos) << v201.body;
    // No subset is given here, so the unknown variable name alone has to be reported.
    const Response rangeField = m_service->Ask(
        "service=WCS&request=GetCoverage&version=2.0.1&coverageId=landsat&format=image/tiff&rangeSubset=wind");
    EXPECT_NE(rangeField.body.find("locator=\"wind\""), std::string::npos) << rangeField.body;
}

}  // namespace
}  // namespace imagedocs
