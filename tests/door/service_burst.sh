#!/usr/bin/env bash
# The documented socat service line under a burst: 50 callers connect at
# once, each waits for the panel, presses a key and reads to the closing
# line; every one must be served (with socat's default backlog of 5 most of
# them would sit on a blank screen). Past the 32 doors at a time, callers
# wait their turn and are served as doors end.
# Usage: service_burst.sh MIREWAY_DOOR
set -euo pipefail
door=$1
name=service_burst
source "$(dirname "$0")/../release/loopback_session.sh"

# The line of the manual and docs/door.md, on loopback.
serve_socat reuseaddr,fork,backlog=512,max-children=32 EXEC:"'$door' --stdio --telnet --key-timeout 60"

python3 - "$port" <<'PY'
import socket, sys, threading
port = int(sys.argv[1])
callers = 50
sockets = [socket.create_connection(("127.0.0.1", port)) for _ in range(callers)]
served = []
lock = threading.Lock()

def call(s):
    s.settimeout(60)
    data = b""
    pressed = False
    try:
        while b"0105 550100" not in data:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
            if not pressed and b"stargazers!!" in data:
                s.sendall(b"x")
                pressed = True
    except OSError:
        pass
    with lock:
        served.append(b"0105 550100" in data)

threads = [threading.Thread(target=call, args=(s,)) for s in sockets]
for t in threads: t.start()
for t in threads: t.join()
count = sum(served)
print(f"{count} of {callers} callers served")
sys.exit(0 if count == callers else 1)
PY
