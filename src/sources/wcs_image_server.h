#pragma once
// WCSImageServer: publishes an image service, as one coverage rendered by the service or as
// the service's raster dataset plus one coverage per processing template.

#include "host/services/interfaces.h"
#include "server/wcs_base_server.h"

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

  private:
    void FreePixelBuffer();
};
