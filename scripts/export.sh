#!/usr/bin/env bash
# Builds build/mireway-export and runs it: the show written out as ANSI art,
# PNG screenshots, an animated GIF, an asciicast and a web page.
#
# Usage: scripts/export.sh [--hold-panel SECONDS] [--font PATH] OUT_DIR [/#]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh export
# The exporter alone: no test is needed to make the files.
cmake --preset default -DBUILD_TESTING=OFF -DMIREWAY_EXPORT=ON >/dev/null
cmake --build --preset default --target mireway-export -j "$(nproc)" >/dev/null
cd - >/dev/null
exec "$(dirname "$0")/../build/mireway-export" "$@"
