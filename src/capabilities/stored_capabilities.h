#pragma once
// The stored capabilities documents that replace the generated ones when the configuration
// switches them on (CustomGetCapabilities "true"), one file per protocol version.

#include "host/com/com.h"

class ResponseWriter;
class WCSBaseServer;

enum class StoredCapabilities {
    Off,      // the caller writes its own document
    Served,   // the stored document is the whole response
    Refused,  // the document could not be used: an InvalidData exception report was written
};

// versionCode: 100 for 1.0.0, 110/111/112 for 1.1.x, 201 for 2.0.1.
StoredCapabilities AnswerWithStoredCapabilities(WCSBaseServer& server, ResponseWriter& out,
                                                LONG versionCode);

// What a capabilities writer returns after the stored answer: S_OK for the document, E_INVALIDARG
// for the report.
inline HRESULT StoredCapabilitiesResult(StoredCapabilities answer) {
    return answer == StoredCapabilities::Served ? S_OK : E_INVALIDARG;
}
