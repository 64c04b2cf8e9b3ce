// The raster an export reads: the band subset, area, size, CRS and resampling of the request.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "getcoverage/export_coverage.h"
#include "getcoverage/export_size_limit.h"
#include "getcoverage/pixel_block_dataset.h"
#include "host/geometry/reference_queries.h"
#include "host/core/class_ids.h"
#include "host/core/host_settings.h"
#include "host/export/class_ids.h"
#include "host/export/interfaces.h"
#include "host/geometry/interfaces.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "host/raster/pixel_types.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"

namespace {

std::vector<LONG> ListedBands(ILongList* bands) {
    std::vector<LONG> listed;
    LONG count = 0;
    if (bands == nullptr || FAILED(bands->get_Count(&count))) return listed;
    for (LONG i = 0; i < count; ++i) {
        LONG band = 0;
        bands->get_Element(i, &band);
        listed.push_back(band);
    }
    return listed;
}

bool IsIdentityBandList(const std::vector<LONG>& listed, LONG bandCount) {
    if (listed.empty()) return true;
    if (static_cast<LONG>(listed.size()) != bandCount) return false;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (listed[i] != static_cast<LONG>(i + 1)) return false;
    return true;
}

// A new raster over the source's dataset with the listed bands in list order.
HRESULT SubsetBands(IUnknown* source, const std::vector<LONG>& listed, ComPtr<IRaster>* raster) {
    ComPtr<IRasterDatasetAccess> access;
    ComPtr<IRasterDataset> dataset;
    source->QueryInterface(IidOf<IRasterDatasetAccess>(), access.OutVoid());
    if (!access || FAILED(access->get_RasterDataset(dataset.Out())) || !dataset) return E_FAIL;
    ComPtr<IRasterDataset2> dataset2 = dataset.As<IRasterDataset2>();
    if (!dataset2) return E_NOINTERFACE;
    ComPtr<IRaster> subset;
    HRESULT hr = dataset2->CreateEmptyRaster(subset.Out());
    if (FAILED(hr)) return hr;
    ComPtr<IRasterBandCollection> sourceBands;
    source->QueryInterface(IidOf<IRasterBandCollection>(), sourceBands.OutVoid());
    ComPtr<IRasterBandCollection> targetBands = subset.As<IRasterBandCollection>();
    if (!sourceBands || !targetBands) return E_NOINTERFACE;
    for (LONG band : listed) {
        ComPtr<IRasterBand> item;
        // A band the source does not return is skipped.
        if (SUCCEEDED(sourceBands->Item(band - 1, item.Out())) && item)
            targetBands->AppendBand(item.Get());
    }
    *raster = std::move(subset);
    return S_OK;
}

HRESULT SetView(IRaster* raster, ISpatialReference* reference, IEnvelope* area, double width,
                double height, InterpolationCode interpolation) {
    ComPtr<IRasterProps> props;
    raster->QueryInterface(IidOf<IRasterProps>(), props.OutVoid());
    if (!props) return E_NOINTERFACE;
    HRESULT hr = props->put_SpatialReference(reference);
    if (SUCCEEDED(hr)) hr = props->put_Width(static_cast<LONG>(width));
    if (SUCCEEDED(hr)) hr = props->put_Height(static_cast<LONG>(height));
    if (SUCCEEDED(hr)) hr = props->put_Extent(area);
    if (SUCCEEDED(hr)) hr = props->put_ResamplingMethod(interpolation);
    return hr;
}

// The map service's own pixel read, wrapped as an in-memory dataset: the pixels of the
// requested coverage in its own pixel type and band count.
HRESULT ReadIntoPixelArray(IPixelBlockReader* reader, IUnknown* source,
                           const std::vector<LONG>& listed, LONG bandCount, IEnvelope* area,
                           ISpatialReference* reference, double width, double height,
                           InterpolationCode interpolation, ComPtr<IRaster>* raster) {
    ComPtr<IRasterProps> sourceProps;
    source->QueryInterface(IidOf<IRasterProps>(), sourceProps.OutVoid());
    ComPtr<IRaster> sourceRaster;
    source->QueryInterface(IidOf<IRaster>(), sourceRaster.OutVoid());
    if (!sourceProps || !sourceRaster) return E_NOINTERFACE;

    ComPtr<ILongList> indexes;
    if (!listed.empty()) {
        indexes = CreateHostObject<ILongList>(CLSID_LongList);
        if (!indexes) return E_OUTOFMEMORY;
        for (LONG band : listed) indexes->Add(band - 1);
    }
    zo::Variant noData;
    sourceProps->get_NoDataValue(noData.Out());
    LONG pixelType = PT_UNKNOWN;
    sourceProps->get_PixelType(&pixelType);
    const std::string typeName(PixelTypeName(pixelType));
    if (typeName.empty()) return E_FAIL;
    const LONG bands = listed.empty() ? bandCount : static_cast<LONG>(listed.size());

    SafeArrayPtr pixels;
    HRESULT hr = reader->ReadPixels(sourceRaster.Get(), indexes.Get(), area, reference,
                                    static_cast<LONG>(width), static_cast<LONG>(height),
                                    interpolation, pixels.Out());
    if (FAILED(hr) || !pixels) return FAILED(hr) ? hr : E_FAIL;

    ComPtr<IRasterDataset> dataset;
    hr = OpenPixelBlockDataset(std::move(pixels), static_cast<LONG>(width), static_cast<LONG>(height), bands,
                               pixelType, &dataset);
    if (FAILED(hr)) return hr;
    ComPtr<IRasterGeoreference> georeference = dataset.As<IRasterGeoreference>();
    if (georeference) georeference->PutGeoreference(area);
    ComPtr<IRaster> copy;
    hr = dataset->CreateDefaultRaster(copy.Out());
    if (FAILED(hr)) return hr;
    ComPtr<IRasterProps> copyProps = copy.As<IRasterProps>();
    if (copyProps && noData.Type() != VT_EMPTY) copyProps->put_NoDataValue(*noData.Get());
    *raster = std::move(copy);
    return S_OK;
}

}  // namespace

