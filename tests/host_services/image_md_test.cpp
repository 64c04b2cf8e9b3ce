// The multidimensional information and the item catalog of image services, over a cube the test
// makes and the climatologies of the ferret data sets, checked against GDAL's own reads.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "host/com/safearray.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/services/image_class_ids.h"
#include "host/services/image_interfaces.h"
#include "host/services/image_md_cube.h"
#include "host/services/image_md_info.h"
#include "host/services/item_catalog.h"
#include "host/services/item_catalog_builder.h"
#include "host/services/item_catalog_where.h"
#include "host/services/service_objects.h"
#include "host/time/ole_date.h"
#include "sources/image_md_info.h"
#include "support/md_cube.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCoads = "/usr/share/ferret-vis/data/coads_climatology.cdf";
const fs::path kLevitus = "/usr/share/ferret-vis/data/levitus_climatology.cdf";

// Midnight of the day, as the day count the axes use: Date(2000, 1, 1) is 36526 and Date(2000, 2,
// 1) is 36557. The optional is dereferenced unchecked, so pass only days that exist in the
// calendar.
DATE Date(int year, int month, int day) { return *OleDateFromCalendar({year, month, day, 0, 0, 0}); }

std::string Text(IPropertySet* set, const char16_t* name) {
    zo::BString key(name);
    zo::Variant value;
    set->GetProperty(key.Get(), value.Out());
    return Utf16ToUtf8(value.Text());
}

// An absent property and one of another type than VT_R8 both give nullopt, which compares unequal
// to any number. So EXPECT_EQ(Number(...), 0) demands a property that is present, is a double and
// holds 0.
std::optional<double> Number(IPropertySet* set, const char16_t* name) {
    zo::BString key(name);
    zo::Variant value;
    if (FAILED(set->GetProperty(key.Get(), value.Out())) || value.Type() != VT_R8) return std::nullopt;
    return value.Get()->dblVal;
}

// As with Number, a wrong type gives nullopt, so comparing with false does not pass on an absent
// flag. The value is compared with VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
std::optional<bool> Flag(IPropertySet* set, const char16_t* name) {
    zo::BString key(name);
    zo::Variant value;
    if (FAILED(set->GetProperty(key.Get(), value.Out())) || value.Type() != VT_BOOL) return std::nullopt;
    return value.Get()->boolVal != VARIANT_FALSE;
}

// The list must not be null. The count starts at 0, so if get_Count leaves it untouched the result
// is an empty vector.
std::vector<double> Doubles(IDoubleList* list) {
    std::vector<double> values;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        double value = 0;
        list->get_Element(i, &value);
        values.push_back(value);
    }
    return values;
}

std::vector<std::string> Texts(IStringList* list) {
    std::vector<std::string> texts;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        // Declared inside the loop so that Out() starts from an empty string for each element.
        zo::BString text;
        list->get_Element(i, text.Out());
        texts.push_back(text.ToUtf8());
    }
    return texts;
}

// Reads the cube and wraps it in the COM object. The checks are EXPECT because ASSERT macros need
// a function returning void. After a failed read the result is a null pointer, so callers assert
// on it before they use it.
ComPtr<IMultidimensionalInfo> InfoOf(const fs::path& file) {
    std::string problem;
    std::shared_ptr<const MdCube> cube = ReadMdCube(file, problem);
    EXPECT_TRUE(cube) << problem;
    ComPtr<IMultidimensionalInfo> info;
    if (cube) {
        EXPECT_EQ(CreateMultidimensionalInfo(cube, info.Out()), S_OK);
    }
    return info;
}

// What the information object tells of one dimension. Entry i of ends closes the interval that
// entry i of values opens; ends stays empty when no list of upper ends is handed out.
struct DimensionFacts {
    std::vector<double> values, ends;
    ComPtr<IPropertySet> properties;
};

DimensionFacts FactsOf(IMultidimensionalInfo* info, const char16_t* variable, const char16_t* dimension) {
    DimensionFacts facts;
    zo::BString v(variable), d(dimension);
    ComPtr<IDoubleList> values, ends;
    // Both lists may come back null without stopping the function; the vectors then stay empty and
    // the caller's comparison of values shows the difference.
    EXPECT_EQ(info->GetDimensionValues(v.Get(), d.Get(), values.Out(), ends.Out()), S_OK);
    if (values) facts.values = Doubles(values.Get());
    if (ends) facts.ends = Doubles(ends.Get());
    EXPECT_EQ(info->GetDimensionProperties(v.Get(), d.Get(), facts.properties.Out()), S_OK);
    return facts;
}

// Every value's text names the value again, exactly.
void ExpectKeysRoundTrip(IMultidimensionalInfo* info, const char16_t* variable, const char16_t* dimension) {
    zo::BString v(variable), d(dimension);
    // The range is a member of a temporary; binding to it keeps the whole DimensionFacts alive for
    // the loop. With no values the loop checks nothing, so callers check the values themselves
    // first.
    for (double value : FactsOf(info, variable, dimension).values) {
        zo::BString text;
        ASSERT_EQ(info->GetValueText(v.Get(), d.Get(), value, text.Out()), S_OK);
        // Starts at -1 so that an output left unwritten is noticed: 0 would pass unseen for the
        // depth 0 of the test cube.
        double back = -1;
        ASSERT_EQ(info->GetDimensionValue(v.Get(), d.Get(), text.Get(), &back), S_OK) << text.ToUtf8();
        EXPECT_EQ(back, value) << text.ToUtf8();
    }
}

// GoogleTest makes a new fixture object for each test, so each one works on its own folder and a
// freshly written cube and may add files beside it.
class MdCubeTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = wcstest::MakeTempDir("md");
        cubeFile = folder / "cube.nc";
        wcstest::MakeMdCube(cubeFile);
    }
    // A member so that it can use cubeFile, and void so that it can use ASSERT macros. One test
    // runs it once for each way of selecting slices.
    void RenderSlices(bool withCatalog);
    fs::path folder, cubeFile;
};

