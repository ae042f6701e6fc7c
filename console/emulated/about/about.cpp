// The version comes from the build, which takes it from project().
#include "console/emulated/about/about.h"

namespace about {

const char* Version() { return MIREWAY_VERSION; }

std::string VersionLine(const char* program) { return std::string(program) + " " + Version() + "\n"; }

std::string BadCommandLine(const char* program, const std::string& problem) {
    return std::string(program) + ": " + problem + "\nTry '" + program + " --help'.";
}

std::string UnknownOption(const std::string& option) { return "unknown option '" + option + "'"; }

}  // namespace about
