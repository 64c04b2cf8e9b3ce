// The multipart split of the GetCoverage tests, for the answers wcsd sends over HTTP.
#include "getcoverage/multipart_reading.cpp"
