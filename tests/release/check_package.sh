#!/usr/bin/env bash
# The Debian package where an administrator meets it: a minimal Debian made
# by debootstrap (cached in /var/cache/mireway, keyed on what it holds) and
# booted with systemd-nspawn --boot, its own systemd running the door's
# socket and sandboxing the doors, a telnet caller inside it. Each boot
# starts from the cached tree as it was (--volatile=overlay).
#
#  1. A fresh install with apt-get leaves the port closed; with the socket
#     enabled, a caller is shown the panel and the closing line, and the
#     running door has no new privileges, a seccomp filter and no
#     capability (read from /proc), its service rating at most 0.5 under
#     systemd-analyze security; a caller who hangs up leaves no failed unit
#     behind. `apt-get remove` stops the socket and the doors (a caller at
#     the panel has the line closed); the purge leaves nothing listening,
#     no unit, link or state of the package and no dangling link, and every
#     other path as before the install (the install, remove and purge
#     piuparts makes).
#  2. The 1.0.0 package (built from the last commit before the package was
#     made with debhelper, cached too) installed, its socket enabled and
#     serving; upgraded to this one, the socket still enabled and serving a
#     caller, and its exporter writing the same files as 1.0.0's (built
#     with npm at build time) but the web page, which 1.0.1 draws with its
#     own script; then purged as above.
#
# Needs root (systemd-nspawn). Usage: check_package.sh DEB
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
name=check_package
source "$here/loopback_session.sh"
[ "$(id -u)" -eq 0 ] || fail "systemd-nspawn needs root"
"$source_dir/scripts/install-deps.sh" release >/dev/null
cache=/var/cache/mireway
mkdir -p "$cache/packages"
# One check at a time on a machine: the cache is shared, and a new chroot
# replaces the old one.
exec 9>"$cache/lock"
flock 9
started=$SECONDS

old_commit=ea84646
old_version=1.0.0
new_version=$(dpkg-deb -f "$deb" Version)

# The 1.0.0 package, as its own scripts/package.sh made it (cpack, the
# exporter's web player from npm at build time).
old_deb="$cache/packages/mireway_${old_version}_amd64-$old_commit.deb"
if [ ! -s "$old_deb" ]; then
  git -C "$source_dir" cat-file -e "$old_commit^{commit}" 2>/dev/null ||
    fail "commit $old_commit (the 1.0.0 package's) is not in this clone"
  old_tree="$work/old-tree"
  mkdir -p "$old_tree"
  git -C "$source_dir" archive "$old_commit" | tar -xf - -C "$old_tree"
  "$old_tree/scripts/package.sh" >"$work/old-package.log" 2>&1 ||
    { tail -n 30 "$work/old-package.log" >&2; fail "building the $old_version package failed"; }
  cp "$old_tree/build/mireway_${old_version}_amd64.deb" "$old_deb.part"
  mv "$old_deb.part" "$old_deb"
fi
old_built=$SECONDS

# The Debian archive apt is set up with here, for this release of Debian.
. /etc/os-release
suite=$VERSION_CODENAME
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
  awk -v suite="$suite" '$2 == suite && $3 == "main" { print $1; exit }')
[ -n "$mirror" ] || fail "apt has no archive for $suite main"

# The container holds, beside the minimal base, systemd and the caller's
# tools, every package either mireway package depends on: it has no
# network, and apt-get installs from what is there.
depends_of() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*//; s/ //g' | grep -v '^$'; }
packages=$( (printf '%s\n' systemd systemd-sysv dbus telnet iproute2 procps; depends_of "$deb"; depends_of "$old_deb") |
  sort -u | paste -sd, -)
key=$(printf '%s\n' "$suite" "$mirror" "$packages" "$(uname -m)" | sha256sum | cut -c1-16)
root="$cache/chroot-$key"
if [ ! -d "$root" ]; then
  rm -rf "$cache"/chroot-* "$cache"/building-*
  building="$cache/building-$key"
  debootstrap --variant=minbase --include="$packages" "$suite" "$building" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log" >&2; fail "debootstrap failed"; }
  mkdir -p "$building/mnt/mireway"
  mv "$building" "$root"
