#!/usr/bin/env bash
# Writes the pictures kept in the tree afresh from the exporter: the README's
# docs/panel.png and the ANSI panel MIREWAY.ZIP carries, dist/dos/MIREWAY.ANS.
# Run it after a change to the show or the exporter; a test fails until then.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
scripts/export.sh "$out" >/dev/null
cp "$out/panel.png" docs/panel.png
cp "$out/panel.ans" dist/dos/MIREWAY.ANS
echo "docs/panel.png and dist/dos/MIREWAY.ANS written afresh"
