#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short fixed
# time: tools/fuzz.sh [seconds] (default 30). The seed corpora in fuzz/corpus
# are copied, so the run leaves the tree as it was.
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
mkdir -p "$out"

clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -I"$root" \
  "$root/fuzz/json_parse_fuzz.cpp" "$root/bus/json/json_parse.cpp" "$root/bus/json/json_string.cpp" \
  -lboost_thread -o "$out/json_parse_fuzz"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/fuzz/corpus/json_parse" "$work/corpus"
"$out/json_parse_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix="$out/" "$work/corpus" 2>"$work/log" || { tail -50 "$work/log"; exit 1; }
tail -1 "$work/log"
