#!/usr/bin/env bash
# Several wcsd processes behind HAProxy on loopback: one configuration, one shared output root and
# the balancer's address as the public base URL, so that any process answers any request and
# serves the results the others stored. Everything lives in one state folder (the generated
# configuration, haproxy.cfg, logs, pid and port files, output/ and the cluster's registry).
#
#   scripts/cluster.sh run   [options]       start, wait for Ctrl-C or SIGTERM, stop everything
#   scripts/cluster.sh start [options]       start in the background; prints the public base URL
#   scripts/cluster.sh stop        [--dir DIR]    stop the balancer and every wcsd it started
#   scripts/cluster.sh stop-wcsd N [--dir DIR]    stop process N (1-based) with SIGTERM
#   scripts/cluster.sh start-wcsd N [--dir DIR]   start process N again on its former port
#   scripts/cluster.sh status      [--dir DIR]    the balancer's view: one line per process
#
# Options: --dir DIR (state folder; default build/cluster), --wcsd BIN (default
# $WCSD_BUILD_DIR/wcsd, else build/wcsd; start-wcsd takes the one the cluster started with),
# --config FILE (default samples/wcsd.json), --processes N (3), --port P (the balancer's port;
# default a free one), --prefix PATH (the path clients use in front of /wcs and /output; default
# /geo, "" for none), --instances N (every service's pool size in each process; default as
# configured).
# The balancer checks GET /health on every process every 500 ms and takes a process out of
# rotation after two failed checks; requests whose connection fails are retried on another one.
# The balancer and the processes listen on 127.0.0.1 only.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

die() { echo "cluster: $*" >&2; exit 1; }

command=${1:-}
[ -n "$command" ] || die "usage: cluster.sh run|start|stop|stop-wcsd N|start-wcsd N|status [options]"
shift
number=
if [ "$command" = stop-wcsd ] || [ "$command" = start-wcsd ]; then
  number=${1:-}
  [[ "$number" =~ ^[1-9][0-9]*$ ]] || die "$command needs a process number"
  shift
fi

dir=$repo/build/cluster
wcsd=
config=$repo/samples/wcsd.json
processes=3
port=
prefix=/geo
instances=
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=$2; shift 2 ;;
    --wcsd) wcsd=$2; shift 2 ;;
    --config) config=$2; shift 2 ;;
    --processes) processes=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --prefix) prefix=${2%/}; shift 2 ;;
    --instances) instances=$2; shift 2 ;;
    *) die "unknown option $1" ;;
  esac
done

# One command on the balancer's admin socket; its answer on stdout.
haproxy_command() {
  python3 - "$dir/haproxy.sock" "$1" <<'EOF'
import socket, sys
with socket.socket(socket.AF_UNIX) as s:
    s.settimeout(5)
    s.connect(sys.argv[1])
    s.sendall(sys.argv[2].encode() + b"\n")
    while chunk := s.recv(65536):
        sys.stdout.write(chunk.decode())
EOF
}

# "wcsdN STATUS" for every process, as the balancer's health checks see it.
server_states() {
  haproxy_command "show stat" 2>/dev/null | awk -F, '$1 == "wcsd" && $2 ~ /^wcsd[0-9]+$/ {print $2 " " $18}'
}

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts wcsd N on its recorded port (0 the first time) and waits for its "listening on" line.
start_wcsd() {
  local n=$1 want=0
  alive "$dir/wcsd$n.pid" && die "wcsd$n is running already"
  [ -f "$dir/wcsd$n.port" ] && want=$(cat "$dir/wcsd$n.port")
  : >"$dir/wcsd$n.out"
  setsid "$wcsd" --config "$dir/wcsd.json" --port "$want" >"$dir/wcsd$n.out" 2>>"$dir/wcsd$n.log" </dev/null &
  echo $! >"$dir/wcsd$n.pid"
  local deadline=$((SECONDS + 120)) line
  while [ $SECONDS -lt $deadline ]; do
    line=$(grep -m1 -o 'listening on http://[^ ]*' "$dir/wcsd$n.out" || true)
    if [ -n "$line" ]; then
      line=${line%/}
      echo "${line##*:}" >"$dir/wcsd$n.port"
      return 0
    fi
    alive "$dir/wcsd$n.pid" || die "wcsd$n exited before listening: $(tail -5 "$dir/wcsd$n.log")"
    sleep 0.1
  done
  die "wcsd$n printed no 'listening on' line within 120 s"
}

