#pragma once
// A reference system shared by many records, views and reference objects (one object per
// distinct definition where it is interned), held in traditional GIS axis order
// (longitude/easting first) like every reference of the host. Immutable and safe to use from
// several threads: OGR objects are not, so every read goes through a copy behind a lock.

#include <ogr_spatialref.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/com/types.h"

class SharedReference : public std::enable_shared_from_this<SharedReference> {
  public:
    // shares: how many copies of the definition are kept, each behind a lock of its own, so that
    // threads reading the same system seldom wait for each other.
    explicit SharedReference(const OGRSpatialReference& definition, std::size_t shares = 1);
    SharedReference(const SharedReference&) = delete;
    SharedReference& operator=(const SharedReference&) = delete;

    // A copy for the caller's own use.
    OGRSpatialReference Copy() const;
    // The result of read(definition) on one of the copies, under its lock; read keeps no
    // pointer to the definition and takes no other reference's lock.
    template <class Read>
    auto With(Read&& read) const {
        Share& share = Pick();
        std::lock_guard lock(share.mutex);
        return read(static_cast<const OGRSpatialReference&>(share.definition));
    }
    // The definition as WKT 2 (2018), written on first use; empty when it cannot be written.
    const std::string& Wkt() const;
    // The root's EPSG code, else 0; looked up on first use.
    LONG EpsgCode() const;
    // Whether other is the same system, axis order aside.
    bool SameAs(const SharedReference& other) const;
    bool SameAs(const OGRSpatialReference& other) const;
    bool IsLocal() const { return m_local; }
    bool IsGeographic() const { return m_geographic; }
    bool IsProjected() const { return m_projected; }

  private:
    struct Share {
        std::mutex mutex;
        OGRSpatialReference definition;
    };
    Share& Pick() const;

    // Systems compared with this one lately and the answer: a catalog compares each of its
    // rasters with the same few systems.
    struct Compared {
        std::weak_ptr<const SharedReference> other;
        bool same = false;
    };
    static constexpr std::size_t kRemembered = 8;

    std::vector<std::unique_ptr<Share>> m_shares;
    bool m_local = false, m_geographic = false, m_projected = false;
    mutable std::mutex m_comparedMutex;
    mutable std::vector<Compared> m_compared;
    mutable std::size_t m_nextCompared = 0;
    mutable std::once_flag m_wktOnce, m_codeOnce;
    mutable std::string m_wkt;
    mutable LONG m_code = 0;
};

// Interns reference systems so that equal definitions share one object.
class ReferenceInterner {
  public:
    std::shared_ptr<const SharedReference> Intern(const OGRSpatialReference& definition);

  private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const SharedReference>> m_references;
};
