#!/usr/bin/env bash
# Debian's own kernel for the console checks: the package the archive's
# linux-image-amd64 depends on, fetched with apt-get download and unpacked
# with dpkg-deb (only its /boot/vmlinuz-*), never installed. Kept in
# /var/cache/mireway/console/ beside the package check's chroot, keyed on
# the package's name and version, so a new kernel in the archive is fetched
# once and an old one is dropped. Writes the kernel's path to standard output.
#
# Usage: fetch_kernel.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../scripts/install-deps.sh" console >&2

cache=/var/cache/mireway/console
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/mireway/console"
  mkdir -p "$cache"
fi
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }'
}
package=$(kernel_package)
if [ -z "$package" ]; then
  # A machine whose package lists were emptied (as container images do)
  # knows no package until apt reads the archive's lists again.
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq >&2
  package=$(kernel_package)
fi
[ -n "$package" ] || { echo "fetch_kernel.sh: apt knows no linux-image-amd64" >&2; exit 1; }
version=$(apt-cache policy "$package" | awk '$1 == "Candidate:" { print $2; exit }')
kernel="$cache/$package-$version.vmlinuz"

exec 9>"$cache/lock"
flock 9
if [ ! -s "$kernel" ]; then
  work=$(mktemp -d)
  chmod 755 "$work"  # apt-get download fetches as its own user, into the folder
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get download -q "$package=$version" >"$work/download.log" 2>&1) ||
    { cat "$work/download.log" >&2; exit 1; }
  dpkg-deb --fsys-tarfile "$work"/*.deb | tar -x -C "$work" --wildcards './boot/vmlinuz-*'
  rm -f "$cache"/*.vmlinuz
  cp "$work"/boot/vmlinuz-* "$kernel.part"
  mv "$kernel.part" "$kernel"
fi
echo "$kernel"
