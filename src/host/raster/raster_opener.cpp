/*
 * Opens rasters for COM callers and wraps each one in a raster object, either from a GDAL dataset
 * name or from pixels the caller already holds in a SAFEARRAY. The second route parses a MEM name
 * into a layout, proves that the layout stays inside the array, and only then lets GDAL read the
 * memory in place. Once built, the handle keeps array and dataset together, so the pixels are not
 * copied. The registrar at the end ties the class to its CLSID.
 */
#include <cpl_string.h>
#include <gdal_priv.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

#include "host/com/com_guard.h"
#include "host/core/object_factory.h"
#include "host/raster/class_ids.h"
#include "host/raster/gdal_raster.h"
#include "host/raster/gdal_support.h"

namespace {

// The numbers of a MEM name. Offsets are byte distances between neighbouring samples, lines and
// bands.
struct MemLayout {
    std::uint64_t address = 0;
    std::uint64_t pixels = 0, lines = 0, bands = 0;
    std::uint64_t pixelOffset = 0, lineOffset = 0, bandOffset = 0;
    GDALDataType type = GDT_Unknown;
};

// Takes decimal digits only. strtoull would accept a sign and turn "-1" into 18446744073709551615,
// so a leading sign is refused first.
bool ParseUnsigned(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    // strtoull leaves errno alone on success, so an older error would otherwise look like an
    // overflow.
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    // The end check refuses trailing text: "12x" stops at the x, and so does a hexadecimal "0x10".
    return errno == 0 && end != nullptr && *end == '\0';
}

// Accepts names such as
// "MEM:::DATAPOINTER=4096,PIXELS=4,LINES=3,BANDS=2,PIXELOFFSET=1,LINEOFFSET=4,BANDOFFSET=12,DATATYPE=Byte".
// Every field is required, the offsets too, so no default layout is assumed. On false, layout may
// be partly filled.
bool ParseMemName(const std::string& name, MemLayout& layout) {
    if (!STARTS_WITH_CI(name.c_str(), "MEM:::")) return false;
    std::map<std::string, std::string> fields;
    const CPLStringList items(CSLTokenizeString2(name.c_str() + 6, ",", 0));
    for (int i = 0; i < items.size(); ++i) {
        const std::string item = items[i];
        const size_t equals = item.find('=');
        if (equals == std::string::npos) return false;
        // Keys match in any case; a repeated key keeps its last value.
        fields[CPLString(item.substr(0, equals)).toupper()] = item.substr(equals + 1);
    }
    const auto number = [&](const char* key, std::uint64_t& value) {
        auto found = fields.find(key);
        return found != fields.end() && ParseUnsigned(found->second, value);
    };
    if (!number("DATAPOINTER", layout.address) || !number("PIXELS", layout.pixels) ||
        !number("LINES", layout.lines) || !number("BANDS", layout.bands) ||
        !number("PIXELOFFSET", layout.pixelOffset) || !number("LINEOFFSET", layout.lineOffset) ||
        !number("BANDOFFSET", layout.bandOffset))
        return false;
    auto type = fields.find("DATATYPE");
    if (type == fields.end()) return false;
    layout.type = GDALGetDataTypeByName(type->second.c_str());
    // Zero counts must be refused here because ExtentOfLayout subtracts one from each. Pixels and
    // lines must also fit the int that the driver's Create takes.
    return layout.type != GDT_Unknown && layout.pixels > 0 && layout.lines > 0 &&
           layout.bands > 0 && layout.pixels <= 0x7FFFFFFF && layout.lines <= 0x7FFFFFFF &&
           layout.bands <= 65536;
}

// The last byte any band reads, plus one; false on overflow.
bool ExtentOfLayout(const MemLayout& l, std::uint64_t& bytes) {
    const std::uint64_t sample = static_cast<std::uint64_t>(GDALGetDataTypeSizeBytes(l.type));
    std::uint64_t a = 0, b = 0, c = 0;
    // Each product is the offset of the last line, pixel or band. For 4 x 3 pixels in 2 byte bands
    // with offsets 1, 4 and 12: 2*4 + 3*1 + 1*12, plus 1 byte for the sample, gives 24.
    if (__builtin_mul_overflow(l.lines - 1, l.lineOffset, &a) ||
        __builtin_mul_overflow(l.pixels - 1, l.pixelOffset, &b) ||
        __builtin_mul_overflow(l.bands - 1, l.bandOffset, &c))
        return false;
    return !__builtin_add_overflow(a, b, &bytes) && !__builtin_add_overflow(bytes, c, &bytes) &&
           !__builtin_add_overflow(bytes, sample, &bytes);
}

class RasterOpener final : public ComObject<IRasterOpener> {
  public:
    HRESULT SetConfigOption(BSTR name, BSTR value) override {
        return GuardComCall([&]() -> HRESULT {
            const std::string key = Utf16ToUtf8(BstrView(name));
            if (key.empty()) return E_INVALIDARG;
            const std::string text = Utf16ToUtf8(BstrView(value));
            // The option holds for the calling thread only, so it must be set on the thread that
            // opens the raster. A null value removes the option, while an empty string sets it to
            // empty.
            CPLSetThreadLocalConfigOption(key.c_str(), value ? text.c_str() : nullptr);
            return S_OK;
        });
    }

