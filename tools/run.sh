#!/usr/bin/env bash
# Installs what the project needs, builds it, installs it into ./stage and
# runs the system's main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh build -DCMAKE_BUILD_TYPE=Release
cmake --install build --prefix "$root/stage" >/dev/null
echo "Installed into $root/stage:"
(cd stage && find . -type f | sort | sed 's|^\./|  |')
echo "The programs (Kestin, Tarvin, Pallisk) are not built yet: only their libraries are installed."
