#!/usr/bin/env bash
# The door's standard I/O as a telnet service under socat, called by a real
# telnet client in a tmux pane: the panel shows, a key ends it, the closing
# line stays, and the door ends with 0.
# Usage: telnet_service.sh MIREWAY_DOOR
set -euo pipefail
door=$1
work=$(mktemp -d)
server="mireway-door-test-$$"
socat_pid=""
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  tmux -L "$server" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free port on loopback, chosen by the kernel.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" \
  "SYSTEM:'$door' --stdio --telnet --utf8; echo \$? > '$work/exit_code'" &
socat_pid=$!
# Listening once the port shows in state 0A (LISTEN); a probe connection
# would be served as a caller.
port_hex=$(printf '%04X' "$port")
for _ in $(seq 100); do
  grep -q ":$port_hex 00000000:0000 0A" /proc/net/tcp && break
  sleep 0.05
done

export TERM=xterm-256color
# The pane outlives the client, so what the caller is left with can be read.
tmux -L "$server" -f /dev/null new-session -d -s door -x 80 -y 25 "telnet 127.0.0.1 $port; sleep 60"

screen() { tmux -L "$server" capture-pane -p -t door; }
wait_for() {
  for _ in $(seq 300); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "telnet_service: never saw: $1" >&2
  screen >&2
  return 1
}

wait_for "opped by quillmonte and some fools like pendrake, zonkwell,"
wait_for "hib, wen and some others. home of the frossick stargazers!!"
tmux -L "$server" send-keys -t door x
wait_for "mireway - 0105 550100"
wait_for "Connection closed by foreign host."
for _ in $(seq 100); do
  [ -s "$work/exit_code" ] && break
  sleep 0.1
done
first_row=$(screen | head -n 1)
if [ "$first_row" != "mireway - 0105 550100" ]; then
  echo "telnet_service: the closing line is not alone on row 1: '$first_row'" >&2
  screen >&2
  exit 1
fi
code=$(cat "$work/exit_code" 2>/dev/null || echo none)
if [ "$code" != 0 ]; then
  echo "telnet_service: the door ended with $code" >&2
  exit 1
fi
echo "telnet_service: panel shown, key taken, closing line kept, exit code 0"
