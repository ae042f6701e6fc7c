#!/usr/bin/env bash
# Builds the terminal player and plays the show in this terminal. Arguments
# go to the player: "/#" as the last one shows its identification line first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh player
# The player preset has a folder of its own without the tests, so playing
# needs none of their libraries and leaves the tests' build/ as it is.
cmake --preset player >/dev/null
cmake --build --preset player -j "$(nproc)" >/dev/null
exec build-player/mireway "$@"
