/*
 * Turns a selection on a cube into a NetCDF file. SelectFromCube works on the cube already in
 * memory, with its published names and dates, and reduces the selection to variables and one run
 * of indexes for each narrowed dimension. CubeWriter then opens the cube's file again and turns
 * those indexes into the file's own coordinates, so dates never have to be converted back. It
 * builds GDAL's arguments and estimates the answer's size in the same walk, and starts the
 * translation only when the size is within the export limit. Opening, measuring and translating
 * happen under one lock shared by all writers.
 */
#include "host/services/image_md_export.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "host/com/com_guard.h"
#include "host/core/host_settings.h"
#include "host/core/zo_string.h"
#include "host/raster/gdal_support.h"
#include "host/services/double_list_values.h"
#include "host/services/image_interfaces.h"

namespace {

// Logs the detail and gives the code back, so a check can refuse in a single return statement.
HRESULT Refuse(const std::string& detail) {
    return LogHostFailure("NetCDF answer of a cube", detail, E_INVALIDARG);
}

// A name that reads back as itself in GDAL's option texts ("-array name", "-subset name(a,b)").
bool IsPlainName(std::string_view name) {
    if (name.empty()) return false;
    // The cast keeps bytes above 0x7F, as in UTF-8 names, from counting as negative and so as
    // control characters.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view(",=()[]").find(c) != std::string_view::npos)
            return false;
    return true;
}

// Only the time axis is matched without regard to case: "stdtime" finds "StdTime", while other
// names must match exactly.
const CubeDimension* DimensionNamed(const MdCube& cube, std::string_view name) {
    return IsStdTime(name) ? cube.FindDimension(kStdTimeName) : cube.FindDimension(name);
}

bool HasDimension(const CubeVariable& variable, std::string_view name) {
    return std::find(variable.dimensions.begin(), variable.dimensions.end(), name) !=
           variable.dimensions.end();
}

// The selected values of each dimension the selection names, as one flag per value.
struct Marks {
    // Points into the cube, which must outlive the marks. The flags follow the order of the
    // dimension's values, so a flag's position is also the index in the file.
    const CubeDimension* dimension = nullptr;
    std::vector<bool> selected;
};

// Flags are only ever set, so several pairs add up to their union. For the pair (10, 20) the range
// [0, 10) is left out, because it ends where the pair starts, and [10, 20) is taken. A single
// value 5 is taken by (5, 5) through v >= low, as its end is not above low.
void Mark(const CubeDimension& dimension, double low, double high, std::vector<bool>& selected) {
    for (std::size_t i = 0; i < dimension.values.size(); ++i) {
        const double v = dimension.values[i];
        const double e = dimension.rangeEnds[i];
        if (v <= high && (e > low || v >= low)) selected[i] = true;
    }
}

}  // namespace

