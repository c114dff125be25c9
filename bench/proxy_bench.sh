#!/usr/bin/env bash
# Requests per second and 99th-percentile latency through our proxy (the
# seer task's proxy: one I/O thread, the cache chain on, capture off, its
# three logs written) and through tinyproxy, both in front of
# the same nginx origin, for 1 KiB and 100 KiB objects, with clients that
# send "Connection: close" and clients that ask keep-alive. Everything runs on
# 127.0.0.1; each wrk run is bounded (2 threads, 32 connections, a fixed
# number of seconds). Then cache hits: a 404 held in memory and a 20 KiB
# image held on disk, through our proxy's cache chain and through Squid
# serving the same objects as memory hits and as disk hits, each row the
# median of three runs. Debian packages:
# wrk, tinyproxy, nginx-light, squid.
#
#   bash bench/proxy_bench.sh [build folder (default build)] [seconds per run (default 5)]
#   PROXY_BENCH_PART=cache bash bench/proxy_bench.sh ...   # the cache hits only
#   PROXY_BENCH_PART=farm bash bench/proxy_bench.sh ...    # the farm capture only
# The farm part: a 300-friend list through the browser's proxy with its
# capture on (tarvin_catch_bench_server: every reply parsed, 300 rows saved
# in farm.db; its req/s are lists saved a second), the same proxy with
# capture off, and tinyproxy; mean and p99, each row the median of
# PROXY_BENCH_ROUNDS interleaved runs, as they come and then with every
# proxy held to the CPUs PROXY_BENCH_FARM_CPUS (default 1,2: the capture's
# I/O thread and its rules thread get a core each); then what farm.db holds
# and its integrity check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-5}
server_bin=$build/bin/seer_bench_server
[[ -x $server_bin ]] || { echo "build seer_bench_server first ($server_bin)"; exit 1; }
# The peers are needed by this bench only, so the test command does not
# install them; they come here when missing.
missing=()
for package in wrk tinyproxy nginx-light squid; do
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
head -c 20480 /dev/urandom > "$work/www/20k.png"
origin_port=$(free_port)
# The cache objects come from a server of their own that logs each request,
# so a run shows how many requests reached the origin.
cache_origin_port=$(free_port)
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
  types { image/png png; }
  server { listen 127.0.0.1:$origin_port; root $work/www; }
  server { listen 127.0.0.1:$cache_origin_port; root $work/www; access_log $work/nginx/cache_origin.log; }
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

wait_port "$origin_port"; wait_port "$tiny_port"; wait_port "$ours_port"; wait_port "$cache_origin_port"

