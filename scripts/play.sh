#!/usr/bin/env bash
# Builds the terminal player and plays the show in this terminal. Arguments
# go to the player: "/#" as the last one shows its identification line first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target mireway -j "$(nproc)" >/dev/null
exec build/mireway "$@"
