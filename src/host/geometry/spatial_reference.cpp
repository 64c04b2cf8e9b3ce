/*
 * Implements the host's reference objects, the factory that makes them and the helpers that turn
 * any reference back into an OGR definition. A reference is a thin COM object over an immutable
 * SharedReference, and a null definition marks the unknown system. Creation by code goes through a
 * process-wide cache, whereas creation from text builds a new definition each time. The helpers
 * first ask for the private interface to reach the definition directly, and fall back to parsing
 * exported WKT for foreign objects.
 */
#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/com/com_guard.h"
#include "host/core/object_factory.h"
#include "host/geometry/class_ids.h"
#include "host/geometry/ogr_reference.h"
#include "host/raster/gdal_support.h"

namespace {

// Null text is written as an empty string, so a null result means that the allocation failed.
HRESULT PutText(const char* text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocStringView(Utf8ToUtf16(text ? text : ""));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// One class carries the interfaces of all kinds of system, and QueryInterface decides from
// m_definition which of them an object admits to. Methods of a kind interface therefore still have
// to cope with a null definition.
class SpatialReference final
    : public ComObject<ISpatialReference, IOgrSpatialReference, ISpatialReferenceResolution,
                       ISpatialReferenceTolerance, IGeographicCoordinateSystem,
                       IProjectedCoordinateSystem, IUnknownCoordinateSystem> {
  public:
    // Null, local or engineering systems give the unknown-system placeholder.
    explicit SpatialReference(std::shared_ptr<const SharedReference> definition) {
        if (definition && !definition->IsLocal()) m_definition = std::move(definition);
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        // The kind interfaces are answered only by references of that kind.
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // The test is reversed for this interface: having a definition is what rules it out.
        if (riid == IidOf<IUnknownCoordinateSystem>() && m_definition) return E_NOINTERFACE;
        if (riid == IidOf<IGeographicCoordinateSystem>() &&
            !(m_definition && m_definition->IsGeographic()))
            return E_NOINTERFACE;
        if (riid == IidOf<IProjectedCoordinateSystem>() &&
            !(m_definition && m_definition->IsProjected()))
            return E_NOINTERFACE;
        // The private IOgrSpatialReference is answered by the placeholder too, so
        // SharedDefinitionOf recognises it by a null Shared() without going through WKT.
        return ComObject::QueryInterface(riid, object);
    }

    HRESULT get_Name(BSTR* name) override {
        if (!m_definition) return PutText("Unknown", name);
        // The name belongs to the OGR object, so it is copied into a string while With still holds
        // the lock.
        return PutText(Read([](const OGRSpatialReference& d) { return Text(d.GetName()); }).c_str(),
                       name);
    }
    HRESULT get_FactoryCode(LONG* code) override {
        if (code == nullptr) return E_POINTER;
        *code = m_definition ? m_definition->EpsgCode() : 0;
        return S_OK;
    }
    HRESULT ExportToWkt(BSTR* wkt) override {
        return GuardComCall([&]() -> HRESULT {
            if (wkt == nullptr) return E_POINTER;
            if (!m_definition) return PutText("", wkt);
            const std::string& text = m_definition->Wkt();
            // Empty text here means that the export failed; the placeholder has already returned
            // its empty text as a success.
            if (text.empty()) {
                *wkt = nullptr;
                return LogHostFailure("spatial reference to WKT", "the system cannot be written");
            }
            return PutText(text.c_str(), wkt);
        });
    }
    HRESULT IsSame(ISpatialReference* other, VARIANT_BOOL* same) override {
        return GuardComCall([&]() -> HRESULT {
            if (same == nullptr) return E_POINTER;
            *same = VARIANT_FALSE;
            if (other == nullptr) return E_POINTER;
            // A foreign reference is parsed from its WKT here, and one that can't be read counts
            // as unknown. Two unknown systems are the same; an unknown and a known one are not.
            std::shared_ptr<const SharedReference> theirs = SharedDefinitionOf(other);
            if (!m_definition || !theirs) {
                *same = (!m_definition && !theirs) ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            }
            *same = m_definition->SameAs(*theirs) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    HRESULT Clone(ISpatialReference** copy) override {
        if (copy == nullptr) return E_POINTER;
        // The definition is immutable: the clone shares it.
        *copy = WrapSharedReference(m_definition).Detach();
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT ConstructFromHorizon() override { return S_OK; }
    HRESULT SetDefaultXYTolerance() override { return S_OK; }

    HRESULT get_AngularUnitName(BSTR* name) override {
        // OGR hands out a pointer to its own unit text, so Text copies it before the lock is
        // released. The placeholder gives an empty name.
        return PutText(Read([](const OGRSpatialReference& d) {
                           const char* unit = nullptr;
                           d.GetAngularUnits(&unit);
                           return Text(unit);
                       }).c_str(),
                       name);
    }
    HRESULT get_LinearUnitName(BSTR* name) override {
        return PutText(Read([](const OGRSpatialReference& d) {
                           const char* unit = nullptr;
                           d.GetLinearUnits(&unit);
                           return Text(unit);
                       }).c_str(),
                       name);
    }
    HRESULT get_GeographicCoordinateSystem(ISpatialReference** geographic) override {
        return GuardComCall([&]() -> HRESULT {
            if (geographic == nullptr) return E_POINTER;
            *geographic = nullptr;
            if (!m_definition) return S_FALSE;
            // The base system is copied into a local object under the lock and wrapped after the
            // lock is released. A system with no geographic part to copy ends in S_FALSE with a
            // null result.
            OGRSpatialReference base;
            const bool made = m_definition->With([&](const OGRSpatialReference& d) {
                return base.CopyGeogCSFrom(&d) == OGRERR_NONE && !base.IsEmpty();
            });
            if (!made) return S_FALSE;
            *geographic = WrapOgrReference(&base).Detach();
            return *geographic ? S_OK : E_OUTOFMEMORY;
        });
    }

    std::shared_ptr<const SharedReference> Shared() const override { return m_definition; }

  private:
    static std::string Text(const char* text) { return text ? text : ""; }
    // read(definition) for a known system; an empty text for the placeholder.
    template <class F>
    std::string Read(F&& read) const {
        // Both branches must yield std::string, so read has to return its text by value and not as
        // a pointer into the definition.
        return m_definition ? m_definition->With(read) : std::string();
    }

    std::shared_ptr<const SharedReference> m_definition;
};

// The system of an EPSG code, made once per process and shared by every reference made from that
// code: requests name the same few codes, and a shared system remembers what it was compared with
// (so each request neither reads the code's definition through PROJ nor compares it again). Null
// with error set for a code PROJ does not know.
std::shared_ptr<const SharedReference> SystemOfCode(LONG code, std::string& error) {
    static std::mutex mutex;
    static std::map<LONG, std::shared_ptr<const SharedReference>> made;
    {
        std::lock_guard lock(mutex);
        // Entries are not removed, so a code once found keeps the same object until the process
        // ends.
        if (auto found = made.find(code); found != made.end()) return found->second;
    }
    // The definition is read without the mutex, so a slow lookup does not block requests for other
    // codes.
    GdalErrorCapture capture;
    OGRSpatialReference definition;
    // A failure is not stored: the next request for this code asks PROJ again.
    if (definition.importFromEPSG(code) != OGRERR_NONE) {
        error = capture.LastError();
        return nullptr;
    }
    // Read on every thread: a copy per core.
    auto shared = std::make_shared<const SharedReference>(
        definition, std::max(1u, std::thread::hardware_concurrency()));
    // Two threads may have built the same code at once. The first emplace wins and the later
    // thread returns the stored object, dropping its own, so all callers share one.
    std::lock_guard lock(mutex);
    return made.emplace(code, std::move(shared)).first->second;
}

// Common path of the creation calls by code. A null kindMatches accepts every kind; otherwise the
// test runs on the shared definition under its lock.
HRESULT CreateByCode(LONG code, ISpatialReference** reference,
                     bool (*kindMatches)(const OGRSpatialReference&)) {
    if (reference == nullptr) return E_POINTER;
    *reference = nullptr;
    if (code < 1)
        return LogHostFailure("spatial reference by EPSG code", std::to_string(code), E_INVALIDARG);
    std::string error;
    std::shared_ptr<const SharedReference> system = SystemOfCode(code, error);
    if (!system)
        return LogHostFailure("unknown EPSG code " + std::to_string(code), error, E_INVALIDARG);
    // The kind is checked after the lookup, so a code of the wrong kind is still cached for later
    // calls. Code 4326 is geographic: asked for as a projected system it gives E_INVALIDARG, while
    // the geographic call then finds it in the cache.
    if (kindMatches != nullptr &&
        !system->With([&](const OGRSpatialReference& definition) { return kindMatches(definition); }))
        return LogHostFailure("EPSG code of another kind of system", std::to_string(code),
                              E_INVALIDARG);
    *reference = WrapSharedReference(std::move(system)).Detach();
    return *reference ? S_OK : E_OUTOFMEMORY;
}

class SpatialReferenceFactory final : public ComObject<ISpatialReferenceFactory> {
  public:
    HRESULT CreateSpatialReference(LONG code, ISpatialReference** reference) override {
        return CreateByCode(code, reference, nullptr);
    }
    HRESULT CreateGeographicCoordinateSystem(LONG code, ISpatialReference** reference) override {
        return CreateByCode(code, reference,
                            [](const OGRSpatialReference& d) { return d.IsGeographic() != 0; });
    }
    HRESULT CreateProjectedCoordinateSystem(LONG code, ISpatialReference** reference) override {
        return CreateByCode(code, reference,
                            [](const OGRSpatialReference& d) { return d.IsProjected() != 0; });
    }
    HRESULT CreateFromWkt(BSTR wkt, ISpatialReference** reference) override {
        return GuardComCall([&]() -> HRESULT {
            if (reference == nullptr) return E_POINTER;
            *reference = nullptr;
            std::string text = Utf16ToUtf8(BstrView(wkt));
            OGRSpatialReference definition;
            // Empty text skips parsing and leaves the definition empty, which WrapOgrReference
            // turns into the placeholder. The limitations option keeps OGR from treating the text
            // as a file name or a network address to open.
            if (!text.empty()) {
                GdalErrorCapture capture;
                if (definition.SetFromUserInput(
                        text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS) !=
                    OGRERR_NONE)
                    return LogHostFailure("spatial reference from text", capture.LastError(),
                                          E_INVALIDARG);
            }
            *reference = WrapOgrReference(&definition).Detach();
            return *reference ? S_OK : E_OUTOFMEMORY;
        });
    }
};

// Constructing this static object registers the factory under its class id.
const HostClassRegistrar g_factoryClass(CLSID_SpatialReferenceEnvironment,
                                        CreateComObjectFor<SpatialReferenceFactory>);

}  // namespace

// The definition is copied once, with a single share, so threads using the same reference take
// turns. Exceptions become an empty pointer, which the COM methods above report as E_OUTOFMEMORY.
ComPtr<ISpatialReference> WrapOgrReference(const OGRSpatialReference* definition) {
    try {
        std::shared_ptr<const SharedReference> shared;
        if (definition != nullptr && !definition->IsEmpty() && !definition->IsLocal())
            shared = std::make_shared<const SharedReference>(*definition);
        return MakeComInterface<ISpatialReference, SpatialReference>(std::move(shared));
    } catch (...) {
        return {};
    }
}

// The new object joins in owning the definition, so its cached WKT, code and comparisons serve
// every reference over it.
ComPtr<ISpatialReference> WrapSharedReference(std::shared_ptr<const SharedReference> definition) {
    try {
        return MakeComInterface<ISpatialReference, SpatialReference>(std::move(definition));
    } catch (...) {
        return {};
    }
}

// A host reference returns the very object it holds, which lets SameAs recognise identical systems
// by address. A foreign one is parsed into a new object on each call.
std::shared_ptr<const SharedReference> SharedDefinitionOf(ISpatialReference* reference) {
    if (reference == nullptr) return {};
    ComPtr<IOgrSpatialReference> own;
    if (SUCCEEDED(QueryInterfaceAs(reference, own.Out()))) return own->Shared();
    OGRSpatialReference definition;
    if (!OgrDefinitionOf(reference, definition)) return {};
    return std::make_shared<const SharedReference>(definition);
}

// The definition is meaningful only when the result is true, since a failed or local import may
// already have altered it. The caller gets its own copy and needs no lock to use it.
bool OgrDefinitionOf(ISpatialReference* reference, OGRSpatialReference& definition) {
    if (reference == nullptr) return false;
    ComPtr<IOgrSpatialReference> own;
    if (SUCCEEDED(QueryInterfaceAs(reference, own.Out()))) {
        std::shared_ptr<const SharedReference> shared = own->Shared();
        if (!shared) return false;
        definition = shared->Copy();
        definition.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        return true;
    }
    ComPtr<IUnknownCoordinateSystem> unknown;
    // A foreign placeholder is recognised by its interface before any WKT is requested.
    if (SUCCEEDED(QueryInterfaceAs(reference, unknown.Out()))) return false;
    BSTR wkt = nullptr;
    if (FAILED(reference->ExportToWkt(&wkt))) return false;
    std::string text = Utf16ToUtf8(BstrView(wkt));
    SysFreeString(wkt);
    GdalErrorCapture capture;
    if (text.empty() || definition.importFromWkt(text.c_str()) != OGRERR_NONE) return false;
    definition.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return !definition.IsLocal();
}

// For a foreign reference this exports and parses the whole WKT, so the answer costs as much as
// fetching the definition.
bool IsUnknownReference(ISpatialReference* reference) {
    OGRSpatialReference definition;
    return !OgrDefinitionOf(reference, definition);
}

// A null key asks OGR for the authority of the root, not of a nested part such as the base system
// or datum.
LONG EpsgCodeOf(const OGRSpatialReference& definition) {
    const char* authority = definition.GetAuthorityName(nullptr);
    const char* code = definition.GetAuthorityCode(nullptr);
    if (authority == nullptr || code == nullptr || !EQUAL(authority, "EPSG")) return 0;
    char* end = nullptr;
    long value = std::strtol(code, &end, 10);
    // The whole text must be a number: "4326" gives 4326, but "4326x" stops at the x and gives 0.
    // The upper bound keeps the cast within a 32-bit LONG.
    if (end == code || *end != '\0' || value < 1 || value > 0x7FFFFFFF) return 0;
    return static_cast<LONG>(value);
}

// The criterion lets a geographic system with latitude first equal the same one with longitude
// first, and the other option leaves OGR's data axis mapping out of the comparison.
bool SameDefinition(const OGRSpatialReference& a, const OGRSpatialReference& b) {
    const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                             "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
    return a.IsSame(&b, options) != 0;
}

HRESULT CreateSpatialReferenceByCode(LONG code, ISpatialReference** reference) {
    return CreateByCode(code, reference, nullptr);
}
