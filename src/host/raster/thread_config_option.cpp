/*
 * Saves the thread's own value before overwriting it, so nested scopes must end in reverse order.
 */
#include "host/raster/thread_config_option.h"

#include <cpl_conv.h>

ThreadConfigOption::ThreadConfigOption(const char* name, const char* value) : m_name(name) {
    if (const char* previous = CPLGetThreadLocalConfigOption(name, nullptr)) m_previous = previous;
    CPLSetThreadLocalConfigOption(name, value);
}

ThreadConfigOption::~ThreadConfigOption() {
    // Null removes the option if none was set.
    CPLSetThreadLocalConfigOption(m_name.c_str(), m_previous ? m_previous->c_str() : nullptr);
}
