#pragma once
// WCSImageServer: publishes an image service, as one coverage rendered by the service or as
// the service's raster dataset plus one coverage per processing template.

#include <string>
#include <vector>

#include "host/core/zo_string.h"
#include "host/services/interfaces.h"
#include "server/wcs_base_server.h"

// How the catalog was built. It decides every later request until the catalog is released,
// whatever viewID those requests carry (the catalog is not built again for another view).
enum class ImageBuildMode { None, Service, Dataset };

inline constexpr CLSID CLSID_WCSImageServer = {
    0x395ED1D1, 0x91D9, 0x413F, {0xA0, 0x51, 0x90, 0xA9, 0x9D, 0x77, 0x83, 0x05}};

class WCSImageServer : public WCSBaseServer {
  public:
    static constexpr LONG kLogCodeBase = 81000;

    explicit WCSImageServer(IUnknown* outer = nullptr);
    ~WCSImageServer() override;

    const char* ClassName() const override { return "WCSImageServer"; }
    HRESULT GetClassId(CLSID* clsid) const override;
    const OLECHAR* ErrorSourceProgId() const override { return u"\"tolvCarto.WCSImageServer\""; }
    const OLECHAR* ErrorHelpFile() const override { return u"\"Carto.hlp\""; }

    // E_FAIL for a null helper. Otherwise keeps the helper, takes the image service from its
    // server object and reads from it whether the service refreshes per activation.
    HRESULT Attach(IServerObjectHelper* helper) override;
    // Frees the fetched image and releases the two image-service objects, then detaches.
    HRESULT Detach() override;

    // --- Descriptions (image_describe*.cpp) ------------------------------------------------------
    // The service-mode coverage is described from the service grid; dataset coverages as the
    // base does, template coverages with the band count and pixel type the template puts out,
    // and a multidimensional service with its variables as fields and its dimensions as axes.
    HRESULT WriteCoverageOfferingBrief(LONG coverage, ResponseWriter& out) override;
    HRESULT WriteCoverageSummary11(LONG coverage, ResponseWriter& out) override;
    HRESULT WriteCoverageSummary201(LONG coverage, ResponseWriter& out) override;
    HRESULT DescribeCoverage10(LONG coverage, ResponseWriter& out) override;
    HRESULT DescribeCoverage11(LONG coverage, ResponseWriter& out) override;
    HRESULT DescribeCoverage201(LONG coverage, ResponseWriter& out) override;

    // Own fields, in declaration order.
    ComPtr<IUnknown> m_imageReader;
    ComPtr<IImageServer> m_imageServer;
    ComPtr<IEnvelope> m_gridExtent;
    LONG m_gridColumns = 0;
    LONG m_gridRows = 0;
    LONG m_serviceDataType = 0;
    VARIANT_BOOL m_elevationAsFloat = VARIANT_FALSE;
    SAFEARRAY* m_pixelBuffer = nullptr;
    double m_cellSizeX = 0.0;
    double m_cellSizeY = 0.0;
    BYTE m_hasDimensions = 0;

    // --- Catalog (image_catalog.cpp) -------------------------------------------------------------
    // Service mode: one coverage rendered by the service; dataset mode: the service's raster
    // dataset and one coverage per processing template. S_FALSE, with nothing added, when the
    // service's CRS or grid cannot be used; E_INVALIDARG for a viewID the service does not have
    // or a missing one it requires. A built catalog is kept for every later request, except that
    // a request naming another view than the one a service-mode catalog shows is refused
    // (E_INVALIDARG) rather than answered with that view's pixels.
    HRESULT BuildCatalog() override;
    void ReleaseCatalog() override;

    ImageBuildMode m_buildMode = ImageBuildMode::None;
    // The view a service-mode catalog was built for.
    zo::BString m_builtViewId;
    // The processing template of each coverage as the service names it (the identifiers are
    // sanitised); empty for the coverage of the service itself.
    std::vector<std::u16string> m_templateNames;
    // Band count, pixel type and no-data value of the service-mode coverage, read at the build.
    LONG m_gridBandCount = 0;
    LONG m_gridPixelType = -1;
    zo::Variant m_gridNoData;

    // --- GetCoverage (image_getcoverage*.cpp) ----------------------------------------------------
    // The requests the service renders itself go through an image request; the others to the
    // base operations.
    HRESULT ExecuteGetCoverage10(CoverageRequest& request) override;
    HRESULT ExecuteGetCoverage11(CoverageRequest& request) override;
    HRESULT ExecuteGetCoverage201(CoverageRequest& request) override;
    // A service-mode coverage answers from its grid and band count, a template coverage with
    // the band count of its template's result; the others as the base does.
    HRESULT ValidateBands(LONG coverageIndex, ILongList* bands, IStringList* codes,
                          IStringList* locators) override;
    HRESULT GetCoverageCellSize(LONG coverageIndex, double* cellWidth, double* cellHeight) override;
    HRESULT GetCoverageExtent(LONG coverageIndex, IEnvelope** extent) override;

    // --- Multidimensional selection (image_md_select*.cpp) ---------------------------------------
    // With multidimensional information the RangeSubset and the subsets select variables and
    // dimension values (a definition and its where clause) instead of bands; without, the base
    // readers (the RangeSubset's bands then checked against this service's bands).
    HRESULT ParseRangeSubset11(LONG coverageIndex, std::u16string_view rangeSubset,
                               std::u16string& interpolation, ILongList* bands,
                               std::u16string& rangeText, IUnknown** dimensionSelection,
                               IStringList* codes, IStringList* locators) override;
    HRESULT ParseSubsets201(LONG coverageIndex, std::u16string_view rangeSubset,
                            std::u16string_view subsets, ISpatialReference* subsettingCrs,
                            ISpatialReference* outputCrs, ILongList* bands, LONG height, LONG width,
                            std::u16string& rangeText, IUnknown** dimensionSelection,
                            std::string& gmlBody, IEnvelope** area, IStringList* codes,
                            IStringList* locators) override;

    // Destroys the last fetched image.
    void FreePixelBuffer();
};
