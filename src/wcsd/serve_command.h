#pragma once
// Running wcsd: the HTTP server, and the one-request mode for scripts.

#include <string>

#include "wcsd/server_config.h"
#include "wcsd/shutdown_signals.h"

// Serves until SIGINT or SIGTERM; the process exit code.
int Serve(const ServerConfig& config, ShutdownSignals& signals);

// Answers one request (a KVP query, or the path of an XML request file) on service and writes
// the response bytes to standard output; the process exit code (0 for a 2xx answer).
int AnswerOneRequest(const ServerConfig& config, const std::string& service, const std::string& request);