TEST_F(MdCubeTest, PublishesVariablesWithStatisticsAndTheTimeAsStdTime) {
    ComPtr<IMultidimensionalInfo> info = InfoOf(cubeFile);
    ASSERT_TRUE(info);
    ComPtr<IStringList> names;
    ASSERT_EQ(info->get_VariableNames(names.Out()), S_OK);
    EXPECT_EQ(Texts(names.Get()), (std::vector<std::string>{"temp", "salt"}));

    // Statistics leave the fill value out.
    double low = 1e300, high = -1e300;
    // The expected range is gathered over all times and depths of temp, since the statistics
    // describe the variable and not one slice. The bounds start inverted, so the first valid cell
    // sets both. The comma expression keeps both updates under the fill value test.
    for (int t = 0; t < wcstest::kCubeTimes; ++t)
        for (int d = 0; d < wcstest::kCubeDepths; ++d)
            for (double cell : wcstest::ReadCubeSlice(cubeFile, "temp", t, d))
                if (cell != wcstest::kCubeFill) low = std::min(low, cell), high = std::max(high, cell);
    zo::BString temp(u"temp");
    ComPtr<IPropertySet> properties;
    ASSERT_EQ(info->GetVariableProperties(temp.Get(), properties.Out()), S_OK);
    EXPECT_EQ(Text(properties.Get(), RasterDB::c_name_MdInfo_Variable_Description), "Sea water temperature");
    EXPECT_EQ(Text(properties.Get(), RasterDB::c_name_MdInfo_Variable_Unit), "degC");
    zo::BString statisticsName(RasterDB::c_name_Variable_Statistics);
    zo::Variant statistics;
    ASSERT_EQ(properties->GetProperty(statisticsName.Get(), statistics.Out()), S_OK);
    // The type is asserted before parray is touched, because the union member is meaningful only
    // for an array. The elements are then read as doubles: the minimum first, the maximum second.
    ASSERT_EQ(statistics.Type(), VT_ARRAY | VT_R8);
    const auto* range = static_cast<const double*>(statistics.Get()->parray->pvData);
    EXPECT_DOUBLE_EQ(range[0], low);
    EXPECT_DOUBLE_EQ(range[1], high);
    zo::BString unknown(u"nothing");
    ComPtr<IPropertySet> none;
    // S_FALSE is a success code, so FAILED() does not catch an unknown variable. A caller has to
    // look at the returned pointer as well.
    EXPECT_EQ(info->GetVariableProperties(unknown.Get(), none.Out()), S_FALSE);
    EXPECT_FALSE(none);

    ComPtr<IStringList> dimensions;
    ASSERT_EQ(info->GetDimensionNames(temp.Get(), dimensions.Out()), S_OK);
    EXPECT_EQ(Texts(dimensions.Get()), (std::vector<std::string>{"StdTime", "depth"}));

    // The months start at their lower bounds and end at their upper ones.
    DimensionFacts time = FactsOf(info.Get(), u"temp", u"StdTime");
    // Each month's end is the start of the next, so the intervals join without a gap. A date on
    // the border, such as 2000-02-01, is the start of February and the end of January at once.
    EXPECT_EQ(time.values, (std::vector<double>{Date(2000, 1, 1), Date(2000, 2, 1), Date(2000, 3, 1)}));
    EXPECT_EQ(time.ends, (std::vector<double>{Date(2000, 2, 1), Date(2000, 3, 1), Date(2000, 4, 1)}));
    EXPECT_EQ(Flag(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_HasRanges), true);
    // January, February and March 2000 have 31, 29 and 31 days, so the steps differ and a reader
    // must not compute the dates from the interval.
    EXPECT_EQ(Flag(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals), false);
    EXPECT_EQ(Text(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_IntervalUnit), "Days");
    // The time axis is published as StdTime; this property keeps the name it has in the file,
    // which is needed to find the axis there again.
    EXPECT_EQ(Text(time.properties.Get(), kMdInfoDimensionSourceName), "time");
    const double interval = *Number(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Interval);
    const double span = *Number(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Maximum) -
                        *Number(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Minimum);
    // From the first start to the last one there are 60 days. A mean step of 30 gives 60 / 30 = 2
    // steps, hence three values; the 31 days of January would give 1 after truncation and lose a
    // month.
    EXPECT_EQ(std::trunc(span / interval), 2);  // a reader counting steps finds three values

    DimensionFacts depth = FactsOf(info.Get(), u"salt", u"depth");
    EXPECT_EQ(depth.values, (std::vector<double>{0, 10}));
    EXPECT_EQ(depth.ends, (std::vector<double>{10, 20}));
    // Here the layers 0 to 10 and 10 to 20 are equally thick, so the flag is true and the interval
    // of 10 describes the axis exactly.
    EXPECT_EQ(Flag(depth.properties.Get(), RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals), true);
    EXPECT_EQ(Number(depth.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Interval), 10);
    EXPECT_EQ(Text(depth.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Unit), "m");

    ExpectKeysRoundTrip(info.Get(), u"temp", u"StdTime");
    ExpectKeysRoundTrip(info.Get(), u"temp", u"depth");
    zo::BString stdTime(u"stdtime"), feb(u"2000-02-01T00:00:00Z");
    zo::BString empty(u"");
    double value = 0;
    // The time axis is found without regard to case, and an empty variable is the first one.
    ASSERT_EQ(info->GetDimensionValue(empty.Get(), stdTime.Get(), feb.Get(), &value), S_OK);
    EXPECT_EQ(value, Date(2000, 2, 1));
}

