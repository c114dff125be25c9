#!/usr/bin/env bash
# Configures and builds one build folder:
#   tools/build.sh DIR [--target=NAME] [cmake options...]
# --target builds that target (and what it needs) instead of everything.
# The compiler cache lives outside the clone (ccache's own folder in $HOME);
# paths are hashed relative to the clone, so several clones share hits.
# VELMORA_JOBS caps the parallel jobs (default: every core).
set -euo pipefail
dir=$1
shift
target=()
cmake_options=()
for arg in "$@"; do
  case "$arg" in
    --target=*) target=(--target "${arg#--target=}") ;;
    *) cmake_options+=("$arg") ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$root"
jobs=${VELMORA_JOBS:-$(nproc)}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache ${cmake_options[@]+"${cmake_options[@]}"} >/dev/null
# The progress lines are dropped; the filter itself never fails, so with
# pipefail the pipeline's status is the build's own.
cmake --build "$dir" ${target[@]+"${target[@]}"} -- -j"$jobs" | { grep -vE '^\[[0-9]+/[0-9]+\] ' || true; }
