// WCSServer's catalog build over a geodata service: the raster datasets of a folder workspace.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gdal_priv.h>

#include "host/com/utf.h"
#include "host/core/log_sink.h"
#include "host/core/zo_string.h"
#include "host/workspace/class_ids.h"
#include "map_service_fakes.h"
#include "raster_fixtures.h"
#include "server/catalog_dataset_name.h"
#include "sources/wcs_server.h"
#include "support/test_env.h"

namespace {

// Runs the catalog build against a real folder of raster files behind a fake geodata service. The
// folder is opened as a workspace, Build wraps it in the fake server object and helper, attaches
// that to the server and starts the walk, so the files must be written before Build is called. The
// metadata test goes around the walk: it wraps a real dataset, replaces its metadata and hands it
// straight to AddDatasetCoverage. The last test covers the shortening of dataset names on its own.
ComPtr<IWorkspace> OpenWorkspace(const std::filesystem::path& dir) {
    ComPtr<IWorkspaceFactory> factory = CreateHostObject<IWorkspaceFactory>(CLSID_FileWorkspaceFactory);
    ComPtr<IWorkspace> workspace;
    zo::BString path(zo::String::FromUtf8(dir.string()).View());
    // Without a factory the workspace stays null, and the caller gets that null pointer.
    if (factory) factory->OpenFromFile(path.Get(), workspace.Out());
    return workspace;
}

void WriteJpeg(const std::filesystem::path& source, const std::filesystem::path& target) {
    GDALDatasetUniquePtr input(GDALDataset::Open(source.string().c_str(), GDAL_OF_RASTER));
    GDALDriver* jpeg = GetGDALDriverManager()->GetDriverByName("JPEG");
    // The JPEG driver can only copy an existing dataset, not create an empty one. FALSE asks for a
    // copy that is not strict, so details JPEG can't hold don't stop it.
    GDALDatasetUniquePtr output(jpeg->CreateCopy(target.string().c_str(), input.get(), FALSE, nullptr, nullptr, nullptr));
    // A failed assertion leaves only this function: the test that called it is marked as failed
    // but goes on.
    ASSERT_TRUE(output);
}

class GeoDataWalkTest : public testing::Test {
protected:
    // The second argument is the result the fake service gives when it is asked for its workspace,
    // so a test can make that step fail.
    HRESULT Build(ComPtr<IWorkspace> workspace, HRESULT workspaceResult = S_OK) {
        ComPtr<IServerObject> serverObject =
            fakes::AsServerObject(MakeComObject<fakes::GeoDataServer>(workspace, workspaceResult));
        server->Attach(MakeComObject<fakes::ServerObjectHelper>(serverObject).As<IServerObjectHelper>().Get());
        return server->BuildCatalog();
    }

    std::filesystem::path m_dir = wcstest::MakeTempDir("geodata");
    ComPtr<WCSServer> server = MakeComObject<WCSServer>();
};

TEST_F(GeoDataWalkTest, PublishesRasterFiles) {
    std::filesystem::path dem = WriteRaster(m_dir / "dem.tif", RasterSpec{});
    // Two files with the same stem show that the names stay apart, because the longer extension is
    // kept.
    WriteJpeg(dem, m_dir / "dem.jpeg");
    RasterSpec noReference;
    noReference.epsg = 0;
    // A raster without a reference system: it must be missing from the names and appear in the log
    // instead.
    WriteRaster(m_dir / "scan.tif", noReference);

    ScopedLogCapture log;
    ASSERT_EQ(Build(OpenWorkspace(m_dir)), S_OK);
    std::vector<std::u16string> names;
    std::vector<std::u16string> descriptions;
    for (BSTR name : server->m_coverageNames) names.emplace_back(BstrView(name));
    for (BSTR text : server->m_coverageDescriptions) descriptions.emplace_back(BstrView(text));
    // Datasets come in name order; without metadata the description is the dataset name.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"dem.jpeg", u"dem"}));
    // The description keeps the full file name, while the coverage name above loses .tif.
    EXPECT_EQ(descriptions, (std::vector<std::u16string>{u"dem.jpeg", u"dem.tif"}));
    EXPECT_EQ(server->m_serviceName.View(), u"WCS");
    EXPECT_EQ(server->m_serviceDescription.View(), u"WCS");
    EXPECT_EQ(server->m_logCodeBase, 91000);

    std::vector<LogEntry> entries;
    for (const LogEntry& entry : log.Entries())
        if (entry.source == "WCSServer.Construct") entries.push_back(entry);
    ASSERT_EQ(entries.size(), 2u);
    // The code base 91000 plus 41. The skipped dataset is logged during the walk, so it comes
    // before the closing record, 91000 + 4.
    EXPECT_EQ(entries[0].code, 91041);
    EXPECT_EQ(entries[0].text,
              "Raster dataset scan.tif has no spatial reference, and can't be published as a WCS coverage.");
    EXPECT_EQ(entries[1].code, 91004);
    EXPECT_EQ(entries[1].text, "WCSServer is initialized on a GeoData server.");
}

TEST_F(GeoDataWalkTest, FailedWorkspaceEndsTheBuild) {
    // The failure of the service is handed back unchanged, and the checks below show that no
    // coverage and no Name setting were left behind.
    EXPECT_EQ(Build(nullptr, E_FAIL), E_FAIL);
    EXPECT_EQ(server->m_coverageCount, 0);
    EXPECT_TRUE(server->GetConfigText(u"Name").empty());
}

}  // namespace

