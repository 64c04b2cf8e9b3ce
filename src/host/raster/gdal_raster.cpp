#include "host/raster/gdal_raster.h"

#include <cpl_string.h>

#include <cmath>

#include "host/com/block_pool.h"
#include "host/com/com_guard.h"
#include "host/geometry/interfaces.h"
#include "host/geometry/ogr_reference.h"
#include "host/geometry/shared_reference.h"
#include "host/raster/gdal_band.h"
#include "host/raster/gdal_support.h"
#include "host/raster/pixel_types.h"

namespace {

bool ToDouble(const VARIANT& value, double& number) {
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_R8))) return false;
    number = converted.dblVal;
    VariantClear(&converted);
    return true;
}

bool NoDataValues(const VARIANT& value, size_t bandCount, std::vector<double>& values) {
    values.clear();
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) return true;
    if ((value.vt & VT_ARRAY) == 0) {
        double number = 0;
        if (!ToDouble(value, number)) return false;
        values.assign(bandCount, number);
        return true;
    }
    SAFEARRAY* array = value.parray;
    VARTYPE elementType = VT_EMPTY;
    if (array == nullptr || FAILED(SafeArrayGetVartype(array, &elementType))) return false;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        VARIANT element;
        VariantInit(&element);
        if (elementType == VT_VARIANT) {
            if (FAILED(SafeArrayGetElement(array, &i, &element))) return false;
        } else if (elementType == VT_R8) {
            element.vt = VT_R8;
            SafeArrayGetElement(array, &i, &element.dblVal);
        } else if (elementType == VT_R4) {
            element.vt = VT_R4;
            SafeArrayGetElement(array, &i, &element.fltVal);
        } else if (elementType == VT_I4) {
            element.vt = VT_I4;
            SafeArrayGetElement(array, &i, &element.lVal);
        } else if (elementType == VT_I2) {
            element.vt = VT_I2;
            SafeArrayGetElement(array, &i, &element.iVal);
        } else {
            return false;
        }
        double number = 0;
        bool ok = ToDouble(element, number);
        VariantClear(&element);
        if (!ok) return false;
        values.push_back(number);
    }
    if (values.empty()) return true;
    values.resize(bandCount, values.back());
    return true;
}

