#include "documents/no_data_values.h"

namespace {

template <class T>
void AppendAll(SAFEARRAY* array, std::vector<double>& values) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)) || data == nullptr) return;
    const ULONG count = SafeArrayCount(array);
    for (ULONG i = 0; i < count; ++i)
        values.push_back(static_cast<double>(static_cast<const T*>(data)[i]));
    SafeArrayUnaccessData(array);
}

}  // namespace

NoDataValues ReadNoDataValues(const VARIANT& value) {
    NoDataValues result;
    switch (value.vt) {
        case VT_I2:
            return {true, {static_cast<double>(value.iVal)}};
        case VT_I4:
            return {true, {static_cast<double>(value.lVal)}};
        case VT_R4:
            return {true, {static_cast<double>(value.fltVal)}};
        case VT_R8:
            return {true, {value.dblVal}};
        default:
            break;
    }
    if ((value.vt & VT_ARRAY) == 0 || value.parray == nullptr) return result;
    switch (value.vt & ~VT_ARRAY) {
        case VT_R8:
            AppendAll<double>(value.parray, result.values);
            break;
        case VT_R4:
            AppendAll<float>(value.parray, result.values);
            break;
        case VT_I4:
            AppendAll<LONG>(value.parray, result.values);
            break;
        case VT_I2:
            AppendAll<std::int16_t>(value.parray, result.values);
            break;
        default:
            break;
    }
    return result;
}

std::optional<double> NoDataOfBand(const NoDataValues& noData, long band) {
    if (noData.single && !noData.values.empty()) return noData.values.front();
    if (noData.single || band < 0 || band >= static_cast<long>(noData.values.size())) return std::nullopt;
    return noData.values[static_cast<std::size_t>(band)];
}
