#!/usr/bin/env bash
# Builds one libFuzzer target with clang (address and undefined-behaviour
# sanitizers on) and runs it for a bounded time from its seeds. Any crash,
# hang or sanitizer report fails the test.
# Usage: run_fuzzer.sh CLANGXX SOURCE_DIR BUILD_DIR NAME SECONDS
# BUILD_DIR/fuzz/NAME.libraries, written by the build, names the libraries'
# include folders (-I), definitions (-D), and sources, each after the folder
# ("@dir FOLDER") that relative ones are in, and the system libraries to link
# ("@link FILE").
set -euo pipefail
clangxx=$1 source_dir=$2 build_dir=$3 name=$4 seconds=$5
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -I "$source_dir")
sources=()
links=()
folder=$source_dir
while IFS= read -r line; do
  case $line in
    -*) flags+=("$line") ;;
    "@dir "*) folder=${line#@dir } ;;
    "@link "*) links+=("${line#@link }") ;;
    /*.cpp) sources+=("$line") ;;
    *.cpp) sources+=("$folder/$line") ;;
  esac
done <"$build_dir/fuzz/$name.libraries"

# The libraries go into one archive, so the target links only the members it
# calls, as a program linking the libraries would.
objects_dir="$build_dir/fuzz/$name.objects"
rm -rf "$objects_dir"
mkdir -p "$objects_dir" "$build_dir/fuzz/$name.corpus"
# The flags go to clang in a response file, one a line, each quoted (a
# definition's value may be a string literal).
for flag in "${flags[@]}"; do
  flag=${flag//\\/\\\\}
  printf '"%s"\n' "${flag//\"/\\\"}"
done >"$objects_dir/flags"
objects=()
for source in "${sources[@]}"; do
  object=${source#"$source_dir"/}
  objects+=("$objects_dir/${object//\//_}.o")
done
# Four at a time: the suite runs beside this, some of it in real time.
for i in "${!sources[@]}"; do printf '%s\0%s\0' "${sources[$i]}" "${objects[$i]}"; done |
  xargs -0 -n 2 -P 4 sh -c 'exec "$0" "@$1" -c "$2" -o "$3"' "$clangxx" "$objects_dir/flags"
ar rcs "$objects_dir/libraries.a" "${objects[@]}"
binary="$build_dir/fuzz/$name"
"$clangxx" "${flags[@]/fuzzer-no-link/fuzzer}" "$source_dir/tests/fuzz/$name.cpp" "$objects_dir/libraries.a" \
  ${links[@]+"${links[@]}"} -o "$binary"
# The corpus grows in the build tree; the seeds stay as they are.
exec "$binary" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
  "$build_dir/fuzz/$name.corpus" "$source_dir/tests/fuzz/seeds/$name"