TEST_F(MdCubeTest, RefusesKeysThatNameNoValue) {
    ComPtr<IMultidimensionalInfo> info = InfoOf(cubeFile);
    ASSERT_TRUE(info);
    struct Case {
        const char16_t* dimension;
        const char16_t* key;
    };
    // The depth keys are not finite, overflow a double (1e999), are empty or carry text after the
    // number. The time keys are a day that does not exist, a time with an offset, and 36557, which
    // is the day count of 2000-02-01 and thus a value of the axis, but not written as a date. In
    // the last row the number is fine and the dimension is unknown.
    for (const Case& row : {Case{u"depth", u"nan"}, Case{u"depth", u"inf"}, Case{u"depth", u"-infinity"},
                            Case{u"depth", u"1e999"}, Case{u"depth", u""}, Case{u"depth", u"5 m"},
                            Case{u"StdTime", u"2000-02-30"}, Case{u"StdTime", u"2000-02-01T00:00:00+05:00"},
                            Case{u"StdTime", u"36557"}, Case{u"nodimension", u"1"}}) {
        zo::BString v(u"temp"), d(row.dimension), key(row.key);
        double value = 0;
        EXPECT_EQ(info->GetDimensionValue(v.Get(), d.Get(), key.Get(), &value), E_INVALIDARG)
            << Utf16ToUtf8(row.key);
    }
}

// One time step has no spacing: no interval, and no regular intervals to count steps by.
TEST_F(MdCubeTest, ASingleStepHasNoInterval) {
    const fs::path single = folder / "single.nc";
    // The second argument is the number of time steps, so the axis holds January 2000 alone.
    wcstest::MakeMdCube(single, 1);
    ComPtr<IMultidimensionalInfo> info = InfoOf(single);
    ASSERT_TRUE(info);
    DimensionFacts time = FactsOf(info.Get(), u"temp", u"StdTime");
    EXPECT_EQ(time.values, (std::vector<double>{Date(2000, 1, 1)}));
    EXPECT_EQ(time.ends, (std::vector<double>{Date(2000, 2, 1)}));
    // The property has to be present with the value 0, because Number gives nullopt for an absent
    // one. A reader that divides the span by the interval must test for 0 first.
    EXPECT_EQ(Number(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Interval), 0);
    EXPECT_EQ(Flag(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals), false);
    // Both come from the start of the step: the month ends on February 1, yet the maximum equals
    // the minimum.
    EXPECT_EQ(Number(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Minimum),
              Number(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Maximum));
}

TEST(CfTimeUnits, OnlyFixedUnitsOverTheGregorianCalendarNameDates) {
    struct Case {
        const char* units;
        const char* calendar;
        bool dated;
    };
    // A unit needs a fixed length, which months and years lack, and a reference date without an
    // offset. The standard calendar is Gregorian from 1582-10-15 on, so that day is accepted,
    // while 1500 and year 0 fall in its Julian part. An empty calendar is treated as the standard
    // one; noleap and 360_day count days that do not match real dates.
    for (const Case& row : {Case{"days since 2000-01-01", "", true}, Case{"hours since 1990-1-1 0:0:0", "gregorian", true},
                            Case{"seconds since 1970-01-01T00:00:00Z", "proleptic_gregorian", true},
                            Case{"minutes since 1582-10-15", "standard", true},
                            Case{"hour since 0000-01-01 00:00:00", "", false},
                            Case{"days since 1500-01-01", "standard", false}, Case{"days since 2000-01-01", "noleap", false},
                            Case{"days since 2000-01-01", "360_day", false}, Case{"months since 2000-01-01", "", false},
                            Case{"years since 2000-01-01", "", false}, Case{"days since 2000-01-01 +05:00", "", false},
                            Case{"days", "", false}})
        EXPECT_EQ(ParseCfTimeUnits(row.units, row.calendar).has_value(), row.dated) << row.units << " " << row.calendar;
    const CfTimeAxis hours = *ParseCfTimeUnits("hours since 2000-01-01 00:00:00", "");
    // 36 hours are one and a half days, so the result is noon of January 2: 36526 + 1.5 = 36527.5.
    // The next line takes the same value back to 36.
    EXPECT_EQ(*OleDateOfCfValue(hours, 36), Date(2000, 1, 2) + 0.5);
    EXPECT_DOUBLE_EQ(CfValueOfOleDate(hours, Date(2000, 1, 2) + 0.5), 36);
}

