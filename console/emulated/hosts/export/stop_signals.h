// The signals that ask the exporter to stop (SIGTERM, SIGINT, SIGHUP) are
// caught, so that it can take away what it has written before it goes; a
// file-size limit is met as a write error (SIGXFSZ ignored), so that it ends
// the same way as a full disk.
#pragma once

#include <signal.h>

namespace exporter {

// Installs the handlers (without SA_RESTART, so a blocked write returns).
void CatchStopSignals();

// The stop signal caught so far, or 0.
int StopSignal();

// The stop signals, to hold (SIG_BLOCK) and let through (SIG_UNBLOCK)
// around the renames, so that an export ends whole or not at all.
void HoldStopSignals(int how);

// "SIGTERM" and the like.
const char* StopSignalName(int signal_number);

// Ends the process by `signal_number` with its default action, as a caller
// waiting for it expects (a shell sees 128 + the number).
[[noreturn]] void EndBySignal(int signal_number);

}  // namespace exporter
