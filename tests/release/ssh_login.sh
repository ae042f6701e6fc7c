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
name=ssh_login
source "$(dirname "$0")/loopback_session.sh"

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
port=$(free_port)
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
fail_log="$work/sshd.log"
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$fail_log" &
stop_pids+=($!)
wait_listening "$port"

ssh_command="ssh -F /dev/null -p $port -i $work/user_key -o IdentitiesOnly=yes -o BatchMode=yes \
-o StrictHostKeyChecking=no -o UserKnownHostsFile=$work/known_hosts -o ConnectTimeout=10 $user@127.0.0.1"

# Without a pty there is no terminal to play on.
set +e
timeout 30 $ssh_command -T 2>"$work/notty.err" >"$work/notty.out" </dev/null
notty_code=$?
set -e
[ "$notty_code" = 1 ] || fail "ssh -T ended with $notty_code: $(cat "$work/notty.err")"
grep -qi "terminal" "$work/notty.err" || fail "ssh -T: no word of the missing terminal: $(cat "$work/notty.err")"
[ ! -s "$work/notty.out" ] || fail "ssh -T: the player sent $(cat -v "$work/notty.out")"

# login_in_pane SSH_ARGUMENTS: the login in a fresh pane, the key at the
# panel, the closing line; then whatever the caller's terminal has left
# typed in for the shell after ssh is read back (none, or a terminal's
# answer would run as a command at the prompt).
login_in_pane() {
  rm -f "$work/exit_code" "$work/left" "$work/read"
  end_pane_server
  start_pane "$ssh_command $1; echo \"ssh exit \$?\" > '$work/exit_code'; \
stty -icanon min 0 time 10; cat -v > '$work/left'; echo > '$work/read'"
  wait_for "hib, wen and some others. home of the frossick stargazers!!"
  send_key x
  # A caller's terminal in line mode sends the key with Enter.
  [ "$1" = -T ] && send_key Enter
  wait_for "mireway - 0105 550100"
  wait_for_file "$work/exit_code"
  [ "$(cat "$work/exit_code" 2>/dev/null)" = "ssh exit 0" ] || fail "ssh $1: $(cat "$work/exit_code" 2>/dev/null || echo 'never ended')"
  wait_for_file "$work/read"
  [ ! -s "$work/left" ] || fail "ssh $1: left for the caller's shell: $(cat "$work/left")"
}
login_in_pane ""

# A board's own SSH login may start the door over standard I/O instead:
# without a pty (ssh -T) the caller's terminal stays in line mode, and still
# nothing it answers is left for the caller's shell.
door_port=$(free_port)
sed -e "s/^Port .*/Port $door_port/" \
  -e "s|ForceCommand .*|ForceCommand $prefix/bin/mireway-door --stdio --key-timeout 30|" \
  "$work/sshd_config" >"$work/sshd_door_config"
/usr/sbin/sshd -D -e -f "$work/sshd_door_config" 2>>"$fail_log" &
stop_pids+=($!)
wait_listening "$door_port"
ssh_command=${ssh_command/-p $port/-p $door_port}
login_in_pane -t
login_in_pane -T
echo "ssh_login: the show played over SSH, the key ended the panel, the closing line stayed, exit 0, nothing left" \
  "for the shell; ssh -T ended with 1; the door over ssh -t and ssh -T left nothing either"
