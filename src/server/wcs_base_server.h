#pragma once
// WCSBaseServer: the service object the host server talks to. It holds the configuration, the
// host objects every request needs, the coverage catalog and the state of the request being
// answered. WCSServer and WCSImageServer derive from it and replace the virtual operations that
// depend on where the coverages come from (the operations from WriteCoverageOfferingBrief to
// ParseSubsets201 below), never by testing the class.
//
// One object answers one request at a time: the per-request fields are written without a lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/coverage_box.h"
#include "host/com/com.h"
#include "host/core/interfaces.h"
#include "host/core/server_interfaces.h"
#include "host/core/server_logger.h"
#include "host/core/zo_string.h"
#include "host/export/interfaces.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/services/interfaces.h"
#include "host/workspace/interfaces.h"
#include "server/problems.h"
#include "server/tolv_unknown.h"
#include "util/base_array.h"

struct CoverageRequest;
struct SharedCatalog;
class ResponseWriter;

class WCSBaseServer : public tolv::Unknown,
                      public tolv::DelegatingInterface<IWCSServer, WCSBaseServer>,
                      public tolv::DelegatingInterface<IServerObjectExtension, WCSBaseServer>,
                      public tolv::DelegatingInterface<IObjectConstruct, WCSBaseServer>,
                      public tolv::DelegatingInterface<IObjectActivate, WCSBaseServer>,
                      public tolv::DelegatingInterface<ILogSupport, WCSBaseServer>,
                      public tolv::DelegatingInterface<IWebRequestHandler2, WCSBaseServer> {
  public:
    // outer: the controlling unknown when the object is aggregated, else null.
    explicit WCSBaseServer(IUnknown* outer = nullptr);
    ~WCSBaseServer() override;

    // --- tolv::Unknown -------------------------------------------------------------------------
    // Called on the object itself (rather than through an interface) these are the object's
    // own reference count and lookup, so ComPtr<WCSServer> owns the object.
    using tolv::Unknown::AddRef;
    using tolv::Unknown::QueryInterface;
    using tolv::Unknown::Release;
    const char* ClassName() const override { return "WCSBaseServer"; }

    // --- IWCSServer ----------------------------------------------------------------------------
    HRESULT GetData(LPCOLESTR request, BSTR* contentType, SAFEARRAY** response) override;
    HRESULT SetProperty(BSTR name, LPCOLESTR value) override;

    // --- IServerObjectExtension ----------------------------------------------------------------
    HRESULT Attach(IServerObjectHelper* helper) override;
    HRESULT Detach() override;

    // --- IObjectConstruct ----------------------------------------------------------------------
    HRESULT Construct(IPropertySet* properties) override;

    // --- IObjectActivate -----------------------------------------------------------------------
    HRESULT Activate() override;
    HRESULT Deactivate() override;

    // --- ILogSupport ---------------------------------------------------------------------------
    HRESULT InitLogging(ILog* log) override;

    // --- IWebRequestHandler, IWebRequestHandler2 -----------------------------------------------
    HRESULT HandleRequest(ULONG method, LPCOLESTR requestUrl, LPCOLESTR queryString,
                          LPCOLESTR capabilities, LPCOLESTR body, BSTR* contentType,
                          ULONG* reserved, SAFEARRAY** response) override;
    HRESULT HandleRequestEx(ULONG method, LPCOLESTR requestUrl, LPCOLESTR queryString,
                            LPCOLESTR capabilities, LPCOLESTR body, BSTR* contentType,
                            ULONG* reserved, BSTR* responseProperties,
                            SAFEARRAY** response) override;

    // --- Operations the coverage sources replace, in table order ---------------------------------
    // One content entry of the capabilities documents; a number outside 1..m_coverageCount
    // writes nothing.
    virtual HRESULT WriteCoverageOfferingBrief(LONG coverage, ResponseWriter& out);
    virtual HRESULT WriteCoverageSummary11(LONG coverage, ResponseWriter& out);
    virtual HRESULT WriteCoverageSummary201(LONG coverage, ResponseWriter& out);
    // One coverage description; a number outside 1..m_coverageCount writes nothing and gives
    // E_INVALIDARG.
    virtual HRESULT DescribeCoverage10(LONG coverage, ResponseWriter& out);
    virtual HRESULT DescribeCoverage11(LONG coverage, ResponseWriter& out);
    virtual HRESULT DescribeCoverage201(LONG coverage, ResponseWriter& out);
    // The exports of GetCoverage; each clears request.sourceValue on every path.
    virtual HRESULT ExecuteGetCoverage10(CoverageRequest& request);
    virtual HRESULT ExecuteGetCoverage11(CoverageRequest& request);
    virtual HRESULT ExecuteGetCoverage201(CoverageRequest& request);
    // Builds the catalog on the first request. The base fills in the "Name" and "Title"
    // defaults; the sources return at once while m_coverageCount is above 0 and end by running
    // the base operation. S_OK or S_FALSE continue a request, a failure ends it.
    virtual HRESULT BuildCatalog();
    // Empties the catalog and sets m_coverageCount to 0.
    virtual void ReleaseCatalog();
    // Appends at most one "Invalid Band Value" problem; accepts a null band list.
    virtual HRESULT ValidateBands(LONG coverageIndex, ILongList* bands, IStringList* codes,
                                  IStringList* locators);
    virtual HRESULT GetCoverageCellSize(LONG coverageIndex, double* cellWidth, double* cellHeight);
    // The coverage's full extent, carrying the coverage's spatial reference.
    virtual HRESULT GetCoverageExtent(LONG coverageIndex, IEnvelope** extent);
    // A 1.1.x RangeSubset. The caller owns what lands in *dimensionSelection.
    virtual HRESULT ParseRangeSubset11(LONG coverageIndex, std::u16string_view rangeSubset,
                                       std::u16string& interpolation, ILongList* bands,
                                       std::u16string& rangeText, IUnknown** dimensionSelection,
                                       IStringList* codes, IStringList* locators);
    // 2.0.1 subsets. subsettingCrs and outputCrs may be null; *area stays null for the full
    // extent. The caller owns what lands in *dimensionSelection and *area.
    virtual HRESULT ParseSubsets201(LONG coverageIndex, std::u16string_view rangeSubset,
                                    std::u16string_view subsets, ISpatialReference* subsettingCrs,
                                    ISpatialReference* outputCrs, ILongList* bands, LONG height,
                                    LONG width, std::u16string& rangeText,
                                    IUnknown** dimensionSelection, std::string& gmlBody,
                                    IEnvelope** area, IStringList* codes, IStringList* locators);

    // --- Coverage catalog ------------------------------------------------------------------------
    // Appends one coverage (nothing when the raster's EPSG code is negative).
    void AddCoverage(std::u16string_view name, std::u16string_view description, IRaster* raster);
    // Adds a raster dataset as a coverage (success and nothing for other datasets); a failure
    // when the dataset's metadata cannot be read.
    HRESULT AddDatasetCoverage(IDataset* dataset);
    // Coverage number of a 1.0.0 / 1.1.x identifier, 0 with a recorded problem when unknown
    // (catalog_identity.h resolves it).
    LONG ResolveCoverageId(std::u16string_view identifier, Problems& problems);
    // Coverage number of a 2.0.1 CoverageId, 0 with a recorded problem when unknown.
    LONG ResolveCoverageId201(std::u16string_view identifier, Problems& problems);
    // The source (a raster) of a coverage under the shared-source rule, no reference added;
    // null when out of range. Callers ask it for IRasterProps or its band information.
    IUnknown* GetCoverageSource(LONG coverage);
    // 0 with the reference in *reference, or 1 (and a log entry) when the code is below 1 or
    // unknown.
    LONG CreateSpatialReference(LONG code, ISpatialReference** reference);
    static LONG ParseCrsCode(std::u16string_view text, std::u16string_view prefix,
                             LONG prefixLength);

    // --- Shared by the request operations --------------------------------------------------------
    // One configuration value as text; empty when absent.
    std::u16string GetConfigText(std::u16string_view name);
    // Installs COM error information for a failed request entry and returns E_INVALIDARG.
    HRESULT SetRequestError(const OLECHAR* message);
    // The body of GetData after its own argument checks: decodes and answers one request.
    HRESULT DispatchRequest(LPCOLESTR request, BSTR* contentType, SAFEARRAY** response,
                            BSTR* responseProperties);
    // GetData with the response-properties result of the second request handler.
    HRESULT GetDataWithProperties(LPCOLESTR request, BSTR* contentType, SAFEARRAY** response,
                                  BSTR* responseProperties);

    // --- Fields, in declaration order (m_controllingUnknown and m_refCount are in tolv::Unknown)
    ComPtr<IServerObjectHelper> m_serverObjectHelper;
    ComPtr<IServerObject> m_serverObject;
    ComPtr<IPropertySet> m_configProperties;
    ComPtr<ISpatialReference> m_wgs84;
    // One raster per coverage, each holding one reference.
    BaseArray<IUnknown*> m_coverageSources;
    zo::BString m_requestVersion;
    zo::BString m_serviceName;
    zo::BString m_serviceDescription;
    zo::BString m_exportFilePath;
    zo::String m_virtualOutputDir;
    zo::String m_physicalOutputDir;
    zo::BString m_viewId;
    bool m_inheritLayerNames = false;
    bool m_rgbImagery = true;
    // Configuration key ExpandColormaps: colormapped rasters become three RGB bands (with
    // m_rgbImagery) unless it is "false".
    bool m_expandColormaps = true;
    BaseArray<BSTR> m_coverageDescriptions;
    BaseArray<BSTR> m_coverageSourceNames;
    BaseArray<BSTR> m_coverageFormats;
    BaseArray<BSTR> m_coverageNames;
    ComPtr<IRasterExporter> m_rasterExporter;
    ComPtr<IExportOptions> m_exportOptions;
    ComPtr<IWorkspace> m_outputWorkspace;
    LONG m_coverageCount = 0;
    LONG m_sharedSourceCount = 0;
    BaseArray<LONG> m_coverageCrsCodes;
    BaseArray<LONG> m_nativeCrsCodes;
    // Allocated with std::malloc on first use; freed at destruction.
    BYTE* m_readBuffer = nullptr;
    LONG m_readBufferSize = 0;
    LONG m_maxInMemoryImageSize = 25000000;
    LONG m_maxImageWidth = -1;
    LONG m_maxImageHeight = -1;
    // The bytes the stored results of the output directory may hold (MaxStoredOutputMB).
    // The most identifiers one DescribeCoverage request may name (MaxDescribeIdentifiers).
    LONG m_maxDescribeIdentifiers = 1000;
    std::uint64_t m_maxStoredOutputBytes = std::uint64_t{4096} << 20;
    // The longest XML answer (a document, a GML coverage or a report) (MaxXmlAnswerMB).
    std::uint64_t m_maxXmlAnswerBytes = std::uint64_t{256} << 20;
    LONG m_logCodeBase = 0;
    ServerLogger m_logger;
    ComPtr<ITimer> m_requestTimer;
    LONG m_bandCount = 0;
    LONG m_pixelType = -1;
    bool m_doSwapAxis = false;
    bool m_supportEOProfile = false;
    zo::String m_requestReference;
    VARIANT_BOOL m_refreshPerActivation = VARIANT_FALSE;
    bool m_directMdDefinition = false;
    zo::BString m_requestFormat;
    // The image service's multidimensional information (its IMultidimensionalInfo).
    ComPtr<IUnknown> m_mdInfo;
    VARIANT_BOOL m_numericCoverageIds = VARIANT_FALSE;
    // The band names of each coverage (catalog_identity.h), parallel to the other catalog
    // lists.
    std::vector<std::vector<std::u16string>> m_bandNames;
    // The longitude/latitude corners of each coverage, projected on first use (parallel to the
    // catalog lists; emptied with the catalog).
    std::vector<std::optional<CoverageBox>> m_lonLatBoxes;
    // The service's shared catalog when the lists above are views of it (shared_catalog.h);
    // its band names and boxes are read from it, and m_bandNames and m_lonLatBoxes stay empty.
    std::shared_ptr<const SharedCatalog> m_sharedCatalog;

  protected:
    void* FindInterface(REFIID riid) override;
};
