#include "support/md_cube.h"

#include <gdal_priv.h>

#include <stdexcept>

namespace wcstest {

namespace {

void TextAttribute(GDALIHasAttribute& target, const char* name, const std::string& text) {
    auto attribute = target.CreateAttribute(name, {}, GDALExtendedDataType::CreateString());
    if (!attribute || !attribute->Write(text.c_str())) throw std::runtime_error(std::string("attribute ") + name);
}

std::shared_ptr<GDALMDArray> Array(GDALGroup& root, const std::string& name,
                                   const std::vector<std::shared_ptr<GDALDimension>>& dimensions,
                                   const std::vector<double>& values) {
    auto array = root.CreateMDArray(name, dimensions, GDALExtendedDataType::Create(GDT_Float64));
    if (!array) throw std::runtime_error("array " + name);
    std::vector<GUInt64> start(dimensions.size(), 0);
    std::vector<size_t> count;
    for (const auto& dimension : dimensions) count.push_back(static_cast<size_t>(dimension->GetSize()));
    if (!array->Write(start.data(), count.data(), nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64),
                      values.data()))
        throw std::runtime_error("values of " + name);
    return array;
}

// A new multidimensional netCDF file, ready for its dimensions and arrays.
GDALDatasetUniquePtr CreateCubeFile(const std::filesystem::path& file) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
    if (driver == nullptr) throw std::runtime_error("GDAL has no netCDF driver");
    GDALDatasetUniquePtr dataset(driver->CreateMultiDimensional(file.string().c_str(), nullptr, nullptr));
    if (!dataset) throw std::runtime_error("cannot create " + file.string());
    return dataset;
}

}  // namespace

double CubeTemp(int time, int depth, int row, int column) {
    if (time == 1 && depth == 0 && row == 0 && column == 0) return kCubeFill;
    return time * 100 + depth * 10 + row + column * 0.25;
}

void MakeMdCube(const std::filesystem::path& file, int times) {
    GDALDatasetUniquePtr dataset = CreateCubeFile(file);
    auto root = dataset->GetRootGroup();
    auto time = root->CreateDimension("time", GDAL_DIM_TYPE_TEMPORAL, "", static_cast<GUInt64>(times));
    auto depth = root->CreateDimension("depth", GDAL_DIM_TYPE_VERTICAL, "", kCubeDepths);
    auto lat = root->CreateDimension("lat", GDAL_DIM_TYPE_HORIZONTAL_Y, "", kCubeRows);
    auto lon = root->CreateDimension("lon", GDAL_DIM_TYPE_HORIZONTAL_X, "", kCubeColumns);
    auto nv = root->CreateDimension("nv", "", "", 2);

    const std::vector<double> middles = {15, 45, 75}, months = {0, 31, 31, 60, 60, 91};
    auto timeArray = Array(*root, "time", {time}, {middles.begin(), middles.begin() + times});
    TextAttribute(*timeArray, "units", "days since 2000-01-01 00:00:00");
    TextAttribute(*timeArray, "calendar", "standard");
    TextAttribute(*timeArray, "bounds", "time_bnds");
    Array(*root, "time_bnds", {time, nv}, {months.begin(), months.begin() + 2 * times});
    auto depthArray = Array(*root, "depth", {depth}, {5, 15});
    TextAttribute(*depthArray, "units", "m");
    TextAttribute(*depthArray, "positive", "down");
    TextAttribute(*depthArray, "bounds", "depth_bnds");
    Array(*root, "depth_bnds", {depth, nv}, {0, 10, 10, 20});
    auto latArray = Array(*root, "lat", {lat}, {48.5, 47.5, 46.5, 45.5});
    TextAttribute(*latArray, "units", "degrees_north");
    TextAttribute(*latArray, "standard_name", "latitude");
    TextAttribute(*latArray, "bounds", "lat_bnds");
    Array(*root, "lat_bnds", {lat, nv}, {49, 48, 48, 47, 47, 46, 46, 45});
    auto lonArray = Array(*root, "lon", {lon}, {5.5, 6.5, 7.5, 8.5, 9.5});
    TextAttribute(*lonArray, "units", "degrees_east");
    TextAttribute(*lonArray, "standard_name", "longitude");

    std::vector<double> temp, salt;
    for (int t = 0; t < times; ++t)
        for (int d = 0; d < kCubeDepths; ++d)
            for (int r = 0; r < kCubeRows; ++r)
                for (int c = 0; c < kCubeColumns; ++c) {
                    temp.push_back(CubeTemp(t, d, r, c));
                    salt.push_back(30 + (t * 100 + d * 10 + r + c * 0.25) / 100);
                }
    auto tempArray = root->CreateMDArray("temp", {time, depth, lat, lon}, GDALExtendedDataType::Create(GDT_Float32));
    if (!tempArray) throw std::runtime_error("array temp");
    tempArray->SetNoDataValue(kCubeFill);
    std::vector<GUInt64> start(4, 0);
    std::vector<size_t> count = {static_cast<size_t>(times), kCubeDepths, kCubeRows, kCubeColumns};
    tempArray->Write(start.data(), count.data(), nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64),
                     temp.data());
    TextAttribute(*tempArray, "long_name", "Sea water temperature");
    TextAttribute(*tempArray, "units", "degC");
    auto saltArray = Array(*root, "salt", {time, depth, lat, lon}, salt);
    TextAttribute(*saltArray, "long_name", "Salinity");
    TextAttribute(*saltArray, "units", "psu");
}

