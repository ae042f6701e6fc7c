#!/usr/bin/env bash
# Fails, listing the files, when any C++ source of the tree differs from what
# clang-format makes of it under the root's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14  # another version formats differently
unformatted=()
while IFS= read -r file; do
  "$format" --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files '*.cpp' '*.h')
if ((${#unformatted[@]})); then
  echo "not formatted (run: $format -i FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "formatting: every C++ file as clang-format makes it"
