#!/usr/bin/env bash
# Builds the terminal player and plays the show in this terminal. Arguments
# go to the player: "/#" as the last one shows its identification line first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh player
# Playing needs no test: leave them out, so their libraries need not be here.
# The test script's own configure turns them on again.
cmake --preset default -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset default --target mireway -j "$(nproc)" >/dev/null
exec build/mireway "$@"
