// The typed keys held, given back to a terminal's input queue for the
// shell, where the kernel lets this program do so.
#pragma once

#include "console/emulated/line/typed_keys.h"

namespace line {

// Whether this kernel lets this program put bytes into the input queue of
// the terminal `fd`, asked of the kernel itself rather than guessed from
// dev.tty.legacy_tiocsti (root may inject with the sysctl off, a seccomp
// filter may refuse with it on): with no byte to read, an allowed TIOCSTI
// fails only in copying the byte (EFAULT), without injecting anything.
bool CanGiveBackInput(int fd);

// The keys held go back to the terminal's input queue, ahead of what was
// typed after them (so that queue is read out and put back behind them);
// the caller keeps the settings raw meanwhile, so none is echoed or
// changed. Where the kernel refuses, they are lost. Clears `typed`.
void GiveBackTypedKeys(int fd, TypedKeys& typed);

}  // namespace line