# wrk sends the absolute target a forward proxy expects, with the origin's
# Host header. Leaves wrk's report in $out.
wrk_through() {  # proxy-port origin-port object mode
  local port=$1 origin=$2 object=$3 mode=$4
  cat > "$work/target.lua" <<LUA
wrk.path = "http://127.0.0.1:$origin/$object"
LUA
  local extra=()
  [[ $mode == close ]] && extra=(-H "Connection: close")
  out=$(wrk -t2 -c"${wrk_connections:-32}" -d"${seconds}s" --latency -s "$work/target.lua" -H "Host: 127.0.0.1:$origin" "${extra[@]}" \
    "http://127.0.0.1:$port/")
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  mean=$(awk '$1=="Latency" && $2!="Distribution" {print $2; exit}' <<<"$out")
}
run() {  # proxy-name proxy-port object mode
  local name=$1 object=$3 mode=$4 out rps p99 errors
  wrk_through "$2" "$origin_port" "$object" "$mode"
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

if [[ ${PROXY_BENCH_PART:-all} == all ]]; then
echo "== as they come (ours: one I/O thread; tinyproxy: a thread per connection)"
table
# The same with both proxies held to one and the same CPU (every thread,
# present and future), so each gets one core's worth of time.
cpu=${PROXY_BENCH_CPU:-1}
taskset -a -p -c "$cpu" "$ours_pid" >/dev/null
taskset -a -p -c "$cpu" "$tiny_pid" >/dev/null
echo "== both proxies on CPU $cpu only"
table
fi

if [[ ${PROXY_BENCH_PART:-all} == all || ${PROXY_BENCH_PART:-all} == farm ]]; then
# The browser's capture. The list is about 28 KB, within the 32 KB a capture
# keeps of a body, so every reply gives all 300 rows.
farm_bin=$build/bin/tarvin_catch_bench_server
[[ -x $farm_bin ]] || { echo "build tarvin_catch_bench_server first ($farm_bin)"; exit 1; }
mkdir -p "$work/www/cgi-bin"
python3 - "$work/www/cgi-bin/cgi_farm_getFriendList" <<'PY'
import json, sys
friends = [{"uId": 500000 + i, "uin": 3000000000 + i, "userName": "友%d" % i, "yellowlevel": i % 8,
            "money": 100 + i, "exp": i, "pf": i % 2} for i in range(300)]
for friend in friends[1::2]:
    friend["yellowstatus"] = 1  # absent reads as 0
open(sys.argv[1], "w", encoding="utf-8").write(json.dumps(friends, ensure_ascii=False, separators=(",", ":")))
PY
farm_list="cgi-bin/cgi_farm_getFriendList?mod=friend"
mkdir -m 700 -p "$work/farm-run"
farm_pids=()
for mode in on off; do
  XDG_RUNTIME_DIR=$work/farm-run VELMORA_SETTING_QZONE_GAME_HOST=127.0.0.1:$origin_port \
    "$farm_bin" "$mode" "$work/farm-$mode" > "$work/farm-$mode.out" &
  pids+=($!)
  farm_pids+=($!)
done
for mode in on off; do
  for _ in $(seq 100); do [[ -s $work/farm-$mode.out ]] && break; sleep 0.05; done
done
farm_on_port=$(head -n1 "$work/farm-on.out")
farm_off_port=$(head -n1 "$work/farm-off.out")
wait_port "$farm_on_port"; wait_port "$farm_off_port"
for _ in $(seq 100); do [[ $(wc -l < "$work/farm-on.out") -ge 2 ]] && break; sleep 0.05; done
farm_db=$(sed -n 2p "$work/farm-on.out")
farm_rounds=${PROXY_BENCH_ROUNDS:-3}
farm_table() {
  local rows=("capture-on $farm_on_port" "capture-off $farm_off_port" "tinyproxy $tiny_port")
  local round row name port out rps p99 mean requests line
  local -A runs=()
  for round in $(seq "$farm_rounds"); do
    for row in "${rows[@]}"; do
      read -r name port <<<"$row"
      wrk_connections=${PROXY_BENCH_FARM_CONNECTIONS:-8} wrk_through "$port" "$origin_port" "$farm_list" keep-alive
      requests=$(awk '/requests in/ {print $1}' <<<"$out")
      runs["$name"]+="$rps $mean $p99 $requests"$'\n'
    done
  done
  printf "%-12s %10s %10s %12s %10s\n" proxy mean p99 "req/s" requests
  for row in "${rows[@]}"; do
    read -r name port <<<"$row"
    line=$(printf '%s' "${runs["$name"]}" | sort -n | sed -n "$(( (farm_rounds + 1) / 2 ))p")
    read -r rps mean p99 requests <<<"$line"
    printf "%-12s %10s %10s %12s %10s\n" "$name" "$mean" "$p99" "$rps" "$requests"
  done
}
farm_connections=${PROXY_BENCH_FARM_CONNECTIONS:-8}
echo "== a 300-friend list ($(wc -c < "$work/www/cgi-bin/cgi_farm_getFriendList") bytes), $farm_connections connections," \
  "median of $farm_rounds runs"
farm_table
farm_cpus=${PROXY_BENCH_FARM_CPUS:-1,2}
for pid in "${farm_pids[@]}" "$tiny_pid"; do taskset -a -p -c "$farm_cpus" "$pid" >/dev/null; done
echo "== the same, every proxy on CPUs $farm_cpus only"
farm_table
echo "    farm.db after the capture-on runs: $(sqlite3 "$farm_db" 'SELECT count(*) FROM friend_info') friends," \
  "$(sqlite3 "$farm_db" "SELECT count(*) FROM friend_info WHERE platform = 1 AND qq LIKE '300000%'") of them from the list," \
  "integrity check: $(sqlite3 "$farm_db" 'PRAGMA integrity_check')"
[[ ${PROXY_BENCH_PART:-all} == farm ]] && exit 0
fi

# Cache hits. Ours: the proxy with its cache chain over a fresh folder.
# Squid (one worker): one instance with memory only, one with a disk store
# and no memory cache; both keep the 404 (negative_ttl) and the image.
"$server_bin" 0 "$work/ours-cache" > "$work/ours-cache.port" &
pids+=($!)
ours_cache_pid=$!
for _ in $(seq 100); do [[ -s $work/ours-cache.port ]] && break; sleep 0.05; done
ours_cache_port=$(head -n1 "$work/ours-cache.port")

squid_conf() {  # name port mode(memory|disk)
  local dir=$work/squid-$1
  mkdir -p "$dir/store"
  chown -R proxy:proxy "$dir" 2>/dev/null || true
  {
    echo "http_port 127.0.0.1:$2"
    echo "pid_filename $dir/squid.pid"
    echo "cache_log $dir/cache.log"
    echo "access_log none"
    echo "cache_store_log none"
    echo "coredump_dir $dir"
    echo "workers 1"
    echo "shutdown_lifetime 0 seconds"
    echo "negative_ttl 10 minutes"
    echo "refresh_pattern . 60 100% 600"
    echo "http_access allow localhost"
    echo "http_access deny all"
    echo "via off"
    if [[ $3 == memory ]]; then
      echo "cache_mem 64 MB"
      echo "maximum_object_size_in_memory 1 MB"
    else
      echo "cache_mem 0 MB"
      echo "maximum_object_size_in_memory 0 KB"
      echo "cache_dir ufs $dir/store 100 16 256"
    fi
  } > "$dir/squid.conf"
  echo "$dir/squid.conf"
}
squid_mem_port=$(free_port)
squid_disk_port=$(free_port)
squid_mem_conf=$(squid_conf mem "$squid_mem_port" memory)
squid_disk_conf=$(squid_conf disk "$squid_disk_port" disk)
/usr/sbin/squid -N -z -f "$squid_disk_conf" >/dev/null 2>&1
/usr/sbin/squid -N -f "$squid_mem_conf" &
pids+=($!)
squid_mem_pid=$!
/usr/sbin/squid -N -f "$squid_disk_conf" &
pids+=($!)
squid_disk_pid=$!
wait_port "$ours_cache_port"; wait_port "$squid_mem_port"; wait_port "$squid_disk_port"

origin_requests() { wc -l < "$work/nginx/cache_origin.log" 2>/dev/null || echo 0; }
# Fills a proxy's cache with one object and says whether the second fetch
# was a hit (Squid's X-Cache; ours: no new origin request).
warm() {  # proxy-port object
  local url="http://127.0.0.1:$cache_origin_port/$2" before after
  curl -s -o /dev/null -x "127.0.0.1:$1" "$url"
  sleep 0.2
  before=$(origin_requests)
  local cache_line
  cache_line=$(curl -s -D - -o /dev/null -x "127.0.0.1:$1" "$url" | tr -d '\r' | grep -i '^X-Cache:' || true)
  after=$(origin_requests)
  echo "    warm $2 on $1: origin requests on the second fetch: $((after - before)) ${cache_line}"
}
# Each row runs PROXY_BENCH_ROUNDS times (default 3), the rounds taking the
# rows in turn, and shows its median run (req/s with that run's p99 and
# origin requests): a passing stall on a shared machine moves no figure.
rounds=${PROXY_BENCH_ROUNDS:-3}
hit_table() {
  local rows=("ours-mem $ours_cache_port missing.png" "squid-mem $squid_mem_port missing.png"
              "ours-file $ours_cache_port 20k.png" "squid-disk $squid_disk_port 20k.png"
              "squid-mem $squid_mem_port 20k.png")
  local mode round row name port object before reached out rps p99 mean line
  printf "%-12s %-11s %-10s %12s %10s %8s\n" proxy object client "req/s" "p99" "origin"
  for mode in close keep-alive; do
    local -A runs=()
    for round in $(seq "$rounds"); do
      for row in "${rows[@]}"; do
        read -r name port object <<<"$row"
        before=$(origin_requests)
        wrk_through "$port" "$cache_origin_port" "$object" "$mode"
        reached=$(( $(origin_requests) - before ))
        runs["$row"]+="$rps $p99 $reached"$'\n'
      done
    done
    for row in "${rows[@]}"; do
      read -r name port object <<<"$row"
      line=$(printf '%s' "${runs["$row"]}" | sort -n | sed -n "$(( (rounds + 1) / 2 ))p")
      read -r rps p99 reached <<<"$line"
      printf "%-12s %-11s %-10s %12s %10s %8s\n" "$name" "$object" "$mode" "$rps" "$p99" "$reached"
    done
    unset runs
  done
}
echo "== cache hits (ours: one I/O thread; Squid: one worker each)"
for port in "$ours_cache_port" "$squid_mem_port" "$squid_disk_port"; do
  warm "$port" missing.png
  warm "$port" 20k.png
done
hit_table
cpu=${PROXY_BENCH_CPU:-1}
for pid in "$ours_cache_pid" "$squid_mem_pid" "$squid_disk_pid"; do taskset -a -p -c "$cpu" "$pid" >/dev/null; done
echo "== cache hits, every proxy on CPU $cpu only"
hit_table
