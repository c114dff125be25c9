#!/usr/bin/env bash
# tools/build.sh must fail when the build fails: a copy of it builds a tiny
# project that compiles, then one that does not.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/tools"
cp "$script" "$work/tree/tools/build.sh"
cat >"$work/tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(probe LANGUAGES CXX)
add_executable(probe probe.cpp)
CMAKE

echo 'int main() { return 0; }' >"$work/tree/probe.cpp"
if ! bash "$work/tree/tools/build.sh" "$work/good" >"$work/good.log" 2>&1; then
  cat "$work/good.log"
  echo "build.sh failed on a project that builds"
  exit 1
fi

echo 'int main() { return no_such_name; }' >"$work/tree/probe.cpp"
if bash "$work/tree/tools/build.sh" "$work/bad" >"$work/bad.log" 2>&1; then
  cat "$work/bad.log"
  echo "build.sh answered success for a build that failed"
  exit 1
fi
grep -q no_such_name "$work/bad.log" || { cat "$work/bad.log"; echo "the compiler's error was not shown"; exit 1; }
echo "build.sh reports the build's own status"
