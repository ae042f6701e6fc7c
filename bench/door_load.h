// The door's load benchmark: N callers at once over loopback against one
// socat service, as docs/door.md sets it up.
#pragma once

namespace bench {

// Runs one caller alone, then `callers` at once, and prints the figures;
// the exit code is 0 unless the service could not be started.
int RunDoorLoad(int callers);

}  // namespace bench