HRESULT BuildExportRaster(WCSBaseServer& server, IUnknown* coverageSource,
                          const CoverageRequest& request, ComPtr<IRaster>* raster) {
    if (raster == nullptr) return E_INVALIDARG;
    raster->Reset();
    if (coverageSource == nullptr) return E_INVALIDARG;

    ComPtr<IRasterBandCollection> sourceBands;
    coverageSource->QueryInterface(IidOf<IRasterBandCollection>(), sourceBands.OutVoid());
    LONG bandCount = 0;
    if (sourceBands) sourceBands->get_Count(&bandCount);

    const std::vector<LONG> listed = ListedBands(request.bands);
    ComPtr<IRasterProps> sourceProps;
    coverageSource->QueryInterface(IidOf<IRasterProps>(), sourceProps.OutVoid());
    if (!sourceProps) return E_NOINTERFACE;
    LONG pixelType = PT_UNKNOWN;
    sourceProps->get_PixelType(&pixelType);
    // Refused before any pixel is read (the pixel copy of a map service reads them first).
    if (!FitsExportSizeLimit(request.width, request.height,
                         listed.empty() ? bandCount : static_cast<LONG>(listed.size()), pixelType))
        return E_OUTOFMEMORY;

    ComPtr<IRaster> target;
    HRESULT hr = S_OK;
    if (IsIdentityBandList(listed, bandCount))
        hr = coverageSource->QueryInterface(IidOf<IRaster>(), target.OutVoid());
    else
        hr = SubsetBands(coverageSource, listed, &target);
    if (FAILED(hr) || !target) return FAILED(hr) ? hr : E_FAIL;

    ComPtr<ISpatialReference> sourceReference;
    sourceProps->get_SpatialReference(sourceReference.Out());

    // Without an area the export covers the coverage's full extent.
    ComPtr<IEnvelope> area(request.area);
    if (!area && FAILED(sourceProps->get_Extent(area.Out()))) return E_FAIL;
    ComPtr<ISpatialReference> areaReference;
    area->get_SpatialReference(areaReference.Out());
    if (!areaReference) {
        area->putref_SpatialReference(sourceReference.Get());
        areaReference = sourceReference;
    }

    if (FactoryCode(sourceReference.Get()) == FactoryCode(areaReference.Get())) {
        hr = SetView(target.Get(), areaReference.Get(), area.Get(), request.width, request.height,
                     request.interpolation);
        if (SUCCEEDED(hr)) *raster = std::move(target);
        return hr;
    }

    if (ComPtr<IPixelBlockReader> reader = server.m_serverObject.As<IPixelBlockReader>())
        return ReadIntoPixelArray(reader.Get(), coverageSource, listed, bandCount, area.Get(),
                                  areaReference.Get(), request.width, request.height,
                                  request.interpolation, raster);

    hr = SetView(target.Get(), areaReference.Get(), area.Get(), request.width, request.height,
                 request.interpolation);
    if (FAILED(hr)) return hr;
    ComPtr<IGeoTransformationLookup> lookup =
        CreateHostObject<IGeoTransformationLookup>(CLSID_GeoTransformationLookup);
    ComPtr<IGeoTransformations> transformations;
    if (lookup &&
        lookup->Find(sourceReference.Get(), areaReference.Get(), area.Get(), transformations.Out()) == S_OK &&
        transformations) {
        if (ComPtr<IRaster2> raster2 = target.As<IRaster2>())
            raster2->putref_GeoTransformations(transformations.Get());
    }
    *raster = std::move(target);
    return S_OK;
}
