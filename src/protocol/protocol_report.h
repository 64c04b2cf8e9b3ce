#pragma once
// The exception report of a request whose mandatory parameters failed their checks.

#include <string_view>

#include "host/core/interfaces.h"
#include "server/problems.h"

class ResponseWriter;
class WCSBaseServer;

// Writes the report in the generation of the version; a version that is not served is first
// replaced by the configured "DefaultVersion" (an empty or unknown default gives 2.0.1).
// True when a report was written.
bool WriteProtocolReport(WCSBaseServer& server, std::u16string_view version,
                         const Problems& problems, ResponseWriter& out);
