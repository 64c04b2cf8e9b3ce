// Placeholders of the coverage descriptions until their writers land.
#include "server/wcs_base_server.h"

