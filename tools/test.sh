#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite:
# once as built, once more under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the threaded libraries' tests under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh

jobs=$(nproc)
bash tools/build.sh build
(cd build && ctest -j"$jobs" --output-on-failure)

bash tools/build.sh build-asan -DVELMORA_SANITIZE=address,undefined -DVELMORA_BENCH=OFF
(cd build-asan && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest -j"$jobs" --output-on-failure)

# Every reader of outside input has a libFuzzer target; all of them run for
# about a minute, side by side.
bash tools/fuzz.sh

# ThreadSanitizer, for the threaded libraries: only the tests labelled for it
# (the task engine; "threaded" for the other libraries with threads).
bash tools/build.sh build-tsan --target=thread_sanitized_tests -DVELMORA_SANITIZE=thread -DVELMORA_BENCH=OFF
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest -j"$jobs" -L 'task_engine|threaded' --output-on-failure)
