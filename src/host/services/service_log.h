#pragma once
// Problems the service objects meet while they are built (unreadable rasters and the like).

#include <string_view>

// Logged at level 2 (a warning) with source "ServiceObject".
void LogServiceProblem(std::string_view message);
