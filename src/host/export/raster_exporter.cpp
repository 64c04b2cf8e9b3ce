#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/object_factory.h"
#include "host/export/class_ids.h"
#include "host/export/format_writers.h"
#include "host/export/geotiff_writer.h"
#include "host/export/interfaces.h"
#include "host/export/raster_copy.h"
#include "host/raster/format_capabilities.h"
#include "host/raster/gdal_raster.h"
#include "host/raster/gdal_support.h"
#include "host/raster/pixel_types.h"
#include "host/raster/thread_config_option.h"

namespace {

// Views up to this size are read into memory with one read before a scan-line encoder.
constexpr std::size_t kMaxPixelsReadAtOnce = 32u << 20;

class ExportOptions final : public ComObject<IExportOptions> {
  public:
    HRESULT get_CompressionQuality(LONG* quality) override { return Get(m_quality, quality); }
    HRESULT put_CompressionQuality(LONG quality) override {
        if (quality < 0 || quality > 100) return E_INVALIDARG;
        m_quality = quality;
        return S_OK;
    }
    HRESULT get_TileSize(LONG* size) override { return Get(m_tileSize, size); }
    HRESULT put_TileSize(LONG size) override {
        if (size < 0) return E_INVALIDARG;
        m_tileSize = size;
        return S_OK;
    }

  private:
    static HRESULT Get(LONG field, LONG* value) {
        if (value == nullptr) return E_POINTER;
        *value = field;
        return S_OK;
    }
    LONG m_quality = 0;
    LONG m_tileSize = 0;
};

struct VsiDeleter {
    void operator()(GByte* data) const { VSIFree(data); }
};
using VsiBuffer = std::unique_ptr<GByte, VsiDeleter>;

class ExportResult final : public ComObject<IExportResult> {
  public:
    ExportResult(VsiBuffer bytes, size_t length, std::string path, bool inMemory)
        : m_bytes(std::move(bytes)),
          m_length(length),
          m_path(std::move(path)),
          m_inMemory(inMemory) {}
    HRESULT get_Bytes(SAFEARRAY** bytes) override {
        if (bytes == nullptr) return E_POINTER;
        *bytes = nullptr;
        if (!m_inMemory) return E_FAIL;
        if (m_length > 0xFFFFFFFFu) return E_OUTOFMEMORY;
        if (m_length == 0) {
            *bytes = SafeArrayCreateVector(VT_UI1, 0, 0);
            return *bytes ? S_OK : E_OUTOFMEMORY;
        }
        // The encoder's buffer itself is handed over, once.
        if (!m_bytes) return E_FAIL;
        SAFEARRAY* array = SafeArrayAdoptBytes(m_bytes.get(), static_cast<ULONG>(m_length),
                                               {&VSIFree, &VSIRealloc});
        if (array == nullptr) return E_OUTOFMEMORY;
        m_bytes.release();
        *bytes = array;
        return S_OK;
    }
    HRESULT get_Path(BSTR* path) override {
        if (path == nullptr) return E_POINTER;
        *path = SysAllocStringView(Utf8ToUtf16(m_path));
        return *path ? S_OK : E_OUTOFMEMORY;
    }

  private:
    VsiBuffer m_bytes;
    size_t m_length;
    std::string m_path;
    bool m_inMemory;
};

// A /vsimem/ folder of its own for each in-memory export, removed with everything in it.
class MemoryExportFolder {
  public:
    MemoryExportFolder() {
        static std::atomic<unsigned long long> counter{0};
        m_folder = "/vsimem/wcs_export_" + std::to_string(++counter) + "_" +
                   std::to_string(reinterpret_cast<std::uintptr_t>(this));
        VSIMkdir(m_folder.c_str(), 0755);
    }
    ~MemoryExportFolder() { VSIRmdirRecursive(m_folder.c_str()); }
    MemoryExportFolder(const MemoryExportFolder&) = delete;
    MemoryExportFolder& operator=(const MemoryExportFolder&) = delete;
    std::string File(const char* extension) const { return m_folder + "/export." + extension; }

