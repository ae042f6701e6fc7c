// The version comes from the build, which takes it from project().
#include "console/emulated/about/about.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace about {

const char* Version() { return MIREWAY_VERSION; }

std::string VersionLine(const char* program) { return std::string(program) + " " + Version() + "\n"; }

std::string BadCommandLine(const char* program, const std::string& problem) {
    return std::string(program) + ": " + problem + "\nTry '" + program + " --help'.";
}

int WriteInformation(const char* program, const std::string& text) {
    // The error is taken from the first failing call: fflush after a short
    // fwrite would find nothing more to say.
    errno = 0;
    const bool written = fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0;
    if (written) return 0;
    const int error = errno;
    fprintf(stderr, "%s: cannot write to standard output: %s\n", program, error != 0 ? strerror(error) : "write error");
    return 1;
}

std::string UnknownOption(const std::string& option) { return "unknown option '" + option + "'"; }

}  // namespace about
