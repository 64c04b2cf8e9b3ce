#pragma once
// The framing of the 1.1.x and 2.0.1 GetCoverage answers around the exported image.

#include <string>
#include <string_view>

#include "host/com/com.h"

class ResponseWriter;
class WCSBaseServer;
struct CoverageRequest;
struct IRaster;

// The URL of the file in m_exportFilePath, under the output directory's absolute URL (the
// request context URL of the host in front of a relative virtual directory).
std::u16string ExportFileUrl(WCSBaseServer& server);

// 1.1.x: the manifest part and the head of the coverage part.
void WriteMultipartPrologue11(WCSBaseServer& server, std::u16string_view format,
                              ResponseWriter& output);

// 1.1.x: the multipart answer of a raster (manifest, the image in the request's format, the
// closing boundary), or of image bytes already encoded in it. An empty image is a failure.
HRESULT WriteMultipart11(WCSBaseServer& server, const CoverageRequest& request, IRaster* raster);
HRESULT WriteEncodedMultipart11(WCSBaseServer& server, const CoverageRequest& request,
                                std::string_view bytes);

// 2.0.1: the whole answer of a raster (the framing of the format, the GML description, the
// data: tuples, a stored JPEG's URL, or the image), or the multipart answer around image bytes
// already encoded in the request's format. An empty image is a failure.
HRESULT WriteCoverageAnswer201(WCSBaseServer& server, const CoverageRequest& request, IRaster* raster);
HRESULT WriteEncodedAnswer201(WCSBaseServer& server, const CoverageRequest& request,
                              std::string_view bytes);

// 2.0.1: the tuple list of the raster's pixels. S_FALSE (nothing written) when the pixel block
// cannot be read.
HRESULT WriteBipTuples(IRaster* raster, ResponseWriter& output);