class GdalRaster final
    : public ComObject<IRaster, IRasterProps, IRasterBandCollection, IRasterDatasetAccess,
                       IRasterSourceAccess, IRaster2, IMultidimensionalRaster, IDimensionFilterTarget,
                       IGdalRaster, IRasterCopy>,
      public PooledAllocation<GdalRaster> {
  public:
    GdalRaster(IRasterDataset* owner, std::shared_ptr<DatasetHandle> handle, bool expandRgb,
               std::vector<int> bands)
        : m_handle(std::move(handle)), m_expandRgb(expandRgb) {
        // A raster of one of the host's dataset objects over a named dataset keeps what makes
        // that object again instead of the object: catalogs hold a raster per coverage and
        // rarely ask for its dataset.
        ComPtr<IGdalRasterDataset> hostDataset;
        if (owner != nullptr && SUCCEEDED(QueryInterfaceAs(owner, hostDataset.Out())) && hostDataset &&
            !m_handle->dataset && hostDataset->Handle() == m_handle)
            KeepOwnerEntry(hostDataset->Entry());
        else
            m_owner = ComPtr<IRasterDataset>(owner);
        // A raster of every band starts with the band list shared by all such rasters and
        // without a view of its own: it shows the native view of its dataset, worked out when
        // asked for. The others, and any raster once it is changed, have their own.
        std::shared_ptr<const std::vector<int>> every = m_handle->EveryBand();
        if (!m_expandRgb && bands == *every) {
            m_bands = std::move(every);
            // A pixel array's georeference may be put after its rasters are made: they keep the
            // view they were made with.
            if (m_handle->dataset)
                m_view = std::make_shared<const RasterViewState>(NativeViewState(m_handle->Metadata(), *m_bands));
            // Only the raster of the whole dataset stands for the dataset's cube.
            if (hostDataset) m_cubeWriter = hostDataset->CubeWriter();
            return;
        }
        auto own = std::make_shared<const std::vector<int>>(std::move(bands));
        m_view = std::make_shared<const RasterViewState>(
            NativeViewState(m_handle->Metadata(), m_expandRgb ? std::vector<int>{} : *own));
        m_bands = std::move(own);
    }

    // The copy shares this raster's view and band list as they stand (its own ones as copies) and
    // makes its own on its first change.
    GdalRaster(const GdalRaster& other)
        : ComObject(),
          m_owner(other.m_owner),
          m_ownerWorkspace(other.m_ownerWorkspace),
          m_ownerEntry(other.m_ownerEntry ? std::make_unique<DatasetEntry>(*other.m_ownerEntry) : nullptr),
          m_handle(other.m_handle),
          m_ownerType(other.m_ownerType),
          m_ownerKept(other.m_ownerKept),
          m_expandRgb(other.m_expandRgb),
          m_bands(other.m_ownsBands ? std::make_shared<const std::vector<int>>(*other.m_bands)
                                    : other.m_bands),
          m_view(other.m_ownsView ? std::make_shared<const RasterViewState>(*other.m_view)
                                  : other.m_view),
          m_transformations(other.m_transformations),
          m_cubeWriter(other.m_cubeWriter),
          m_dimensionFilter(other.m_dimensionFilter) {}

    // IRasterCopy
    HRESULT CopyRaster(IRaster** copy) override {
        if (copy == nullptr) return E_POINTER;
        *copy = nullptr;
        return GuardComCall([&]() -> HRESULT {
            *copy = MakeComInterface<IRaster, GdalRaster>(*this).Detach();
            return *copy ? S_OK : E_OUTOFMEMORY;
        });
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid == IidOf<IMultidimensionalRaster>() && !IsMultidimensional()) return E_NOINTERFACE;
        if (riid == IidOf<IDimensionFilterTarget>() && !m_cubeWriter) return E_NOINTERFACE;
        return ComObject::QueryInterface(riid, object);
    }

    // IRasterProps
    HRESULT get_Extent(IEnvelope** extent) override {
        return GuardComCall([&]() -> HRESULT {
            ComPtr<ISpatialReference> reference = ViewReference();
            const auto view = CurrentView();
            return CreateEnvelope(view->xmin, view->ymin, view->xmax, view->ymax, reference.Get(),
                                  extent);
        });
    }
    HRESULT put_Extent(IEnvelope* extent) override {
        if (extent == nullptr) return E_POINTER;
        VARIANT_BOOL empty = VARIANT_TRUE;
        extent->get_IsEmpty(&empty);
        double xmin, ymin, xmax, ymax;
        extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
        if (empty || !(xmax > xmin) || !(ymax > ymin))
            return LogHostFailure("raster extent", "empty envelope", E_INVALIDARG);
        RasterViewState& view = EditView();
        view.xmin = xmin;
        view.ymin = ymin;
        view.xmax = xmax;
        view.ymax = ymax;
        return S_OK;
    }
    HRESULT get_Width(LONG* width) override { return Get(CurrentView()->width, width); }
    HRESULT put_Width(LONG width) override { return PutSize(EditView().width, width); }
    HRESULT get_Height(LONG* height) override { return Get(CurrentView()->height, height); }
    HRESULT put_Height(LONG height) override { return PutSize(EditView().height, height); }
    HRESULT get_MeanCellSize(double* cellX, double* cellY) override {
        if (cellX == nullptr || cellY == nullptr) return E_POINTER;
        const auto view = CurrentView();
        *cellX = (view->xmax - view->xmin) / view->width;
        *cellY = (view->ymax - view->ymin) / view->height;
        return S_OK;
    }
    HRESULT get_SpatialReference(ISpatialReference** reference) override {
        return GuardComCall([&]() -> HRESULT {
            if (reference == nullptr) return E_POINTER;
            *reference = ViewReference().Detach();
            return *reference ? S_OK : S_FALSE;
        });
    }
    HRESULT put_SpatialReference(ISpatialReference* reference) override {
        return GuardComCall([&]() -> HRESULT {
            if (reference == nullptr) return E_POINTER;
            std::shared_ptr<const SharedReference> definition = SharedDefinitionOf(reference);
            if (!definition)
                return LogHostFailure("raster spatial reference", "unknown system", E_INVALIDARG);
            RasterViewState native = NativeViewState(m_handle->Metadata(), {});
            if (!native.reference) {
                EditView().reference = std::move(definition);
                return S_OK;
            }
            if (native.reference->SameAs(*definition)) {
                RasterViewState& view = EditView();
                view.reference = native.reference;
                view.xmin = native.xmin, view.ymin = native.ymin, view.xmax = native.xmax,
                view.ymax = native.ymax;
                view.width = native.width, view.height = native.height;
                return S_OK;
            }
            std::shared_ptr<void> lease;
            GDALDataset* dataset = nullptr;
            if (HRESULT hr = m_handle->Open(lease, dataset); FAILED(hr)) return hr;
            RasterViewState warped = *CurrentView();
            if (!SuggestedWarpView(*dataset, definition, warped)) return E_FAIL;
            EditView() = std::move(warped);
            return S_OK;
        });
    }
    HRESULT get_PixelType(LONG* pixelType) override {
        return GuardComCall([&]() -> HRESULT {
            if (pixelType == nullptr) return E_POINTER;
            if (m_expandRgb) {
                *pixelType = PT_UCHAR;
                return S_OK;
            }
            const BandMetadata* band =
                m_handle->Metadata().Band(m_bands->empty() ? 1 : m_bands->front());
            if (band == nullptr) {
                *pixelType = PT_UNKNOWN;
                return E_FAIL;
            }
            *pixelType = band->pixelType;
            if (*pixelType == PT_UNKNOWN)
                return LogHostFailure("raster pixel type",
                                      std::string(GDALGetDataTypeName(band->dataType)) +
                                          " has no pixel-type code; " + m_handle->name +
                                          " cannot be published");
            return S_OK;
        });
    }
    HRESULT get_NoDataValue(VARIANT* value) override {
        return GuardComCall([&]() -> HRESULT {
            if (value == nullptr) return E_POINTER;
            VariantInit(value);
            const auto view = CurrentView();
            if (view->noData.empty()) return S_OK;
            SAFEARRAY* array =
                SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(view->noData.size()));
            if (array == nullptr) return E_OUTOFMEMORY;
            for (LONG i = 0; i < static_cast<LONG>(view->noData.size()); ++i)
                SafeArrayPutElement(array, &i, &view->noData[i]);
            value->vt = VT_ARRAY | VT_R8;
            value->parray = array;
            return S_OK;
        });
    }
    HRESULT put_NoDataValue(VARIANT value) override {
        return GuardComCall([&]() -> HRESULT {
            std::vector<double> values;
            if (!NoDataValues(value, m_bands->size(), values))
                return LogHostFailure("raster no-data value", "not a number", E_INVALIDARG);
            EditView().noData = std::move(values);
            return S_OK;
        });
    }
    HRESULT get_ResamplingMethod(LONG* method) override { return Get(CurrentView()->resampling, method); }
    HRESULT put_ResamplingMethod(LONG method) override {
        if (method < RSP_NearestNeighbor || method > RSP_CubicConvolution) return E_INVALIDARG;
        EditView().resampling = method;
        return S_OK;
    }

    // IRasterBandCollection
    HRESULT get_Count(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<LONG>(m_bands->size());
        return S_OK;
    }
    HRESULT Item(LONG index, IRasterBand** band) override {
        return GuardComCall([&]() -> HRESULT {
            if (band == nullptr) return E_POINTER;
            *band = nullptr;
            if (index < 0 || index >= static_cast<LONG>(m_bands->size()))
                return LogHostFailure("raster band",
                                      "index " + std::to_string(index) + " out of range",
                                      E_INVALIDARG);
            *band = MakeGdalBand(m_handle, m_expandRgb, (*m_bands)[index]).Detach();
            return *band ? S_OK : E_OUTOFMEMORY;
        });
    }
    HRESULT AppendBand(IRasterBand* band) override {
        return GuardComCall([&]() -> HRESULT {
            if (band == nullptr) return E_POINTER;
            ComPtr<IGdalBand> own;
            if (FAILED(QueryInterfaceAs(band, own.Out())) || own->Handle() != m_handle.get())
                return LogHostFailure("raster band", "band of another dataset", E_INVALIDARG);
            // An empty raster takes the colour bands of an RGB expansion as well as the
            // dataset's own; one raster never mixes the two.
            if (m_bands->empty())
                m_expandRgb = own->Expanded();
            else if (own->Expanded() != m_expandRgb)
                return LogHostFailure("raster band", "colour band among the dataset's own",
                                      E_INVALIDARG);
            const std::vector<double> nativeNoData =
                m_expandRgb ? std::vector<double>{}
                            : NativeViewState(m_handle->Metadata(), *m_bands).noData;
            // The view is this raster's own before its band list changes.
            RasterViewState& view = EditView();
            const bool nativeNoDataKept = nativeNoData == view.noData;
            EditBands().push_back(own->Number());
            if (nativeNoDataKept)
                view.noData = m_expandRgb ? std::vector<double>{}
                                          : NativeViewState(m_handle->Metadata(), *m_bands).noData;
            else if (!view.noData.empty())
                view.noData.resize(m_bands->size(), view.noData.back());
            return S_OK;
        });
    }

    // IRasterDatasetAccess, IRasterSourceAccess
    HRESULT get_RasterDataset(IRasterDataset** dataset) override {
        if (dataset == nullptr) return E_POINTER;
        return GuardComCall([&]() -> HRESULT {
            *dataset = nullptr;
            if (m_ownerKept) {
                *dataset = MakeGdalRasterDataset(m_handle, m_ownerEntry ? *m_ownerEntry
                                                                        : DatasetEntry{{}, m_ownerType, m_ownerWorkspace, {}})
                               .Detach();
                return *dataset ? S_OK : E_OUTOFMEMORY;
            }
            *dataset = ComPtr<IRasterDataset>(m_owner).Detach();
            return *dataset ? S_OK : S_FALSE;
        });
    }
    HRESULT get_Source(IRaster** source) override {
        if (source == nullptr) return E_POINTER;
        AddRef();
        *source = this;
        return S_OK;
    }

    // IRaster2: the warp lets PROJ choose the transformation for the area itself.
    HRESULT putref_GeoTransformations(IGeoTransformations* transformations) override {
        m_transformations = ComPtr<IGeoTransformations>(transformations);
        return S_OK;
    }

    // IMultidimensionalRaster
    HRESULT get_VariableCount(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = std::max(1, m_handle->Metadata().subdatasetCount);
        return S_OK;
    }

    // IDimensionFilterTarget: kept by this raster alone, which belongs to one service instance.
    HRESULT put_DimensionFilter(IUnknown* selection) override {
        m_dimensionFilter = ComPtr<IUnknown>(selection);
        return S_OK;
    }

    // IGdalRaster
    HRESULT ExportCube(const std::string& path) override {
        if (!m_cubeWriter) return S_FALSE;
        const auto view = CurrentView();
        const std::shared_ptr<const SharedReference> native =
            NativeViewState(m_handle->Metadata(), {}).reference;
        const std::shared_ptr<const SharedReference>& wanted = view->reference;
        // The cube's cells are written as they are: a window in another system has no answer.
        if (static_cast<bool>(native) != static_cast<bool>(wanted) ||
            (native && native != wanted && !native->SameAs(*wanted)))
            return LogHostFailure("export of a cube", "a cube is written in its own reference system only",
                                  E_INVALIDARG);
        CubeWindow window;
        window.xmin = view->xmin;
        window.ymin = view->ymin;
        window.xmax = view->xmax;
        window.ymax = view->ymax;
        return m_cubeWriter->WriteCube(m_dimensionFilter.Get(), window, path);
    }
    bool Realise(ViewChain& chain) override {
        if (m_bands->empty()) {
            LogHostFailure("raster view", "the raster has no bands");
            return false;
        }
        std::shared_ptr<void> lease;
        GDALDataset* source = nullptr;
        if (FAILED(m_handle->Open(lease, source))) return false;
        chain.Keep(std::move(lease));
        return RealiseView(*source, m_expandRgb, *m_bands, *CurrentView(), chain);
    }
    RasterViewState View() const override { return *CurrentView(); }
    void SetView(const RasterViewState& view) override { EditView() = view; }

  private:
    bool IsMultidimensional() const {
        return m_handle->Metadata().driver == "netCDF";
    }
    ComPtr<ISpatialReference> ViewReference() const {
        std::shared_ptr<const SharedReference> reference = CurrentView()->reference;
        if (!reference) return {};
        return WrapSharedReference(std::move(reference));
    }
    // The view as it stands: the raster's own, or the native view of its dataset's bands.
    std::shared_ptr<const RasterViewState> CurrentView() const {
        if (m_view) return m_view;
        return std::make_shared<const RasterViewState>(NativeViewState(m_handle->Metadata(), *m_bands));
    }
    template <class T>
    static HRESULT Get(int field, T* value) {
        if (value == nullptr) return E_POINTER;
        *value = field;
        return S_OK;
    }
    static HRESULT PutSize(int& field, LONG value) {
        if (value < 1) return LogHostFailure("raster size", std::to_string(value), E_INVALIDARG);
        field = value;
        return S_OK;
    }

    ComPtr<IRasterDataset> m_owner;
    // Instead of m_owner for a host dataset object: its workspace and type, and its whole entry
    // only where that holds more (a name of its own, a cube writer).
    ComPtr<IWorkspace> m_ownerWorkspace;
    std::unique_ptr<DatasetEntry> m_ownerEntry;
    std::shared_ptr<DatasetHandle> m_handle;
    LONG m_ownerType = 0;
    bool m_ownerKept = false;
    bool m_expandRgb;
    bool m_ownsBands = false;  // m_bands and m_view are this raster's own (made by EditBands, EditView)
    bool m_ownsView = false;
    void KeepOwnerEntry(const DatasetEntry& entry) {
        m_ownerKept = true;
        if (!entry.name.empty() || entry.cubeWriter) {
            m_ownerEntry = std::make_unique<DatasetEntry>(entry);
            return;
        }
        m_ownerWorkspace = entry.workspace;
        m_ownerType = entry.type;
    }
    // Made on the first change (until then the native view, or one shared with the raster this
    // one was copied from).
    RasterViewState& EditView() {
        if (!m_ownsView) {
            m_view = std::make_shared<RasterViewState>(*CurrentView());
            m_ownsView = true;
        }
        // Made here as a changeable object.
        return const_cast<RasterViewState&>(*m_view);
    }
    std::vector<int>& EditBands() {
        if (!m_ownsBands) {
            m_bands = std::make_shared<std::vector<int>>(*m_bands);
            m_ownsBands = true;
        }
        return const_cast<std::vector<int>&>(*m_bands);
    }
    std::shared_ptr<const std::vector<int>> m_bands;
    std::shared_ptr<const RasterViewState> m_view;  // null: the native view
    ComPtr<IGeoTransformations> m_transformations;
    ComPtr<ICubeWriter> m_cubeWriter;       // set when the raster stands for a cube
    ComPtr<IUnknown> m_dimensionFilter;     // the selection of the request in progress
};

}  // namespace

ComPtr<IRaster> MakeGdalRaster(IRasterDataset* owner, std::shared_ptr<DatasetHandle> handle,
                               bool expandRgb, std::vector<int> bands) {
    if (!handle || !handle->metadata) return {};
    try {
        return MakeComInterface<IRaster, GdalRaster>(owner, std::move(handle), expandRgb,
                                                     std::move(bands));
    } catch (...) {
        return {};
    }
}
