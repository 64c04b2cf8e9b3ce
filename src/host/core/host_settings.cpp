#include "host/core/host_settings.h"

#include <atomic>

namespace {
std::atomic<std::uint64_t> g_exportSizeLimit{kDefaultExportSizeLimit};
}

std::uint64_t GetExportSizeLimit() {
    return g_exportSizeLimit.load();
}

bool SetExportSizeLimit(std::uint64_t bytes) {
    if (bytes > kMaxExportSizeLimit) return false;
    g_exportSizeLimit.store(bytes);
    return true;
}
