// WCSImageServer's GetCoverage: the three executors on the image path (the service renders the
// request as an encoded image or as a raw pixel block), and the checks that answer for a
// coverage without a source.

#include <string>
#include <string_view>

#include "getcoverage/export_coverage.h"
#include "getcoverage/export_formats.h"
#include "getcoverage/export_size_limit.h"
#include "getcoverage/response_coverage.h"
#include "host/com/com_guard.h"
#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_file.h"
#include "host/export/interfaces.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/services/image_interfaces.h"
#include "server/response_writer.h"
#include "sources/image_request.h"
#include "sources/wcs_image_server.h"

namespace {

// What one execution on the image path holds: the service's request and what it renders.
struct ImageRun {
    ImageSize size;
    // After PrepareImageRun, layout.bands is the number of bands the request picks, or the
    // coverage's own number when it picks none.
    ImageLayout layout;
    // Empty for a coverage without a processing template; FetchEncoded and FetchRaster pass on
    // whether it is filled.
    std::u16string templateName;
    ComPtr<IImageRequest> imageRequest;
};

// Coverage numbers start at 1, and only a server built in Service mode has the service's own
// rendering as its first coverage. Other coverages can still take the image path through a
// template.
bool IsServiceCoverage(const WCSImageServer& server, LONG coverageIndex) {
    return server.m_buildMode == ImageBuildMode::Service && coverageIndex == 1;
}

// The request's size, what the coverage renders, and the image request with the format name
// it is asked in; refused before the service renders anything when the answer cannot be held.
HRESULT PrepareImageRun(WCSImageServer& server, const CoverageRequest& request, std::u16string_view formatName,
                        ImageRun* run) {
    // The index is checked before the output and area pointers, so a request wrong in both ways
    // answers E_INVALIDARG. The executors dereference request.output only after this function has
    // succeeded.
    if (request.coverageIndex < 1 || request.coverageIndex > server.m_coverageCount) return E_INVALIDARG;
    if (request.output == nullptr || request.area == nullptr) return E_POINTER;
    const std::optional<ImageSize> size = RequestImageSize(request);
    if (!size) return E_INVALIDARG;
    const std::optional<ImageLayout> layout = CoverageImageLayout(server, request.coverageIndex);
    if (!layout) return E_FAIL;
    run->size = *size;
    run->layout = *layout;
    // The band ids pick the bands of what the coverage renders.
    if (BandListCount(request.bands) > 0) run->layout.bands = BandListCount(request.bands);
    // Must follow the band override above: a request for 3 bands of an 8-band coverage is measured
    // with 3 bands, not refused for the size of all 8.
    if (!FitsExportSizeLimit(run->size.width, run->size.height, run->layout.bands, run->layout.pixelType))
        return E_OUTOFMEMORY;
    run->templateName = TemplateNameOf(server, request.coverageIndex);
    // The template name is stored in the run first because the fetch functions need it again after
    // the request is built.
    return BuildImageRequest(server, request, run->size, formatName, run->templateName, &run->imageRequest);
}

// Any format the service does not encode is asked for as "none", which goes with the raw pixel
// block that FetchRaster turns into a raster.
std::u16string_view FormatNameOf(std::u16string_view format) {
    return IsEncodedImageFormat(format) ? format : std::u16string_view(u"none");
}

// The view borrows the server's pixel buffer and copies nothing, so it must be used before another
// fetch replaces or frees that buffer. The length is elements times element size: 1000 elements of
// 2 bytes give 2000. A missing buffer gives an empty view.
std::string_view PixelBufferBytes(const WCSImageServer& server) {
    const SAFEARRAY* bytes = server.m_pixelBuffer;
    if (bytes == nullptr || bytes->pvData == nullptr) return {};
    return {static_cast<const char*>(bytes->pvData), static_cast<std::size_t>(SafeArrayCount(bytes)) * bytes->cbElements};
}

// The encoded bytes are not returned here; after success the callers read them from the server
// through PixelBufferBytes.
HRESULT FetchEncoded(WCSImageServer& server, const ImageRun& run) {
    return FetchImage(server, run.imageRequest.Get(), !run.templateName.empty());
}

// Unlike FetchEncoded, this hands back a raster that the format writers can take. The size and
// layout come from the run, so they match what the image request was built with; the no-data value
// is worked out separately for each request.
HRESULT FetchRaster(WCSImageServer& server, const CoverageRequest& request, const ImageRun& run,
                    ComPtr<IRaster>* raster) {
    // The coverage source's value, unless what the service renders has its own.
    const zo::Variant noData = run.layout.noData.Type() != VT_EMPTY
                                   ? NoDataOfBands(*run.layout.noData.Get(), request.bands)
                                   : NoDataOfBands(request.sourceValue, nullptr);
    return FetchPixelRaster(server, run.imageRequest.Get(), !run.templateName.empty(), run.layout, run.size,
                            request.area, *noData.Get(), raster);
}

// The service's encoded bytes through a file of the output directory, as large answers go:
// every step is checked and the file is removed on every path.
HRESULT CopyThroughFile(WCSImageServer& server, std::u16string_view format, std::string_view bytes,
                        ResponseWriter& output) {
    // The writer is obtained before a file path is made, so the early returns up to this point
    // leave no file behind.
    ComPtr<IRasterFormatWriter> writer;
    HRESULT hr = GetFormatWriter(server, format, &writer);
    if (FAILED(hr)) return hr;
    if (!writer) return E_FAIL;
    hr = NewExportFilePath(server, AsciiToUtf16(FormatExtension(format)));
    if (FAILED(hr)) return hr;
    const std::u16string path(server.m_exportFilePath.View());
    // The size on disk is compared with the bytes in memory so that a short write fails here
    // instead of being copied to the output as a truncated image.
    if (!zo::File::WriteAll(path, bytes) || zo::File::Size(path) != static_cast<std::int64_t>(bytes.size()))
        hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = CopyFileToOutput(server, path, output);
    // From the write onward a failure is carried in hr rather than returned, so both removals run
    // whether or not the copy succeeded.
    writer->RemoveExported(server.m_exportFilePath.Get());
    zo::File::Remove(path);
    return hr;
}

// The service's encoded bytes as a stored result.
HRESULT StoreBytes(WCSImageServer& server, std::u16string_view format, std::string_view bytes) {
    // Creates the stored path in the server's state; StoredPartialPath and CompleteStoredFile work
    // from the same server, so this call has to come first.
    HRESULT hr = NewStoredFilePath(server, AsciiToUtf16(FormatExtension(format)));
    if (FAILED(hr)) return hr;
    const std::u16string partial = StoredPartialPath(server);
    // The bytes go to the partial path, and CompleteStoredFile runs only once all of them are
    // written. A failed write removes the partial file and never reaches completion.
    if (!zo::File::WriteAll(partial, bytes)) {
        zo::File::Remove(partial);
        return E_FAIL;
    }
    return CompleteStoredFile(server);
}

// Writes the answer straight to the output stream. Encoded formats pass on the service's bytes,
// while the others are written from a raster of the raw pixels.
HRESULT RunImagePath10(WCSImageServer& server, const CoverageRequest& request) {
    ImageRun run;
    HRESULT hr = PrepareImageRun(server, request, FormatNameOf(request.format), &run);
    if (FAILED(hr)) return hr;
    ResponseWriter& output = *request.output;
    if (IsEncodedImageFormat(request.format)) {
        hr = FetchEncoded(server, run);
        if (FAILED(hr)) return hr;
        const std::string_view bytes = PixelBufferBytes(server);
        // Images under the in-memory limit are written directly from the pixel buffer;
        // UseFileExport sends the rest through a temporary file.
        if (!UseFileExport(request.format, run.size.width, run.size.height, server.m_maxInMemoryImageSize))
            return output.Write(bytes);
        return CopyThroughFile(server, request.format, bytes, output);
    }
    ComPtr<IRaster> raster;
    hr = FetchRaster(server, request, run, &raster);
    if (FAILED(hr)) return hr;
    return WriteCoverageData(server, raster.Get(), request.format, run.size.width, run.size.height, output);
}

// Two choices give four endings: encoded bytes or raw pixels, each either stored as a file or
// returned as a multipart answer.
HRESULT RunImagePath11(WCSImageServer& server, const CoverageRequest& request) {
    ImageRun run;
    HRESULT hr = PrepareImageRun(server, request, FormatNameOf(request.format), &run);
    if (FAILED(hr)) return hr;
    // Letter case does not matter, and any text other than "true", including an empty one, means
    // the answer is returned directly.
    const bool store = EqualsIgnoreAsciiCase(request.store, u"True");
    if (IsEncodedImageFormat(request.format)) {
        hr = FetchEncoded(server, run);
        if (FAILED(hr)) return hr;
        const std::string_view bytes = PixelBufferBytes(server);
        return store ? StoreBytes(server, request.format, bytes) : WriteEncodedMultipart11(server, request, bytes);
    }
    ComPtr<IRaster> raster;
    hr = FetchRaster(server, request, run, &raster);
    if (FAILED(hr)) return hr;
    if (!store) return WriteMultipart11(server, request, raster.Get());
    // The stored path has to exist before the export, which is given only the server, the raster
    // and the format.
    hr = NewStoredFilePath(server, AsciiToUtf16(FormatExtension(request.format)));
    return SUCCEEDED(hr) ? ExportToStoredFile(server, raster.Get(), request.format) : hr;
}

HRESULT RunImagePath201(WCSImageServer& server, const CoverageRequest& request) {
    // Only PNG and TIFF come encoded from the service; a JPEG answer is written as a stored
    // file of the raw pixels, so the service is asked for those.
    const bool encoded = IsEncodedImageFormat(request.format) && !EqualsIgnoreAsciiCase(request.format, u"JPEG");
    ImageRun run;
    // For JPEG, encoded is false, so the request says "none" and the raster branch below runs. The
    // format asked for and the branch taken must both follow this one flag, or the buffer would be
    // read as the wrong kind of data.
    HRESULT hr = PrepareImageRun(server, request, encoded ? std::u16string_view(request.format) : u"none", &run);
    if (FAILED(hr)) return hr;
    if (encoded) {
        hr = FetchEncoded(server, run);
        return SUCCEEDED(hr) ? WriteEncodedAnswer201(server, request, PixelBufferBytes(server)) : hr;
    }
    ComPtr<IRaster> raster;
    hr = FetchRaster(server, request, run, &raster);
    return SUCCEEDED(hr) ? WriteCoverageAnswer201(server, request, raster.Get()) : hr;
}

// Runs an executor body inside the COM guard and clears the request's source value afterwards, on
// failure as well as success. The clearing must come last because FetchRaster may still read that
// value for its no-data.
template <class Body>
HRESULT RunAndClear(CoverageRequest& request, Body body) {
    const HRESULT hr = GuardComCall([&] { return body(); });
    ClearSourceValue(request);
    return hr;
}

}  // namespace

