/*
 * Keeps copies of an OGR definition behind separate locks and answers questions about it through
 * With, which picks a copy by thread. WKT and EPSG code are computed once, while comparison
 * results go into a small memory with a mutex of its own. The interner finds shared objects by
 * their WKT and holds them as long as it lives, so an equal definition arriving later reuses the
 * answers already cached.
 */
#include "host/geometry/shared_reference.h"

#include <cpl_conv.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "host/geometry/ogr_reference.h"

namespace {

std::string WktOf(const OGRSpatialReference& definition) {
    char* text = nullptr;
    const char* options[] = {"FORMAT=WKT2_2018", nullptr};
    std::string wkt;
    if (definition.exportToWkt(&text, options) == OGRERR_NONE && text != nullptr) wkt = text;
    CPLFree(text);
    return wkt;
}

}  // namespace

SharedReference::SharedReference(const OGRSpatialReference& definition, std::size_t shares)
    : m_local(definition.IsLocal() != 0),
      m_geographic(definition.IsGeographic() != 0),
      m_projected(definition.IsProjected() != 0) {
    // At least one copy is made even for zero shares, since Pick needs a slot to return.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, shares); ++i) {
        auto share = std::make_unique<Share>();
        share->definition = definition;
        share->definition.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        m_shares.push_back(std::move(share));
    }
}

SharedReference::Share& SharedReference::Pick() const {
    // A thread lands on the same slot each time; two threads may still hash to one slot and wait
    // for each other.
    const std::size_t slot =
        m_shares.size() == 1
            ? 0
            : std::hash<std::thread::id>{}(std::this_thread::get_id()) % m_shares.size();
    return *m_shares[slot];
}

OGRSpatialReference SharedReference::Copy() const {
    return With([](const OGRSpatialReference& definition) { return definition; });
}

const std::string& SharedReference::Wkt() const {
    std::call_once(m_wktOnce, [this] { m_wkt = With(WktOf); });
    return m_wkt;
}

LONG SharedReference::EpsgCode() const {
    std::call_once(m_codeOnce, [this] { m_code = With(EpsgCodeOf); });
    return m_code;
}

bool SharedReference::SameAs(const OGRSpatialReference& other) const {
    return With([&](const OGRSpatialReference& mine) { return SameDefinition(mine, other); });
}

bool SharedReference::SameAs(const SharedReference& other) const {
    if (this == &other) return true;
    // Identity is judged by control block, which a stored weak handle keeps allocated, so a new
    // object at a reused address is not taken for an old one.
    const std::weak_ptr<const SharedReference> handle = other.weak_from_this();
    {
        std::lock_guard lock(m_comparedMutex);
        for (const Compared& compared : m_compared)
            if (!compared.other.owner_before(handle) && !handle.owner_before(compared.other) &&
                !compared.other.expired())
                return compared.same;
    }
    // One lock at a time: the other's definition is copied first.
    const bool same = SameAs(other.Copy());
    // An object that no shared_ptr owns has an empty handle and is not remembered.
    if (!handle.expired()) {
        std::lock_guard lock(m_comparedMutex);
        // With eight answers held, the ninth overwrites slot 0, the tenth slot 1, and so on round
        // the ring.
        if (m_compared.size() < kRemembered) {
            m_compared.push_back({handle, same});
        } else {
            m_compared[m_nextCompared] = {handle, same};
            m_nextCompared = (m_nextCompared + 1) % kRemembered;
        }
    }
    return same;
}

std::shared_ptr<const SharedReference> ReferenceInterner::Intern(
    const OGRSpatialReference& definition) {
    std::string key = WktOf(definition);
    std::lock_guard lock(m_mutex);
    auto found = m_references.find(key);
    if (found != m_references.end()) return found->second;
    // Shared by every raster in that system, on every thread: a copy per core.
    auto reference = std::make_shared<const SharedReference>(
        definition, std::max(1u, std::thread::hardware_concurrency()));
    m_references.emplace(std::move(key), reference);
    return reference;
}