HRESULT SelectFromCube(const MdCube& cube, IUnknown* selection, CubeSelection& taken) {
    taken = CubeSelection();
    // One flag for each of the cube's variables, so the result keeps the cube's order and holds a
    // variable once, however often the selection names it.
    std::vector<bool> named(cube.variables.size(), false);
    bool anyNamed = false;
    std::vector<Marks> marks;
    if (selection != nullptr) {
        ComPtr<IMultidimensionalDefinition> definition;
        if (FAILED(QueryInterfaceAs(selection, definition.Out())) || !definition)
            return Refuse("not a selection");
        LONG count = 0;
        definition->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IDimensionDefinition> item;
            if (FAILED(definition->get_Element(i, item.Out())) || !item)
                return Refuse("an empty selection entry");
            zo::BString variableText, dimensionText;
            item->get_VariableName(variableText.Out());
            item->get_DimensionName(dimensionText.Out());
            const std::string variableName = variableText.ToUtf8(),
                              dimensionName = dimensionText.ToUtf8();
            const CubeVariable* variable = nullptr;
            if (!variableName.empty()) {
                variable = cube.FindVariable(variableName);
                if (variable == nullptr) return Refuse("the cube has no variable " + variableName);
                // FindVariable returns a pointer into this vector, so the difference is the
                // variable's index.
                named[static_cast<std::size_t>(variable - cube.variables.data())] = true;
                anyNamed = true;
            }
            // An entry may name just a variable, which takes it without narrowing anything. An
            // entry with just a dimension applies to whichever variables have it.
            if (dimensionName.empty()) continue;
            const CubeDimension* dimension = DimensionNamed(cube, dimensionName);
            if (dimension == nullptr ||
                (variable != nullptr && !HasDimension(*variable, dimension->name)))
                return Refuse("the cube has no dimension " + dimensionName +
                              (variable ? " in " + variable->name : ""));
            ComPtr<IDoubleList> lows, highs;
            item->get_Values(lows.Out());
            item->get_UpperValues(highs.Out());
            const std::vector<double> low = DoubleListValues(lows.Get()), high = DoubleListValues(highs.Get());
            // A dimension named without values is not narrowed.
            if (low.empty()) continue;
            // Marks are kept by dimension, not by variable: values given for one variable narrow
            // that dimension for the other selected variables too. Entries on the same dimension
            // add to the same flags.
            auto found = std::find_if(marks.begin(), marks.end(),
                                      [&](const Marks& m) { return m.dimension == dimension; });
            if (found == marks.end()) {
                marks.push_back({dimension, std::vector<bool>(dimension->values.size(), false)});
                found = marks.end() - 1;
            }
            // A low value without a partner stands for itself: lows 1 and 5 with the single high 3
            // give the pairs (1, 3) and (5, 5).
            for (std::size_t k = 0; k < low.size(); ++k) {
                const double upper = k < high.size() ? high[k] : low[k];
                if (!std::isfinite(low[k]) || !std::isfinite(upper))
                    return Refuse("a bound that is not finite");
                Mark(*dimension, low[k], upper, found->selected);
            }
        }
    }
    for (std::size_t i = 0; i < cube.variables.size(); ++i)
        if (!anyNamed || named[i]) taken.variables.push_back(cube.variables[i].name);

    // Runs are built only once the variables are settled. A dimension that no taken variable has
    // is passed over before the checks below, so an empty or broken choice on it refuses nothing.
    for (const Marks& mark : marks) {
        bool used = false;
        for (const std::string& name : taken.variables)
            used = used || HasDimension(*cube.FindVariable(name), mark.dimension->name);
        if (!used) continue;
        const auto first = std::find(mark.selected.begin(), mark.selected.end(), true);
        if (first == mark.selected.end())
            return Refuse("no value of " + mark.dimension->name + " is selected");
        // The end is one past the run: flags 0 1 1 0 0 give first 1, end 3 and last 2. A set flag
        // after the end, as in 0 1 0 1, is refused, because a dimension gets a single "-subset"
        // interval and that would take in the gap.
        const auto end = std::find(first, mark.selected.end(), false);
        if (std::find(end, mark.selected.end(), true) != mark.selected.end())
            return Refuse("the values of " + mark.dimension->name + " selected are not one run");
        CubeSelection::Run run;
        run.sourceName = mark.dimension->sourceName;
        run.first = static_cast<std::size_t>(first - mark.selected.begin());
        run.last = static_cast<std::size_t>(end - mark.selected.begin()) - 1;
        // A full dimension gets no run, so it can be written even when it has no coordinates to
        // narrow by.
        if (run.first == 0 && run.last + 1 == mark.selected.size())
            continue;  // the whole dimension
        taken.runs.push_back(std::move(run));
    }
    return S_OK;
}

namespace {

// Seventeen significant digits bring a double back exactly. A shorter text could shift a bound
// past the coordinate it was taken from and lose that cell.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Gives the coordinates as the file holds them. A null array, one without exactly one dimension or
// a failed read gives an empty vector, which callers take as having no coordinates.
std::vector<double> Read(const std::shared_ptr<GDALMDArray>& array) {
    if (!array || array->GetDimensionCount() != 1) return {};
    std::vector<double> values(static_cast<std::size_t>(array->GetDimensions()[0]->GetSize()));
    const GUInt64 start = 0;
    const std::size_t count = values.size();
    if (!array->Read(&start, &count, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64),
                     values.data()))
        return {};
    return values;
}

