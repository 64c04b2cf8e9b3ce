// The 1.1.x and 2.0.1 execute operations: stored, multipart and inline-GML answers.
#include "getcoverage/export_coverage.h"
#include "getcoverage/export_formats.h"
#include "getcoverage/response_coverage.h"
#include "documents/eo_metadata.h"
#include "getcoverage/response_framing.h"
#include "getcoverage/response_gml_body.h"
#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "server/catalog_identity.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/xml_writer.h"

namespace {

HRESULT ExecuteStored11(WCSBaseServer& server, IRaster* raster, std::u16string_view format) {
    return ExportToStoredFile(server, raster, format);
}

// JPEG in 2.0.1: the image stays in the output directory and the tuple list names its URL.
HRESULT WriteStoredJpegUrl(WCSBaseServer& server, IRaster* raster, ResponseWriter& output) {
    HRESULT hr = NewStoredFilePath(server, u"jpg");
    if (SUCCEEDED(hr)) hr = ExportToStoredFile(server, raster, u"JPEG");
    if (FAILED(hr)) return hr;
    output.Write(XmlEscapeUtf8(std::u16string_view(ExportFileUrl(server))));
    return S_OK;
}

HRESULT WriteData201(WCSBaseServer& server, IRaster* raster, const CoverageRequest& request) {
    ResponseWriter& output = *request.output;
    if (EqualsIgnoreAsciiCase(request.format, u"BIP") || IsGmlCoverageFormat(request.format)) {
        // The values as text in the XML answer, held to the service's limit while written.
        output.LimitSize(server.m_maxXmlAnswerBytes);
        // A block that cannot be read gives no values: an empty answer is not a success.
        return WriteBipTuples(raster, output) == S_OK ? S_OK : E_FAIL;
    }
    if (EqualsIgnoreAsciiCase(request.format, u"JPEG")) return WriteStoredJpegUrl(server, raster, output);
    return WriteCoverageData(server, raster, request.format, request.width, request.height, output);
}

// The GML coverage: the description up to its rangeType, the range set with the tuple list, then
// the rangeType and the metadata, as the coverage schema orders them.
HRESULT WriteGmlCoverage201(WCSBaseServer& server, IRaster* raster, const CoverageRequest& request,
                            const GmlFraming201& framing) {
    ResponseWriter& output = *request.output;
    const std::string_view body(request.gmlBody);
    const std::size_t rangeType = RangeTypeOffset(body);
    output.Write(body.substr(0, rangeType));
    output.Write(InlineRangeSetStart201());
    const HRESULT hr = WriteData201(server, raster, request);
    if (FAILED(hr)) return hr;
    output.Write(InlineRangeSetEnd201());
    output.Write(body.substr(rangeType));
    if (server.m_supportEOProfile) WriteCoverageEoMetadata(server, request.coverageIndex, output);
    output.Write(RootEndTag201(framing.eoProfile));
    return S_OK;
}

// The multipart answer of 2.0.1 around its data part, or the inline GML document: the
// description, the data that writeData puts into the output, the end.
template <class DataWriter>
HRESULT WriteFramed201(WCSBaseServer& server, const CoverageRequest& request, DataWriter writeData) {
    ResponseWriter& output = *request.output;
    const GmlFraming201 framing{IsInlineGmlFormat(request.format), server.m_supportEOProfile};
    const std::u16string coverageId = AnswerCoverageId(server, request.coverageIndex);
    output.Write(GmlPartStart201(framing, Utf16ToUtf8(GmlIdOf(coverageId))));
    output.Write(request.gmlBody);
    if (server.m_supportEOProfile) WriteCoverageEoMetadata(server, request.coverageIndex, output);
    const std::string extension = FormatExtension(request.format);
    output.Write(DataPartStart201(framing, Utf16ToUtf8(coverageId) + "." + extension,
                                  FormatMimeType(request.format)));
    const HRESULT hr = writeData();
    if (SUCCEEDED(hr)) output.Write(GmlPartEnd201(framing));
    return hr;
}

}  // namespace

HRESULT WriteMultipart11(WCSBaseServer& server, const CoverageRequest& request, IRaster* raster) {
    WriteMultipartPrologue11(server, request.format, *request.output);
    const HRESULT hr = WriteCoverageData(server, raster, request.format, request.width,
                                         request.height, *request.output);
    if (FAILED(hr)) return hr;
    request.output->Write(kMultipartClose);
    return S_OK;
}

HRESULT WriteEncodedMultipart11(WCSBaseServer& server, const CoverageRequest& request,
                                std::string_view bytes) {
    if (bytes.empty()) return E_FAIL;
    WriteMultipartPrologue11(server, request.format, *request.output);
    const HRESULT hr = request.output->Write(bytes);
    if (FAILED(hr)) return hr;
    request.output->Write(kMultipartClose);
    return S_OK;
}

HRESULT WriteCoverageAnswer201(WCSBaseServer& server, const CoverageRequest& request, IRaster* raster) {
    if (IsGmlCoverageFormat(request.format)) {
        const GmlFraming201 framing{IsInlineGmlFormat(request.format), server.m_supportEOProfile};
        const std::u16string coverageId = AnswerCoverageId(server, request.coverageIndex);
        request.output->Write(GmlPartStart201(framing, Utf16ToUtf8(GmlIdOf(coverageId))));
        return WriteGmlCoverage201(server, raster, request, framing);
    }
    return WriteFramed201(server, request, [&] { return WriteData201(server, raster, request); });
}

HRESULT WriteEncodedAnswer201(WCSBaseServer& server, const CoverageRequest& request,
                              std::string_view bytes) {
    if (bytes.empty()) return E_FAIL;
    return WriteFramed201(server, request, [&] { return request.output->Write(bytes); });
}

HRESULT WCSBaseServer::ExecuteGetCoverage11(CoverageRequest& request) {
    ExportPreparation preparation;
    HRESULT hr = PrepareExport(*this, request, &preparation);
    if (SUCCEEDED(hr) && request.output == nullptr) hr = E_POINTER;
    if (SUCCEEDED(hr)) {
        if (EqualsIgnoreAsciiCase(request.store, u"True")) {
            hr = NewStoredFilePath(*this, AsciiToUtf16(FormatExtension(request.format)));
            if (SUCCEEDED(hr)) hr = ExecuteStored11(*this, preparation.raster.Get(), request.format);
        } else {
            hr = WriteMultipart11(*this, request, preparation.raster.Get());
        }
    }
    ClearSourceValue(request);
    return hr;
}

HRESULT WCSBaseServer::ExecuteGetCoverage201(CoverageRequest& request) {
    ExportPreparation preparation;
    HRESULT hr = PrepareExport(*this, request, &preparation);
    if (SUCCEEDED(hr) && request.output == nullptr) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = WriteCoverageAnswer201(*this, request, preparation.raster.Get());
    ClearSourceValue(request);
    return hr;
}