# SIGTERM, then the process lets its requests in flight finish; SIGKILL after 30 s.
stop_pid() {
  local file=$1 pid
  alive "$file" || { rm -f "$file"; return 0; }
  pid=$(cat "$file")
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  rm -f "$file"
}

# Waits until the balancer reports every running process UP and every stopped one DOWN.
wait_for_states() {
  local deadline=$((SECONDS + 60)) expected actual n
  while [ $SECONDS -lt $deadline ]; do
    expected=
    for ((n = 1; n <= $(cat "$dir/processes"); n++)); do
      if alive "$dir/wcsd$n.pid"; then expected+="wcsd$n UP;"; else expected+="wcsd$n DOWN;"; fi
    done
    actual=$(server_states | tr '\n' ';')
    [ "$actual" = "$expected" ] && return 0
    sleep 0.2
  done
  die "the balancer reports '${actual:-nothing}', expected '$expected'"
}

write_wcsd_config() {
  python3 - "$config" "$dir" "$1" "$instances" <<'EOF'
import json, os, sys
source, folder, public, instances = sys.argv[1:5]
with open(source, encoding="utf-8") as handle:
    config = json.load(handle)
base = os.path.dirname(os.path.abspath(source))
def absolute(node):
    if isinstance(node, dict):
        for key, value in node.items():
            if key in ("path", "folder", "multidimensional", "file") and isinstance(value, str) and not os.path.isabs(value):
                node[key] = os.path.join(base, value)
            else:
                absolute(value)
    elif isinstance(node, list):
        for value in node:
            absolute(value)
absolute(config.get("services", []))
for service in config.get("services", []) if instances else []:
    service["instances"] = int(instances)
config["listen"] = {"address": "127.0.0.1", "port": 0}
config["public_base_url"] = public
config.setdefault("output", {})["root"] = os.path.join(folder, "output")
config["registry"] = os.path.join(folder, "registry.json")
config.setdefault("log", {})["destination"] = "stderr"
with open(os.path.join(folder, "wcsd.json"), "w", encoding="utf-8") as handle:
    json.dump(config, handle, indent=1)
# The HTTP workers of each process (wcsd's rule: twice the pooled instances plus eight).
threads = config.get("http", {}).get("threads", 0)
if not threads:
    pooled = sum(s.get("instances", min(os.cpu_count() or 1, 64)) for s in config.get("services", []))
    threads = 2 * pooled + 8
print(threads)
EOF
}

write_haproxy_config() {
  local n
  {
    cat <<EOF
global
    maxconn 1024
    stats socket $dir/haproxy.sock mode 600 level admin

defaults
    mode http
    timeout connect 2s
    timeout queue 30s
    timeout client 60s
    timeout server 120s
    timeout http-request 10s
    timeout http-keep-alive 5s
    retries 3
    option redispatch 1
    retry-on conn-failure empty-response response-timeout

frontend wcs
    bind 127.0.0.1:$port
EOF
    if [ -n "$prefix" ]; then
      echo "    http-request return status 404 content-type text/plain string \"not found\" if !{ path_beg $prefix/ }"
    fi
    cat <<EOF
    default_backend wcsd

backend wcsd
    balance roundrobin
    # A process serves as many connections at once as it has HTTP workers, and an idle
    # keep-alive connection holds one; so every request gets a connection of its own, closed
    # after the answer, and each process gets at most its workers less two at once (the rest
    # wait here), which keeps a worker free for the health check.
    option http-server-close
    option httpchk GET /health
    http-check expect status 200
    timeout check 2s
    default-server check inter 500ms fall 2 rise 2 maxconn $(($(cat "$dir/threads") - 2))
EOF
    if [ -n "$prefix" ]; then
      echo "    http-request replace-path ^$prefix(/.*)\$ \\1"
    fi
    for ((n = 1; n <= processes; n++)); do
      echo "    server wcsd$n 127.0.0.1:$(cat "$dir/wcsd$n.port")"
    done
  } >"$dir/haproxy.cfg"
}

