#!/usr/bin/env bash
# Builds the program and plays the ad in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
if [ ! -x build/mireway ]; then
  echo "the terminal player is not built yet; the tests show the show on the emulated screen: scripts/test.sh" >&2
  exit 1
fi
exec build/mireway "$@"
