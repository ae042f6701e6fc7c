// Every file is written whole and synced in a private folder inside the
// output folder first (same file system, so a rename moves it), and only
// then are they renamed into place, one after the other. The private
// folder's name comes from mkdtemp and its files are created with O_EXCL
// and O_NOFOLLOW, so no link planted in advance can redirect a write. A
// stop signal caught on the way ends the writing at the next step, and the
// private folder goes with what it holds; during the renames the signals
// are held, so that the export is all in place or not at all.
#include "console/emulated/hosts/export/output_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/emulated/hosts/export/stop_signals.h"

namespace exporter {
namespace {

constexpr char kWorkFolderPattern[] = ".mireway-export-XXXXXX";

std::string Failed(const std::string& path, int error_number) { return path + ": " + strerror(error_number); }

std::string PathIn(const std::string& directory, const std::string& name) {
    std::string path = directory;
    path += '/';
    path += name;
    return path;
}

// Creates the missing folders of `path`, outermost first, and lists the ones
// it made in `made` (so that a failed export can take them away again).
bool MakeDirectories(const std::string& path, std::vector<std::string>& made, std::string& error) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && part != "." && part != "..") {
            if (mkdir(part.c_str(), 0777) == 0) {
                made.push_back(part);
            } else if (errno != EEXIST) {
                error = Failed(part, errno);
                return false;
            }
        }
        if (slash == std::string::npos) break;
    }
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        error = Failed(path, errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = Failed(path, ENOTDIR);
        return false;
    }
    return true;
}

// Writes and syncs `bytes` as a new file `name` in the folder `folder`;
// errno says why when it returns false (EINTR: a stop signal came).
bool WriteNew(int folder, const char* name, const std::string& bytes) {
    const int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = StopSignal() != 0 ? -1 : write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && StopSignal() != 0) errno = EINTR;
        if (count < 0 && errno == EINTR && StopSignal() == 0) continue;
        if (count <= 0) {
            const int saved = count < 0 ? errno : EIO;
            close(fd);
            errno = saved;
            return false;
        }
        done += static_cast<size_t>(count);
    }
    if (fsync(fd) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    return close(fd) == 0;
}

// What would make a rename into place fail, found before the first one: a
// folder (or anything else but a file or a link) under a final name.
bool CanReplace(int folder, const std::string& directory, const std::vector<OutputFile>& files, std::string& error) {
    for (const OutputFile& file : files) {
        struct stat status;
        if (fstatat(folder, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            error = Failed(PathIn(directory, file.name), errno);
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            error = Failed(PathIn(directory, file.name), EISDIR);
            return false;
        }
        if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
            error = PathIn(directory, file.name) + ": not a file";
            return false;
        }
    }
    return true;
}

struct WorkFolder {
    int out_fd = -1;
    int fd = -1;
    std::string name;
    std::vector<std::string> written;

    ~WorkFolder() {
        for (const std::string& file : written) unlinkat(fd, file.c_str(), 0);
        if (!name.empty()) unlinkat(out_fd, name.c_str(), AT_REMOVEDIR);
        if (fd >= 0) close(fd);
        if (out_fd >= 0) close(out_fd);
    }
};

bool WriteInto(const std::string& directory, const std::vector<OutputFile>& files, std::string& error) {
    WorkFolder work;
    work.out_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (work.out_fd < 0) {
        error = Failed(directory, errno);
        return false;
    }
    std::string template_path = PathIn(directory, kWorkFolderPattern);
    if (mkdtemp(template_path.data()) == nullptr) {
        error = Failed(directory, errno);
        return false;
    }
    work.name = template_path.substr(directory.size() + 1);
    work.fd = openat(work.out_fd, work.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (work.fd < 0) {
        error = Failed(template_path, errno);
        return false;
    }
    for (const OutputFile& file : files) {
        if (StopSignal() != 0 || !WriteNew(work.fd, file.name.c_str(), file.bytes)) {
            if (StopSignal() != 0) errno = EINTR;
            const int saved = errno;
            unlinkat(work.fd, file.name.c_str(), 0);
            error = Failed(PathIn(directory, file.name), saved);
            return false;
        }
        work.written.push_back(file.name);
    }
    if (!CanReplace(work.out_fd, directory, files, error)) return false;
    // From here to the last rename, a failure leaves the files renamed so
    // far new and the rest old: nothing is left to do between the renames
    // but the renames themselves, and no stop signal is let in.
    HoldStopSignals(SIG_BLOCK);
    if (StopSignal() != 0) {
        HoldStopSignals(SIG_UNBLOCK);
        error = Failed(directory, EINTR);
        return false;
    }
    while (!work.written.empty()) {
        const std::string& name = work.written.front();
        if (renameat(work.fd, name.c_str(), work.out_fd, name.c_str()) != 0) {
            error = Failed(PathIn(directory, name), errno);
            HoldStopSignals(SIG_UNBLOCK);
            return false;
        }
        work.written.erase(work.written.begin());
    }
    HoldStopSignals(SIG_UNBLOCK);
    fsync(work.out_fd);
    return true;
}

}  // namespace

bool WriteFiles(const std::string& directory, const std::vector<OutputFile>& files, std::string& error) {
    std::vector<std::string> made;
    bool ok = MakeDirectories(directory, made, error) && WriteInto(directory, files, error);
    if (!ok)
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder) rmdir(folder->c_str());
    return ok;
}

}  // namespace exporter
