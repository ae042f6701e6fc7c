// The command tail joined, and the program's own path.
#include "console/emulated/posix/command_line.h"

#include <unistd.h>

namespace posix {

std::string JoinedArguments(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        // The blank goes before each argument but the first, so none trails, and an empty argument
        // still adds its own.
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

std::string OwnPath(const char* fallback) {
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) return std::string(path, static_cast<size_t>(length));
    return fallback != nullptr ? std::string(fallback) : std::string();
}

}  // namespace posix
