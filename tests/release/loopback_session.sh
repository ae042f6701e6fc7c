# Sourced by the tests that call a service on loopback (the release's and
# the door's), most from a client in a tmux pane: a work folder and a
# private tmux server cleaned up on exit, a free port, the wait for a listener, and the pane read back. The script
# sets `name` (its messages' prefix) before sourcing this, and may add
# process ids to `stop_pids` for the clean-up to end and name a server's
# log in `fail_log` for a failure to show.
work=$(mktemp -d)
server="mireway-$name-$$"
stop_pids=()
cleanup() {
  local pid
  for pid in "${stop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  tmux -L "$server" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail_log=""
fail() {
  echo "$name: $*" >&2
  [ -n "$fail_log" ] && [ -f "$fail_log" ] && cat "$fail_log" >&2
  exit 1
}

# A free port on loopback, chosen by the kernel.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Listening once the port shows in state 0A (LISTEN); a probe connection
# would be served as a caller.
wait_listening() {
  local port_hex
  port_hex=$(printf '%04X' "$1")
  for _ in $(seq 100); do
    grep -q ":$port_hex 00000000:0000 0A" /proc/net/tcp && return 0
    sleep 0.05
  done
  fail "nothing listens on port $1"
}

# serve_socat OPTIONS ADDRESS: socat listening on a free loopback port (set
# in `port`) with OPTIONS after the port, serving each caller with ADDRESS;
# back once it listens, ended by the clean-up.
serve_socat() {
  port=$(free_port)
  socat "TCP-LISTEN:$port,bind=127.0.0.1,$1" "$2" &
  stop_pids+=($!)
  wait_listening "$port"
}

# start_pane COMMAND: an 80x25 pane that outlives the client, so what the
# caller is left with can be read.
start_pane() { TERM=xterm-256color tmux -L "$server" -f /dev/null new-session -d -s pane -x 80 -y 25 "$1; sleep 60"; }
screen() { tmux -L "$server" capture-pane -p -t pane; }
# The pane's server ended and gone, before a new pane's server takes its
# socket.
end_pane_server() {
  tmux -L "$server" kill-server 2>/dev/null || true
  for _ in $(seq 100); do
    tmux -L "$server" has-session 2>/dev/null || break
    sleep 0.05
  done
}
send_key() { tmux -L "$server" send-keys -t pane "$1"; }
wait_for() {
  for _ in $(seq 300); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  screen >&2
  fail "never saw: $1"
}
# wait_for_file FILE: until the file has something in it, 10 s at most.
wait_for_file() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
}
