// Typed keys given back with TIOCSTI.
#include "console/emulated/line/keys_given_back.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace line {

bool CanGiveBackInput(int fd) { return ioctl(fd, TIOCSTI, nullptr) != 0 && errno == EFAULT; }

void GiveBackTypedKeys(int fd, TypedKeys& typed) {
    std::string bytes = TypedKeyBytes(typed);
    ClearTypedKeys(typed);
    if (bytes.empty() || !CanGiveBackInput(fd)) return;
    char buffer[256];
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 0) <= 0) break;
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    for (char byte : bytes)
        if (ioctl(fd, TIOCSTI, &byte) != 0) break;
}

}  // namespace line