  private:
    std::string m_folder;
};

// Takes the encoded bytes out of /vsimem/ without copying them (the file is unlinked).
bool TakeMemoryFile(const std::string& name, VsiBuffer& bytes, size_t& length) {
    vsi_l_offset size = 0;
    bytes.reset(VSIGetMemFileBuffer(name.c_str(), &size, TRUE));
    length = static_cast<size_t>(size);
    return bytes != nullptr || size == 0;
}

class FormatWriter final : public ComObject<IRasterFormatWriter> {
  public:
    explicit FormatWriter(const ExportFormat& format) : m_format(format) {}

    HRESULT get_FormatName(BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = SysAllocStringView(AsciiToUtf16(m_format.name));
        return *name ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT Export(BSTR path, IRaster* raster, IExportOptions* options, IWorkspace*,
                   IExportResult** result) override {
        if (raster == nullptr || result == nullptr) return E_POINTER;
        *result = nullptr;
        ComPtr<IGdalRaster> own;
        if (FAILED(QueryInterfaceAs(static_cast<IUnknown*>(raster), own.Out())))
            return LogHostFailure("export", "not a host raster", E_INVALIDARG);
        const std::string target = Utf16ToUtf8(BstrView(path));
        if (target.empty() && m_format.fileOnly)
            return LogHostFailure(std::string("export to ") + m_format.name,
                                  "this format is written to files only");

        try {
            if (IsCubeFormat()) {
                // A cube's raster answers with its variables and dimensions, not with bands.
                const HRESULT written = own->ExportCube(target);
                if (written != S_FALSE) {
                    if (FAILED(written)) return written;
                    *result = MakeComInterface<IExportResult, ExportResult>(VsiBuffer(), 0, target, false).Detach();
                    return *result ? S_OK : E_OUTOFMEMORY;
                }
            }
            ViewChain chain;
            if (!own->Realise(chain)) return E_FAIL;
            GDALDataset* view = chain.Top();
            HRESULT hr = CheckStorable(*view);
            if (FAILED(hr)) return hr;
            GDALDriver* driver = ExportDriver(m_format);
            if (driver == nullptr)
                return LogHostFailure("export", std::string("no GDAL driver ") + m_format.driver);
            LONG quality = 0, tileSize = 0;
            if (options != nullptr) {
                options->get_CompressionQuality(&quality);
                options->get_TileSize(&tileSize);
            }
            CPLStringList creation = CreationOptionsFor(m_format, quality, tileSize);

            std::optional<MemoryExportFolder> folder;
            std::string output = target;
            if (target.empty()) {
                folder.emplace();
                output = folder->File(m_format.extension);
            }
            {
                // Everything the format keeps goes into the file itself: no .aux.xml beside it.
                ThreadConfigOption noSideFiles("GDAL_PAM_ENABLED", "NO");
                GdalErrorCapture capture;
                GDALDatasetUniquePtr written = Write(*driver, output, *view, chain.Resamples(),
                                                     creation, folder.has_value());
                if (!written)
                    return LogHostFailure(std::string("export to ") + m_format.name,
                                          capture.LastError());
                written.reset();
                if (!capture.LastError().empty())
                    return LogHostFailure(std::string("export to ") + m_format.name,
                                          capture.LastError());
            }
            VsiBuffer bytes;
            size_t length = 0;
            if (folder && !TakeMemoryFile(output, bytes, length))
                return LogHostFailure(std::string("export to ") + m_format.name,
                                      "no encoded bytes");
            *result = MakeComInterface<IExportResult, ExportResult>(std::move(bytes), length,
                                                                    target, folder.has_value())
                          .Detach();
            return *result ? S_OK : E_OUTOFMEMORY;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT RemoveExported(BSTR path) override {
        const std::string target = Utf16ToUtf8(BstrView(path));
        if (target.empty()) return E_INVALIDARG;
        GDALDriver* driver = ExportDriver(m_format);
        GdalErrorCapture capture;
        if (driver != nullptr && driver->Delete(target.c_str()) == CE_None) return S_OK;
        // Not readable as a dataset any more: remove the file and the usual side file directly.
        VSIUnlink((target + ".aux.xml").c_str());
        if (VSIUnlink(target.c_str()) == 0) return S_OK;
        VSIStatBufL stat;
        return VSIStatL(target.c_str(), &stat) == 0
                   ? LogHostFailure("removal of " + target, capture.LastError())
                   : S_OK;
    }

  private:
    bool IsCubeFormat() const { return std::strcmp(m_format.driver, "netCDF") == 0; }

    // Writes view to output; freshTarget when output is in a new, empty folder.
    GDALDatasetUniquePtr Write(GDALDriver& driver, const std::string& output, GDALDataset& view,
                               bool resampled, CPLStringList creation, bool freshTarget) const {
        const std::string_view name = m_format.driver;
        if (name == "GTiff" && CreateWritesTheSameGeoTiff(view))
            return WriteGeoTiff(driver, output, view, creation, freshTarget);
        // The encoder reads its source a scan line at a time: from a view over a cached
        // source, each line would go through the block cache (and its lock) again. A resampled
        // view stays as it is: its cells read line by line need not be those of one read.
        GDALDatasetUniquePtr inMemory;
        if (name == "PNG" && !resampled) inMemory = ReadIntoMemory(view, kMaxPixelsReadAtOnce);
        // Nothing to delete in a new folder, so no driver identification (which runs under
        // GDAL's driver-manager lock) before the copy.
        if (freshTarget) creation.SetNameValue("QUIET_DELETE_ON_CREATE_COPY", "NO");
        return GDALDatasetUniquePtr(driver.CreateCopy(output.c_str(),
                                                      inMemory ? inMemory.get() : &view, TRUE,
                                                      const_cast<char**>(creation.List()),
                                                      nullptr, nullptr));
    }

    HRESULT CheckStorable(GDALDataset& view) const {
        const int bands = view.GetRasterCount();
        if (bands < 1) return LogHostFailure("export", "no bands");
        GDALRasterBand* first = view.GetRasterBand(1);
        const LONG pixelType = PixelTypeOfBand(*first);
        const bool colormap = first->GetColorTable() != nullptr &&
                              first->GetColorInterpretation() == GCI_PaletteIndex;
        if (!FormatStoresLosslessly(m_format.extension, pixelType, bands, colormap))
            return LogHostFailure(std::string("export to ") + m_format.name,
                                  std::string("cannot store ") + std::to_string(bands) +
                                      " band(s) of " +
                                      GDALGetDataTypeName(first->GetRasterDataType()) +
                                      (colormap ? " with a colormap" : ""));
        for (int i = 2; i <= bands; ++i)
            if (view.GetRasterBand(i)->GetRasterDataType() != first->GetRasterDataType())
                return LogHostFailure("export", "bands of different types");
        return S_OK;
    }

    const ExportFormat& m_format;
};

class RasterExporter final : public ComObject<IRasterExporter> {
  public:
    HRESULT GetFormatWriter(BSTR formatName, IRasterFormatWriter** writer) override {
        if (writer == nullptr) return E_POINTER;
        *writer = nullptr;
        const std::string name = Utf16ToUtf8(BstrView(formatName));
        const ExportFormat* format = FindExportFormat(name);
        if (format == nullptr)
            return LogHostFailure("format writer", "unknown export format " + name, E_INVALIDARG);
        EnsureGdalRegistered();
        *writer = MakeComInterface<IRasterFormatWriter, FormatWriter>(*format).Detach();
        return *writer ? S_OK : E_OUTOFMEMORY;
    }
};

const HostClassRegistrar g_exporterClass(CLSID_RasterExporter, CreateComObjectFor<RasterExporter>);
const HostClassRegistrar g_optionsClass(CLSID_ExportOptions, CreateComObjectFor<ExportOptions>);

}  // namespace
