#include "sources/image_describe_md.h"
#include "sources/wcs_image_server.h"

HRESULT DescribeMultidimensional11(WCSImageServer& server, LONG coverage, ResponseWriter& out) {
    return server.WCSBaseServer::DescribeCoverage11(coverage, out);
}
HRESULT DescribeMultidimensional201(WCSImageServer& server, LONG coverage, ResponseWriter& out) {
    return server.WCSBaseServer::DescribeCoverage201(coverage, out);
}