TEST(FerretCubes, TheClimatologiesArePublishedWithTheirAxes) {
    // Absent data sets fail the test instead of skipping it, so that a machine without them does
    // not pass unnoticed.
    ASSERT_TRUE(fs::exists(kCoads) && fs::exists(kLevitus)) << "scripts/install-deps.sh installs ferret-datasets";
    // GDAL opens nothing until its drivers are registered, and this test opens the file itself
    // further down. Calling it again in the same process does no harm.
    GDALAllRegister();
    ComPtr<IMultidimensionalInfo> coads = InfoOf(kCoads);
    ASSERT_TRUE(coads);
    ComPtr<IStringList> names;
    coads->get_VariableNames(names.Out());
    EXPECT_EQ(Texts(names.Get()), (std::vector<std::string>{"SST", "AIRT", "SPEH", "WSPD", "UWND", "VWND", "SLP"}));
    // Hours since year 0 of the standard calendar name no date: the axis keeps its own name
    // and values.
    DimensionFacts time = FactsOf(coads.Get(), u"SST", u"TIME");
    // Asserted before the comparison with GDAL's read, which is made for exactly 12 steps.
    ASSERT_EQ(time.values.size(), 12u);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(kCoads.c_str(), GDAL_OF_MULTIDIM_RASTER));
    auto timeArray = dataset->GetRootGroup()->OpenMDArray("TIME");
    std::vector<double> own(12);
    const GUInt64 start = 0;
    const size_t count = 12;
    // The null step and stride stand for GDAL's defaults: consecutive elements, packed without
    // gaps. The type passed is that of the buffer, so GDAL converts to double if the file stores
    // another type.
    timeArray->Read(&start, &count, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64), own.data());
    // Compared exactly, not within a tolerance, because the values serve as keys that must be
    // found again.
    EXPECT_EQ(time.values, own);
    EXPECT_EQ(Text(time.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Unit), "hour since 0000-01-01 00:00:00");
    ExpectKeysRoundTrip(coads.Get(), u"SST", u"TIME");
    zo::BString sst(u"SST");
    ComPtr<IPropertySet> properties;
    ASSERT_EQ(coads->GetVariableProperties(sst.Get(), properties.Out()), S_OK);
    EXPECT_EQ(Text(properties.Get(), RasterDB::c_name_MdInfo_Variable_Description), "SEA SURFACE TEMPERATURE");
    EXPECT_EQ(Text(properties.Get(), RasterDB::c_name_MdInfo_Variable_Unit), "Deg C");

    ComPtr<IMultidimensionalInfo> levitus = InfoOf(kLevitus);
    ASSERT_TRUE(levitus);
    ComPtr<IStringList> variables;
    levitus->get_VariableNames(variables.Out());
    ASSERT_FALSE(Texts(variables.Get()).empty());
    // The names are taken from the file instead of being written here. They are kept in strings of
    // their own because FactsOf gets plain pointers into them.
    const std::u16string first = Utf8ToUtf16(Texts(variables.Get()).front());
    ComPtr<IStringList> dimensions;
    zo::BString variable(first);
    ASSERT_EQ(levitus->GetDimensionNames(variable.Get(), dimensions.Out()), S_OK);
    // The horizontal axes are not listed as dimensions, and this climatology has no time steps, so
    // one name is left: the depth.
    ASSERT_EQ(Texts(dimensions.Get()).size(), 1u);
    const std::u16string depthName = Utf8ToUtf16(Texts(dimensions.Get()).front());
    DimensionFacts depth = FactsOf(levitus.Get(), first.c_str(), depthName.c_str());
    ASSERT_GT(depth.values.size(), 10u);
    EXPECT_TRUE(std::is_sorted(depth.values.begin(), depth.values.end()));
    // Irregular layers: no interval, so readers count the values.
    EXPECT_EQ(Flag(depth.properties.Get(), RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals), false);
    EXPECT_EQ(Number(depth.properties.Get(), RasterDB::c_name_MdInfo_Dimension_Interval), 0);
    ExpectKeysRoundTrip(levitus.Get(), first.c_str(), depthName.c_str());
}

// --- where clauses

ComPtr<IDimensionDefinition> Definition(const char16_t* variable, const char16_t* name,
                                        std::vector<std::pair<double, double>> values) {
    ComPtr<IDimensionDefinition> made;
    ZoCreateInstance(CLSID_DimensionDefinition, IDimensionDefinition::Iid, made.OutVoid());
    zo::BString v(variable), n(name);
    made->put_VariableName(v.Get());
    made->put_DimensionName(n.Get());
    // Without values the two lists are left unset instead of being set to empty ones.
    if (!values.empty()) {
        ComPtr<IDoubleList> lows, highs;
        ZoCreateInstance(CLSID_DoubleList, IDoubleList::Iid, lows.OutVoid());
        ZoCreateInstance(CLSID_DoubleList, IDoubleList::Iid, highs.OutVoid());
        // Both lists grow together, so entry i of one belongs to entry i of the other. A single
        // value is given as a pair with equal ends, such as {10, 10}.
        for (auto [low, high] : values) lows->Add(low), highs->Add(high);
        made->putref_Values(lows.Get());
        made->putref_UpperValues(highs.Get());
    }
    return made;
}

ComPtr<IMultidimensionalDefinition> Selection(std::vector<ComPtr<IDimensionDefinition>> dimensions) {
    ComPtr<IMultidimensionalDefinition> made;
    ZoCreateInstance(CLSID_MultidimensionalDefinition, IMultidimensionalDefinition::Iid, made.OutVoid());
    // The order of the definitions is kept, and the text of the where clause follows it.
    for (auto& dimension : dimensions) made->Add(dimension.Get());
    return made;
}

TEST(ItemWhereClause, GroupsTheSameDimensionAndRefusesUnboundedValues) {
    std::u16string where;
    // Two variables with the same dimension and one definition that names no variable: this shows
    // how terms are joined. Terms for the same dimension are joined with OR, different dimensions
    // with AND, and an empty variable name adds no condition on the variable.
    ASSERT_EQ(BuildItemWhereClause(Selection({Definition(u"temp", u"StdTime", {{36526, 36526}}),
                                              Definition(u"salt", u"StdTime", {{36526, 36526}}),
                                              Definition(u"", u"depth", {{0.1, 0.1}})})
                                       .Get(),
                                   where),
              S_OK);
    // An item matches when it starts no later than the upper value and ends after the lower one,
    // so its end is exclusive: January, 36526 to 36557, is not selected by 36557. The alternative
    // "start >= lower value" lets in items whose end equals their start. 0.1 is written with 17
    // digits so that parsing gives back the same double.
    EXPECT_EQ(Utf16ToUtf8(where),
              "((\"Variable\" = 'temp' AND \"StdTime\" <= 36526 AND (\"StdTime_End\" > 36526 OR \"StdTime\" >= 36526)) OR "
              "(\"Variable\" = 'salt' AND \"StdTime\" <= 36526 AND (\"StdTime_End\" > 36526 OR \"StdTime\" >= 36526))) AND "
              "((\"depth\" <= 0.10000000000000001 AND (\"depth_End\" > 0.10000000000000001 OR \"depth\" >= 0.10000000000000001)))");
    // Non-finite numbers have no literal the clause could carry, so the whole selection is
    // refused, even though the lower value of 0 is valid.
    for (double bad : {NAN, INFINITY, -INFINITY})
        EXPECT_EQ(BuildItemWhereClause(Selection({Definition(u"", u"depth", {{0, bad}})}).Get(), where), E_INVALIDARG);
    EXPECT_EQ(BuildItemWhereClause(nullptr, where), E_INVALIDARG);
}

