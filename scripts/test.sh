#!/usr/bin/env bash
# Builds and passes every test: the plain build and clang-tidy over its
# sources, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Debian package (built twice to the
# same bytes, lintian; installed, served, upgraded and purged in a booted
# minimal Debian), then MIREWAY.COM and MIREWAY.ZIP in DOSBox.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

echo "== formatting"
scripts/check-format.sh

for preset in default sanitize; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = default ]; then
    echo "== clang-tidy over the default build's sources"
    scripts/check-tidy.sh build
  fi
  ctest --preset "$preset" -j "$jobs"
done

echo "== Debian package"
scripts/package.sh
tests/release/check_package.sh build/mireway_*_*.deb

echo "== dos build and DOSBox runs"
scripts/test-dos.sh
