/*
 * Opens the path first and takes its kind from fstat on the open descriptor, so the file checked
 * is the one returned even if the path is renamed meanwhile.
 */
#include "console/emulated/posix/file_kind.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace posix {

const char* NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory, not a file";
    if (S_ISFIFO(mode)) return "is a FIFO, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    // A regular file's mode would end up here too, so S_ISREG is tested before the call.
    return "is not a regular file";
}

int OpenRegularFile(const char* path, const char*& not_a_file) {
    not_a_file = nullptr;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0) {
        // close may overwrite errno, which must still give fstat's reason to the caller.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        not_a_file = NotAFile(status.st_mode);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace posix
