#include "describe/temporal_domain.h"

#include "server/wcs_base_server.h"

std::string TemporalDomainText(WCSBaseServer&) { return {}; }
