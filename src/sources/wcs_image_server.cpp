/*
 * Ties the server object to an image service and lets go of it again. Attach finds the service
 * through the helper, while Detach and the destructor both free the fetched pixels and release the
 * service objects.
 */
#include "sources/wcs_image_server.h"

#include "host/com/com_guard.h"
#include "host/geometry/interfaces.h"

WCSImageServer::WCSImageServer(IUnknown* outer) : WCSBaseServer(outer) {
    m_logCodeBase = kLogCodeBase;
}

// The pixel buffer is a raw SAFEARRAY pointer, so it has to be destroyed explicitly here.
WCSImageServer::~WCSImageServer() {
    FreePixelBuffer();
    m_gridExtent.Reset();
    m_imageServer.Reset();
    m_imageReader.Reset();
}

HRESULT WCSImageServer::GetClassId(CLSID* clsid) const {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_WCSImageServer;
    return S_OK;
}

HRESULT WCSImageServer::Attach(IServerObjectHelper* helper) {
    return GuardComCall([&] {
        m_serverObjectHelper = ComPtr<IServerObjectHelper>(helper);
        if (helper == nullptr) return E_FAIL;
        ComPtr<IServerObject> serverObject;
        helper->get_ServerObject(serverObject.Out());
        // A server object that is missing or is no image server leaves this null, and Attach still
        // returns S_OK.
        m_imageServer = serverObject ? serverObject.As<IImageServer>() : ComPtr<IImageServer>();
        if (m_imageServer) {
            if (auto properties = m_imageServer.As<IImageServiceProperties>()) {
                VARIANT_BOOL refresh = VARIANT_FALSE;
                // When the property cannot be read, m_refreshPerActivation keeps its earlier
                // value.
                if (SUCCEEDED(properties->get_RefreshPerActivation(&refresh)))
                    m_refreshPerActivation =
                        refresh != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
            }
        }
        return S_OK;
    });
}

// Drops this class's own resources first, then lets the base finish and supply the result.
HRESULT WCSImageServer::Detach() {
    FreePixelBuffer();
    m_imageServer.Reset();
    m_imageReader.Reset();
    return WCSBaseServer::Detach();
}

void WCSImageServer::FreePixelBuffer() {
    if (m_pixelBuffer != nullptr) SafeArrayDestroy(m_pixelBuffer);
    // Nulling the pointer makes a repeated call do nothing, which matters because Detach and the
    // destructor may both run.
    m_pixelBuffer = nullptr;
}
