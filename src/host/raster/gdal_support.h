#pragma once
// The host's boundary to GDAL: one-time driver registration, capture of GDAL's error messages
// around a call, and the log entry that goes with a failure.

#include <cpl_error.h>

#include <string>
#include <string_view>

#include "host/com/types.h"

// Registers GDAL's drivers once per process.
void EnsureGdalRegistered();

// While alive, GDAL errors raised on this thread are kept here instead of being printed.
class GdalErrorCapture {
  public:
    GdalErrorCapture();
    ~GdalErrorCapture();
    GdalErrorCapture(const GdalErrorCapture&) = delete;
    GdalErrorCapture& operator=(const GdalErrorCapture&) = delete;

    // The last error message (CE_Failure or worse), empty when none was raised.
    const std::string& LastError() const { return m_lastError; }

  private:
    static void CPL_STDCALL Handler(CPLErr level, CPLErrorNum number, const char* message);
    std::string m_lastError;
    GdalErrorCapture* m_outer;
};

// Writes a log entry for a failed host operation and returns result (never throws).
HRESULT LogHostFailure(std::string_view operation, std::string_view detail,
                       HRESULT result = E_FAIL);
