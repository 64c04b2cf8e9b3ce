#pragma once
// The framing of the 1.1.x and 2.0.1 GetCoverage answers around the exported image.

#include <string>
#include <string_view>

#include "host/com/com.h"

class ResponseWriter;
class WCSBaseServer;
struct IRaster;

// The URL of the file in m_exportFilePath, under the output directory's absolute URL (the
// request context URL of the host in front of a relative virtual directory).
std::u16string ExportFileUrl(WCSBaseServer& server);

// 1.1.x: the manifest part and the head of the coverage part.
void WriteMultipartPrologue11(WCSBaseServer& server, std::u16string_view format,
                              ResponseWriter& output);

// 2.0.1: the tuple list of the raster's pixels. S_FALSE (nothing written) when the pixel block
// cannot be read.
HRESULT WriteBipTuples(IRaster* raster, ResponseWriter& output);
