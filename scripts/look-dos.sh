#!/usr/bin/env bash
# Plays MIREWAY.COM in a real DOSBox window on a virtual X display and takes
# screenshots as a person would see them: the credit scene, a fade, the ad
# panel, the name scene and the closing screen. For looking at by eye; not
# part of the test run. Installs what it needs through install-deps.sh.
# Usage: scripts/look-dos.sh OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/look-dos.sh OUT_DIR}
scripts/install-deps.sh look
mkdir -p "$out"
cmake --preset dos >/dev/null
cmake --build --preset dos >/dev/null

display=:97
Xvfb $display -screen 0 1024x768x24 -nolisten tcp &
xvfb_pid=$!
conf=$(mktemp --suffix=.conf)
trap 'kill $xvfb_pid 2>/dev/null; rm -f "$conf"' EXIT
cat tests/dos/dosbox.conf >"$conf"
cat >>"$conf" <<CONF
[autoexec]
@echo off
mount c "$PWD/build-dos"
c:
MIREWAY
CONF
sleep 1
DISPLAY=$display SDL_AUDIODRIVER=dummy dosbox -conf "$conf" >/dev/null 2>&1 &
dosbox_pid=$!
window=$(DISPLAY=$display xdotool search --sync --name 'Program:' | head -1)
started=$(date +%s.%N)
shot() {  # shot NAME SECONDS: a screenshot that many seconds after the show began
  sleep "$(echo "$2 - ($(date +%s.%N) - $started)" | bc)"
  DISPLAY=$display import -window "$window" "$out/$1.png"
}
shot 1-credit 1.4
shot 2-credit-fading 2.3
shot 3-panel 4.0
DISPLAY=$display xdotool key --window "$window" space
started=$(date +%s.%N)
shot 4-panel-fading 0.45
shot 5-name 2.5
shot 6-closing 8.0
kill $dosbox_pid 2>/dev/null || true
ls "$out"
