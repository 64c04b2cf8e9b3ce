#pragma once
// Turning a checked coverage request into encoded image bytes: the raster to export (bands,
// area, size, CRS, resampling) and the writing of the encoded result into the response.

#include <memory>
#include <string>
#include <string_view>

#include "getcoverage/coverage_request.h"
#include "host/com/com.h"
#include "host/raster/raster_property_helper.h"

struct IRaster;
struct IRasterFormatWriter;

// The view of the coverage source that the request asks for. The source's own view may be
// changed: callers pass a copy of the catalog's raster, or hold a RasterPropertyHelper on it
// for the duration of the export.
HRESULT BuildExportRaster(WCSBaseServer& server, IUnknown* coverageSource,
                          const CoverageRequest& request, ComPtr<IRaster>* raster);

// Encodes the raster in the format and writes the bytes into output: in memory, or through a
// temporary file in the output directory (HDF4, netCDF, and images above
// m_maxInMemoryImageSize pixels), which is removed on every path. An empty or short image is a
// failure.
HRESULT WriteCoverageData(WCSBaseServer& server, IRaster* raster, std::u16string_view format,
                          double width, double height, ResponseWriter& output);

// A new name for a file the export goes through ("_qmx_" prefix, the extension, ".part", so it is
// never served), kept in m_exportFilePath.
HRESULT NewExportFilePath(WCSBaseServer& server, std::u16string_view extension);

// A new stored-result name in the output directory ("_qmx_" prefix, the extension), kept in
// m_exportFilePath; the name with ".part" appended is reserved for the export in progress.
HRESULT NewStoredFilePath(WCSBaseServer& server, std::u16string_view extension);

// Exports the raster to the partial name of m_exportFilePath and renames it to that name when
// complete and within m_maxStoredOutputBytes (older stored results are removed, oldest first, to
// make room); on failure nothing stays in the output directory.
HRESULT ExportToStoredFile(WCSBaseServer& server, IRaster* raster, std::u16string_view format);

// The format writer of an export format name.
HRESULT GetFormatWriter(WCSBaseServer& server, std::u16string_view format,
                        ComPtr<IRasterFormatWriter>* writer);

// Copies a file into the response in pieces of the read buffer. Fails on a read error or when
// fewer bytes than the file holds were copied.
HRESULT CopyFileToOutput(WCSBaseServer& server, std::u16string_view path, ResponseWriter& output);

// The partial name of m_exportFilePath that a stored result is written under.
std::u16string StoredPartialPath(WCSBaseServer& server);

// Moves the complete partial file of m_exportFilePath (the name with ".part" appended) to that
// name when it fits within m_maxStoredOutputBytes (older stored results are removed, oldest
// first, to make room); the partial file is gone afterwards on every path.
HRESULT CompleteStoredFile(WCSBaseServer& server);

// The 512 KiB copy buffer, allocated on first use.
BYTE* GetReadBuffer(WCSBaseServer& server);

// What an execute operation holds while it exports: the request's own copy of the source (or,
// for a source that cannot be copied, the keeper of the source's own view, which puts it back
// when the preparation goes away), and the raster to export.
struct ExportPreparation {
    ComPtr<IRaster> copy;
    // Declared before the raster: the selection stays on the source until the raster and the
    // view are gone.
    std::unique_ptr<DimensionFilterScope> filterKeeper;
    std::unique_ptr<RasterPropertyHelper> viewKeeper;
    ComPtr<IRaster> raster;
};

// The common start of the three execute operations: checks the coverage index (E_INVALIDARG
// outside 1..m_coverageCount), applies the dimension filter and builds the export raster.
HRESULT PrepareExport(WCSBaseServer& server, const CoverageRequest& request,
                      ExportPreparation* preparation);
