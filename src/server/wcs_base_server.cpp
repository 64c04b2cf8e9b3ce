// Construction, destruction and the interface lookup of the service object.

#include "server/wcs_base_server.h"

#include <cstdlib>

#include "host/core/class_ids.h"
#include "host/export/class_ids.h"
#include "host/export/interfaces.h"
#include "host/geometry/class_ids.h"
#include "host/geometry/interfaces.h"
#include "host/services/interfaces.h"
#include "host/workspace/interfaces.h"
#include "server/tear_offs.h"
#include "util/host_object.h"

namespace {

constexpr LONG kWgs84Code = 4326;

// The geographic system 4326 with the two set-up calls every new reference system gets.
ComPtr<ISpatialReference> CreateWgs84() {
    auto factory = CreateHostObject<ISpatialReferenceFactory>(CLSID_SpatialReferenceEnvironment);
    if (!factory) return {};
    ComPtr<ISpatialReference> wgs84;
    if (FAILED(factory->CreateGeographicCoordinateSystem(kWgs84Code, wgs84.Out())) || !wgs84)
        return {};
    if (auto resolution = wgs84.As<ISpatialReferenceResolution>())
        resolution->ConstructFromHorizon();
    if (auto tolerance = wgs84.As<ISpatialReferenceTolerance>()) tolerance->SetDefaultXYTolerance();
    return wgs84;
}

}  // namespace

WCSBaseServer::WCSBaseServer(IUnknown* outer) : tolv::Unknown(outer) {
    // A host object that cannot be created leaves its field null; every use checks it.
    m_configProperties = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    m_requestTimer = CreateHostObject<ITimer>(CLSID_Timer);
    m_wgs84 = CreateWgs84();
    m_rasterExporter = CreateHostObject<IRasterExporter>(CLSID_RasterExporter);
    m_exportOptions = CreateHostObject<IExportOptions>(CLSID_ExportOptions);
    if (m_exportOptions) {
        m_exportOptions->put_CompressionQuality(0);
        m_exportOptions->put_TileSize(0);
    }
}

WCSBaseServer::~WCSBaseServer() {
    // The base release, whatever the class: the derived parts are gone already.
    WCSBaseServer::ReleaseCatalog();
    std::free(m_readBuffer);
    m_readBuffer = nullptr;
    m_readBufferSize = 0;
}

void* WCSBaseServer::FindInterface(REFIID riid) {
    // Interface sub-objects take their reference through the controlling unknown.
    auto handOut = [](auto* subObject) -> void* {
        subObject->AddRef();
        return subObject;
    };
    if (riid == IWCSServer::Iid) return handOut(static_cast<IWCSServer*>(this));
    if (riid == IServerObjectExtension::Iid)
        return handOut(static_cast<IServerObjectExtension*>(this));
    if (riid == IObjectConstruct::Iid) return handOut(static_cast<IObjectConstruct*>(this));
    if (riid == IObjectActivate::Iid) return handOut(static_cast<IObjectActivate*>(this));
    if (riid == ILogSupport::Iid) return handOut(static_cast<ILogSupport*>(this));
    if (riid == IWebRequestHandler::Iid || riid == IWebRequestHandler2::Iid)
        return handOut(static_cast<IWebRequestHandler2*>(this));
    if (riid == IUnknown::Iid) return handOut(NonDelegatingUnknown());
    // Only classes that name an error source answer for error information.
    if (riid == ISupportErrorInfo::Iid)
        return ErrorSourceProgId() != nullptr ? CreateErrorInfoTearOff(*this) : nullptr;
    if (riid == IClassID::Iid) return CreateClassIdTearOff(*this);
    return nullptr;
}
