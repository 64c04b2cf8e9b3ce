#pragma once
// WCSServer: publishes the raster layers of a map service, or the raster datasets of a geodata
// service, as coverages.

#include "server/wcs_base_server.h"

inline constexpr CLSID CLSID_WCSServer = {0x35B05DFD, 0xE393, 0x4548, {0x8B, 0x9D, 0x88, 0x29, 0x54, 0x84, 0xAC, 0x76}};

class WCSServer : public WCSBaseServer {
public:
    explicit WCSServer(IUnknown* outer = nullptr);
    ~WCSServer() override;

    const char* ClassName() const override { return "WCSServer"; }
    HRESULT GetClassId(CLSID* clsid) const override;
    const OLECHAR* ErrorSourceProgId() const override { return u"\"tolvCarto.WCSServer\""; }
    const OLECHAR* ErrorHelpFile() const override { return u"\"Carto.hlp\""; }

    // Walks the map or geodata service into the catalog on the first request (sets the log-code
    // base 15000 for a map service, 91000 for a geodata service), then runs the base operation.
    HRESULT BuildCatalog() override;
};
