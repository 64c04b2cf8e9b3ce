#include "getcoverage/response_coverage.h"

#include <cstdint>
#include <vector>

#include "getcoverage/export_formats.h"
#include "getcoverage/response_bip.h"
#include "getcoverage/response_framing.h"
#include "getcoverage/response_url.h"
#include "host/export/class_ids.h"
#include "host/export/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/raster/pixel_types.h"
#include "host/services/interfaces.h"
#include "protocol/namespace_prologue.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"

namespace {

// The pixel block as read, pixel-interleaved; null when it cannot be read or its samples are
// not real numbers of the pixel type (the complex types have no one value per sample).
SafeArrayPtr ReadPixelBlock(IRaster* raster, LONG pixelType, LONG bands, LONG cols, LONG rows) {
    if (pixelType < PT_U1 || pixelType > PT_DOUBLE) return {};
    ComPtr<IPixelBlockReader> reader = CreateHostObject<IPixelBlockReader>(CLSID_PixelBlockReader);
    SafeArrayPtr pixels;
    if (!reader || FAILED(reader->ReadPixels(raster, nullptr, nullptr, nullptr, cols, rows,
                                             RSP_NearestNeighbor, pixels.Out())) ||
        !pixels)
        return {};
    const auto samples = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) *
                         static_cast<std::size_t>(bands);
    if (SafeArrayCount(pixels.Get()) < samples * static_cast<std::size_t>(PixelTypeBytes(pixelType)))
        return {};
    return pixels;
}

double SampleAt(const BYTE* at, LONG pixelType) {
    switch (pixelType) {
        case PT_CHAR: return *reinterpret_cast<const std::int8_t*>(at);
        case PT_USHORT: return *reinterpret_cast<const std::uint16_t*>(at);
        case PT_SHORT: return *reinterpret_cast<const std::int16_t*>(at);
        case PT_ULONG: return *reinterpret_cast<const std::uint32_t*>(at);
        case PT_LONG: return *reinterpret_cast<const std::int32_t*>(at);
        case PT_FLOAT: return *reinterpret_cast<const float*>(at);
        case PT_DOUBLE: return *reinterpret_cast<const double*>(at);
        default: return *at;
    }
}

// One row of the pixel-interleaved block as doubles, band-sequential.
void RowValues(const BYTE* data, LONG pixelType, LONG bands, LONG cols, LONG row,
               std::vector<double>& values) {
    const auto bytes = static_cast<std::size_t>(PixelTypeBytes(pixelType));
    const auto perRow = static_cast<std::size_t>(cols) * static_cast<std::size_t>(bands);
    const BYTE* first = data + static_cast<std::size_t>(row) * perRow * bytes;
    values.resize(perRow);
    for (std::size_t i = 0; i < perRow; ++i) {
        const std::size_t col = i / static_cast<std::size_t>(bands);
        const std::size_t band = i % static_cast<std::size_t>(bands);
        values[band * static_cast<std::size_t>(cols) + col] = SampleAt(first + i * bytes, pixelType);
    }
}

}  // namespace

std::u16string ExportFileUrl(WCSBaseServer& server) {
    std::u16string context;
    bool haveContext = false;
    if (ComPtr<IServerEnvironment> environment = server.m_serverObject.As<IServerEnvironment>()) {
        ComPtr<IPropertySet> properties;
        if (SUCCEEDED(environment->get_Properties(properties.Out())) && properties) {
            zo::BString name(u"RequestContextURL");
            zo::Variant value;
            if (SUCCEEDED(properties->GetProperty(name.Get(), value.Out())) && value.IsText()) {
                context = std::u16string(value.Text());
                haveContext = true;
            }
        }
    }
    const std::u16string directory =
        AbsoluteOutputDirUrl(server.m_virtualOutputDir, haveContext ? &context : nullptr);
    return ::ExportFileUrl(directory, server.m_exportFilePath.View());
}

void WriteMultipartPrologue11(WCSBaseServer& server, std::u16string_view format,
                              ResponseWriter& output) {
    const std::string extension = FormatExtension(format);
    output.Write(ManifestPartHead11());
    WriteCoveragesManifest(server, output,
                           AsciiToUtf16(CoverageReference11(extension)));
    output.Write(CoveragePartHead11(extension, FormatMimeType(format)));
}

HRESULT WriteBipTuples(IRaster* raster, ResponseWriter& output) {
    ComPtr<IRasterProps> props;
    ComPtr<IRasterBandCollection> bands;
    if (raster == nullptr) return S_FALSE;
    raster->QueryInterface(IidOf<IRasterProps>(), props.OutVoid());
    raster->QueryInterface(IidOf<IRasterBandCollection>(), bands.OutVoid());
    if (!props || !bands) return S_FALSE;
    LONG pixelType = PT_UNKNOWN, bandCount = 0, cols = 0, rows = 0;
    props->get_PixelType(&pixelType);
    bands->get_Count(&bandCount);
    props->get_Width(&cols);
    props->get_Height(&rows);
    if (bandCount < 1 || cols < 1 || rows < 1) return S_FALSE;
    const SafeArrayPtr pixels = ReadPixelBlock(raster, pixelType, bandCount, cols, rows);
    if (!pixels) return S_FALSE;
    // Row by row: the numbers of one row at a time beside the pixels and the text.
    const BYTE* data = static_cast<const BYTE*>(pixels->pvData);
    std::vector<double> values;
    for (LONG row = 0; row < rows; ++row) {
        RowValues(data, pixelType, bandCount, cols, row, values);
        AppendBipTuples(values, bandCount, cols, 1, pixelType, output);
    }
    return S_OK;
}
