#include "sources/image_describe.h"
#include "sources/wcs_image_server.h"

std::optional<TemplateOutput> TemplateOutputOf(WCSImageServer&, LONG) { return std::nullopt; }
