// The GetCoverage test fixture (rasters made by the test, GDAL's own cuts, the multipart split
// by Python's email package and the schema check) is shared with the other GetCoverage tests.
#include "getcoverage/coverage_fixture.cpp"
#include "getcoverage/gdal_comparison.cpp"
#include "getcoverage/multipart_reading.cpp"
