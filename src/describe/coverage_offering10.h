#pragma once
// The CoverageOffering element of a WCS 1.0.0 description, from the values of one coverage
// (the image service passes its own values).

#include <string_view>

#include "host/com/com.h"

class ResponseWriter;
class WCSBaseServer;
struct IEnvelope;

HRESULT WriteCoverageOffering(WCSBaseServer& server, LONG coverage, IEnvelope* extent, LONG columns,
                              LONG rows, LONG bands, std::u16string_view name,
                              std::u16string_view description, const VARIANT& noData,
                              ResponseWriter& out);