namespace {

// A raster dataset whose metadata is given by the test.
class MetadataDataset : public ComObject<IDataset, IRasterDataset, IMetadata> {
public:
    // The inner dataset answers everything but the name, type, workspace and metadata. A null
    // property set makes reading the metadata fail.
    MetadataDataset(ComPtr<IRasterDataset> inner, ComPtr<IXmlPropertySet> metadata)
        : m_inner(std::move(inner)), m_metadata(std::move(metadata)) {}
    // The fixed name gives the coverage name dem and the fallback description dem.tif, whatever
    // file lies beneath.
    HRESULT get_Name(BSTR* name) override { return fakes::CopyText(u"dem.tif", name); }
    HRESULT get_Type(LONG* type) override {
        *type = DT_RasterFile;
        return S_OK;
    }
    HRESULT get_Workspace(IWorkspace** workspace) override {
        *workspace = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_SpatialReference(ISpatialReference** reference) override {
        return m_inner->get_SpatialReference(reference);
    }
    HRESULT get_Format(BSTR* driverName) override { return m_inner->get_Format(driverName); }
    HRESULT CreateDefaultRaster(IRaster** raster) override { return m_inner->CreateDefaultRaster(raster); }
    HRESULT get_IsFileBased(VARIANT_BOOL* fileBased) override { return m_inner->get_IsFileBased(fileBased); }
    HRESULT get_FileName(BSTR* path) override { return m_inner->get_FileName(path); }
    HRESULT get_Metadata(IXmlPropertySet** metadata) override {
        if (!m_metadata) return E_FAIL;
        return m_metadata.CopyTo(metadata);
    }

private:
    ComPtr<IRasterDataset> m_inner;
    ComPtr<IXmlPropertySet> m_metadata;
};

class Abstracts : public ComObject<IXmlPropertySet> {
public:
    // Stands in for the metadata of a dataset and knows a single path, the one of the abstract.
    explicit Abstracts(std::vector<std::u16string> values) : m_values(std::move(values)) {}
    HRESULT GetPropertyByPath(BSTR path, VARIANT* values) override {
        VariantInit(values);
        bool known = BstrView(path) == u"idinfo/descript/abstract";
        // Any other path gives an empty array and S_OK, so an absent property is not an error.
        std::size_t count = known ? m_values.size() : 0;
        SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(count));
        for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
            zo::BString text(m_values[static_cast<std::size_t>(i)]);
            // SafeArrayPutElement stores its own copy of the string, so the local one may be freed
            // at the end of each turn.
            SafeArrayPutElement(array, &i, text.Get());
        }
        values->vt = VT_ARRAY | VT_BSTR;
        // The array now belongs to the VARIANT, and the caller frees it with VariantClear.
        values->parray = array;
        return S_OK;
    }

private:
    std::vector<std::u16string> m_values;
};

TEST_F(GeoDataWalkTest, DescriptionIsTheMetadataAbstract) {
    ComPtr<IRasterDataset> inner = OpenDataset(WriteRaster(m_dir / "dem.tif", RasterSpec{}));
    struct Case {
        std::vector<std::u16string> abstracts;
        std::u16string description;
    };
    // The first abstract wins. An empty one counts as none, and both then fall back to the dataset
    // name.
    const Case cases[] = {
        {{u"Heights & depths", u"second"}, u"Heights & depths"},
        {{u""}, u"dem.tif"},
        {{}, u"dem.tif"},
    };
    for (const Case& c : cases) {
        // All three datasets carry the same name, and each still adds an entry: equal names are
        // not merged.
        auto dataset = MakeComObject<MetadataDataset>(inner, MakeComObject<Abstracts>(c.abstracts).As<IXmlPropertySet>());
        EXPECT_EQ(server->AddDatasetCoverage(dataset.As<IDataset>().Get()), S_OK);
    }
    ASSERT_EQ(server->m_coverageDescriptions.Count(), 3);
    for (LONG i = 0; i < 3; ++i) {
        EXPECT_EQ(BstrView(server->m_coverageDescriptions[i]), cases[i].description);
        EXPECT_EQ(BstrView(server->m_coverageNames[i]), u"dem");
    }
    // Unreadable metadata skips the dataset with a failure.
    auto unreadable = MakeComObject<MetadataDataset>(inner, nullptr);
    EXPECT_EQ(server->AddDatasetCoverage(unreadable.As<IDataset>().Get()), E_FAIL);
    // The count is still 3, so the failed dataset added no name.
    EXPECT_EQ(server->m_coverageNames.Count(), 3);
}

TEST(DatasetNameTest, StripsShortExtensions) {
    // An extension of up to three characters after the last dot is removed, so a.b.img becomes a.b
    // and a closing dot simply goes. Four letters stay, as in dem.jpeg, and so does a name that
    // starts with its only dot, which would otherwise end up empty.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"dem.tif", u"dem"},   {u"dem.jpeg", u"dem.jpeg"}, {u"a.b.img", u"a.b"}, {u".tif", u".tif"},
        {u"dem", u"dem"},       {u"dem.", u"dem"},          {u"x.j2", u"x"},
    };
    for (const auto& [name, stripped] : cases) EXPECT_EQ(StripFileExtension(name), stripped) << Utf16ToUtf8(name);
}

}  // namespace
