// Folder workspaces: datasets by type code, side files, subdataset-only files and FGDC sidecars.

#include <cpl_string.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "host/core/object_factory.h"
#include "host/workspace/class_ids.h"
#include "host/workspace/dataset_files.h"
#include "host/workspace/interfaces.h"
#include "raster_fixtures.h"
#include "support/test_env.h"

using namespace rastertest;

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A netCDF file with two variables: GDAL shows it only as subdatasets.
void WriteTwoVariableNetcdf(const std::filesystem::path& path) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
    GDALDatasetUniquePtr dataset(
        driver->CreateMultiDimensional(path.string().c_str(), nullptr, nullptr));
    ASSERT_TRUE(dataset);
    auto group = dataset->GetRootGroup();
    auto y = group->CreateDimension("y", "", "", 3);
    auto x = group->CreateDimension("x", "", "", 4);
    for (const char* name : {"temperature", "pressure"})
        ASSERT_TRUE(group->CreateMDArray(name, {y, x}, GDALExtendedDataType::Create(GDT_Float32)));
}

std::vector<std::string> Names(IWorkspace* workspace, LONG type) {
    ComPtr<IEnumDataset> datasets;
    EXPECT_EQ(workspace->get_Datasets(type, datasets.Out()), S_OK);
    std::vector<std::string> names;
    ComPtr<IDataset> dataset;
    while (datasets->Next(dataset.Out()) == S_OK) {
        BSTR name = nullptr;
        dataset->get_Name(&name);
        names.push_back(Utf16ToUtf8(BstrView(name)));
        SysFreeString(name);
        LONG code = 0;
        dataset->get_Type(&code);
        EXPECT_EQ(code, type);
        dataset = nullptr;
    }
    return names;
}

ComPtr<IWorkspace> OpenFolder(const std::filesystem::path& folder, HRESULT* result = nullptr) {
    ComPtr<IWorkspaceFactory> factory;
    EXPECT_EQ(
        ZoCreateInstance(CLSID_FileWorkspaceFactory, IidOf<IWorkspaceFactory>(), factory.OutVoid()),
        S_OK);
    BSTR path = Text(folder.string().c_str());
    ComPtr<IWorkspace> workspace;
    HRESULT hr = factory->OpenFromFile(path, workspace.Out());
    SysFreeString(path);
    if (result) *result = hr;
    return workspace;
}

std::vector<std::string> Abstract(IDataset* dataset) {
    ComPtr<IMetadata> metadata;
    dataset->QueryInterface(IidOf<IMetadata>(), metadata.OutVoid());
    ComPtr<IXmlPropertySet> set;
    EXPECT_EQ(metadata->get_Metadata(set.Out()), S_OK);
    BSTR path = Text("idinfo/descript/abstract");
    VARIANT values;
    EXPECT_EQ(set->GetPropertyByPath(path, &values), S_OK);
    SysFreeString(path);
    std::vector<std::string> texts;
    for (LONG i = 0; i < static_cast<LONG>(SafeArrayCount(values.parray)); ++i) {
        BSTR text = nullptr;
        SafeArrayGetElement(values.parray, &i, &text);
        texts.push_back(Utf16ToUtf8(BstrView(text)));
        SysFreeString(text);
    }
    VariantClear(&values);
    return texts;
}

ComPtr<IDataset> Find(IWorkspace* workspace, LONG type, const std::string& wanted) {
    ComPtr<IEnumDataset> datasets;
    workspace->get_Datasets(type, datasets.Out());
    ComPtr<IDataset> dataset;
    while (datasets->Next(dataset.Out()) == S_OK) {
        BSTR name = nullptr;
        dataset->get_Name(&name);
        const bool match = Utf16ToUtf8(BstrView(name)) == wanted;
        SysFreeString(name);
        if (match) return dataset;
        dataset = nullptr;
    }
    return {};
}

}  // namespace

