#!/usr/bin/env bash
# Requests per second and 99th-percentile latency through our proxy (the
# seer task's proxy: one I/O thread, the cache chain on, capture off, its
# three logs written) and through tinyproxy, both in front of
# the same nginx origin, for 1 KiB and 100 KiB objects, with clients that
# send "Connection: close" and clients that ask keep-alive. Everything runs on
# 127.0.0.1; each wrk run is bounded (2 threads, 32 connections, a fixed
# number of seconds). Debian packages: wrk, tinyproxy, nginx-light.
#
#   bash bench/proxy_bench.sh [build folder (default build)] [seconds per run (default 5)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-5}
server_bin=$build/bin/seer_bench_server
[[ -x $server_bin ]] || { echo "build seer_bench_server first ($server_bin)"; exit 1; }
# The peers are needed by this bench only, so the test command does not
# install them; they come here when missing.
missing=()
for package in wrk tinyproxy nginx-light; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
chmod 755 "$work"  # the nginx workers run as another user
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$1) 2>/dev/null && return 0; sleep 0.05; done
  echo "nothing listens on $1"; exit 1
}

# The origin: nginx serving two static objects.
mkdir -p "$work/www" "$work/nginx"
head -c 1024 /dev/urandom > "$work/www/1k"
head -c 102400 /dev/urandom > "$work/www/100k"
origin_port=$(free_port)
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log crit;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  keepalive_requests 1000000;
  server { listen 127.0.0.1:$origin_port; root $work/www; }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)

# tinyproxy, in the foreground, quiet.
tiny_port=$(free_port)
cat > "$work/tinyproxy.conf" <<CONF
Port $tiny_port
Listen 127.0.0.1
Timeout 60
MaxClients 1024
LogLevel Critical
LogFile "$work/tinyproxy.log"
PidFile "$work/tinyproxy.pid"
Allow 127.0.0.1
DisableViaHeader Yes
CONF
/usr/bin/tinyproxy -d -c "$work/tinyproxy.conf" &
pids+=($!)
tiny_pid=$!

# Ours, the seer task's proxy with its data folder (logs, file cache) in the
# work folder; it prints the port it bound.
"$server_bin" "$work/seer" > "$work/ours.port" &
pids+=($!)
ours_pid=$!
for _ in $(seq 100); do [[ -s $work/ours.port ]] && break; sleep 0.05; done
ours_port=$(head -n1 "$work/ours.port")

wait_port "$origin_port"; wait_port "$tiny_port"; wait_port "$ours_port"

# wrk sends the absolute target a forward proxy expects, with the origin's
# Host header.
run() {  # proxy-name proxy-port object mode
  local name=$1 port=$2 object=$3 mode=$4
  cat > "$work/target.lua" <<LUA
wrk.path = "http://127.0.0.1:$origin_port/$object"
LUA
  local extra=()
  [[ $mode == close ]] && extra=(-H "Connection: close")
  local out
  out=$(wrk -t2 -c32 -d"${seconds}s" --latency -s "$work/target.lua" -H "Host: 127.0.0.1:$origin_port" "${extra[@]}" \
    "http://127.0.0.1:$port/")
  local rps p99 errors
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  errors=$(grep -E "Socket errors|Non-2xx" <<<"$out" | tr -s ' ' | tr '\n' ';' || true)
  printf "%-10s %-5s %-10s %12s %10s  %s\n" "$name" "$object" "$mode" "$rps" "$p99" "$errors"
}

table() {
  printf "%-10s %-5s %-10s %12s %10s\n" proxy size client "req/s" "p99"
  for object in 1k 100k; do
    for mode in close keep-alive; do
      run ours "$ours_port" "$object" "$mode"
      run tinyproxy "$tiny_port" "$object" "$mode"
    done
  done
}

echo "== as they come (ours: one I/O thread; tinyproxy: a thread per connection)"
table
# The same with both proxies held to one and the same CPU (every thread,
# present and future), so each gets one core's worth of time.
cpu=${PROXY_BENCH_CPU:-1}
taskset -a -p -c "$cpu" "$ours_pid" >/dev/null
taskset -a -p -c "$cpu" "$tiny_pid" >/dev/null
echo "== both proxies on CPU $cpu only"
table
