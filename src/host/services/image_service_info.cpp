/*
 * Builds a read-only COM object that reports an image service as it was when asked.
 * CreateImageServiceInfo copies the state into the object, and the getters answer from that copy,
 * so later changes to the service do not show. Plain values go through Put and text through
 * CopyTextOut, while reference systems, envelopes, lists and times are created anew on each call.
 * MakeReference, NoDataVariant and MakeTimeExtent sit outside the class because the service object
 * uses them too.
 */
#include "host/services/image_service_info.h"

#include <cmath>

#include "host/com/bstr.h"
#include "host/com/com_guard.h"
#include "host/com/safearray.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/geometry/class_ids.h"
#include "host/geometry/interfaces.h"
#include "host/services/text_out.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"

namespace {

// T is deduced from both arguments, so callers whose value has another type than the out parameter
// name T themselves, as in Put<LONG>.
template <class T>
HRESULT Put(T value, T* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

class ImageServiceInfo final
    : public ComObject<IImageServiceInfo, IImageServiceDescription, IImageServiceExtendedInfo> {
  public:
    // Taken by value and moved, so the caller's state is copied once and stays untouched.
    explicit ImageServiceInfo(ImageServiceState state) : m_state(std::move(state)) {}

    // --- IImageServiceDescription
    HRESULT get_Name(BSTR* name) override { return CopyTextOut(m_state.name, name); }
    HRESULT get_Description(BSTR* description) override {
        return CopyTextOut(m_state.description, description);
    }
    HRESULT get_SpatialReference(ISpatialReference** reference) override {
        if (reference == nullptr) return E_POINTER;
        *reference = nullptr;
        // S_FALSE is a success code, so callers using SUCCEEDED must still test the pointer, which
        // is null here.
        if (m_state.wkt.empty()) return S_FALSE;
        return MakeReference(m_state.wkt, reference);
    }
    HRESULT get_Extent(IEnvelope** extent) override {
        if (extent == nullptr) return E_POINTER;
        *extent = nullptr;
        // An empty reference system does not stop the extent: the envelope is then created with a
        // null reference.
        ComPtr<ISpatialReference> reference;
        if (!m_state.wkt.empty()) MakeReference(m_state.wkt, reference.Out());
        return CreateEnvelope(m_state.xmin, m_state.ymin, m_state.xmax, m_state.ymax, reference.Get(),
                              extent);
    }
    HRESULT get_CellSize(double* cellX, double* cellY) override {
        // Both pointers are checked before either is written, so a failed call leaves neither
        // value half set.
        if (cellX == nullptr || cellY == nullptr) return E_POINTER;
        *cellX = m_state.cellX;
        *cellY = m_state.cellY;
        return S_OK;
    }
    HRESULT get_BandCount(LONG* count) override { return Put(m_state.bandCount, count); }
    HRESULT get_PixelType(LONG* pixelType) override { return Put(m_state.pixelType, pixelType); }
    HRESULT get_DataType(LONG* dataType) override { return Put(m_state.dataType, dataType); }
    HRESULT get_NoDataValue(VARIANT* value) override { return NoDataVariant(m_state.noData, value); }

    // --- IImageServiceExtendedInfo
    HRESULT get_TemplateCoverages(VARIANT_BOOL* templateCoverages) override {
        // VARIANT_TRUE is -1, not 1, so the bool is mapped instead of being cast.
        return Put<VARIANT_BOOL>(m_state.templateCoverages ? VARIANT_TRUE : VARIANT_FALSE, templateCoverages);
    }
    HRESULT get_ProcessingTemplates(IStringList** names) override {
        if (names == nullptr) return E_POINTER;
        *names = nullptr;
        // The list stays in a local pointer until it is full. If Add fails midway, the partial
        // list is released and the caller keeps null; with no templates the caller gets an empty
        // list, not null.
        ComPtr<IStringList> list;
        HRESULT hr = ZoCreateInstance(CLSID_StringList, IStringList::Iid, list.OutVoid());
        if (FAILED(hr)) return hr;
        for (const auto& name : m_state.templateNames) {
            hr = list->Add(name.c_str());
            if (FAILED(hr)) return hr;
        }
        *names = list.Detach();
        return S_OK;
    }

    // --- IImageServiceInfo (the time part)
    HRESULT get_HasTime(VARIANT_BOOL* hasTime) override {
        return Put<VARIANT_BOOL>(m_state.hasTime ? VARIANT_TRUE : VARIANT_FALSE, hasTime);
    }
    HRESULT get_TimeExtent(ITimeExtent** extent) override {
        if (extent == nullptr) return E_POINTER;
        *extent = nullptr;
        // A service without time answers S_OK with a null extent, unlike get_SpatialReference,
        // which signals absence with S_FALSE.
        if (!m_state.hasTime) return S_OK;
        return MakeTimeExtent(m_state.time.start, m_state.time.end, extent);
    }
    HRESULT get_TimeInterval(double* interval) override {
        // The time fields count only while hasTime is set; without it the interval and units are 0
        // and the format is empty.
        return Put(m_state.hasTime ? m_state.time.interval : 0.0, interval);
    }
    HRESULT get_TimeIntervalUnits(LONG* units) override {
        return Put<LONG>(m_state.hasTime ? m_state.time.intervalUnits : 0, units);
    }
    HRESULT get_TimeValueFormat(BSTR* pattern) override {
        return CopyTextOut(m_state.hasTime ? Utf8ToUtf16(m_state.time.valueFormat) : std::u16string(),
                        pattern);
    }

  private:
    ImageServiceState m_state;
};

}  // namespace

HRESULT CreateImageServiceInfo(const ImageServiceState& state, IImageServiceInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    return GuardComCall([&]() -> HRESULT {
        auto created = MakeComInterface<IImageServiceInfo, ImageServiceInfo>(state);
        if (!created) return E_OUTOFMEMORY;
        *info = created.Detach();
        return S_OK;
    });
}

HRESULT MakeReference(const std::string& wkt, ISpatialReference** reference) {
    if (reference == nullptr) return E_POINTER;
    *reference = nullptr;
    ComPtr<ISpatialReferenceFactory> factory;
    HRESULT hr = ZoCreateInstance(CLSID_SpatialReferenceEnvironment, ISpatialReferenceFactory::Iid,
                                  factory.OutVoid());
    if (FAILED(hr)) return hr;
    // The BSTR is owned by this local and has to outlive the factory call below.
    zo::BString text(Utf8ToUtf16(wkt));
    return factory->CreateFromWkt(text.Get(), reference);
}

HRESULT NoDataVariant(const std::vector<std::optional<double>>& noData, VARIANT* value) {
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    // One band with a value is enough to produce an array: none and -9999 give NaN and -9999,
    // while none and none leave the variant VT_EMPTY.
    bool any = false;
    for (const auto& entry : noData) any = any || entry.has_value();
    if (!any) return S_OK;
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(noData.size()));
    if (array == nullptr) return E_OUTOFMEMORY;
    // VT_R8 elements are 8-byte doubles in one contiguous block, so the data pointer can be filled
    // by index.
    auto* values = static_cast<double*>(array->pvData);
    for (size_t i = 0; i < noData.size(); ++i) values[i] = noData[i].value_or(std::nan(""));
    // From here the variant owns the array, and the caller frees both with VariantClear.
    value->vt = VT_ARRAY | VT_R8;
    value->parray = array;
    return S_OK;
}

// OLE dates count days, with the time of day as the fraction, so 0.25 is six hours. Each step runs
// only if the one before succeeded, and both times are set before SetExtent receives them. The
// extent is handed over only at the end, so a failure leaves null.
HRESULT MakeTimeExtent(double start, double end, ITimeExtent** extent) {
    if (extent == nullptr) return E_POINTER;
    *extent = nullptr;
    ComPtr<ITime> startTime, endTime;
    ComPtr<ITimeExtent> made;
    HRESULT hr = ZoCreateInstance(CLSID_Time, ITime::Iid, startTime.OutVoid());
    if (SUCCEEDED(hr)) hr = ZoCreateInstance(CLSID_Time, ITime::Iid, endTime.OutVoid());
    if (SUCCEEDED(hr)) hr = ZoCreateInstance(CLSID_TimeExtent, ITimeExtent::Iid, made.OutVoid());
    if (SUCCEEDED(hr)) hr = startTime->put_OleDate(start);
    if (SUCCEEDED(hr)) hr = endTime->put_OleDate(end);
    if (SUCCEEDED(hr)) hr = made->SetExtent(startTime.Get(), endTime.Get());
    if (FAILED(hr)) return hr;
    *extent = made.Detach();
    return S_OK;
}
