#pragma once
// Multidimensional information of a few variables for the description tests.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/core/class_ids.h"
#include "host/core/zo_string.h"
#include "host/services/image_class_ids.h"
#include "host/services/image_interfaces.h"
#include "util/host_object.h"

namespace imagedocs {

struct FakeDimension {
    std::u16string name;
    std::map<std::u16string, zo::Variant> properties;
    std::vector<double> values;
    std::vector<double> rangeEnds;
};

struct FakeVariable {
    std::u16string name;
    // Without properties the service answers S_FALSE.
    std::optional<std::map<std::u16string, zo::Variant>> properties;
    std::vector<double> statistics;  // minimum, maximum of each entry in turn
    std::vector<FakeDimension> dimensions;
};

// Values are written as text with "%g"; the time dimension's as "day N".
class FakeMdInfo : public ComObject<IMultidimensionalInfo> {
  public:
    explicit FakeMdInfo(std::vector<FakeVariable> variables) : m_variables(std::move(variables)) {}

    HRESULT get_VariableNames(IStringList** names) override;
    HRESULT GetVariableProperties(BSTR variable, IPropertySet** properties) override;
    HRESULT GetDimensionNames(BSTR variable, IStringList** names) override;
    HRESULT GetDimensionProperties(BSTR variable, BSTR dimension, IPropertySet** properties) override;
    HRESULT GetDimensionValues(BSTR variable, BSTR dimension, IDoubleList** values,
                               IDoubleList** rangeEnds) override;
    HRESULT GetDimensionValue(BSTR, BSTR, BSTR, double*) override { return E_NOTIMPL; }
    HRESULT GetValueText(BSTR variable, BSTR dimension, double value, BSTR* text) override;

  private:
    const FakeVariable* Variable(BSTR name) const;
    const FakeDimension* Dimension(BSTR variable, BSTR name) const;
    std::vector<FakeVariable> m_variables;
};

}  // namespace imagedocs
