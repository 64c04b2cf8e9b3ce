// Placeholders of the DescribeCoverage front ends until they land: nothing is written.
#include "describe/describe.h"

