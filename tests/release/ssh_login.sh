#!/usr/bin/env bash
# The SSH login the examples describe: a private sshd on a loopback port (its
# own config, host key and authorised key, in the foreground) with the
# installed sshd snippet forcing the installed player on this user; the ssh
# client in tmux sees the show, its key ends the panel, the session ends
# with the closing line and exit code 0. Without a pty (ssh -T) the player
# says there is no terminal and the session ends with 1.
# Usage: ssh_login.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
server="mireway-ssh-test-$$"
sshd_pid=""
cleanup() {
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null || true
  tmux -L "$server" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "ssh_login: $*" >&2; [ -f "$work/sshd.log" ] && cat "$work/sshd.log" >&2; exit 1; }

user=$(id -un)
# sshd runs as root to log a user in, and wants its privilege separation
# folder (made at boot where a service manager starts it).
[ "$(id -u)" -eq 0 ] || { echo "ssh_login: needs root for sshd; skipped"; exit 77; }
mkdir -p /run/sshd

prefix="$work/prefix"
for component in programs documents; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done

ssh-keygen -q -t ed25519 -N "" -f "$work/host_key"
ssh-keygen -q -t ed25519 -N "" -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  echo "Port $port"
  echo "ListenAddress 127.0.0.1"
  echo "HostKey $work/host_key"
  echo "PidFile none"
  echo "AuthorizedKeysFile $work/authorized_keys"
  echo "StrictModes no"
  echo "UsePAM no"
  echo "PasswordAuthentication no"
  echo "KbdInteractiveAuthentication no"
  echo "PermitRootLogin prohibit-password"
  echo "LoginGraceTime 30"
  # The shipped snippet, for this user and the installed player.
  sed -e "s/^Match User bbsad/Match User $user/" -e "s|/usr/bin/mireway|$prefix/bin/mireway|" \
    "$prefix/share/doc/mireway/examples/sshd-mireway.conf"
} >"$work/sshd_config"
/usr/sbin/sshd -t -f "$work/sshd_config" || fail "sshd rejects the config"
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
sshd_pid=$!
port_hex=$(printf '%04X' "$port")
for _ in $(seq 100); do
  grep -q ":$port_hex 00000000:0000 0A" /proc/net/tcp && break
  sleep 0.05
done

ssh_command="ssh -F /dev/null -p $port -i $work/user_key -o IdentitiesOnly=yes -o BatchMode=yes \
-o StrictHostKeyChecking=no -o UserKnownHostsFile=$work/known_hosts -o ConnectTimeout=10 $user@127.0.0.1"

# Without a pty there is no terminal to play on.
set +e
timeout 30 $ssh_command -T 2>"$work/notty.err" >"$work/notty.out" </dev/null
notty_code=$?
set -e
[ "$notty_code" = 1 ] || fail "ssh -T ended with $notty_code: $(cat "$work/notty.err")"
grep -qi "terminal" "$work/notty.err" || fail "ssh -T: no word of the missing terminal: $(cat "$work/notty.err")"

export TERM=xterm-256color
tmux -L "$server" -f /dev/null new-session -d -s ssh -x 80 -y 25 \
  "$ssh_command; echo \"ssh exit \$?\" > '$work/exit_code'; sleep 60"
screen() { tmux -L "$server" capture-pane -p -t ssh; }
wait_for() {
  for _ in $(seq 300); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  screen >&2
  fail "never saw: $1"
}
wait_for "hib, wen and some others. home of the frossick stargazers!!"
tmux -L "$server" send-keys -t ssh x
wait_for "mireway - 0105 550100"
for _ in $(seq 100); do
  [ -s "$work/exit_code" ] && break
  sleep 0.1
done
[ "$(cat "$work/exit_code" 2>/dev/null)" = "ssh exit 0" ] || fail "$(cat "$work/exit_code" 2>/dev/null || echo 'ssh never ended')"
echo "ssh_login: the show played over SSH, the key ended the panel, the closing line stayed, exit 0; ssh -T ended with 1"
