#!/usr/bin/env bash
# wcsd, MapServer and (where it is installed) QGIS Server side by side on one machine: one tiled
# 8192 x 8192 three-band GeoTIFF in UTM 31N, every server on loopback (MapServer and QGIS Server
# each as a FastCGI pool of one process per core behind the same nginx), 256 x 256 GeoTIFF and
# PNG tiles (one fixed window, random windows) with wrk at 1, 4, 8 and 16 connections, CPU time
# of each server from /proc. Checks first that each server answers the same window GDAL reads
# directly, and under load (random windows, 16 at a time) that wcsd's answers hold GDAL's
# pixels. Writes the table into bench/README.md.
#
#   bench/install-bench-deps.sh     once (peer servers, nginx, wrk, GDAL tools)
#   bench/compare.sh                build/ must hold a built wcsd
#
# QGIS Server joins the run when /usr/lib/cgi-bin/qgis_mapserv.fcgi and Debian's python3 with the
# qgis module (which writes its project file) are there; its WCS answers GeoTIFF only, whatever
# the format asked for, so its PNG rows say "no PNG".
#
# Environment: BUILD_DIR (build), WORK_DIR (/tmp/wcs_compare), DURATION (seconds per run, 8),
# CONNECTIONS ("1 4 8 16"), PROCESSES (processes of each FastCGI pool and wcsd instances,
# nproc), CHECKS (windows of the check under load, 160), NO_README=1 to print the table only.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build}
work=${WORK_DIR:-/tmp/wcs_compare}
duration=${DURATION:-8}
connections=${CONNECTIONS:-"1 4 8 16"}
processes=${PROCESSES:-$(nproc)}
checks=${CHECKS:-160}
wcsd=$build/wcsd

for tool in wrk spawn-fcgi nginx gdal_translate gdalinfo curl; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run bench/install-bench-deps.sh" >&2; exit 2; }
done
[[ -x /usr/lib/cgi-bin/mapserv ]] || { echo "missing mapserv: run bench/install-bench-deps.sh" >&2; exit 2; }
[[ -x $wcsd ]] || { echo "no wcsd in $build: build first" >&2; exit 2; }
qgis_fcgi=/usr/lib/cgi-bin/qgis_mapserv.fcgi
servers=(wcsd ms)
if [[ -x $qgis_fcgi ]] && QT_QPA_PLATFORM=offscreen /usr/bin/python3 -c 'import qgis.core' 2>/dev/null; then
    servers+=(qgis)
else
    echo "no QGIS Server (qgis-server, python3-qgis): comparing with MapServer only" >&2
fi
has_qgis() { [[ " ${servers[*]} " == *" qgis "* ]]; }

mkdir -p "$work/data" "$work/output" "$work/nginx" "$work/answers"
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    # A FastCGI process that is waiting in accept may not leave on SIGTERM.
    for pid in "${started[@]}"; do
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
clk_tck=$(getconf CLK_TCK)
# CPU seconds (user + system) of the given processes.
cpu_of() {
    local total=0 pid fields
    for pid in "$@"; do
        [[ -r /proc/$pid/stat ]] || continue
        fields=$(sed 's/^.*) //' "/proc/$pid/stat")
        read -r -a f <<<"$fields"
        total=$((total + f[11] + f[12]))
    done
    awk -v t="$total" -v k="$clk_tck" 'BEGIN { printf "%.3f", t / k }'
}

# --- the raster -------------------------------------------------------------------------------
raster=$work/data/big.tif
if [[ ! -f $raster ]]; then
    echo "making $raster"
    head -c $((8192 * 8192 * 3)) /dev/urandom >"$work/big.raw"
    {
        echo '<VRTDataset rasterXSize="8192" rasterYSize="8192">'
        echo '  <SRS>EPSG:32631</SRS>'
        echo '  <GeoTransform>500000, 10, 0, 4181920, 0, -10</GeoTransform>'
        for band in 1 2 3; do
            colour=(Red Green Blue)
            echo "  <VRTRasterBand dataType=\"Byte\" band=\"$band\" subClass=\"VRTRawRasterBand\">"
            echo "    <ColorInterp>${colour[band - 1]}</ColorInterp>"
            echo "    <SourceFilename relativeToVRT=\"1\">big.raw</SourceFilename>"
            echo "    <ImageOffset>$((band - 1))</ImageOffset><PixelOffset>3</PixelOffset><LineOffset>24576</LineOffset>"
            echo "  </VRTRasterBand>"
        done
        echo '</VRTDataset>'
    } >"$work/big_raw.vrt"
    gdal_translate -q -co TILED=YES "$work/big_raw.vrt" "$raster"
    rm -f "$work/big.raw" "$work/big_raw.vrt"