TEST(ItemWhereClause, CompilesOnlyTheHostsFormOverKnownColumns) {
    // Only columns in this list may appear in a clause. "Path" is not among them, which is why the
    // first refused clause below fails in spite of its proper form.
    const std::vector<std::string> columns = {"Variable", "depth", "depth_End"};
    CompiledClause compiled;
    ASSERT_TRUE(CompileItemWhereClause(u"((\"Variable\" = 'it''s' AND \"depth\" <= 1e+2 AND \"depth_End\" >= -5))",
                                       columns, compiled));
    // Literals leave the text and become bound parameters, so the SQL holds nothing but known
    // columns, operators and placeholders. The values keep the order of the question marks: a
    // doubled quote becomes one, and 1e+2 becomes 100.
    EXPECT_EQ(compiled.sql, "((\"Variable\" = ? AND \"depth\" <= ? AND \"depth_End\" >= ?))");
    ASSERT_EQ(compiled.values.size(), 3u);
    EXPECT_EQ(std::get<std::string>(compiled.values[0]), "it's");
    EXPECT_EQ(std::get<double>(compiled.values[1]), 100);
    // Refused are unknown or unquoted columns, unbalanced parentheses, text after the clause,
    // numbers that are not finite, function calls, comparisons between columns or between
    // constants, other operators, a dangling AND and an open string. Nothing is repaired or cut
    // off; one such part refuses the whole clause.
    for (const char16_t* refused :
         {u"\"Path\" = 'x'", u"(\"depth\" <= 1", u"\"depth\" <= 1)", u"\"depth\" <= 1; DROP TABLE items",
          u"\"depth\" <= nan", u"\"depth\" <= inf", u"\"depth\" <= 1e999", u"\"depth\" <= 1 OR 1=1",
          u"\"depth\" <= abs(1)", u"\"depth\" <= \"depth_End\"", u"depth <= 1", u"\"depth\" LIKE 'a'",
          u"\"depth\" <= 1 AND", u"\"Variable\" = 'open"})
        EXPECT_FALSE(CompileItemWhereClause(refused, columns, compiled)) << Utf16ToUtf8(refused);
}

TEST(ItemWhereClause, ImagesAreCommaSeparatedPositiveIntegers) {
    std::vector<long long> ids;
    // Spaces after a comma are accepted, and the ids keep the order in which they are written.
    ASSERT_TRUE(ParseImageIds(u"3, 1,12", ids));
    EXPECT_EQ(ids, (std::vector<long long>{3, 1, 12}));
    // Empty entries, signs, fractions and other separators refuse the whole list. The last number
    // is larger than 9223372036854775807, the greatest 64-bit signed value, and must not wrap
    // around into another id.
    for (const char16_t* refused : {u"", u"0", u"-1", u"1,,2", u"1;2", u"1 OR 1=1", u"1.5", u"+1", u"1,",
                                    u"9999999999999999999"})
        EXPECT_FALSE(ParseImageIds(refused, ids)) << Utf16ToUtf8(refused);
}

// --- the catalog