TEST(FileWorkspace, ListsEachDatasetOnceUnderItsType) {
    const std::filesystem::path folder = wcstest::MakeTempDir("workspace");
    WriteGeoTiff(folder / "dem.tif", RasterSpec{});
    WriteGeoTiff(folder / "b.tif", RasterSpec{});
    for (const char* side : {"dem.tif.aux.xml", "dem.tif.xml", "dem.tfw", "dem.tif.ovr",
                             "dem.tif.msk", "readme.txt", ".hidden.tif"})
        WriteText(folder / side, "side file");
    WriteText(folder / "broken.tif", "II*\0not a tiff");
    {
        GDALDatasetUniquePtr source(
            GDALDataset::Open((folder / "b.tif").string().c_str(), GDAL_OF_RASTER));
        GDALDatasetUniquePtr single(GetGDALDriverManager()->GetDriverByName("netCDF")->CreateCopy(
            (folder / "one.nc").string().c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
        ASSERT_TRUE(single);
        GDALDatasetUniquePtr mosaic(GetGDALDriverManager()->GetDriverByName("VRT")->CreateCopy(
            (folder / "mosaic.vrt").string().c_str(), source.get(), FALSE, nullptr, nullptr,
            nullptr));
        ASSERT_TRUE(mosaic);
    }
    WriteTwoVariableNetcdf(folder / "multi.nc");
    std::filesystem::create_directory(folder / "sub.tif");

    std::vector<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        before.push_back(entry.path());
    std::sort(before.begin(), before.end());

    ComPtr<IWorkspace> workspace = OpenFolder(folder);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(Names(workspace.Get(), DT_RasterFile),
              (std::vector<std::string>{"b.tif", "dem.tif", "one.nc"}));
    EXPECT_EQ(Names(workspace.Get(), DT_MosaicDefinition),
              (std::vector<std::string>{"mosaic.vrt"}));
    EXPECT_TRUE(Names(workspace.Get(), 5).empty());

    ComPtr<IDataset> netcdf = Find(workspace.Get(), DT_RasterFile, "one.nc");
    ASSERT_TRUE(netcdf);
    ComPtr<IRasterDataset2> rasterDataset = Query<IRasterDataset2>(netcdf);
    ASSERT_TRUE(rasterDataset);
    ComPtr<IRaster> raster;
    ASSERT_EQ(rasterDataset->CreateDefaultRaster(raster.Out()), S_OK);
    EXPECT_TRUE(Query<IMultidimensionalRaster>(raster));
    ComPtr<IWorkspace> owner;
    EXPECT_EQ(netcdf->get_Workspace(owner.Out()), S_OK);

    // Reading the folder wrote nothing into it.
    raster = nullptr;
    rasterDataset = nullptr;
    netcdf = nullptr;
    workspace = nullptr;
    owner = nullptr;
    std::vector<std::filesystem::path> after;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        after.push_back(entry.path());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);

    HRESULT hr = S_OK;
    EXPECT_FALSE(OpenFolder(folder / "dem.tif", &hr));
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_FALSE(OpenFolder(folder / "nowhere", &hr));
}

TEST(FileWorkspace, AbstractComesFromTheSidecar) {
    const std::filesystem::path folder = wcstest::MakeTempDir("workspace_metadata");
    for (const char* name : {"described.tif", "bare.tif", "broken.tif", "hostile.tif"})
        WriteGeoTiff(folder / name, RasterSpec{});
    WriteText(folder / "described.tif.xml",
              "<?xml version=\"1.0\"?><metadata><idinfo><descript><abstract>Elevation &amp; "
              "relief</abstract>"
              "<purpose>tests</purpose></descript></idinfo></metadata>");
    WriteText(folder / "broken.tif.xml", "<metadata><idinfo>");
    const std::filesystem::path secret = folder / "secret.txt";
    WriteText(secret, "TOP SECRET");
    WriteText(folder / "hostile.tif.xml",
              "<?xml version=\"1.0\"?><!DOCTYPE metadata [<!ENTITY leak SYSTEM \"file://" +
                  secret.string() +
                  "\"><!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                  "<metadata><idinfo><descript><abstract>x&leak;&b;y</abstract></descript></"
                  "idinfo></metadata>");
    ComPtr<IWorkspace> workspace = OpenFolder(folder);
    EXPECT_EQ(Abstract(Find(workspace.Get(), DT_RasterFile, "described.tif").Get()),
              (std::vector<std::string>{"Elevation & relief"}));
    EXPECT_TRUE(Abstract(Find(workspace.Get(), DT_RasterFile, "bare.tif").Get()).empty());
    EXPECT_TRUE(Abstract(Find(workspace.Get(), DT_RasterFile, "broken.tif").Get()).empty());
    // Entities are neither loaded nor expanded.
    EXPECT_EQ(Abstract(Find(workspace.Get(), DT_RasterFile, "hostile.tif").Get()),
              (std::vector<std::string>{"xy"}));
}

TEST(FolderListing, OneListingServesUntilTheFolderChanges) {
    const std::filesystem::path folder = wcstest::MakeTempDir("listing");
    WriteGeoTiff(folder / "a.tif", RasterSpec{});
    // Just changed: its time stamp may not show the next change, so it is listed every time.
    auto first = SharedDatasetFiles(folder, DT_RasterFile);
    WriteGeoTiff(folder / "b.tif", RasterSpec{});
    auto second = SharedDatasetFiles(folder, DT_RasterFile);
    EXPECT_EQ(first->size(), 1u);
    ASSERT_EQ(second->size(), 2u);

    // Settled: the catalogs asking next share one list, until a file comes or goes.
    std::filesystem::last_write_time(
        folder, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    auto settled = SharedDatasetFiles(folder, DT_RasterFile);
    EXPECT_EQ(SharedDatasetFiles(folder, DT_RasterFile), settled);
    std::filesystem::remove(folder / "a.tif");
    auto after = SharedDatasetFiles(folder, DT_RasterFile);
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ(after->front().filename(), "b.tif");
    EXPECT_EQ(SharedDatasetFiles(folder, DT_MosaicDefinition)->size(), 0u);
}
