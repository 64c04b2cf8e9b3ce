#include "host/services/image_interfaces.h"
#include "host/services/service_objects.h"

HRESULT CreateImageServerObject(std::u16string_view, const ImageServiceDefinition&,
                                const OutputDirectories&, IServerObject** serverObject) {
    if (serverObject == nullptr) return E_POINTER;
    *serverObject = nullptr;
    return E_NOTIMPL;
}
