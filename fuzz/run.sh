#!/usr/bin/env bash
# Runs fuzz targets side by side for a given time: fuzz/run.sh SECONDS [JOBS] [TARGET...]
# TARGETs are kvp, xml and config (all three by default). Builds build-fuzz/ with clang when
# needed; each target's grown corpus goes to build-fuzz/corpus/<target> (seeded from
# fuzz/corpus/<target>), its log to build-fuzz/<target>.log, findings to
# build-fuzz/artifacts/<target>/. Each target runs JOBS forked workers (default 1, at most 4) at
# nice 10; the CPU seconds they took (user + system) are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [JOBS] [TARGET...]}
jobs=${2:-1}
if [ "$jobs" -gt 4 ]; then jobs=4; fi
shift $(($# < 2 ? $# : 2))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(kvp xml config); fi

if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DWCS_FUZZ=ON -DWCS_TESTS=OFF -DWCS_BENCH=OFF
fi
cmake --build build-fuzz -j 5 --target "${targets[@]/%/_fuzzer}"

export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1
pids=()
for target in "${targets[@]}"; do
  dict=fuzz/wcs.dict
  if [ "$target" = config ]; then dict=fuzz/config.dict; fi
  corpus=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  (
    TIMEFORMAT="%U %S"
    { time nice -n 10 build-fuzz/fuzz/${target}_fuzzer -fork="$jobs" -ignore_crashes=1 \
        -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len=8192 -dict="$dict" -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$target" \
        > "build-fuzz/$target.log" 2>&1; } 2> "build-fuzz/$target.cpu"
  ) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for target in "${targets[@]}"; do
  echo "$target: $(grep -E "^#[0-9]+: cov" "build-fuzz/$target.log" | tail -1)"
  echo "$target: $(awk '{printf "%.0f", $1 + $2}' "build-fuzz/$target.cpu") CPU seconds"
  ls "build-fuzz/artifacts/$target"
done
exit $status
