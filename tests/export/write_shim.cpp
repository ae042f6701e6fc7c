// Preloaded into the exporter by the stop-signal tests, to make a signal
// land where a test wants it. MIREWAY_SHIM=slow-sync: every fsync first
// sleeps 200 ms (a signal cuts the sleep short), so that the writing lasts
// long enough to be caught under way. MIREWAY_SHIM=term-on-rename: the
// first rename into place sends the process SIGTERM before it renames.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

bool Mode(const char* name) {
    const char* mode = getenv("MIREWAY_SHIM");
    return mode != nullptr && strcmp(mode, name) == 0;
}

template <typename Function>
Function* Real(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static auto* real = Real<int(int)>("fsync");
    if (Mode("slow-sync")) {
        const timespec pause = {0, 200000000};
        nanosleep(&pause, nullptr);
    }
    return real(fd);
}

extern "C" int renameat(int old_folder, const char* old_name, int new_folder, const char* new_name) {
    static auto* real = Real<int(int, const char*, int, const char*)>("renameat");
    static bool sent = false;
    if (Mode("term-on-rename") && !sent) {
        sent = true;
        raise(SIGTERM);
    }
    return real(old_folder, old_name, new_folder, new_name);
}