fi

# --- wcsd -------------------------------------------------------------------------------------
cat >"$work/wcsd.json" <<EOF
{"listen": {"address": "127.0.0.1", "port": 0},
 "output": {"root": "$work/output"},
 "log": {"level": "warning", "destination": "$work/wcsd.log"},
 "registry": "$work/registry.json",
 "services": [{"name": "bench", "kind": "geodata", "folder": "$work/data", "instances": $processes}]}
EOF
"$wcsd" --config "$work/wcsd.json" >"$work/wcsd.out" 2>"$work/wcsd.err" &
wcsd_pid=$!
started+=("$wcsd_pid")
for _ in $(seq 100); do grep -q listening "$work/wcsd.out" 2>/dev/null && break; sleep 0.1; done
wcsd_url=$(sed -n 's#^listening on \(http://[^ ]*\)/$#\1#p' "$work/wcsd.out")
[[ -n $wcsd_url ]] || { echo "wcsd did not start" >&2; cat "$work/wcsd.err" >&2; exit 1; }

# --- MapServer behind nginx -------------------------------------------------------------------
cat >"$work/bench.map" <<EOF
MAP
  NAME "bench"
  EXTENT 500000 4100000 581920 4181920
  SIZE 256 256
  UNITS METERS
  PROJECTION "init=epsg:32631" END
  OUTPUTFORMAT NAME "GEOTIFF" DRIVER "GDAL/GTiff" MIMETYPE "image/tiff" IMAGEMODE BYTE EXTENSION "tif" END
  OUTPUTFORMAT NAME "PNG" DRIVER "GDAL/PNG" MIMETYPE "image/png" IMAGEMODE BYTE EXTENSION "png" END
  WEB
    METADATA
      "wcs_enable_request" "*"
      "wcs_label" "bench"
      "wcs_srs" "EPSG:32631"
    END
  END
  LAYER
    NAME "big"
    TYPE RASTER
    STATUS ON
    DATA "$raster"
    PROJECTION "init=epsg:32631" END
    METADATA
      "wcs_label" "big"
      "wcs_srs" "EPSG:32631"
      "wcs_extent" "500000 4100000 581920 4181920"
      "wcs_resolution" "10 10"
      "wcs_size" "8192 8192"
      "wcs_bandcount" "3"
      "wcs_formats" "GEOTIFF PNG"
      "wcs_nativeformat" "GTiff"
    END
  END
END
EOF
cat >"$work/mapserver.conf" <<EOF
CONFIG
  ENV
    MS_MAPFILE "$work/bench.map"
    MS_ERRORFILE "$work/mapserver.log"
  END
END
EOF
rm -f "$work/ms.sock" "$work/ms.pid"
MAPSERVER_CONFIG_FILE=$work/mapserver.conf \
    spawn-fcgi -s "$work/ms.sock" -M 0666 -F "$processes" -P "$work/ms.pid" -- /usr/lib/cgi-bin/mapserv >/dev/null
mapfile -t ms_pids <"$work/ms.pid"
started+=("${ms_pids[@]}")

