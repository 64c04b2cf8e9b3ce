#!/usr/bin/env bash
# Runs the conformance checker against any WCS endpoint.
#
#   scripts/conformance.sh URL [COVERAGE_ID ...] [--markdown [FILE]] [checker options]
#
# --markdown alone writes conformance-report.md in the current folder (tables of two endpoints are
# set side by side by tests/conformance/compare_reports.py); every other option goes to
# tests/conformance/wcs_conformance.py (see --help there: --strict, --versions, --clients ...).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
  exec /usr/bin/python3 "$here/tests/conformance/wcs_conformance.py" --help
fi

args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --markdown)
      if [ $# -gt 1 ] && [ "${2#-}" = "$2" ] && [[ "$2" == *.md ]]; then
        args+=(--markdown "$2"); shift
      else
        args+=(--markdown conformance-report.md)
      fi
      ;;
    *) args+=("$1") ;;
  esac
  shift
done

exec /usr/bin/python3 "$here/tests/conformance/wcs_conformance.py" "${args[@]}"
