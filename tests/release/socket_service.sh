#!/usr/bin/env bash
# The door's systemd units as installed: both pass systemd-analyze verify, the
# service rates at most 2.0 under systemd-analyze security, and its own
# ExecStart, run per connection by systemd-socket-activate on a loopback
# port as the socket unit would, plays the show to a telnet caller in tmux:
# panel, key, closing line, exit code 0 in the log.
# Usage: socket_service.sh BUILD_DIR
set -euo pipefail
build=$1
name=socket_service
source "$(dirname "$0")/loopback_session.sh"

prefix="$work/prefix"
# The units are looked at and their ExecStart run by hand, not by systemd:
# under the work folder (in /tmp) systemd could not start them.
for component in programs manual service; do
  MIREWAY_UNITS_NOT_FOR_SYSTEMD=1 cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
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

port=$(free_port)
# --inetd: the connection is the door's standard input and output, as
# StandardInput=socket and StandardOutput=socket make it.
systemd-socket-activate --accept --inetd -l "127.0.0.1:$port" \
  sh -c "$exec_start; echo exit \$? >> '$work/log'" 2>>"$work/activate.log" &
stop_pids+=($!)
wait_listening "$port"

start_pane "telnet 127.0.0.1 $port"
wait_for "hib, wen and some others. home of the frossick stargazers!!"
send_key x
wait_for "mireway - 0105 550100"
wait_for "Connection closed by foreign host."
wait_for_file "$work/log"
[ "$(cat "$work/log" 2>/dev/null)" = "exit 0" ] || fail "the door's log says '$(cat "$work/log" 2>/dev/null)'"
[ "$(screen | head -n 1)" = "mireway - 0105 550100" ] || fail "the closing line is not alone on row 1"
echo "socket_service: units verified, panel shown, key taken, closing line kept, exit 0 in the log"
