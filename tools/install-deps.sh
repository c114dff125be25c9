#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Quiet and quick when everything is there already.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config lld
  libboost-dev libboost-filesystem-dev libboost-thread-dev libboost-chrono-dev libboost-system-dev
  libboost-date-time-dev libboost-serialization-dev libboost-regex-dev libboost-iostreams-dev
  libjsoncpp-dev zlib1g-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev libhttp-parser-dev
  nlohmann-json3-dev rapidjson-dev
  clang libclang-rt-14-dev
  p7zip sqlite3 openssl curl
  libgtk-3-dev libwebkit2gtk-4.1-dev libpixman-1-dev libxtst-dev fonts-wqy-microhei xvfb xauth xdotool
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
