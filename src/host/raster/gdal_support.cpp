#include "host/raster/gdal_support.h"

#include <gdal_priv.h>

#include <mutex>
#include <string>

#include "host/core/server_logger.h"

namespace {
thread_local GdalErrorCapture* t_capture = nullptr;
}

void EnsureGdalRegistered() {
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // GDAL 3.6 opens any "MEM:::DATAPOINTER=..." name, also from inside a VRT file, and so
        // reads whatever memory the name points at. Datasets over the host's own pixel arrays
        // are built with the driver's Create instead, so opening by name is switched off.
        if (GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM")) {
            mem->pfnOpen = nullptr;
            mem->pfnIdentify = nullptr;
        }
    });
}

GdalErrorCapture::GdalErrorCapture() : m_outer(t_capture) {
    t_capture = this;
    CPLPushErrorHandler(&GdalErrorCapture::Handler);
}

GdalErrorCapture::~GdalErrorCapture() {
    CPLPopErrorHandler();
    t_capture = m_outer;
}

void CPL_STDCALL GdalErrorCapture::Handler(CPLErr level, CPLErrorNum, const char* message) {
    if (level < CE_Failure || t_capture == nullptr) return;
    t_capture->m_lastError = message ? message : "";
}

HRESULT LogHostFailure(std::string_view operation, std::string_view detail, HRESULT result) {
    try {
        std::string text(operation);
        if (!detail.empty()) {
            text += ": ";
            text += detail;
        }
        ServerLogger().LogMessage(kLogLevelInfo, "HostRaster", 0, std::string_view(text));
    } catch (...) {
        // Out of memory while logging: the result still goes back.
    }
    return result;
}
