#!/usr/bin/env bash
# The door's standard I/O as a telnet service under socat, called by a real
# telnet client in a tmux pane: the panel shows, a key ends it, the closing
# line stays, and the door ends with 0.
# Usage: telnet_service.sh MIREWAY_DOOR
set -euo pipefail
door=$1
name=telnet_service
source "$(dirname "$0")/../release/loopback_session.sh"

serve_socat reuseaddr "SYSTEM:'$door' --stdio --telnet --utf8; echo \$? > '$work/exit_code'"

start_pane "telnet 127.0.0.1 $port"
wait_for "opped by quillmonte and some fools like pendrake, zonkwell,"
wait_for "hib, wen and some others. home of the frossick stargazers!!"
send_key x
wait_for "mireway - 0105 550100"
wait_for "Connection closed by foreign host."
wait_for_file "$work/exit_code"
first_row=$(screen | head -n 1)
if [ "$first_row" != "mireway - 0105 550100" ]; then
  screen >&2
  fail "the closing line is not alone on row 1: '$first_row'"
fi
code=$(cat "$work/exit_code" 2>/dev/null || echo none)
[ "$code" = 0 ] || fail "the door ended with $code"
echo "telnet_service: panel shown, key taken, closing line kept, exit code 0"
