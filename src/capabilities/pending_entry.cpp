// Placeholders of the capabilities writers until they land: nothing is written.
#include "capabilities/capabilities.h"

