// Writing an encoded coverage into the response: in memory, or through a temporary file that is
// copied in chunks and removed on every path.
#include <cstdlib>

#include "getcoverage/export_coverage.h"
#include "getcoverage/export_formats.h"
#include "getcoverage/request_log.h"
#include "host/core/zo_file.h"
#include "host/export/interfaces.h"
#include "util/message_texts.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/timer_span.h"
#include "server/wcs_base_server.h"

namespace {

constexpr LONG kReadBufferSize = 524288;

HRESULT WriteInMemory(IRasterFormatWriter* writer, IRaster* raster, WCSBaseServer& server,
                      ResponseWriter& output) {
    ComPtr<IExportResult> result;
    HRESULT hr = writer->Export(nullptr, raster, server.m_exportOptions.Get(),
                                server.m_outputWorkspace.Get(), result.Out());
    if (FAILED(hr)) return hr;
    if (!result) return E_FAIL;
    SafeArrayPtr bytes;
    hr = result->get_Bytes(bytes.Out());
    if (FAILED(hr)) return hr;
    if (SafeArrayCount(bytes.Get()) == 0) return E_FAIL;
    // The response takes the encoded buffer over instead of copying it.
    return output.AppendOwned(bytes.InOut());
}

HRESULT WriteThroughFile(IRasterFormatWriter* writer, IRaster* raster, std::u16string_view format,
                         WCSBaseServer& server, ResponseWriter& output) {
    HRESULT hr = NewExportFilePath(server, AsciiToUtf16(FormatExtension(format)));
    if (FAILED(hr)) return hr;
    ComPtr<IExportResult> result;
    hr = writer->Export(server.m_exportFilePath.Get(), raster, server.m_exportOptions.Get(),
                        server.m_outputWorkspace.Get(), result.Out());
    if (SUCCEEDED(hr)) hr = CopyFileToOutput(server, server.m_exportFilePath.View(), output);
    // The temporary file and its side files go on every path.
    writer->RemoveExported(server.m_exportFilePath.Get());
    zo::File::Remove(server.m_exportFilePath.View());
    return hr;
}

}  // namespace

HRESULT CopyFileToOutput(WCSBaseServer& server, std::u16string_view path, ResponseWriter& output) {
    const std::int64_t size = zo::File::Size(path);
    zo::File file;
    if (size <= 0 || !file.Open(path, "rb")) return E_FAIL;
    BYTE* buffer = GetReadBuffer(server);
    if (buffer == nullptr) return E_OUTOFMEMORY;
    std::int64_t copied = 0;
    for (;;) {
        const std::size_t read = file.Read(buffer, static_cast<std::size_t>(server.m_readBufferSize));
        if (read > 0) {
            const HRESULT hr = output.Write(buffer, read);
            if (FAILED(hr)) return hr;
            copied += static_cast<std::int64_t>(read);
        }
        if (read == 0 || file.AtEnd() || file.HasError()) break;
    }
    return (file.HasError() || copied != size) ? E_FAIL : S_OK;
}

BYTE* GetReadBuffer(WCSBaseServer& server) {
    if (server.m_readBufferSize == 0) {
        // Released with std::free by the service object.
        server.m_readBuffer = static_cast<BYTE*>(std::malloc(kReadBufferSize));
        if (server.m_readBuffer == nullptr) return nullptr;
        server.m_readBufferSize = kReadBufferSize;
    }
    return server.m_readBuffer;
}

HRESULT GetFormatWriter(WCSBaseServer& server, std::u16string_view format,
                        ComPtr<IRasterFormatWriter>* writer) {
    writer->Reset();
    if (!server.m_rasterExporter) return E_FAIL;
    zo::BString name(format);
    return server.m_rasterExporter->GetFormatWriter(name.Get(), writer->Out());
}

HRESULT NewExportFilePath(WCSBaseServer& server, std::u16string_view extension) {
    // A partial name: never served, and removed at the next start if the process dies meanwhile.
    zo::String path;
    const HRESULT hr = zo::GenerateFileName(server.m_physicalOutputDir, u"_qmx_",
                                            std::u16string(extension) + u".part", &path);
    if (FAILED(hr)) return hr;
    return server.m_exportFilePath.Assign(path) ? S_OK : E_OUTOFMEMORY;
}

HRESULT WriteCoverageData(WCSBaseServer& server, IRaster* raster, std::u16string_view format,
                          double width, double height, ResponseWriter& output) {
    ComPtr<IRasterFormatWriter> writer;
    HRESULT hr = GetFormatWriter(server, format, &writer);
    if (FAILED(hr)) return hr;
    if (!writer) return E_FAIL;

    const TimerSpan timing = StartRequestSpan(server);
    if (UseFileExport(format, width, height, server.m_maxInMemoryImageSize))
        hr = WriteThroughFile(writer.Get(), raster, format, server, output);
    else
        hr = WriteInMemory(writer.Get(), raster, server, output);
    if (FAILED(hr)) return hr;
    LogGetCoverage(server, kGetCoverageProgressLevel, kLogWrittenResponse,
                   MessageText(kMsgWrittenResponse), timing.ElapsedMs());
    return S_OK;
}