fi
chroot_made=$SECONDS

mkdir -p "$work/share"
cp "$deb" "$work/share/new.deb"
cp "$old_deb" "$work/share/old.deb"

leader=""
nspawn_pid=""
boot() {
  systemd-nspawn -q -D "$root" --volatile=overlay --boot --register=no --keep-unit --private-network \
    --bind="$work/share:/mnt/mireway" --console=pipe </dev/null >"$work/boot.log" 2>&1 &
  nspawn_pid=$!
  # The container's first process is nspawn's own until it has set up the
  # container and made itself the container's systemd; its bus comes up a
  # moment after that.
  local child state=""
  for _ in $(seq 300); do
    child=$(pgrep -P "$nspawn_pid" | head -n 1 || true)
    if [ -n "$child" ] && [ "$(cat "/proc/$child/comm" 2>/dev/null)" = systemd ]; then
      leader=$child
      state=$(inside systemctl is-system-running --wait 2>/dev/null || true)
      [ -n "$state" ] && [ "$state" != offline ] && break
    fi
    sleep 0.1
  done
  [ -n "$leader" ] || { cat "$work/boot.log" >&2; fail "the container did not start"; }
  [ "$state" = running ] || { inside systemctl --failed --no-pager >&2 || true; fail "the container is $state"; }
}
halt() {
  [ -n "$nspawn_pid" ] || return 0
  inside systemctl poweroff >/dev/null 2>&1 || true
  for _ in $(seq 300); do
    kill -0 "$nspawn_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$nspawn_pid" 2>/dev/null || true
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid=""
}
trap 'halt; cleanup' EXIT
inside() { nsenter -t "$leader" -a "$@"; }
apt() { inside env DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" >>"$work/apt.log" 2>&1 ||
  { tail -n 20 "$work/apt.log" >&2; fail "apt-get $* failed"; }; }
listening() { [ -n "$(inside ss -Htln 'sport = :2323')" ]; }

# What a package could leave behind, listed before it comes and after it
# goes (apt's and dpkg's own records, logs and caches aside).
snapshot() {
  inside find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /mnt \
    -o -path /var/log -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/tmp \
    -o -path /var/lib/systemd/catalog -o -path /var/lib/systemd/timers -o -path /etc/ld.so.cache \) -prune \
    -o -print | sort >"$1"
}
purged() { # WHAT: after the purge, nothing of the package and nothing else changed
  apt purge mireway
  ! listening || fail "$1: the port is still open after the purge"
  ! inside dpkg-query -W mireway >/dev/null 2>&1 || fail "$1: dpkg still knows mireway"
  local left
  left=$(inside find /etc/systemd /lib/systemd /var/lib/systemd -name '*mireway*' 2>/dev/null || true)
  [ -z "$left" ] || fail "$1: left after the purge: $left"
  left=$(inside find /etc/systemd -xtype l)
  [ -z "$left" ] || fail "$1: dangling links after the purge: $left"
  snapshot "$work/after"
  diff "$work/before" "$work/after" >"$work/changed" || { cat "$work/changed" >&2; fail "$1: the purge left the tree changed"; }
}

# A new telnet caller inside the container, in a pane of its own: the last
# caller's tmux server may still be on its way out.
new_caller() {
  tmux -L "$server" kill-server 2>/dev/null || true
  for _ in $(seq 50); do
    start_pane "nsenter -t $leader -a telnet 127.0.0.1 2323" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no tmux for the caller"
}