// A request that does not take the image path goes to the base class unchanged, and its source
// value is not cleared here. The other two executors split the work the same way.
HRESULT WCSImageServer::ExecuteGetCoverage10(CoverageRequest& request) {
    if (!TakesImagePath(*this, request)) return WCSBaseServer::ExecuteGetCoverage10(request);
    return RunAndClear(request, [&] { return RunImagePath10(*this, request); });
}

HRESULT WCSImageServer::ExecuteGetCoverage11(CoverageRequest& request) {
    if (!TakesImagePath(*this, request)) return WCSBaseServer::ExecuteGetCoverage11(request);
    return RunAndClear(request, [&] { return RunImagePath11(*this, request); });
}

HRESULT WCSImageServer::ExecuteGetCoverage201(CoverageRequest& request) {
    if (!TakesImagePath(*this, request)) return WCSBaseServer::ExecuteGetCoverage201(request);
    return RunAndClear(request, [&] { return RunImagePath201(*this, request); });
}

// Bands are checked here only for coverages the service renders, directly or through a template; a
// null band list is left to the base class. Bad band numbers are reported through codes and
// locators, while the call itself returns S_OK.
HRESULT WCSImageServer::ValidateBands(LONG coverageIndex, ILongList* bands, IStringList* codes,
                                      IStringList* locators) {
    const bool serviceCoverage = IsServiceCoverage(*this, coverageIndex);
    if ((!serviceCoverage && TemplateNameOf(*this, coverageIndex).empty()) || bands == nullptr)
        return WCSBaseServer::ValidateBands(coverageIndex, bands, codes, locators);
    const std::optional<ImageLayout> layout = CoverageImageLayout(*this, coverageIndex);
    Problems problems(codes, locators);
    // Without a known layout the band count passed is 0.
    CheckBandNumbers(bands, layout ? layout->bands : 0, problems);
    return S_OK;
}

HRESULT WCSImageServer::GetCoverageCellSize(LONG coverageIndex, double* cellWidth, double* cellHeight) {
    // The service coverage has no source to ask, so its cell size comes from the server's own
    // fields.
    if (!IsServiceCoverage(*this, coverageIndex))
        return WCSBaseServer::GetCoverageCellSize(coverageIndex, cellWidth, cellHeight);
    if (cellWidth == nullptr || cellHeight == nullptr) return E_POINTER;
    *cellWidth = m_cellSizeX;
    *cellHeight = m_cellSizeY;
    return S_OK;
}

HRESULT WCSImageServer::GetCoverageExtent(LONG coverageIndex, IEnvelope** extent) {
    if (!IsServiceCoverage(*this, coverageIndex)) return WCSBaseServer::GetCoverageExtent(coverageIndex, extent);
    // The service coverage answers with the snapped grid extent, or E_FAIL with a null result when
    // the server has none. The caller owns the envelope it receives.
    if (extent == nullptr) return E_POINTER;
    *extent = nullptr;
    // A copy: callers may project or clip what they are given.
    return m_gridExtent ? m_gridExtent->Clone(extent) : E_FAIL;
}