// The translation's arguments and the bytes the answer's values take.
struct Translation {
    // The size is a double so that multiplying large dimensions cannot wrap around and slip under
    // the limit.
    CPLStringList arguments;
    double bytes = 0;
};

// Shares ownership of the cube, so the cube lives at least as long as the writer.
class CubeWriter final : public ComObject<ICubeWriter> {
  public:
    explicit CubeWriter(std::shared_ptr<const MdCube> cube) : m_cube(std::move(cube)) {}

    HRESULT WriteCube(IUnknown* selection, const CubeWindow& window,
                      const std::string& path) override {
        return GuardComCall([&]() -> HRESULT {
            if (path.empty()) return E_INVALIDARG;
            CubeSelection taken;
            // The selection needs only the cube in memory, so a bad one is refused before waiting
            // for the lock or opening the file.
            HRESULT hr = SelectFromCube(*m_cube, selection, taken);
            if (FAILED(hr)) return hr;
            EnsureGdalRegistered();
            // GDAL 3.6's multidimensional translation of netCDF takes its locks in an order that
            // deadlocks two translations at once; netCDF access is serialised by GDAL anyway.
            static std::mutex translating;
            // Declared before the dataset, and so released after it: locals are destroyed in
            // reverse order, which keeps the closing of the source under the lock as well.
            std::lock_guard<std::mutex> one(translating);
            GdalErrorCapture capture;
            GDALDatasetUniquePtr source(GDALDataset::Open(
                m_cube->path.string().c_str(), GDAL_OF_MULTIDIM_RASTER | GDAL_OF_READONLY));
            std::shared_ptr<GDALGroup> root = source ? source->GetRootGroup() : nullptr;
            if (!root)
                return LogHostFailure("NetCDF answer of a cube",
                                      "cannot open " + m_cube->path.string());
            Translation translation;
            hr = Arguments(*root, taken, window, translation);
            if (FAILED(hr)) return hr;
            // Written as a negated <= so that a size that is not a number would be refused too.
            if (!(translation.bytes <= static_cast<double>(GetExportSizeLimit())))
                return LogHostFailure("NetCDF answer of a cube",
                                      "the answer exceeds the export size limit", E_OUTOFMEMORY);
            return Translate(*source, translation.arguments, path);
        });
    }

