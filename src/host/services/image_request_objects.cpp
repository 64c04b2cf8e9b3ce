// The small objects an image request is made of: the request itself, its mosaic rule and
// processing template, and the number lists and definitions of a multidimensional selection.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/com/bstr.h"
#include "host/com/safearray.h"
#include "host/core/object_factory.h"
#include "host/core/vector_list.h"
#include "host/geometry/interfaces.h"
#include "host/services/image_class_ids.h"
#include "host/services/image_interfaces.h"
#include "host/services/text_out.h"

namespace {

// Shared body of the text setters. The assignment copies the characters, so the caller keeps its
// BSTR, and the guard is there because that copy may throw when memory runs out, which must not
// pass through a COM method.
HRESULT TakeText(BSTR text, std::u16string& into) {
    return GuardComCall([&] {
        into.assign(BstrView(text));
        return S_OK;
    });
}

// Shared body of the reference getters, so that the test of the out pointer stands in one place.
template <class T>
HRESULT CopyReference(const ComPtr<T>& held, T** out) {
    if (out == nullptr) return E_POINTER;
    return held.CopyTo(out);
}

// Shares the object and does not clone it: a caller that changes an envelope after setting it as
// the extent changes the request too. Null is not refused, so readers of these properties have to
// test what they get.
template <class T>
HRESULT KeepReference(ComPtr<T>& held, T* value) {
    held = ComPtr<T>(value);
    return S_OK;
}

class ProcessingTemplate final : public ComObject<IProcessingTemplate> {
  public:
    HRESULT get_Name(BSTR* name) override { return CopyTextOut(m_name, name); }
    HRESULT put_Name(BSTR name) override { return TakeText(name, m_name); }

  private:
    std::u16string m_name;
};

// Gives the shared vector list a COM face for doubles; storage, bounds test and element access
// come from VectorList.
class DoubleList final : public VectorList<IDoubleList, double> {
  public:
    HRESULT Add(double value) override { return Append(value); }
    HRESULT get_Element(LONG index, double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        // The output has been zeroed by now, so a bad index leaves 0 behind and not the caller's
        // old value.
        if (!InRange(index)) return E_INVALIDARG;
        *value = At(index);
        return S_OK;
    }
};

// One dimension of a multidimensional selection. The two lists are independent here and their
// lengths are not compared. The image server's time clause fills them with one entry each, the
// lower end in Values and the upper end in UpperValues.
class DimensionDefinition final : public ComObject<IDimensionDefinition> {
  public:
    HRESULT get_VariableName(BSTR* name) override { return CopyTextOut(m_variable, name); }
    HRESULT put_VariableName(BSTR name) override { return TakeText(name, m_variable); }
    HRESULT get_DimensionName(BSTR* name) override { return CopyTextOut(m_dimension, name); }
    HRESULT put_DimensionName(BSTR name) override { return TakeText(name, m_dimension); }
    HRESULT get_Values(IDoubleList** values) override { return CopyReference(m_values, values); }
    HRESULT putref_Values(IDoubleList* values) override { return KeepReference(m_values, values); }
    HRESULT get_UpperValues(IDoubleList** values) override {
        return CopyReference(m_upperValues, values);
    }
    HRESULT putref_UpperValues(IDoubleList* values) override {
        return KeepReference(m_upperValues, values);
    }

  private:
    std::u16string m_variable;
    std::u16string m_dimension;
    ComPtr<IDoubleList> m_values;
    ComPtr<IDoubleList> m_upperValues;
};

// An ordered list of dimension definitions. The elements are held by reference, so a dimension
// that is changed after Add shows the change here as well.
class MultidimensionalDefinition final
    : public VectorList<IMultidimensionalDefinition, ComPtr<IDimensionDefinition>> {
  public:
    HRESULT Add(IDimensionDefinition* dimension) override {
        // Refusing null on the way in means that get_Element can copy out any stored element
        // without a test of its own.
        if (dimension == nullptr) return E_POINTER;
        return Append(dimension);
    }
    HRESULT get_Element(LONG index, IDimensionDefinition** dimension) override {
        if (dimension == nullptr) return E_POINTER;
        *dimension = nullptr;
        if (!InRange(index)) return E_INVALIDARG;
        return At(index).CopyTo(dimension);
    }
};

// Holds the choice of catalog items for a request. The values are stored as given, without a check
// of the method number or of how the fields fit together; that is left to the code that applies
// the rule.
class MosaicRule final : public ComObject<IMosaicRule> {
  public:
    HRESULT get_Method(LONG* method) override {
        if (method == nullptr) return E_POINTER;
        *method = m_method;
        return S_OK;
    }
    HRESULT put_Method(LONG method) override {
        m_method = method;
        return S_OK;
    }
    HRESULT get_Images(BSTR* images) override { return CopyTextOut(m_images, images); }
    HRESULT put_Images(BSTR images) override { return TakeText(images, m_images); }
    HRESULT get_WhereClause(BSTR* where) override { return CopyTextOut(m_where, where); }
    HRESULT put_WhereClause(BSTR where) override { return TakeText(where, m_where); }
    HRESULT get_MultidimensionalDefinition(IUnknown** definition) override {
        return CopyReference(m_definition, definition);
    }
    HRESULT putref_MultidimensionalDefinition(IUnknown* definition) override {
        return KeepReference(m_definition, definition);
    }