std::vector<double> ReadCubeSlice(const std::filesystem::path& file, const std::string& variable, int time, int depth) {
    GDALDatasetUniquePtr dataset(GDALDataset::Open(file.string().c_str(), GDAL_OF_MULTIDIM_RASTER));
    if (!dataset) return {};
    auto array = dataset->GetRootGroup()->OpenMDArray(variable);
    const auto& dimensions = array->GetDimensions();
    std::vector<GUInt64> start(dimensions.size(), 0);
    std::vector<size_t> count;
    for (const auto& dimension : dimensions) count.push_back(static_cast<size_t>(dimension->GetSize()));
    // The leading dimensions fixed at the indexes given (time, then depth when there is one).
    const int fixed[] = {time, depth};
    for (size_t i = 0; i + 2 < dimensions.size() && i < 2; ++i) {
        start[i] = static_cast<GUInt64>(fixed[i]);
        count[i] = 1;
    }
    size_t total = 1;
    for (size_t extent : count) total *= extent;
    std::vector<double> values(total);
    if (!array->Read(start.data(), count.data(), nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64),
                     values.data()))
        return {};
    return values;
}

StepBounds MonthsOf2000() {
    const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    StepBounds months;
    double start = 0;
    for (int length : days) {
        months.emplace_back(start, start + length);
        start += length;
    }
    return months;
}

void MakeSeriesCube(const std::filesystem::path& file, const StepBounds& steps) {
    constexpr int kRows = 4, kColumns = 6;
    GDALDatasetUniquePtr dataset = CreateCubeFile(file);
    auto root = dataset->GetRootGroup();
    auto time = root->CreateDimension("time", GDAL_DIM_TYPE_TEMPORAL, "", steps.size());
    auto lat = root->CreateDimension("lat", GDAL_DIM_TYPE_HORIZONTAL_Y, "", kRows);
    auto lon = root->CreateDimension("lon", GDAL_DIM_TYPE_HORIZONTAL_X, "", kColumns);
    auto nv = root->CreateDimension("nv", "", "", 2);

    std::vector<double> middles, bounds;
    for (const auto& [start, end] : steps) {
        middles.push_back((start + end) / 2);
        bounds.push_back(start);
        bounds.push_back(end);
    }
    auto timeArray = Array(*root, "time", {time}, middles);
    TextAttribute(*timeArray, "units", "days since 2000-01-01 00:00:00");
    TextAttribute(*timeArray, "calendar", "standard");
    TextAttribute(*timeArray, "bounds", "time_bnds");
    Array(*root, "time_bnds", {time, nv}, bounds);
    std::vector<double> lats, lons;
    for (int row = 0; row < kRows; ++row) lats.push_back(43.5 - row);
    for (int column = 0; column < kColumns; ++column) lons.push_back(0.5 + column);
    auto latArray = Array(*root, "lat", {lat}, lats);
    TextAttribute(*latArray, "units", "degrees_north");
    TextAttribute(*latArray, "standard_name", "latitude");
    auto lonArray = Array(*root, "lon", {lon}, lons);
    TextAttribute(*lonArray, "units", "degrees_east");
    TextAttribute(*lonArray, "standard_name", "longitude");

    std::vector<double> sst, chl;
    for (size_t step = 0; step < steps.size(); ++step)
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                sst.push_back(10 + static_cast<double>(step) + row + column / 10.0);
                chl.push_back(0.1 * static_cast<double>(step + 1) + row / 100.0);
            }
    auto sstArray = Array(*root, "sst", {time, lat, lon}, sst);
    TextAttribute(*sstArray, "long_name", "Sea surface temperature");
    TextAttribute(*sstArray, "units", "degC");
    auto chlArray = Array(*root, "chl", {time, lat, lon}, chl);
    TextAttribute(*chlArray, "long_name", "Chlorophyll concentration");
    TextAttribute(*chlArray, "units", "mg m-3");
}

}  // namespace wcstest
