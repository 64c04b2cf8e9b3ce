// Placeholders of the capabilities content entries until their writers land.
#include "server/wcs_base_server.h"