    HRESULT Open(BSTR datasetName, IRasterDataset** dataset) override {
        return GuardComCall([&]() -> HRESULT {
            if (dataset == nullptr) return E_POINTER;
            *dataset = nullptr;
            std::shared_ptr<DatasetHandle> handle;
            // The handle is opened first and wrapped afterwards; on failure the caller gets the
            // opener's own result code and a null dataset.
            HRESULT hr = OpenDatasetHandle(Utf16ToUtf8(BstrView(datasetName)), handle);
            if (FAILED(hr)) return hr;
            *dataset = MakeGdalRasterDataset(std::move(handle)).Detach();
            return *dataset ? S_OK : E_OUTOFMEMORY;
        });
    }

    // Takes ownership of pixels whatever the result, so the caller must not free the array after
    // the call.
    HRESULT OpenPixelArray(BSTR memDatasetName, SAFEARRAY* pixels,
                           IRasterDataset** dataset) override {
        SafeArrayPtr owner(pixels);  // freed on every failure path
        if (dataset == nullptr) return E_POINTER;
        *dataset = nullptr;
        if (pixels == nullptr || pixels->pvData == nullptr)
            return LogHostFailure("pixel array", "no pixels", E_INVALIDARG);
        MemLayout layout;
        const std::string name = Utf16ToUtf8(BstrView(memDatasetName));
        if (!ParseMemName(name, layout))
            return LogHostFailure("pixel array", "malformed name " + name, E_INVALIDARG);
        // The address in the name is only text. Requiring it to equal the array's own data pointer
        // ties the bounds check below to the memory GDAL will read.
        if (layout.address != reinterpret_cast<std::uintptr_t>(pixels->pvData))
            return LogHostFailure("pixel array", "the name does not point at the array",
                                  E_INVALIDARG);
        const std::uint64_t available =
            static_cast<std::uint64_t>(SafeArrayCount(pixels)) * pixels->cbElements;
        std::uint64_t needed = 0;
        // A buffer longer than needed is accepted, a shorter one is not.
        if (!ExtentOfLayout(layout, needed) || needed > available)
            return LogHostFailure("pixel array",
                                  "buffer of " + std::to_string(available) +
                                      " bytes is shorter than " + std::to_string(needed) +
                                      " bytes its size needs",
                                  E_INVALIDARG);
        EnsureGdalRegistered();
        GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
        if (mem == nullptr) return LogHostFailure("pixel array", "no MEM driver");
        GdalErrorCapture capture;
        // Created with no bands, since bands made here would get memory of their own. As created
        // is declared after owner, an early return closes the dataset before the array is freed.
        GDALDatasetUniquePtr created(mem->Create("", static_cast<int>(layout.pixels),
                                                 static_cast<int>(layout.lines), 0, layout.type,
                                                 nullptr));
        if (!created) return LogHostFailure("pixel array", capture.LastError());
        for (std::uint64_t band = 0; band < layout.bands; ++band) {
            CPLStringList options;
            // Each band starts bandOffset bytes after the one before: with address 4096 and offset
            // 12, the second band is at 4108. The extent check has already covered these sums.
            options.SetNameValue("DATAPOINTER",
                                 std::to_string(layout.address + band * layout.bandOffset).c_str());
            options.SetNameValue("PIXELOFFSET", std::to_string(layout.pixelOffset).c_str());
            options.SetNameValue("LINEOFFSET", std::to_string(layout.lineOffset).c_str());
            if (created->AddBand(layout.type, options.List()) != CE_None)
                return LogHostFailure("pixel array band", capture.LastError());
        }
        std::shared_ptr<DatasetHandle> handle;
        try {
            handle = std::make_shared<DatasetHandle>();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        // From here the array lives as long as the handle, which the dataset needs because it
        // reads the pixels in place.
        handle->pixels = std::move(owner);
        // Must come before the dataset is moved into the handle, which leaves created null. The
        // empty identity says that no file stands behind the record.
        handle->metadata = ReadRasterMetadata(*created, {});
        handle->dataset = std::move(created);
        *dataset = MakeGdalRasterDataset(std::move(handle)).Detach();
        return *dataset ? S_OK : E_OUTOFMEMORY;
    }
};

const HostClassRegistrar g_openerClass(CLSID_RasterOpener, CreateComObjectFor<RasterOpener>);

}  // namespace