# --- QGIS Server behind the same nginx --------------------------------------------------------
qgis_location=
if has_qgis; then
    # QGIS keeps its settings, caches and temporary files under HOME and TMPDIR: both in the
    # work folder, so that nothing is left outside it. The temporary folder starts empty: every
    # QGIS process leaves a folder of its own there.
    rm -rf "$work/qgis_tmp"
    mkdir -p "$work/qgis_home" "$work/qgis_tmp"
    chmod 0700 "$work/qgis_tmp"
    qgis_env=(HOME="$work/qgis_home" TMPDIR="$work/qgis_tmp" XDG_RUNTIME_DIR="$work/qgis_tmp"
        QT_QPA_PLATFORM=offscreen)
    env "${qgis_env[@]}" /usr/bin/python3 "$here/qgis_project.py" "$raster" "$work/bench.qgs" \
        "http://127.0.0.1/qgis" big 2>"$work/qgis_project.err" || {
        echo "could not write the QGIS project" >&2; cat "$work/qgis_project.err" >&2; exit 1; }
    rm -f "$work/qgis.sock" "$work/qgis.pid"
    env "${qgis_env[@]}" QGIS_PROJECT_FILE="$work/bench.qgs" QGIS_SERVER_LOG_LEVEL=2 \
        QGIS_SERVER_LOG_FILE="$work/qgis.log" QGIS_SERVER_LOG_STDERR=0 \
        spawn-fcgi -s "$work/qgis.sock" -M 0666 -F "$processes" -P "$work/qgis.pid" -- "$qgis_fcgi" >/dev/null
    mapfile -t qgis_pids <"$work/qgis.pid"
    started+=("${qgis_pids[@]}")
    qgis_location="
    location /qgis {
      include /etc/nginx/fastcgi_params;
      fastcgi_pass unix:$work/qgis.sock;
      # The FastCGI library replaces the process's environment by the request's parameters, so
      # the temporary folder (each answer is written to a file there first) is passed again.
      fastcgi_param TMPDIR $work/qgis_tmp;
      fastcgi_buffers 64 64k;
      fastcgi_max_temp_file_size 0;
    }"
fi
ms_port=$(free_port)
cat >"$work/nginx.conf" <<EOF
user root;
worker_processes 4;
pid $work/nginx.pid;
error_log $work/nginx_error.log;
daemon off;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  fastcgi_temp_path $work/nginx/fastcgi;
  proxy_temp_path $work/nginx/proxy;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$ms_port;
    location /ms {
      include /etc/nginx/fastcgi_params;
      fastcgi_pass unix:$work/ms.sock;
      fastcgi_buffers 64 64k;
      fastcgi_max_temp_file_size 0;
    }$qgis_location
  }
}
EOF
nginx -c "$work/nginx.conf" &
nginx_pid=$!
started+=("$nginx_pid")
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$ms_port/ms" && break; sleep 0.1; done
ms_url=http://127.0.0.1:$ms_port
nginx_pids() { echo "$nginx_pid" $(pgrep -P "$nginx_pid" || true); }

wcs_path="/wcs/bench?SERVICE=WCS&VERSION=1.0.0&REQUEST=GetCoverage&COVERAGE=big&CRS=EPSG:32631"
ms_path="/ms?SERVICE=WCS&VERSION=1.0.0&REQUEST=GetCoverage&COVERAGE=big&CRS=EPSG:32631"
qgis_path="/qgis?SERVICE=WCS&VERSION=1.0.0&REQUEST=GetCoverage&COVERAGE=big&CRS=EPSG:32631"
# The format name each server takes; none for QGIS Server's PNG, which it does not write.
format_of() { # server, tif|png
    case $1:$2 in
        wcsd:tif | qgis:tif) echo GeoTIFF ;; wcsd:png | ms:png) echo PNG ;; ms:tif) echo GEOTIFF ;;
    esac
}
# Sets base and path to the given server's URL and the query up to the window.
target_of() {
    case $1 in
        wcsd) base=$wcsd_url path=$wcs_path ;;
        ms) base=$ms_url path=$ms_path ;;
        qgis) base=$ms_url path=$qgis_path ;;
    esac
}
# The processes whose CPU time is the given server's: nginx is counted with each FastCGI pool.
procs_of() {
    case $1 in
        wcsd) echo "$wcsd_pid" ;;
        ms) echo "${ms_pids[@]}" $(nginx_pids) ;;
        qgis) echo "${qgis_pids[@]}" $(nginx_pids) ;;
    esac
}