stop_all() {
  local n
  stop_pid "$dir/haproxy.pid"
  rm -f "$dir/haproxy.sock"
  for n in $(ls "$dir" 2>/dev/null | sed -n 's/^wcsd\([0-9]*\)\.pid$/\1/p'); do
    stop_pid "$dir/wcsd$n.pid"
  done
}

start_all() {
  command -v haproxy >/dev/null || die "haproxy is not installed (scripts/install-deps.sh)"
  [ -n "$wcsd" ] || wcsd=${WCSD_BUILD_DIR:-$repo/build}/wcsd
  [ -x "$wcsd" ] || die "no wcsd at $wcsd (build it first)"
  wcsd=$(realpath "$wcsd")
  [ -f "$config" ] || die "no configuration $config"
  [[ "$processes" =~ ^[1-9][0-9]*$ ]] || die "--processes takes a positive number"
  [[ -z "$instances" || "$instances" =~ ^[1-9][0-9]*$ ]] || die "--instances takes a positive number"
  mkdir -p "$dir/output"
  dir=$(cd "$dir" && pwd)
  alive "$dir/haproxy.pid" && die "a cluster runs in $dir already (cluster.sh stop --dir $dir)"
  rm -f "$dir"/wcsd*.port "$dir"/*.pid
  echo "$processes" >"$dir/processes"
  echo "$wcsd" >"$dir/wcsd.binary"
  [ -n "$port" ] || port=$(free_port)
  local public="http://127.0.0.1:$port$prefix" n
  echo "$public" >"$dir/public_base_url"
  write_wcsd_config "$public" >"$dir/threads"
  # Whatever fails from here on stops what was started.
  trap stop_all EXIT
  for ((n = 1; n <= processes; n++)); do
    start_wcsd "$n"
  done
  write_haproxy_config
  haproxy -c -q -f "$dir/haproxy.cfg" || die "haproxy refuses $dir/haproxy.cfg"
  setsid haproxy -db -f "$dir/haproxy.cfg" >>"$dir/haproxy.log" 2>&1 </dev/null &
  echo $! >"$dir/haproxy.pid"
  local deadline=$((SECONDS + 20))
  until [ -S "$dir/haproxy.sock" ] && haproxy_command "show info" >/dev/null 2>&1; do
    alive "$dir/haproxy.pid" || die "haproxy exited: $(tail -5 "$dir/haproxy.log")"
    [ $SECONDS -lt $deadline ] || die "haproxy did not come up"
    sleep 0.1
  done
  wait_for_states
  trap - EXIT
  echo "$public"
}

case $command in
  start)
    start_all ;;
  run)
    start_all
    echo "cluster: $processes wcsd behind $(cat "$dir/public_base_url")/ (state in $dir); Ctrl-C stops it" >&2
    trap 'stop_all; exit 0' INT TERM
    while alive "$dir/haproxy.pid"; do sleep 1; done
    stop_all
    die "haproxy ended: $(tail -5 "$dir/haproxy.log")" ;;
  stop)
    stop_all ;;
  stop-wcsd)
    [ -f "$dir/wcsd$number.port" ] || die "no process $number in $dir"
    # The balancer sends no new request to the process first, so that none meets a connection
    # that the stopping process never accepts; then it is stopped.
    haproxy_command "set server wcsd/wcsd$number state drain" >/dev/null
    sleep 0.5
    stop_pid "$dir/wcsd$number.pid"
    wait_for_states ;;
  start-wcsd)
    [ -f "$dir/wcsd$number.port" ] || die "no process $number in $dir"
    [ -n "$wcsd" ] || wcsd=$(cat "$dir/wcsd.binary")
    # Out of drain before it starts: the health checks keep it out of rotation until it answers.
    haproxy_command "set server wcsd/wcsd$number state ready" >/dev/null
    start_wcsd "$number"
    wait_for_states ;;
  status)
    server_states ;;
  *)
    die "unknown command $command" ;;
esac
