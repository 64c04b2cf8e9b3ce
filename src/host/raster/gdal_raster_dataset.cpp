/*
 * Presents one opened GDAL dataset to the host as a COM object. Questions about it are answered
 * from the description held in a shared DatasetHandle and from the DatasetEntry that records its
 * place in a workspace. Rasters made here receive both this object and the same handle, so they
 * and their bands can be traced back to it. Georeferencing is the one operation that changes the
 * handle, and it replaces the stored description afterwards so that later answers agree. The free
 * functions at the end build the object and fetch handles from the metadata store.
 */
#include <cpl_string.h>

#include <filesystem>
#include <numeric>

#include "host/com/com_guard.h"
#include "host/geometry/interfaces.h"
#include "host/geometry/ogr_reference.h"
#include "host/raster/gdal_raster.h"
#include "host/raster/gdal_support.h"
#include "host/raster/metadata_store.h"
#include "host/raster/pixel_types.h"
#include "host/workspace/fgdc_metadata.h"
#include "host/workspace/interfaces.h"

namespace {

class GdalRasterDataset final : public ComObject<IRasterDataset2, IRasterGeoreference, IMetadata,
                                                 IDataset, IGdalRasterDataset> {
  public:
    GdalRasterDataset(std::shared_ptr<DatasetHandle> handle, DatasetEntry entry)
        : m_handle(std::move(handle)), m_entry(std::move(entry)) {}

    HRESULT get_SpatialReference(ISpatialReference** reference) override {
        return GuardComCall([&]() -> HRESULT {
            if (reference == nullptr) return E_POINTER;
            *reference = nullptr;
            // The out pointer is already null here, so a dataset without a reference gives S_FALSE
            // with null.
            const auto& shared = m_handle->Metadata().reference;
            if (!shared) return S_FALSE;
            // A local or engineering system gives the unknown-system placeholder.
            *reference = WrapSharedReference(shared).Detach();
            return *reference ? S_OK : E_OUTOFMEMORY;
        });
    }
    HRESULT get_Format(BSTR* driverName) override {
        if (driverName == nullptr) return E_POINTER;
        *driverName = SysAllocStringView(AsciiToUtf16(m_handle->Metadata().driver));
        return *driverName ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CreateDefaultRaster(IRaster** raster) override { return CreateFullRaster(raster); }
    HRESULT get_IsFileBased(VARIANT_BOOL* fileBased) override {
        if (fileBased == nullptr) return E_POINTER;
        *fileBased = m_handle->fileBased ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // A dataset that is no file answers S_OK with an empty string, not a failure.
    HRESULT get_FileName(BSTR* path) override {
        if (path == nullptr) return E_POINTER;
        *path =
            SysAllocStringView(Utf8ToUtf16(m_handle->fileBased ? m_handle->name : std::string()));
        return *path ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT CreateFullRaster(IRaster** raster) override {
        return GuardComCall([&]() -> HRESULT {
            if (raster == nullptr) return E_POINTER;
            *raster = nullptr;
            const RasterMetadata& metadata = m_handle->Metadata();
            if (metadata.BandCount() < 1)
                return LogHostFailure("raster of a dataset without bands", m_handle->name);
            // One band without a pixel-type code refuses the whole raster, before any raster
            // object is made.
            for (const BandMetadata& band : metadata.Bands())
                if (band.pixelType == PT_UNKNOWN)
                    return LogHostFailure("raster type without a pixel-type code",
                                          std::string(GDALGetDataTypeName(band.dataType)) +
                                              " in " + m_handle->name);
            // GDAL numbers bands from 1, so a three-band dataset gives 1, 2, 3.
            std::vector<int> bands(metadata.BandCount());
            std::iota(bands.begin(), bands.end(), 1);
            // The raster belongs to this dataset object (its bands and empty rasters share the
            // handle); its pixels come through leases of their own.
            *raster = MakeGdalRaster(this, m_handle, false, std::move(bands)).Detach();
            return *raster ? S_OK : E_OUTOFMEMORY;
        });
    }
    // No band checks are needed here: the raster starts without bands and takes them later through
    // AppendBand.
    HRESULT CreateEmptyRaster(IRaster** raster) override {
        if (raster == nullptr) return E_POINTER;
        *raster = MakeGdalRaster(this, m_handle, false, {}).Detach();
        return *raster ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT PutGeoreference(IEnvelope* extent) override {
        return GuardComCall([&]() -> HRESULT {
            if (extent == nullptr) return E_POINTER;
            // Only a dataset that the handle itself holds open can be changed; source files are
            // refused untouched.
            if (m_handle->fileBased || !m_handle->dataset)
                return LogHostFailure("georeference of a source file", m_handle->name, E_FAIL);
            GDALDataset& dataset = *m_handle->dataset;
            double xmin, ymin, xmax, ymax;
            extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
            // Starts as true so that an envelope that fails to answer counts as empty.
            VARIANT_BOOL empty = VARIANT_TRUE;
            extent->get_IsEmpty(&empty);
            // The negated comparisons also turn away NaN coordinates, which a plain xmax <= xmin
            // would let through.
            if (empty || !(xmax > xmin) || !(ymax > ymin))
                return LogHostFailure("georeference from an empty envelope", "", E_INVALIDARG);
            // North-up transform: the origin is the top left corner and rows step downwards, hence
            // the negative height. An extent of 0..100 by 0..50 over 200 x 100 pixels gives {0,
            // 0.5, 0, 50, 0, -0.5}.
            double gt[6] = {xmin, (xmax - xmin) / dataset.GetRasterXSize(), 0, ymax,
                            0,    -(ymax - ymin) / dataset.GetRasterYSize()};
            // Must exist before the GDAL call, or the message for the log entry would be missed.
            GdalErrorCapture capture;
            if (dataset.SetGeoTransform(gt) != CE_None)
                return LogHostFailure("georeference", capture.LastError());
            ComPtr<ISpatialReference> reference;
            extent->get_SpatialReference(reference.Out());
            OGRSpatialReference definition;
            // An envelope without a usable reference leaves the dataset's own one in place and the
            // call still succeeds.
            if (OgrDefinitionOf(reference.Get(), definition)) dataset.SetSpatialRef(&definition);
            // The old description predates both setters, so it is read again only after them;
            // everyone sharing the handle gets the new one.
            m_handle->metadata = ReadRasterMetadata(dataset, {});
            return S_OK;
        });
    }

    HRESULT get_Metadata(IXmlPropertySet** metadata) override {
        return GuardComCall([&]() -> HRESULT {
            if (metadata == nullptr) return E_POINTER;
            *metadata =
                LoadSidecarMetadata(m_handle->fileBased ? m_handle->name : std::string()).Detach();
            return *metadata ? S_OK : E_OUTOFMEMORY;
        });
    }

    HRESULT get_Name(BSTR* name) override {
        return GuardComCall([&]() -> HRESULT {
            if (name == nullptr) return E_POINTER;
            // The workspace name wins; without one, a file such as /data/dem.tif is called dem.tif
            // and any other dataset goes by its full handle name.
            std::u16string text = m_entry.name;
            if (text.empty())
                text = Utf8ToUtf16(m_handle->fileBased
                                       ? std::filesystem::path(m_handle->name).filename().string()
                                       : m_handle->name);
            *name = SysAllocStringView(text);
            return *name ? S_OK : E_OUTOFMEMORY;
        });
    }
    // Type 0 in the entry means none was given, and the dataset then counts as a raster file.
    HRESULT get_Type(LONG* type) override {
        if (type == nullptr) return E_POINTER;
        *type = m_entry.type != 0 ? m_entry.type : DT_RasterFile;
        return S_OK;
    }
    // Detaching a temporary copy hands the caller a reference of its own while the entry keeps its
    // own. Outside a workspace the result is null with S_FALSE.
    HRESULT get_Workspace(IWorkspace** workspace) override {
        if (workspace == nullptr) return E_POINTER;
        *workspace = ComPtr<IWorkspace>(m_entry.workspace).Detach();
        return *workspace ? S_OK : S_FALSE;
    }

    std::shared_ptr<DatasetHandle> Handle() const override { return m_handle; }
    ComPtr<ICubeWriter> CubeWriter() const override { return m_entry.cubeWriter; }
    // The returned reference is valid only while this object lives; copy the entry to keep it
    // longer.
    const DatasetEntry& Entry() const override { return m_entry; }

  private:
    std::shared_ptr<DatasetHandle> m_handle;
    DatasetEntry m_entry;
};

}  // namespace

ComPtr<IRasterDataset2> MakeGdalRasterDataset(std::shared_ptr<DatasetHandle> handle,
                                              DatasetEntry entry) {
    // The methods above rely on the handle and its description without checking, so an object is
    // never made without them.
    if (!handle || !handle->metadata) return {};
    try {
        return MakeComInterface<IRasterDataset2, GdalRasterDataset>(std::move(handle),
                                                                    std::move(entry));
    } catch (...) {
        // Callers see an exception during construction as a null pointer, the same as a refused
        // handle.
        return {};
    }
}

HRESULT OpenDatasetHandle(const std::string& name, std::shared_ptr<DatasetHandle>& handle,
                          bool listed) {
    return RasterMetadataStore::Instance().GetHandle(name, listed, handle);
}
