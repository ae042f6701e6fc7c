#!/usr/bin/env bash
# The door's systemd units as installed: both pass systemd-analyze verify, the
# service rates at most 2.0 under systemd-analyze security, and its own
# ExecStart, run per connection by systemd-socket-activate on a loopback
# port as the socket unit would, plays the show to a telnet caller in tmux:
# panel, key, closing line, exit code 0 in the log.
# Usage: socket_service.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
server="mireway-socket-test-$$"
activate_pid=""
cleanup() {
  [ -n "$activate_pid" ] && kill "$activate_pid" 2>/dev/null || true
  tmux -L "$server" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "socket_service: $*" >&2; exit 1; }

prefix="$work/prefix"
for component in programs manual service; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
units="$prefix/lib/systemd/system"

# verify also checks that ExecStart's program and the Documentation= pages
# are there.
MANPATH="$prefix/share/man" systemd-analyze verify "$units/mireway-door.socket" "$units/mireway-door@.service" ||
  fail "systemd-analyze verify complains"
score=$(systemd-analyze security --offline=yes "$units/mireway-door@.service" 2>&1 |
  sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p')
[ -n "$score" ] || fail "no exposure level from systemd-analyze security"
echo "systemd-analyze security --offline=yes mireway-door@.service: $score"
awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || fail "exposure level $score is above 2.0"

exec_start=$(sed -n 's/^ExecStart=//p' "$units/mireway-door@.service")
[[ "$exec_start" == "$prefix/bin/mireway-door "* ]] || fail "ExecStart does not name the installed door: $exec_start"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# --inetd: the connection is the door's standard input and output, as
# StandardInput=socket and StandardOutput=socket make it.
systemd-socket-activate --accept --inetd -l "127.0.0.1:$port" \
  sh -c "$exec_start; echo exit \$? >> '$work/log'" 2>>"$work/activate.log" &
activate_pid=$!
port_hex=$(printf '%04X' "$port")
for _ in $(seq 100); do
  grep -q ":$port_hex 00000000:0000 0A" /proc/net/tcp && break
  sleep 0.05
done

export TERM=xterm-256color
tmux -L "$server" -f /dev/null new-session -d -s door -x 80 -y 25 "telnet 127.0.0.1 $port; sleep 60"
screen() { tmux -L "$server" capture-pane -p -t door; }
wait_for() {
  for _ in $(seq 300); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  screen >&2
  fail "never saw: $1"
}
wait_for "hib, wen and some others. home of the frossick stargazers!!"
tmux -L "$server" send-keys -t door x
wait_for "mireway - 0105 550100"
wait_for "Connection closed by foreign host."
for _ in $(seq 100); do
  [ -s "$work/log" ] && break
  sleep 0.1
done
[ "$(cat "$work/log" 2>/dev/null)" = "exit 0" ] || fail "the door's log says '$(cat "$work/log" 2>/dev/null)'"
[ "$(screen | head -n 1)" = "mireway - 0105 550100" ] || fail "the closing line is not alone on row 1"
echo "socket_service: units verified, panel shown, key taken, closing line kept, exit 0 in the log"
