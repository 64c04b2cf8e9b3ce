#include "host/core/object_factory.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"

namespace {

// PROJ chooses the best transformation for the warped area itself, so there is never a list
// to attach.
class GeoTransformationLookup final : public ComObject<IGeoTransformationLookup> {
  public:
    HRESULT Find(ISpatialReference* from, ISpatialReference* to, IEnvelope*,
                 IGeoTransformations** transformations) override {
        if (transformations == nullptr) return E_POINTER;
        *transformations = nullptr;
        if (from == nullptr || to == nullptr) return E_POINTER;
        return S_FALSE;
    }
};

const HostClassRegistrar g_lookupClass(CLSID_GeoTransformationLookup,
                                       CreateComObjectFor<GeoTransformationLookup>);

}  // namespace
