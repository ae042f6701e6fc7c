#!/usr/bin/env bash
# The player in real terminal multiplexers, read back cell by cell with
# tmux's capture-pane: in tmux (which answers no palette query) in 24-bit
# colour, and in GNU screen inside tmux with COLORTERM=truecolor inherited
# from the terminal outside, in screen's own 16 colours, never dim or
# underlined. The key ends the panel, the closing line stays, nothing is
# left for the shell.
# Usage: multiplexer_check.sh MIREWAY
set -euo pipefail
player=$1
work=$(mktemp -d)
server="mireway-multiplexer-test-$$"
cleanup() {
  tmux -L "$server" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "multiplexer_check: $*" >&2
  tmux -L "$server" capture-pane -p -e -t show 2>/dev/null | cat -v >&2 || true
  exit 1
}
pane() { tmux -L "$server" capture-pane -p -t show; }
pane_with_colours() { tmux -L "$server" capture-pane -p -e -t show; }
wait_for() {
  for _ in $(seq 300); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never saw: $1"
}
# Row N of the pane with its colour codes.
row() { pane_with_colours | sed -n "${1}p"; }
expect_in_row() {
  row "$1" | grep -qF -- "$2" || fail "$3: row $1 has no $(printf %q "$2")"
}
# Dim (2) and underline (4) among the SGR parameters, a colour's own
# (38;2;r;g;b, 38;5;n) skipped: what a multiplexer makes of 24-bit codes it
# does not read.
expect_no_dim_or_underline() {
  pane_with_colours | python3 -c '
import re, sys
for params in re.findall(r"\x1b\[([0-9;]*)m", sys.stdin.read()):
    p = [int(x) if x else 0 for x in params.split(";")]
    i = 0
    while i < len(p):
        if p[i] in (38, 48, 58) and i + 1 < len(p):
            i += 5 if p[i + 1] == 2 else 3
            continue
        if p[i] in (2, 4):
            sys.exit(1)
        i += 1
' || fail "$1: dim or underlined cells"
}

# The key ends the panel; the closing line stays alone on row 1, the player
# ends with 0 and leaves nothing for the shell.
expect_closing_screen() {
  tmux -L "$server" send-keys -t show x
  wait_for "left:["
  [ "$(pane | sed -n 1p)" = "mireway - 0105 550100" ] || fail "$1: the closing line is not alone on row 1"
  pane | grep -qxF "exit=0" || fail "$1: exit code not 0"
  pane | grep -qxF "left:['']" || fail "$1: bytes left for the shell"
}

# What the shell in the pane reads after the player: its exit code and any
# byte left in the input queue.
after='echo "exit=$?"; IFS= read -r -t 1 -n 100 left; printf "left:[%q]\n" "$left"; sleep 60'
printf 'startup_message off\n' >"$work/screenrc"

# tmux: its TERM is screen, its TMUX variable says whose it is.
tmux -L "$server" -f /dev/null new-session -d -s show -x 80 -y 25 \
  "COLORTERM=truecolor '$player'; $after"
# The server outlives the session that is killed between the two parts: a
# client that reached a server on its way out would fail.
tmux -L "$server" set-option -s exit-empty off
wait_for "hib, wen and some others. home of the frossick stargazers!!"
expect_in_row 4 $'\e[38;2;170;170;170m.---------//' "tmux, the panel's frame in 24-bit light grey"
expect_in_row 9 $'\e[38;2;255;255;255m_________' "tmux, the logo in 24-bit white"
expect_no_dim_or_underline "tmux"
expect_closing_screen "tmux"
tmux -L "$server" kill-session -t show

# GNU screen inside tmux: COLORTERM from outside, screen's TERM inside.
tmux -L "$server" -f /dev/null new-session -d -s show -x 80 -y 25 \
  "COLORTERM=truecolor screen -c '$work/screenrc' -e ^Ee bash -c $(printf %q "'$player'; $after")"
wait_for "hib, wen and some others. home of the frossick stargazers!!"
expect_in_row 4 $'\e[37m.---------//' "screen, the panel's frame in light grey"
expect_in_row 9 $'\e[97m_________' "screen, the logo in bright white"
if pane_with_colours | grep -qF $'\e[38;2;'; then fail "screen: 24-bit codes reached the terminal outside"; fi
expect_no_dim_or_underline "screen"
expect_closing_screen "screen"
expect_no_dim_or_underline "screen, the closing screen"

echo "multiplexer_check: tmux in 24-bit colour, GNU screen in its 16 colours, closing line kept, nothing left"
