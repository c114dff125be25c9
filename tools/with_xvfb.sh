#!/usr/bin/env bash
# Runs a command on a private X server: tools/with_xvfb.sh COMMAND [ARGS...]
# Each run starts its own Xvfb (1280x1024, 24 bits) on a display number the
# server picks itself (-displayfd), so parallel test runs never share or
# race for a display, and CI needs no display of its own.
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 200); do
  [[ -s "$work/display" ]] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[[ -s "$work/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_A11Y=none
# Under the sanitizers: what GTK, GLib, Pango and fontconfig keep until exit,
# and the locking of theirs ThreadSanitizer cannot see, are not our findings.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$tools/lsan_desktop.supp"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$tools/tsan_desktop.supp"
"$@"
