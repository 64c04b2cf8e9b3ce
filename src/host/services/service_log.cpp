/*
 * Passes service problems to the server log under one fixed source.
 */
#include "host/services/service_log.h"

#include "host/core/server_logger.h"

void LogServiceProblem(std::string_view message) {
    ServerLogger().LogMessage(2, "ServiceObject", 0, message);
}
