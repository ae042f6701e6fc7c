#!/usr/bin/env bash
# Builds the Debian package, build/mireway_1.0.0_amd64.deb, with cpack from
# the default preset's build (the exporter included), and checks it with
# lintian: any error or warning fails (dist/debian/lintian-overrides lists
# each one accepted, with its reason). Prints the package's size.
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh release export >/dev/null

cmake --preset default -DMIREWAY_EXPORT=ON >/dev/null
cmake --build --preset default -j "$(nproc)" --target mireway mireway-door mireway-export >/dev/null
rm -f build/mireway_*.deb
(cd build && cpack -G DEB >/dev/null 2>cpack.log) || { cat build/cpack.log >&2; exit 1; }
deb=$(ls build/mireway_*_*.deb)
echo "== lintian $deb"
# lintian says it would rather not run as root; that line is no finding.
lintian --fail-on error,warning --display-info --show-overrides "$deb" 2> >(grep -v "running with root privileges" >&2)
echo "$deb: $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
