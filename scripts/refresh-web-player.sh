#!/usr/bin/env bash
# The web player that mireway-export builds into its pages, kept in
# third_party/asciinema-player/ so that building needs no network: its
# minified script and style, its licence and the licences of what it
# bundles, and SOURCE (the npm package, its version and integrity as
# package-lock.json pins them, each kept file's SHA-256).
#
# Refreshes them from npm: `npm ci` fetches exactly the versions the lock
# names and refuses a tarball whose sha512 differs from the lock's. With
# --check it changes nothing and fails where the tree's copy is not what
# npm gives (or SOURCE is not what it would write). npm is used here and
# in the tests, never by the build.
#
# Usage: scripts/refresh-web-player.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-refresh}
case "$mode" in refresh | --check) ;; *) echo "usage: $0 [--check]" >&2; exit 2 ;; esac

kept=third_party/asciinema-player
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp package.json package-lock.json "$work/"
npm ci --prefix "$work" --prefer-offline --no-audit --no-fund --loglevel=error --omit=dev >/dev/null
modules="$work/node_modules"

fresh="$work/fresh"
mkdir "$fresh"
cp "$modules/asciinema-player/dist/bundle/asciinema-player.min.js" \
  "$modules/asciinema-player/dist/bundle/asciinema-player.css" "$modules/asciinema-player/LICENSE" "$fresh/"
# The bundle carries solid-js's runtime; seroval is solid-js's own
# dependency and is named with it.
cp "$modules/solid-js/LICENSE" "$fresh/LICENSE.solid-js"
cp "$modules/seroval/LICENSE" "$fresh/LICENSE.seroval"

lock_field() { # PACKAGE FIELD: the field as package-lock.json pins it
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["packages"]["node_modules/" + sys.argv[2]][sys.argv[3]])' \
    package-lock.json "$1" "$2"
}
{
  echo "# What scripts/refresh-web-player.sh took from npm; it checks this file too."
  for package in asciinema-player solid-js seroval; do
    echo "package $package $(lock_field "$package" version) $(lock_field "$package" license)" \
      "$(lock_field "$package" integrity)"
  done
  (cd "$fresh" && sha256sum asciinema-player.min.js asciinema-player.css LICENSE LICENSE.solid-js LICENSE.seroval)
} >"$fresh/SOURCE"

if [ "$mode" = --check ]; then
  if ! diff -r "$fresh" "$kept" >"$work/diff"; then
    head -n 20 "$work/diff" >&2
    echo "refresh-web-player: $kept is not what npm gives at the locked versions" >&2
    exit 1
  fi
  echo "refresh-web-player: $kept is npm's asciinema-player $(lock_field asciinema-player version), file for file"
else
  rm -rf "$kept"
  mkdir -p "$kept"
  cp "$fresh"/* "$kept/"
  echo "refresh-web-player: $kept refreshed to asciinema-player $(lock_field asciinema-player version)"
fi
