#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite
# under AddressSanitizer and UndefinedBehaviorSanitizer (the benchmarks are
# built too, so that they keep compiling), the fuzz targets for a minute,
# and the threaded libraries' tests under ThreadSanitizer. The plain
# optimised build is tools/run.sh's; every test runs in the sanitizer
# builds, so a plain run of them would only repeat what these find.
# VELMORA_JOBS caps the parallel compiles and tests (default: every core).
# Each stage ends with its wall and CPU time (its processes' user and system
# seconds), so a slow run shows where it went.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${VELMORA_JOBS:-$(nproc)}
# Many tests spend their time waiting (for windows, children, time-outs),
# so twice as many run side by side as there are cores.
test_jobs=$((jobs * 2))
TIMEFORMAT="== %0R s wall, %0U s user, %0S s system"
stage() {  # stage NAME COMMAND...
  # The free disk space shows with each stage: the sanitizer builds and
  # their caches take several gigabytes, and a full disk fails a link.
  echo "== $1 ($(df -h --output=avail . | tail -1 | tr -d ' ') free here)"
  shift
  time "$@"
}

stage "dependencies" bash tools/install-deps.sh

stage "build under AddressSanitizer" \
  bash tools/build.sh build-asan -DVELMORA_SANITIZE=address,undefined -DVELMORA_BENCH=ON
stage "tests under AddressSanitizer" bash -c "cd build-asan &&
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest -j$test_jobs --output-on-failure"

# Every reader of outside input has a libFuzzer target; all of them run for
# about a minute, side by side.
stage "fuzz" bash tools/fuzz.sh

# ThreadSanitizer, for the threaded libraries: only the tests labelled for it
# (the task engine; "threaded" for the other libraries with threads).
stage "build under ThreadSanitizer" \
  bash tools/build.sh build-tsan --target=thread_sanitized_tests -DVELMORA_SANITIZE=thread -DVELMORA_BENCH=OFF
stage "tests under ThreadSanitizer" bash -c "cd build-tsan &&
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest -j$test_jobs -L 'task_engine|threaded' --output-on-failure"
