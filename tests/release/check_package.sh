#!/usr/bin/env bash
# The Debian package on this machine: installed with apt-get (as CI does, as
# root on a throwaway machine), its programs run from /usr/bin, its manual
# page found by man; then purged, and no file it installed may be left.
# Usage: check_package.sh DEB
set -euo pipefail
deb=$(realpath "$1")
fail() { echo "check_package: $*" >&2; exit 1; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if dpkg-query -W -f='${Status}' mireway 2>/dev/null | grep -q "install ok installed"; then
  fail "mireway is already installed here; the check would purge it"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install $deb failed"; }
dpkg-query -L mireway >"$work/files"
purge() { DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq mireway >"$work/purge.log" 2>&1; }
trap 'purge || true; rm -rf "$work"' EXIT

[ "$(mireway --version)" = "mireway 1.0.0" ] || fail "mireway --version says '$(mireway --version)'"
[ "$(command -v mireway)" = /usr/bin/mireway ] || fail "mireway is $(command -v mireway)"
/usr/bin/mireway-export "$work/export" || fail "the export from /usr/bin/mireway-export failed"
[ "$(ls "$work/export" | wc -l)" = 13 ] || fail "the export wrote $(ls "$work/export" | tr '\n' ' ')"
page=$(man -w mireway-door) || fail "man -w mireway-door finds no page"
[ "$page" = /usr/share/man/man1/mireway-door.1.gz ] || fail "man -w mireway-door says $page"
man -w mireway >/dev/null && man -w mireway-export >/dev/null || fail "a manual page is missing"

purge || { cat "$work/purge.log" >&2; fail "apt-get purge mireway failed"; }
trap 'rm -rf "$work"' EXIT
left=()
while read -r path; do
  [ -e "$path" ] && [ ! -d "$path" ] && left+=("$path")
done <"$work/files"
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
dpkg-query -W mireway >/dev/null 2>&1 && fail "dpkg still knows mireway"
echo "check_package: installed with apt-get, mireway 1.0.0, an export from /usr/bin, man -w $page;" \
  "purged with nothing of its $(wc -l <"$work/files") paths left"
