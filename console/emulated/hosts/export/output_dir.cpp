// Temporary names beside the final ones, on the same file system, so that
// the rename is atomic.
#include "console/emulated/hosts/export/output_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporter {
namespace {

bool MakeDirectories(const std::string& path, std::string& error) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        error = strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = strerror(ENOTDIR);
        return false;
    }
    return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            error = strerror(count < 0 ? errno : EIO);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(count);
    }
    if (close(fd) != 0) {
        error = strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool WriteFiles(const std::string& directory, const std::vector<OutputFile>& files, std::string& error) {
    if (!MakeDirectories(directory, error)) return false;
    std::vector<std::string> temporary;
    bool ok = true;
    for (const OutputFile& file : files) {
        const std::string path = directory + "/." + file.name + ".part";
        temporary.push_back(path);
        if (!WriteWhole(path, file.bytes, error)) {
            ok = false;
            break;
        }
    }
    for (size_t i = 0; ok && i < files.size(); ++i) {
        if (rename(temporary[i].c_str(), (directory + "/" + files[i].name).c_str()) != 0) {
            error = strerror(errno);
            ok = false;
        }
    }
    if (!ok)
        for (const std::string& path : temporary) unlink(path.c_str());
    return ok;
}

}  // namespace exporter
