#!/usr/bin/env bash
# Builds MIREWAY.COM and plays it in a DOSBox window: scripts/play-dos.sh [/#]
# DOSBox stays open at its prompt afterwards, with the closing line on the
# screen; type exit to close it. DOSBox emulates a 386 or later with a VGA,
# which is what the program needs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh dos

cmake --preset dos >/dev/null
cmake --build --preset dos >/dev/null
conf=$(mktemp --suffix=.conf)
trap 'rm -f "$conf"' EXIT
cat >"$conf" <<CONF
[autoexec]
@echo off
mount c "$PWD/build-dos"
c:
MIREWAY $*
CONF
dosbox -conf "$conf"
