#!/usr/bin/env bash
# From a fresh clone to a running WCS endpoint: installs the missing Debian packages, builds
# wcsd and the extension module, prepares the sample data and starts wcsd on it. Arguments are
# passed on to wcsd (for instance --port 9000, or --config FILE instead of the samples).
# WCSD_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${WCSD_BUILD_DIR:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target wcsd
scripts/samples.sh
exec "$build/wcsd" "$@"
