#!/usr/bin/env bash
# Builds one libFuzzer target with clang (address and undefined-behaviour
# sanitizers on) and runs it for a bounded time from its seeds. Any crash,
# hang or sanitizer report fails the test.
# Usage: run_fuzzer.sh CLANGXX SOURCE_DIR BUILD_DIR NAME SECONDS SOURCES...
set -euo pipefail
clangxx=$1 source_dir=$2 build_dir=$3 name=$4 seconds=$5
shift 5
mkdir -p "$build_dir/fuzz/$name.corpus"
binary="$build_dir/fuzz/$name"
"$clangxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I "$source_dir" "$source_dir/tests/fuzz/$name.cpp" "${@/#/$source_dir/}" -o "$binary"
# The corpus grows in the build tree; the seeds stay as they are.
exec "$binary" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
  "$build_dir/fuzz/$name.corpus" "$source_dir/tests/fuzz/seeds/$name"
