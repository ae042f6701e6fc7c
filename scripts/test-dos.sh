#!/usr/bin/env bash
# Builds MIREWAY.COM and the test helpers with the dos preset and plays them
# in DOSBox without a window: a plain run, a run with /#, a Ctrl-Break at the
# ad panel's key wait and a failing console write, then checks the screens,
# palettes, cursors, vectors, exit codes and the show's duration.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset dos >/dev/null
cmake --build --preset dos

run_dir=$(mktemp -d)
trap 'rm -rf "$run_dir"' EXIT
cp build-dos/*.COM "$run_dir"
# The autoexec starts with @echo off, or the shell's echo lands in the text
# memory the checks read; the mount has to come before the test lines.
{
  cat tests/dos/dosbox.conf
  echo "[autoexec]"
  echo "@echo off"
  echo "mount c \"$run_dir\""
  echo "c:"
  tail -n +2 tests/dos/autoexec.bat
  echo "exit"
} >"$run_dir/dosbox.conf"

echo "== DOSBox (about 25 s)"
# DOSBox's exit status says nothing about the programs in it (RECORD writes
# theirs down); the time-out only guards against a hang.
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
  dosbox -conf "$run_dir/dosbox.conf" -noconsole >"$run_dir/dosbox.log" 2>&1 || {
  echo "DOSBox failed or timed out"; cat "$run_dir/dosbox.log"; exit 1; }

python3 tests/dos/check_dos_runs.py "$run_dir" build-dos/console/dos/mireway_failing_com.elf
