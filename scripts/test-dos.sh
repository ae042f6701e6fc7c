#!/usr/bin/env bash
# Builds MIREWAY.COM, the test helpers and MIREWAY.ZIP with the dos preset,
# checks the archive, and plays the program unpacked from it and the helpers
# in DOSBox without a window, in three sessions side by side: on a VGA (plain
# runs, /#, Ctrl-Break at the key wait and from the timer, a failing console
# write, the retrace wait), on a VGA again for the modes found at start, DOS 2,
# the arguments and keys typed ahead, and on a display without a retrace
# signal at port 3DAh. Then checks the screens, palettes, cursors, vectors,
# exit codes and durations.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset dos >/dev/null
cmake --build --preset dos
cmake --build --preset dos --target dos-release
echo "== MIREWAY.ZIP"
python3 tests/release/check_dos_zip.py build-dos/MIREWAY.ZIP build-dos/MIREWAY.COM

work_dir=$(mktemp -d)
trap 'rm -rf "$work_dir"' EXIT

# session NAME MACHINE: runs tests/dos/NAME.bat in DOSBox's machine type
# MACHINE, in folder $work_dir/NAME mounted as C:. The autoexec starts with
# @echo off, or the shell's echo lands in the text memory the checks read;
# the mount has to come before the test lines. DOSBox's exit status says
# nothing about the programs in it (RECORD writes theirs down); the time-out
# only guards against a hang.
session() {
  local dir="$work_dir/$1"
  mkdir -p "$dir"
  cp build-dos/*.COM "$dir"
  # The program the sessions play is the one boards are given: unpacked
  # from the release archive.
  unzip -o -q build-dos/MIREWAY.ZIP MIREWAY.COM -d "$dir"
  {
    sed "s/^machine=.*/machine=$2/" tests/dos/dosbox.conf
    echo "[autoexec]"
    echo "@echo off"
    echo "mount c \"$dir\""
    echo "c:"
    tail -n +2 "tests/dos/$1.bat"
    echo "exit"
  } >"$dir/dosbox.conf"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
    dosbox -conf "$dir/dosbox.conf" -noconsole >"$dir/dosbox.log" 2>&1 || {
    echo "DOSBox failed or timed out in $1"; cat "$dir/dosbox.log"; return 1; }
}

echo "== DOSBox, three sessions (about a minute)"
session vga svga_s3 &
vga=$!
session modes svga_s3 &
modes=$!
session no_retrace hercules &
no_retrace=$!
wait $vga
wait $modes
wait $no_retrace

python3 tests/dos/check_dos_runs.py "$work_dir/vga" "$work_dir/no_retrace" "$work_dir/modes" \
  build-dos/console/dos/mireway_failing_com.elf build-dos/console/dos/mireway_com.elf