  private:
    // A new rule starts with no method, so one that is created and left untouched does not carry a
    // random number.
    LONG m_method = kMosaicMethodNone;
    std::u16string m_images;
    std::u16string m_where;
    // Kept as IUnknown because the property is declared that way, so a reader has to query for the
    // interface it needs.
    ComPtr<IUnknown> m_definition;
};

// Carries the parameters of one export to the image server, which reads them back through the
// getters. The setters do not judge values: a width of 0 or an interpolation of 9 is stored here
// and refused when the image is rendered.
class ImageRequest final : public ComObject<IImageRequest> {
  public:
    // VARIANT is a plain structure without a constructor. Without this call the VariantClear in
    // the destructor or in put_SourceValue would act on a random type tag.
    ImageRequest() { VariantInit(&m_sourceValue); }
    ~ImageRequest() override { VariantClear(&m_sourceValue); }

    HRESULT get_BandIds(ILongList** bandIds) override { return CopyReference(m_bandIds, bandIds); }
    HRESULT putref_BandIds(ILongList* bandIds) override {
        return KeepReference(m_bandIds, bandIds);
    }
    HRESULT get_Extent(IEnvelope** extent) override { return CopyReference(m_extent, extent); }
    HRESULT putref_Extent(IEnvelope* extent) override { return KeepReference(m_extent, extent); }
    HRESULT get_SpatialReference(ISpatialReference** reference) override {
        return CopyReference(m_reference, reference);
    }
    HRESULT putref_SpatialReference(ISpatialReference* reference) override {
        return KeepReference(m_reference, reference);
    }
    HRESULT get_Width(LONG* width) override { return Read(m_width, width); }
    HRESULT put_Width(LONG width) override { return Keep(m_width, width); }
    HRESULT get_Height(LONG* height) override { return Read(m_height, height); }
    HRESULT put_Height(LONG height) override { return Keep(m_height, height); }
    HRESULT get_Interpolation(LONG* interpolation) override {
        return Read(m_interpolation, interpolation);
    }
    HRESULT put_Interpolation(LONG interpolation) override {
        return Keep(m_interpolation, interpolation);
    }
    HRESULT get_FormatName(BSTR* name) override { return CopyTextOut(m_formatName, name); }
    HRESULT put_FormatName(BSTR name) override { return TakeText(name, m_formatName); }
    HRESULT get_SourceValue(VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        // VariantCopy first frees what its destination holds, so the caller's possibly
        // uninitialised output has to be made empty before the copy.
        VariantInit(value);
        return VariantCopy(value, &m_sourceValue);
    }
    HRESULT put_SourceValue(VARIANT value) override {
        VARIANT copy;
        VariantInit(&copy);
        // Copied to a local first, so that a failed copy returns with the old value still in
        // place.
        HRESULT hr = VariantCopy(&copy, &value);
        if (FAILED(hr)) return hr;
        VariantClear(&m_sourceValue);
        // This moves ownership by plain assignment. The local must not be cleared afterwards,
        // since its string, array or interface now belongs to the member.
        m_sourceValue = copy;
        return S_OK;
    }
    HRESULT get_MosaicRule(IMosaicRule** rule) override { return CopyReference(m_rule, rule); }
    HRESULT putref_MosaicRule(IMosaicRule* rule) override { return KeepReference(m_rule, rule); }
    HRESULT get_ProcessingTemplate(IProcessingTemplate** processingTemplate) override {
        return CopyReference(m_template, processingTemplate);
    }
    HRESULT putref_ProcessingTemplate(IProcessingTemplate* processingTemplate) override {
        return KeepReference(m_template, processingTemplate);
    }

  private:
    static HRESULT Read(LONG held, LONG* out) {
        if (out == nullptr) return E_POINTER;
        *out = held;
        return S_OK;
    }
    static HRESULT Keep(LONG& held, LONG value) {
        held = value;
        return S_OK;
    }

    ComPtr<ILongList> m_bandIds;
    ComPtr<IEnvelope> m_extent;
    ComPtr<ISpatialReference> m_reference;
    // Both sizes start at 0, which RenderImage refuses, so a caller has to set them.
    LONG m_width = 0;
    LONG m_height = 0;
    // Uses the numbering of RenderRequest::resampling, so a request that leaves it alone gets
    // nearest neighbour.
    LONG m_interpolation = 0;
    std::u16string m_formatName;
    VARIANT m_sourceValue;
    ComPtr<IMosaicRule> m_rule;
    ComPtr<IProcessingTemplate> m_template;
};

// These constants register the classes when the module's static objects are initialised. The
// classes have internal linkage, so other files reach them by class id: the image server creates
// its time selection from the last three.
const HostClassRegistrar g_imageRequest(CLSID_ImageRequest, CreateComObjectFor<ImageRequest>);
const HostClassRegistrar g_mosaicRule(CLSID_MosaicRule, CreateComObjectFor<MosaicRule>);
const HostClassRegistrar g_processingTemplate(CLSID_ProcessingTemplate,
                                              CreateComObjectFor<ProcessingTemplate>);
const HostClassRegistrar g_doubleList(CLSID_DoubleList, CreateComObjectFor<DoubleList>);
const HostClassRegistrar g_dimensionDefinition(CLSID_DimensionDefinition,
                                               CreateComObjectFor<DimensionDefinition>);
const HostClassRegistrar g_multidimensionalDefinition(
    CLSID_MultidimensionalDefinition, CreateComObjectFor<MultidimensionalDefinition>);

}  // namespace