# --- answers against GDAL's own read ----------------------------------------------------------
# Band checksums, size and georeferencing of a raster file, one line.
signature() {
    gdalinfo -checksum "$1" 2>/dev/null | grep -E "^Size is|^Origin|^Pixel Size|Checksum=" | tr -d ' ' | tr '\n' ' '
}
# check URL-base PATH COL ROW: fetch the GeoTIFF of the 256 x 256 window at COL, ROW and compare.
check_window() {
    local base=$1 path=$2 col=$3 row=$4 format=$5
    local minx=$((500000 + col * 10)) maxy=$((4181920 - row * 10))
    local name=$work/answers/$RANDOM$RANDOM
    curl -sf -o "$name.tif" "$base$path&BBOX=$minx,$((maxy - 2560)),$((minx + 2560)),$maxy&WIDTH=256&HEIGHT=256&FORMAT=$format" || {
        echo "FAIL $col $row no answer"; return; }
    gdal_translate -q -srcwin "$col" "$row" 256 256 "$raster" "$name.ref.tif"
    if [[ $(signature "$name.tif") == "$(signature "$name.ref.tif")" ]]; then echo "OK $col $row"; else
        echo "FAIL $col $row: $(signature "$name.tif") vs $(signature "$name.ref.tif")"; fi
    rm -f "$name.tif" "$name.ref.tif"
}
export -f check_window signature
export work raster

declare -A correct
for server in "${servers[@]}"; do
    target_of "$server"
    result=$(check_window "$base" "$path" 4096 4096 "$(format_of "$server" tif)")
    echo "$server fixed window: $result"
    [[ $result == OK* ]] && correct[$server]=yes || correct[$server]="no (${result#FAIL })"
done

# --- load -------------------------------------------------------------------------------------
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
declare -A rate cpu
for server in "${servers[@]}"; do
    target_of "$server"
    for format in tif png; do
        [[ -n $(format_of "$server" "$format") ]] || continue
        for mode in fixed random; do
            # Warm both servers' caches on this workload first.
            wrk -t 4 -c 16 -d 2 -s "$here/windows.lua" "$base" -- "$path" "$(format_of "$server" "$format")" "$mode" >/dev/null
            for c in $connections; do
                read -r -a procs <<<"$(procs_of "$server")"
                before=$(cpu_of "${procs[@]}")
                out=$(wrk -t "$((c < 4 ? c : 4))" -c "$c" -d "$duration" -s "$here/windows.lua" "$base" -- "$path" \
                    "$(format_of "$server" "$format")" "$mode")
                after=$(cpu_of "${procs[@]}")
                line=$(grep '^RESULT' <<<"$out")
                requests=$(sed 's/.*requests=\([0-9]*\).*/\1/' <<<"$line")
                errors=$(sed 's/.*errors=\([0-9]*\).*/\1/' <<<"$line")
                seconds=$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")
                mean=$(sed 's/.*mean_ms=\([0-9.]*\).*/\1/' <<<"$line")
                rps=$(awk -v r="$requests" -v s="$seconds" 'BEGIN { printf "%.0f", r / s }')
                cpums=$(awk -v a="$after" -v b="$before" -v r="$requests" \
                    'BEGIN { printf "%.2f", (r > 0 ? 1000 * (a - b) / r : 0) }')
                key=$format:$mode:$c
                rate[$server:$key]=$rps
                cpu[$server:$key]=$cpums
                echo "$server $format $mode c=$c: $rps req/s, mean $mean ms, CPU $cpums ms/request, $errors errors"
                rows+=("$key:$server:$rps:$mean:$cpums:$errors")
            done
        done
    done
done

