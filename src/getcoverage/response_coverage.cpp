#include "getcoverage/response_coverage.h"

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

// The pixel block as doubles, band-sequential; empty when it cannot be read.
std::vector<double> ReadPixelValues(IRaster* raster, LONG pixelType, LONG bands, LONG cols,
                                    LONG rows) {
    ComPtr<IPixelBlockReader> reader = CreateHostObject<IPixelBlockReader>(CLSID_PixelBlockReader);
    SafeArrayPtr pixels;
    if (!reader || FAILED(reader->ReadPixels(raster, nullptr, nullptr, nullptr, cols, rows,
                                             RSP_NearestNeighbor, pixels.Out())) ||
        !pixels)
        return {};
    const auto samples = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) *
                         static_cast<std::size_t>(bands);
    const BYTE* data = static_cast<const BYTE*>(pixels->pvData);
    // Real samples only: the complex types have no one value per sample.
    if (pixelType < PT_U1 || pixelType > PT_DOUBLE) return {};
    const auto bytes = static_cast<std::size_t>(PixelTypeBytes(pixelType));
    if (SafeArrayCount(pixels.Get()) < samples * bytes) return {};
    // Pixel-interleaved in, band-sequential out.
    std::vector<double> values(samples);
    const std::size_t perBand = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    for (std::size_t i = 0; i < samples; ++i) {
        const BYTE* at = data + i * bytes;
        double value = 0;
        switch (pixelType) {
            case PT_CHAR: value = *reinterpret_cast<const std::int8_t*>(at); break;
            case PT_USHORT: value = *reinterpret_cast<const std::uint16_t*>(at); break;
            case PT_SHORT: value = *reinterpret_cast<const std::int16_t*>(at); break;
            case PT_ULONG: value = *reinterpret_cast<const std::uint32_t*>(at); break;
            case PT_LONG: value = *reinterpret_cast<const std::int32_t*>(at); break;
            case PT_FLOAT: value = *reinterpret_cast<const float*>(at); break;
            case PT_DOUBLE: value = *reinterpret_cast<const double*>(at); break;
            default: value = *at; break;
        }
        const std::size_t pixel = i / static_cast<std::size_t>(bands);
        const std::size_t band = i % static_cast<std::size_t>(bands);
        values[band * perBand + pixel] = value;
    }
    return values;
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
    const std::vector<double> values = ReadPixelValues(raster, pixelType, bandCount, cols, rows);
    if (values.empty()) return S_FALSE;
    AppendBipTuples(values, bandCount, cols, rows, pixelType, output);
    return S_OK;
}