caller_served() { # WHAT: a telnet caller inside the container, panel to closing line
  new_caller
  wait_for "hib, wen and some others. home of the frossick stargazers!!"
  if [ "${2:-}" = sandbox ]; then
    local unit pid status score
    unit=$(inside systemctl list-units --plain --no-legend 'mireway-door@*.service' | awk '{ print $1; exit }')
    [ -n "$unit" ] || fail "$1: no door's service runs for the caller"
    pid=$(inside systemctl show -p MainPID --value "$unit")
    status=$(inside cat "/proc/$pid/status")
    for field in "NoNewPrivs:	1" "Seccomp:	2" "CapInh:	0000000000000000" "CapPrm:	0000000000000000" \
      "CapEff:	0000000000000000" "CapBnd:	0000000000000000" "CapAmb:	0000000000000000"; do
      grep -qxF "$field" <<<"$status" || fail "$1: the door's /proc/$pid/status has no '$field'"
    done
    score=$(inside systemd-analyze security "$unit" --no-pager 2>&1 |
      sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) [A-Z]* .*/\1/p')
    awk -v s="$score" 'BEGIN { exit !(s != "" && s <= 0.5) }' || fail "$1: systemd-analyze security says '$score'"
    sandbox_line="NoNewPrivs 1, seccomp filter, no capabilities, exposure $score"
  fi
  send_key x
  wait_for "mireway - 0105 550100"
  wait_for "Connection closed by foreign host."
}

boot
snapshot "$work/before"
apt install /mnt/mireway/new.deb
[ "$(inside mireway --version)" = "mireway $new_version" ] || fail "mireway --version says $(inside mireway --version)"
! listening || fail "the fresh install opened port 2323"
[ "$(inside systemctl is-enabled mireway-door.socket || true)" = disabled ] || fail "the socket is enabled on install"
inside systemctl enable --now mireway-door.socket >/dev/null 2>&1
listening || fail "the enabled socket does not listen"
caller_served "fresh install" sandbox
# A caller who hangs up at the panel: the door ends in failure, and its
# unit (one per connection) is let go, not kept among the failed.
new_caller
wait_for "hib, wen and some others. home of the frossick stargazers!!"
tmux -L "$server" kill-server
for _ in $(seq 100); do
  [ -z "$(inside systemctl list-units --all --plain --no-legend 'mireway-door@*')" ] && break
  sleep 0.1
done
[ -z "$(inside systemctl list-units --all --plain --no-legend 'mireway-door@*')" ] ||
  fail "a caller's door that ended in failure stays: $(inside systemctl list-units --all --plain --no-legend 'mireway-door@*')"
# A caller still at the panel when the package goes: the door is stopped
# with the socket, and the caller's line closed.
new_caller
wait_for "hib, wen and some others. home of the frossick stargazers!!"
apt remove mireway
wait_for "Connection closed by foreign host."
! listening || fail "apt-get remove left the socket listening"
[ -z "$(inside systemctl list-units --plain --no-legend 'mireway-door*')" ] ||
  fail "apt-get remove left units: $(inside systemctl list-units --plain --no-legend 'mireway-door*')"
purged "fresh install"
halt
fresh_done=$SECONDS

boot
snapshot "$work/before"
apt install /mnt/mireway/old.deb
inside systemctl enable --now mireway-door.socket >/dev/null 2>&1
caller_served "$old_version"
inside mireway-export /var/tmp/export-old >/dev/null
apt install /mnt/mireway/new.deb
[ "$(inside dpkg-query -W -f='${Version}' mireway)" = "$new_version" ] || fail "the upgrade did not take"
[ "$(inside systemctl is-enabled mireway-door.socket || true)" = enabled ] || fail "the upgrade disabled the socket"
listening || fail "the socket no longer listens after the upgrade"
caller_served "upgrade"
inside mireway-export /var/tmp/export-new >/dev/null
inside diff -r -x index.html /var/tmp/export-old /var/tmp/export-new >"$work/export.diff" ||
  { head "$work/export.diff" >&2; fail "the upgraded exporter writes other files than $old_version's"; }
count=$(inside ls /var/tmp/export-new | grep -cvx index.html)
inside rm -rf /var/tmp/export-old /var/tmp/export-new
purged "upgrade"
halt
upgrade_done=$SECONDS

echo "check_package: a fresh install opened no port; enabled, the socket served a caller (panel, closing line)" \
  "from a door with $sandbox_line; remove stopped it, purge left nothing; $old_version upgraded with the socket" \
  "enabled kept serving, its exporter writing the same $count files; purged clean."
echo "check_package: times: $old_version package $((old_built - started)) s, chroot $((chroot_made - old_built)) s" \
  "(in $root), fresh install $((fresh_done - chroot_made)) s, upgrade $((upgrade_done - fresh_done)) s"
