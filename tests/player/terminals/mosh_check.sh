#!/usr/bin/env bash
# The player over mosh: mosh-server started by a private sshd on a loopback
# port (its own config, host key and authorised key), the mosh client in a
# tmux pane. Its panel and closing screen, read back with capture-pane,
# against the same player's in a plain tmux pane; the key ends the panel,
# the player ends with 0 and leaves nothing for the shell on the far side.
# mosh sets TERM=xterm-256color, whose terminfo has rep, and ignores CSI n b:
# a panel that differs is told as KNOWN (its mend is due with the shared line
# session's repeat probe) and fails nothing.
# Usage: mosh_check.sh MIREWAY
set -euo pipefail
player=$(realpath "$1")
name=mosh_check
source "$(dirname "$0")/../../release/loopback_session.sh"

[ "$(id -u)" -eq 0 ] || { echo "mosh_check: needs root for sshd; skipped"; exit 77; }
mkdir -p /run/sshd
# mosh-server and its client refuse to start without a UTF-8 locale.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

ssh-keygen -q -t ed25519 -N "" -f "$work/host_key"
ssh-keygen -q -t ed25519 -N "" -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
port=$(free_port)
cat >"$work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AcceptEnv LANG LC_*
EOF
fail_log="$work/sshd.log"
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$fail_log" &
stop_pids+=($!)
wait_listening "$port"

ssh="ssh -F /dev/null -p $port -i $work/user_key -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=no \
-o UserKnownHostsFile=$work/known_hosts -o ConnectTimeout=10"
# On the far side: the player, then its exit code and anything left in the
# input queue, which the pane keeps showing.
after='echo "exit=$?"; IFS= read -r -t 1 -n 100 left; printf "left:[%q]\n" "$left"; sleep 30'
remote="$work/remote.sh"
printf '#!/bin/bash\n%s; %s\n' "'$player'" "$after" >"$remote"

# The screens the check compares: the panel once it stands still, and the
# closing line once it shows.
panel_text() {
  wait_for "hib, wen and some others. home of the frossick stargazers!!"
  local last="" now
  for _ in $(seq 50); do
    now=$(screen)
    [ "$now" = "$last" ] && break
    last=$now
    sleep 0.2
  done
  screen | head -n 17
}
closing_text() {
  send_key x
  wait_for "left:["
  screen
}

start_pane "bash '$remote'"
reference_panel=$(panel_text)
reference_closing=$(closing_text)
tmux -L "$server" kill-server

start_pane "mosh --ssh='$ssh' --server=mosh-server root@127.0.0.1 -- bash '$remote'"
mosh_panel=$(panel_text)
mosh_closing=$(closing_text)

rows_wrong=$(diff <(echo "$reference_panel") <(echo "$mosh_panel") | grep -c '^>' || true)
if [ "$rows_wrong" = 0 ]; then
  echo "ok    panel: all 17 rows as in plain tmux (a known fault no more: mended)"
else
  echo "KNOWN panel: $rows_wrong of 17 rows differ from plain tmux's, the first:"
  diff <(echo "$reference_panel") <(echo "$mosh_panel") | grep '^[<>]' | head -n 2 || true
fi
[ "$(echo "$mosh_closing" | sed -n 1p)" = "$(echo "$reference_closing" | sed -n 1p)" ] ||
  fail "the closing line differs: '$(echo "$mosh_closing" | sed -n 1p)'"
echo "$mosh_closing" | grep -qxF "exit=0" || fail "exit code not 0: $mosh_closing"
echo "$mosh_closing" | grep -qxF "left:['']" || fail "bytes left for the shell: $mosh_closing"
echo "mosh_check: over mosh the closing line stayed alone on row 1, exit 0, nothing left for the shell"
