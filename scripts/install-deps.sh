#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the sample data need.
# Safe to rerun; works as root or as a user with sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  libgdal-dev libtiff-dev gdal-bin libxml2-dev libxml2-utils
  libsqlite3-dev sqlite3 ferret-datasets
  libboost-dev libcpp-httplib-dev nlohmann-json3-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3 python3-gdal python3-numpy python3-owslib python3-lxml python3-yaml
  python3-qgis qgis-providers
  curl wrk haproxy
  chromium python3-prometheus-client
)

if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
