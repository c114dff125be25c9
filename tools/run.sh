#!/usr/bin/env bash
# Installs what the project needs, builds the system, installs it into
# ./stage and runs its main job: the launcher Kestin with its account-manager
# tab.
#   With a display ($DISPLAY set) the launcher's window appears; the script
#   ends when the launcher does (close it, or press Esc in it).
#   Without one it runs on a private X server (tools/with_xvfb.sh), writes a
#   screenshot of the launcher to ./stage/launcher.png, closes the launcher
#   and ends.
# VELMORA_RUN_SHOT=FILE writes the screenshot elsewhere;
# VELMORA_RUN_WAIT=SECONDS is how long the launcher has to show its window
# (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ "${1:-}" != "--launcher-shot" ]]; then
  bash tools/install-deps.sh
  # Only what the install tree needs: the libraries, programs, themes and
  # pages (tools/test.sh builds the tests in the same folder).
  bash tools/build.sh build --target=velmora_system
  rm -rf stage
  cmake --install build --prefix "$root/stage" >/dev/null
  echo "Installed into $root/stage (programs and libraries in stage/bin, resources in stage/bin/resources)."
  if [[ ! -x stage/bin/Kestin ]]; then
    echo "The launcher Kestin is not part of this build yet; nothing to run."
    exit 0
  fi
  if [[ -n "${DISPLAY:-}" ]]; then
    echo "Starting the launcher stage/bin/Kestin; the script ends when you close it."
    status=0
    stage/bin/Kestin || status=$?
    # The launcher ends with 2 when it is closed (Esc or its close button).
    [[ $status -eq 0 || $status -eq 2 ]] || { echo "The launcher ended with $status." >&2; exit "$status"; }
    exit 0
  fi
  echo "No display: running the launcher on a private X server."
  exec bash tools/with_xvfb.sh bash "$0" --launcher-shot
fi

# On the private X server: start the launcher, wait for its window (titled
# "Tarvin") and its account-manager tab, take the screenshot, close it.
shot=${VELMORA_RUN_SHOT:-$root/stage/launcher.png}
wait_s=${VELMORA_RUN_WAIT:-60}
log=$(mktemp)
stage/bin/Kestin >"$log" 2>&1 &
launcher=$!
finish() {
  if kill -0 "$launcher" 2>/dev/null; then
    kill -TERM "$launcher" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$launcher" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$launcher" 2>/dev/null || true
  fi
  wait "$launcher" 2>/dev/null || true
  rm -f "$log"
}
trap finish EXIT

window=""
for _ in $(seq $((wait_s * 5))); do
  kill -0 "$launcher" 2>/dev/null || break
  window=$(xdotool search --onlyvisible --name '^Tarvin$' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  sleep 0.2
done
if [[ -z "$window" ]]; then
  echo "The launcher showed no window. Its output:" >&2
  cat "$log" >&2
  exit 1
fi
# The account-manager tab is a browser process of its own that embeds its
# page into the launcher's window: give it time to start and paint.
timeout "$wait_s" xdotool search --sync --onlyvisible --name '^Velmora_Item_Browser$' >/dev/null 2>&1 || true
sleep 3
build/bin/velmora_screenshot "$shot"
echo "Screenshot of the launcher: $shot"

# Esc closes the launcher with its tabs, as a person would: typed with the
# pointer over the launcher's tab strip (there is no window manager here, so
# the keyboard follows the pointer; over a tab's page the page would get it).
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + 15)) sleep 0.2 key Escape 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$launcher" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$launcher" 2>/dev/null; then
  echo "The launcher did not close on Esc; stopping it." >&2
fi