# --- pixels under load ------------------------------------------------------------------------
windows=$(for _ in $(seq "$checks"); do echo "$((RANDOM % 7937)) $((RANDOM % 7937))"; done)
load_results=$(xargs -P 16 -L 1 bash -c 'check_window "$0" "$1" "$2" "$3" GeoTIFF' "$wcsd_url" "$wcs_path" <<<"$windows")
pixel_ok=$(grep -c '^OK' <<<"$load_results" || true)
pixel_fail=$(grep -c '^FAIL' <<<"$load_results" || true)
echo "wcsd pixel checks under load: $pixel_ok equal, $pixel_fail different"
grep '^FAIL' <<<"$load_results" | head -3 || true
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- table ------------------------------------------------------------------------------------
cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
ms_version=$(mapserv -v | sed -n 's/^MapServer version \([0-9.]*\).*/\1/p')
ratio() { awk -v w="$1" -v m="$2" 'BEGIN { printf "%.2f", (m > 0 ? w / m : 0) }'; }
table=$(
    {
        echo "$(date -u +%Y-%m-%d), $(nproc) cores ($cpu_model), load average before $load_before, after"
        echo "$load_after; ${duration} s per run, wcsd with $processes instances, MapServer $ms_version"
        if has_qgis; then
            qgis_version=$(dpkg-query -W -f '${Version}' qgis-server 2>/dev/null | sed 's/[+-].*//')
            echo "and QGIS Server ${qgis_version:-?} each as $processes FastCGI processes behind nginx (4 workers;"
            echo "its CPU time is counted with each pool's). QGIS Server's WCS answers GeoTIFF whatever the"
            echo "format asked for: \"no PNG\". Answers of the fixed window equal to GDAL's read: wcsd"
            echo "${correct[wcsd]}, MapServer ${correct[ms]}, QGIS Server ${correct[qgis]};"
        else
            echo "as $processes FastCGI processes behind nginx (4 workers; its CPU time is counted with"
            echo "MapServer's). Answers of the fixed window equal to GDAL's read: wcsd ${correct[wcsd]},"
            echo "MapServer ${correct[ms]};"
        fi
        echo "wcsd under load (random windows, 16 at a time): $pixel_ok of $((pixel_ok + pixel_fail)) equal."
    } | fmt -w 100
    echo
    if has_qgis; then
        echo "| Tile | Windows | Connections | wcsd req/s | MapServer req/s | wcsd/MapServer | QGIS Server req/s | wcsd/QGIS Server | wcsd CPU ms/req | MapServer CPU ms/req | QGIS Server CPU ms/req |"
        echo "|---|---|---|---|---|---|---|---|---|---|---|"
    else
        echo "| Tile | Windows | Connections | wcsd req/s | MapServer req/s | wcsd/MapServer | wcsd CPU ms/req | MapServer CPU ms/req |"
        echo "|---|---|---|---|---|---|---|---|"
    fi
    for format in tif png; do
        for mode in fixed random; do
            for c in $connections; do
                key=$format:$mode:$c
                row="| $( [[ $format == tif ]] && echo GeoTIFF || echo PNG) | $mode | $c | ${rate[wcsd:$key]} | ${rate[ms:$key]}"
                row+=" | $(ratio "${rate[wcsd:$key]}" "${rate[ms:$key]}")"
                if has_qgis && [[ -n ${rate[qgis:$key]:-} ]]; then
                    row+=" | ${rate[qgis:$key]} | $(ratio "${rate[wcsd:$key]}" "${rate[qgis:$key]}")"
                elif has_qgis; then
                    row+=" | no PNG | –"
                fi
                row+=" | ${cpu[wcsd:$key]} | ${cpu[ms:$key]}"
                if has_qgis; then row+=" | ${cpu[qgis:$key]:-–}"; fi
                echo "$row |"
            done
        done
    done
)
echo
echo "$table"
if [[ -z ${NO_README:-} ]]; then
    readme=$here/README.md
    begin='<!-- compare.sh table -->'
    end='<!-- end of compare.sh table -->'
    TABLE=$table python3 -c '
import os, sys
path, begin, end = sys.argv[1:4]
text = open(path).read()
block = begin + "\n" + os.environ["TABLE"] + "\n" + end
if begin in text and end in text:
    text = text[: text.index(begin)] + block + text[text.index(end) + len(end):]
else:
    text = text.rstrip("\n") + "\n\n" + block + "\n"
open(path, "w").write(text)
' "$readme" "$begin" "$end"
fi
