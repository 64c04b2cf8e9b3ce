#!/usr/bin/env bash
# Optional: what bench/compare.sh needs besides the build (the peer WCS servers behind a web
# server, the load generator and GDAL's command-line tools). The tests need none of it.
# QGIS Server (with the Python bindings that write its project file) is installed where the
# distribution has it; compare.sh leaves it out of the run when it is missing.
set -euo pipefail
packages=(mapserver-bin cgi-mapserver spawn-fcgi nginx-light wrk gdal-bin curl)
optional=(qgis-server python3-qgis)
missing() {
    local p
    for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || echo "$p"; done
}
mapfile -t needed < <(missing "${packages[@]}")
mapfile -t wanted < <(missing "${optional[@]}")
if ((${#needed[@]} + ${#wanted[@]})); then
    apt-get update
fi
if ((${#needed[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${needed[@]}"
fi
if ((${#wanted[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${wanted[@]}" ||
        echo "QGIS Server could not be installed: compare.sh runs without it" >&2
fi
