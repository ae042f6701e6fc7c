// The version and the bad-option wording the Unix programs share, so that
// `--version` and a mistyped option read the same in each.
#pragma once

#include <string>

namespace about {

// The release's version, as project() sets it: "1.0.1".
const char* Version();

// "PROGRAM VERSION" and a line end, as `--version` prints it.
std::string VersionLine(const char* program);

// "PROGRAM: PROBLEM", then "Try 'PROGRAM --help'.", no final line end: what
// every bad command line says on standard error before exit code 2.
std::string BadCommandLine(const char* program, const std::string& problem);

// Writes TEXT (a --help or --version answer) to standard output and
// returns the exit code: 0, or 1 after "PROGRAM: cannot write ...: REASON"
// on standard error where the output could not be written (a full disk,
// a closed pipe), so a script never takes a lost answer for one given.
int WriteInformation(const char* program, const std::string& text);

// The problem part for an option no parser knows: "unknown option '--x'".
std::string UnknownOption(const std::string& option);

}  // namespace about
