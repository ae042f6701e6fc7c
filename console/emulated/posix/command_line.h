// What a host hands the run time of its own command line.
#pragma once

#include <string>

namespace posix {

// The command tail as DOS would have it: the arguments after the program's
// name joined by single blanks, to be split again by the run time's own rules.
std::string JoinedArguments(int argc, char** argv);

// The program's path as the kernel knows it, for the run time to report;
// `fallback` where the kernel will not say.
std::string OwnPath(const char* fallback);

}  // namespace posix