std::vector<long long> Ids(const ItemCatalog& catalog, const CatalogSearch& search, HRESULT expected = S_OK) {
    std::vector<CatalogItem> items;
    // The result code is a parameter so that the same helper serves refused searches; those
    // callers also check that no ids come back.
    EXPECT_EQ(catalog.Search(search, items), expected);
    std::vector<long long> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

std::u16string Clause(std::vector<ComPtr<IDimensionDefinition>> dimensions) {
    std::u16string where;
    // The clause comes from the builder the host uses, so these searches check that the catalog
    // understands what the builder writes.
    EXPECT_EQ(BuildItemWhereClause(Selection(std::move(dimensions)).Get(), where), S_OK);
    return where;
}

TEST_F(MdCubeTest, CubeSlicesAreItemsWhoseBandsHoldTheSlicesGdalReads) {
    std::string problem;
    std::shared_ptr<const MdCube> cube = ReadMdCube(cubeFile, problem);
    ASSERT_TRUE(cube) << problem;
    ItemCatalogDefinition definition;
    // With this set and no items listed, the catalog is filled from the cube passed below, one
    // item for each variable, time and depth.
    definition.cubeSlices = true;
    std::unique_ptr<ItemCatalog> catalog;
    ASSERT_EQ(BuildItemCatalog(definition, cube.get(), catalog, problem), S_OK) << problem;
    EXPECT_EQ(catalog->Dimensions(), (std::vector<std::string>{"StdTime", "depth"}));

    for (const char* variable : {"temp", "salt"}) {
        for (int t = 0; t < wcstest::kCubeTimes; ++t) {
            for (int d = 0; d < wcstest::kCubeDepths; ++d) {
                // A slice anywhere inside the month and the layer selects that item alone.
                CatalogSearch search;
                // The tenth of the month and the middle of the layer are starts of no interval, so
                // the match depends on the stored ends. For t = 1 and d = 1 the search is for
                // February 10 at 15 m, which lies in February and in the layer from 10 to 20.
                search.where = Clause({Definition(Utf8ToUtf16(variable).c_str(), u"StdTime",
                                                  {{Date(2000, 1 + t, 10), Date(2000, 1 + t, 10)}}),
                                       Definition(Utf8ToUtf16(variable).c_str(), u"depth", {{d * 10 + 5., d * 10 + 5.}})});
                std::vector<CatalogItem> items;
                ASSERT_EQ(catalog->Search(search, items), S_OK);
                ASSERT_EQ(items.size(), 1u) << variable << " " << t << " " << d;
                // The item's path and band are opened through GDAL's classic raster interface,
                // while the cube itself is read as a multidimensional array. The item must lead to
                // the same pixels by this other way.
                GDALDatasetUniquePtr classic(GDALDataset::Open(items[0].path.c_str(), GDAL_OF_RASTER));
                ASSERT_TRUE(classic);
                std::vector<double> pixels(wcstest::kCubeRows * wcstest::kCubeColumns);
                ASSERT_EQ(classic->GetRasterBand(items[0].band)
                              ->RasterIO(GF_Read, 0, 0, wcstest::kCubeColumns, wcstest::kCubeRows, pixels.data(),
                                         wcstest::kCubeColumns, wcstest::kCubeRows, GDT_Float64, 0, 0, nullptr),
                          CE_None);
                // Whole slices are compared exactly, fill cells included, which also catches a
                // wrong band or flipped rows.
                EXPECT_EQ(pixels, wcstest::ReadCubeSlice(cubeFile, variable, t, d)) << variable << " " << t << " " << d;
                EXPECT_DOUBLE_EQ(items[0].xmin, 5);
                EXPECT_DOUBLE_EQ(items[0].ymax, 49);
            }
        }
    }

    // A whole month over both layers and variables; the images list narrows what the clause selects.
    CatalogSearch february;
    february.where = Clause({Definition(u"", u"StdTime", {{Date(2000, 2, 1), Date(2000, 2, 28)}})});
    const std::vector<long long> all = Ids(*catalog, february);
    // Two variables times two layers give four slices for the one month.
    EXPECT_EQ(all.size(), 4u);
    // Id 1 exists but is not a February slice, so only the second February item satisfies both
    // conditions. If the list were added to the clause's result instead of narrowing it, id 1
    // would come back too.
    february.images = Utf8ToUtf16(std::to_string(all[1]) + ",1");
    EXPECT_EQ(Ids(*catalog, february), (std::vector<long long>{all[1]}));
    february.images = u"1 OR 1=1";
    EXPECT_TRUE(Ids(*catalog, february, E_INVALIDARG).empty());
    CatalogSearch unknownColumn;
    // The form is the builder's own, but the column is not a dimension of the catalog, so the
    // search is refused instead of coming back empty.
    unknownColumn.where = u"((\"Path\" <= 1 AND \"Path_End\" >= 1))";
    EXPECT_TRUE(Ids(*catalog, unknownColumn, E_INVALIDARG).empty());
}

TEST_F(MdCubeTest, ListedFilesAreFoundByTimeAndFootprint) {
    // Three tiles side by side, each 1 x 1 degree, with acquisition dates.
    GDALAllRegister();
    ItemCatalogDefinition definition;
    for (int i = 0; i < 3; ++i) {
        const fs::path file = folder / ("tile" + std::to_string(i) + ".tif");
        GDALDatasetUniquePtr tile(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(file.c_str(), 2, 2, 1, GDT_Byte, nullptr));
        // Two pixels of 0.5 degrees make one degree: tile i covers x from 10 + i to 11 + i and y
        // from 49 to 50. The dataset closes at the end of each pass, so the file is complete
        // before the catalog reads its footprint.
        double gt[6] = {10.0 + i, 0.5, 0, 50, 0, -0.5};
        tile->SetGeoTransform(gt);
        ImageItemDefinition item;
        item.path = file;
        item.dimensions = {{"StdTime", "2001-0" + std::to_string(i + 1) + "-15T10:30:00Z"}};
        definition.items.push_back(item);
    }
    std::unique_ptr<ItemCatalog> catalog;
    std::string problem;
    ASSERT_EQ(BuildItemCatalog(definition, nullptr, catalog, problem), S_OK) << problem;

    struct Case {
        std::array<double, 4> box;
        FootprintRelation relation;
        std::vector<long long> ids;
    };
    // The tiles get ids 1 to 3 in the order listed. The box from 10.5 to 11.5 cuts tiles 1 and 2
    // but contains neither, so Within finds nothing. The box from 10.9 to 12.1 surrounds the
    // second tile, x 11 to 12, on all sides. Within therefore means the item inside the box, not
    // the box inside the item.
    for (const Case& row : {Case{{10.5, 49.5, 11.5, 49.8}, FootprintRelation::Intersects, {1, 2}},
                            Case{{10.5, 49.5, 11.5, 49.8}, FootprintRelation::Within, {}},
                            Case{{10.9, 48.9, 12.1, 50.1}, FootprintRelation::Within, {2}},
                            Case{{20, 40, 21, 41}, FootprintRelation::Intersects, {}}}) {
        CatalogSearch search;
        search.box = row.box;
        search.relation = row.relation;
        EXPECT_EQ(Ids(*catalog, search), row.ids) << row.box[0] << " " << static_cast<int>(row.relation);
    }
    CatalogSearch march;
    march.where = Clause({Definition(u"", u"StdTime", {{Date(2001, 3, 1), Date(2001, 3, 31)}})});
    EXPECT_EQ(Ids(*catalog, march), (std::vector<long long>{3}));
    CatalogSearch nan;
    // Comparisons with NaN are false, so a search that let it through could look like one without
    // matches. The caller has to get an error instead.
    nan.box = std::array<double, 4>{NAN, 0, 1, 1};
    EXPECT_TRUE(Ids(*catalog, nan, E_INVALIDARG).empty());

    // A catalog file written before is opened as it is, read-only.
    const fs::path stored = folder / "items.sqlite";
    std::vector<CatalogItem> items;
    // An empty search has no conditions and returns all items, which are then written to the new
    // file.
    ASSERT_EQ(catalog->Search({}, items), S_OK);
    ASSERT_EQ(ItemCatalog::Write(stored, catalog->Dimensions(), items, problem), S_OK) << problem;
    ItemCatalogDefinition existing;
    existing.file = stored;
    std::unique_ptr<ItemCatalog> reopened;
    ASSERT_EQ(BuildItemCatalog(existing, nullptr, reopened, problem), S_OK) << problem;
    EXPECT_EQ(Ids(*reopened, march), (std::vector<long long>{3}));
    // The catalog is destroyed before the check, since a removal of its file could happen at that
    // point.
    reopened.reset();
    EXPECT_TRUE(fs::exists(stored));  // a file named in the configuration stays
}

TEST(ItemCatalogFile, AFileWithoutTheCatalogTablesIsRefused) {
    const fs::path folder = wcstest::MakeTempDir("items");
    const fs::path other = folder / "other.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    // The file is a valid database with an unrelated table, so the refusal comes from its content
    // and not from its format. It is closed before the catalog opens it.
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::unique_ptr<ItemCatalog> catalog;
    std::string problem;
    EXPECT_EQ(ItemCatalog::Open(other, false, catalog, problem), E_FAIL);
    EXPECT_NE(problem.find("no item catalog"), std::string::npos);
}

// --- the image service

// The raw floats the service renders for a where clause over an extent in EPSG:4326.
std::vector<float> RenderSelection(IServerObject* serverObject, BSTR where, std::array<double, 4> box, LONG width,
                                   LONG height) {
    ComPtr<IMosaicRule> rule;
    ZoCreateInstance(CLSID_MosaicRule, IMosaicRule::Iid, rule.OutVoid());
    rule->put_WhereClause(where);
    ComPtr<IImageRequest> request;
    ZoCreateInstance(CLSID_ImageRequest, IImageRequest::Iid, request.OutVoid());
    ComPtr<ISpatialReference> wgs84;
    CreateSpatialReferenceByCode(4326, wgs84.Out());
    ComPtr<IEnvelope> extent;
    CreateEnvelope(box[0], box[1], box[2], box[3], wgs84.Get(), extent.Out());
    request->putref_Extent(extent.Get());
    request->putref_SpatialReference(wgs84.Get());
    request->put_Width(width);
    request->put_Height(height);
    zo::BString none(u"none");
    // This format delivers the pixels as plain bytes without an image encoding, which is why they
    // can be read as floats below.
    request->put_FormatName(none.Get());
    request->putref_MosaicRule(rule.Get());
    SAFEARRAY* bytes = nullptr;
    EXPECT_EQ(ComPtr<IServerObject>(serverObject).As<IImageServiceExport>()->ExportImage(request.Get(), &bytes), S_OK);
    // The function returns a value and cannot use ASSERT, so a failed export gives an empty
    // vector; the size check in the callers then stops the test.
    if (bytes == nullptr) return {};
    const auto* floats = static_cast<const float*>(bytes->pvData);
    // The array counts bytes, so its length is divided by the size of a float: 180 x 90 pixels
    // arrive as 64800 bytes and make 16200 values. They are copied out before the array is
    // destroyed.
    std::vector<float> values(floats, floats + bytes->rgsabound[0].cElements / sizeof(float));
    SafeArrayDestroy(bytes);
    return values;
}


// With the slices as its item catalog, and without a catalog (the selection then goes straight
// to the cube's slices).
TEST_F(MdCubeTest, AnImageServiceOverTheCubeRendersTheSelectedSlice) {
    for (bool withCatalog : {true, false}) {
        SCOPED_TRACE(withCatalog ? "with catalog" : "without catalog");
        RenderSlices(withCatalog);
    }
}

void MdCubeTest::RenderSlices(bool withCatalog) {
    ImageServiceDefinition definition;
    definition.multidimensional = cubeFile;
    definition.catalog.cubeSlices = withCatalog;
    ComPtr<IServerObject> serverObject;
    ASSERT_EQ(CreateImageServerObject(u"cube", definition, {u"/out", u"/output"}, serverObject.Out()), S_OK);
    ComPtr<IImageServiceData> data = serverObject.As<IImageServiceData>();
    ComPtr<IMultidimensionalInfo> info;
    ASSERT_EQ(data->get_MultidimensionalInfo(info.Out()), S_OK);
    ASSERT_TRUE(info);
    ComPtr<IUnknown> tableObject;
    // The call succeeds in both cases; without a catalog it hands out a null table, and that is
    // what the next assertion tells apart.
    ASSERT_EQ(serverObject.As<IImageServiceItemCatalog>()->get_Table(tableObject.Out()), S_OK);
    ComPtr<IImageItemTable> table = tableObject.As<IImageItemTable>();
    ASSERT_EQ(static_cast<bool>(table), withCatalog);

    struct Case {
        const char16_t* variable;
        int time, depth;
    };
    for (const Case& row : {Case{u"temp", 1, 0}, Case{u"salt", 2, 1}, Case{u"temp", 0, 1}}) {
        ComPtr<IMultidimensionalDefinition> selection =
            Selection({Definition(row.variable, u"StdTime", {{Date(2000, 1 + row.time, 1), Date(2000, 1 + row.time, 1)}}),
                       Definition(row.variable, u"depth", {{row.depth * 10., row.depth * 10.}})});
        zo::BString where;
        ASSERT_EQ(RasterUtil::ConstructQueryExpression(selection.Get(), nullptr, nullptr, nullptr, where.Out()), S_OK);
        if (table) {
            ComPtr<ILongList> ids;
            ASSERT_EQ(table->Search(where.Get(), nullptr, VARIANT_FALSE, 0, 0, 0, 0, VARIANT_FALSE, ids.Out()), S_OK);
            LONG count = 0;
            ids->get_Count(&count);
            // Exactly one item may match, or the rendered pixels could be a mixture of slices.
            EXPECT_EQ(count, 1);
        }

        // The extent is that of the cube and the size is its number of columns and rows, so one
        // output pixel falls on one cell and the values can be compared without resampling.
        const std::vector<float> rendered =
            RenderSelection(serverObject.Get(), where.Get(), {5, 45, 10, 49}, wcstest::kCubeColumns, wcstest::kCubeRows);
        const std::vector<double> expected =
            wcstest::ReadCubeSlice(cubeFile, Utf16ToUtf8(row.variable), row.time, row.depth);
        // Asserted first because the loop indexes both vectors. The service delivers floats, so
        // the expected doubles are narrowed in the same way before the comparison.
        ASSERT_EQ(rendered.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(rendered[i], static_cast<float>(expected[i])) << Utf16ToUtf8(row.variable) << " " << i;
    }
}

// A month of the climatology, rendered over its own grid, holds what GDAL reads of that step
// (the file's rows run from the south).
TEST(FerretCubes, AServiceOverTheClimatologyRendersTheSelectedMonth) {
    ASSERT_TRUE(fs::exists(kCoads)) << "scripts/install-deps.sh installs ferret-datasets";
    ImageServiceDefinition definition;
    definition.multidimensional = kCoads;
    definition.crs = "EPSG:4326";
    definition.catalog.cubeSlices = true;
    ComPtr<IServerObject> serverObject;
    ASSERT_EQ(CreateImageServerObject(u"coads", definition, {u"/out", u"/output"}, serverObject.Out()), S_OK);
    ComPtr<IMultidimensionalInfo> info;
    serverObject.As<IImageServiceData>()->get_MultidimensionalInfo(info.Out());
    ASSERT_TRUE(info);
    const std::vector<double> months = FactsOf(info.Get(), u"AIRT", u"TIME").values;
    ASSERT_EQ(months.size(), 12u);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(kCoads.c_str(), GDAL_OF_MULTIDIM_RASTER));
    auto airt = dataset->GetRootGroup()->OpenMDArray("AIRT");
    // The first, a middle and the last step, which would show an offset of one at either end of
    // the axis.
    for (size_t month : {0u, 6u, 11u}) {
        zo::BString where;
        ComPtr<IMultidimensionalDefinition> selection =
            Selection({Definition(u"AIRT", u"TIME", {{months[month], months[month]}})});
        ASSERT_EQ(RasterUtil::ConstructQueryExpression(selection.Get(), nullptr, nullptr, nullptr, where.Out()), S_OK);
        // 360 degrees over 180 columns and 180 degrees over 90 rows give cells of 2 degrees, the
        // file's own grid. Its longitudes run from 20 to 380, so the extent goes past 180 on
        // purpose.
        const std::vector<float> rendered = RenderSelection(serverObject.Get(), where.Get(), {20, -90, 380, 90}, 180, 90);
        std::vector<float> own(90 * 180);
        // The array is ordered by time, row and column; one whole grid is read at the chosen
        // month.
        const GUInt64 start[] = {month, 0, 0};
        const size_t count[] = {1, 90, 180};
        ASSERT_TRUE(airt->Read(start, count, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float32), own.data()));
        ASSERT_EQ(rendered.size(), own.size());
        size_t differing = 0;
        // The rendering starts in the north, the file in the south, so row 0 is compared with row
        // 89, whose cells begin at 89 * 180 = 16020. Differences are counted to get one message
        // per month instead of up to 16200.
        for (size_t row = 0; row < 90; ++row)
            for (size_t column = 0; column < 180; ++column)
                differing += rendered[row * 180 + column] != own[(89 - row) * 180 + column];
        EXPECT_EQ(differing, 0u) << "month " << month;
    }
}

