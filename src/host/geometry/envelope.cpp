#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "host/com/com_guard.h"
#include "host/core/object_factory.h"
#include "host/geometry/class_ids.h"
#include "host/geometry/ogr_reference.h"
#include "host/raster/gdal_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Points per edge when a box is transformed, so curved edges are held inside the result.
constexpr int kDensifyPoints = 21;

struct TransformDeleter {
    void operator()(OGRCoordinateTransformation* t) const {
        OGRCoordinateTransformation::DestroyCT(t);
    }
};

class Envelope final : public ComObject<IEnvelope> {
  public:
    HRESULT get_XMin(double* value) override { return Get(m_xmin, value); }
    HRESULT get_YMin(double* value) override { return Get(m_ymin, value); }
    HRESULT get_XMax(double* value) override { return Get(m_xmax, value); }
    HRESULT get_YMax(double* value) override { return Get(m_ymax, value); }
    HRESULT put_XMin(double value) override { return Put(m_xmin, value); }
    HRESULT put_YMin(double value) override { return Put(m_ymin, value); }
    HRESULT put_XMax(double value) override { return Put(m_xmax, value); }
    HRESULT put_YMax(double value) override { return Put(m_ymax, value); }

    HRESULT PutCoords(double xmin, double ymin, double xmax, double ymax) override {
        m_xmin = xmin;
        m_ymin = ymin;
        m_xmax = xmax;
        m_ymax = ymax;
        return S_OK;
    }
    HRESULT QueryCoords(double* xmin, double* ymin, double* xmax, double* ymax) override {
        if (xmin == nullptr || ymin == nullptr || xmax == nullptr || ymax == nullptr)
            return E_POINTER;
        *xmin = m_xmin;
        *ymin = m_ymin;
        *xmax = m_xmax;
        *ymax = m_ymax;
        return S_OK;
    }
    HRESULT get_Width(double* width) override {
        if (width == nullptr) return E_POINTER;
        *width = IsEmpty() ? 0.0 : m_xmax - m_xmin;
        return S_OK;
    }
    HRESULT get_Height(double* height) override {
        if (height == nullptr) return E_POINTER;
        *height = IsEmpty() ? 0.0 : m_ymax - m_ymin;
        return S_OK;
    }
    HRESULT get_SpatialReference(ISpatialReference** reference) override {
        if (reference == nullptr) return E_POINTER;
        *reference = ComPtr<ISpatialReference>(m_reference).Detach();
        return *reference ? S_OK : S_FALSE;
    }
    HRESULT putref_SpatialReference(ISpatialReference* reference) override {
        m_reference = ComPtr<ISpatialReference>(reference);
        return S_OK;
    }
    HRESULT get_IsEmpty(VARIANT_BOOL* empty) override {
        if (empty == nullptr) return E_POINTER;
        *empty = IsEmpty() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SetEmpty() override { return PutCoords(kNaN, kNaN, kNaN, kNaN); }
    HRESULT Clone(IEnvelope** copy) override {
        if (copy == nullptr) return E_POINTER;
        *copy = nullptr;
        ComPtr<Envelope> clone = MakeComObject<Envelope>();
        if (!clone) return E_OUTOFMEMORY;
        clone->PutCoords(m_xmin, m_ymin, m_xmax, m_ymax);
        clone->m_reference = m_reference;
        *copy = clone.Detach();
        return S_OK;
    }

    HRESULT Project(ISpatialReference* target) override {
        return GuardComCall([&]() -> HRESULT {
            if (target == nullptr) return E_POINTER;
            if (IsEmpty()) return LogHostFailure("projection of an empty envelope", "", E_FAIL);
            const std::shared_ptr<const SharedReference> source =
                SharedDefinitionOf(m_reference.Get());
            const std::shared_ptr<const SharedReference> destination = SharedDefinitionOf(target);
            if (!source || !destination)
                return LogHostFailure("projection of an envelope", "unknown spatial reference",
                                      E_FAIL);
            if (source->SameAs(*destination)) {
                m_reference = ComPtr<ISpatialReference>(target);
                return S_OK;
            }
            const OGRSpatialReference from = source->Copy(), to = destination->Copy();
            GdalErrorCapture capture;
            std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> transform(
                OGRCreateCoordinateTransformation(&from, &to));
            if (!transform)
                return LogHostFailure("projection of an envelope", capture.LastError(), E_FAIL);
            double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
            if (!transform->TransformBounds(m_xmin, m_ymin, m_xmax, m_ymax, &xmin, &ymin, &xmax,
                                            &ymax, kDensifyPoints))
                return LogHostFailure("projection of an envelope", capture.LastError(), E_FAIL);
            if (xmin > xmax && to.IsGeographic()) {
                // Crosses the antimeridian: widen to the whole longitude range so the box holds it.
                xmin = -180.0;
                xmax = 180.0;
            }
            if (!(xmin <= xmax && ymin <= ymax) || !std::isfinite(xmin) || !std::isfinite(ymax))
                return LogHostFailure("projection of an envelope", "no finite result", E_FAIL);
            PutCoords(xmin, ymin, xmax, ymax);
            m_reference = ComPtr<ISpatialReference>(target);
            return S_OK;
        });
    }

    HRESULT Intersect(IEnvelope* other) override {
        if (other == nullptr) return E_POINTER;
        VARIANT_BOOL otherEmpty = VARIANT_TRUE;
        other->get_IsEmpty(&otherEmpty);
        if (IsEmpty() || otherEmpty) return SetEmpty();
        double xmin, ymin, xmax, ymax;
        other->QueryCoords(&xmin, &ymin, &xmax, &ymax);
        PutCoords(std::max(m_xmin, xmin), std::max(m_ymin, ymin), std::min(m_xmax, xmax),
                  std::min(m_ymax, ymax));
        if (IsEmpty()) SetEmpty();
        return S_OK;
    }

  private:
    bool IsEmpty() const {
        return std::isnan(m_xmin) || std::isnan(m_ymin) || std::isnan(m_xmax) ||
               std::isnan(m_ymax) || m_xmin > m_xmax || m_ymin > m_ymax;
    }
    static HRESULT Get(double field, double* value) {
        if (value == nullptr) return E_POINTER;
        *value = field;
        return S_OK;
    }
    static HRESULT Put(double& field, double value) {
        field = value;
        return S_OK;
    }

    double m_xmin = kNaN, m_ymin = kNaN, m_xmax = kNaN, m_ymax = kNaN;
    ComPtr<ISpatialReference> m_reference;
};

const HostClassRegistrar g_envelopeClass(CLSID_Envelope, CreateComObjectFor<Envelope>);

}  // namespace

HRESULT CreateEnvelope(double xmin, double ymin, double xmax, double ymax,
                       ISpatialReference* reference, IEnvelope** envelope) {
    if (envelope == nullptr) return E_POINTER;
    *envelope = nullptr;
    ComPtr<Envelope> created = MakeComObject<Envelope>();
    if (!created) return E_OUTOFMEMORY;
    created->PutCoords(xmin, ymin, xmax, ymax);
    created->putref_SpatialReference(reference);
    *envelope = created.Detach();
    return S_OK;
}
