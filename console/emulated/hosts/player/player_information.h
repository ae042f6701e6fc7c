// `mireway --help` and `mireway --version`: the two command lines a Unix user
// types first, answered on standard output without playing.
#pragma once

namespace terminal {

// Prints and ends the process with exit code 0 when the one argument is
// --help or --version; returns otherwise. Any other command line is the
// show's, read by the show's own rule as on DOS, where no option exists.
void AnswerInformationRequest(int argc, char** argv);

}  // namespace terminal