  private:
    // Walks the selected variables once, adding their "-array" options, collecting the subsets and
    // summing the bytes. Names are checked before they go into an option text, where a bracket or
    // comma would change the meaning.
    HRESULT Arguments(GDALGroup& root, const CubeSelection& taken, const CubeWindow& window,
                      Translation& translation) const {
        CPLStringList& arguments = translation.arguments;
        arguments.AddString("-of");
        arguments.AddString("netCDF");
        std::vector<std::string> subsets;
        // Variables often share dimensions, so the same subset comes up again for each of them.
        // Equal texts are added once.
        auto addSubset = [&](const std::string& name, double low, double high) {
            const std::string text = name + "(" + Number(low) + "," + Number(high) + ")";
            if (std::find(subsets.begin(), subsets.end(), text) == subsets.end())
                subsets.push_back(text);
        };
        for (const std::string& name : taken.variables) {
            std::shared_ptr<GDALMDArray> array = root.OpenMDArray(name);
            if (!array || array->GetDimensionCount() < 2 || !IsPlainName(name))
                return Refuse("variable " + name + " cannot be written");
            arguments.AddString("-array");
            arguments.AddString(name.c_str());
            const auto& dimensions = array->GetDimensions();
            const std::size_t count = dimensions.size();
            double cells = 1;
            for (std::size_t i = 0; i < count; ++i) {
                const GDALDimension& dimension = *dimensions[i];
                const std::string dimensionName = dimension.GetName();
                if (!IsPlainName(dimensionName))
                    return Refuse("dimension " + dimensionName + " cannot be written");
                const std::vector<double> coordinates = Read(dimension.GetIndexingVariable());
                if (i + 2 >= count) {
                    // x (the last dimension) and y: the cells whose centres lie in the window.
                    const double low = i + 1 == count ? window.xmin : window.ymin;
                    const double high = i + 1 == count ? window.xmax : window.ymax;
                    // The window is compared with coordinates, so x and y cannot do without them,
                    // even when the window would cover the whole grid.
                    if (coordinates.empty())
                        return Refuse("dimension " + dimensionName + " has no coordinates");
                    const auto inside =
                        std::count_if(coordinates.begin(), coordinates.end(),
                                      [&](double c) { return low <= c && c <= high; });
                    // Counting the cells here refuses an empty window with a clear message before
                    // any file is made. The count also feeds the size estimate.
                    if (inside == 0) return Refuse("the window holds no cell of " + dimensionName);
                    cells *= static_cast<double>(inside);
                    addSubset(dimensionName, low, high);
                    continue;
                }
                // Runs carry the source name, since the published one may be "StdTime", which the
                // file need not know.
                const auto run = std::find_if(
                    taken.runs.begin(), taken.runs.end(),
                    [&](const CubeSelection::Run& r) { return r.sourceName == dimensionName; });
                if (run == taken.runs.end()) {
                    cells *= static_cast<double>(dimension.GetSize());
                    continue;
                }
                // This also catches missing coordinates, whose size is zero, and guards the two
                // lookups below.
                if (run->last >= coordinates.size())
                    return Refuse("dimension " + dimensionName +
                                  " cannot be narrowed without coordinates");
                // Both ends are included: first 3 and last 5 make three values.
                cells *= static_cast<double>(run->last - run->first + 1);
                // The first and last value selected, as the cube holds them: a run of one value
                // keeps its dimension (of length 1) and its coordinate.
                const double a = coordinates[run->first], b = coordinates[run->last];
                // On a descending axis the first value is the larger: 50 and 40 become the
                // interval (40, 50).
                addSubset(dimensionName, std::min(a, b), std::max(a, b));
            }
            // Counts the array values uncompressed, without coordinates: 12 steps of 100 x 200
            // cells at 4 bytes come to 960,000 bytes.
            translation.bytes += cells * static_cast<double>(array->GetDataType().GetSize());
        }
        for (const std::string& subset : subsets) {
            arguments.AddString("-subset");
            arguments.AddString(subset.c_str());
        }
        return S_OK;
    }

    static HRESULT Translate(GDALDataset& source, const CPLStringList& arguments,
                             const std::string& path) {
        GdalErrorCapture capture;
        // GDAL's C interface takes a plain char**, hence the cast. The options are freed right
        // after the translation, whether or not it succeeded.
        GDALMultiDimTranslateOptions* options =
            GDALMultiDimTranslateOptionsNew(const_cast<char**>(arguments.List()), nullptr);
        if (options == nullptr)
            return LogHostFailure("NetCDF answer of a cube", capture.LastError());
        GDALDatasetH sources[] = {GDALDataset::ToHandle(&source)};
        int usageError = FALSE;
        GDALDatasetH written =
            GDALMultiDimTranslate(path.c_str(), nullptr, 1, sources, options, &usageError);
        GDALMultiDimTranslateOptionsFree(options);
        // Closing writes the file out; a failure on the way leaves nothing behind.
        if (written != nullptr) GDALClose(written);
        // A returned dataset is not enough, as an error may turn up only when closing writes the
        // data out. VSIUnlink also works on paths in GDAL's virtual file systems, where a plain
        // file removal would not.
        if (written == nullptr || !capture.LastError().empty()) {
            VSIUnlink(path.c_str());
            return LogHostFailure("NetCDF answer of a cube", capture.LastError().empty()
                                                                 ? "not written"
                                                                 : capture.LastError());
        }
        return S_OK;
    }

    std::shared_ptr<const MdCube> m_cube;
};

}  // namespace

// A null cube gives a null interface, so CubeWriter can use its cube without checking it.
ComPtr<ICubeWriter> MakeCubeWriter(std::shared_ptr<const MdCube> cube) {
    if (!cube) return {};
    return MakeComInterface<ICubeWriter, CubeWriter>(std::move(cube));
}