// The extension reads the cube's variables and dimensions as the host holds them: both sides
// have their own types for them, and one program holds both.
TEST_F(MdCubeTest, TheExtensionReadsTheVariablesAndDimensionsTheHostHolds) {
    std::string problem;
    std::shared_ptr<const MdCube> cube = ReadMdCube(cubeFile, problem);
    ASSERT_TRUE(cube) << problem;
    ComPtr<IMultidimensionalInfo> info;
    ASSERT_EQ(CreateMultidimensionalInfo(cube, info.Out()), S_OK);
    const std::vector<MdVariable> read = ReadMdVariables(info.Get());
    // The sizes are asserted before the loops because the same index is used on both sides;
    // variables and dimensions must also come in the same order.
    ASSERT_EQ(read.size(), cube->variables.size());
    for (std::size_t v = 0; v < read.size(); ++v) {
        const CubeVariable& held = cube->variables[v];
        EXPECT_EQ(Utf16ToUtf8(read[v].name), held.name);
        ASSERT_EQ(read[v].dimensions.size(), held.dimensions.size()) << held.name;
        for (std::size_t d = 0; d < held.dimensions.size(); ++d) {
            // A variable holds only the names of its dimensions; the values are kept once in the
            // cube and looked up by name. A name without an entry gives null, hence the assertion
            // before it is used.
            const CubeDimension* dimension = cube->FindDimension(held.dimensions[d]);
            ASSERT_NE(dimension, nullptr) << held.dimensions[d];
            EXPECT_EQ(Utf16ToUtf8(read[v].dimensions[d].name), dimension->name);
            EXPECT_EQ(read[v].dimensions[d].values, dimension->values) << dimension->name;
        }
    }
}

}  // namespace
