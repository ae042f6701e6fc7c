#!/usr/bin/env bash
# Fails, printing the notes, when clang-tidy (the root's .clang-tidy: the
# bug-prone and performance checks) finds anything in the sources: every .cpp
# under presentation/, effects/, identify/, console/, tests/ and bench/ that
# the build's compile_commands.json names (console/dos/ is not in it: its
# 16-bit flags are not the build's).
# Usage: scripts/check-tidy.sh [BUILD_DIR]   (build/ by default, configured)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
tidy=clang-tidy-14  # the checks' names and notes change between versions
command -v "$tidy" >/dev/null || { echo "check-tidy.sh: no $tidy (scripts/install-deps.sh test)" >&2; exit 2; }
[ -f "$build_dir/compile_commands.json" ] || { echo "check-tidy.sh: no $build_dir/compile_commands.json" >&2; exit 2; }

mapfile -t files < <(python3 - "$build_dir/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
root = os.path.realpath(sys.argv[2])
kept = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.endswith(".cpp") and \
            relative.split("/")[0] in ("presentation", "effects", "identify", "console", "tests", "bench") \
            and not relative.startswith("console/dos/"):
        kept.add(relative)
print("\n".join(sorted(kept)))
PY
)
((${#files[@]})) || { echo "check-tidy.sh: no sources in $build_dir/compile_commands.json" >&2; exit 2; }

# One file a process, all cores; a file's notes are printed whole, and only
# when it has some.
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c \
  'notes=$("$0" -p "$1" --quiet "$2" 2>&1) || { printf "%s\n" "$notes"; exit 1; }' "$tidy" "$build_dir" ||
  { echo "clang-tidy: notes above (fix them, or say in .clang-tidy why a check does not fit)" >&2; exit 1; }
echo "clang-tidy: ${#files[@]} files without a note"
